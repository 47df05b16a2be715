/*
 * Compares the hero's combo count with the one last drawn and, when they differ or a refresh is
 * forced, redraws the digits and picks the counter's animation from the old and new values.
 * vUpdate drives everything: it calls vSetComboCounterDigits for the number and vUpdateBadge or
 * vTakeBadgeDown for the experience badge. m_nLastComboCount, m_nMultiplier and
 * m_bCounterOutroPlayed record what the movie currently shows, so they must change together with
 * the clips. vLoadControl has to find a hero first, since vUpdate does nothing without one.
 */
#include "game/ui/hud/controls/ComboMultiplierControl.h"

#include "core/Language.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/controls/HudControlClips.h"

#include <cstdio>

namespace {

const char* const kComboMultiplierFiles[] = {
    "flash\\InGame\\controls\\ComboMultiplierControl_I1A.tga", "flash\\InGame\\controls\\ComboMultiplierControl_I1E.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_I2.tga",  "flash\\InGame\\controls\\ComboMultiplierControl_I2B.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_I2F.tga", "flash\\InGame\\controls\\ComboMultiplierControl_I4.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_I6.tga",  "flash\\InGame\\controls\\ComboMultiplierControl_I8.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_I10.tga", "flash\\InGame\\controls\\ComboMultiplierControl_I12.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_I14.tga", "flash\\InGame\\controls\\ComboMultiplierControl_I16.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_I20.tga", "flash\\InGame\\controls\\ComboMultiplierControl_I22.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_I25.tga", "flash\\InGame\\controls\\ComboMultiplierControl_I27.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_I29.tga", "flash\\InGame\\controls\\ComboMultiplierControl_IA.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl_IC.tga",  "flash\\InGame\\controls\\ComboMultiplierControl_IE.tga",
    "flash\\InGame\\controls\\ComboMultiplierControl.gfx",
};

// Without persistent data an upgrade counts as not owned, so no badge appears. The index is not
// range-checked here; the callers pass the class's two upgrade constants.
bool bComboUpgradeOwned(int upgrade) {
  return gPersistentData != nullptr && gPersistentData->m_abUpgradeUnlocked[upgrade] != 0;
}

}  // namespace

ComboMultiplierControl::ComboMultiplierControl(bool bShowOnLoad)
    : m_poHero(nullptr), m_nLastComboCount(0), m_nMultiplier(0), m_bForceRefresh(false), m_bCounterOutroPlayed(false) {
  ComboMultiplierControl::vResetValues();
  vInitValues("ingame\\controls\\ComboMultiplierControl.swf", "controls\\ComboMultiplierControl.swf", bShowOnLoad);
  vHudCacheFiles(kComboMultiplierFiles, true);
}

ComboMultiplierControl::~ComboMultiplierControl() { vHudCacheFiles(kComboMultiplierFiles, false); }

void ComboMultiplierControl::vLoadControl() {
  if (m_poMovieView == nullptr) return;
  m_poHero = poGetHudHero();
  // The counter clip, not the root clip, tells whether the control is bound. The hero is looked up
  // before this test, so a repeated call refreshes the pointer even when the clips stay as they
  // are.
  if (m_poHero == nullptr || !m_oCounter.IsUndefined()) return;
  if (!bFindRootClip("container")) return;
  m_oRootClip.GetMember("multiplier", &m_oMultiplier);
  m_oMultiplier.GetMember("multiplierA", &m_oMultiplierA);
  m_oMultiplier.GetMember("multiplierB", &m_oMultiplierB);
  m_oMultiplierA.GetMember("digit", &m_oDigitA);
  m_oMultiplierB.GetMember("digit", &m_oDigitB);
  m_oRootClip.GetMember("counter", &m_oCounter);
  m_oCounter.GetMember("counter", &m_oInnerCounter);
  GFxValue digits;
  m_oInnerCounter.GetMember("digits", &digits);
  for (int k = 0; k < kCounterDigits; ++k) {
    char name[32];
    snprintf(name, sizeof name, "digit%d", k);
    digits.GetMember(name, &m_aoCounterDigits[k]);
  }
  GFxValue xpA, xpB;
  m_oMultiplierA.GetMember("xp", &xpA);
  m_oMultiplierB.GetMember("xp", &xpB);
  if (!xpA.IsObject() || !xpB.IsObject()) return;
  const char* look = getCurrentLanguage() == eLanguageGerman    ? "german"
                     : getCurrentLanguage() == eLanguageSpanish ? "spanish"
                                                                : nullptr;
  // Other languages keep the look the "xp" clips already have.
  if (look == nullptr) return;
  xpA.GotoAndStop(look);
  xpB.GotoAndStop(look);
}

void ComboMultiplierControl::vSetComboCounterDigits(int count) {
  static const int kDivisors[kCounterDigits] = {1, 10, 100};
  int shown = 0;
  for (int k = 0; k < kCounterDigits; ++k) {
    // Clip k is visible when the count has more than k digits: 57 / 1 and 57 / 10 are above zero
    // but 57 / 100 is not, so two clips show.
    const bool bVisible = count / kDivisors[k] > 0;
    m_aoCounterDigits[k].SetDisplayInfo(GFxValue::DisplayInfo(bVisible));
    if (bVisible) ++shown;
  }
  if (shown == 0) return;
  // One layout of the inner counter for each number of digits.
  m_oInnerCounter.GotoAndStop(static_cast<unsigned>(shown));
  // Clip 0 holds the leading digit, so the units go to the last visible clip. Frames count from 1,
  // which makes digit d frame d + 1: for 57, clip 1 stops at frame 8 and clip 0 at frame 6.
  m_aoCounterDigits[shown - 1].GotoAndStop(static_cast<unsigned>(count % 10 + 1));
  if (shown >= 2) m_aoCounterDigits[shown - 2].GotoAndStop(static_cast<unsigned>(count / 10 % 10 + 1));
  if (shown >= 3) m_aoCounterDigits[0].GotoAndStop(static_cast<unsigned>(count / 100 % 10 + 1));
}

void ComboMultiplierControl::vUpdate(float seconds) {
  if (m_poHero == nullptr) return;
  const int count = m_poHero->getComboCount();
  if (m_bForceRefresh) m_bCounterOutroPlayed = false;
  const bool bRedraw = count != m_nLastComboCount || m_bForceRefresh;
  // The early fade starts on a frame without a new hit, or on a forced refresh, because a new hit
  // plays "update" and brings the counter back. The flag keeps "outro" from restarting on each
  // frame that follows.
  if ((count == m_nLastComboCount || m_bForceRefresh) && m_nLastComboCount >= 2 &&
      m_poHero->fComboPercentTimeRemaining() <= kFadeAtTimeLeft && !m_bCounterOutroPlayed) {
    m_oCounter.GotoAndPlay("outro");
    m_bCounterOutroPlayed = true;
  }
  if (!bRedraw) return;
  // The branches below compare the count on screen with the new one; 2 is the lowest count that is
  // displayed. A change between 0 and 1 matches no branch and is merely recorded.
  const int shown = m_nLastComboCount;
  if (count < 2 && shown >= 2) {
    if (m_nMultiplier != 0) vTakeBadgeDown();
    vSetComboCounterDigits(0);
    // The outro leaves the counter faded, not gone: after it the faded counter goes too.
    m_oCounter.GotoAndPlay(m_bCounterOutroPlayed ? "outro_end" : "outro_quick");
    m_bCounterOutroPlayed = true;
  } else if (count >= 2 && shown < 2) {
    // The badge is not examined on the hit that brings the counter in; vUpdateBadge first runs at
    // the next redraw with the counter already up.
    vSetComboCounterDigits(count);
    m_bCounterOutroPlayed = false;
    m_oCounter.GotoAndPlay("intro");
  } else if (count >= 2 && shown >= 2) {
    vSetComboCounterDigits(count);
    m_bCounterOutroPlayed = false;
    m_oCounter.GotoAndPlay("update");
    vUpdateBadge(count);
  }
  m_nLastComboCount = count;
  m_bForceRefresh = false;
}

void ComboMultiplierControl::vUpdateBadge(int count) {
  const int threshold2x = m_poHero->nGetTweak_Multiplier2x();
  const int threshold3x = m_poHero->nGetTweak_Multiplier3x();
  // The higher badge is tested first, since a count that reaches it normally passes the lower
  // threshold too. With thresholds of, say, 10 and 20, a count of 25 without the x3 upgrade falls
  // through to the 2x badge.
  if (count >= threshold3x && bComboUpgradeOwned(kUpgradeX3Bonus)) {
    // m_nMultiplier holds the hit threshold of the badge on show, not 2 or 3, and 0 means no
    // badge. Equality means the badge is already up, so its animation is not restarted on every
    // hit.
    if (m_nMultiplier == threshold3x) return;
    m_oMultiplier.GotoAndPlay("update");
    m_oDigitA.GotoAndStop(2u);
    m_oDigitB.GotoAndStop(2u);
    m_nMultiplier = threshold3x;
  } else if (count >= threshold2x && bComboUpgradeOwned(kUpgradeX2Bonus)) {
    if (m_nMultiplier == threshold2x) return;
    m_oMultiplier.GotoAndPlay("intro");
    m_oMultiplierA.GotoAndPlay("loop");
    m_oMultiplierB.GotoAndPlay("loop");
    m_oDigitA.GotoAndStop(1u);
    m_oDigitB.GotoAndStop(1u);
    m_nMultiplier = threshold2x;
  } else if (m_nMultiplier != 0) {
    vTakeBadgeDown();
  }
}

void ComboMultiplierControl::vTakeBadgeDown() {
  // Both halves are stopped at "off" to end the loops started with the 2x badge, before the whole
  // badge plays its "outro".
  m_oMultiplierA.GotoAndStop("off");
  m_oMultiplierB.GotoAndStop("off");
  m_oMultiplier.GotoAndPlay("outro");
  m_nMultiplier = 0;
}

void ComboMultiplierControl::vUnloadControl() {
  m_oMultiplier.SetUndefined();
  m_oMultiplierA.SetUndefined();
  m_oMultiplierB.SetUndefined();
  m_oDigitA.SetUndefined();
  m_oDigitB.SetUndefined();
  m_oCounter.SetUndefined();
  m_oInnerCounter.SetUndefined();
  for (GFxValue& digit : m_aoCounterDigits) digit.SetUndefined();
  // The last count survives an unload, so without this flag an unchanged combo would not be drawn
  // on newly bound clips.
  m_bForceRefresh = true;
  FlashControlBase::vUnloadControl();
}

void ComboMultiplierControl::vResetValues() {
  m_poHero = nullptr;
  m_nLastComboCount = 0;
  m_nMultiplier = 0;
  m_bForceRefresh = false;
  m_bCounterOutroPlayed = false;
  // The unload sets m_bForceRefresh again, so after a reset the flag is true despite the
  // assignment above.
  ComboMultiplierControl::vUnloadControl();
  FlashControlBase::vResetValues();
}
