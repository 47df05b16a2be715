// A box of typed-out tagged text with a background image: the source text's pieces are
// copied into the shown text one per character interval, and once all are shown the box
// hides itself after its wait time. Nothing in the game gives it a text (the overlay's
// chat box goes to the Flash HUD's context text): it is placed and processed every frame
// and stays empty and transparent.
#pragma once

#include "framework/TaggedText.h"
#include "game/ui/hud/HudImage.h"

class CBitFont;

class CChatBox : public CHudElement {
 public:
  static constexpr float kCharInterval = 0.035f;

  CChatBox();
  // Nothing being typed, the font the HUD font, the image child added, opacity 0 at once.
  void reset() override;
  // Opacity follows the state: 0 or 1 at once, or blended over the transition time.
  void enter(int state, float time) override;
  // Types the next pieces of the source; with nothing left to type, an elapsed wait hides
  // the box over 1 s.
  void process(float seconds) override;
  // The shown text inside the box by the alignments, with its shadow, the font scaled like
  // a text element's; then the children.
  void render() override;
  void renderDebug(float& x, float& y) override;
  // Gives back both texts' storage.
  void freeMemory();
  // Whether pieces of the source are still to be typed.
  bool isTyping() const { return m_nSourceElement >= 0; }

  CTaggedTextParser m_oSource;
  CTaggedTextParser m_oDisplay;
  CBitFont* m_poFont;  // not owned
  int m_nSourceLine, m_nSourceElement;  // the next piece to type; -1 when nothing is typed
  float m_fBoxWidth, m_fBoxHeight;
  uint32_t m_uColor2;
  uint32_t m_uShadowColor;
  int m_eBoxVAlign, m_eBoxHAlign;
  int m_eTextVAlign, m_eTextHAlign;
  float m_fCharTime, m_fCharInterval;
  float m_fWaitTime, m_fWaitTimeMax;  // the wait timer, and the wait once all is typed
  bool m_bAutoHide;
  bool m_bFlag;
  CHudImage m_oImage;
};
