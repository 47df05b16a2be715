// The result banner of a finished challenge: "completed" or "failed" under the challenge's
// heading. Event 12 shows it; the movie's own timeline takes it away again.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class VexlerChallengeResultControl : public FlashControlBase {
 public:
  explicit VexlerChallengeResultControl(bool bShowOnLoad = false);
  ~VexlerChallengeResultControl() override;

  void vLoadControl() override;
  // "completedIntro" with "$Challenge_comp" when won, "failedIntro" with "$Challenge_fail"
  // when lost; the heading and the stamp go to frame 1 or 2.
  void vShow() override;
  void vHide() override {}
  void vUpdate(float seconds) override {}
  void vUnloadControl() override;
  // 12 records the result and shows it; then the HUD-wide ids.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  GFxValue m_oHeading;
  GFxValue m_oStamp;
  GFxValue m_oHeadingText;
  GFxValue m_oStampText;
  GFxValue m_oStampShadow;
  bool m_bWon;
};
