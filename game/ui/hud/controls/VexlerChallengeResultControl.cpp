/*
 * Binds the clips of a challenge result movie and plays its won or lost animation when the result
 * event arrives. The event's flag is stored in m_bWon, and vShow picks the animation, the frame
 * and the stamp text from it. The clips bound by vLoadControl stay in members until unloading, and
 * showing does nothing until the root clip is bound.
 */
#include "game/ui/hud/controls/VexlerChallengeResultControl.h"

#include "game/ui/hud/controls/HudControlClips.h"

#include <initializer_list>

namespace {

const char* const kChallengeResultFiles[] = {
    "flash\\InGame\\controls\\VexlerChallengeTextControl_I1.tga",
    "flash\\InGame\\controls\\VexlerChallengeTextControl_I3.tga",
    "flash\\InGame\\controls\\VexlerChallengeTextControl_I5.tga",
    "flash\\InGame\\controls\\VexlerChallengeTextControl.gfx",
};

const char* const kChallengeTitleKey = "$Challenge_title";

}  // namespace

VexlerChallengeResultControl::VexlerChallengeResultControl(bool bShowOnLoad) : m_bWon(false) {
  VexlerChallengeResultControl::vResetValues();
  vInitValues("ingame\\controls\\VexlerChallengeTextControl.swf", "controls\\VexlerChallengeTextControl.swf",
              bShowOnLoad);
  vHudCacheFiles(kChallengeResultFiles, true);
}

VexlerChallengeResultControl::~VexlerChallengeResultControl() {
  vHudCacheFiles(kChallengeResultFiles, false);
  VexlerChallengeResultControl::vResetValues();
}

void VexlerChallengeResultControl::vLoadControl() {
  // A root clip that is already bound ends the call here, so repeated loads do not fetch the clips
  // again.
  if (m_poMovieView == nullptr || !m_oRootClip.IsUndefined() || !bFindRootClip("container")) return;
  if (m_oRootClip.GetMember("challengeHeading", &m_oHeading) && m_oHeading.IsObject()) {
    m_oHeading.GetMember("dtText", &m_oHeadingText);
    GFxValue shadow;
    // The shadow is kept in a local because its text never changes; vShow writes only the
    // heading's front text.
    if (m_oHeading.GetMember("dtTextShadow", &shadow) && shadow.IsObject()) shadow.SetText(kChallengeTitleKey);
  }
  if (m_oRootClip.GetMember("stamp", &m_oStamp) && m_oStamp.IsObject()) {
    m_oStamp.GetMember("dtText", &m_oStampText);
    m_oStamp.GetMember("dtTextShadow", &m_oStampShadow);
  }
}

void VexlerChallengeResultControl::vShow() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject()) return;
  // A won challenge gives frame 1 and "$Challenge_comp", a lost one frame 2 and "$Challenge_fail".
  const unsigned frame = m_bWon ? 1u : 2u;
  const char* text = m_bWon ? "$Challenge_comp" : "$Challenge_fail";
  m_oRootClip.GotoAndPlay(m_bWon ? "completedIntro" : "failedIntro");
  if (m_oHeading.IsObject()) {
    m_oHeading.GotoAndStop(frame);
    if (m_oHeadingText.IsObject()) m_oHeadingText.SetText(kChallengeTitleKey);
  }
  if (m_oStamp.IsObject()) {
    m_oStamp.GotoAndStop(frame);
    if (m_oStampText.IsObject() && m_oStampShadow.IsObject()) vHudSetTexts(m_oStampText, m_oStampShadow, text);
  }
}

void VexlerChallengeResultControl::vHandleEvent(const FlashEvent& event) {
  if (event.eType == eFlashEvent_ChallengeResult) {
    // Must be stored before vShow, which reads the result from m_bWon.
    m_bWon = event.bFlag;
    vShow();
  }
  FlashControlBase::vHandleEvent(event);
}

void VexlerChallengeResultControl::vUnloadControl() {
  // The members refer to objects inside the movie, so they are dropped before the base class
  // unloads.
  for (GFxValue* value : {&m_oHeading, &m_oStamp, &m_oHeadingText, &m_oStampText, &m_oStampShadow}) value->SetUndefined();
  FlashControlBase::vUnloadControl();
}

void VexlerChallengeResultControl::vResetValues() {
  m_bWon = false;
  VexlerChallengeResultControl::vUnloadControl();
  FlashControlBase::vResetValues();
}
