// The view's rendering: every scene of a built display list in order, the lit world, the
// actors' shadows on the level, and the 2D layer.
#include "render/BaseView.h"

#include "actors/MirrorGizmo.h"
#include "actors/RTTGizmo.h"
#include "core/Fatal.h"
#include "render/BasicLightInfo.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "render/Gen2SimpleLightContext.h"
#include "render/PostProcessFx.h"
#include "render/SpecialTextures.h"
#include "render/Water.h"
#include "world/PortalSet.h"

#include <cstdlib>
#include <cstring>

// Draws a built list scene by scene. renderOneScene picks the path by the scene's shadow light or
// gizmo; gizmo and main scenes meet in renderLitSceneGen2, which walks the sorted nodes twice with
// the water in between. The shadow path works caster by caster: it draws a silhouette into a
// render texture and projects that onto the level and other nodes, or uses a ready texture for
// cheap casters. The device's state is global, so these steps save, restore or reset it, and begin
// and end calls must stay paired.
bool gRenderActorShadows = true;
// When set, each silhouette texture is also put on the screen just before it is projected.
bool gDebugShadowMapsEnable = false;

namespace {

// Grey of a silhouette at full strength: 255 * 0.6 = 153 when the camera is at the surface of the
// caster's sphere.
const float kShadowGrey = 0.6f;
const float kShadowNearPlane = 0.25f;
const float kShadowFarPlane = 2550.0f;
const int kShadowTextureStage = 0x23;
const int kShadowFalloffStage = 8;
const EMultiTextureBlend kShadowProjectBlend = static_cast<EMultiTextureBlend>(1);

// The three axes of a light looking straight down.
void setDownwardAxes(CBasicLightInfo& light) {
  // The matrix is written out by hand, so its zeros are exact. Read by columns, its body z axis is
  // (0, -1, 0), straight down, the axis beginRenderNodeShadowGen2 steps back along to place the
  // light.
  light.m_oOrientation = CEulerAngles(-1.5707964f, 0.0f, 0.0f);
  CMatrix& m = light.m_oMatrix;
  m.m[0][0] = 1.0f, m.m[0][1] = 0.0f, m.m[0][2] = 0.0f;
  m.m[1][0] = 0.0f, m.m[1][1] = 0.0f, m.m[1][2] = -1.0f;
  m.m[2][0] = 0.0f, m.m[2][1] = 1.0f, m.m[2][2] = 0.0f;
}

// The moon's shadow projector: a directional light looking straight down that lights and
// shadows actors only; each shadow fits it to its actor.
void buildShadowProjector(CBasicLightInfo& light) {
  // The position, size, near clip and fall-off given here are starting values that
  // beginRenderNodeShadowGen2 replaces for each caster. The axes must be set before the matrix is
  // computed at the end.
  light.setDefaults();
  std::strcpy(light.m_szName, "moon");
  light.m_eLightType = eLightTypeDirectional;
  light.m_vPosition = CVector(0.0f, 0.0f, 0.0f);
  light.m_fFallOff = 32767.0f;
  light.m_vSize = CVector(32767.0f, 32767.0f, 32767.0f);
  light.m_nColor = 0x00FFFFFF;
  light.m_fIntensity = 1.0f;
  light.m_nLightSetFlag = 0;
  light.m_nLightActorFlag = 1;
  light.m_nCastActorShadows = 1;
  light.m_nCastSetShadows = 0;
  light.m_fFocalLength = 18.0f;
  light.m_fNearClip = 1.0f;
  setDownwardAxes(light);
  light.computeWorldToLightMatrix(&light.m_oMatrix);
}

// Three cases: a node flagged as having no instance transform leaves the device's placement as it
// is, one with an empty instance stack is drawn from the world origin, and the rest set an
// instance. Only the last case needs instanceRestore, so callers ask placedByInstance after the
// callback.
void placeNode(const CDisplayListNode& node) {
  if (node.m_nFlags & kNodeNoInstanceTransform) return;
  if (node.m_nFlags & kNodeEmptyInstanceStack) {
    CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
    return;
  }
  // The node keeps the rotation rows of the instance it was added under (each row a body
  // axis, as its box culling reads them); the device's placement takes a direction matrix,
  // whose columns are the body axes. Handed over as they are, a turned object would be
  // drawn turned the other way.
  CMatrix bodyToWorld;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) bodyToWorld.m[i][j] = node.m_oOrientation.m[j][i];
  CMini3D::setOriginAndInstance(node.m_vOrigin, bodyToWorld);
}

// Has to test the same two flags as placeNode; a mismatch would leave an instance behind or
// restore one that was not set.
bool placedByInstance(const CDisplayListNode& node) {
  return (node.m_nFlags & (kNodeNoInstanceTransform | kNodeEmptyInstanceStack)) == 0;
}

void prepareCallbackInfo(SDisplayListCallbackInfo& info, CDisplayList& list, CBaseView* view,
                         CDisplayListScene* scene) {
  // The zeroing comes before the context's reset, which it would otherwise wipe out. poNode and
  // poClipVolume stay null until a caller sets them.
  std::memset(static_cast<void*>(&info), 0, sizeof info);
  info.oContext.reset();
  info.poDisplayList = &list;
  info.poView = view;
  info.poScene = scene;
}

int node2DCompareByLayerThenStable(const void* a, const void* b) {
  const CDisplayListNode2D* na = *static_cast<CDisplayListNode2D* const*>(a);
  const CDisplayListNode2D* nb = *static_cast<CDisplayListNode2D* const*>(b);
  if (na->m_nLayer != nb->m_nLayer) return na->m_nLayer < nb->m_nLayer ? -1 : 1;
  // qsort is not stable, so equal layers fall back to the address. The nodes lie in one array, so
  // the lower address is the node with the lower index.
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

}  // namespace

void CBaseView::renderDisplayList(CDisplayList& list) {
  for (SRenderStats& stats : m_aoStats) stats.reset();
  // renderScenes reads the scene order and each scene's sorted nodes, so both steps must come
  // before it.
  computeSceneRenderList(list);
  cullAndSortSceneDisplayLists(list);
  renderScenes(list);
  m_nCameraRoom = gPortalSet.m_nVisibilityRoom;
  const int seen = gPortalSet.m_nVisibleRoomCount;
  // Held to the 75 entries the view has room for: a count of 80 keeps the first 75 rooms, a
  // negative count keeps none.
  m_nSeenRoomCount = seen < 0 ? 0 : (seen > kMaxSeenRooms ? kMaxSeenRooms : seen);
  std::memcpy(m_anSeenRooms, gPortalSet.m_anVisibleRooms, sizeof(int) * static_cast<size_t>(m_nSeenRoomCount));
}

void CBaseView::renderScenes(CDisplayList& list) {
  for (int i = 0; i < list.m_nSceneCount; ++i) renderOneScene(list, list.m_apoSceneOrder[i]);
}

void CBaseView::renderOneScene(CDisplayList& list, CDisplayListScene* scene) {
  // Effects face and sort by the camera of the scene being drawn.
  gFx.setViewForProcess(scene->m_oVisibility.m_vPosition, scene->m_oVisibility.m_oOrientation.extractPBH());
  if (scene->m_poShadowLight != nullptr) {
    CMini3D::traceNote("scene shadow");
    // renderShadowSceneGen2 closes this scene at once, because its casters open scenes of their
    // own, and opens another before it returns.
    CMini3D::beginScene();
    renderShadowSceneGen2(list, scene);
  } else if (scene->m_poRenderGizmo != nullptr) {
    CMini3D::traceNote("scene gizmo");
    beginRenderRTTScene(list, scene);
    renderRTTScene(list, scene);
    endRenderRTTScene(list, scene);
  } else {
    CMini3D::traceNote("scene main");
    beginRenderMainScene(list, scene);
    renderMainScene(list, scene);
    endRenderMainScene(list, scene);
  }
}

void CBaseView::beginRenderRTTScene(CDisplayList& list, CDisplayListScene* scene) {
  // Both conditions are checked because the gizmo is dereferenced right after.
  if (scene->m_nKind != kSceneRenderToTexture || scene->m_poRenderGizmo == nullptr)
    GTFO("CBaseView::beginRenderRTTScene - Invalid Scene Type");
  const CRTTGizmo& gizmo = *scene->m_poRenderGizmo;
  CMini3D::beginRenderToTexture(gizmo.m_nRenderTexture, 1);
  CMini3D::beginScene();
  if (gizmo.bClearToColor()) {
    // The clear takes the device's colour; the colour the scenes draw with comes back after
    // it, or every later scene of the frame is tinted with the clear colour.
    float a, r, g, b;
    CMini3D::getARGB(&a, &r, &g, &b);
    CMini3D::setRGB(gizmo.m_nClearColor);
    CMini3D::clear(0x11);
    CMini3D::setARGB(a, r, g, b);
  }
  scene->m_oVisibility.setCameraToMini3D();
  // Cuts the picture at the gizmo's plane for the whole scene. endRenderRTTScene has to turn it
  // off, or the scenes drawn next would be cut as well.
  CMini3D::setCustomClipPlane(0, gizmo.m_vClipPlaneNormal, gizmo.m_fClipPlaneDistance);
  CMini3D::setCustomClipPlaneEnable(0, true);
  // A mirrored camera reverses the winding of triangles on the screen, so the culled side has to
  // change with it. endRenderRTTScene puts the mode back to 0.
  if (scene->m_oVisibility.m_oOrientation.isMirrored()) CMini3D::setCullMode(1);
}

void CBaseView::renderRTTScene(CDisplayList& list, CDisplayListScene* scene) {
  g_bInvertCullMode = false;
  renderLitScene(list, scene);
}

void CBaseView::endRenderRTTScene(CDisplayList& list, CDisplayListScene* scene) {
  if (scene->m_poRenderGizmo != nullptr) {
    CMini3D::setCustomClipPlaneEnable(0, false);
    CMini3D::setCullMode(0);
  }
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
}

void CBaseView::renderDepthScene(CDisplayList& list, CDisplayListScene* scene) {
  SDisplayListCallbackInfo info;
  prepareCallbackInfo(info, list, this, scene);
  info.oContext.m_eRenderMode = eRenderModeDepthPrepass;
  for (int i = 0; i < scene->m_nSortedCount; ++i) {
    CDisplayListNode* node = scene->m_aoSorted[i].poNode;
    // A node with the transparent bit is left out even when it is marked opaque as well.
    if ((node->m_nFlags & (kNodeOpaque | kNodeTransparent)) != kNodeOpaque) continue;
    info.poNode = node;
    placeNode(*node);
    node->m_pfnCallback(&info);
    if (placedByInstance(*node)) CMini3D::instanceRestore();
  }
}

void CBaseView::renderLitScene(CDisplayList& list, CDisplayListScene* scene) { renderLitSceneGen2(list, scene); }

// No frame reads it: the overlay is drawn only when asked for directly.
int gRenderWireFrameMode = 0;

void CBaseView::renderWireFrameScene(CDisplayList& list, CDisplayListScene* scene) {
  const EFillMode saved = CMini3D::fillMode;
  CMini3D::setFillMode(eFillWireframe);
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  // Each node gets three lines through its centre along the world axes, without its own
  // orientation: a centre at x 10 with a half extent of 2 gives a line from x 8 to 12. The
  // indexing relies on x, y and z lying side by side in CVector.
  for (int i = 0; i < scene->m_nSortedCount; ++i) {
    const CDisplayListNode& node = *scene->m_aoSorted[i].poNode;
    const CVector r = node.m_vHalfExtents;
    for (int axis = 0; axis < 3; ++axis) {
      CVector a = node.m_vCentre, b = node.m_vCentre;
      (&a.x)[axis] -= (&r.x)[axis];
      (&b.x)[axis] += (&r.x)[axis];
      CMini3D::line(a, b);
    }
  }
  CMini3D::setFillMode(saved);
}

void CBaseView::beginRenderMainScene(CDisplayList& list, CDisplayListScene* scene) {
  CMini3D::beginScene();
  scene->m_oVisibility.setCameraToMini3D();
  CPostProcessFx::beginMainScene();
}

void CBaseView::renderMainScene(CDisplayList& list, CDisplayListScene* scene) { renderLitScene(list, scene); }

void CBaseView::endRenderMainScene(CDisplayList& list, CDisplayListScene* scene) { CPostProcessFx::endMainScene(); }

void CBaseView::renderLitSceneGen2(CDisplayList& list, CDisplayListScene* scene) {
  // Put back at the end, since gizmo scenes and the main scene pass through here one after another
  // on the same device. polyFlag is not saved; it is left at 0xC0.
  const int savedBlend = CMini3D::blendFlag, savedDest = CMini3D::destBlendFlag, savedLighting = CMini3D::useLighting,
            savedFog = CMini3D::fogFlag;
  const EMultiTextureBlend savedMtb = CMini3D::mtb;
  const uint32_t savedColor = CMini3D::constantColorARGB;
  // A mirror's scene is drawn in the mirror's own fog, not the level's.
  if (scene->m_pMirrorGizmo != nullptr) {
    static_cast<const CMirrorGizmo*>(scene->m_pMirrorGizmo)->applyFog();
  } else {
    gPortalSet.applyFog();
  }
  SDisplayListCallbackInfo info;
  prepareCallbackInfo(info, list, this, scene);
  CMini3D::traceNote("pass clear");
  gPortalSet.clearDisplayList(&info, true);
  if (list.m_bGlobalLights) info.oContext.m_poLight = &list.m_oGlobalLight1.m_oLight;
  info.oContext.setRenderOptions(list.m_oRenderOptions);
  info.oContext.applyBasicLightingState();
  CMini3D::traceNote("pass opaque");
  renderLitSceneOpaqueGen2(list, scene, info);
  // Water goes between the two walks, so it is drawn over the opaque nodes and transparent nodes
  // are blended over it.
  if (gPortalSet.shouldRenderGlobalWater()) {
    CMini3D::traceNote("pass water");
    gWater->render(list, scene);
  }
  CMini3D::traceNote("pass transparent");
  renderLitSceneTransparentGen2(list, scene, info);
  CMini3D::polyFlag = 0xC0;
  CMini3D::blendFlag = savedBlend;
  CMini3D::setDestBlend(savedDest);
  CMini3D::setMultiTextureBlend(savedMtb);
  CMini3D::setLightEnable(savedLighting);
  CMini3D::fogFlag = savedFog;
  CMini3D::setARGB(savedColor);
}

// Runs at the start of each walk, so the transparent walk does not inherit the blend, fog or
// opacity of the last opaque callback.
void CBaseView::setupBasicGen2(SDisplayListCallbackInfo& info, CDisplayList& list) {
  info.oContext.m_eRenderMode = eRenderModeBasicLit;
  if (list.m_bGlobalLights) {
    info.oContext.m_poLight = &list.m_oGlobalLight1.m_oLight;
    list.m_oGlobalLight1.m_oLight.setRenderState();
  } else {
    info.oContext.m_poLight = nullptr;
  }
  info.poClipVolume = &list.m_oVisibleClipVolume;
  CMini3D::setMultiTextureBlend(info.oContext.m_aeGeometryBlendModes[0]);
  CMini3D::setDestBlend(0);
  CMini3D::blendFlag = 1;
  CMini3D::fogFlag = 1;
  CMini3D::setOpacity(1.0f);
  CMini3D::polyFlag = 0xC0;
}

namespace {

// One walk of the lit scene: the sorted nodes whose opaque and transparent bits match.
void renderLitNodes(CBaseView& view, CDisplayList& list, CDisplayListScene* scene, SDisplayListCallbackInfo& info,
                    bool transparent) {
  view.setupBasicGen2(info, list);
  for (int i = 0; i < scene->m_nSortedCount; ++i) {
    CDisplayListNode* node = scene->m_aoSorted[i].poNode;
    const uint32_t bits = node->m_nFlags & (kNodeOpaque | kNodeTransparent);
    // A purely opaque node belongs to the first walk. One with the transparent bit, alone or
    // beside the opaque bit, belongs to the second, so no node is drawn in both.
    if (transparent ? (bits & kNodeTransparent) == 0 : bits != kNodeOpaque) continue;
    info.poNode = node;
    const int savedLighting = CMini3D::useLighting;
    view.setupNodeGen2(info);
    placeNode(*node);
    // Set again for each node, because the previous callback may have left another blend behind.
    CMini3D::setMultiTextureBlend(info.oContext.m_aeGeometryBlendModes[0]);
    CMini3D::enableClipping();
    node->m_pfnCallback(&info);
    // Clipping is switched on before and after the callback, so one that turns it off affects only
    // its own node.
    CMini3D::enableClipping();
    if (placedByInstance(*node)) CMini3D::instanceRestore();
    CMini3D::setLightEnable(savedLighting);
  }
}

}  // namespace

void CBaseView::renderLitSceneOpaqueGen2(CDisplayList& list, CDisplayListScene* scene,
                                         SDisplayListCallbackInfo& info) {
  renderLitNodes(*this, list, scene, info, false);
}

void CBaseView::renderLitSceneTransparentGen2(CDisplayList& list, CDisplayListScene* scene,
                                              SDisplayListCallbackInfo& info) {
  renderLitNodes(*this, list, scene, info, true);
}

void CBaseView::setupNodeGen2(SDisplayListCallbackInfo& info) {
  const CDisplayListNode& node = *info.poNode;
  // Level geometry keeps the lighting that setupBasicGen2 left; other nodes get a light context
  // worked out for them.
  if (node.m_nFlags & kNodeLevelGeometry) return;
  SGen2SimpleLightContext context;
  context.setupForNode(info);
  context.setRenderState(node.m_vCentre, (node.m_nFlags & kNodeRimLighting) != 0);
}

// Actor shadows ----------------------------------------------------------------------------------

void CBaseView::renderShadowSceneGen2(CDisplayList& list, CDisplayListScene* scene) {
  // Closes the scene renderOneScene opened, because the render-texture passes below begin and end
  // their own.
  CMini3D::endScene();
  SDisplayListCallbackInfo info;
  prepareCallbackInfo(info, list, this, scene);
  info.oContext.m_eRenderMode = eRenderModeShadowCasters;
  CBasicLightInfo projector;
  buildShadowProjector(projector);
  // The casters come from the shadow scene, but their shadows are seen by scene 0's camera and
  // fall on scene 0's nodes.
  CDisplayListScene* mainScene = &list.m_aoScenes[0];
  for (int i = 0; i < scene->m_nSortedCount && gRenderActorShadows; ++i) {
    CDisplayListNode* node = scene->m_aoSorted[i].poNode;
    if (node->m_nFlags & kNodeLevelGeometry) continue;
    info.poNode = node;
    // A node with both caster flags takes the cheap path only.
    if (node->m_nFlags & kNodeCheapShadowCaster) {
      renderCheapShadowGen2(info);
      continue;
    }
    if ((node->m_nFlags & kNodeShadowCaster) == 0) continue;
    // A false answer comes before the render texture is opened, so there is nothing to end in that
    // case.
    if (beginRenderNodeShadowGen2(&projector, info, mainScene)) {
      placeNode(*node);
      node->m_pfnCallback(&info);
      if (placedByInstance(*node)) CMini3D::instanceRestore();
      endRenderNodeShadowGen2(info);
      // Receivers are handed info.poScene, so it names the main scene during the projection and is
      // put back for the next caster.
      info.poScene = mainScene;
      renderNodeShadowOnSetGen2(&projector, info, mainScene);
      info.poScene = scene;
    }
  }
  CMini3D::beginScene();
  projector.freeMemory();
}

bool CBaseView::beginRenderNodeShadowGen2(CBasicLightInfo* light, SDisplayListCallbackInfo& info,
                                          CDisplayListScene* scene) {
  const CDisplayListNode& node = *info.poNode;
  // The main camera must be on the device first, because the distance is measured from the
  // device's view position.
  scene->m_oVisibility.setCameraToMini3D();
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  // Measured to the surface of the node's sphere: an origin 30 away with radius 2 gives d = 28, a
  // fade of 1 - 28 / 50 = 0.44 and a grey of 153 * 0.44, cut to 67.
  const float d = (CMini3D::getViewVector() - node.m_vOrigin).length() - node.m_fRadius;
  if (d > kShadowFadeDistance) return false;
  const float fade = 1.0f - d / kShadowFadeDistance;
  if (fade < 0.0f) return false;
  const float r = node.m_fRadius;
  // Fits the projector to the node's sphere. With radius 2 the light sits 2 above the centre, is 4
  // wide and reaches 8 down, ending 6 below the centre, which leaves depth for the ground under
  // the caster.
  light->m_vPosition = node.m_vCentre - light->m_oMatrix.getBodyZAxisInInertialSpace() * r;
  light->m_fNearClip = 0.0f;
  light->m_vSize = CVector(2.0f * r, 2.0f * r, 4.0f * r);
  light->m_fFallOff = 4.0f * r;
  // Has to follow the new position and size, or the shadow would be projected from the previous
  // caster's place.
  light->computeWorldToLightMatrix(nullptr);
  light->m_poGoboTexture = light->m_poFalloffTexture = nullptr;
  CMini3D::setDefaultMaterialStates();
  CMini3D::beginRenderToTexture(0, 0);
  CMini3D::setNearFarClippingPlane(kShadowNearPlane, kShadowFarPlane);
  const float w = static_cast<float>(gSpecialTextures.m_anWidth[0]);
  const float h = static_cast<float>(gSpecialTextures.m_anHeight[0]);
  CMini3D::setWindow(0.0f, 0.0f, w, h);
  CMini3D::fogFlag = 0;
  CMini3D::beginScene();
  CMini3D::setViewPosition(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::setZoom(1.0f, eZoomFit);
  CMini3D::setViewOrientation(CEulerAngles(0.0f, 0.0f, 0.0f));
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::disableClipping();
  CMini3D::setDestBlend(0);
  // The whole texture is painted black first, so texels outside the silhouette stay black and
  // carry no shadow.
  CMini3D::selectWhiteTexture(0);
  CMini3D::blendFlag = 0;
  CMini3D::setAlphaRef(-1);
  CMini3D::setARGB(0xFF000000u);
  CMini3D::boxFill(0, 0, static_cast<int>(w), static_cast<int>(h));
  CMini3D::setAlphaRef(0);
  const uint32_t g = static_cast<uint32_t>(static_cast<int>(255.0f * kShadowGrey * fade));
  CMini3D::setARGB(0xFF000000u | g << 16 | g << 8 | g);
  CMini3D::setLightEnable(0);
  CMini3D::blendFlag = 0;
  CMini3D::polyFlag = 0;
  // From here the device looks from the light, so the callback draws the node as the light sees
  // it. The fill has to come earlier, as it is drawn with the plain camera set above.
  light->setMini3dCamera(*info.poDisplayList);
  // In a projection mode other than 0 the zoom becomes the node's radius, so the picture is sized
  // to the caster. endRenderNodeShadowGen2 sets mode 0 again.
  if (CMini3D::projectionMode != 0) CMini3D::setZoom(r, eZoomFit);
  return true;
}

void CBaseView::endRenderNodeShadowGen2(SDisplayListCallbackInfo& info) {
  CMini3D::enableClipping();
  const int w = gSpecialTextures.m_anWidth[0];
  const int h = gSpecialTextures.m_anHeight[0];
  // Blackens the rim of the texture. A silhouette touching the edge could otherwise be smeared
  // outwards where the projection reads at the border.
  CMini3D::setARGB(0xFF000000u);
  CMini3D::setAlphaRef(0);
  CMini3D::boxFill(0, 0, w, 1);
  CMini3D::boxFill(0, h - 2, w, h);
  CMini3D::boxFill(0, 0, 1, h);
  CMini3D::boxFill(w - 2, 0, w, h);
  CMini3D::endScene();
  CMini3D::endRenderToTexture();
  // These are fixed values, not saved ones, so a caller cannot expect its earlier blend, colour or
  // lighting back.
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  CMini3D::polyFlag = 0xC0;
  CMini3D::setLightEnable(1);
  CMini3D::setProjectionMode(0);
  CMini3D::setARGB(0xFFFFFFFFu);
}

void CBaseView::renderNodeShadowOnSetGen2(CBasicLightInfo* light, SDisplayListCallbackInfo& info,
                                          CDisplayListScene* scene) {
  CMini3D::beginScene();
  scene->m_oVisibility.setCameraToMini3D();
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::setDefaultMaterialStates();
  CMini3D::setARGB(0xFFFFFFFFu);
  // Read after setDefaultMaterialStates, so what is restored at the end is the state in force
  // after that call.
  const EMultiTextureBlend savedMtb = CMini3D::mtb;
  const int savedPoly = CMini3D::polyFlag, savedDest = CMini3D::destBlendFlag, savedBlend = CMini3D::blendFlag,
            savedFog = CMini3D::fogFlag, savedLighting = CMini3D::useLighting;
  const ESourceBlend savedSrc = CMini3D::srcBlend;
  if (gDebugShadowMapsEnable) {
    CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
    CMini3D::renderRenderTextureToScreen(0);
  }
  CMini3D::setLightEnable(0);
  CMini3D::fogFlag = 0;
  CMini3D::blendFlag = 1;
  CMini3D::setDestBlend(3);
  CMini3D::setSrcBlend(static_cast<ESourceBlend>(2));
  light->setRenderState();
  CMini3D::disableTextureStage(0);
  CMini3D::selectRenderTexture(0, kShadowTextureStage);
  nameShadowFalloffTexture();
  // Without the falloff texture in the cache the shadow is still drawn, only without that texture
  // bound.
  if (CMini3D::isTextureInCache(&shadowFalloffTexture)) CMini3D::texture(&shadowFalloffTexture, kShadowFalloffStage);
  CMini3D::polyFlag = 0xC0;
  CMini3D::setMultiTextureBlend(kShadowProjectBlend);
  // The level inside the light's box is drawn again with the shadow blended on; the loop below
  // does the same for other nodes.
  gPortalSet.renderSetWithinBox(light->m_oWorldBox, false);
  SDisplayListCallbackInfo receiver;
  prepareCallbackInfo(receiver, *info.poDisplayList, info.poView, info.poScene);
  receiver.oContext.m_eRenderMode = eRenderModeRaw;
  CMini3D::disableTextureStage(kShadowFalloffStage);
  CMini3D::setMultiTextureBlend(kShadowProjectBlend);
  const CBoundingBox3D& box = light->m_oWorldBox;
  for (int i = 0; i < scene->m_nSortedCount; ++i) {
    CDisplayListNode* node = scene->m_aoSorted[i].poNode;
    // Receivers are opaque nodes flagged to take shadows. Level geometry was covered by
    // renderSetWithinBox above, and the caster is left out so that it does not darken itself.
    if ((node->m_nFlags & kNodeOpaque) == 0 || (node->m_nFlags & kNodeShadowReceiver) == 0) continue;
    if ((node->m_nFlags & kNodeLevelGeometry) || node == info.poNode) continue;
    // The light's box is in world space, so the origin is zeroed before each clipping test; the
    // previous receiver may have moved it.
    CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
    if (!CMini3D::setClipping(box.min, box.max)) continue;
    receiver.poNode = node;
    placeNode(*node);
    node->m_pfnCallback(&receiver);
    if (placedByInstance(*node)) CMini3D::instanceRestore();
  }
  CMini3D::setMultiTextureBlend(savedMtb);
  CMini3D::setTextureClamp(0, 0);
  CMini3D::polyFlag = savedPoly;
  CMini3D::setDestBlend(savedDest);
  CMini3D::setSrcBlend(savedSrc);
  CMini3D::blendFlag = savedBlend;
  CMini3D::fogFlag = savedFog;
  CMini3D::setLightEnable(savedLighting);
  CMini3D::endScene();
}

void CBaseView::renderCheapShadowGen2(SDisplayListCallbackInfo& info) {
  const CDisplayListNode& node = *info.poNode;
  const EMultiTextureBlend savedMtb = CMini3D::mtb;
  const int savedPoly = CMini3D::polyFlag, savedDest = CMini3D::destBlendFlag, savedBlend = CMini3D::blendFlag,
            savedFog = CMini3D::fogFlag, savedLighting = CMini3D::useLighting;
  const ESourceBlend savedSrc = CMini3D::srcBlend;
  const uint32_t savedColor = CMini3D::constantColorARGB;
  CMini3D::setDefaultMaterialStates();
  textureStruct* gobo = nullptr;
  textureStruct* falloff = nullptr;
  // No silhouette is rendered for a cheap caster. The default spot light's gobo stands in for it,
  // bound only if it is already in the cache.
  CBasicLightInfo::getDefaultLightTextures(eLightTypeSpot, &gobo, &falloff);
  if (gobo != nullptr && CMini3D::isTextureInCache(gobo)) CMini3D::texture(gobo, kShadowTextureStage);
  CMini3D::setTextureClamp(3, kShadowTextureStage);
  CMini3D::setTextureClamp(3, 0);
  CMini3D::fogFlag = 0;
  CMini3D::blendFlag = 1;
  CMini3D::setLightEnable(0);
  const CVector p = node.m_vOrigin + CVector(0.0f, 10.0f, 0.0f);
  // A zero or negative radius is taken as 1, which keeps the division for s valid.
  const float radius = node.m_fRadius > 0.0f ? node.m_fRadius : 1.0f;
  // A larger node gets a smaller scale and so a wider shadow: radius 2 gives s = 22.4 / 2 = 11.2.
  // At depth 10, level with the node's origin, the half width is 10 / 11.2, about 0.89.
  const float s = 5.6f * 4.0f / radius;
  CMini3D::setDestBlend(3);
  CMini3D::setSrcBlend(static_cast<ESourceBlend>(2));
  CMini3D::setARGB(0x3FFFFFFFu);
  CMini3D::setOmniLight(p, 5.0f, 0x3FFFFFFFu);
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  // Projected straight down from p: light x is world x, light y world -z, depth world -y;
  // the cross axes are scaled by s, the depth runs from 7 to 20.
  float worldToLight[16] = {s, 0, 0, 0, 0, 0, -1, 0, 0, -s, 0, 0, 0, 0, 0, 1};
  // The translation moves p to the light's origin, so a point 10 below p and 1 along x lands at
  // (s, 0, 10).
  worldToLight[12] = -p.x * s;
  worldToLight[13] = p.z * s;
  worldToLight[14] = p.y;
  CMini3D::setWorldToLightMatrix(worldToLight, nullptr, 7.0f, 20.0f);
  // The half width grows with depth as depth / s: for radius 2 it is 0.625 at depth 7 and about
  // 1.79 at depth 20. As p is 10 above the node's origin, the box runs from 3 above that origin to
  // 10 below it.
  const float nearHalf = 7.0f / s, farHalf = 20.0f / s;
  CBoundingBox3D box;
  box.setToEmpty();
  box.add(p + CVector(-nearHalf, -7.0f, -nearHalf));
  box.add(p + CVector(nearHalf, -7.0f, nearHalf));
  box.add(p + CVector(-farHalf, -20.0f, -farHalf));
  box.add(p + CVector(farHalf, -20.0f, farHalf));
  CMini3D::setMultiTextureBlend(kShadowProjectBlend);
  CMini3D::polyFlag = 0xC0;
  // Only the level is drawn here; other nodes do not receive a cheap shadow.
  gPortalSet.renderSetWithinBox(box, false);
  CMini3D::setMultiTextureBlend(savedMtb);
  CMini3D::polyFlag = savedPoly;
  CMini3D::setTextureClamp(0, 0);
  CMini3D::setDestBlend(savedDest);
  CMini3D::setSrcBlend(savedSrc);
  CMini3D::setARGB(savedColor);
  CMini3D::setLightEnable(savedLighting);
  CMini3D::blendFlag = savedBlend;
  CMini3D::fogFlag = savedFog;
}

// 2D ---------------------------------------------------------------------------------------------

void CBaseView::renderDisplayList2D(CDisplayList& list) {
  if (list.m_n2DNodeCount <= 0) return;
  CMini3D::traceNote("pass 2d");
  // Pointers are sorted, not the nodes, so the array keeps the order the comparator's ties rest
  // on. Layers 5, 1, 5 are drawn as the second node, the first, then the third, with higher layers
  // over lower ones.
  CDisplayListNode2D* nodes[CDisplayList::kMax2DNodes];
  for (int i = 0; i < list.m_n2DNodeCount; ++i) nodes[i] = &list.m_ao2DNodes[i];
  std::qsort(nodes, static_cast<size_t>(list.m_n2DNodeCount), sizeof nodes[0], node2DCompareByLayerThenStable);
  for (int i = 0; i < list.m_n2DNodeCount; ++i) {
    SDisplayListCallbackInfo2D info;
    info.poNode = nodes[i];
    info.poDisplayList = &list;
    info.poView = this;
    nodes[i]->m_pfnCallback(&info);
  }
}
