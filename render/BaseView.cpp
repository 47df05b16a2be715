// The view's frame build: camera and device settings, visibility, lights, extra scenes,
// the world's nodes, and the culling and sorting of every scene.
#include "render/BaseView.h"

#include "actors/MirrorGizmo.h"
#include "actors/RTTGizmo.h"
#include "actors/VideoToTextureGizmo.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/ConvexPolyhedron.h"
#include "framework/EditorTools.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/ParticleFx.h"
#include "render/StaticOpaqueMeshList.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Fills a display list from the camera in a fixed order: device settings and scene 0, then rooms,
// gizmo scenes, lights and the moon's scene, and last the nodes. Later steps read what earlier
// ones left in the list and on the device, so they cannot be swapped freely. Once the nodes are
// in, computeSceneRenderList fixes the drawing order and cullAndSortSceneDisplayLists gives each
// scene sorted pointers into the shared node table. Scenes and active lights live in the list, so
// pointers to them last only as long as its contents.
textureStruct CBaseView::shadowFalloffTexture;

namespace {

// The far plane is held between these two before the fog is looked at, so a tiny or empty level
// still gets 2048 units of view.
const float kViewMinFarPlane = 2048.0f;
const float kViewMaxFarPlane = 128000.0f;
const int kViewMaxLevelLights = 2000;
const int kViewMaxTouchedRooms = 512;

// Room mark bits of the level's passes.
const uint8_t kRoomMarkLit = 1;
// The marks are separate bits that are ORed together: a room seen by the main scene and by the
// moon's scene ends with 1 | 4 = 5.
const uint8_t kRoomMarkGizmo = 2;
const uint8_t kRoomMarkShadow = 4;

// The nodes that may throw shadows, valid only while the scenes are culled.
CDisplayListNode** shadowNodeList = nullptr;
// Set and cleared together with the pointer by cullAndSortSceneDisplayLists. A shadow scene culled
// outside that call finds a count of 0 and gets no casters.
int shadowNodeCount = 0;

bool isShadowScene(const CDisplayListScene& scene) { return scene.m_poShadowLight != nullptr; }

// The match is on the exact name, so a shadow light called anything else gets no rooms from
// computeShadowSceneVisibility.
bool isMoonScene(const CDisplayListScene& scene) {
  return scene.m_poShadowLight != nullptr && std::strcmp(scene.m_poShadowLight->m_szName, "moon") == 0;
}

// An index without a room counts as unlit, so callers pass indices in without testing them first.
bool isRoomMoonLit(int room) {
  const CRoom* r = gPortalSet.getRoom(room);
  return r != nullptr && r->m_bOutdoor;
}

// True at the first room the light's box touches that a scene other than a shadow scene
// sees.
bool isLightVisible(const CBasicLightInfo* light, const CDisplayList& list) {
  int rooms[kViewMaxTouchedRooms];
  const int count = gPortalSet.findRoomsForBoundingBox(light->m_oWorldBox, rooms, kViewMaxTouchedRooms);
  for (int s = 0; s < list.m_nSceneCount; ++s) {
    const CDisplayListScene& scene = list.m_aoScenes[s];
    // A room that only a shadow scene sees appears in no lit picture, so it does not make a light
    // worth keeping.
    if (isShadowScene(scene)) continue;
    const CPortalVisibility& vis = scene.m_oVisibility;
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < vis.m_nVisibleRoomCount; ++k)
        if (vis.m_anVisibleRooms[k] == rooms[i]) return true;
  }
  return false;
}

// The level's box, or, for a level without geometry, a box the far plane around the
// camera: an empty box would leave nothing visible.
CBoundingBox3D levelBoxOrAround(const CVector& camera, float reach) {
  // A minimum above the maximum on even one axis counts as empty. With the camera at x 100 and a
  // reach of 2048, the replacement runs from -1948 to 2148 on x.
  const CBoundingBox3D& box = gPortalSet.m_oBoundingBox;
  if (box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z) return box;
  return CBoundingBox3D(camera - CVector(reach, reach, reach), camera + CVector(reach, reach, reach));
}

// Compares instead of subtracting, because a difference of 0.4 cut to an int would look like a
// tie. Nodes with equal keys come out of qsort in no guaranteed order.
int displayListSortFunc(const void* a, const void* b) {
  const float ka = static_cast<const SSortedNode*>(a)->fKey;
  const float kb = static_cast<const SSortedNode*>(b)->fKey;
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// The node's distance from the camera by its sort type.
float nodeDistance(const CDisplayListNode& node, const CVisibilityCamera& camera) {
  const int t = node.m_nSortType;
  const CVector toCamera = camera.m_vPosition - node.m_vCentre;
  // Depth along the camera's forward axis instead of true distance. A centre 30 ahead with radius
  // 4 gives 26 for type 1, 34 for type 3 and 30 for the others; behind the camera the result can
  // be negative.
  if (node.m_nFlags & kNodeSortByViewDepth) {
    float d = (node.m_vCentre - camera.m_vPosition) * camera.m_oOrientation.getBodyZAxisInInertialSpace();
    if (t == 1) d -= node.m_fRadius;
    if (t == 3) d += node.m_fRadius;
    return d;
  }
  if (t == 2) return toCamera.length();
  float l[3], e[3] = {node.m_vHalfExtents.x, node.m_vHalfExtents.y, node.m_vHalfExtents.z};
  // The rows of the orientation are the node's own axes, so these dot products turn the camera's
  // offset into the node's frame, where the box is axis aligned.
  for (int i = 0; i < 3; ++i)
    l[i] = toCamera * CVector(node.m_oOrientation.m[i][0], node.m_oOrientation.m[i][1], node.m_oOrientation.m[i][2]);
  if (t == 3) {
    float largest = -1e30f;
    for (int s = 0; s < 8; ++s) {
      float v = 0.0f;
      for (int i = 0; i < 3; ++i) v += (l[i] + ((s >> i) & 1 ? e[i] : -e[i])) * l[i];
      if (v > largest) largest = v;
    }
    return largest > 0.0f ? std::sqrt(largest) : 0.0f;
  }
  float sq = 0.0f;
  // Clamping the camera's offset to the box gives the nearest point. With the camera at (5, 0, 1)
  // and half extents of 2, that point is (2, 0, 1) and the distance 3; a camera inside the box
  // gives 0.
  for (int i = 0; i < 3; ++i) {
    const float clamped = l[i] < -e[i] ? -e[i] : (l[i] > e[i] ? e[i] : l[i]);
    sq += (l[i] - clamped) * (l[i] - clamped);
  }
  return std::sqrt(sq);
}

}  // namespace

CBaseView::CBaseView() {
  m_oRenderOptions.setDefaults();
  // During construction this runs the base version even when a derived view overrides reset, so a
  // derived view has to set up its own fields. The base reset leaves the render options alone.
  reset();
}

// The window goes back to zero too, so it must be set again before the next frame is built. Old
// entries stay in m_anSeenRooms; the count of 0 is what makes them invalid.
void CBaseView::reset() {
  m_vPosition = m_vPreviousPosition = m_vVisibilityPosition = m_vSpare = CVector(0.0f, 0.0f, 0.0f);
  m_oAngles = m_oPreviousAngles = CEulerAngles(0.0f, 0.0f, 0.0f);
  m_fFocalLength = kDefaultFocalLength;
  for (float& w : m_afWindow) w = 0.0f;
  m_eZoomMethod = eZoomFit;
  m_bCinematic = false;
  m_nOutdoorSetCopy = gPortalSet.m_nLargeAllOutdoorSetFlag ? 1 : 0;
  m_nCameraRoom = -1;
  m_nSeenRoomCount = 0;
  for (SRenderStats& stats : m_aoStats) stats.reset();
}

// Has to run before the camera moves, or the previous camera would equal the current one.
void CBaseView::updateHistory() {
  m_vPreviousPosition = m_vPosition;
  m_oPreviousAngles = m_oAngles;
}

void CBaseView::applyStreamingCinemat(const CVector& position, const CEulerAngles& angles) {
  updateHistory();
  // The visibility point moves along because scene 0's rooms are searched from it, not from
  // m_vPosition.
  m_vPosition = m_vVisibilityPosition = position;
  m_oAngles = angles;
}

int CBaseView::getLetterboxBorderThickness() {
  const float width = m_afWindow[2] - m_afWindow[0];
  const float height = m_afWindow[3] - m_afWindow[1];
  // Half the height the picture does not need. With a pixel aspect of 1, a 1600 by 1200 window
  // needs 1600 / (16/9) = 900, which leaves bars of (1200 - 900) / 2 = 150. The fraction is cut
  // off, and a negative result becomes 0.
  const float bar = (height - CMini3D::getPixelAspectRatio() * width / getLetterboxDesiredAspectRatio()) * 0.5f;
  return bar > 0.0f ? static_cast<int>(bar) : 0;
}

void CBaseView::setWindow(float left, float top, float right, float bottom) {
  m_afWindow[0] = left;
  m_afWindow[1] = top;
  m_afWindow[2] = right;
  m_afWindow[3] = bottom;
}

// Does nothing once the texture has a name, so cache and the shadow drawing may call it in either
// order.
void CBaseView::nameShadowFalloffTexture() {
  if (shadowFalloffTexture.getName()[0] == '\0') shadowFalloffTexture.setName("lights\\slow_spot_falloff.tga");
}

bool CBaseView::cache(CStrList& errors, CStrList& warnings) {
  nameShadowFalloffTexture();
  DynamicString error;
  if (CMini3D::cacheTexture(&shadowFalloffTexture, error, warnings)) return true;
  errors.add(error);
  return false;
}

// Building ------------------------------------------------------------------------------------

void CBaseView::createDisplayList(CDisplayList& list) {
  // Has to come first, as the later steps fill the list. setupViewSettings then makes scene 0,
  // which computeVisibility takes for granted.
  list.reset();
  setupViewSettings(list);
  computeVisibility(list);
  addToDisplayList(list);
}

void CBaseView::setupViewSettings(CDisplayList& list) {
  list.m_poView = this;
  CMini3D::setWindow(m_afWindow[0], m_afWindow[1], m_afWindow[2], m_afWindow[3]);
  CMini3D::setProjectionMode(0);
  CMini3D::setZoom(m_fFocalLength / 18.0f, m_eZoomMethod);
  CMini3D::setViewPosition(m_vPosition);
  CMini3D::setViewOrientation(m_oAngles);
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  const float nearPlane = getNearClip();
  const CBoundingBox3D& box = gPortalSet.m_oBoundingBox;
  float farPlane = box.min.x <= box.max.x ? (box.max - box.min).length() : 0.0f;
  farPlane = farPlane < kViewMinFarPlane ? kViewMinFarPlane : (farPlane > kViewMaxFarPlane ? kViewMaxFarPlane : farPlane);
  if (gPortalSet.m_nFogFlag) {
    // A fog that fully hides what lies beyond its end lets the frame stop there.
    int red, green, blue;
    float fogStart, fogEnd, fogMaximum;
    gPortalSet.getFog(&red, &green, &blue, &fogStart, &fogEnd, &fogMaximum);
    // Applied after the clamp, so it may go below the lower limit: a full fog ending at 1500 gives
    // a far plane of 1500, not 2048. With a maximum under 1 distant geometry still shows through,
    // so the plane stays.
    if (fogMaximum >= 1.0f && fogEnd < farPlane) farPlane = fogEnd;
  }
  CMini3D::setNearFarClippingPlane(nearPlane, farPlane);
  list.m_oRenderOptions = m_oRenderOptions;
  list.m_oRenderOptions.setLightingMode(list.m_oRenderOptions.m_eLightingMode);
  list.m_nSceneCount = 1;
  CDisplayListScene& scene = list.m_aoScenes[0];
  // Takes the camera from the device, so it must follow the device settings above, the clipping
  // planes included.
  scene.m_oVisibility.setCameraFromMini3D();
  scene.m_poView = this;
}

void CBaseView::computeVisibility(CDisplayList& list) {
  CDisplayListScene& scene = list.m_aoScenes[0];
  scene.m_nKind = kSceneMain;
  scene.m_oVisibility.setVisPos(m_vVisibilityPosition);
  scene.m_oVisibility.setClipRegion2D(m_afWindow[0], m_afWindow[1], m_afWindow[2], m_afWindow[3]);
  {
    CConvexPolyhedron frustum;
    scene.m_oVisibility.get3DClipVolumeFromViewFrustum(&frustum, false);
    scene.m_oClipVolume.setup(frustum);
    scene.m_oVisibility.m_oClipVolume = scene.m_oClipVolume;
  }
  scene.m_oVisibility.computeVisibility();
  scene.m_oVisibility.copyToPortalGlobals();
  // Gizmo scenes come before the lights because computeVisibleLightList walks the rooms of every
  // scene present. The shadow scene is appended after the lights, so its rooms pull none into the
  // frame.
  setupRTTScenes(list);
  computeRTTSceneVisibility(list);
  computeVisibleVolume(list);
  computeVisibleLightList(list);
  setupShadowMapScenes(list);
  computeMasterClipVolume(list);
  computeShadowSceneVisibility(list);
  for (int s = 0; s < list.m_nSceneCount; ++s) {
    const CDisplayListScene& sc = list.m_aoScenes[s];
    const uint8_t mark = isShadowScene(sc) ? kRoomMarkShadow : (sc.m_poRenderGizmo ? kRoomMarkGizmo : kRoomMarkLit);
    for (int i = 0; i < sc.m_oVisibility.m_nVisibleRoomCount; ++i) {
      const int room = sc.m_oVisibility.m_anVisibleRooms[i];
      if (room >= 0 && room < CDisplayList::kMaxRooms) list.m_anRoomMarks[room] |= mark;
    }
  }
}

void CBaseView::setupRTTScenes(CDisplayList& list) {
  list.m_nRenderToTextureSceneCount = gMirrorGizmoManager->addScenesToDisplayList(list);
  list.m_nRenderToTextureSceneCount += gRTTGizmoManager->addScenesToDisplayList(list);
  list.m_nRenderToTextureSceneCount += gVideoToTextureGizmoManager->addScenesToDisplayList(list);
}

void CBaseView::computeRTTSceneVisibility(CDisplayList& list) {
  // Scene 0 is skipped because computeVisibility has already searched it.
  for (int s = 1; s < list.m_nSceneCount; ++s)
    if (list.m_aoScenes[s].m_poRenderGizmo != nullptr) list.m_aoScenes[s].m_oVisibility.computeVisibility();
}

void CBaseView::computeVisibleVolume(CDisplayList& list) {
  // Covers the whole level box rather than the scenes' frustums, so a light is tested against the
  // level first and against the visible rooms afterwards.
  list.m_oVisibleVolume.setToBox(levelBoxOrAround(CMini3D::getViewVector(), CMini3D::farClip));
  CConvexPolyhedron volume;
  // The cast copies only the winged-edge part of the volume; setup then builds the clip volume
  // from that shape.
  static_cast<CWingedEdgeModel&>(volume) = list.m_oVisibleVolume;
  list.m_oVisibleClipVolume.setup(volume);
}

void CBaseView::computeVisibleLightList(CDisplayList& list) {
  list.m_nActiveLightCount = 0;
  // Static, so it keeps its contents between calls and must be cleared each time. It stops a light
  // listed by several rooms or scenes from being added twice.
  static bool s_abSeen[kViewMaxLevelLights];
  std::memset(s_abSeen, 0, sizeof s_abSeen);
  for (int s = 0; s < list.m_nSceneCount; ++s) {
    const CPortalVisibility& vis = list.m_aoScenes[s].m_oVisibility;
    for (int i = 0; i < vis.m_nVisibleRoomCount; ++i) {
      const CRoom* room = gPortalSet.getRoom(vis.m_anVisibleRooms[i]);
      if (room == nullptr) continue;
      for (int k = 0; k < room->m_nLightCount && k < CRoom::kMaxLights; ++k) {
        const int index = room->m_anLights[k];
        // Light indices come from the set's file: one outside the table is passed over.
        const CBasicLightInfo* light = gPortalSet.getLight(index);
        if (light == nullptr || index >= kViewMaxLevelLights || s_abSeen[index]) continue;
        s_abSeen[index] = true;
        if (gPortalSet.isLightEnabled(index)) checkAddVisibleLight(list, light);
      }
    }
  }
  gPortalSet.getMoon(list);
  // A moon of colour 0 leaves the global lights off. Otherwise one visible outdoor room in any
  // scene is enough to turn them on.
  if (list.m_oGlobalLight1.m_oLight.m_nColor == 0) {
    list.m_bGlobalLights = false;
  } else {
    for (int s = 0; s < list.m_nSceneCount && !list.m_bGlobalLights; ++s) {
      const CPortalVisibility& vis = list.m_aoScenes[s].m_oVisibility;
      for (int i = 0; i < vis.m_nVisibleRoomCount; ++i)
        if (isRoomMoonLit(vis.m_anVisibleRooms[i])) {
          list.m_bGlobalLights = true;
          break;
        }
    }
  }
  // Queued lights come last, so when the level's lights have filled the table these are the ones
  // dropped.
  const int queued = gDynamicLightQueue->getCount();
  for (int i = 0; i < queued; ++i) checkAddVisibleLight(list, gDynamicLightQueue->getLight(i));
}

void CBaseView::checkAddVisibleLight(CDisplayList& list, const CBasicLightInfo* light) {
  if (list.m_nActiveLightCount >= CDisplayList::kMaxActiveLights) return;
  if (!light->m_nLightSetFlag && !light->m_nLightActorFlag) return;
  if (list.m_oRenderOptions.m_bFilterFlaggedLights && light->m_nRenderSwitchA && light->m_nRenderSwitchB) return;
  // The next free slot is filled in place but counted only at the end. A refused light may leave
  // values in it, which the next admitted light overwrites.
  CActiveLightInfo& active = list.m_aoActiveLights[list.m_nActiveLightCount];
  const CBoundingBox3D& box = light->m_oWorldBox;
  // These lights are not cut to the level: the light's whole box serves as both light volume and
  // caster volume.
  if (light->m_nLowPriority || light->m_nNoShadow) {
    if (list.checkBox(box, kNodeOpaque) == 0) return;
    active.m_oLight = *light;
    active.m_oLight.precomputeStuff();
    active.m_oLight.computeWorldToLightMatrix(nullptr);
    active.m_oLightVolume.setToBox(box);
    active.m_oCasterVolume.setToBox(box);
  } else {
    // The result is read as negative for outside the level's volume, 0 for crossing its border and
    // positive for fully inside. Only a crossing light needs a region cut for it.
    const int c = list.m_oVisibleClipVolume.classifyBox(box);
    if (c < 0 || !isLightVisible(light, list)) return;
    CConvexPolyhedron region;
    if (c == 0) {
      if (light->m_nCastActorShadows || light->m_nCastSetShadows) {
        // Starts from the level's volume and cuts it by the light's planes, leaving the part of
        // the light's reach that lies inside the level. If nothing is left, the light is refused.
        static_cast<CWingedEdgeModel&>(region) = list.m_oVisibleVolume;
        CVector normals[6];
        float distances[6];
        const int planes = light->getWorldSpaceClipPlanes(normals, distances);
        if (!region.intersectHalfSpaces(planes, normals, distances)) return;
      } else {
        region.setToBox(box);
      }
    }
    active.m_oLight = *light;
    // A range test on the enum: a type inserted between these two would set the flag as well.
    if (light->m_eLightType >= eLightTypeSpotPlain && light->m_eLightType <= eLightTypeBoxPlain)
      list.m_nLightKindFlags |= 1;
    if (c > 0) {
      light->getWorldSpaceClipVolume(&active.m_oLightVolume);
    } else if (!active.m_oLightVolume.setup(region)) {
      return;
    }
    active.m_oLight.precomputeStuff();
    active.m_oLight.computeWorldToLightMatrix(nullptr);
    active.m_oCasterVolume.setEmpty();
  }
  active.m_nShadowMapIndex = -1;
  ++list.m_nActiveLightCount;
}

void CBaseView::setupShadowMapScenes(CDisplayList& list) {
  // With the scene table full, the frame goes without moon shadows. Otherwise the new scene points
  // at the list's own global light, so it must not outlive the list's contents.
  if (list.m_nSceneCount >= CDisplayList::kMaxScenes) return;
  CDisplayListScene& scene = list.m_aoScenes[list.m_nSceneCount++];
  scene.reset();
  scene.m_nKind = kSceneShadow;
  scene.m_poShadowLight = &list.m_oGlobalLight1.m_oLight;
  scene.m_poView = this;
  scene.m_oVisibility.setCameraFromMini3D();
  scene.m_oVisibility.setDefaultVisPos();
  scene.m_oVisibility.setDefaultClipRegion2D();
  scene.m_oClipVolume.setToBox(levelBoxOrAround(CMini3D::getViewVector(), CMini3D::farClip));
  scene.m_oVisibility.m_oClipVolume = scene.m_oClipVolume;
}

void CBaseView::computeMasterClipVolume(CDisplayList& list) {
  // The moon's shadow scene, the only shadow scene a frame has, widens nothing.
  CConvexPolyhedron volume;
  static_cast<CWingedEdgeModel&>(volume) = list.m_oVisibleVolume;
  list.m_oMasterClipVolume.setup(volume);
}

void CBaseView::computeShadowSceneVisibility(CDisplayList& list) {
  for (int s = 1; s < list.m_nSceneCount; ++s) {
    CDisplayListScene& scene = list.m_aoScenes[s];
    if (!isMoonScene(scene)) continue;
    CPortalVisibility& vis = scene.m_oVisibility;
    vis.computeTrivialVisibility();
    // Filters the rooms in place. The write index never passes the read index, so no unread entry
    // is lost: rooms 3, 7, 9 with only 7 indoors become 3, 9.
    int kept = 0;
    for (int i = 0; i < vis.m_nVisibleRoomCount; ++i)
      if (isRoomMoonLit(vis.m_anVisibleRooms[i])) vis.m_anVisibleRooms[kept++] = vis.m_anVisibleRooms[i];
    vis.m_nVisibleRoomCount = kept;
  }
}

void CBaseView::addToDisplayList(CDisplayList& list) {
  // Emptied before the level adds itself and added after it, so anything the level's pass puts
  // into the mesh list is still there to become nodes.
  gStaticOpaqueMeshList->reset();
  gPortalSet.addToDisplayList(list);
  gStaticOpaqueMeshList->addToDisplayList(list);
  gFx.addToDisplayList(list);
}

void CBaseView::addDebugToDisplayList(CDisplayList& list) {
  gEd.addQueuedRenderCallsToDisplayList(list);
  if (gSoundBase != nullptr) gSoundBase->addDebugToDisplayList(list);
  gFx.addDebugToDisplayList(list);
}

// Ordering, culling and sorting ----------------------------------------------------------------

void CBaseView::computeSceneRenderList(CDisplayList& list) {
  // With the main scene at 0, a mirror at 1 and the moon's scene at 2, the order is 1, 0, 2. Gizmo
  // textures are thus ready before the main scene, and shadows are laid over the finished main
  // picture.
  int n = 0;
  for (int s = list.m_nSceneCount - 1; s >= 0; --s)
    if (!isShadowScene(list.m_aoScenes[s])) list.m_apoSceneOrder[n++] = &list.m_aoScenes[s];
  for (int s = list.m_nSceneCount - 1; s >= 0; --s)
    if (isShadowScene(list.m_aoScenes[s])) list.m_apoSceneOrder[n++] = &list.m_aoScenes[s];
}

void CBaseView::cullAndSortSceneDisplayLists(CDisplayList& list) {
  // Lives on the stack for this call only, which is why the shared pointer is cleared before
  // returning. It has as many entries as the node table, so each node fits.
  CDisplayListNode* scratch[CDisplayList::kMaxNodes];
  shadowNodeList = scratch;
  shadowNodeCount = 0;
  for (int i = 0; i < list.m_nNodeCount; ++i)
    if (list.m_aoNodes[i].m_nFlags & (kNodeShadowCaster | kNodeCheapShadowCaster))
      shadowNodeList[shadowNodeCount++] = &list.m_aoNodes[i];
  for (int s = 0; s < list.m_nSceneCount; ++s) cullAndSortOneSceneDisplayList(list, &list.m_aoScenes[s]);
  shadowNodeList = nullptr;
  shadowNodeCount = 0;
}

void CBaseView::cullAndSortOneSceneDisplayList(CDisplayList& list, CDisplayListScene* scene) {
  scene->m_nSortedCount = 0;
  if (isShadowScene(*scene)) {
    const CBasicLightInfo* light = scene->m_poShadowLight;
    for (int i = 0; i < shadowNodeCount; ++i) {
      CDisplayListNode* node = shadowNodeList[i];
      const bool casts = (node->m_nFlags & kNodeLevelGeometry) ? light->m_nCastSetShadows != 0
                                                                 : light->m_nCastActorShadows != 0;
      if (!casts || scene->cullNodeFast(*node)) continue;
      scene->m_apoNodes[scene->m_nSortedCount] = node;
      scene->m_aoSorted[scene->m_nSortedCount].poNode = node;
      // Shadow scenes are not sorted: the key is a filler and the casters keep the order in which
      // they were added.
      scene->m_aoSorted[scene->m_nSortedCount].fKey = 0.0f;
      ++scene->m_nSortedCount;
    }
    return;
  }
  const CVisibilityCamera& camera = scene->m_oVisibility;
  scene->m_bMoonLit = isRoomMoonLit(gPortalSet.findRoomForPoint(camera.m_vPosition));
  for (int i = 0; i < list.m_nNodeCount; ++i) {
    CDisplayListNode* node = &list.m_aoNodes[i];
    if ((node->m_nFlags & (kNodeOpaque | kNodeTransparent)) == 0 || scene->cullNode(*node)) continue;
    float d = nodeDistance(*node, camera);
    // Sort type 0 ignores the node's bias.
    if (node->m_nSortType != 0) d += node->m_fSortBias;
    const float fromFar = camera.m_fFar - d;
    // Nearer nodes get larger keys: with a far plane of 2048 and no priority, distances 100 and
    // 500 give 1948 and 1548. Opaque keys are negated, so -1948, the nearer, sorts first;
    // transparent keys keep their sign, so 1548, the farther, sorts first. Nodes at or beyond the
    // far plane share the floor of 1, and only priority separates them. A node with both bits
    // counts as transparent.
    const float key = node->m_fPriority + (fromFar >= 1.0f ? fromFar : 1.0f);
    SSortedNode& sorted = scene->m_aoSorted[scene->m_nSortedCount];
    sorted.poNode = node;
    sorted.fKey = (node->m_nFlags & kNodeTransparent) ? key : -key;
    scene->m_apoNodes[scene->m_nSortedCount++] = node;
  }
  std::qsort(scene->m_aoSorted, static_cast<size_t>(scene->m_nSortedCount), sizeof(SSortedNode), displayListSortFunc);
}
