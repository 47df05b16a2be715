/*
 * Copies a tagged source text into a display text over time, draws the display text and then fades
 * the box out. process is the clock: m_nSourceElement is the cursor into the source, and once it
 * falls back to -1 the wait timer takes over. render reads only what process has put into
 * m_oDisplay, apart from the source's first piece, which goes to the screen record. reset sets up
 * both texts, the timers and the image child, and the constructor relies on it.
 */
#include "game/ui/hud/ChatBox.h"

#include "framework/EditorTools.h"
#include "game/flow/Game.h"
#include "game/flow/ScreenRecord.h"
#include "game/ui/hud/HudText.h"
#include "render/BitFont.h"

#include <cstdio>

CChatBox::CChatBox() { CChatBox::reset(); }

void CChatBox::reset() {
  CHudElement::reset();
  // The font is taken from gHudFont at this moment, so a later change of that global is not seen
  // until the next reset. It may be null; render then draws no text.
  m_poFont = gHudFont;
  m_oSource.setDefaults();
  m_oDisplay.setDefaults();
  m_oSource.setFont(m_poFont);
  m_oDisplay.setFont(m_poFont);
  m_nSourceLine = m_nSourceElement = -1;
  m_fBoxWidth = m_fBoxHeight = 0.0f;
  m_uColor2 = 0xffffffffu;
  m_uShadowColor = 0;
  m_eBoxVAlign = m_eBoxHAlign = eHAlign_Center;
  m_eTextVAlign = eVAlign_Top;
  m_eTextHAlign = 0;
  m_fCharTime = 0.0f;
  m_fCharInterval = kCharInterval;
  // A maximum of 0 also means that automatic hiding is not armed; see the test in process.
  m_fWaitTime = m_fWaitTimeMax = 0.0f;
  m_bAutoHide = true;
  m_bFlag = false;
  m_oImage.reset();
  addChild(&m_oImage);
  setOpacity(0.0f, 0.0f);
}

void CChatBox::enter(int state, float time) { fadeWithState(state, time); }

void CChatBox::process(float seconds) {
  // While the box is inactive both timers stand still, so typing resumes where it stopped.
  if (m_eState == eState_Inactive) return;
  CHudElement::process(seconds);
  if (isTyping()) {
    m_fCharTime += seconds;
    // A long frame types several pieces and carries the rest over: with 0.035 s per piece, a 0.1 s
    // frame types two and leaves 0.03 s. An interval of 0 or less types nothing.
    while (isTyping() && m_fCharInterval > 0.0f && m_fCharTime >= m_fCharInterval) {
      m_fCharTime -= m_fCharInterval;
      m_oDisplay.appendElement(m_oSource.getElement(m_nSourceElement));
      if (++m_nSourceElement < m_oSource.getElementCount()) {
        m_nSourceLine = m_oSource.getElement(m_nSourceElement).line;
      } else {
        // All is shown: the wait before the box hides starts now.
        m_nSourceLine = m_nSourceElement = -1;
        m_fWaitTime = m_fWaitTimeMax;
      }
    }
  }
  // Zeroing the maximum makes the hide fire once. The test comes before the countdown: with a wait
  // of 2 s and frames of 0.5 s, the frame that ends the typing leaves 1.5, the fourth frame
  // reaches 0 and the fifth starts the fade.
  if (!isTyping() && m_bAutoHide && m_fWaitTime <= 0.0f && m_fWaitTimeMax > 0.0f) {
    deactivate(1.0f);
    m_fWaitTimeMax = 0.0f;
  }
  m_fWaitTime -= seconds;
  if (m_fWaitTime < 0.0f) m_fWaitTime = 0.0f;
}

void CChatBox::render() {
  if (m_eState == eState_Inactive) return;
  if (m_poFont != nullptr && m_oDisplay.getElementCount() > 0) {
    const float scale = getScreenScale();
    const float savedScale = m_poFont->getScale();
    // The font is not owned and keeps the scale set on it, so the old value must be put back after
    // drawing; otherwise the screen scale would multiply in again each frame.
    m_poFont->setScale(savedScale * scale);
    const CVector at = getScreenPosition();
    const float width = m_fBoxWidth * scale, height = m_fBoxHeight * scale;
    // The box about its place by its alignments, then the text inside it by its own.
    float left = at.x, top = at.y;
    // With the place at x 400 and a width of 200, the left edge is 300 when centred, 200 when
    // right-aligned and 400 otherwise.
    if (m_eBoxHAlign == eHAlign_Center) left -= 0.5f * width;
    else if (m_eBoxHAlign == eHAlign_Right) left -= width;
    if (m_eBoxVAlign == eVAlign_Center) top -= 0.5f * height;
    else if (m_eBoxVAlign == eVAlign_Bottom) top -= height;
    const ETextAlignX alignX = CHudText::textAlignX(m_eTextHAlign);
    const ETextAlignY alignY = CHudText::textAlignY(m_eTextVAlign);
    // This is the anchor, not the text's left edge: for a box from 300 to 500 it is 300, 400 or
    // 500 for left, centred or right text.
    const float x = alignX == eTextAlignX_Center ? left + 0.5f * width : alignX == eTextAlignX_Right ? left + width : left;
    const float y = alignY == eTextAlignY_Center ? top + 0.5f * height : alignY == eTextAlignY_Bottom ? top + height : top;
    const float opacity = getScreenOpacity();
    // Opacity and shadow are held per piece, so they are written anew each frame to follow the
    // fade.
    for (int i = 0; i < m_oDisplay.getElementCount(); ++i) {
      CTaggedTextElement& piece = m_oDisplay.getElement(i);
      piece.opacity = opacity;
      piece.shadowColor = m_uShadowColor;
    }
    m_oDisplay.position(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), alignX, alignY);
    m_oDisplay.render();
    if (opacity > 0.0f)
      gScreenRecord.vNoteText(m_oSource.getElementCount() > 0 ? m_oSource.getElement(0).text : "", m_oDisplay, this);
    m_poFont->setScale(savedScale);
  }
  // Outside the block above, so the children are drawn even without a font or text.
  CHudElement::render();
}

// x and y are references: y moves down one line per row, so whatever is drawn next lands below.
// Without an editor font only the base class's rows appear.
void CChatBox::renderDebug(float& x, float& y) {
  CHudElement::renderDebug(x, y);
  CBitFont* font = gEdFont;
  if (font == nullptr) return;
  const float line = static_cast<float>(font->getCharHeight("X"));
  char text[96];
  font->drawText("chit chat variables", static_cast<int>(x), static_cast<int>(y), 0xffffffffu, 0);
  y += line;
  std::snprintf(text, sizeof text, "[%.2f/%.2f] charTime", m_fCharTime, m_fCharInterval);
  font->drawText(text, static_cast<int>(x), static_cast<int>(y), 0xffffffffu, 0);
  y += line;
  std::snprintf(text, sizeof text, "[%.2f/%.2f] waitTime", m_fWaitTime, m_fWaitTimeMax);
  font->drawText(text, static_cast<int>(x), static_cast<int>(y), 0xffffffffu, 0);
  y += line;
}

void CChatBox::freeMemory() {
  m_oSource.freeElements();
  m_oDisplay.freeElements();
}
