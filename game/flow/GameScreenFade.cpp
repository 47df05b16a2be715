#include "game/flow/Game.h"

#include "render/HUDPoly.h"
#include "render/Mini3D.h"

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

void CGame::renderScreenFade() {
  if ((m_nScreenFadeColor >> 24) == 0) return;
  float x1, y1, x2, y2;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  CHUDPoly fade;
  fade.m_fX = x1;
  fade.m_fY = y1;
  fade.m_fWidth = x2 - x1;
  fade.m_fHeight = y2 - y1;
  fade.m_nColor = m_nScreenFadeColor;
  fade.draw(ePolyBlendAlpha, eClampBoth);
}
