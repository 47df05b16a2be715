/*
 * Plays the aiming frame in and out by comparing what is wanted with what is on screen.
 * vHandleEvent records the wish in m_bQuickThrow, and vUpdate starts a clip animation when it
 * differs from m_bOn. m_fPhaseTime restarts at each switch, so it tells how young the current
 * phase is. Both flags, the timer and the clips are cleared together by vResetValues.
 */
#include "game/ui/hud/controls/FocusIndicatorControl.h"

#include "game/ui/hud/controls/HudControlClips.h"

namespace {

const char* const kFocusIndicatorFiles[] = {
    "flash\\InGame\\controls\\FocusControl.gfx",
    "flash\\InGame\\controls\\FocusControl_I1.tga",
};

}  // namespace

FocusIndicatorControl::FocusIndicatorControl(bool bShowOnLoad)
    : m_fPhaseTime(0.0f), m_bQuickThrow(false), m_bOn(false), m_bTurnedOn(false), m_bTurningOff(false),
      m_fBaseXScale(1.0f) {
  FocusIndicatorControl::vResetValues();
  vInitValues("ingame\\controls\\FocusControl.swf", "controls\\FocusControl.swf", bShowOnLoad);
  vHudCacheFiles(kFocusIndicatorFiles, true);
}

FocusIndicatorControl::~FocusIndicatorControl() {
  vHudCacheFiles(kFocusIndicatorFiles, false);
  m_oTextTemplate.SetUndefined();
}

void FocusIndicatorControl::vLoadControl() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsUndefined()) return;
  bFindRootClip("focusIndicator");
  GFxValue helpText;
  if (m_oRootClip.IsObject()) m_oRootClip.GetMember("helpText", &helpText);
  if (helpText.IsObject()) helpText.GetMember("textTemplate", &m_oTextTemplate);
  if (m_oTextTemplate.IsObject()) {
    bHudSetImageSubstitutions(*this, m_oTextTemplate);
    m_oTextTemplate.SetText("$ui_helptext_10");
  }
  // Read before vSetSize writes "_xscale": reading back a stretched value would compound it, 100
  // to 133.4 and then to about 178.
  m_fBaseXScale = static_cast<float>(dHudClipNumber(m_oRootClip, "_xscale", m_fBaseXScale));
  float width = 0.0f, height = 0.0f;
  vHudWindowSize(width, height);
  vSetSize(width, height);
}

// Nested clip scales multiply, so the text gets 100 / 1.334375, about 74.9, which cancels the
// root's stretch factor.
void FocusIndicatorControl::vSetSize(float width, float height) {
  // The help text takes back the root's stretch.
  if (bHudStretchForWideScreen(m_oRootClip, m_fBaseXScale))
    vHudSetClipNumber(m_oTextTemplate, "_xscale", 100.0 / kHudWideScreenStretch);
}

void FocusIndicatorControl::vUpdate(float seconds) {
  if (m_bQuickThrow && !m_bOn) {
    if (m_bTurningOff && m_fPhaseTime < kPhaseThreshold) {
      m_bTurningOff = false;
      m_oRootClip.GotoAndPlay("loop");
    } else {
      m_bTurnedOn = true;
      m_oRootClip.GotoAndPlay("off_to_on");
    }
    m_bOn = true;
    m_fPhaseTime = 0.0f;
  } else if (m_bQuickThrow) {
    if (m_bTurnedOn) m_fPhaseTime += seconds;
  } else if (m_bOn) {
    // With aiming ended 0.2 s after "off_to_on" began, 0.2 is below 0.3 and the clip jumps to
    // "off"; at 0.5 s it plays "on_to_off".
    if (m_bTurnedOn && m_fPhaseTime < kPhaseThreshold) {
      m_bTurnedOn = false;
      m_oRootClip.GotoAndPlay("off");
    } else {
      m_bTurningOff = true;
      m_oRootClip.GotoAndPlay("on_to_off");
    }
    m_bOn = false;
    m_fPhaseTime = 0.0f;
  } else if (m_bTurningOff) {
    m_fPhaseTime += seconds;
  }
}

// No clip moves here. A start and an end that both arrive between two updates cancel out and show
// nothing.
void FocusIndicatorControl::vHandleEvent(const FlashEvent& event) {
  if (event.eType == eFlashEvent_QuickThrowStart) m_bQuickThrow = true;
  else if (event.eType == eFlashEvent_QuickThrowEnd) m_bQuickThrow = false;
  FlashControlBase::vHandleEvent(event);
}

void FocusIndicatorControl::vUnloadControl() {
  m_oTextTemplate.SetUndefined();
  FlashControlBase::vUnloadControl();
}

void FocusIndicatorControl::vResetValues() {
  m_fBaseXScale = 1.0f;
  m_bQuickThrow = m_bOn = m_bTurnedOn = m_bTurningOff = false;
  m_fPhaseTime = 0.0f;
  FocusIndicatorControl::vUnloadControl();
  FlashControlBase::vResetValues();
}
