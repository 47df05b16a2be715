/*
 * Shows a "current of maximum" counter with an icon, and lets two counters share that one display.
 * The mission accumulator and the challenge keep separate numbers, and m_bChallengeMode decides
 * which of them vSetIcon and vLoadControl draw. Events for the accumulator go on being recorded
 * during a challenge, so vHandleEvent can bring its current state back when the challenge ends.
 * The numbers also survive an unload, which lets a movie loaded again be redrawn from them.
 */
#include "game/ui/hud/controls/MissionAccumulatorControl.h"

#include "game/ui/hud/controls/HudControlClips.h"

#include <initializer_list>

namespace {

const char* const kMissionAccumulatorFiles[] = {
    "flash\\InGame\\controls\\MissionAccumulatorControl_I3.tga",  "flash\\InGame\\controls\\MissionAccumulatorControl_I5.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_I7.tga",  "flash\\InGame\\controls\\MissionAccumulatorControl_I9.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_IB.tga",  "flash\\InGame\\controls\\MissionAccumulatorControl_ID.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_IF.tga",  "flash\\InGame\\controls\\MissionAccumulatorControl_I11.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_I13.tga", "flash\\InGame\\controls\\MissionAccumulatorControl_I16.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_I18.tga", "flash\\InGame\\controls\\MissionAccumulatorControl_I1A.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_I1C.tga", "flash\\InGame\\controls\\MissionAccumulatorControl_I1E.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_I20.tga", "flash\\InGame\\controls\\MissionAccumulatorControl_I22.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_I24.tga", "flash\\InGame\\controls\\MissionAccumulatorControl_I26.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_I28.tga", "flash\\InGame\\controls\\MissionAccumulatorControl_I2C.tga",
    "flash\\InGame\\controls\\MissionAccumulatorControl_I1.tga",  "flash\\InGame\\controls\\MissionAccumulatorControl.gfx",
};

// A digit clip to the frame of the digit, stopped there.
void setAccumulatorDigit(GFxValue& clip, int digit) { clip.GotoAndStop(static_cast<unsigned>(digit + 1)); }

}  // namespace

// Indexed by the icon number of the AccumulatorShow event, so the order is part of the contract
// with its senders. Each text has to be a frame label of the "icon" clip.
const char* const MissionAccumulatorControl::kIconLabels[kIconCount] = {
    "valveWheel", "aaTurret", "radarConsole", "zarnsShield", "soldierPortrait",
    "serumStation", "tvMonitor", "powerBox", "mortarTurret",
};
const char* const MissionAccumulatorControl::kChallengeIconLabel = "vexlerToken";

MissionAccumulatorControl::MissionAccumulatorControl(bool bShowOnLoad)
    : m_bAccumulatorShown(false), m_eAccumulatorIcon(-1), m_nAccumulatorCurrent(0), m_nAccumulatorMax(0),
      m_bChallengeMode(false), m_nChallengeCollected(0), m_nChallengeRequired(0) {
  MissionAccumulatorControl::vResetValues();
  vInitValues("ingame\\controls\\MissionAccumulatorControl.swf", "controls\\MissionAccumulatorControl.swf",
              bShowOnLoad);
  vHudCacheFiles(kMissionAccumulatorFiles, true);
}

MissionAccumulatorControl::~MissionAccumulatorControl() {
  vHudCacheFiles(kMissionAccumulatorFiles, false);
  // Lets go of the clip references and clears the counters before the members themselves are
  // destroyed.
  MissionAccumulatorControl::vResetValues();
}

void MissionAccumulatorControl::vLoadControl() {
  if (m_poMovieView == nullptr) return;
  // Binding happens once per root clip, whereas the redraw below runs on every load that has a
  // root.
  if (m_oRootClip.IsUndefined() && bFindRootClip("missionAccumulator")) {
    m_oRootClip.GetMember("container", &m_oContainer);
    m_oContainer.GetMember("scoreKeeper", &m_oScoreKeeper);
    m_oContainer.GetMember("icon", &m_oIcon);
    GFxValue current, maximum;
    m_oScoreKeeper.GetMember("current", &current);
    m_oScoreKeeper.GetMember("max", &maximum);
    current.GetMember("digit01", &m_oCurrentUnits);
    current.GetMember("digit10", &m_oCurrentTens);
    maximum.GetMember("digit01", &m_oMaxUnits);
    maximum.GetMember("digit10", &m_oMaxTens);
  }
  if (!m_oRootClip.IsObject()) return;
  // The challenge is tested first because it covers the accumulator while both are running. The
  // redraw sets picture and digits without playing "intro" again.
  if (m_bChallengeMode) {
    vSetIcon();
    vSetDigits(m_nChallengeCollected, m_nChallengeRequired);
  } else if (m_bAccumulatorShown && m_eAccumulatorIcon >= 0) {
    vSetIcon();
    vSetDigits(m_nAccumulatorCurrent, m_nAccumulatorMax);
  }
}

void MissionAccumulatorControl::vShow() {
  if (m_poMovieView != nullptr && m_oRootClip.IsObject()) m_oRootClip.GotoAndPlay("intro");
}

void MissionAccumulatorControl::vHide() {
  if (m_poMovieView != nullptr && m_oRootClip.IsObject()) m_oRootClip.GotoAndPlay("outro");
}

void MissionAccumulatorControl::vSetIcon() {
  if (!m_oIcon.IsObject()) return;
  // The challenge picture ignores m_eAccumulatorIcon, which keeps its value for the return to the
  // accumulator. A number outside the label table leaves the picture as it is.
  if (m_bChallengeMode) m_oIcon.GotoAndStop(kChallengeIconLabel);
  else if (m_eAccumulatorIcon >= 0 && m_eAccumulatorIcon < kIconCount) m_oIcon.GotoAndStop(kIconLabels[m_eAccumulatorIcon]);
}

void MissionAccumulatorControl::vSetDigits(int current, int maximum) {
  // All four digits are needed, so a movie that lacks one never shows a half-updated score.
  if (!m_oCurrentUnits.IsObject() || !m_oCurrentTens.IsObject() || !m_oMaxUnits.IsObject() || !m_oMaxTens.IsObject())
    return;
  // A current value of 37 gives 37 % 10 = 7 and 37 / 10 = 3, so the units clip stops on frame 8
  // and the tens clip on frame 4. Two clips per number mean that callers should stay within 0 to
  // 99.
  setAccumulatorDigit(m_oCurrentUnits, current % 10);
  setAccumulatorDigit(m_oCurrentTens, current / 10);
  setAccumulatorDigit(m_oMaxUnits, maximum % 10);
  setAccumulatorDigit(m_oMaxTens, maximum / 10);
}

void MissionAccumulatorControl::vPlayScoreAnim() {
  if (!m_oContainer.IsObject() || !m_oScoreKeeper.IsObject()) return;
  m_oContainer.GotoAndPlay("scoreanim");
  m_oScoreKeeper.GotoAndPlay("scoreanim");
}

// Picture and digits are set before vShow, so the intro already plays with the new content.
// Callers set m_bChallengeMode first, because vSetIcon chooses by it.
void MissionAccumulatorControl::vShowLayer(int current, int maximum) {
  vSetIcon();
  vSetDigits(current, maximum);
  m_bActive = true;
  vShow();
}

void MissionAccumulatorControl::vHandleEvent(const FlashEvent& event) {
  switch (event.eType) {
    case eFlashEvent_AccumulatorShow:
      m_bAccumulatorShown = true;
      m_eAccumulatorIcon = event.nValue1;
      m_nAccumulatorCurrent = event.nValue2;
      m_nAccumulatorMax = event.nValue3;
      // During a challenge the values are just stored; ChallengeEnd shows them later.
      if (!m_bChallengeMode) vShowLayer(m_nAccumulatorCurrent, m_nAccumulatorMax);
      break;
    case eFlashEvent_AccumulatorUpdate: {
      // Compared before the old value is overwritten. Going from 3 of 5 to 3 of 6 redraws the
      // digits without the score animation; going to 4 of 5 plays it.
      const bool bChanged = event.nValue1 != m_nAccumulatorCurrent;
      m_nAccumulatorCurrent = event.nValue1;
      m_nAccumulatorMax = event.nValue2;
      if (m_bChallengeMode) break;
      vSetDigits(m_nAccumulatorCurrent, m_nAccumulatorMax);
      if (bChanged) vPlayScoreAnim();
      break;
    }
    case eFlashEvent_AccumulatorHide:
      // In a challenge this flag is the whole effect: the display stays up, and ChallengeEnd reads
      // the flag to decide whether to hide it.
      m_bAccumulatorShown = false;
      if (m_bChallengeMode) break;
      vHide();
      m_bActive = false;
      break;
    case eFlashEvent_AccumulatorIncrement:
      // Counted and shown in challenge mode too, as the scripts have always had it.
      ++m_nAccumulatorCurrent;
      vSetDigits(m_nAccumulatorCurrent, m_nAccumulatorMax);
      vPlayScoreAnim();
      break;
    case eFlashEvent_ChallengeStart:
      m_bChallengeMode = true;
      m_nChallengeCollected = event.nValue2;
      m_nChallengeRequired = event.nValue3;
      vShowLayer(m_nChallengeCollected, m_nChallengeRequired);
      break;
    case eFlashEvent_ChallengeEnd:
      // Cleared before vShowLayer, which would otherwise pick the challenge icon again.
      m_bChallengeMode = false;
      // If the accumulator stood at 2 of 5 and was updated to 4 of 5 during the challenge, the
      // display returns with 4 of 5 and the accumulator's own icon.
      if (m_bAccumulatorShown) {
        vShowLayer(m_nAccumulatorCurrent, m_nAccumulatorMax);
      } else {
        vHide();
        m_bActive = false;
      }
      break;
    case eFlashEvent_ChallengeToken:
      ++m_nChallengeCollected;
      // A token that arrives outside a challenge is counted but not drawn, and the next
      // ChallengeStart overwrites that count.
      if (!m_bChallengeMode) break;
      vSetDigits(m_nChallengeCollected, m_nChallengeRequired);
      vPlayScoreAnim();
      break;
    default:
      break;
  }
  FlashControlBase::vHandleEvent(event);
}

// Drops the clip references alone. Counters, icon number and mode stay for vLoadControl to redraw.
void MissionAccumulatorControl::vUnloadControl() {
  for (GFxValue* value : {&m_oContainer, &m_oScoreKeeper, &m_oIcon, &m_oCurrentUnits, &m_oCurrentTens, &m_oMaxUnits,
                          &m_oMaxTens})
    value->SetUndefined();
  FlashControlBase::vUnloadControl();
}

void MissionAccumulatorControl::vResetValues() {
  m_bAccumulatorShown = false;
  // Marks that no icon is chosen; vLoadControl and vSetIcon both test for a number of at least 0.
  m_eAccumulatorIcon = -1;
  m_nAccumulatorCurrent = m_nAccumulatorMax = 0;
  m_bChallengeMode = false;
  m_nChallengeCollected = m_nChallengeRequired = 0;
  MissionAccumulatorControl::vUnloadControl();
  FlashControlBase::vResetValues();
}
