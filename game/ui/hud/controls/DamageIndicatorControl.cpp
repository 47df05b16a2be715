/*
 * Tints one full-screen clip and plays it as a single flash or as a lasting poison loop, depending
 * on the event. m_bLooping gives the loop priority: while it is set, flashes and further starts
 * are ignored until the stop event arrives. Loading records the clip's own horizontal scale and
 * then stretches the clip from it for wide screens.
 */
#include "game/ui/hud/controls/DamageIndicatorControl.h"

#include "game/ui/hud/controls/HudControlClips.h"

namespace {

const char* const kDamageIndicatorFiles[] = {
    "flash\\InGame\\controls\\DamageIndicatorControl.gfx",
    "flash\\InGame\\controls\\DamageIndicatorControl_I1.tga",
};

}  // namespace

DamageIndicatorControl::DamageIndicatorControl(bool bShowOnLoad) : m_fBaseXScale(1.0f), m_bLooping(false) {
  DamageIndicatorControl::vResetValues();
  vInitValues("ingame\\controls\\DamageIndicatorControl.swf", "controls\\DamageIndicatorControl.swf", bShowOnLoad);
  vHudCacheFiles(kDamageIndicatorFiles, true);
}

DamageIndicatorControl::~DamageIndicatorControl() { vHudCacheFiles(kDamageIndicatorFiles, false); }

void DamageIndicatorControl::vLoadControl() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsUndefined()) return;
  bFindRootClip("damageIndicator");
  // The scale is read before vSetSize alters it, so later stretches start from the movie's own
  // value and do not build on one another. The present value serves as the fallback.
  m_fBaseXScale = static_cast<float>(dHudClipNumber(m_oRootClip, "_xscale", m_fBaseXScale));
  float width = 0.0f, height = 0.0f;
  vHudWindowSize(width, height);
  vSetSize(width, height);
}

// The width and height are not used; the stretch is worked out from the clip and its base scale.
void DamageIndicatorControl::vSetSize(float width, float height) { bHudStretchForWideScreen(m_oRootClip, m_fBaseXScale); }

void DamageIndicatorControl::vTint(int channel, float offset) {
  if (!m_oRootClip.IsObject()) return;
  // A new transform starts as the identity, so setting one channel's additive term also removes a
  // tint left on another: a red hit after a poison flash carries no green.
  GRenderer::Cxform cxform;
  cxform.M_[channel][1] = offset;
  m_oRootClip.SetCxform(cxform);
}

void DamageIndicatorControl::vHandleEvent(const FlashEvent& event) {
  switch (event.eType) {
    case eFlashEvent_DamageFlash:
      // A flash during the loop would recolour the clip and move it off its "loop" frames.
      if (m_bLooping) break;
      if (event.nValue1 == kKindPoison) vTint(GRenderer::Cxform::G_Index, kPoisonGreen);
      else vTint(GRenderer::Cxform::R_Index, kHitRed);
      m_oRootClip.GotoAndPlay("on");
      break;
    case eFlashEvent_PoisonLoopStart:
      if (m_bLooping) break;
      m_bLooping = true;
      vTint(GRenderer::Cxform::G_Index, kPoisonGreen);
      m_oRootClip.GotoAndPlay("loop");
      break;
    case eFlashEvent_PoisonLoopStop:
      if (!m_bLooping) break;
      m_bLooping = false;
      // The tint stays: "off" fades the clip out.
      m_oRootClip.GotoAndPlay("off");
      break;
    default:
      break;
  }
  FlashControlBase::vHandleEvent(event);
}

void DamageIndicatorControl::vResetValues() {
  m_fBaseXScale = 1.0f;
  m_bLooping = false;
  FlashControlBase::vUnloadControl();
  FlashControlBase::vResetValues();
}
