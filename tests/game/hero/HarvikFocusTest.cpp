// The hero's focus, slow motion, experience and pickups: a unit of focus returns at 0.75,
// 2 with the quick-charge upgrade and 10 on a platform, never while he aims or has no
// shield; usable focus stays within 0 and the maximum; animation range 'j' slows the game
// at its scale (an attack's scale overrides it, a scale of 1 plays none) and lets it go
// after the extra time; a locked slow motion holds until it is ended; experience carries
// over a level-up; each pickup kind does its part and the power-ups tell the HUD.
#include "tests/game/hero/HarvikResourceFixture.h"

#include "game/flow/Game.h"

#include <gtest/gtest.h>

namespace {

// Each test sets the hero's fields by hand, calls one of his update or pickup methods with a fixed
// frame time, and reads back his fields, the HUD events recorded so far and the global time
// factor. The helpers keep the inputs apart: one empties the focus, one runs the recharge alone,
// one hands him a pickup of a chosen value. Order matters, because a gain is measured against the
// focus left by the step before and is cut at the maximum. The time factor, the overlay, the hero
// count and the pickup tweaks are shared globals, so a value set by one case is still there for
// the next unless it is set again.
class HarvikFocusTest : public CHarvikResourceFixture {
 protected:
  // Frames of the focus recharge alone, on a platform of the interval when it is above 0;
  // the units regained.
  int recharge(float fSeconds, float fPlatformInterval = 0.0f) {
    // The gain is a difference, so a caller needs room below the maximum: focus cut at the cap
    // would read as a slow recharge.
    const int nBefore = m_poHero->m_nFocusUsable;
    // Adding 0.5 rounds to the nearest frame, so a quotient just under a whole number does not
    // lose one: 4 s in frames of 1/32 s are 128 frames.
    const int nFrames = static_cast<int>(fSeconds / kHeroFrame + 0.5f);
    for (int i = 0; i < nFrames; ++i) {
      // Entering is reported every frame he stands there, before the update that uses it. Only the
      // first report after a gap restarts the timer, so repeating it does not hold the recharge
      // back.
      if (fPlatformInterval > 0.0f) m_poHero->vFocus_EnteredPlatform(fPlatformInterval, 1.5f);
      m_poHero->vFocus_Update(kHeroFrame);
    }
    return m_poHero->m_nFocusUsable - nBefore;
  }
  // The default maximum of 100 lies above the largest gain expected here, 80 units, so the cap
  // cuts no rate case short.
  void emptyFocus(int nMax = 100) {
    m_poHero->m_nFocusMax = nMax;
    m_poHero->m_nFocusUsable = 0;
  }
  // A pickup of the kind on a tweak page whose value the test sets.
  struct SPickupOf {
    // The value goes into the static tweak table, not into the pickup, so it outlasts this object
    // and the next one overwrites it. The Experience page serves for every kind, since a pickup's
    // kind and its page are set separately.
    SPickupOf(EPickup eKind, float fValue) {
      pickup.m_ePickup = eKind;
      pickup.m_eTweakPage = c_ePickupTweakPage_Experience;
      CPickup::sGVar_aoTweaks[c_ePickupTweakPage_Experience].fValue = fValue;
    }
    CPickup pickup;
  };
  void pickUp(EPickup eKind, float fValue) {
    // The pickup lives on the stack, so the pointer handed to the hero is valid only until this
    // helper returns.
    SPickupOf of(eKind, fValue);
    m_poHero->vPickUp(&of.pickup);
  }
};

TEST_F(HarvikFocusTest, AUnitReturnsAtEachRateInUnscaledTime) {
  // The expected units are 4 s over the period: 4 x 0.75 = 3, 4 / 0.5 = 8, 4 / 0.1 = 40, 4 / 0.05
  // = 80. The short periods also need the timer to carry its overshoot: started afresh after each
  // unit, 0.05 s would take two frames of 1/32 s and give 64 units instead of 80.
  const struct {
    const char* szCase;
    bool bQuickCharge;
    float fPlatformInterval;
    int nUnitsIn4s;
  } cases[] = {
      {"every 1/0.75 s", false, 0.0f, 3},
      {"every 0.5 s with quick charge", true, 0.0f, 8},
      {"every 0.1 s on a platform of interval 1", false, 1.0f, 40},
      {"a platform's own interval: every 0.05 s", false, 0.5f, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // Written for every row, true or false, so the quick charge of one row does not speed up the
    // rows after it.
    m_oProgress.m_abUpgradeUnlocked[18] = c.bQuickCharge;  // Zarn_QuickCharge
    // Interval, timer and platform flag start anew in each row; a timer left partly run, or a
    // platform still counted as underfoot, would shift the number of units.
    m_poHero->m_fFocusRechargeInterval = 1.0f;
    m_poHero->m_fFocusRechargeTimer = 1.0f;
    m_poHero->m_bFocusOnPlatformLastFrame = false;
    emptyFocus();
    gTimeFactor->setCheatTimeFactor(0.25f);  // slow motion does not slow the recharge
    EXPECT_EQ(recharge(4.0f, c.fPlatformInterval), c.nUnitsIn4s);
    gTimeFactor->setCheatTimeFactor(1.0f);
  }
  // The first unit comes after 1/0.75 s, not before.
  m_oProgress.m_abUpgradeUnlocked[18] = 0;
  m_poHero->m_fFocusRechargeInterval = 1.0f;
  m_poHero->m_fFocusRechargeTimer = 1.0f;
  emptyFocus();
  // 1.3125 s are 42 frames, just short of 1.3333 s; the 43rd frame reaches 1.34375 s and brings
  // the unit.
  EXPECT_EQ(recharge(1.3125f), 0);
  EXPECT_EQ(recharge(kHeroFrame), 1);
}

// Without the remote's pointer the cursor drifts to the middle and shows only while he
// aims the shield.
TEST_F(HarvikFocusTest, AimingTheShieldWithoutThePointerShowsTheCursor) {
  // The count is global and is put back at the end. The checks in between are all EXPECTs, which
  // do not leave the test, so the restore is reached even when one fails.
  const int nHeroes = gHeroCount;
  gHeroCount = 1;
  m_poHero->setLocalPlayerIndex(0);
  for (EState eState : {S_SHIELDFOCUS, S_IDLE}) {
    m_poHero->m_poSM->m_eCurrentState = eState;
    // Set again for each state because one call of processPointer halves both axes: 0.8 becomes
    // 0.4 and -0.4 becomes -0.2, whether or not the cursor shows.
    gOverlay->m_fPointerX = 0.8f;
    gOverlay->m_fPointerY = -0.4f;
    gGame.processPointer();
    EXPECT_EQ(gOverlay->m_bPointerValid, eState == S_SHIELDFOCUS) << "state " << eState;
    EXPECT_FLOAT_EQ(gOverlay->m_fPointerX, 0.4f);
    EXPECT_FLOAT_EQ(gOverlay->m_fPointerY, -0.2f);
  }
  m_poHero->setLocalPlayerIndex(-1);
  gOverlay->m_fPointerX = 0.8f;
  gGame.processPointer();
  EXPECT_FLOAT_EQ(gOverlay->m_fPointerX, 0.8f) << "a hero without a player leaves the cursor alone";
  m_poHero->m_poSM->m_eCurrentState = S_IDLE;
  gHeroCount = nHeroes;
}

TEST_F(HarvikFocusTest, NoRechargeWhileAimingThrowingOrWithoutAShield) {
  for (EState eState : {S_SHIELDFOCUS, S_THROW}) {
    m_poHero->m_poSM->m_eCurrentState = eState;
    emptyFocus();
    // A platform of interval 1 would give 2 / 0.1 = 20 units in this time, so a gain of 0 comes
    // from the state alone.
    EXPECT_EQ(recharge(2.0f, 1.0f), 0) << "state " << eState;
  }
  m_poHero->m_poSM->m_eCurrentState = S_IDLE;
  m_poHero->m_nPlatformFocus = 3;
  m_poHero->m_hShield = CEntityHandle<CShield>();
  emptyFocus();
  EXPECT_EQ(recharge(2.0f), 0);
  // The flag makes the next update treat him as having stood on a platform a frame ago; without a
  // shield that one update must leave the count at 0.
  m_poHero->m_bFocusOnPlatformLastFrame = true;
  m_poHero->vFocus_Update(kHeroFrame);
  EXPECT_EQ(m_poHero->m_nPlatformFocus, 0) << "the platform's count goes with the shield";
  m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
}

TEST_F(HarvikFocusTest, StepppingOnAPlatformRestartsTheTimerAndTurnsHimToItsHeading) {
  m_poHero->m_nFocusMax = 5;
  m_poHero->m_nFocusUsable = 2;
  m_poHero->m_nPlatformFocus = 0;
  // 0.9 differs from the platform's 0.5, so the restart of the timer can be seen.
  m_poHero->m_fFocusRechargeTimer = 0.9f;
  m_poHero->vFocus_EnteredPlatform(0.5f, 1.25f);
  EXPECT_EQ(m_poHero->m_fFocusRechargeTimer, 0.5f);
  EXPECT_EQ(m_poHero->m_nPlatformFocus, 2) << "clamped up to the usable focus";
  EXPECT_EQ(events(eFlashEvent_FocusChanged), 1);
  m_poHero->vFocus_Update(kHeroFrame);
  EXPECT_FLOAT_EQ(m_poHero->m_fDesiredHeading, 1.25f);
  // The next frames on it restart nothing.
  const float fTimer = m_poHero->m_fFocusRechargeTimer;
  // A second restart would put the timer back to 0.5 and post another focus event; both are
  // checked.
  m_poHero->vFocus_EnteredPlatform(0.5f, 1.25f);
  EXPECT_EQ(m_poHero->m_fFocusRechargeTimer, fTimer);
  EXPECT_EQ(events(eFlashEvent_FocusChanged), 1);
}

TEST_F(HarvikFocusTest, UsableFocusStaysWithinNoneAndTheMaximum) {
  // The sum is cut to the range from 0 to the maximum: 2 + 5 = 7 becomes 3. In the last row 2 -
  // 2147483647 still fits an int and is raised to 0. Rows whose value ends where it began expect
  // no event.
  const struct {
    int nUsable, nMax, nUnits, nAfter;
  } cases[] = {
      {3, 3, -1, 2}, {0, 3, -1, 0}, {2, 3, 5, 3}, {3, 3, 1, 3}, {1, 7, 4, 5}, {2, 4, -2147483647, 0},
  };
  for (const auto& c : cases) {
    // The event count covers the whole recording, so it is emptied before each row.
    m_poHud->m_vecEvents.clear();
    m_poHero->m_nFocusUsable = c.nUsable;
    m_poHero->m_nFocusMax = c.nMax;
    m_poHero->vFocus_Adjust(c.nUnits, false);
    EXPECT_EQ(m_poHero->nFocus_GetUsable(), c.nAfter) << c.nUsable << " + " << c.nUnits;
    EXPECT_EQ(events(eFlashEvent_FocusChanged), c.nAfter != c.nUsable ? 1 : 0) << "told only of a change";
  }
}

TEST_F(HarvikFocusTest, RangeJSlowsTheGameAndTheExtraTimeLetsItGo) {
  // This pace is the one the slow motion saves when it starts and gives back when it ends.
  gTimeFactor->setCheatTimeFactor(1.0f);
  play("slow");
  m_poHero->vSlowMotion_Process(kHeroFrame);
  EXPECT_TRUE(m_poHero->bSlowMotionActive());
  EXPECT_EQ(gTimeFactor->getCheatTimeFactor(), 0.25f);
  EXPECT_EQ(m_poHero->m_fSavedTimeFactor, 1.0f);
  EXPECT_EQ(m_poHero->m_fSlowMotionRemaining, 0.5f);
  // Out of the range: half a second more, then the game's own pace.
  play("walk");
  // Within the range the extra time stood at its full 0.5 s; now it runs down, 15/32 s here and
  // the last 1/32 s in the next frame. Sums of 1/32 are exact in binary, so it ends on the 16th
  // frame without rounding. Afterwards -1 marks that no time is running.
  for (int i = 0; i < 15; ++i) m_poHero->vSlowMotion_Process(kHeroFrame);
  EXPECT_TRUE(m_poHero->bSlowMotionActive()) << "15/32 s of the half second";
  m_poHero->vSlowMotion_Process(kHeroFrame);
  EXPECT_FALSE(m_poHero->bSlowMotionActive());
  EXPECT_EQ(gTimeFactor->getCheatTimeFactor(), 1.0f);
  EXPECT_EQ(m_poHero->m_fSlowMotionRemaining, -1.0f);
}

TEST_F(HarvikFocusTest, AnAttacksScaleOverridesTheRangesAndAScaleOfOnePlaysNone) {
  // A hit value of -1 means the attack gives none, so the range decides. A scale of 1 must leave
  // slow motion inactive, not merely running at full pace.
  const struct {
    const char* szCase;
    const char* szAnimation;
    float fHitScale;
    float fHitExtra;
    float fFactor;  // 1: no slow motion
  } cases[] = {
      {"the range's own scale", "slow", -1.0f, -1.0f, 0.25f},
      {"the attack's scale", "slow", 0.5f, 0.0f, 0.5f},
      {"the attack's scale of 1 suppresses it", "slow", 1.0f, -1.0f, 1.0f},
      {"a range without a scale", "plain", -1.0f, -1.0f, 1.0f},
      {"the attack's scale in a range without one", "plain", 0.3f, -1.0f, 0.3f},
      {"outside the range", "walk", 0.3f, -1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    play(c.szAnimation);
    m_poHero->m_fHitSlowMotionScale = c.fHitScale;
    m_poHero->m_fHitSlowMotionExtra = c.fHitExtra;
    m_poHero->vSlowMotion_Process(kHeroFrame);
    EXPECT_FLOAT_EQ(gTimeFactor->getCheatTimeFactor(), c.fFactor);
    EXPECT_EQ(m_poHero->bSlowMotionActive(), c.fFactor != 1.0f);
    // Ending it also sets the attack's scale back to -1, so an override lasts for one slow motion
    // only.
    m_poHero->vSlowMotion_Deactivate();
    EXPECT_EQ(gTimeFactor->getCheatTimeFactor(), 1.0f);
    EXPECT_EQ(m_poHero->m_fHitSlowMotionScale, -1.0f);
  }
}

TEST_F(HarvikFocusTest, ALockedSlowMotionHoldsUntilItIsEnded) {
  gTimeFactor->setCheatTimeFactor(1.0f);
  play("slow");
  m_poHero->vSlowMotion_Process(kHeroFrame);
  // The lock takes over while the range's 0.25 is in force. Saving the current factor at this
  // point would leave the game at quarter pace after the end.
  m_poHero->vSlowMotion_StartLocked(0.3f);
  EXPECT_EQ(gTimeFactor->getCheatTimeFactor(), 0.3f);
  EXPECT_EQ(m_poHero->m_fSavedTimeFactor, 1.0f) << "the game's pace, not the range's";
  for (const char* szAnimation : {"slow", "walk"}) {
    play(szAnimation);
    // 40 frames are 1.25 s, well past the half second of extra time: "slow" shows that the range's
    // scale does not take over, "walk" that leaving the range does not end the lock.
    for (int i = 0; i < 40; ++i) m_poHero->vSlowMotion_Process(kHeroFrame);
    EXPECT_EQ(gTimeFactor->getCheatTimeFactor(), 0.3f) << szAnimation;
  }
  m_poHero->vSlowMotion_Deactivate();
  EXPECT_EQ(gTimeFactor->getCheatTimeFactor(), 1.0f);
  EXPECT_FALSE(m_poHero->m_bSlowMotionLocked);
  // Only a scale strictly between 0 and 1 starts a locked slow motion; both bounds and values
  // beyond them are refused.
  for (float fScale : {0.0f, 1.0f, -0.5f, 2.0f}) {
    m_poHero->vSlowMotion_StartLocked(fScale);
    EXPECT_FALSE(m_poHero->bSlowMotionActive()) << fScale;
    EXPECT_EQ(gTimeFactor->getCheatTimeFactor(), 1.0f);
  }
}

TEST_F(HarvikFocusTest, ExperienceCarriesOverOneLevelAtATime) {
  ASSERT_EQ(CHarvik::sGVar_nExperienceToLevel, 100);
  // 95 + 10 = 105 gives one level and leaves 5. 250 still gives only one level and keeps 150. 99.9
  // is cut to 99, and a negative value is ignored. 3.0e9 does not fit an int: the result,
  // 999999900, is a gain held at 1000000000 less the level's 100.
  const struct {
    int nBefore;
    float fPickup;
    int nAfter;
    int nLevels;
  } cases[] = {
      {95, 10.0f, 5, 1}, {0, 250.0f, 150, 1}, {0, 99.9f, 99, 0}, {0, 100.0f, 0, 1}, {40, -30.0f, 40, 0},
      {0, 3.0e9f, 999999900, 1},
  };
  for (const auto& c : cases) {
    m_oProgress.m_nExperience = c.nBefore;
    m_oProgress.m_nLevelUps = 0;
    const int nPauses = pauses();
    pickUp(c_ePickup_Experience, c.fPickup);
    EXPECT_EQ(m_poHero->getExperience(), c.nAfter) << c.nBefore << " + " << c.fPickup;
    EXPECT_EQ(m_oProgress.m_nLevelUps, c.nLevels);
    EXPECT_EQ(pauses() - nPauses, c.nLevels) << "the level-up menu opens";
  }
  // The script's level-up is one level's worth.
  m_oProgress.m_nExperience = 20;
  m_poHero->vLevelUp();
  EXPECT_EQ(m_poHero->getExperience(), 20);
  // One level-up is left from the last row above and the script adds the second.
  EXPECT_EQ(m_oProgress.m_nLevelUps, 2);
  // Every upgrade bought: nothing more is gained.
  std::memset(m_oProgress.m_abUpgradeUnlocked, 1, sizeof m_oProgress.m_abUpgradeUnlocked);
  pickUp(c_ePickup_Experience, 500.0f);
  m_poHero->vLevelUp();
  EXPECT_EQ(m_poHero->getExperience(), 20);
  EXPECT_EQ(m_oProgress.m_nLevelUps, 2);
}

TEST_F(HarvikFocusTest, EachPickupKindDoesItsPartAndPowerUpsTellTheHud) {
  m_poHero->m_nFocusMax = 5;
  m_poHero->m_nFocusUsable = 1;
  // 2.9 counts as 2 units, so 1 becomes 3.
  pickUp(c_ePickup_Focus, 2.9f);
  EXPECT_EQ(m_poHero->nFocus_GetUsable(), 3) << "whole units";
  bool bFlag = false;
  EXPECT_EQ(events(eFlashEvent_FocusChanged, &bFlag), 1);
  EXPECT_TRUE(bFlag) << "a pickup's change is flagged";
  pickUp(c_ePickup_Focus, 50.0f);
  EXPECT_EQ(m_poHero->nFocus_GetUsable(), 5);

  m_poHero->m_fHealth = 40.0f;
  m_poHero->m_nPoisonHitsLeft = 3;
  pickUp(c_ePickup_Health, 25.0f);
  EXPECT_EQ(m_poHero->m_fHealth, 65.0f);
  EXPECT_EQ(m_poHero->m_nPoisonHitsLeft, 0) << "health cures poison";

  m_oProgress.m_eCurrentLevel = static_cast<ELevel>(2);
  const int nRelics = m_oProgress.getRelicsCollected();
  pickUp(c_ePickup_Relic, 1.0f);
  EXPECT_EQ(m_oProgress.getRelicsCollected(), nRelics + 1);
  EXPECT_EQ(events(eFlashEvent_PowerUp), 0) << "none of these is a power-up";

  pickUp(c_ePickup_Invisible, 1.0f);
  EXPECT_TRUE(m_poHero->m_bInvisible);
  EXPECT_EQ(m_poHero->m_fInvisibleTimer, 0.0f);
  int nKind = -1;
  // The count runs over the whole test while the kind is that of the latest event, so this reads 1
  // and the sonic blast below reads 2.
  EXPECT_EQ(events(eFlashEvent_PowerUp, nullptr, &nKind), 1);
  EXPECT_EQ(nKind, c_ePickup_Invisible);

  // Enemies within Sonic Blast Range are stunned, those beyond are not.
  CTargetGrunt* nearEnemy = enemy(CVector(0, 0, 20));
  CTargetGrunt* farEnemy = enemy(CVector(0, 0, 45));
  pickUp(c_ePickup_SonicBlast, 1.0f);
  EXPECT_EQ(std::count(nearEnemy->m_vecEvents.begin(), nearEnemy->m_vecEvents.end(), E_STUN), 1);
  EXPECT_EQ(std::count(farEnemy->m_vecEvents.begin(), farEnemy->m_vecEvents.end(), E_STUN), 0);
  EXPECT_EQ(events(eFlashEvent_PowerUp, nullptr, &nKind), 2);
  EXPECT_EQ(nKind, c_ePickup_SonicBlast);
}

TEST_F(HarvikFocusTest, InvincibilityRunsItsTimeAndASecondPickupRestartsOnlyTheTime) {
  DynamicString error;
  CStrList warnings;
  // The checks on the effect's number mean something only if the effect can be loaded, hence an
  // ASSERT.
  ASSERT_TRUE(gFx.cacheEffect("Characters\\Harvik\\Invincibility.lxa", error, warnings));
  ASSERT_EQ(CHarvik::sGVar_fInvincibleTime, 15.0f);
  pickUp(c_ePickup_Invincible, 1.0f);
  EXPECT_TRUE(m_poHero->m_bInvincible);
  const int nEffect = m_poHero->m_nInvincibleEffect;
  ASSERT_NE(nEffect, 0);
  // 10 of the 15 s are gone. Had the second pickup not restarted the time, the 14.9 s below would
  // outlast the remaining 5; with it 0.1 s is left, and the next 0.2 s ends it.
  m_poHero->vProcessInvincibility(10.0f);
  pickUp(c_ePickup_Invincible, 1.0f);
  EXPECT_EQ(m_poHero->m_nInvincibleEffect, nEffect) << "the running effect is kept";
  EXPECT_EQ(m_poHero->m_fInvincibleTimer, 15.0f) << "the time starts again";
  m_poHero->vProcessInvincibility(14.9f);
  EXPECT_TRUE(m_poHero->m_bInvincible);
  m_poHero->vProcessInvincibility(0.2f);
  EXPECT_FALSE(m_poHero->m_bInvincible);
  EXPECT_EQ(m_poHero->m_nInvincibleEffect, 0);
  int nKind = -1;
  EXPECT_EQ(events(eFlashEvent_PowerUp, nullptr, &nKind), 2);
  EXPECT_EQ(nKind, c_ePickup_Invincible);
}

TEST_F(HarvikFocusTest, ALossOfHealthIsShownWithThePoisonFlag) {
  // Only a loss flashes. The poison flag chooses the value sent with the flash but does not cause
  // one: a change of 0 with the flag set shows nothing.
  const struct {
    float fDelta;
    bool bPoison;
    int nShown;
  } cases[] = {{-10.0f, false, 1}, {-10.0f, true, 1}, {5.0f, false, 0}, {0.0f, true, 0}};
  for (const auto& c : cases) {
    m_poHud->m_vecEvents.clear();
    m_poHero->m_fHealth = 50.0f;
    m_poHero->m_bPoisonTicked = c.bPoison;
    m_poHero->vHealth_Adjust(c.fDelta);
    int nPoison = -1;
    EXPECT_EQ(events(eFlashEvent_DamageFlash, nullptr, &nPoison), c.nShown) << c.fDelta;
    if (c.nShown) {
      EXPECT_EQ(nPoison, c.bPoison ? 1 : 0);
    }
  }
  m_poHero->m_bPoisonTicked = false;
}

}  // namespace
