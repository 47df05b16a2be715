/*
 * Runs a message's display time, fades the whole element through the enter hook and hides it once
 * the time is up.
 */
#include "game/ui/hud/HudMessage.h"

CHudMessage::CHudMessage() { CHudMessage::reset(); }

void CHudMessage::reset() {
  CHudElement::reset();
  m_fDisplayTimeLeft = 0.0f;
  m_fFadeTime = 0.0f;
  m_bPulse = false;
  m_afPulseOpacity[0] = 0.0f;
  m_afPulseOpacity[1] = 1.0f;
  m_afPulseTime[0] = m_afPulseTime[1] = 0.0f;
  m_nPulsePhase = 0;
  m_oImage.reset();
  m_oText.reset();
  addChild(&m_oImage);
  addChild(&m_oText);
  setOpacity(0.0f, 0.0f);
}

void CHudMessage::enter(int state, float time) { fadeWithState(state, time); }

void CHudMessage::process(float seconds) {
  if (m_eState == eState_Inactive) return;
  CHudElement::process(seconds);
  // Each finished blend starts one towards the other opacity. The phase starts at 0 and flips
  // first, so the first pulse goes to entry 1.
  if (m_bPulse && m_oImage.m_fOpacityTimeLeft <= 0.0f) {
    m_nPulsePhase = 1 - m_nPulsePhase;
    m_oImage.setOpacity(m_afPulseOpacity[m_nPulsePhase], m_afPulseTime[m_nPulsePhase]);
  }
  if (m_fDisplayTimeLeft <= 0.0f && m_eState == eState_Active) deactivate(m_fFadeTime);
  m_fDisplayTimeLeft -= seconds;
  if (m_fDisplayTimeLeft < 0.0f) m_fDisplayTimeLeft = 0.0f;
}
