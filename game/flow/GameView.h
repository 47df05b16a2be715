// The game's camera views and the list of those in play. The game view builds and renders
// the frame's display list as the engine view does, with the game's lighting debug
// settings and its own 2D layer.
#pragma once

#include "entity/EntityHandle.h"
#include "render/BaseView.h"

class CActorBase;

// The standard camera's settings: where it stands from what it follows, and its lens.
const float kStandardFovAngle = 60.0f;      // degrees
const float kStandardDistance = 25.0f;      // from the focus
const float kStandardPivotHeight = 5.5f;    // the focus above the followed actor
const float kStandardPitchFinal = -15.0f;   // degrees added to the view's pitch
// The pitch the followed character asks of the camera (degrees, positive looks down), until
// the hero and the override pages ask for their own.
const float kStandardPitchRequest = 20.0f;

class CGameView : public CBaseView {
 public:
  // Debug settings: draw the world unlit, or lit by the basic directional rig.
  bool m_bDebugUnlit = false;
  bool m_bDebugBasicLight = false;

  // The camera in its least form: it follows its view target as the standard camera does,
  // without lag, walls, override pages, modes or shakes, which the game camera grows here.
  // The hero during play; a handle, since the level that holds it may go first.
  CEntityHandle<CActorBase> m_hViewTarget;
  CVector m_vFocusPosition = CVector(0.0f, 0.0f, 0.0f);
  float m_fCurrentDistance = kStandardDistance;
  float m_fCurrentFinalPitch = 0.0f;           // radians
  CEulerAngles m_oReferenceOrientation = CEulerAngles(0.0f, 0.0f, 0.0f);
  float m_fFieldOfView = kStandardFovAngle;    // degrees

  CGameView();
  ~CGameView() override {}
  // The base's reset, then the standard camera's start: no target, the standard distance,
  // final pitch and lens.
  void reset() override;
  void reset(CActor* actor) override { reset(); }
  void setViewTarget(CActorBase* target);
  // One frame of the camera, after the actors: nothing while a streamed cinematic holds the
  // view or without a target; otherwise the standard camera behind and above the target,
  // looking along its heading.
  void process(float dt);
  // A camera streamed from a cinematic replaces the view's own.
  void applyStreamingCinemat(const CVector& position, const CEulerAngles& angles) override;
  // The lighting mode from the debug settings (the list takes it in the next frame), then
  // the engine view's content and the debris chunks.
  void addToDisplayList(CDisplayList& list) override;
  void addDebugToDisplayList(CDisplayList& list) override;
  // The engine view's frame, the level's fog sprites, then the 2D layer.
  void renderDisplayList(CDisplayList& list) override;

  // A camera shake asked for by a script or an effect. The view keeps the last one asked
  // and counts them; the camera that plays shakes reads them from here.
  struct SScriptShake {
    float m_fStrength, m_fDuration, m_fRampUp, m_fRampDown, m_fSpeed;
  };
  void shakeDueToScript(float strength, float duration, float rampUp, float rampDown, float speed);
  SScriptShake m_oScriptShake = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int m_nScriptShakes = 0;
};

const int kMaxGameViews = 2;

// The views in play, the first kept at index 0; gGameViewCount of them are set.
extern CGameView* gGameViewList[kMaxGameViews];
extern int gGameViewCount;
// The game camera: the view the game plays through.
extern CGameView* gRenderView;
