// The full-screen tint of the hero's hurts: one flash per hit (red for ordinary damage,
// green for a poison tick) and a looping green tint while a boss keeps the hero poisoned.
// It acts on HUD events only; it has no show, hide or per-frame work of its own.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class DamageIndicatorControl : public FlashControlBase {
 public:
  // The damage kinds of event 45.
  static constexpr int kKindNormal = 0;
  static constexpr int kKindPoison = 1;
  // What the tint adds to its channel (0 to 255).
  static constexpr float kPoisonGreen = 55.0f;
  static constexpr float kHitRed = 100.0f;

  explicit DamageIndicatorControl(bool bShowOnLoad = true);
  ~DamageIndicatorControl() override;

  // The root clip, its base x-scale and the size for the screen.
  void vLoadControl() override;
  void vShow() override {}
  void vHide() override {}
  void vUpdate(float seconds) override {}
  // 45 flashes once unless the loop plays (a kind outside 0 and 1 flashes red), 46 starts
  // the poison loop, 47 stops it; then the HUD-wide ids.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;
  // Stretches the root across a wide screen; the size is not used.
  virtual void vSetSize(float width, float height);

  float m_fBaseXScale;
  bool m_bLooping;

 private:
  // The root's colour transform: identity plus the offset on one channel.
  void vTint(int channel, float offset);
};
