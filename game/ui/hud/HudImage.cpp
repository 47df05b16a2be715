/*
 * Draws an image as a textured polygon and cross-fades when it is replaced. setImage moves the
 * current image to the previous slot and starts the fade, process runs it down, and render shares
 * the opacity between the two by fPreviousWeight.
 */
#include "game/ui/hud/HudImage.h"

#include "render/HUDPoly.h"
#include "render/TextureStruct.h"

// The fixed blend is set here because reset leaves it alone.
CHudImage::CHudImage() : m_bFixedBlend(false), m_fFixedBlend(0.0f) { CHudImage::reset(); }

void CHudImage::reset() {
  CHudElement::reset();
  m_eHAlign = eHAlign_Center;
  m_eVAlign = eVAlign_Center;
  m_poPrevImage = m_poImage = nullptr;
  m_fFadeTimeLeft = m_fFadeTime = 0.0f;
}

void CHudImage::setImage(SHudImage* image, float fade, int hAlign, int vAlign) {
  m_eHAlign = hAlign;
  m_eVAlign = vAlign;
  // Compares pointers, so setting the same image every frame doesn't restart the fade. A null
  // image fades the old one out to nothing.
  if (image == m_poImage) return;
  m_poPrevImage = m_poImage;
  m_poImage = image;
  blendTimes(fade, &m_fFadeTimeLeft, &m_fFadeTime);
}

void CHudImage::process(float seconds) {
  if (m_eState == eState_Inactive) return;
  m_fFadeTimeLeft -= seconds;
  if (m_fFadeTimeLeft < 0.0f) m_fFadeTimeLeft = 0.0f;
  CHudElement::process(seconds);
}

float CHudImage::fPreviousWeight() const {
  if (m_fFadeTimeLeft > 0.0f && m_fFadeTime > 0.0f) return m_fFadeTimeLeft / m_fFadeTime;
  // Applies only once the fade is over: a fixed blend of 0.3 keeps the previous image at 0.3 and
  // the current one at 0.7.
  return m_bFixedBlend ? m_fFixedBlend : 0.0f;
}

void CHudImage::render() {
  CHudElement::render();
  if (m_eState == eState_Inactive) return;
  const float previous = fPreviousWeight();
  drawImage(m_poPrevImage, previous);
  drawImage(m_poImage, 1.0f - previous);
}

void CHudImage::drawImage(const SHudImage* image, float weight) const {
  if (image == nullptr || weight <= 0.0f) return;
  const float opacity = getScreenOpacity() * weight;
  if (opacity == 0.0f) return;
  const CVector position = getScreenPosition();
  const float scale = getScreenScale();
  CHUDPoly poly;
  poly.m_nAlignX = m_eHAlign;
  poly.m_nAlignY = m_eVAlign;
  poly.m_fX = position.x;
  poly.m_fY = position.y;
  poly.m_fRotation = getScreenBank();
  poly.m_poTexture = image->poTexture;
  if (image->poTexture != nullptr && image->poTexture->isDynamicRenderTexture()) {
    poly.m_poTexture = nullptr;
    poly.m_nRenderTexture = 0;
  }
  poly.m_fU0 = image->fU0;
  poly.m_fU1 = image->fU1;
  poly.m_fV0 = image->fV0;
  poly.m_fV1 = image->fV1;
  poly.m_fWidth = image->fWidth * scale;
  poly.m_fHeight = image->fHeight * scale;
  float alpha = 255.0f * opacity;
  alpha = alpha < 0.0f ? 0.0f : alpha > 255.0f ? 255.0f : alpha;
  // The colour's own alpha byte is replaced by the opacity: 0x80ff0000 at 0.5 is drawn as
  // 0x7fff0000.
  poly.m_nColor = (m_uColor & 0x00ffffffu) | (static_cast<uint32_t>(alpha) << 24);
  poly.draw(ePolyBlendAlpha, eClampBoth);
}
