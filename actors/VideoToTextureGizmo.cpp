/*
 * Plays a movie for an actor in the level and reserves the textures such movies need. Each gizmo
 * owns its player, opened during setup and advanced by process. Enabling a gizmo puts it in the
 * manager's list and disabling or destroying it takes it out; the manager sizes its texture slots
 * from the players of the listed gizmos.
 */
#include "actors/VideoToTextureGizmo.h"

#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "render/VideoPlayer.h"

int CVideoToTextureGizmo::fileVersion = 1;

CEntityClassType& CVideoToTextureGizmo::registryEntry() {
  static CEntityClassType type("CVideoToTextureGizmo", &CVideoToTextureGizmo::create, &fileVersion, 1,
                               &CActor::registryEntry(), sizeof(CVideoToTextureGizmo), nullptr);
  return type;
}

CVideoToTextureGizmo::~CVideoToTextureGizmo() {
  // Leaves the list before the player is deleted, so the manager keeps no pointer to a dead gizmo.
  gVideoToTextureGizmoManager->m_oGizmos.remove(this);
  if (m_poVideoPlayer != nullptr) m_poVideoPlayer->close();
  delete m_poVideoPlayer;
}

void CVideoToTextureGizmo::OpenVideo(const char* name, String& error, CStrList& warnings) {
  if (m_poVideoPlayer != nullptr) {
    if (m_poVideoPlayer->isValid()) m_poVideoPlayer->close();
    delete m_poVideoPlayer;
  }
  m_poVideoPlayer = new CVideoPlayer;
  // An empty name leaves a player with no movie opened, whereas a failed open below leaves a null
  // pointer; users of the player have to cope with both.
  if (name == nullptr || name[0] == '\0') return;
  if (!m_poVideoPlayer->open(name, error, warnings)) {
    delete m_poVideoPlayer;
    m_poVideoPlayer = nullptr;
    return;
  }
  m_poVideoPlayer->setLooping(m_nLooping != 0);
}

bool CVideoToTextureGizmo::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setRestOnActorValid(false);
  m_actorFlags &= ~kFlagCollides;
  setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  // A screen without its movie still stands in the level.
  FastString videoError;
  // The error text goes into a local string, so a failed open does not touch the caller's error,
  // though warnings still reach the caller's list.
  OpenVideo(m_szVideoName, videoError, warnings);
  return true;
}

void CVideoToTextureGizmo::process(float dt) {
  // Closing keeps the player object, so the pointer stays valid until the next OpenVideo or the
  // destructor.
  if (m_poVideoPlayer != nullptr && m_poVideoPlayer->process() == 0) m_poVideoPlayer->close();
}

void CVideoToTextureGizmo::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (bEnabled)
    gVideoToTextureGizmoManager->m_oGizmos.add(this);
  else
    gVideoToTextureGizmoManager->m_oGizmos.remove(this);
}

namespace {
CVideoToTextureGizmoManager theVideoToTextureGizmoManager;
}  // namespace

CVideoToTextureGizmoManager* gVideoToTextureGizmoManager = &theVideoToTextureGizmoManager;

void CVideoToTextureGizmoManager::setupSpecialTextures() {
  int widths[kMaxGizmos], heights[kMaxGizmos];
  for (int k = 0; k < kMaxGizmos; ++k) {
    widths[k] = heights[k] = kDefaultTextureSize;
    // Slots are reserved for the full kMaxGizmos whatever the list holds; with one 640x480 movie
    // listed, entry 0 becomes 640x480 and the others keep the default size. Gizmos past the limit
    // are not looked at.
    if (k >= m_oGizmos.getCount()) continue;
    const CVideoPlayer* player = static_cast<CVideoToTextureGizmo*>(m_oGizmos.get(k))->m_poVideoPlayer;
    int width = 0, height = 0;
    if (player != nullptr && player->getVideoSize(&width, &height) && width > 0 && height > 0) {
      widths[k] = width;
      heights[k] = height;
    }
  }
  m_nFirstSlot = reserveSpecialTextureSlots(kMaxGizmos, widths, heights);
}

void CVideoToTextureGizmoManager::reset() {
  for (int i = 0; i < m_oGizmos.getCount(); ++i)
    static_cast<CVideoToTextureGizmo*>(m_oGizmos.get(i))->m_nTextureSlot = -1;
  m_oGizmos.clear();
}
