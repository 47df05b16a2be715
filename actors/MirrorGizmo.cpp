/*
 * Registers the mirror actor with the entity and script systems, stores its size in the level text
 * and keeps the manager's list of mirrors in step with their state. A mirror enters that list when
 * it is enabled while its reference count is above zero, and leaves it when disabled or destroyed.
 * The manager is one static object reached through gMirrorGizmoManager, which the destructor and
 * onEnabled() use without a null test.
 */
#include "actors/MirrorGizmo.h"

#include "core/CString.h"
#include "entity/EntityClassType.h"
#include "io/text/RWBase.h"
#include "io/text/Writer.h"
#include "render/Mini3D.h"
#include "script/OstrelVirtualMachine.h"

int CMirrorGizmo::fileVersion = 1;

CEntityClassType& CMirrorGizmo::registryEntry() {
  static CEntityClassType type("CMirrorGizmo", &CMirrorGizmo::create, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CMirrorGizmo), nullptr);
  return type;
}

void CMirrorGizmo::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CMirrorGizmo", "CActor", sizeof(CMirrorGizmo));
}

CMirrorGizmo::~CMirrorGizmo() { gMirrorGizmoManager->m_oGizmos.remove(this); }

bool CMirrorGizmo::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setRestOnActorValid(false);
  m_actorFlags &= ~(kFlagCollides | kFlagMayProcess);
  // The box is centred on the origin in x and y but starts at z = 0, so the default size (2, 2,
  // 0.5) gives corners (-1, -1, 0) and (1, 1, 0.5).
  setBoundingBox(CBoundingBox3D(CVector(-m_vecSize.x * 0.5f, -m_vecSize.y * 0.5f, 0.0f),
                                CVector(m_vecSize.x * 0.5f, m_vecSize.y * 0.5f, m_vecSize.z)));
  return true;
}

void CMirrorGizmo::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (!bEnabled)
    gMirrorGizmoManager->m_oGizmos.remove(this);
  else if (m_nReferenceCount > 0)
    gMirrorGizmoManager->m_oGizmos.add(this);
}

bool CMirrorGizmo::readPropertyText(const char* tag, CInStream& value, String& error) {
  // A null tag skips the comparison and goes to the actor's reader.
  if (tag && __qev_stricmp(tag, "size") == 0) return CRWBase::readText_CVector(value, &m_vecSize, error);
  return CActor::readPropertyText(tag, value, error);
}

bool CMirrorGizmo::writeText(CWriter& writer, String& error) {
  return CActor::writeText(writer, error) && writer.write_CVector("size", &m_vecSize, error);
}

void CMirrorGizmo::applyFog() const {
  CMini3D::setFogEnable(1);
  CMini3D::setFog(0, 0, 0, m_fFogNear, m_fFogFar, 1.0f);
}

namespace {
CMirrorGizmoManager theMirrorGizmoManager;
}  // namespace

CMirrorGizmoManager* gMirrorGizmoManager = &theMirrorGizmoManager;

void CMirrorGizmoManager::setupSpecialTextures() { m_nSlot = reserveSpecialTextureSlots(1, &m_nSize, &m_nSize); }

void CMirrorGizmoManager::reset() {
  // The slots are reset while the list still holds the mirrors; once it is cleared they can't be
  // reached from here.
  for (int i = 0; i < m_oGizmos.getCount(); ++i) static_cast<CMirrorGizmo*>(m_oGizmos.get(i))->m_nTextureSlot = -1;
  m_oGizmos.clear();
}
