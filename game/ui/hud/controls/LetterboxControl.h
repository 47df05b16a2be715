// The cinema bars. They follow the game's cinematics by themselves, and a script can force
// them up and down (events 26 and 27). While they are up every control that is not exempt
// is hidden (events 31 and 32); the letterbox itself is exempt. A help line inside the bars
// ("$ui_helptext_8") is played in by event 33.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class LetterboxControl : public FlashControlBase {
 public:
  explicit LetterboxControl(bool bShowOnLoad = true);
  ~LetterboxControl() override;

  // Exempts the letterbox from the HUD-wide hide; binds the help line's two text fields
  // with the container's button pictures.
  void vLoadControl() override;
  // With the bars wanted: "intro" and the rest of the HUD hidden.
  void vShow() override;
  // With the bars up: the help line out, "outro" and the rest of the HUD shown.
  void vHide() override;
  // Follows the cinematics unless a script forced the bars.
  void vUpdate(float seconds) override;
  void vUnloadControl() override;
  // 26 forces the bars up, 27 down; 33 plays the help line in.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  // The frame's step of the automatic mode: the bars go up when a cinematic runs and down
  // when none does.
  void vFollowCinematics(bool bCinemaActive);

  GFxValue m_oTextContainer;
  bool m_bShown;
  bool m_bForced;
  bool m_bHelpTextShown;
};
