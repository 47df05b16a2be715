// A menu item that is one line of (optionally tagged) text drawn with a bitmap font,
// left-, right- or centre-justified, with a shadow colour and an optional highlight box.
// The credits draw every line through one of these.
#pragma once

#include "game/ui/menus/MenuItem.h"

class CBitFont;

enum EJustifyText : int32_t { eJustifyText_Left = 0, eJustifyText_Right = 1, eJustifyText_Center = 2 };

class CTextItem : public CMenuItem {
 public:
  static constexpr int kTextSize = 256;
  // The highlight box: a half-transparent blue (alpha, red, green, blue from the top byte).
  static constexpr uint32_t kHighlightColor = 0x801932FF;

  // The base's defaults, then the text item's (font gMediumFont).
  CTextItem();

  void setDefaults() override;
  int getTypeFlags() override { return 6; }
  // Nothing without a font or while hidden. A plain text draws in the foreground colour
  // (the selected one when selected; the disabled one whenever the item is not enabled),
  // over the highlight box when m_bBackgroundBox is set; tagged text lays itself out in
  // the item's width, centred vertically.
  void render(bool bSelected) override;
  // The highlight box around the text, then the text in its normal colours over it.
  void renderSelected() override;
  // The text's width in the font at its scale, and the item's height, both truncated.
  virtual void getSize(int* width, int* height);
  using CMenuItem::getSize;

  void setFontScale(float scale) { m_fFontScale = scale; }
  void setShadowColor(unsigned int color) { m_uShadowColor = color; }
  void setFont(CBitFont* font) { m_poFont = font; }
  // The text's localised form (a "$" key is looked up as a tagged UI text), cut to its
  // first kTextSize - 1 bytes, and the justification.
  void setText(const char* text, EJustifyText justify);

  bool m_bTaggedText;
  float m_fFontScale;
  uint32_t m_uShadowColor;
  char m_szText[kTextSize];
  CBitFont* m_poFont;  // not owned
  bool m_bDrawingSelected;
  bool m_bBackgroundBox;
  EJustifyText m_eJustify;

 private:
  void renderTagged(int alignX);
};
