/*
 * Keeps a small record per icon slot and mirrors it into the movie's clips. Events change the
 * slots through vShowIcon, vSetState and vTakeDown, while vUpdate runs down time limits and
 * redraws the challenge clock. The records outlive the clips: an unload drops the clip references
 * alone, and vLoadControl rebuilds the look from m_bShown and m_eState. m_nShownSeconds remembers
 * the clock's last drawn value, so that digits and tick sound change once per second rather than
 * once per frame.
 */
#include "game/ui/hud/controls/IndicatorControl.h"

#include "game/props/VexlerChallenge.h"
#include "game/ui/hud/controls/HudControlClips.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kIndicatorFiles[] = {
    "flash\\InGame\\controls\\IndicatorControl_I3.tga",  "flash\\InGame\\controls\\IndicatorControl_I5.tga",
    "flash\\InGame\\controls\\IndicatorControl_I7.tga",  "flash\\InGame\\controls\\IndicatorControl_I9.tga",
    "flash\\InGame\\controls\\IndicatorControl_IB.tga",  "flash\\InGame\\controls\\IndicatorControl_ID.tga",
    "flash\\InGame\\controls\\IndicatorControl_IF.tga",  "flash\\InGame\\controls\\IndicatorControl_I11.tga",
    "flash\\InGame\\controls\\IndicatorControl_I13.tga", "flash\\InGame\\controls\\IndicatorControl_I15.tga",
    "flash\\InGame\\controls\\IndicatorControl_I17.tga", "flash\\InGame\\controls\\IndicatorControl_I1B.tga",
    "flash\\InGame\\controls\\IndicatorControl_I1E.tga", "flash\\InGame\\controls\\IndicatorControl_I20.tga",
    "flash\\InGame\\controls\\IndicatorControl_I27.tga", "flash\\InGame\\controls\\IndicatorControl_I29.tga",
    "flash\\InGame\\controls\\IndicatorControl_I1.tga",  "flash\\InGame\\controls\\IndicatorControl.gfx",
};

// Whole seconds toward zero; a time that is no number, or beyond any clock, is kept
// within what an int holds.
int nIndicatorWholeSeconds(float seconds) {
  // NaN compares false with both limits below and would reach the cast, and converting a float
  // that an int cannot hold is undefined.
  if (std::isnan(seconds)) return 0;
  if (seconds > 1.0e9f) return 1000000000;
  if (seconds < -1.0e9f) return -1000000000;
  return static_cast<int>(seconds);
}

}  // namespace

IndicatorControl::IndicatorControl(bool bShowOnLoad) : m_nShownSeconds(-1) {
  // Must come before the sound is cached below, because vResetValues releases m_oTickSound.
  IndicatorControl::vResetValues();
  vInitValues("ingame\\controls\\IndicatorControl.swf", "controls\\IndicatorControl.swf", bShowOnLoad);
  vHudCacheFiles(kIndicatorFiles, true);
  m_oTickSound.cache("Play_Timer_Tick");
}

IndicatorControl::~IndicatorControl() {
  vHudCacheFiles(kIndicatorFiles, false);
  m_oTickSound.release();
}

CVexlerChallenge* IndicatorControl::poGetChallenge() const { return m_hChallenge.ptr(); }

void IndicatorControl::vLoadControl() {
  if (m_poMovieView == nullptr) return;
  // The slots are attached just when the root is newly found; a repeated load with the root still
  // bound goes straight to restoring the look.
  if (m_oRootClip.IsUndefined() && bFindRootClip("indicatorContainer"))
    for (int icon = 0; icon < kIndicatorCount; ++icon) vBindIndicator(icon);
  if (!m_oRootClip.IsObject()) return;
  // A movie loaded again shows the icons that were up.
  for (TFlashIndicator& slot : m_aoIndicators) {
    if (slot.m_bShown) slot.m_oIndicator.GotoAndStop("hold");
    if (slot.m_eState == eIndicatorState_Active) slot.m_oIconContainer.GotoAndPlay("on");
    else slot.m_oIconContainer.GotoAndStop("off");
  }
}

void IndicatorControl::vBindIndicator(int icon) {
  TFlashIndicator& slot = m_aoIndicators[icon];
  char name[32];
  snprintf(name, sizeof name, "indicator%d", icon);
  m_oRootClip.AttachMovie(&slot.m_oIndicator, "Indicator", name, -1, nullptr);
  slot.m_oIndicator.GetMember("iconContainer", &slot.m_oIconContainer);
  slot.m_oIconContainer.GetMember("icon", &slot.m_oIcon);
  // Movie frames count from 1, so icon 0 stops on frame 1 and icon 4 on frame 5. The order of
  // EIndicatorIcons must therefore match the frames of the "icon" clip.
  slot.m_oIcon.GotoAndStop(static_cast<unsigned>(icon + 1));
  if (icon == eIndicatorIcon_Secret) slot.m_oIcon.GetMember("secretIcon", &m_oSecretIcon);
  if (icon == eIndicatorIcon_VexlerClock) {
    GFxValue timer, minutes, seconds;
    slot.m_oIcon.GetMember("Timer", &timer);
    timer.GetMember("Digits_Minutes", &minutes);
    timer.GetMember("Digits_Seconds", &seconds);
    minutes.GetMember("digit01", &m_oMinutesUnits);
    minutes.GetMember("digit10", &m_oMinutesTens);
    seconds.GetMember("digit01", &m_oSecondsUnits);
    seconds.GetMember("digit10", &m_oSecondsTens);
  }
}

void IndicatorControl::vUpdate(float seconds) {
  bool bBusy = false;
  for (int icon = 0; icon < kIndicatorCount; ++icon) {
    TFlashIndicator& slot = m_aoIndicators[icon];
    // vTakeDown leaves m_fTimer as it was, so the m_bShown test is what keeps an icon hidden early
    // from running out a second time.
    if (!slot.m_bShown || slot.m_fTimer <= 0.0f) continue;
    slot.m_fTimer -= seconds;
    // A timer that lands on 0 exactly has run out too: kept as busy, it would read as no
    // limit at the next update and leave the icon up for good.
    if (slot.m_fTimer > 0.0f) {
      bBusy = true;
      continue;
    }
    // The slot is taken down before the event goes out, so whoever handles SavingDone finds the
    // icon already marked as hidden.
    vTakeDown(slot);
    if (icon == eIndicatorIcon_Saving) vPostHudEvent(FlashEvent(eFlashEvent_SavingDone));
  }
  CVexlerChallenge* challenge = poGetChallenge();
  if (m_aoIndicators[eIndicatorIcon_VexlerClock].m_bShown && challenge != nullptr) {
    vShowChallengeTime(*challenge);
    bBusy = true;
  }
  // An icon without a time limit does not count as busy, and neither does the clock once its
  // challenge handle yields null.
  if (!bBusy) m_bActive = false;
}

void IndicatorControl::vShowChallengeTime(CVexlerChallenge& challenge) {
  vSetTimer(nIndicatorWholeSeconds(challenge.fGetRemainingTime()));
}

void IndicatorControl::vSetTimer(int seconds) {
  if (seconds < 0) seconds = 0;
  // Called every frame while the clock is up, this lets a value through once. Without it the tick
  // sound would restart on each frame of the last seconds.
  if (seconds == m_nShownSeconds) return;
  const int minutes = seconds / 60;
  const int rest = seconds - 60 * minutes;
  // For 125 s, minutes is 2 and rest is 5: the minute digits go to frames 3 (units) and 1 (tens),
  // the second digits to frames 6 and 1, which reads 02:05.
  m_oMinutesUnits.GotoAndStop(static_cast<unsigned>(minutes % 10 + 1));
  m_oMinutesTens.GotoAndStop(static_cast<unsigned>(minutes / 10 + 1));
  m_oSecondsUnits.GotoAndStop(static_cast<unsigned>(rest % 10 + 1));
  m_oSecondsTens.GotoAndStop(static_cast<unsigned>(rest / 10 + 1));
  if (seconds <= kTickFromSeconds) m_oTickSound.start();
  m_nShownSeconds = seconds;
}

void IndicatorControl::vHandleEvent(const FlashEvent& event) {
  // For other event types nValue1 need not be an icon at all; the switch below touches a slot for
  // the three indicator events alone.
  const int icon = event.nValue1;
  // Only the five slots exist: another icon number would index past them.
  const bool bKnownIcon = icon >= 0 && icon < kIndicatorCount;
  if (bKnownIcon) {
    switch (event.eType) {
      case eFlashEvent_IndicatorShow:
        vShowIcon(icon, event);
        break;
      case eFlashEvent_IndicatorState:
        vSetState(m_aoIndicators[icon], event.nValue2);
        break;
      case eFlashEvent_IndicatorHide:
        vTakeDown(m_aoIndicators[icon]);
        if (icon == eIndicatorIcon_VexlerClock) {
          // Forgetting the drawn value and the challenge together makes the next clock start
          // afresh, even if it begins at the same second.
          m_nShownSeconds = -1;
          m_hChallenge = CEntityHandle<CVexlerChallenge>();
        }
        break;
      default:
        break;
    }
  }
  FlashControlBase::vHandleEvent(event);
}

void IndicatorControl::vShowIcon(int icon, const FlashEvent& event) {
  TFlashIndicator& slot = m_aoIndicators[icon];
  // Showing an icon starts it idle whatever it was before, so an active look has to be requested
  // by a state event sent after the show event.
  slot.m_eState = eIndicatorState_Idle;
  slot.m_oIconContainer.GotoAndStop("off");
  slot.m_oIndicator.GotoAndPlay("intro");
  slot.m_bShown = true;
  switch (icon) {
    case eIndicatorIcon_Saving:
      m_bActive = true;
      slot.m_fTimer = kSavingSeconds;
      vPostHudEvent(FlashEvent(eFlashEvent_SavingShown));
      break;
    case eIndicatorIcon_VexlerClock: {
      m_bActive = true;
      // The cast checks nothing at run time: an event that shows this icon must carry a
      // CVexlerChallenge or null in pObject1.
      CVexlerChallenge* challenge = static_cast<CVexlerChallenge*>(event.pObject1);
      m_hChallenge = CEntityHandle<CVexlerChallenge>(challenge);
      if (challenge != nullptr) {
        // Forces a draw now, so the intro does not play with the digits of an earlier challenge
        // when both times are equal.
        m_nShownSeconds = -1;
        vShowChallengeTime(*challenge);
      }
      break;
    }
    case eIndicatorIcon_Secret:
      m_bActive = true;
      m_oSecretIcon.GotoAndPlay(event.bFlag ? "hot" : "warm");
      break;
    default:
      m_bActive = false;
      break;
  }
}

// A state other than idle or active leaves the slot untouched.
void IndicatorControl::vSetState(TFlashIndicator& slot, int state) {
  if (state == eIndicatorState_Idle) {
    slot.m_eState = eIndicatorState_Idle;
    slot.m_oIconContainer.GotoAndStop("off");
  } else if (state == eIndicatorState_Active) {
    slot.m_eState = eIndicatorState_Active;
    slot.m_oIconContainer.GotoAndPlay("on");
  }
}

void IndicatorControl::vTakeDown(TFlashIndicator& slot) {
  slot.m_eState = eIndicatorState_Idle;
  slot.m_oIconContainer.GotoAndStop("off");
  slot.m_oIndicator.GotoAndPlay("outro");
  // Cleared while the outro is still playing, so a movie loaded again in that time does not bring
  // the icon back on "hold".
  slot.m_bShown = false;
}

// m_bShown, m_eState and the timers are kept on purpose, since vLoadControl needs them to restore
// the icons.
void IndicatorControl::vUnloadControl() {
  for (TFlashIndicator& slot : m_aoIndicators) {
    slot.m_oIndicator.SetUndefined();
    slot.m_oIconContainer.SetUndefined();
    slot.m_oIcon.SetUndefined();
  }
  m_oSecretIcon.SetUndefined();
  m_oMinutesUnits.SetUndefined();
  m_oMinutesTens.SetUndefined();
  m_oSecondsUnits.SetUndefined();
  m_oSecondsTens.SetUndefined();
  FlashControlBase::vUnloadControl();
}

// Unlike a plain unload, this also forgets which icons were up, so the next load restores none.
void IndicatorControl::vResetValues() {
  m_oTickSound.release();
  for (TFlashIndicator& slot : m_aoIndicators) {
    slot.m_bShown = false;
    slot.m_eState = eIndicatorState_Idle;
    slot.m_fTimer = 0.0f;
  }
  m_hChallenge = CEntityHandle<CVexlerChallenge>();
  m_nShownSeconds = -1;
  IndicatorControl::vUnloadControl();
  FlashControlBase::vResetValues();
}
