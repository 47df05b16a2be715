// The full-screen colour fade with its flash variant, and the timed dynamic lights.
#include "game/flow/Game.h"

#include "render/DynamicLightQueue.h"
#include "render/HUDPoly.h"
#include "render/Mini3D.h"

namespace {

bool isColorByte(int value) { return value >= 0 && value <= 255; }

// Packs alpha in the top byte, then red, green and blue: 128, 255, 0, 0 gives 0x80FF0000. Callers
// check the ranges first, as a larger value would spill into the next channel.
uint32_t packFadeColor(int alpha, int red, int green, int blue) {
  return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(red) << 16) |
         (static_cast<uint32_t>(green) << 8) | static_cast<uint32_t>(blue);
}

}  // namespace

// Moves each channel by dt over the time still left, which makes an even ramp: with 1 second left
// and steps of 0.25 it covers a quarter, then a third of the rest, then half.
void CGame::processScreenFade() {
  const float dt = m_fDt;
  // The last step takes the target exactly, which drops the truncation error and avoids dividing
  // by a zero time.
  if (m_fFadeTime <= dt) {
    m_fFadeTime = 0.0f;
    m_nFadeColor = m_nFadeTargetColor;
    return;
  }
  const float t = dt / m_fFadeTime;
  uint32_t color = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float current = static_cast<float>((m_nFadeColor >> shift) & 0xFF) * (1.0f / 255.0f);
    const float target = static_cast<float>((m_nFadeTargetColor >> shift) & 0xFF) * (1.0f / 255.0f);
    // Truncated, so a channel never overshoots its target.
    const float channel = current + t * (target - current);
    color |= static_cast<uint32_t>(static_cast<int>(channel * 255.0f) & 0xFF) << shift;
  }
  m_nFadeColor = color;
  m_fFadeTime -= dt;
}

void CGame::processScreenFadeAndFlash() {
  // Read before the step: a flash whose colour is reached this frame turns back to clear.
  const bool bFlashDone = m_bFlashActive && m_fFadeTime <= m_fDt;
  processScreenFade();
  if (!bFlashDone) return;
  m_bFlashActive = false;
  // A negative return time leaves the flash colour standing. Otherwise the screen fades to clear
  // over that time.
  if (m_fFlashReturnTime >= 0.0f) {
    m_nFadeTargetColor = 0;
    m_fFadeTime = m_fFlashReturnTime;
  }
}

void CGame::resetScreenFade() {
  m_nFadeTargetColor = 0;
  m_nFadeColor = 0;
  m_fFadeTime = 0.0f;
}

// A component outside 0 to 255 or a negative time drops the whole request, and a fade in progress
// goes on. Zero seconds takes effect at the next processScreenFade().
void CGame::fade(int alpha, int red, int green, int blue, float seconds) {
  if (!isColorByte(alpha) || !isColorByte(red) || !isColorByte(green) || !isColorByte(blue) || seconds < 0.0f) return;
  m_nFadeTargetColor = packFadeColor(alpha, red, green, blue);
  m_fFadeTime = seconds;
}

// Zero fade time makes the colour appear at the next step, after which processScreenFadeAndFlash()
// starts the return. With a bad component the running fade keeps its target and time, and the
// return follows when that fade ends.
void CGame::flash(int alpha, int red, int green, int blue, float returnSeconds) {
  m_bFlashActive = true;
  if (isColorByte(alpha) && isColorByte(red) && isColorByte(green) && isColorByte(blue)) {
    m_nFadeTargetColor = packFadeColor(alpha, red, green, blue);
    m_fFadeTime = 0.0f;
  }
  m_fFlashReturnTime = returnSeconds;
}

void CGame::renderScreenFade() {
  if ((m_nFadeColor >> 24) == 0) return;
  float x1, y1, x2, y2;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  CHUDPoly fadePoly;
  fadePoly.m_fX = x1;
  fadePoly.m_fY = y1;
  fadePoly.m_fWidth = x2 - x1;
  fadePoly.m_fHeight = y2 - y1;
  fadePoly.m_nColor = m_nFadeColor;
  fadePoly.draw(ePolyBlendAlpha, eClampBoth);
}

// Timed lights -----------------------------------------------------------------------------

void CGame::addLight(const SLight& light) {
  for (SLight& slot : m_aoLight) {
    // Time left marks a slot as taken, so the first expired one is reused.
    if (slot.m_fTimeLeft > 0.0f) continue;
    slot = light;
    // The countdown starts from the duration, whatever time left the caller's copy held.
    slot.m_fTimeLeft = light.m_fDuration;
    return;
  }
  // All eight are lit: the light is dropped.
}

void CGame::endLights() {
  for (SLight& light : m_aoLight) light.m_fTimeLeft = 0.0f;
}

// Queues the light for the next frame only, so it must run every frame to keep the light lit.
void CGame::SLight::process(float dt) {
  m_fTimeLeft -= dt;
  if (m_fTimeLeft <= 0.0f) {
    m_fTimeLeft = 0.0f;
    m_fCurrentIntensity = 0.0f;
    return;
  }
  float factor = 1.0f;
  const float elapsed = m_fDuration - m_fTimeLeft;
  // Fading in is tested first and wins where the two ramps overlap. With a fade-in of 0.5 seconds,
  // 0.25 elapsed gives half intensity.
  if (m_fFadeIn != 0.0f && elapsed < m_fFadeIn) {
    factor = elapsed / m_fFadeIn;
  } else if (m_fFadeOut != 0.0f && m_fTimeLeft < m_fFadeOut) {
    factor = m_fTimeLeft / m_fFadeOut;
  }
  m_fCurrentIntensity = m_fIntensity * factor;
  CDynamicLightInfo info;
  info.m_eLightType = static_cast<ELightType>(m_nType);
  info.m_vPosition = m_vPosition;
  info.m_vSize = m_vSize;
  info.m_nColor = m_nColor;
  info.m_fIntensity = m_fCurrentIntensity;
  info.m_nLightSetFlag = m_anWords[0];
  info.m_nLightActorFlag = m_anWords[1];
  info.m_nCastActorShadows = m_anWords[2];
  info.precomputeStuff();
  info.computeWorldToLightMatrix(&m_oOrientation);
  info.setDefaultFalloffTexture();
  info.setDefaultGoboTexture();
  gDynamicLightQueue->addDynamicLightNextFrame(info);
}
