// A short text naming the attack just landed (a hit, a stun, a throw, a counter-attack and
// so on), drawn at random among the two or three texts of its kind. The hero and the
// script post event 28 with the kind; the movie's "on" shows the text and takes it away.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

// The attack kinds, the hero's numbering: the rows of the text table.
enum EAttackDescriptions : int {
  eAttackDescriptions_Hit = 0,
  eAttackDescriptions_Stun = 1,
  eAttackDescriptions_Throw = 2,
  eAttackDescriptions_QuickThrow = 3,
  eAttackDescriptions_FocusAttack = 4,
  eAttackDescriptions_Weaponize = 5,
  eAttackDescriptions_MultiHit = 6,
  eAttackDescriptions_CounterAttack = 7,
  eAttackDescriptions_GroundAttack = 8,
  eAttackDescriptions_TraversalAttack = 9,
  eAttackDescriptions_PlatformAttack = 10,
  eAttackDescriptions_PowerAttack = 11,
  eAttackDescriptions_SpinAttack = 12,
  eAttackDescriptions_Max = 13,
};

class AttackDescriptionControl : public FlashControlBase {
 public:
  // The texts of each kind (text keys); a row of fewer texts repeats its last.
  static const char* const kDescriptionTexts[eAttackDescriptions_Max][3];

  explicit AttackDescriptionControl(bool bShowOnLoad = false);
  ~AttackDescriptionControl() override;

  // Binds the text field and empties it.
  void vLoadControl() override;
  // Plays "on" on the root clip.
  void vShow() override;
  void vHide() override {}
  void vUpdate(float seconds) override {}
  void vUnloadControl() override;
  // 28: the text of nValue1's kind, then "on".
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  // One text of the kind, drawn from the game's random numbers (one draw; among three for
  // a hit, two otherwise); a kind outside the table draws nothing and leaves the text.
  virtual void vSetDescriptionText(EAttackDescriptions kind);

  GFxValue m_oDescriptions;
  GFxValue m_oText;
  bool m_bShown;
};
