/*
 * Draws one line of text with a bitmap font, plain or over a highlight box. setText resolves and
 * stores the string; render and renderSelected later read it with the font, scale and
 * justification. Tagged text branches off to renderTagged in both, before any box or colour
 * choice. For plain text renderSelected draws its box and then calls render, with
 * m_bDrawingSelected set so that render leaves out its own box.
 */
#include "game/ui/menus/TextItem.h"

#include "framework/TaggedText.h"
#include "game/flow/Game.h"
#include "game/ui/menus/UILocalization.h"
#include "render/BitFont.h"
#include "render/Mini3D.h"

#include <cstring>

namespace {

// Puts the device's constant colour back when a draw ends.
class CTextItemSaveColor {
 public:
  CTextItemSaveColor() { CMini3D::getARGB(&m_fAlpha, &m_fRed, &m_fGreen, &m_fBlue); }
  ~CTextItemSaveColor() { CMini3D::setARGB(m_fAlpha, m_fRed, m_fGreen, m_fBlue); }
  // A copy's destructor would write the colour back a second time, at a moment of its own, so
  // copying is barred.
  CTextItemSaveColor(const CTextItemSaveColor&) = delete;
  CTextItemSaveColor& operator=(const CTextItemSaveColor&) = delete;

 private:
  float m_fAlpha = 1.0f, m_fRed = 1.0f, m_fGreen = 1.0f, m_fBlue = 1.0f;
};

// A blended box in the highlight colour; the constant colour and blending come back after.
void textItemFillHighlight(float x1, float y1, float x2, float y2) {
  // Must be built before setARGB, since its constructor reads the colour that its destructor puts
  // back.
  CTextItemSaveColor color;
  const int blend = CMini3D::blendFlag;
  CMini3D::setARGB(CTextItem::kHighlightColor);
  CMini3D::blendFlag = 1;
  CMini3D::boxFill(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
  CMini3D::blendFlag = blend;
}

}  // namespace

// During construction this class's version runs, never a derived override, so a derived class has
// to set its own defaults itself.
CTextItem::CTextItem() { CTextItem::setDefaults(); }

void CTextItem::setDefaults() {
  CMenuItem::setDefaults();
  m_bTaggedText = false;
  m_fFontScale = 1.0f;
  m_uShadowColor = 0xFF000000;
  m_szText[0] = 0;
  // Takes the pointer gMediumFont holds at this moment. If that is null, the item draws nothing
  // until setFont or another setDefaults supplies a font.
  m_poFont = gMediumFont;
  m_bDrawingSelected = false;
  m_bBackgroundBox = false;
  m_eJustify = eJustifyText_Left;
}

// The lookup happens once, here, and the result is copied, so a later change of the database shows
// only after setText is called again. A null text empties the item.
void CTextItem::setText(const char* text, EJustifyText justify) {
  const char* shown = gUILocalization.getTaggedLocalizedString(text);
  size_t length = shown != nullptr ? std::strlen(shown) : 0;
  // Keeps a byte for the terminator: of a 300-byte text, 255 bytes stay and the zero goes to index
  // 255.
  if (length > kTextSize - 1) length = kTextSize - 1;
  if (length > 0) std::memcpy(m_szText, shown, length);
  m_szText[length] = 0;
  m_eJustify = justify;
}

void CTextItem::getSize(int* width, int* height) {
  if (width != nullptr) *width = m_poFont != nullptr ? static_cast<int>(m_poFont->getTextWidth(m_szText)) : 0;
  if (height != nullptr) *height = static_cast<int>(m_fHeight);
}

void CTextItem::renderTagged(int alignX) {
  renderTaggedText(m_szText, m_poFont, static_cast<int>(m_fX), static_cast<int>(m_fY), static_cast<int>(m_fWidth),
                   static_cast<ETextAlignX>(alignX), eTextAlignY_Center);
}

void CTextItem::render(bool bSelected) {
  if (!m_bVisible || m_poFont == nullptr) return;
  // The font object can be shared by many items, so each draw sets its own scale rather than rely
  // on what the last one left.
  m_poFont->setScale(m_fFontScale);
  if (m_bTaggedText) {
    renderTagged(m_eJustify == eJustifyText_Right    ? eTextAlignX_Right
                 : m_eJustify == eJustifyText_Center ? eTextAlignX_Center
                                                     : eTextAlignX_Left);
    return;
  }
  CSaveDestBlend destBlend;
  CMini3D::setDestBlend(0);
  // The line height also belongs to the shared font: it is replaced by this text's height for the
  // draw and put back at the end.
  const int lineHeight = m_poFont->getLineHeight();
  m_poFont->setLineHeight(m_poFont->getTextHeight(m_szText));
  if (m_bBackgroundBox && !m_bDrawingSelected)
    textItemFillHighlight(m_fX - 2.0f, m_fY, m_fX + m_fWidth + 2.0f, m_fY + m_fHeight);
  uint32_t color = bSelected ? m_uSelectedForegroundColor : m_uForegroundColor;
  // Comes after the selected colour is chosen, so a disabled item looks disabled even when
  // selected.
  if (!m_bEnabled) color = m_uDisabledForegroundColor;
  const int x = static_cast<int>(m_fX), y = static_cast<int>(m_fY);
  switch (m_eJustify) {
    case eJustifyText_Right: m_poFont->drawTextR(m_szText, x, y, color, m_uShadowColor); break;
    case eJustifyText_Center: m_poFont->drawTextC(m_szText, x, y, color, m_uShadowColor); break;
    default: m_poFont->drawText(m_szText, x, y, color, m_uShadowColor); break;
  }
  m_poFont->setLineHeight(lineHeight);
}

void CTextItem::renderSelected() {
  if (!m_bVisible || m_poFont == nullptr) return;
  m_poFont->setScale(m_fFontScale);
  if (m_bTaggedText) {
    renderTagged(eTextAlignX_Center);
    return;
  }
  m_bDrawingSelected = true;
  const float textWidth = m_poFont->getTextWidth(m_szText);
  // m_fX is the text's left edge, middle or right edge, depending on the justification. With m_fX
  // 200 and a width of 80, the left edge is 200, 160 or 121.
  float left = m_fX;
  if (m_eJustify == eJustifyText_Center) left = m_fX - 0.5f * textWidth;
  else if (m_eJustify == eJustifyText_Right) left = m_fX - textWidth + 1.0f;
  CBitFont::flushAllFonts();
  {
    CSaveDestBlend destBlend;
    CMini3D::setDestBlend(0);
    textItemFillHighlight(left - 2.0f, m_fY, left + textWidth + 1.0f + 2.0f,
                          m_fY + 1.0f + static_cast<float>(m_poFont->getCharHeight("W")));
    // Passing false keeps the normal foreground colour; the box alone marks the selection.
    render(false);
  }
  m_bDrawingSelected = false;
}
