/*
 * Lays out and draws tagged text at the element's screen place. render scales the font, parseText
 * hands the element's values to the parser, and only a text that parses is positioned and drawn.
 */
#include "game/ui/hud/HudText.h"

#include "core/String.h"
#include "game/flow/Game.h"
#include "render/BitFont.h"

#include <cstdio>

CHudText::CHudText() { CHudText::reset(); }

void CHudText::reset() {
  CHudElement::reset();
  m_szText[0] = 0;
  m_poFont = gHudFont;
  m_eHAlign = eHAlign_Left;
  m_eVAlign = eVAlign_Center;
  m_uShadowColor = 0;
  m_fWrapWidth = 0.0f;
}

void CHudText::setText(const char* text, CBitFont* font, int hAlign, int vAlign) {
  if (text != nullptr && font != nullptr) snprintf(m_szText, sizeof m_szText, "%s", text);
  else m_szText[0] = 0;
  m_poFont = font;
  m_eHAlign = hAlign;
  m_eVAlign = vAlign;
  // Measured only while no width is set, so later texts keep this width until it is cleared.
  if (m_szText[0] != 0 && m_poFont != nullptr && m_fWrapWidth <= 0.0f) m_fWrapWidth = m_poFont->getTextWidth(m_szText);
}

ETextAlignX CHudText::textAlignX(int hAlign) {
  return hAlign == eHAlign_Center ? eTextAlignX_Center : hAlign == eHAlign_Right ? eTextAlignX_Right : eTextAlignX_Left;
}

ETextAlignY CHudText::textAlignY(int vAlign) {
  return vAlign == eVAlign_Center ? eTextAlignY_Center : vAlign == eVAlign_Bottom ? eTextAlignY_Bottom : eTextAlignY_Top;
}

bool CHudText::parseText(CTaggedTextParser& parser, String& error) const {
  const CVector position = getScreenPosition();
  // The wrap width grows with the font so that lines break at the same words: 200 at a scale of
  // 1.5 becomes 300.
  const int width = static_cast<int>(m_fWrapWidth * getScreenScale());
  parser.setFont(m_poFont);
  parser.setOpacity(getScreenOpacity());
  parser.setColor(m_uColor);
  parser.setShadowColor(m_uShadowColor);
  if (!parser.parse(m_szText, width, error)) return false;
  parser.position(static_cast<int>(position.x), static_cast<int>(position.y), width, textAlignX(m_eHAlign),
                  textAlignY(m_eVAlign));
  return true;
}

void CHudText::render() {
  CHudElement::render();
  if (m_eState == eState_Inactive || m_szText[0] == 0 || m_poFont == nullptr) return;
  const float savedScale = m_poFont->getScale();
  // Other elements may use the same font, so its scale is restored below whether or not the text
  // parses.
  m_poFont->setScale(savedScale * getScreenScale());
  m_oParser.setDefaults();
  DynamicString error;
  if (parseText(m_oParser, error)) m_oParser.render();
  m_poFont->setScale(savedScale);
}
