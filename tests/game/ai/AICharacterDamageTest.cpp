// The AI character's damage, death and drops: the damage type → event table with its
// rules (held in place, god mode, ground game, immunity while down), death through S_DEAD
// and the corpse fade to S_DONE, the drops by difficulty, combo and upgrade, the saved
// byte, the push states; and characters deleted by their own hurt or death events.
#include "core/Address32.h"
#include "io/MemoryStream.h"
#include "script/OstrelArguments.h"
#include "tests/game/ai/AIFightFixture.h"

#include <string>

namespace {

// Hits AI characters made by the fixture and checks what follows. Some tests call
// vAdjustHurtValues directly to see which event and damage a hit is turned into; others send the
// hit through getHurt and step the state machine on through S_DIE and S_DEAD to S_DONE, counting
// the pickups left in the world. Difficulty, god mode, the combo count, the quick-throw flag and
// the active challenge are shared game state, so a test sets them before the blow or state change
// that depends on them and they are put back afterwards. The last test lets script events delete
// the character in the middle of its own processing.
const EEvent kNoEvent = static_cast<EEvent>(-1);
const float kDamageFrame = 1.0f / 30.0f;

// Script functions that delete the actor they are given first: the damage filter hands
// over the actor's address, the death event a reference.
void aiFightDeleteFirst_proxy(void* block) {
  COstrelArguments a(block);
  // The word is taken as the address of a CActorBase, so the cast names that type first. The
  // dynamic_cast then finds the CActor and gives null for a base that is not one, in which case
  // nothing is deleted.
  CActorBase* base = static_cast<CActorBase*>(address32ToPointer(a.word(0)));
  if (CActor* actor = dynamic_cast<CActor*>(base)) deleteActor(actor);
}
void aiFightDeleteMe_proxy(void* block) {
  COstrelArguments a(block);
  if (CActor* actor = a.entity<CActor>(0)) deleteActor(actor);
}

class AICharacterDamageTest : public CAIFightFixture {
 protected:
  void SetUp() override {
    CAIFightFixture::SetUp();
    // The slot options outlive the test, so the old difficulty is kept here and written back in
    // TearDown. The drop table below calls 1 normal.
    m_nSavedDifficulty = gSlotOptions->m_eDifficulty;
    gSlotOptions->m_eDifficulty = 1;
    // The death events below name this function by its signature, so it has to be exported before
    // their setup runs. The damage filter's function is registered in its own test and set by
    // address instead.
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void aiFightDeleteMe(int oActor)", aiFightDeleteMe_proxy);
  }
  void TearDown() override {
    gSlotOptions->m_eDifficulty = m_nSavedDifficulty;
    // Cleared here as well as in the test that sets it, so a test that ends early cannot hand god
    // mode on to the next. It comes before the fixture's own TearDown because it still needs
    // m_poGame.
    m_poGame->m_bGodMode = false;
    CAIFightFixture::TearDown();
  }
  struct SAdjusted {
    float fDamage;
    EEvent eEvent;
    bool bNotify;
  };
  static SAdjusted adjust(CAIFightGrunt* g, EDamageType eType, float fStrength, CActor* poAttacker = nullptr) {
    // Starts as an ordinary hurt with the full strength and notification on, so whatever comes
    // back different was changed by the call. A knockdown kill of 10, for example, returns with
    // 100 and E_KNOCKDOWN.
    SAdjusted out = {fStrength, E_HURT, true};
    const SDamageInfo damage = hit(eType, fStrength, poAttacker);
    g->vAdjustHurtValues(out.fDamage, eType, out.eEvent, out.bNotify, damage, false);
    return out;
  }
  // Frames until the state is left (at most the seconds given); the seconds it took.
  static float runWhile(CAIFightGrunt* g, EState eState, float fLimit) {
    float t = 0.0f;
    // The limit ends the loop when a state is never left, so callers check the state afterwards
    // and do not rely on the returned time alone.
    while (state(g) == eState && t < fLimit) {
      step(g, kDamageFrame);
      t += kDamageFrame;
    }
    return t;
  }

  int m_nSavedDifficulty = 1;
};

// ---- A hit becomes a reaction ------------------------------------------------------------------

struct SReactionCase {
  const char* name;
  EDamageType eType;
  float fStrength;
  EEvent eEvent;
  float fDamage;
};

TEST_F(AICharacterDamageTest, EachDamageTypeSendsItsEventAndKnockDownsNeverKillFromTheHit) {
  const SReactionCase cases[] = {
      {"none", eDamageNone, 10, kNoEvent, 10},
      {"generic", eDamageGeneric, 10, E_HURT, 10},
      {"bullet", eDamageBullet, 10, E_HURT, 10},
      {"fire", eDamageFire, 10, E_HURT, 10},
      {"blunt", eDamageBlunt, 10, E_HURT, 10},
      {"laser", eDamageLaser, 10, E_HURT, 10},
      {"explosion", eDamageExplosion, 10, E_KNOCKDOWN, 10},
      {"knockdown", eDamageKnockdown, 10, E_KNOCKDOWN, 10},
      {"heavy", eDamageHeavy, 10, E_KNOCKDOWN, 10},
      {"knockdown kill", eDamageKnockdownKill, 10, E_KNOCKDOWN, 100},
      {"stun", eDamageStun, 10, E_STUN, 10},
      {"disarm", eDamageDisarm, 10, E_STUN, 10},
      {"fall", eDamageFall, 10, E_FALL, 100},
      {"ground game, not targeted", eDamageGroundGame, 10, E_HURT, 10},
      {"generic, lethal", eDamageGeneric, 150, E_DIE, 150},
      {"stun, lethal", eDamageStun, 100, E_DIE, 100},
      {"knockdown, lethal", eDamageKnockdown, 150, E_KNOCKDOWN, 150},
      {"explosion, lethal", eDamageExplosion, 150, E_KNOCKDOWN, 150},
  };
  // One grunt can serve all the rows because adjust works out the values without applying them:
  // its health is still 100 at each row. That is why a stun of exactly 100 already counts as
  // lethal, and why the fall and the knockdown kill turn a strength of 10 into 100.
  CAIFightGrunt* g = grunt();
  for (const SReactionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SAdjusted out = adjust(g, c.eType, c.fStrength);
    EXPECT_EQ(out.eEvent, c.eEvent);
    EXPECT_EQ(out.fDamage, c.fDamage);
    EXPECT_TRUE(out.bNotify);
  }
}

TEST_F(AICharacterDamageTest, HeldInPlaceFallsGodModeKillsAndATargetedGroundGameFinishes) {
  CAIFightGrunt* g = grunt();
  g->m_eAIMode = CAICharacter::kAIModeHeld;
  for (EDamageType eType : {eDamageGeneric, eDamageStun, eDamageKnockdown, eDamageExplosion}) {
    const SAdjusted out = adjust(g, eType, 1.0f);
    EXPECT_EQ(out.eEvent, E_FALL) << eType;
    EXPECT_EQ(out.fDamage, 100.0f) << "all its health, whatever the amount";
  }
  EXPECT_EQ(adjust(g, eDamageNone, 1.0f).eEvent, kNoEvent) << "nothing still does nothing";
  // Must come before the god mode checks: while the character is held in place, a generic hit
  // gives E_FALL and would hide their results.
  g->m_eAIMode = CAICharacter::kAIModePursue;

  m_poGame->m_bGodMode = true;
  EXPECT_EQ(adjust(g, eDamageGeneric, 1.0f, m_poHero).eEvent, E_DIE) << "the hero's blow takes all";
  EXPECT_EQ(adjust(g, eDamageGeneric, 1.0f, grunt()).eEvent, E_HURT) << "only the hero's";
  m_poGame->m_bGodMode = false;

  // This flag makes the difference from the table above, where the same damage type on an
  // untargeted character is a plain E_HURT with its own strength.
  g->m_bGroundGameTargeted = true;
  const SAdjusted finisher = adjust(g, eDamageGroundGame, 1.0f);
  EXPECT_EQ(finisher.eEvent, E_GROUNDGAME);
  EXPECT_EQ(finisher.fDamage, 100.0f);
}

TEST_F(AICharacterDamageTest, DownOnlyAnExplosionHurtsAndNothingIsSentOrTold) {
  for (EState eDown : {S_GROUND, S_KNOCKDOWN}) {
    SCOPED_TRACE(g_aszStateNames[eDown]);
    CAIFightGrunt* g = grunt(eDown);
    for (EDamageType eType : {eDamageGeneric, eDamageStun, eDamageKnockdownKill, eDamageHeavy}) {
      const SAdjusted out = adjust(g, eType, 30.0f);
      EXPECT_EQ(out.eEvent, kNoEvent) << eType;
      EXPECT_EQ(out.fDamage, 0.0f) << eType;
      EXPECT_FALSE(out.bNotify) << eType;
    }
    // A blast keeps its 30 points of damage while the character is down, but like the other hits
    // it sends no event and gives no notification.
    const SAdjusted blast = adjust(g, eDamageExplosion, 30.0f);
    EXPECT_EQ(blast.eEvent, kNoEvent);
    EXPECT_EQ(blast.fDamage, 30.0f);
    EXPECT_FALSE(blast.bNotify);

    // Through the whole road: the health stays, the machine stays down.
    SDamageInfo blow = hit(eDamageGeneric, 30.0f, m_poHero);
    EXPECT_FALSE(g->getHurt(blow));
    EXPECT_EQ(g->m_fHealth, 100.0f);
    EXPECT_EQ(state(g), eDown);
  }
}

TEST_F(AICharacterDamageTest, AHitMakesTheCharacterAwareOfTheHeroByTouchUnlessItIsToldNotTo) {
  CAIFightGrunt* g = grunt();
  CAwareness* senses = awareness(g, nullptr);
  g->m_bAwareWhenHurt = false;
  // The attacker is another grunt, so if the hero becomes tracked it cannot be because he struck.
  // The case with the flag off runs first, since tracking begun by the other case could still be
  // there.
  SDamageInfo first = hit(eDamageGeneric, 10.0f, grunt());
  g->getHurt(first);
  EXPECT_FALSE(senses->bTracking(m_poHero));
  g->m_bAwareWhenHurt = true;
  SDamageInfo second = hit(eDamageGeneric, 10.0f, grunt());
  g->getHurt(second);
  EXPECT_TRUE(senses->bTracking(m_poHero)) << "whoever struck, the hero is felt";
  EXPECT_EQ(senses->eGetSenseTriggered(m_poHero), CAwareness::eSense_Touch);
}

TEST_F(AICharacterDamageTest, BlocksCountersAndLandedHitsSetTheirFlags) {
  CAIFightGrunt* g = grunt(S_MELEE);
  g->vBlocked(m_poHero, hit(eDamageBlunt, 10));
  EXPECT_TRUE(g->m_mBehaviour & CAICharacter::kBehaviourBlocked);
  EXPECT_EQ(g->m_vecEvents.back(), E_BLOCKED);

  CAIFightGrunt* c = grunt(S_MELEE);
  c->vCountered(m_poHero);
  EXPECT_EQ(c->m_hTargetActor.ptr(), m_poHero);
  EXPECT_EQ(state(c), S_COUNTERED);
  // The first call has already put the character in S_COUNTERED, so a second one has to report it.
  const std::string twice = aiWarningsOf([&] { c->vCountered(m_poHero); });
  EXPECT_NE(twice.find("CAICharacter::vCountered: already in counter state"), std::string::npos);

  const std::string none = aiWarningsOf([&] { g->notifyYouHurtMe(nullptr, hit(eDamageBlunt, 10)); });
  EXPECT_NE(none.find("CAICharacter::notifyYouHurtMe: whoGotHurt NULL"), std::string::npos);
}

// ---- Death, the corpse fade and the drops ------------------------------------------------------

TEST_F(AICharacterDamageTest, AKillingBlowLeadsThroughDyingAndTheFadeToDone) {
  CAIFightGrunt* g = grunt();
  SDamageInfo blow = hit(eDamageBlunt, 120.0f, m_poHero);
  ASSERT_TRUE(g->getHurt(blow));
  EXPECT_EQ(state(g), S_DIE);
  // The blow takes 120 from a health of 100; the 20 left over are dropped and health stops at 0
  // instead of going to -20.
  EXPECT_EQ(g->m_fHealth, 0.0f);
  runWhile(g, S_DIE, 5.0f);
  ASSERT_EQ(state(g), S_DEAD);
  EXPECT_TRUE(g->m_bKilled);
  EXPECT_TRUE(g->m_bDone);

  float t = 0.0f;
  bool bSeenHalf = false;
  while (state(g) == S_DEAD && t < 10.0f) {
    step(g, kDamageFrame);
    t += kDamageFrame;
    // The check stops one frame short of 3 seconds, because the summed frame times may not land
    // exactly on the moment the fade begins.
    if (t < 3.0f - kDamageFrame) {
      EXPECT_EQ(g->fGetOpacity(), 1.0f) << "at " << t;
    }
    // Half a frame either side picks out the step nearest 3.5 seconds, midway through a one-second
    // fade from 3 to 4. bSeenHalf makes the test fail if no step falls in that window, as when the
    // character leaves S_DEAD too soon.
    if (std::fabs(t - 3.5f) < 0.5f * kDamageFrame) {
      EXPECT_NEAR(g->fGetOpacity(), 0.5f, 0.05f);
      bSeenHalf = true;
    }
  }
  EXPECT_TRUE(bSeenHalf);
  EXPECT_EQ(state(g), S_DONE);
  EXPECT_NEAR(t, 3.0f + 1.0f, 1.5f * kDamageFrame) << "the fade start, then the fade";
  EXPECT_FALSE(g->isEnabled());
}

TEST_F(AICharacterDamageTest, AForcedFadeShortensOnlyAFadeNotYetBegun) {
  CAICharacter::sGVar_oPage.fDeadFade_ForcedFadeTime = 0.5f;
  CAIFightGrunt* g = grunt(S_DIE);
  g->m_poSM->s(S_DEAD);
  step(g, 1.0f);
  g->vForceDeadFade();
  // One second in, the timer jumps ahead to the start of the fade at 3 seconds, and the fade
  // itself is cut from 1 second to 0.5. The body is therefore gone within half a second and a
  // frame, instead of three more seconds.
  EXPECT_EQ(g->m_fStateTimer, 3.0f);
  EXPECT_EQ(g->m_fDeadFadeTime, 0.5f);
  EXPECT_EQ(runWhile(g, S_DEAD, 5.0f) <= 0.5f + kDamageFrame, true);
  EXPECT_EQ(state(g), S_DONE);

  CAIFightGrunt* late = grunt(S_DIE);
  late->m_poSM->s(S_DEAD);
  // At 3.2 seconds the fade is already 0.2 seconds old, so the forced fade must leave both the
  // timer and the fade time alone.
  step(late, 3.2f);
  late->vForceDeadFade();
  EXPECT_EQ(late->m_fDeadFadeTime, 1.0f) << "the fade has begun: nothing changes";
  EXPECT_EQ(late->m_fStateTimer, 3.2f);
}

struct SDropCase {
  const char* name;
  int nDifficulty;
  bool bQuickThrowKill;
  int nCombo;
  // Indexes into m_abUpgradeUnlocked. In the rows below, 4 goes with the extra health of a
  // quick-throw kill, 9 with the doubled experience and 11 with the tripled.
  std::vector<int> upgrades;
  int nExperience, nHealth;
};

// The class drops 2 experience and 3 health; the hero's multipliers are at 5 and 10 hits.
TEST_F(AICharacterDamageTest, TheDropsFollowDifficultyQuickThrowKillsAndComboBonuses) {
  // Hard difficulty removes the class's 3 health, and a quick-throw kill with its upgrade then
  // adds 1: 0 + 1 on hard, 3 + 1 on normal. At a combo of 10 with both multipliers the larger one
  // is used alone, so 2 experience become 6 and not 12.
  const SDropCase cases[] = {
      {"normal", 1, false, 0, {}, 2, 3},
      {"easy", 0, false, 0, {}, 2, 3},
      {"hard: experience only", 2, false, 0, {}, 2, 0},
      {"hard, quick-throw kill: exactly one health", 2, true, 0, {4}, 2, 1},
      {"normal, quick-throw kill: one more health", 1, true, 0, {4}, 2, 4},
      {"quick throw without the upgrade", 2, true, 0, {}, 2, 0},
      {"combo 5 with x2", 1, false, 5, {9}, 4, 3},
      {"combo 10 with x2 and x3: tripled, not sextupled", 1, false, 10, {9, 11}, 6, 3},
      {"combo 10 with x2 only", 1, false, 10, {9}, 4, 3},
      {"combo 4 with both", 1, false, 4, {9, 11}, 2, 3},
  };
  const int savedX2 = CHarvik::sGVar_nXPMultiplier2x, savedX3 = CHarvik::sGVar_nXPMultiplier3x;
  CHarvik::sGVar_nXPMultiplier2x = 5;
  CHarvik::sGVar_nXPMultiplier3x = 10;
  CShield* shield = new CShield;
  m_poGame->addActorToList(shield);
  for (const SDropCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Pickups of the row before are finished off first, since the counts below take in the whole
    // world and not just this grunt's drops.
    for (CPickup* p : livePickups()) p->vStateChange(c_ePickupState_Done);
    // Fresh data locks all the upgrades again, so a row has just those it lists.
    m_oData = CPersistentData();
    for (int upgrade : c.upgrades) m_oData.m_abUpgradeUnlocked[upgrade] = 1;
    gSlotOptions->m_eDifficulty = c.nDifficulty;
    m_poHero->m_nComboCount = c.nCombo;
    g_bQuickThrow = c.bQuickThrowKill;
    CAIFightGrunt* g = grunt();
    g->m_oTweaks.nPickup_Experience_DeathCount = 2;
    g->m_oTweaks.nPickup_Health_DeathCount = 3;
    SDamageInfo blow = hit(eDamageGeneric, 120.0f, m_poHero, c.bQuickThrowKill ? shield : nullptr);
    ASSERT_TRUE(g->getHurt(blow));
    // The blow leaves the character dying; entering S_DEAD by hand skips the dying animation and
    // goes straight to the set-up that makes the drops.
    g->m_poSM->s(S_DEAD);
    EXPECT_EQ(pickupsOf(c_ePickup_Experience), c.nExperience);
    EXPECT_EQ(pickupsOf(c_ePickup_Health), c.nHealth);
  }
  g_bQuickThrow = false;
  m_poHero->m_nComboCount = 0;
  CHarvik::sGVar_nXPMultiplier2x = savedX2;
  CHarvik::sGVar_nXPMultiplier3x = savedX3;
}

TEST_F(AICharacterDamageTest, ARunningChallengeTakesItsTokenInPlaceOfTheDrops) {
  CVexlerChallenge challenge;
  // The field is a mask with one bit for each token spawn type, so this challenge gives a token on
  // an enemy's death.
  challenge.tokenSpawnTypes = 1u << c_eTokenSpawnType_EnemyDeath;
  gActiveChallenge = &challenge;
  CAIFightGrunt* g = grunt(S_DIE);
  g->m_oTweaks.nPickup_Experience_DeathCount = 2;
  g->m_oTweaks.nPickup_Focus_Combo6Count = 2;
  g->m_poSM->s(S_DEAD);
  g->vSpawnPickup_Combo6();
  EXPECT_EQ(pickupsOf(c_ePickup_Challenge), 1) << "the death's token";
  EXPECT_EQ(pickupsOf(c_ePickup_Experience), 0);
  EXPECT_EQ(pickupsOf(c_ePickup_Focus), 0);
  // The challenge is a local of this test, so the global pointer must be cleared before it goes
  // out of scope. It also lets the same call that gave nothing a moment ago now drop its 2 focus
  // pickups.
  gActiveChallenge = nullptr;
  g->vSpawnPickup_Combo6();
  EXPECT_EQ(pickupsOf(c_ePickup_Focus), 2) << "the sixth hit of a combo, without a challenge";
}

// ---- Saved state -------------------------------------------------------------------------------

TEST_F(AICharacterDamageTest, TheDoneByteRoundTripsAndADoneCharacterIsRemovedAgainOnLoad) {
  CAIFightGrunt* done = grunt(S_DONE);
  done->m_bDone = true;
  COutStreamMemory out;
  done->saveState(out);
  // Asserted rather than expected, because the buffer is indexed below by its length less one. The
  // done byte comes last, after the block of the base class.
  ASSERT_EQ(out.getLength(), done->getSaveStateSize());
  EXPECT_EQ(done->getSaveStateSize(), CBCCharacter::kSaveStateSize + 1);
  EXPECT_EQ(out.getBuffer()[out.getLength() - 1], 1);

  // Starts idle and not done, so the flag and S_DONE found after the load can only have come from
  // the saved bytes.
  CAIFightGrunt* loaded = grunt(S_AI_IDLE);
  CInStreamMemory in(out.getBuffer(), out.getLength());
  DynamicString error;
  EXPECT_TRUE(loaded->loadState(in, error)) << static_cast<const char*>(error);
  EXPECT_TRUE(loaded->m_bDone);
  EXPECT_EQ(state(loaded), S_DONE);

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  } bad[] = {
      {"no done byte", {1}, "CAICharacter::loadState: error reading bDone"},
      {"done byte 2", {1, 2}, "CAICharacter::loadState: bad bDone 2"},
      {"bad combat block", {7, 0}, "CBCCharacter::loadState - bad bCreated 7"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    CAIFightGrunt* g = grunt(S_AI_IDLE);
    CInStreamMemory stream(c.bytes.data(), static_cast<int>(c.bytes.size()));
    DynamicString message;
    EXPECT_FALSE(g->loadState(stream, message));
    EXPECT_STREQ(static_cast<const char*>(message), c.error);
    EXPECT_EQ(state(g), S_AI_IDLE);
    EXPECT_FALSE(g->m_bDone);
  }
}

// ---- Pushing -----------------------------------------------------------------------------------

TEST_F(AICharacterDamageTest, ThePushStatesSetTheImmovableFlagAndThePhysicsMode) {
  const struct {
    EState eState;
    int eExpected;
  } cases[] = {
      {S_HURT, 0},  {S_MELEE, 0}, {S_AI_STALKLEFT, 0}, {S_AI_GRENADERIGHT, 0}, {S_KNOCKDOWN, 0},
      {S_AI_IDLE, 1}, {S_DIE, 1}, {S_DEAD, 1}, {S_GROUND, 1}, {S_FALL, 2}, {S_KNOCKBACKTOPOINT, 2},
  };
  CAIFightGrunt* g = grunt();
  for (const auto& c : cases) {
    SCOPED_TRACE(g_aszStateNames[c.eState]);
    // Written straight into the machine so that the state's set-up does not run and change the
    // flags or the physics mode under test.
    g->m_poSM->m_eCurrentState = c.eState;
    EXPECT_EQ(g->eDetermineImmovableState(), c.eExpected);
    // The states that expect 2 start out immovable and locked and must still be so after the
    // update. The others start movable under the motor, so the update has something to change just
    // for those that expect 1.
    g->m_nCombatFlags = c.eExpected == 2 ? CBCCharacter::kCombatFlagImmovable : 0;
    g->setPhysicsMode(c.eExpected == 2 ? CCharacter::ePhysicsLocked : CCharacter::ePhysicsMotor);
    g->vUpdateImmovableFlag();
    const bool bImmovable = c.eExpected != 0;
    EXPECT_EQ((g->m_nCombatFlags & CBCCharacter::kCombatFlagImmovable) != 0, bImmovable);
    EXPECT_EQ(g->getPhysicsMode(), bImmovable ? CCharacter::ePhysicsLocked : CCharacter::ePhysicsMotor);
  }
}

// ---- Characters deleted by their own events ---------------------------------------------------

TEST_F(AICharacterDamageTest, ACharacterDeletedByItsHurtOrDeathEventIsNotReadAfterwards) {
  CAIFightGrunt* hurt = grunt();
  hurt->vEnemyQueueAdd(m_poHero);
  hurt->getDamageFilterEvent().setFunctionAddress(
      static_cast<int>(OstrelVirtualMachine::registerNative(aiFightDeleteFirst_proxy, 8)));
  DynamicString error;
  // Taken while the character is alive: the handle reads null once its actor is gone, so the
  // deletion can be checked without touching the freed pointer.
  CEntityHandle<CActor> hHurt(hurt);
  // Scripts address the record: it lives on the game's heap, as the damage road's do.
  SDamageInfo* blow = new SDamageInfo(hit(eDamageGeneric, 10.0f, m_poHero));
  // The sanitizer proves nothing reads the freed character after the script.
  EXPECT_FALSE(hurt->getHurt(*blow));
  // The test allocated the record, so it frees it, and not before getHurt has returned, since the
  // script and the damage code work on it until then.
  delete blow;
  EXPECT_EQ(hHurt.ptr(), nullptr);
  // The character was added to the enemy queue before it was hurt; once the queue has been
  // processed, no entry for the deleted character may remain.
  queue().process(kDamageFrame);
  EXPECT_EQ(queue().nGetCount(), 0);

  CAIFightGrunt* dead = grunt(S_DIE);
  dead->m_fHealth = 0.0f;
  dead->deathEvent.setData("void aiFightDeleteMe(int)");
  ASSERT_TRUE(dead->deathEvent.setup(error)) << static_cast<const char*>(error);
  dead->m_oTweaks.nPickup_Experience_DeathCount = 3;
  CEntityHandle<CActor> hDead(dead);
  // The set-up of S_DEAD, as the machine runs it: the death event deletes the character
  // before its drops.
  dead->m_poSM->m_eCurrentState = S_DEAD;
  dead->vSetupState();
  EXPECT_EQ(hDead.ptr(), nullptr);
  // The class asks for 3 experience, so a count of 0 shows that the set-up stopped after the event
  // and did not go on to the drops.
  EXPECT_EQ(pickupsOf(c_ePickup_Experience), 0);

  // Fallen out of the world: the death event of the frame's fall kill deletes it.
  CAIFightGrunt* fallen = grunt(S_AI_IDLE, CVector(0, -200, 0));
  // The spawn point is put at height 0 while the character stands at -200, so the very first frame
  // finds it far below where it began.
  fallen->m_vecSpawnPos = CVector(0, 0, 0);
  fallen->deathEvent.setData("void aiFightDeleteMe(int)");
  ASSERT_TRUE(fallen->deathEvent.setup(error)) << static_cast<const char*>(error);
  CEntityHandle<CActor> hFallen(fallen);
  fallen->process(kDamageFrame);
  EXPECT_EQ(hFallen.ptr(), nullptr);
}

}  // namespace
