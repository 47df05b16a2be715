#include "game/flow/Game.h"

void CGame::processScreenFade() {
  const float dt = m_fDt;
  if (!(m_fScreenFadeTime > dt)) {
    m_nScreenFadeColor = m_nScreenFadeTarget;
    m_fScreenFadeTime = 0.0f;
    return;
  }
  const float step = dt / m_fScreenFadeTime;
  uint32_t color = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int current = static_cast<int>((m_nScreenFadeColor >> shift) & 0xFF);
    int target = static_cast<int>((m_nScreenFadeTarget >> shift) & 0xFF);
    // Truncated toward zero, so a channel never overshoots its target.
    int channel = current + static_cast<int>(static_cast<float>(target - current) * step);
    color |= static_cast<uint32_t>(channel & 0xFF) << shift;
  }
  m_nScreenFadeColor = color;
  m_fScreenFadeTime -= dt;
}

void CGame::resetScreenFade() {
  m_nScreenFadeColor = 0;
  m_nScreenFadeTarget = 0;
  m_fScreenFadeTime = 0.0f;
}
