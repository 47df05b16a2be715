// An element that shows tagged text: the text laid out in its wrap width, aligned about
// the element's place, scaled and faded with the element.
#pragma once

#include "framework/TaggedText.h"
#include "game/ui/hud/HudElement.h"

class CBitFont;
class String;

class CHudText : public CHudElement {
 public:
  static const int kTextSize = 256;

  CHudText();
  void reset() override;
  // Copies at most 255 characters (none without a text or a font) and keeps the font and
  // alignments; a text without a wrap width takes the font's width of it.
  void setText(const char* text, CBitFont* font, int hAlign, int vAlign);
  // The children, then the text with the font scaled by the element's screen scale; a text
  // the parser refuses is not drawn that frame.
  void render() override;
  // Lays the text out in the parser at the element's screen place, scale and opacity:
  // false with the parser's reason when it refuses the text.
  bool parseText(CTaggedTextParser& parser, String& error) const;

  // The element's alignments (1 left or top, 3 centre, 2 right or bottom) as the tagged
  // text's (0, 1, 2).
  static ETextAlignX textAlignX(int hAlign);
  static ETextAlignY textAlignY(int vAlign);

  char m_szText[kTextSize];
  CBitFont* m_poFont;  // not owned
  int m_eHAlign, m_eVAlign;
  uint32_t m_uShadowColor;
  float m_fWrapWidth;

 private:
  // Laid out afresh each frame; kept so that its storage is reused.
  CTaggedTextParser m_oParser;
};
