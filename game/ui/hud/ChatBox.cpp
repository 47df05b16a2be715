#include "game/ui/hud/ChatBox.h"

CChatBox::CChatBox() { CChatBox::reset(); }

void CChatBox::reset() {
  CHudElement::reset();
  m_poFont = nullptr;
  m_nSourceLine = m_nSourceElement = -1;
  m_fBoxWidth = m_fBoxHeight = 0.0f;
  m_uColor2 = 0xffffffffu;
  m_uShadowColor = 0;
  m_eBoxVAlign = m_eBoxHAlign = eHAlign_Center;
  m_eTextVAlign = eVAlign_Top;
  m_eTextHAlign = 0;
  m_fCharTime = 0.0f;
  m_fCharInterval = kCharInterval;
  m_fWaitTime = m_fWaitTimeMax = 0.0f;
  m_bAutoHide = true;
  m_bFlag = false;
  m_oImage.reset();
  addChild(&m_oImage);
  setOpacity(0.0f, 0.0f);
}

void CChatBox::enter(int state, float time) { fadeWithState(state, time); }

void CChatBox::process(float seconds) {
  if (m_eState == eState_Inactive) return;
  CHudElement::process(seconds);
  if (m_nSourceLine >= 0) m_fCharTime += seconds;
  if (m_nSourceLine < 0 && m_bAutoHide && m_fWaitTime <= 0.0f && m_fWaitTimeMax > 0.0f) {
    deactivate(1.0f);
    m_fWaitTimeMax = 0.0f;
  }
  m_fWaitTime -= seconds;
  if (m_fWaitTime < 0.0f) m_fWaitTime = 0.0f;
}
