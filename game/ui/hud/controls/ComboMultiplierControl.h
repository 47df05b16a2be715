// The hero's running combo count, from two hits on, in up to three digits, and the 2x or 3x
// experience badge once the combo is long enough and the matching upgrade is owned. It
// follows the hero every frame and handles no event of its own: hidden below 2 hits,
// "intro" when a combo reaches 2, "update" on each further hit, "outro" once when the combo
// timer has 60 per cent or less left, "outro_quick" when the combo ends before that.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class CHarvik;

class ComboMultiplierControl : public FlashControlBase {
 public:
  static constexpr int kCounterDigits = 3;
  // The upgrades of the working slot that allow the 2x and the 3x badge.
  static constexpr int kUpgradeX2Bonus = 9;
  static constexpr int kUpgradeX3Bonus = 11;
  // The counter fades once the combo has this part of its time left, or less.
  static constexpr float kFadeAtTimeLeft = 0.6f;

  explicit ComboMultiplierControl(bool bShowOnLoad = true);
  ~ComboMultiplierControl() override;

  // Finds the hero; without one nothing is bound. The badge's "xp" parts take the
  // German or Spanish look of the current language.
  void vLoadControl() override;
  void vShow() override {}
  void vHide() override {}
  void vUpdate(float seconds) override;
  // Releases the clips; the next update redraws whatever the count.
  void vUnloadControl() override;
  void vResetValues() override;

  // The counter's digits for the count: one to three visible, the inner counter at the
  // layout of as many digits; 1000 and more show their last three digits.
  void vSetComboCounterDigits(int count);

  CHarvik* m_poHero;
  int m_nLastComboCount;
  int m_nMultiplier;
  bool m_bForceRefresh;
  bool m_bCounterOutroPlayed;
  GFxValue m_oMultiplier;
  GFxValue m_oMultiplierA;
  GFxValue m_oMultiplierB;
  GFxValue m_oDigitA;
  GFxValue m_oDigitB;
  GFxValue m_oCounter;
  GFxValue m_oInnerCounter;
  GFxValue m_aoCounterDigits[kCounterDigits];

 private:
  // Which badge the count earns, and its change on the movie.
  void vUpdateBadge(int count);
  void vTakeBadgeDown();
};
