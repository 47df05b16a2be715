// A hint or notice: a main text (with inline button pictures) and an optional unlock line
// with its icon, shown for a time or until hidden. While a subtitle is on screen it steps
// aside (invisible, its timer stopped) and comes back when the subtitles are gone.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class ContextTextControl : public FlashControlBase {
 public:
  static const int kTextSize = 255;
  static const int kUnlockTextSize = 256;

  explicit ContextTextControl(bool bShowOnLoad = false);
  ~ContextTextControl() override;

  void vLoadControl() override;
  // The texts and the icon's frame, "intro", and invisible again while a subtitle shows.
  void vShow() override;
  void vHide() override;
  // Counts the time down while no subtitle shows; hides at 0. No time: until event 14.
  void vUpdate(float seconds) override;
  void vUnloadControl() override;
  // 13 shows the texts (nothing when both are empty), 14 hides them, 41 and 42 step aside
  // for a subtitle and come back; then the HUD-wide ids.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  GFxValue m_oTextContainer;
  GFxValue m_oText;
  GFxValue m_oTextShadow;
  GFxValue m_oUnlockContainer;
  GFxValue m_oUnlockText;
  GFxValue m_oUnlockTextShadow;
  GFxValue m_oUnlockIcon;
  char m_szText[kTextSize];
  char m_szUnlockText[kUnlockTextSize];
  int m_nUnlockIcon;
  float m_fTimeLeft;
  bool m_bNoSubtitle;
};
