// A mission's title across the screen, for a minimum time or until it is hidden. While it
// is up every other control is hidden (events 38 and 37) and the overlay's pointer cursor
// is off; the game's controls are reset when it comes up. A new title is taken only while
// none is up.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class MissionTitleBarControl : public FlashControlBase {
 public:
  static const int kTitleSize = 256;

  explicit MissionTitleBarControl(bool bShowOnLoad = false);
  ~MissionTitleBarControl() override;

  void vLoadControl() override;
  // The title into its field, "intro", every other control hidden, the cursor off, the
  // game's controls reset.
  void vShow() override;
  // "outro", every control shown again, the cursor on.
  void vHide() override;
  // Counts the minimum time down; the title goes when it runs out. Without a time it
  // stays until event 30.
  void vUpdate(float seconds) override;
  void vUnloadControl() override;
  // 29 shows a title (pszText1, cut to 255 characters; fValue1 seconds, 0 or less for
  // none) unless one is up; 30 hides it.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  char m_szTitle[kTitleSize];
  GFxValue m_oTextContainer;
  GFxValue m_oTitleText;
  float m_fTimeLeft;
};
