#include "game/ui/hud/HudText.h"

#include "render/BitFont.h"

#include <cstdio>

CHudText::CHudText() { CHudText::reset(); }

void CHudText::reset() {
  CHudElement::reset();
  m_szText[0] = 0;
  m_poFont = nullptr;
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
  if (m_szText[0] != 0 && m_poFont != nullptr && m_fWrapWidth <= 0.0f) m_fWrapWidth = m_poFont->getTextWidth(m_szText);
}

void CHudText::render() {
  CHudElement::render();
  if (m_eState == eState_Inactive || m_szText[0] == 0 || m_poFont == nullptr) return;
  const float savedScale = m_poFont->getScale();
  const float scale = getScreenScale();
  m_poFont->setScale(savedScale * scale);
  const CVector position = getScreenPosition();
  float alpha = 255.0f * getScreenOpacity() * static_cast<float>(m_uColor >> 24) / 255.0f;
  alpha = alpha < 0.0f ? 0.0f : alpha > 255.0f ? 255.0f : alpha;
  const unsigned color = (m_uColor & 0x00ffffffu) | (static_cast<unsigned>(alpha) << 24);
  const int x = static_cast<int>(position.x), y = static_cast<int>(position.y);
  if (m_eHAlign == eHAlign_Center) m_poFont->drawTextC(m_szText, x, y, color, m_uShadowColor);
  else if (m_eHAlign == eHAlign_Right) m_poFont->drawTextR(m_szText, x, y, color, m_uShadowColor);
  else m_poFont->drawText(m_szText, x, y, color, m_uShadowColor);
  m_poFont->setScale(savedScale);
}
