/*
 * Drives three bars built on one mechanism, a fill clip scaled horizontally by shown value over
 * maximum. vLoadMeter finds the clips and takes the starting values, vShow fits the length and
 * plays the intro, and vUpdate polls the current value and moves the shown one to it. The
 * experience bar and the boss meter override fGetHealthCurrent and fGetHealthMax to supply their
 * own numbers, so the shared code has to read values through those two. The maximum is taken at
 * load or when a boss appears, not on each update.
 */
#include "game/ui/hud/HealthMeterControl.h"

#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "kits/vectorui/GRendererWii.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kHealthMeterFiles[] = {
    "flash\\InGame\\controls\\HealthMeterControl.gfx",     "flash\\InGame\\controls\\HealthMeterControl_I1.tga",
    "flash\\InGame\\controls\\HealthMeterControl_I6.tga",  "flash\\InGame\\controls\\HealthMeterControl_IB.tga",
    "flash\\InGame\\controls\\HealthMeterControl_IC.tga",  "flash\\InGame\\controls\\HealthMeterControl_ID.tga",
    "flash\\InGame\\controls\\HealthMeterControl_IE.tga",  "flash\\InGame\\controls\\HealthMeterControl_IF.tga",
    "flash\\InGame\\controls\\HealthMeterControl_I10.tga",
};
const char* const kExperienceBarFiles[] = {
    "flash\\InGame\\controls\\ExperienceBarControl.gfx",    "flash\\InGame\\controls\\ExperienceBarControl_I3.tga",
    "flash\\InGame\\controls\\ExperienceBarControl_I6.tga", "flash\\InGame\\controls\\ExperienceBarControl_I7.tga",
    "flash\\InGame\\controls\\ExperienceBarControl_I1.tga",
};
const char* const kBossMeterFiles[] = {
    "flash\\InGame\\controls\\BossHealthMeterControl_I4.tga", "flash\\InGame\\controls\\BossHealthMeterControl_I6.tga",
    "flash\\InGame\\controls\\BossHealthMeterControl_I1.tga", "flash\\InGame\\controls\\BossHealthMeterControl.gfx",
};

template <int N>
void cacheMeterFiles(const char* const (&files)[N], bool bAdd) {
  // Each constructor adds its list and the matching destructor removes it. A derived meter also
  // runs the base constructor, so it holds the health meter's files besides its own.
  for (const char* file : files) {
    if (bAdd) FlashControlBase::vCacheAsset(file);
    else FlashControlBase::vUncacheAsset(file);
  }
}

}  // namespace

// Without progress data every upgrade is still on offer and none is held.
bool bHudUpgradesAvailable() { return gPersistentData == nullptr || gPersistentData->bUpgradesAvailable(); }

int nHudHealthUpgradesHeld() {
  if (gPersistentData == nullptr) return 0;
  return (gPersistentData->m_abUpgradeUnlocked[HealthMeterControl::kHealthUpgradeA] ? 1 : 0) +
         (gPersistentData->m_abUpgradeUnlocked[HealthMeterControl::kHealthUpgradeB] ? 1 : 0);
}

// Health meter ---------------------------------------------------------------------------

HealthMeterControl::HealthMeterControl(bool bShowOnLoad)
    : m_poHero(nullptr), m_fMeterLength(kLengthNoUpgrade), m_fMaxValue(0.0f), m_fShownValue(0.0f),
      m_fCurrentValue(0.0f) {
  HealthMeterControl::vResetValues();
  vInitValues("ingame\\controls\\HealthMeterControl.swf", "controls\\HealthMeterControl.swf", bShowOnLoad);
  vCacheHealthMeterFiles(true);
}

HealthMeterControl::~HealthMeterControl() {
  vCacheHealthMeterFiles(false);
  m_oFill.SetUndefined();
}

void HealthMeterControl::vCacheHealthMeterFiles(bool bAdd) { cacheMeterFiles(kHealthMeterFiles, bAdd); }

void HealthMeterControl::vLoadControl() { vLoadMeter("HealthMeter"); }

void HealthMeterControl::vLoadMeter(const char* instanceName) {
  // The clips are looked up only while the root is undefined, so a repeated load keeps those it
  // has.
  if (m_poMovieView != nullptr && m_oRootClip.IsUndefined()) {
    bFindRootClip(instanceName);
    if (m_oRootClip.IsObject()) m_oRootClip.GetMember("HealthMeterFillControl", &m_oFill);
  }
  m_poHero = poGetHudHero();
  // Without a hero the values stay as they were, 0 after a reset, and vUpdate then does nothing
  // because the maximum is 0.
  if (m_poHero == nullptr) return;
  if (m_bActive) {
    // Shown and current start equal, so the bar appears at its value without a drain or an
    // "addHealth" animation.
    m_fCurrentValue = m_fShownValue = fGetHealthCurrent();
    m_fMaxValue = fGetHealthMax();
    if (m_oFill.IsObject()) {
      GFxValue::DisplayInfo info;
      info.SetAlpha(100.0);
      info.SetXScale(fFillScale());
      m_oFill.SetDisplayInfo(info);
    }
  }
}

float HealthMeterControl::fFillScale() const {
  // With 50 shown of 200 and a length of 150, the ratio is 0.25 and the scale 37.5. The comparison
  // below is false for a ratio that is no number, which is what selects the full bar; turning it
  // round would let such a ratio through.
  const float ratio = m_fShownValue / m_fMaxValue;
  // A ratio above 1, or none at all (0 / 0), shows the whole bar.
  return 1.0f - ratio >= 0.0f ? m_fMeterLength * ratio : m_fMeterLength;
}

void HealthMeterControl::vSetFillScale(float scale) {
  if (!m_oFill.IsObject()) return;
  // Only the x-scale is set in the record, so the fill's other display properties stay as they
  // are.
  GFxValue::DisplayInfo info;
  info.SetXScale(scale);
  m_oFill.SetDisplayInfo(info);
}

void HealthMeterControl::vApplyHealthUpgrades(int upgradesHeld) {
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject()) return;
  GFxValue frame, backing;
  m_oRootClip.GetMember("HealthMeterFrame", &frame);
  m_oRootClip.GetMember("MeterBacking", &backing);
  // A movie with neither clip keeps its present length, which is 100 after a reset.
  if (!frame.IsObject() && !backing.IsObject()) return;
  const unsigned frameNumber = upgradesHeld >= 2 ? 3u : upgradesHeld == 1 ? 2u : 1u;
  m_fMeterLength = upgradesHeld >= 2 ? kLengthTwoUpgrades : upgradesHeld == 1 ? kLengthOneUpgrade : kLengthNoUpgrade;
  if (frame.IsObject()) frame.GotoAndStop(frameNumber);
  if (backing.IsObject()) backing.GotoAndStop(frameNumber);
}

void HealthMeterControl::vShow() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject()) return;
  // The length must be settled before the fill is scaled, because fFillScale multiplies by it.
  // With one upgrade held, a half-full bar needs 75; the old length of 100 would give 50.
  vApplyHealthUpgrades(nHudHealthUpgradesHeld());
  vSetFillScale(fFillScale());
  m_oRootClip.GotoAndPlay("intro");
}

void HealthMeterControl::vHide() {
  if (m_poMovieView != nullptr && m_oRootClip.IsObject()) m_oRootClip.GotoAndPlay("outro");
}

void HealthMeterControl::vUpdate(float seconds) {
  // A maximum of 0 means that no values have been loaded, and it also could not serve as a
  // divisor.
  if (m_poMovieView == nullptr || m_fMaxValue <= 0.0f) return;
  m_fCurrentValue = fGetHealthCurrent();
  if (m_fCurrentValue == m_fShownValue) return;
  if (m_fCurrentValue > m_fShownValue) {
    m_fShownValue = m_fCurrentValue;
    vSetFillScale(fFillScale());
    if (m_oFill.IsObject()) m_oFill.GotoAndPlay("addHealth");
    return;
  }
  // Called on each update while the bar is draining, not once per hit.
  vDamaged();
  // At 0.016 seconds a step removes 160 units. A fall from 1000 to 600 shows 840, then 680, then
  // 600, since the next step would reach 520 and is held at the new value.
  m_fShownValue -= kDrainPerSecond * seconds;
  if (m_fShownValue < m_fCurrentValue) m_fShownValue = m_fCurrentValue;
  vSetFillScale(fFillScale());
}

float HealthMeterControl::fGetHealthCurrent() { return m_poHero != nullptr ? m_poHero->m_fHealth : 100.0f; }

float HealthMeterControl::fGetHealthMax() { return m_poHero != nullptr ? m_poHero->fGetHealthMax() : 100.0f; }

void HealthMeterControl::vUnloadControl() {
  // The fill refers into the movie, so it is dropped here, before the container releases the movie
  // on a pause. The next vLoadMeter fetches it again.
  m_oFill.SetUndefined();
  FlashControlBase::vUnloadControl();
}

void HealthMeterControl::vResetValues() {
  m_poHero = nullptr;
  m_fMaxValue = m_fShownValue = m_fCurrentValue = 0.0f;
  m_fMeterLength = kLengthNoUpgrade;
  HealthMeterControl::vUnloadControl();
  FlashControlBase::vResetValues();
}

// Experience bar -------------------------------------------------------------------------

ExperienceBarControl::ExperienceBarControl(bool bShowOnLoad) : m_bAllUpgradesBought(false) {
  // The base constructor has already called vInitValues with the health meter's names; this second
  // call supplies the bar's own. The boss meter does the same.
  vInitValues("ingame\\controls\\ExperienceBarControl.swf", "controls\\ExperienceBarControl.swf", bShowOnLoad);
  cacheMeterFiles(kExperienceBarFiles, true);
}

ExperienceBarControl::~ExperienceBarControl() { cacheMeterFiles(kExperienceBarFiles, false); }

void ExperienceBarControl::vLoadControl() {
  vLoadMeter("ExperienceBar");
  // Runs after vLoadMeter because darkening needs the fill clip. On a first load the starting
  // value is thus the real experience, and the first running update raises it to the maximum if
  // every upgrade is bought.
  vSetAllUpgradesBought(!bHudUpgradesAvailable());
}

void ExperienceBarControl::vSetAllUpgradesBought(bool bAllBought) {
  m_bAllUpgradesBought = bAllBought;
  if (!bAllBought || !m_oFill.IsObject()) return;
  GRenderer::Cxform cxform;
  // Column 1 holds the amount added to a channel, so a red of 200 is drawn as 104. Alpha is left
  // out of the loop and keeps its value. Passing false only clears the flag and does not touch the
  // fill's colour.
  for (int channel = GRenderer::Cxform::R_Index; channel <= GRenderer::Cxform::B_Index; ++channel)
    cxform.M_[channel][1] = kDarkerBy;
  m_oFill.SetCxform(cxform);
}

float ExperienceBarControl::fGetHealthCurrent() {
  // Returning the maximum makes the ratio 1, which keeps the bar full whatever the hero's
  // experience is.
  if (m_bAllUpgradesBought) return fGetHealthMax();
  return m_poHero != nullptr ? static_cast<float>(m_poHero->getExperience()) : 0.0f;
}

float ExperienceBarControl::fGetHealthMax() {
  return m_poHero != nullptr ? static_cast<float>(m_poHero->getExperienceMax()) : 0.0f;
}

// Boss meter -----------------------------------------------------------------------------

BossHealthMeterControl::BossHealthMeterControl(bool bShowOnLoad) {
  vInitValues("ingame\\controls\\BossHealthMeterControl.swf", "controls\\BossHealthMeterControl.swf", bShowOnLoad);
  cacheMeterFiles(kBossMeterFiles, true);
}

BossHealthMeterControl::~BossHealthMeterControl() { cacheMeterFiles(kBossMeterFiles, false); }

void BossHealthMeterControl::vLoadControl() { vLoadMeter("BossHealthMeter"); }

CCharacter* BossHealthMeterControl::poGetBoss() const { return m_hBoss.ptr(); }

void BossHealthMeterControl::vHandleEvent(const FlashEvent& event) {
  if (event.eType == eFlashEvent_BossMeterShow && event.pObject1 != nullptr) {
    // The handle is set first, because both getters below read the boss through it.
    m_hBoss = CEntityHandle<CCharacter>(static_cast<CCharacter*>(event.pObject1));
    m_fShownValue = m_fCurrentValue = fGetHealthCurrent();
    m_fMaxValue = fGetHealthMax();
    if (m_oFill.IsObject()) {
      GFxValue::DisplayInfo info;
      info.SetAlpha(100.0);
      // A boss of no maximum health shows full rather than a scale that is no number.
      const float ratio = m_fShownValue / m_fMaxValue;
      // A boss with 300 of 1200 gets a scale of 25. vShow then sets the scale once more through
      // fFillScale.
      info.SetXScale(1.0f - ratio >= 0.0f ? ratio * 100.0f : 100.0f);
      m_oFill.SetDisplayInfo(info);
    }
    // Set even when the movie is not loaded yet: the container shows active controls at the end of
    // its load, so the meter then appears without a second event.
    m_bActive = true;
    vShow();
  } else if (event.eType == eFlashEvent_BossMeterHide) {
    m_hBoss = CEntityHandle<CCharacter>();
    vHide();
    // Stops the container's updates. With the handle empty the getters return 100, and a further
    // update would move the bar towards that during the outro.
    m_bActive = false;
  }
  // The base class receives each event as well, including the two handled above.
  FlashControlBase::vHandleEvent(event);
}

void BossHealthMeterControl::vDamaged() {
  if (m_oFill.IsObject()) m_oFill.GotoAndPlay("damaged");
}

float BossHealthMeterControl::fGetHealthCurrent() {
  CCharacter* boss = poGetBoss();
  return boss != nullptr ? boss->m_fHealth : 100.0f;
}

float BossHealthMeterControl::fGetHealthMax() {
  CCharacter* boss = poGetBoss();
  return boss != nullptr ? boss->fGetHealthMax() : 100.0f;
}

void BossHealthMeterControl::vResetValues() {
  m_hBoss = CEntityHandle<CCharacter>();
  HealthMeterControl::vResetValues();
}
