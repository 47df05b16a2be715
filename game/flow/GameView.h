// The game's camera views and the list of those in play. The game view builds and renders
// the frame's display list as the engine view does, with the game's lighting debug
// settings and its own 2D layer.
#pragma once

#include "render/BaseView.h"

class CGameView : public CBaseView {
 public:
  // Debug settings: draw the world unlit, or lit by the basic directional rig.
  bool m_bDebugUnlit = false;
  bool m_bDebugBasicLight = false;

  CGameView() {}
  ~CGameView() override {}
  void reset() override;
  void reset(CActor* actor) override { reset(); }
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
