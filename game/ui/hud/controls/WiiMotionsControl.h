// The prompt for a remote motion or a button: the remote, the nunchuk, both, or the
// button the hero blocks with (A, or B under the alternative mapping), as the hero and the
// bosses' paired combos ask. Another prompt while one is up changes the picture without a
// second "intro".
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class WiiMotionsControl : public FlashControlBase {
 public:
  // The logical controls with pictures of their own: the block button and the motions.
  static constexpr int kPromptBlockButton = 16;
  static constexpr int kPromptRemote = 39;
  static constexpr int kPromptNunchuk = 40;
  static constexpr int kPromptBoth = 41;

  explicit WiiMotionsControl(bool bShowOnLoad = false);
  ~WiiMotionsControl() override;

  void vLoadControl() override;
  // The requested picture, and "intro" unless the prompt is up already.
  void vShow() override;
  void vHide() override;
  void vUpdate(float seconds) override {}
  void vUnloadControl() override;
  // 51 prompts for the logical control in nValue1; 52 takes the prompt away.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  // The icon container to the picture of the requested control, when it shows another.
  virtual void vUpdateDisplay();
  // The label of a logical control's picture; null for none ("off").
  static const char* pszPromptLabel(int control);

  GFxValue m_oIconContainer;
  bool m_bShown;
  int m_eRequested;
  int m_eDisplayed;
};
