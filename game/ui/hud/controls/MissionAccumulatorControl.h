// The mission counter: an icon and two two-digit counters, the current value and the
// maximum. Scripts drive the mission layer (events 5 to 8); a timed token challenge takes
// the control over (events 9 to 11) and shows its tokens, and when it ends the mission
// counter comes back, or the control hides when the mission counter was hidden meanwhile.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class MissionAccumulatorControl : public FlashControlBase {
 public:
  // The icon clip's label for each mission icon (0 to 8), and the challenge's.
  static constexpr int kIconCount = 9;
  static const char* const kIconLabels[kIconCount];
  static const char* const kChallengeIconLabel;

  explicit MissionAccumulatorControl(bool bShowOnLoad = false);
  ~MissionAccumulatorControl() override;

  // Binds the clips, then shows the state the control had (a reloaded movie shows it again).
  void vLoadControl() override;
  void vShow() override;
  void vHide() override;
  void vUpdate(float seconds) override {}
  void vUnloadControl() override;
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  // The icon clip to the challenge's label in challenge mode, else to the mission icon's;
  // an icon outside 0 to 8 leaves it as it is.
  void vSetIcon();
  // Each digit clip to frame digit + 1 (frame 1 shows 0); only when all four are bound.
  void vSetDigits(int current, int maximum);

  bool m_bAccumulatorShown;
  int m_eAccumulatorIcon;
  int m_nAccumulatorCurrent;
  int m_nAccumulatorMax;
  bool m_bChallengeMode;
  int m_nChallengeCollected;
  int m_nChallengeRequired;
  GFxValue m_oContainer;
  GFxValue m_oScoreKeeper;
  GFxValue m_oIcon;
  GFxValue m_oCurrentUnits;
  GFxValue m_oCurrentTens;
  GFxValue m_oMaxUnits;
  GFxValue m_oMaxTens;

 private:
  // "scoreanim" on the container and on the score keeper, when both are bound.
  void vPlayScoreAnim();
  void vShowLayer(int current, int maximum);
};
