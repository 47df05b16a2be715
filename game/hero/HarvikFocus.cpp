// The hero's resources besides health: focus units (spent on the aimed throw, regained over
// time and faster on a focus platform), the game-wide slow motion of special moves,
// experience and its level-ups, the power-ups and what each collected pickup does.
#include "game/hero/Harvik.h"

#include "framework/LocalTimeFactor.h"
#include "game/ai/AICharacter.h"
#include "game/flow/PersistentData.h"
#include "game/props/Pickup.h"
#include "game/props/VexlerChallenge.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "platform/sound/SoundGlobals.h"
#include "world/PortalSet.h"

#include <cstdint>

namespace {

const char* const c_szVFX_Upgrade = "Characters\\Harvik\\Powerups\\LevelUp.lxa";
const char* const c_szVFX_Invincibile = "Characters\\Harvik\\Invincibility.lxa";
const char* const c_szVFX_SonicSiren = "Characters\\Harvik\\PowerUps\\Zarn_Sonic_siren.lxa";
const char* const c_szVFX_Stealth = "Characters\\Harvik\\PowerUps\\Zarn_Invisible.lxa";
const char kRootBone[] = "d_root";

// Index into the unlocked-upgrades table of the persistent data, read by bQuickChargeOwned.
const int kUpgradeQuickCharge = 18;
// Sizes both arrays of the sonic blast and is passed to the search as its limit, so one blast
// reaches at most this many enemies.
const int kSonicBlastMaxActors = 100;
// The animation range inside which an attack slows the game.
const int kSlowMotionRange = 'j';

// Without persistent data the upgrade counts as not owned, so the recharge falls back to the base
// rate.
bool bQuickChargeOwned() {
  return gPersistentData != nullptr && gPersistentData->m_abUpgradeUnlocked[kUpgradeQuickCharge] != 0;
}

// One HUD event with its first value and flag, through the HUD while there is one.
void sendFocusHudEvent(EFlashEventType type, int value, bool bFlag) {
  if (gHud == nullptr) return;
  FlashEvent event(type);
  event.nValue1 = value;
  event.bFlag = bFlag;
  gHud->vHandleEvent(event);
}

// A tweak's amount as whole units: truncated toward zero, held inside the int range (and 0
// for a value that is not a number) so that a wild tweak cannot overflow the counts.
int nWholeUnits(float fValue) {
  // Only NaN differs from itself. The bounds below lie inside the int range, so the final cast is
  // always defined: 2.9 gives 2, -2.9 gives -2, 5e12 gives 1000000000.
  if (!(fValue == fValue)) return 0;
  if (fValue >= 1.0e9f) return 1000000000;
  if (fValue <= -1.0e9f) return -1000000000;
  return static_cast<int>(fValue);
}

int nClampInt(int n, int nLow, int nHigh) { return n < nLow ? nLow : (n > nHigh ? nHigh : n); }

}  // namespace

// ---- Focus ---------------------------------------------------------------------------------------

float CHarvik::fFocus_RechargeRate(bool bOnPlatform, bool bQuickCharge) {
  // The platform's rate wins over the upgrade. The rate divides the interval: with 3 seconds
  // between units, a unit takes 0.3 seconds on a platform, 1.5 with quick charge and 4 without.
  if (bOnPlatform) return 10.0f;
  return bQuickCharge ? 2.0f : 0.75f;
}

// Must run after the platform's call to vFocus_EnteredPlatform in a frame, because it uses up the
// this-frame flag at its end.
void CHarvik::vFocus_Update(float dt) {
  (void)dt;  // focus returns in unscaled time: slow motion does not slow it
  const bool bShield = poGetShield() != nullptr && m_bShieldEnabled;
  // While he focuses or throws, the timer stands still and keeps its remainder.
  if (bShield && !bInState(S_SHIELDFOCUS) && !bInState(S_THROW)) {
    if (m_bFocusOnPlatformThisFrame) m_fDesiredHeading = m_fFocusPlatformHeading;
    m_fFocusRechargeTimer -=
        fFocus_RechargeRate(m_bFocusOnPlatformThisFrame, bQuickChargeOwned()) * CTimeFactor::getUnscaledDt();
    if (m_fFocusRechargeTimer <= 0.0f) {
      // Adding the interval, not setting it, carries the overshoot into the next unit: a timer at
      // -0.1 with an interval of 3 restarts at 2.9. One call returns at most one unit.
      m_fFocusRechargeTimer += m_fFocusRechargeInterval;
      vFocus_Adjust(1, false);
    }
  } else if (m_bFocusOnPlatformLastFrame) {
    m_nPlatformFocus = 0;
  }
  // The platform has to report itself again each frame; without a new report the next update sees
  // him as off it.
  m_bFocusOnPlatformLastFrame = m_bFocusOnPlatformThisFrame;
  m_bFocusOnPlatformThisFrame = false;
}

// Called for each frame of contact. The interval and heading are refreshed every time, while the
// part after the early return runs only on a fresh contact, so staying on the platform does not
// keep restarting the timer.
void CHarvik::vFocus_EnteredPlatform(float fRechargeInterval, float fHeading) {
  m_fFocusRechargeInterval = fRechargeInterval;
  m_fFocusPlatformHeading = fHeading;
  m_bFocusOnPlatformThisFrame = true;
  if (m_bFocusOnPlatformLastFrame) return;
  m_fFocusRechargeTimer = fRechargeInterval;
  const int nBefore = m_nPlatformFocus;
  m_nPlatformFocus = nClampInt(m_nPlatformFocus, m_nFocusUsable, m_nFocusMax);
  if (m_nPlatformFocus != nBefore) sendFocusHudEvent(eFlashEvent_FocusChanged, 0, false);
}

void CHarvik::vFocus_Adjust(int nUnits, bool bFlag) {
  const int nBefore = m_nFocusUsable;
  // Summed in 64 bits so that a large amount cannot wrap before the clamp. With 5 of 6 units, +3
  // ends at 6 and -9 at 0; the HUD hears only of a real change.
  long long nWanted = static_cast<long long>(m_nFocusUsable) + nUnits;
  if (nWanted > m_nFocusMax) nWanted = m_nFocusMax;
  if (nWanted < 0) nWanted = 0;
  m_nFocusUsable = static_cast<int32_t>(nWanted);
  if (m_nFocusUsable != nBefore) sendFocusHudEvent(eFlashEvent_FocusChanged, 0, bFlag);
}

// ---- Slow motion ---------------------------------------------------------------------------------

void CHarvik::vSlowMotion_Process(float dt) {
  // A locked slow motion ignores the animation ranges and the countdown; it lasts until
  // vSlowMotion_Deactivate.
  if (m_bSlowMotionLocked) return;
  const SAnimationRange* range = nullptr;
  if (m_modelInstance.bAnimation_InRange(kSlowMotionRange, range, 0)) {
    float fScale = 0.0f;
    // A scale set by the hit goes before the range's own data. Exactly 1 is accepted here but
    // turned away below, so such a hit starts no slowdown.
    if (m_fHitSlowMotionScale > 0.0f && m_fHitSlowMotionScale <= 1.0f)
      fScale = m_fHitSlowMotionScale;
    else if (range == nullptr || !range->m_userData.getFloat("scale", &fScale))
      return;
    if (!(fScale > 0.0f && fScale < 1.0f)) return;
    float fExtra = 0.0f;
    if (m_fHitSlowMotionExtra >= 0.0f)
      fExtra = m_fHitSlowMotionExtra;
    else if (range != nullptr)
      range->m_userData.getFloat("extraTime", &fExtra);
    if (!(fExtra >= 0.0f)) fExtra = 0.0f;
    // The factor is saved only on the first frame; saving it later would store the slowed value
    // and make the slowdown permanent.
    if (!m_bSlowMotionActive) {
      m_bSlowMotionActive = true;
      soundEventGlobal("SloMo");
      if (gTimeFactor) m_fSavedTimeFactor = gTimeFactor->getCheatTimeFactor();
    }
    // Rewritten on every frame inside the range, so the extra time starts to run only once the
    // animation has left it.
    m_fSlowMotionRemaining = fExtra;
    if (gTimeFactor) gTimeFactor->setCheatTimeFactor(fScale);
    return;
  }
  // Negative means nothing is pending. Zero must pass: a range without extra time leaves 0 here,
  // and the next frame outside it has to restore the speed.
  if (m_fSlowMotionRemaining < 0.0f) return;
  m_fSlowMotionRemaining -= dt;
  if (m_fSlowMotionRemaining <= 0.0f) vSlowMotion_Deactivate();
}

void CHarvik::vSlowMotion_Deactivate() {
  // May be called with no slow motion running: then the time factor and sound are left alone, and
  // only the pending values are cleared.
  if (m_bSlowMotionActive) {
    if (gTimeFactor) gTimeFactor->setCheatTimeFactor(m_fSavedTimeFactor);
    soundEventGlobal("SloMoDone");
  }
  m_bSlowMotionActive = false;
  m_bSlowMotionLocked = false;
  m_fSlowMotionRemaining = -1.0f;
  m_fHitSlowMotionScale = -1.0f;
  m_fHitSlowMotionExtra = -1.0f;
}

void CHarvik::vSlowMotion_StartLocked(float fScale) {
  // Ending a running slow motion first restores the normal factor, so that the one saved below is
  // not already slowed.
  vSlowMotion_Deactivate();
  if (!(fScale > 0.0f && fScale < 1.0f)) return;
  m_bSlowMotionActive = true;
  m_bSlowMotionLocked = true;
  soundEventGlobal("SloMo");
  if (gTimeFactor) {
    m_fSavedTimeFactor = gTimeFactor->getCheatTimeFactor();
    gTimeFactor->setCheatTimeFactor(fScale);
  }
}

// ---- Experience ----------------------------------------------------------------------------------

int CHarvik::getExperience() const { return gPersistentData != nullptr ? gPersistentData->m_nExperience : 0; }

// Grants at most one level per call and keeps the surplus: with 100 to level, 90 plus 30 leaves
// 20. Negative amounts count as 0, and nothing is collected while upgrades are unavailable.
void CHarvik::vExperience_Gain(int nAmount) {
  if (gPersistentData == nullptr || !gPersistentData->bUpgradesAvailable()) return;
  const long long nToLevel = sGVar_nExperienceToLevel;
  const long long nBefore = gPersistentData->m_nExperience;
  const long long nAfter = nBefore + (nAmount > 0 ? nAmount : 0);
  const long long nOver = nAfter - nToLevel > 0 ? nAfter - nToLevel : 0;
  gPersistentData->m_nExperience = static_cast<int32_t>(nAfter > INT32_MAX ? INT32_MAX : nAfter);
  if (nAfter < nToLevel) return;
  if (gOverlay) gOverlay->displayLevelUpMenu();
  ++gPersistentData->m_nLevelUps;
  vVFXPlayAndForget(c_szVFX_Upgrade, m_modelInstance.vecBone_GetPos(kRootBone), getOrientation());
  gPersistentData->m_nExperience = static_cast<int32_t>(nOver > INT32_MAX ? INT32_MAX : nOver);
}

// ---- Health and pickups --------------------------------------------------------------------------

void CHarvik::vHealth_Adjust(float fAmount) {
  const float fBefore = m_fHealth;
  CBCCharacter::vHealth_Adjust(fAmount);
  // Compares the health itself, not the sign of the amount, so a loss that the base class did not
  // apply raises neither flash nor challenge event.
  if (m_fHealth < fBefore) {
    sendFocusHudEvent(eFlashEvent_DamageFlash, m_bPoisonTicked ? 1 : 0, false);
    CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroHurt);
  }
}

void CHarvik::vProcessInvincibility(float dt) {
  if (!m_bInvincible) return;
  m_fInvincibleTimer -= dt;
  if (m_fInvincibleTimer > 0.0f) return;
  m_fInvincibleTimer = 0.0f;
  m_bInvincible = false;
  vVFXRelease(m_nInvincibleEffect);
}

void CHarvik::vPickUp(CPickup* poPickup) {
  if (!poPickup) return;
  const int eKind = poPickup->getPickupKind();
  const float fValue = poPickup->fGetValue();
  switch (eKind) {
    case c_ePickup_Challenge:
      CVexlerChallenge::vTokenCollected();
      break;
    case c_ePickup_Experience:
      vExperience_Gain(nWholeUnits(fValue));
      break;
    case c_ePickup_Focus:
      vFocus_Adjust(nWholeUnits(fValue), true);
      break;
    case c_ePickup_Health:
      vHealth_Adjust(fValue);
      // A health pickup also cures poison by dropping the hits still to come.
      m_nPoisonHitsLeft = 0;
      break;
    case c_ePickup_Relic:
      if (gPersistentData) gPersistentData->vSetRelicPickedup(gPersistentData->m_eCurrentLevel);
      break;
    case c_ePickup_Invincible:
      // A second one while the first still shows restarts the time, not the effect.
      if (m_nInvincibleEffect == 0 || !gFx.isEffectActive(m_nInvincibleEffect))
        vVFXPlay(m_nInvincibleEffect, c_szVFX_Invincibile, getWorldPosition(), getOrientation());
      m_fInvincibleTimer = sGVar_fInvincibleTime;
      m_bInvincible = true;
      break;
    case c_ePickup_SonicBlast: {
      CActorBase* aoFound[kSonicBlastMaxActors];
      const int nFound = gPortalSet.findActorsInVicinity(getWorldPosition(), sGVar_fSonicBlastRange, aoFound,
                                                         kSonicBlastMaxActors, "CAICharacter", 0xFFFFFFFFu);
      // A stunned enemy may take others with it: each is asked for again through a handle.
      CEntityHandle<CActor> ahFound[kSonicBlastMaxActors];
      // All handles are made before the first blast, while every found pointer is still good;
      // merging the loops would cast actors that an earlier blast may have ended.
      for (int i = 0; i < nFound; ++i) ahFound[i] = CEntityHandle<CActor>(dynamic_cast<CActor*>(aoFound[i]));
      for (int i = 0; i < nFound; ++i)
        if (CAICharacter* enemy = dynamic_cast<CAICharacter*>(ahFound[i].ptr())) enemy->bSonicBlast(this);
      vVFXPlayAndForget(c_szVFX_SonicSiren, m_modelInstance.vecBone_GetPos(kRootBone), getOrientation());
      break;
    }
    case c_ePickup_Invisible:
      m_bInvisible = true;
      m_fInvisibleTimer = 0.0f;
      vVFXPlayAndForget(c_szVFX_Stealth, getWorldPosition(), getOrientation());
      break;
    default:
      break;
  }
  // Relies on the order of the pickup enum: a kind placed between these two is announced to the
  // HUD as a power-up.
  if (eKind >= c_ePickup_Invincible && eKind <= c_ePickup_Invisible)
    sendFocusHudEvent(eFlashEvent_PowerUp, eKind, false);
}
