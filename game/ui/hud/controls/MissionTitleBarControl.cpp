/*
 * Puts a mission's title up and takes it down again. vHandleEvent copies the text, sets the timer
 * and the active flag and then calls vShow; vHide follows from the timer in vUpdate or from the
 * hide event, and the flag is cleared after it. vShow and vHide have opposite effects on the HUD
 * and the cursor, so a change to one needs its counterpart in the other.
 */
#include "game/ui/hud/controls/MissionTitleBarControl.h"

#include "framework/GameBase.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/hud/controls/HudControlClips.h"

#include <cstdio>

namespace {

const char* const kMissionTitleBarFiles[] = {
    "flash\\InGame\\controls\\MissionTitleBarControl_I1.tga", "flash\\InGame\\controls\\MissionTitleBarControl_I3.tga",
    "flash\\InGame\\controls\\MissionTitleBarControl_I5.tga", "flash\\InGame\\controls\\MissionTitleBarControl.gfx",
};

void vEnableTitleCursor(bool bEnable) {
  if (gOverlay != nullptr) gOverlay->EnableCursor(bEnable);
}

}  // namespace

MissionTitleBarControl::MissionTitleBarControl(bool bShowOnLoad) : m_szTitle(), m_fTimeLeft(0.0f) {
  MissionTitleBarControl::vResetValues();
  vInitValues("ingame\\controls\\MissionTitleBarControl.swf", "controls\\MissionTitleBarControl.swf", bShowOnLoad);
  // The destructor passes the same list with false, so both calls must name the same files.
  vHudCacheFiles(kMissionTitleBarFiles, true);
}

MissionTitleBarControl::~MissionTitleBarControl() { vHudCacheFiles(kMissionTitleBarFiles, false); }

void MissionTitleBarControl::vLoadControl() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsUndefined() || !bFindRootClip("missionTitleBar")) return;
  m_oRootClip.GetMember("textContainer", &m_oTextContainer);
  GFxValue text;
  m_oTextContainer.GetMember("text", &text);
  text.GetMember("dt_text", &m_oTitleText);
}

void MissionTitleBarControl::vShow() {
  // Without a bound movie nothing is hidden and the cursor is left alone; vHide makes the same
  // test. The timer set in vHandleEvent runs regardless.
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject()) return;
  m_oTitleText.SetText(m_szTitle);
  m_oRootClip.GotoAndPlay("intro");
  // Every control goes, this one too; the title comes back alone.
  vPostHudEvent(FlashEvent(eFlashEvent_HudForceHide));
  vEnableTitleCursor(false);
  vSetRootVisible(true);
  if (gGameBase != nullptr) gGameBase->resetControls();
}

void MissionTitleBarControl::vHide() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject()) return;
  m_oRootClip.GotoAndPlay("outro");
  FlashEvent event(eFlashEvent_HudForceShow);
  event.pObject1 = this;
  vPostHudEvent(event);
  vEnableTitleCursor(true);
}

void MissionTitleBarControl::vUpdate(float seconds) {
  // With 1.0 s to go and updates of 0.25 s, the fourth call reaches 0 and hides the title.
  if (m_fTimeLeft <= 0.0f) return;
  m_fTimeLeft -= seconds;
  if (m_fTimeLeft <= 0.0f) {
    vHide();
    m_bActive = false;
  }
}

void MissionTitleBarControl::vHandleEvent(const FlashEvent& event) {
  if (event.eType == eFlashEvent_MissionTitleShow && !m_bActive) {
    // The text is copied, so the sender's string is not needed after the event; a null one gives
    // an empty title.
    snprintf(m_szTitle, sizeof m_szTitle, "%s", event.pszText1 != nullptr ? event.pszText1 : "");
    m_fTimeLeft = event.fValue1;
    m_bActive = true;
    vShow();
  } else if (event.eType == eFlashEvent_MissionTitleHide && m_bActive) {
    vHide();
    m_bActive = false;
  }
  FlashControlBase::vHandleEvent(event);
}

void MissionTitleBarControl::vUnloadControl() {
  m_oTextContainer.SetUndefined();
  m_oTitleText.SetUndefined();
  FlashControlBase::vUnloadControl();
}

void MissionTitleBarControl::vResetValues() {
  m_szTitle[0] = 0;
  MissionTitleBarControl::vUnloadControl();
  FlashControlBase::vResetValues();
}
