/*
 * Draws what a placed camera sees into a texture that other objects in the level can show. A gizmo
 * enters the manager's list with its first actor reference, or when it is enabled with references,
 * and leaves it when disabled or destroyed. Once per display list, addScenesToDisplayList picks
 * the first listed gizmo that passes isVisible, and addScene turns its settings into the window,
 * projection, view and clip volume of the next free scene. The gizmos share the manager's one
 * texture slot, so setupSpecialTextures must run before a scene can be added.
 */
#include "actors/RTTGizmo.h"

#include "core/Fatal.h"
#include "core/math/ConvexPolyhedron.h"
#include "entity/EntityClassType.h"
#include "render/BaseView.h"
#include "render/DisplayList.h"
#include "render/SpecialTextures.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cmath>

// The slots are consecutive, so the first index is enough for the caller: with 10 slots used, a
// count of 3 returns 10 and leaves 13 used. A refused request changes nothing.
int reserveSpecialTextureSlots(int count, const int* widths, const int* heights) {
  const int first = gSpecialTextures.m_nCount;
  if (count <= 0 || first < 0 || first + count >= kMaxSpecialTextures) return -1;
  for (int i = 0; i < count; ++i) {
    gSpecialTextures.m_anWidth[first + i] = widths[i];
    gSpecialTextures.m_anHeight[first + i] = heights[i];
    gSpecialTextures.m_anKind[first + i] = 0;
  }
  gSpecialTextures.m_nCount = first + count;
  return first;
}

void CGizmoList::add(CActor* gizmo) {
  if (m_nCount >= m_nCapacity) return;
  for (int i = 0; i < m_nCount; ++i)
    if (m_apoGizmos[i] == gizmo) return;
  m_apoGizmos[m_nCount++] = gizmo;
}

void CGizmoList::remove(CActor* gizmo) {
  // Compacts in place: kept never runs ahead of i, so an entry is read before it is overwritten.
  // The order is kept because it decides which gizmo gets the texture.
  int kept = 0;
  for (int i = 0; i < m_nCount; ++i)
    if (m_apoGizmos[i] != gizmo) m_apoGizmos[kept++] = m_apoGizmos[i];
  m_nCount = kept;
}

// The render-to-texture camera ------------------------------------------------------------

int CRTTGizmo::fileVersion = 1;

CEntityClassType& CRTTGizmo::registryEntry() {
  static CEntityClassType type("CRTTGizmo", &CRTTGizmo::create, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CRTTGizmo), nullptr);
  return type;
}

namespace {

// Block: gizmo, actor, always visible. A level's script names the screen that shows the
// camera's picture: until an actor is referenced the camera draws nothing.
void CRTTGizmo_addActorReference_proxy(void* block) {
  COstrelArguments args(block);
  CRTTGizmo* gizmo = args.thisEntity<CRTTGizmo>(0, "CRTTGizmo", "addActorReference");
  CActor* actor = dynamic_cast<CActor*>(args.entity<CActorBase>(4));
  if (gizmo && actor) gizmo->addActorReference(actor, args.integer(8) != 0);
}

// Block: gizmo, colour (0xAARRGGBB). What the camera's scene leaves undrawn (the sky, which
// it does not draw) shows that colour instead of the texture's last contents.
void CRTTGizmo_setClearToColor_proxy(void* block) {
  COstrelArguments args(block);
  if (CRTTGizmo* gizmo = args.thisEntity<CRTTGizmo>(0, "CRTTGizmo", "setClearToColor"))
    gizmo->vSetClearToColor(static_cast<uint32_t>(args.integer(4)));
}

}  // namespace

void CRTTGizmo::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CRTTGizmo", "CActor", sizeof(CRTTGizmo));
  static const SOstrelNativeExport natives[] = {
      {"void addActorReference(@CActor poActor, int bAlwaysVisible)", CRTTGizmo_addActorReference_proxy},
      {"void setClearToColor(int nColor)", CRTTGizmo_setClearToColor_proxy}};
  OstrelVirtualMachine::exportNativeFunctions("CRTTGizmo", natives);
}

// The manager's list holds plain pointers, so a gizmo must leave it before its memory goes.
CRTTGizmo::~CRTTGizmo() { gRTTGizmoManager->m_oGizmos.remove(this); }

bool CRTTGizmo::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setRestOnActorValid(false);
  m_actorFlags &= ~(0x2u | kFlagCollides | kFlagMayProcess);
  m_actorFlags |= kFlagListedForRendering;
  setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, 0.0f), CVector(0.5f, 0.5f, 2.0f)));
  return true;
}

// Disabling keeps the references, so enabling again puts the gizmo back, now at the end of the
// list.
void CRTTGizmo::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (!bEnabled)
    gRTTGizmoManager->m_oGizmos.remove(this);
  else if (m_nReferenceCount > 0)
    gRTTGizmoManager->m_oGizmos.add(this);
}

// The zoom is the focal length over 18, so 36 gives 2. Clearing stores -1 as well as dropping the
// flag, because addScene raises the flag again for a focal length above 0.
void CRTTGizmo::vSetOwnFocalLength(float focalLength) {
  if (focalLength > 0.0f) {
    m_fFocalLength = focalLength;
    m_fZoom = focalLength * 0.0555556f;
    m_nFlags |= kFlagOwnFocalLength;
  } else {
    m_fZoom = kDefaultZoom;
    m_fFocalLength = -1.0f;
    m_nFlags &= ~kFlagOwnFocalLength;
  }
}

// Takes effect only once the focal length has been cleared, since addScene looks at that first.
void CRTTGizmo::vSetOwnFOV(float fov) {
  m_fFOV = fov > 0.0f ? fov : -1.0f;
  m_nFlags = fov > 0.0f ? m_nFlags | kFlagOwnFOV : m_nFlags & ~kFlagOwnFOV;
}

void CRTTGizmo::vUseDerivedAspectRatio(bool bDerived) {
  m_nFlags = bDerived ? m_nFlags | kFlagDerivedAspectRatio : m_nFlags & ~kFlagDerivedAspectRatio;
}

void CRTTGizmo::vSetOwnAspectRatio(float aspect) {
  m_fAspect = aspect > 0.0f ? aspect : -1.0f;
  m_nFlags = aspect > 0.0f ? m_nFlags | kFlagOwnAspectRatio : m_nFlags & ~kFlagOwnAspectRatio;
}

// addScene reads the distance and not the flag, so going back to the default has to store it. The
// far clip works the same way.
void CRTTGizmo::vSetOwnNearClip(float nearClip) {
  m_fNearClip = nearClip > 0.0f ? nearClip : kDefaultNearClip;
  m_nFlags = nearClip > 0.0f ? m_nFlags | kFlagOwnNearClip : m_nFlags & ~kFlagOwnNearClip;
}

void CRTTGizmo::vSetOwnFarClip(float farClip) {
  m_fFarClip = farClip > 0.0f ? farClip : kDefaultFarClip;
  m_nFlags = farClip > 0.0f ? m_nFlags | kFlagOwnFarClip : m_nFlags & ~kFlagOwnFarClip;
}

void CRTTGizmo::vSetNoRenderSetting(bool bNoRender) {
  m_nFlags = bNoRender ? m_nFlags | kFlagNoRender : m_nFlags & ~kFlagNoRender;
}

void CRTTGizmo::vSetClearToColor(uint32_t color) {
  m_nClearColor = color;
  m_nFlags |= kFlagClearToColor;
}

void CRTTGizmo::vSetBorderSize(float size) {
  if (size < 0.0f) GTFO("Border size must be >= 0.0f");
  if (size > 1.0f) GTFO("Border size must be <= 1.0f");
  m_fBorderSize = size;
}

void CRTTGizmo::vSetBorderSizeOffsets(float x, float y) {
  if (x < 0.0f || y < 0.0f) GTFO("Border size offsets must be >= 0.0f");
  if (x > 1.0f || y > 1.0f) GTFO("Border size offsets must be <= 1.0f");
  // Uses the border size of this moment, so the size has to be set before the offsets. addScene
  // checks the sum again, as the size can change later.
  if (x + m_fBorderSize > 1.0f || y + m_fBorderSize > 1.0f) GTFO("Border size and offsets are relative (0.0 - 1.0f MAX!");
  m_fBorderOffsetX = x;
  m_fBorderOffsetY = y;
}

void CRTTGizmo::addActorReference(CActor* actor, bool bAlwaysVisible) {
  if (m_nReferenceCount >= kMaxReferences) return;
  for (int i = 0; i < m_nReferenceCount; ++i)
    if (m_apoReferences[i] == actor) return;
  m_apoReferences[m_nReferenceCount++] = actor;
  if (m_nReferenceCount == 1) gRTTGizmoManager->m_oGizmos.add(this);
  // The flag lasts only while there is one reference: a second actor drops it on the next line,
  // whichever of the two asked for it.
  if (bAlwaysVisible) m_nFlags |= kFlagAlwaysVisible;
  if (m_nReferenceCount > 1) m_nFlags &= ~kFlagAlwaysVisible;
}

// Its manager ------------------------------------------------------------------------------

namespace {
CRTTGizmoManager theRTTGizmoManager;
}  // namespace

CRTTGizmoManager* gRTTGizmoManager = &theRTTGizmoManager;

void CRTTGizmoManager::setupSpecialTextures() {
  const int size = kTextureSize;
  m_nSlot = reserveSpecialTextureSlots(1, &size, &size);
}

// The textures are cleared while the gizmos can still be reached through the list. References and
// the reserved slot stay, so a gizmo rejoins when it is next enabled.
void CRTTGizmoManager::reset() {
  for (int i = 0; i < m_oGizmos.getCount(); ++i) static_cast<CRTTGizmo*>(m_oGizmos.get(i))->m_nRenderTexture = -1;
  m_oGizmos.clear();
  m_nVisibleCount = 0;
}

bool CRTTGizmoManager::isVisible(const CRTTGizmo& gizmo, const CDisplayList& list) const {
  if ((gizmo.m_nFlags & CRTTGizmo::kFlagNoRender) != 0 || gizmo.m_fFarClip <= 0.0f) return false;
  if (gizmo.m_nReferenceCount <= 1 && (gizmo.m_nFlags & CRTTGizmo::kFlagAlwaysVisible) != 0) return true;
  for (int i = 0; i < gizmo.m_nReferenceCount; ++i) {
    const CActor* actor = gizmo.m_apoReferences[i];
    const CBoundingBox3D& box = actor->getBoundingBox();
    const CVector halfExtents = (box.max - box.min) * 0.5f;
    // The box is in the actor's own space, so its middle is rotated before the position is added:
    // a box from z 0 to 2 has its centre one unit along the actor's z axis.
    const CVector centre = actor->getWorldPosition() + actor->getOrientationMatrix().xformB2I((box.min + box.max) * 0.5f);
    if (gPortalSet.cullOrientedBoxWithPortalVisibility(centre, actor->getOrientationMatrix(), halfExtents,
                                                       halfExtents.length(), list.m_aoScenes[0].m_oVisibility))
      return false;
  }
  return true;
}

bool CRTTGizmoManager::addScene(CRTTGizmo& gizmo, CDisplayList& list) {
  // The list's scenes are fixed: a view that already filled them gets no camera scene.
  if (m_nSlot < 0 || list.m_nSceneCount >= CDisplayList::kMaxScenes) return false;
  // This scene lies past the counted ones until m_nSceneCount is raised at the end, so a failure
  // on the way leaves the list's count as it was.
  CDisplayListScene& scene = list.m_aoScenes[list.m_nSceneCount];
  scene.reset();
  scene.m_poRenderGizmo = &gizmo;
  scene.m_nKind = kSceneRenderToTexture;
  scene.m_poView = list.m_poView;
  const float w = static_cast<float>(gSpecialTextures.m_anWidth[m_nSlot]);
  const float h = static_cast<float>(gSpecialTextures.m_anHeight[m_nSlot]);
  // The border is a fraction of the texture: at 256 pixels, a size of 0.1 without offset gives
  // 25.6 on each side and a window 204.8 wide.
  const float bx = w * (gizmo.m_fBorderOffsetX + gizmo.m_fBorderSize);
  const float by = h * (gizmo.m_fBorderOffsetY + gizmo.m_fBorderSize);
  if (bx > w || by > h) GTFO("Border size too large (%f, %f)!", bx, by);
  CPortalVisibility& camera = scene.m_oVisibility;
  camera.setWindow(bx, by, w - 2.0f * bx, h - 2.0f * by);

  // Values written straight into the fields get their flags here. An untouched focal length is
  // 22.86, so it counts as the gizmo's own and gives a zoom of 1.27.
  if (gizmo.m_fFocalLength > 0.0f && (gizmo.m_nFlags & CRTTGizmo::kFlagOwnFocalLength) == 0)
    gizmo.vSetOwnFocalLength(gizmo.m_fFocalLength);
  if (gizmo.m_fFOV > 0.0f && (gizmo.m_nFlags & CRTTGizmo::kFlagOwnFOV) == 0) gizmo.vSetOwnFOV(gizmo.m_fFOV);
  if (gizmo.m_fAspect > 0.0f && (gizmo.m_nFlags & CRTTGizmo::kFlagOwnAspectRatio) == 0)
    gizmo.vSetOwnAspectRatio(gizmo.m_fAspect);

  const CBaseView* view = list.m_poView;
  float zoom = view != nullptr ? view->m_fFocalLength / 18.0f : CRTTGizmo::kDefaultZoom;
  if (gizmo.m_nFlags & CRTTGizmo::kFlagOwnFocalLength)
    zoom = gizmo.m_fFocalLength / 18.0f;
  else if (gizmo.m_nFlags & CRTTGizmo::kFlagOwnFOV)
    zoom = 1.0f / std::tan(gizmo.m_fFOV * 0.5f);
  // Stays 4:3 without a view, or with a window of no height, which would divide by zero. A wider
  // view lowers the horizontal zoom and keeps the vertical one: at 16:9 a zoom of 1.27 becomes
  // 0.9525, and 0.9525 * 16 / 9 is still 1.27 * 4 / 3 = 1.693.
  float aspect = 4.0f / 3.0f;
  if (view != nullptr && view->m_afWindow[3] != view->m_afWindow[1])
    aspect = (view->m_afWindow[2] - view->m_afWindow[0]) / (view->m_afWindow[3] - view->m_afWindow[1]);
  if (gizmo.m_nFlags & CRTTGizmo::kFlagOwnAspectRatio)
    aspect = gizmo.m_fAspect;
  else if (gizmo.m_nFlags & CRTTGizmo::kFlagDerivedAspectRatio)
    aspect = w / h;
  else if (aspect > 4.0f / 3.0f)
    zoom = zoom * (4.0f / 3.0f) / aspect;
  camera.setProjection(0, zoom, zoom * aspect, gizmo.m_fNearClip, gizmo.m_fFarClip);
  const CVector position = gizmo.getViewPos(list);
  const CMatrix orientation = gizmo.getViewOrient(list);
  camera.setView(position, orientation);
  camera.setVisPos(position);
  camera.setClipRegion2D(camera.m_afWindow[0], camera.m_afWindow[1], camera.m_afWindow[2], camera.m_afWindow[3]);

  CConvexPolyhedron frustum;
  camera.get3DClipVolumeFromViewFrustum(&frustum, true);
  const CBoundingBox3D& levelBox = gPortalSet.m_oBoundingBox;
  CClipVolume level;
  // A box whose minimum lies above its maximum holds nothing, and cutting the frustum by it would
  // leave no scene.
  if (levelBox.min.x <= levelBox.max.x)
    level.setToBox(levelBox);
  else
    level.setUnrestricted();
  if (!frustum.intersectClipVolume(level) || !scene.m_oClipVolume.setup(frustum)) {
    scene.reset();
    return false;
  }
  camera.m_oClipVolume = scene.m_oClipVolume;
  gizmo.m_nRenderTexture = m_nSlot;
  const CVector axis = orientation.getBodyZAxisInInertialSpace();
  gizmo.m_vClipPlaneNormal = axis;
  // Puts the plane through the camera: at z 5 looking along +z the distance is -5, and a point at
  // z 8 gives 8 - 5 = 3, positive in front.
  gizmo.m_fClipPlaneDistance = -axis.dotProduct(position);
  ++list.m_nSceneCount;
  return true;
}

int CRTTGizmoManager::addScenesToDisplayList(CDisplayList& list) {
  m_nVisibleCount = 0;
  int added = 0;
  for (int i = 0; i < m_oGizmos.getCount(); ++i) {
    CRTTGizmo& gizmo = *static_cast<CRTTGizmo*>(m_oGizmos.get(i));
    // Cleared on the skipped gizmos too, so that none keeps the texture of an earlier frame while
    // it has no scene.
    gizmo.m_nRenderTexture = -1;
    if (m_nVisibleCount > 0 || !isVisible(gizmo, list)) continue;
    // Counted before the scene is added, so a visible gizmo that gets no scene still ends the
    // search for this list.
    ++m_nVisibleCount;
    if (!addScene(gizmo, list)) continue;
    ++added;
    gizmo.vNoteAct(eActShowed);
  }
  return added;
}
