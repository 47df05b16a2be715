// A box of typed-out text with a background image. Nothing in the game gives it a text
// (the overlay's chat box goes to the Flash HUD's context text): it is placed and
// processed every frame and stays empty and transparent.
#pragma once

#include "game/ui/hud/HudImage.h"

class CBitFont;

class CChatBox : public CHudElement {
 public:
  static constexpr float kCharInterval = 0.035f;

  CChatBox();
  // Nothing being typed, the image child added, opacity 0 at once.
  void reset() override;
  // Opacity follows the state: 0 or 1 at once, or blended over the transition time.
  void enter(int state, float time) override;
  // The timers; with nothing left to type, an elapsed wait hides the box over 1 s.
  void process(float seconds) override;

  CBitFont* m_poFont;  // not owned
  int m_nSourceLine, m_nSourceElement;  // -1 when nothing is being typed
  float m_fBoxWidth, m_fBoxHeight;
  uint32_t m_uColor2;
  uint32_t m_uShadowColor;
  int m_eBoxVAlign, m_eBoxHAlign;
  int m_eTextVAlign, m_eTextHAlign;
  float m_fCharTime, m_fCharInterval;
  float m_fWaitTime, m_fWaitTimeMax;
  bool m_bAutoHide;
  bool m_bFlag;
  CHudImage m_oImage;
};
