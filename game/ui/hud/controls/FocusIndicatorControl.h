// The frame round the screen while the hero aims a slowed-time quick throw, with a help
// line that shows the throw button. Events 48 and 49 say when aiming starts and ends; the
// per-frame update plays the frame in and out, and cuts a quick on-and-off short.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class FocusIndicatorControl : public FlashControlBase {
 public:
  // A phase younger than this is cut short when aiming turns the other way.
  static constexpr float kPhaseThreshold = 0.3f;

  explicit FocusIndicatorControl(bool bShowOnLoad = true);
  ~FocusIndicatorControl() override;

  // The root clip, the help text with its button pictures, the base x-scale and the size.
  void vLoadControl() override;
  void vShow() override {}
  void vHide() override {}
  // The phase machine: "off_to_on" (or back to "loop" when turning off was just begun)
  // when aiming starts, "on_to_off" (or straight to "off" when turning on was just begun)
  // when it ends.
  void vUpdate(float seconds) override;
  void vUnloadControl() override;
  // 48 and 49 set and clear the aiming flag; then the HUD-wide ids.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;
  // Stretches the root across a wide screen and keeps the help text unstretched.
  virtual void vSetSize(float width, float height);

  GFxValue m_oTextTemplate;
  float m_fPhaseTime;
  bool m_bQuickThrow;
  bool m_bOn;
  bool m_bTurnedOn;
  bool m_bTurningOff;
  float m_fBaseXScale;
};
