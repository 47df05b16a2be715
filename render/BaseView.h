// The engine's camera and frame builder. Once per frame the game hands the view the frame's
// display list: createDisplayList sets the render device up from the camera, finds the
// visible rooms, the lights that reach them and the extra scenes (a render gizmo's, the
// moon's shadow scene), and lets the level, the static meshes and the effects add their
// nodes. renderDisplayList then orders, culls and sorts every scene's nodes and draws the
// scenes one by one through the node callbacks: the gizmo's scene, the main scene and the
// moon's shadow scene. The 2D layer is drawn separately, after the 3D frame.
//
// The game's camera derives from it and overrides the destructor, both resets, the
// streamed-cinematic camera, the two list builders and renderDisplayList.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "render/Mini3D.h"
#include "render/RenderOptions.h"
#include "render/RenderStats.h"
#include "render/TextureStruct.h"

class CActor;
class CBasicLightInfo;
class CDisplayList;
class CDisplayListScene;
class CStrList;
struct SDisplayListCallbackInfo;

class CBaseView {
 public:
  static constexpr int kMaxSeenRooms = 75;
  static constexpr int kStatsBlocks = 5;
  static constexpr float kDefaultFocalLength = 28.0f;
  // Actor shadows are drawn up to this distance from the camera to the actor's surface.
  static constexpr float kShadowFadeDistance = 50.0f;

  CVector m_vPosition;
  CVector m_vPreviousPosition;
  CEulerAngles m_oAngles;
  CEulerAngles m_oPreviousAngles;
  float m_fFocalLength;  // the device's zoom is focal length / 18
  float m_afWindow[4];   // left, top, right, bottom; right 0: not set
  EZoomMethod m_eZoomMethod;
  int m_nOutdoorSetCopy;  // the set's large-all-outdoor flag at reset
  CVector m_vSpare;
  SRenderOptions m_oRenderOptions;  // copied into the display list every frame
  bool m_bCinematic;  // the game view takes streamed cinematic cameras only when clear
  CVector m_vVisibilityPosition;
  int m_nCameraRoom;  // where the camera was when the last frame was rendered, -1 none
  int m_nSeenRoomCount;
  int m_anSeenRooms[kMaxSeenRooms];  // the rooms the level drew in the last frame
  SRenderStats m_aoStats[kStatsBlocks];

  // The spot-light falloff the actor shadows are projected with ("slow_spot_falloff.tga"
  // in the lights folder), named the first time the view caches or draws it.
  static textureStruct shadowFalloffTexture;
  static void nameShadowFalloffTexture();

  // Default render options, then reset.
  CBaseView();
  virtual ~CBaseView() {}

  // Back to the defaults: everything zero, focal length 28, no camera room.
  virtual void reset();
  virtual void reset(CActor* actor) { reset(); }
  virtual void updateHistory();
  virtual float getNearClip() { return 0.25f; }
  // updateHistory, then the camera (and the visibility point) at the point and angles.
  virtual void applyStreamingCinemat(const CVector& position, const CEulerAngles& angles);
  // The height of each letterbox bar that gives the window a 16:9 picture, 0 when it is
  // as wide or wider.
  virtual int getLetterboxBorderThickness();
  virtual float getLetterboxDesiredAspectRatio() { return 16.0f / 9.0f; }

  // ---- Building the list ----
  // reset the list, then setupViewSettings, computeVisibility and addToDisplayList.
  virtual void createDisplayList(CDisplayList& list);
  // The device camera, the near and far planes, the list's options and scene 0.
  virtual void setupViewSettings(CDisplayList& list);
  // Scene 0's visibility, then the extra scenes, volumes and lights, then the room marks.
  virtual void computeVisibility(CDisplayList& list);
  virtual void setupRTTScenes(CDisplayList& list);
  virtual void computeRTTSceneVisibility(CDisplayList& list);
  virtual void computeVisibleVolume(CDisplayList& list);
  virtual void computeVisibleLightList(CDisplayList& list);
  // Admits one light to the list's active lights, with the region it lights; a 129th
  // light, a light of no use to this frame and one whose region cannot be set up are
  // refused.
  virtual void checkAddVisibleLight(CDisplayList& list, const CBasicLightInfo* light);
  virtual void computeMasterClipVolume(CDisplayList& list);
  // Appends the moon's shadow scene (every frame, whatever the moon's colour).
  virtual void setupShadowMapScenes(CDisplayList& list);
  virtual void computeShadowSceneVisibility(CDisplayList& list);
  virtual void setupDistortionScene(CDisplayList& list) {}
  virtual void computeDistortionVolume(CDisplayList& list) {}
  virtual void computeDistortionSceneVisibility(CDisplayList& list) {}
  // The level with its actors, the static meshes and the effects.
  virtual void addToDisplayList(CDisplayList& list);
  virtual void addDebugToDisplayList(CDisplayList& list);
  // The whole 3D frame: the order of the scenes, their culling and sorting, the scenes;
  // then the level's frame report is kept.
  virtual void renderDisplayList(CDisplayList& list);
  // Scenes without a shadow light from the last to the first, then the shadow scenes.
  virtual void computeSceneRenderList(CDisplayList& list);
  virtual void cullAndSortSceneDisplayLists(CDisplayList& list);
  // Lit scenes: the nodes that survive culling, keyed by distance (opaque nearest first,
  // transparent farthest first). Shadow scenes: the casters the light casts for.
  virtual void cullAndSortOneSceneDisplayList(CDisplayList& list, CDisplayListScene* scene);

  // ---- Rendering ----
  virtual void renderScenes(CDisplayList& list);
  virtual void renderOneScene(CDisplayList& list, CDisplayListScene* scene);
  virtual void beginRenderDistortionScene(CDisplayList& list, CDisplayListScene* scene) {}
  virtual void renderDistortionScene(CDisplayList& list, CDisplayListScene* scene) {}
  virtual void endRenderDistortionScene(CDisplayList& list, CDisplayListScene* scene) {}
  // Fatal for a scene that is not a render gizmo's.
  virtual void beginRenderRTTScene(CDisplayList& list, CDisplayListScene* scene);
  virtual void renderRTTScene(CDisplayList& list, CDisplayListScene* scene);
  virtual void endRenderRTTScene(CDisplayList& list, CDisplayListScene* scene);
  // Opaque nodes into the depth buffer only; no frame asks for a depth scene.
  virtual void renderDepthScene(CDisplayList& list, CDisplayListScene* scene);
  virtual void renderNormalDepthScene(CDisplayList& list, CDisplayListScene* scene) {}
  virtual void renderSSAOScene(CDisplayList& list, CDisplayListScene* scene) {}
  virtual void renderShadowMaskScene(CDisplayList& list, CDisplayListScene* scene) {}
  virtual void renderMotionBlurScene(CDisplayList& list, CDisplayListScene* scene) {}
  virtual void renderLitScene(CDisplayList& list, CDisplayListScene* scene);
  // The sorted nodes' boxes as lines; no frame asks for it.
  virtual void renderWireFrameScene(CDisplayList& list, CDisplayListScene* scene);
  virtual void beginRenderMainScene(CDisplayList& list, CDisplayListScene* scene);
  virtual void renderMainScene(CDisplayList& list, CDisplayListScene* scene);
  virtual void endRenderMainScene(CDisplayList& list, CDisplayListScene* scene);
  virtual void renderLitSceneOpaqueGen2(CDisplayList& list, CDisplayListScene* scene, SDisplayListCallbackInfo& info);
  virtual void renderLitSceneTransparentGen2(CDisplayList& list, CDisplayListScene* scene,
                                             SDisplayListCallbackInfo& info);
  virtual void renderLitSceneGen2(CDisplayList& list, CDisplayListScene* scene);
  virtual void renderShadowSceneGen2(CDisplayList& list, CDisplayListScene* scene);
  virtual void setupNodeGen2(SDisplayListCallbackInfo& info);
  // Draws nothing and answers false for an actor farther than 50 units; otherwise opens
  // the shadow texture with the projector fitted to the node, darker the nearer it is.
  virtual bool beginRenderNodeShadowGen2(CBasicLightInfo* light, SDisplayListCallbackInfo& info,
                                         CDisplayListScene* scene);
  virtual void endRenderNodeShadowGen2(SDisplayListCallbackInfo& info);
  virtual void renderNodeShadowOnSetGen2(CBasicLightInfo* light, SDisplayListCallbackInfo& info,
                                         CDisplayListScene* scene);
  virtual void renderCheapShadowGen2(SDisplayListCallbackInfo& info);
  // The 2D nodes by ascending layer, equal layers in the order they were added.
  virtual void renderDisplayList2D(CDisplayList& list);
  virtual void renderShadowMapDebug2d(CDisplayList& list) {}
  virtual void renderRenderTextureToScreen(CDisplayList& list, int index) {}

  void setWindow(float left, float top, float right, float bottom);
  // Caches the shadow falloff texture; false with its error added to the errors.
  bool cache(CStrList& errors, CStrList& warnings);
  // Pass 3, the moon on the device when the global lights are on, the visible volume as
  // clip volume and the lit scene's blend states.
  void setupBasicGen2(SDisplayListCallbackInfo& info, CDisplayList& list);
};

// Render switches of the views.
extern bool gRenderActorShadows;
extern bool gDebugShadowMapsEnable;
// The tweak pages' wireframe choice (0 off, 1 and 2 the two overlays).
extern int gRenderWireFrameMode;
