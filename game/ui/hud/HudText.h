// An element that shows a line of text in a font, scaled and faded with the element.
#pragma once

#include "game/ui/hud/HudElement.h"

class CBitFont;

class CHudText : public CHudElement {
 public:
  static const int kTextSize = 256;

  CHudText();
  void reset() override;
  // Copies at most 255 characters (none without a text or a font) and keeps the font and
  // alignments; a text without a wrap width takes the font's width of it.
  void setText(const char* text, CBitFont* font, int hAlign, int vAlign);
  void render() override;

  char m_szText[kTextSize];
  CBitFont* m_poFont;  // not owned
  int m_eHAlign, m_eVAlign;
  uint32_t m_uShadowColor;
  float m_fWrapWidth;
};
