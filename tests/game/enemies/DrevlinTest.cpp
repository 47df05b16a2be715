// The laser boss: his class, page and tables; set-up and its failures; the phase
// conditions; the damage table by phase and state; the blocks that anger him; exhaustion,
// wound and summon; death into S_CINEMA from any state; his decisions.
#include "tests/game/ai/AIWarnings.h"
#include "tests/game/enemies/DrevlinFixture.h"

#include "game/flow/DamageInfo.h"
#include "render/ParticleFx.h"

#include <gtest/gtest.h>

#include <string>

namespace {


// Takes the boss through his phases with hits, forced states and stepped frames, checking health,
// state, phase, counters and effects along the way. Blocked hero blows lead from Basic through
// Blocking to Angry, hits while exhausted lead to Wounded or back to Basic, and the cool-downs
// return him to Basic. A phase is either earned through getHurt or forced with vPhaseSetup; where
// both are forced, the phase goes first and the machine's state second. The tweak pages are static
// and shared by all bosses, so tests that change them do so before the boss they concern is made.
class DrevlinTest : public CDrevlinFixture {};

// ---- The class ---------------------------------------------------------------------------------------

TEST_F(DrevlinTest, TheBossIsACreatableClassWithHisPropertiesMachineModelBrainsAndTables) {
  CEntityClassType& type = CDrevlin::registryEntry();
  EXPECT_STREQ(type.getName(), "CDrevlin");
  EXPECT_EQ(type.getParent(), &CAICharacter::registryEntry());
  EXPECT_EQ(type.getLatestVersion(), 1);
  // The two extra properties are the ones looked up by tag in the loop that follows.
  EXPECT_EQ(type.getNumProperties(), CAICharacter::registryEntry().getNumProperties() + 2);
  for (const char* tag : {"m_hActor_LinePath", "m_oEventCommand_Summon"})
    EXPECT_NE(type.findPropertyByTag(tag), nullptr) << tag;

  // boss() hands back a boss who has not been set up, which is why his phase is still ePhase_None
  // below; setup moves him to ePhase_Basic.
  CDrevlin* d = boss();
  EXPECT_NE(dynamic_cast<SM_Drevlin*>(d->m_poSM), nullptr);
  EXPECT_STREQ(d->m_modelInstance.getModelName(), "characters\\enemies\\zidiv_von_drevlin\\zidiv_von_drevlin.dfm");
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_None);
  EXPECT_EQ(d->m_nBrainSlotAtSetup, 0);
  EXPECT_EQ(d->m_eAwarenessTweakPage, -1) << "no awareness: he keeps the brain he is given";
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_NE(d->poGetBrain(slot), nullptr) << slot;
    EXPECT_NE(d->poGetBrain(slot)->poGetBrainData(), nullptr) << "the brain file's record, slot " << slot;
  }
  EXPECT_STREQ(d->m_oEventCommand_Summon.getData(), "");
  // Ten is the default of Move_MaxNodeChoices on his page.
  EXPECT_EQ(d->nGetNodeCandidateCapacity(), 10);
  // A fatal check, because the loop below indexes entries 0 to 29 and would run past the end of a
  // shorter table.
  ASSERT_EQ(CDrevlin::kAnimationLookupCount, 30);
  ASSERT_EQ(CDrevlin::kAnimationLookupCount_Exhausted, 13);
  // The ids rise from start to end, so an entry inserted in the middle shifts the rest and the
  // first failing index shows where.
  const int order[30] = {0,  12, 13, 14, 15, 23, 24, 25, 26, 38,  67,  68,  69, 70, 71,
                         72, 73, 74, 75, 76, 77, 87, 89, 96, 97, 98, 99, 100, 116, 117};
  for (int i = 0; i < 30; ++i) EXPECT_EQ(CDrevlin::s_aoAnimationLookup[i].eAnimation, order[i]) << i;
  ASSERT_EQ(CDrevlin::kVoiceOverCount, 3);
  // Voice-overs 7 and 10 share one sound and differ only in chance: 1.0 against 0.5.
  const struct {
    int eVoiceOver;
    const char* szSound;
    float fChance;
  } voices[3] = {{7, "Play_Drevlin_Hit", 1.0f}, {10, "Play_Drevlin_Hit", 0.5f}, {9, "Play_Drevlin_Melee", 1.0f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(static_cast<int>(CDrevlin::s_aoVoiceOver[i].eVoiceOver), voices[i].eVoiceOver) << i;
    EXPECT_STREQ(CDrevlin::s_aoVoiceOver[i].szSoundName, voices[i].szSound) << i;
    EXPECT_FLOAT_EQ(CDrevlin::s_aoVoiceOver[i].fChance, voices[i].fChance) << i;
  }
}

TEST_F(DrevlinTest, HisPageHoldsTheStandardSetThenHisOwnVariablesAndTheLaserPageTheBeams) {
  const struct {
    const char* szPage;
    const char* szLabel;
    float fDefault;
  } cases[] = {
      {"Enemy_Drevlin", "Health", 1000.0f},
      {"Enemy_Drevlin", "Basic_DamagePerHurt", 10.0f},
      {"Enemy_Drevlin", "Blocking_CoolDown", 30.0f},
      {"Enemy_Drevlin", "Blocking_Hits", 6.0f},
      {"Enemy_Drevlin", "BlockOnly_Damage", 100.0f},
      {"Enemy_Drevlin", "BlockOnly_DamageReflected", 10.0f},
      {"Enemy_Drevlin", "BlockOnly_Enabled", 1.0f},
      {"Enemy_Drevlin", "BlockOnly_ChargeTime", 2.0f},
      {"Enemy_Drevlin", "BlockOnly_LoopTime", 2.0f},
      {"Enemy_Drevlin", "BlockOnly_ReflectedTime", 1.0f},
      {"Enemy_Drevlin", "BlockOnly_TargetOffsetY", 4.4f},
      {"Enemy_Drevlin", "Exhausted_CoolDown", 30.0f},
      {"Enemy_Drevlin", "Exhausted_DamageAllowed", 500.0f},
      {"Enemy_Drevlin", "Exhausted_DamagePerHurt", 100.0f},
      {"Enemy_Drevlin", "Move_DebugFrames", 10.0f},
      {"Enemy_Drevlin", "Move_DistanceNodeSuccess", 2.7f},
      {"Enemy_Drevlin", "Move_FailTime", 5.0f},
      {"Enemy_Drevlin", "Move_MaxNodeChoices", 10.0f},
      {"Enemy_Drevlin", "Move_NodeSelectRadius", 100.0f},
      {"Enemy_Drevlin", "Wounded_CoolDown", 30.0f},
      {"Enemy_Drevlin", "Wounded_VFXOffsetY", 1.5f},
      {"Drevlin Laser", "Beam - Max Length", 100.0f},
      {"Drevlin Laser", "Beam - Damage Time Intervals", 10.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLabel);
    CGlobalVariable* v = gGVars->findMember(c.szPage, c.szLabel);
    // Fatal, since the value is read through the pointer next; a missing label therefore also ends
    // the test before the later rows.
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->getValue(), c.fDefault);
  }
  // The page works in floats while the member is an integer: 3.0 written by label must arrive in
  // the tweak struct as 3.
  gGVars->set("Enemy_Drevlin", "Blocking_Hits", 3.0f, false);
  EXPECT_EQ(CDrevlin::sGVar_oDrevlin.nBlocking_Hits, 3);
  const SProjectileLightTweaks& light = CDrevlin::sGVar_oLaserLight;
  EXPECT_EQ(light.nRed, 255);
  EXPECT_EQ(light.nGreen, 0);
  EXPECT_EQ(light.nBlue, 255);
  EXPECT_FLOAT_EQ(light.fValue1, 20.0f);
  EXPECT_FLOAT_EQ(light.fValue3, 1.0f);
}

TEST_F(DrevlinTest, TheNodeCandidatesAlwaysHoldAtLeastOneAndAtMostAHundredEntries) {
  const struct {
    int nPage;
    int nCapacity;
  } cases[] = {{3, 3}, {0, 1}, {-5, 1}, {100, 100}, {100000, 100}};
  // The page value is clamped to 1..100: 3 stays 3, 0 and -5 become 1, and 100000 becomes 100.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nPage);
    // Written before boss() so that the new boss is made with this capacity.
    CDrevlin::sGVar_oDrevlin.nMove_MaxNodeChoices = c.nPage;
    CDrevlin* d = boss();
    EXPECT_EQ(d->nGetNodeCandidateCapacity(), c.nCapacity);
    // The last valid index, 2 for a capacity of 3, already reads -1, so the empty mark reaches the
    // end of the array.
    EXPECT_EQ(d->nGetNodeCandidate(c.nCapacity - 1), -1);
    deleteActor(d);
  }
}

// ---- Set-up ----------------------------------------------------------------------------------------

TEST_F(DrevlinTest, SetUpLeavesACleanBasicBossAndLoadsTheBeamOnce) {
  CDrevlin* d = fightingBoss();
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);
  EXPECT_EQ(d->poGetBeam(), nullptr);
  for (int handle : d->m_anVFX) EXPECT_EQ(handle, 0);
  // The beam made for its assets waits in the recycler for the first attack.
  CActor* parked = m_poGame->getActorFromTransientRecycler("CBeamDrevlin");
  ASSERT_NE(parked, nullptr);
  // Handed back so that the recycler is as it was found when the second set-up runs.
  m_poGame->addActorToTransientRecycler(parked);
  // A second set-up from the wound leaves it: the wound's effects go.
  d->vPhaseSetup(CDrevlin::ePhase_Wounded);
  // The effect handles are looked at after a frame in the new phase; a handle of 0 means no effect
  // is held.
  frame(d);
  EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_ShockOrb], 0);
  DynamicString error;
  CStrList setupWarnings;
  bool bSetUp = false;
  warnings([&] { bSetUp = d->setup(error, setupWarnings); });
  // Fatal, with the error text printed, because the checks below only make sense after a
  // successful set-up.
  ASSERT_TRUE(bSetUp) << static_cast<const char*>(error);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);
  EXPECT_EQ(d->m_anVFX[CDrevlin::eVFX_ShockOrb], 0);
}

TEST_F(DrevlinTest, SetUpFailsWithItsErrorWhenAnEffectOrTheSummonBindingIsBad) {
  const struct {
    const char* szCase;
    const char* szRemoved;  // an effect file, or null
    const char* szSummon;
    const char* szNamed;
  } cases[] = {
      {"no beam charge", "fx/Characters/Zidiv/BeamCharge.lxb", "", "BeamCharge"},
      {"no limb arcs", "fx/Characters/Zidiv/Electrifyarmsleg.lxb", "", "Electrifyarmsleg"},
      {"no shield hand", "fx/Characters/Zidiv/ShieldHand.lxb", "", "ShieldHand"},
      {"a summon bound to a constant", nullptr, "true", "constants"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // The effect system is shut down before the files go and started again afterwards, so it comes
    // up on a disc without them.
    gLumivex.kill();
    // Without the placeholder a missing effect is an error, not a warning.
    m_disc.remove("fx/placeholder.lxb");
    if (c.szRemoved) m_disc.remove(c.szRemoved);
    gLumivex.init();
    CDrevlin* d = boss();
    // The last row binds the summon to a constant, which set-up must refuse even with all his own
    // effect files present.
    d->m_oEventCommand_Summon.setData(c.szSummon);
    DynamicString error;
    CStrList setupWarnings;
    // Starts as true, so the expected false can only come from setup itself.
    bool bSetUp = true;
    warnings([&] { bSetUp = d->setup(error, setupWarnings); });
    EXPECT_FALSE(bSetUp);
    // The error must name the culprit, so that a failure for some other reason does not pass.
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.szNamed), std::string::npos)
        << static_cast<const char*>(error);
    // The disc is made whole for the next case. The checks above are non-fatal, so this is reached
    // even when a case fails; the constant row removed no effect of his, and only the placeholder
    // is written back.
    if (c.szRemoved) m_disc.write(c.szRemoved, writeEffectFile(plainLxbEffect()));
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    deleteActor(d);
  }
}

// ---- Phases, conditions and damage -----------------------------------------------------------------

TEST_F(DrevlinTest, EachPhaseConditionAnswersForItsPhaseOnlyAndNullIsReported) {
  CDrevlin* d = fightingBoss();
  const struct {
    CDrevlin::EPhase ePhase;
    bool bBasic, bAngry, bWounded;
  } cases[] = {
      {CDrevlin::ePhase_Basic, true, false, false},    {CDrevlin::ePhase_Blocking, false, false, false},
      {CDrevlin::ePhase_Angry, false, true, false},    {CDrevlin::ePhase_Exhausted, false, false, false},
      {CDrevlin::ePhase_Wounded, false, false, true},
  };
  // Blocking and Exhausted have no condition of their own, so all three must answer false there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ePhase);
    d->vPhaseSetup(c.ePhase);
    // The second argument is null, the hero and the boss himself in turn; the expected answers
    // depend on the phase of the first actor alone.
    EXPECT_EQ(CDrevlin::bAIConditionDrevlinPhaseBasic(d, nullptr), c.bBasic);
    EXPECT_EQ(CDrevlin::bAIConditionDrevlinPhaseAngry(d, m_poHero), c.bAngry);
    EXPECT_EQ(CDrevlin::bAIConditionDrevlinPhaseWounded(d, d), c.bWounded);
  }
  CAIFightGrunt* other = grunt();
  // The text printed inside the lambda is returned, so the null reports can be searched for below.
  // An actor of another class must simply answer false.
  std::string printed = warnings([&] {
    EXPECT_FALSE(CDrevlin::bAIConditionDrevlinPhaseBasic(other, d));
    EXPECT_FALSE(CDrevlin::bAIConditionDrevlinPhaseBasic(nullptr, d));
    EXPECT_FALSE(CDrevlin::bAIConditionDrevlinPhaseAngry(nullptr, d));
    EXPECT_FALSE(CDrevlin::bAIConditionDrevlinPhaseWounded(nullptr, d));
  });
  for (const char* report : {"CDrevlin::bAIConditionDrevlinPhaseBasic: poActor NULL",
                             "CDrevlin::bAIConditionDrevlinPhaseAngry: poActor NULL",
                             "CDrevlin::bAIConditionDrevlinPhaseWounded: poActor NULL"})
    EXPECT_NE(printed.find(report), std::string::npos) << printed;
}

TEST_F(DrevlinTest, TheDamageTableByPhaseAndState) {
  CDrevlin* d = fightingBoss();
  CAIFightGrunt* other = grunt();
  // Punch and kick are the hero weapons whose blocked hits count towards his anger; the third
  // weapon is blocked at the same cost without counting.
  CActor* punch = weapon<CMeleeHarvik>();
  CActor* kick = weapon<CMeleeHarvikFoot>();
  CActor* otherWeapon = weapon<CMeleeDrevlin>();
  // In the beam state of the Angry phase the source decides. With neither attacker nor weapon the
  // hit is his own beam coming back: it costs 10 and adds a reflected hit, unless it is the last
  // one. With an attacker, even one without a weapon, the full 250 goes through.
  const struct {
    const char* szCase;
    CDrevlin::EPhase ePhase;
    EState eState;
    CActor* poAttacker;
    CActor* poWeapon;
    bool bLast;
    float fDamage;
    EEvent eEvent;
    int nBlockedHitsAdded;
    int nReflectedHitsAdded;
  } cases[] = {
      {"basic, the hero's punch", CDrevlin::ePhase_Basic, S_AI_IDLE, m_poHero, punch, false, 10, E_BLOCK, 0, 0},
      {"basic, nobody's", CDrevlin::ePhase_Basic, S_AI_IDLE, nullptr, nullptr, false, 10, E_BLOCK, 0, 0},
      {"blocking, the hero's punch", CDrevlin::ePhase_Blocking, S_BLOCKIDLE, m_poHero, punch, false, 10, E_BLOCK, 1, 0},
      {"blocking, the hero's kick", CDrevlin::ePhase_Blocking, S_BLOCKIDLE, m_poHero, kick, false, 10, E_BLOCK, 1, 0},
      {"blocking, another weapon", CDrevlin::ePhase_Blocking, S_BLOCKIDLE, m_poHero, otherWeapon, false, 10, E_BLOCK,
       0, 0},
      {"blocking, another's punch", CDrevlin::ePhase_Blocking, S_BLOCKIDLE, other, punch, false, 10, E_BLOCK, 0, 0},
      {"angry, idle", CDrevlin::ePhase_Angry, S_AI_IDLE, m_poHero, punch, false, 0, CAICharacter::kNoEvent, 0, 0},
      {"angry, counter-only", CDrevlin::ePhase_Angry, S_AI_COUNTERONLY, nullptr, nullptr, false, 0, CAICharacter::kNoEvent, 0, 0},
      {"angry, beam, his own beam back", CDrevlin::ePhase_Angry, S_AI_BLOCKONLY, nullptr, nullptr, false, 10, CAICharacter::kNoEvent,
       0, 1},
      {"angry, beam, his own beam, last", CDrevlin::ePhase_Angry, S_AI_BLOCKONLY, nullptr, nullptr, true, 10, CAICharacter::kNoEvent,
       0, 0},
      {"angry, beam, the hero's punch", CDrevlin::ePhase_Angry, S_AI_BLOCKONLY, m_poHero, punch, false, 250, CAICharacter::kNoEvent,
       0, 0},
      {"angry, beam, a shooter alone", CDrevlin::ePhase_Angry, S_AI_BLOCKONLY, other, nullptr, false, 250, CAICharacter::kNoEvent, 0,
       0},
      {"exhausted", CDrevlin::ePhase_Exhausted, S_EXHAUSTED, m_poHero, punch, false, 100, E_HURT, 0, 0},
      {"wounded", CDrevlin::ePhase_Wounded, S_WOUNDED, m_poHero, punch, false, 0, CAICharacter::kNoEvent, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    d->vPhaseSetup(c.ePhase);
    d->m_poSM->m_eCurrentState = c.eState;
    // Both counters are read after vPhaseSetup, so anything the phase change does to them stays
    // out of the differences checked below.
    const int nBlocked = d->m_nBlockedHits;
    const int nReflected = d->m_nReflectedHits;
    // 250 lies above both per-hit costs, so each rule shows in the result: 10 in Basic and
    // Blocking, 100 when exhausted, 0 when wounded, and 250 where nothing limits it.
    float fDamage = 250.0f;
    EDamageType eType = eDamageGeneric;
    // Starts as E_HURT, so a row expecting E_BLOCK or kNoEvent proves that the event was replaced.
    EEvent eEvent = E_HURT;
    bool bNotify = true;
    d->vAdjustHurtValues(fDamage, eType, eEvent, bNotify, hit(eDamageGeneric, 250.0f, c.poAttacker, c.poWeapon),
                         c.bLast);
    EXPECT_FLOAT_EQ(fDamage, c.fDamage);
    EXPECT_EQ(eEvent, c.eEvent);
    EXPECT_EQ(d->m_nBlockedHits - nBlocked, c.nBlockedHitsAdded);
    EXPECT_EQ(d->m_nReflectedHits - nReflected, c.nReflectedHitsAdded);
    EXPECT_FLOAT_EQ(d->m_fHealth, 1000.0f) << "adjusting alone changes no health";
  }
}

TEST_F(DrevlinTest, ABlowCostsTenInTheBasicPhaseAndAHundredExhaustedAndFiveExhaustedHitsEndIt) {
  const struct {
    const char* szCase;
    int nSlot;
    CDrevlin::EPhase eAfter;
    EState eStateAfter;
  } cases[] = {
      {"first brain: wounded", 0, CDrevlin::ePhase_Wounded, S_AI_SUMMON},
      {"passive brain: back to basic", 2, CDrevlin::ePhase_Basic, S_AI_IDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CDrevlin* d = fightingBoss(S_AI_IDLE);
    // The brain is chosen before the blows because it decides what follows exhaustion: slot 0 goes
    // on to the wound, slot 2 returns to Basic.
    d->vBrainSet(c.nSlot);
    SDamageInfo blow = heroHit<CMeleeHarvik>(250.0f);
    d->getHurt(blow);
    // The blow of 250 is cut to Basic_DamagePerHurt, 10, so 1000 becomes 990.
    EXPECT_FLOAT_EQ(d->m_fHealth, 990.0f);
    EXPECT_EQ(state(d), S_BLOCK);
    d->vPhaseSetup(CDrevlin::ePhase_Exhausted);
    d->m_poSM->m_eCurrentState = S_EXHAUSTED;
    // Exhausted_DamageAllowed is 500 and each hit costs 100, so the fifth uses it up; health goes
    // 890, 790, 690, 590, 490.
    for (int i = 1; i <= 5; ++i) {
      SCOPED_TRACE(i);
      SDamageInfo strike = heroHit<CMeleeHarvik>(250.0f);
      d->getHurt(strike);
      EXPECT_FLOAT_EQ(d->m_fHealth, 990.0f - 100.0f * static_cast<float>(i));
      EXPECT_EQ(state(d), S_HURT);
      // The phase changes with the fifth hit itself, while the machine is still in S_HURT.
      EXPECT_EQ(d->eGetPhase(), i < 5 ? CDrevlin::ePhase_Exhausted : c.eAfter);
      // He is put back to exhausted between hits, but left in S_HURT after the fifth, so that the
      // end of that reaction can lead on to the next state.
      if (i < 5) d->m_poSM->m_eCurrentState = S_EXHAUSTED;
    }
    // The next state is chosen only when the hurt clip has run out, hence the clip first and then
    // one step.
    runAnimation(d, playing(d));
    stepBoss(d);
    // In Basic the brain may draw either action, so both are accepted; the wounded case has a
    // single outcome.
    if (c.eStateAfter == S_AI_IDLE)
      EXPECT_TRUE(state(d) == S_AI_IDLE || state(d) == S_AI_SHOOT) << "a basic action of his last brain: " << state(d);
    else
      EXPECT_EQ(state(d), c.eStateAfter);
    deleteActor(d);
  }
}

TEST_F(DrevlinTest, SixHeroBlowsInARowMakeHimAngryAndEachBlockBelowRestartsTheCoolDown) {
  CDrevlin* d = fightingBoss(S_AI_IDLE);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);
  // The first block counts one whatever blocked it; a hit of another weapon never counts.
  SDamageInfo shot = hit(eDamageGeneric, 50.0f, grunt());
  d->getHurt(shot);
  EXPECT_EQ(state(d), S_BLOCK);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Blocking);
  EXPECT_EQ(d->m_nBlockedHits, 1);
  EXPECT_GE(playing(d), 67) << "the AI character's hurt reaction";
  EXPECT_LE(playing(d), 76);
  for (int i = 0; i < 30; ++i) frame(d);
  // Thirty frames make one second, which takes the 30 second cool-down to 29 and gives the restart
  // below something to undo.
  EXPECT_NEAR(d->m_fPhaseTimer, 29.0f, 0.01f);
  SDamageInfo otherWeapon = heroHit<CMeleeDrevlin>(50.0f);
  d->getHurt(otherWeapon);
  EXPECT_EQ(d->m_nBlockedHits, 1);
  EXPECT_FLOAT_EQ(d->m_fPhaseTimer, 30.0f) << "every block below six restarts the cool-down";
  for (int n = 2; n <= 6; ++n) {
    SCOPED_TRACE(n);
    // Odd blows are kicks and even ones punches, so both counting weapons take part in the same
    // run.
    SDamageInfo blow = n % 2 ? heroHit<CMeleeHarvikFoot>(50.0f) : heroHit<CMeleeHarvik>(50.0f);
    d->getHurt(blow);
    EXPECT_EQ(d->m_nBlockedHits, n);
    // The sixth blow reaches Blocking_Hits and leaves the phase, so it is checked after the loop
    // instead.
    if (n < 6) {
      EXPECT_EQ(state(d), S_BLOCK);
      EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Blocking);
    }
  }
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Angry);
  EXPECT_NE(state(d), S_BLOCK) << "the sixth block sends him to decide again";
  // Seven blocks in all, the shot, the blow with another weapon and five counted blows, cost 10
  // each: 1000 - 70 = 930.
  EXPECT_FLOAT_EQ(d->m_fHealth, 1000.0f - 70.0f) << "each block still costs at most ten";
}

TEST_F(DrevlinTest, TheBlockingCoolDownEndsTheRunAndTheNextBlockCountsOneAgain) {
  CDrevlin::sGVar_oDrevlin.fBlocking_CoolDown = 0.5f;
  CDrevlin* d = fightingBoss(S_AI_IDLE);
  for (int i = 0; i < 3; ++i) {
    SDamageInfo blow = heroHit<CMeleeHarvik>(50.0f);
    d->getHurt(blow);
  }
  EXPECT_EQ(d->m_nBlockedHits, 3);
  // The block reaction has to play out before he settles into the block idle.
  runAnimation(d, playing(d));
  stepBoss(d);
  EXPECT_EQ(state(d), S_BLOCKIDLE);
  EXPECT_STREQ(d->m_modelInstance.szAnimation_GetAnimationCurrent(0), "idle_combat_01");
  // Half a second is 15 frames; the limit of 16 leaves one spare and makes a cool-down that never
  // ends fail instead of hanging the test.
  for (int i = 0; i < 16 && d->eGetPhase() == CDrevlin::ePhase_Blocking; ++i) frame(d);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);
  stepBoss(d);
  EXPECT_NE(state(d), S_BLOCKIDLE) << "the block idle ends with the Blocking phase";
  // His own choice after the cool-down could be one of several actions, so he is put in idle to
  // receive the next blow from a known state.
  d->m_poSM->m_eCurrentState = S_AI_IDLE;
  SDamageInfo blow = heroHit<CMeleeHarvik>(50.0f);
  d->getHurt(blow);
  EXPECT_EQ(d->m_nBlockedHits, 1);
}

TEST_F(DrevlinTest, AHitThatLeavesNoHealthEndsInTheCinemaFromAnyState) {
  const struct {
    const char* szCase;
    CDrevlin::EPhase ePhase;
    EState eState;
    CActor* poWeapon;
  } cases[] = {
      {"basic, idle", CDrevlin::ePhase_Basic, S_AI_IDLE, nullptr},
      {"blocking, reeling", CDrevlin::ePhase_Blocking, S_BLOCK, nullptr},
      {"exhausted", CDrevlin::ePhase_Exhausted, S_EXHAUSTED, nullptr},
      {"exhausted, hurt", CDrevlin::ePhase_Exhausted, S_HURT, nullptr},
      {"angry, beam reflected", CDrevlin::ePhase_Angry, S_AI_BLOCKONLY, nullptr},
      {"basic, moving", CDrevlin::ePhase_Basic, S_AI_MOVE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // A path whose key he cannot walk to: the move stays until something else happens.
    CDrevlin::sGVar_oDrevlin.fMove_NodeSelectRadius = 0.0f;
    CLinePath* far = path({CVector(0, 0, 500)});
    CDrevlin* d = bossIn(c.eState, c.ePhase, far);
    // Five is less than even the lowest cost of 10, so one hit kills in every row; health must
    // stop at 0 and not go to -5.
    d->m_fHealth = 5.0f;
    const std::string warnings = aiWarningsOf([&] {
      // With neither attacker nor weapon the same hit fits every row, and in the beam state it
      // counts as his own beam reflected.
      SDamageInfo blow = hit(eDamageGeneric, 50.0f, nullptr);
      d->getHurt(blow);
      EXPECT_FLOAT_EQ(d->m_fHealth, 0.0f);
      EXPECT_TRUE(d->m_bKilled);
      EXPECT_EQ(state(d), S_CINEMA);
      EXPECT_EQ(d->poGetBeam(), nullptr);
      // One more step after death shows that the cinema state holds and lets the idle clip start
      // before it is checked.
      stepBoss(d);
    });
    EXPECT_EQ(state(d), S_CINEMA) << "a dead boss idles there";
    // Beaten while exhausted he idles slumped, from the table of that phase.
    EXPECT_STREQ(d->m_modelInstance.szAnimation_GetAnimationCurrent(0),
                 c.ePhase == CDrevlin::ePhase_Exhausted ? "idle_exhausted_01" : "idle_combat_01");
    EXPECT_EQ(warnings.find("animation invalid"), std::string::npos) << warnings;
    deleteActor(d);
  }
}

TEST_F(DrevlinTest, TheControlMethodChoosesByHealthAndPhase) {
  // Health is asked before phase: the first row is exhausted as well as dead and must still end in
  // S_CINEMA.
  const struct {
    const char* szCase;
    float fHealth;
    CDrevlin::EPhase ePhase;
    EState eTo;
  } cases[] = {
      {"dead", 0.0f, CDrevlin::ePhase_Exhausted, S_CINEMA},
      {"exhausted", 500.0f, CDrevlin::ePhase_Exhausted, S_EXHAUSTED},
      {"wounded, first time", 500.0f, CDrevlin::ePhase_Wounded, S_AI_SUMMON},
      {"basic", 500.0f, CDrevlin::ePhase_Basic, S_AI},
      {"angry", 500.0f, CDrevlin::ePhase_Angry, S_AI},
  };
  // The flag belongs to the game and not to the boss, so it is saved here and put back after the
  // loop.
  const bool bAllowed = m_poGame->m_bAllowHeroControls;
  m_poGame->m_bAllowHeroControls = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CDrevlin* d = fightingBoss(S_AI_IDLE);
    d->m_fHealth = c.fHealth;
    d->vPhaseSetup(c.ePhase);
    // A second decision in the frame takes the brain's default action (Idle): the test
    // sees S_AI's choice without the draw.
    d->m_nLastDecisionFrame = gFrameNumber;
    d->bProcessEvent(E_CONTROLMETHOD, nullptr);
    // S_AI passes on at once to the action it picks, so rows expecting S_AI are seen as S_AI_IDLE.
    EXPECT_EQ(state(d), c.eTo == S_AI ? S_AI_IDLE : c.eTo);
    deleteActor(d);
  }
  m_poGame->m_bAllowHeroControls = bAllowed;
}

// ---- Exhaustion, wound and summon ------------------------------------------------------------------

TEST_F(DrevlinTest, TheExhaustionCoolsDownIntoTheBasicPhaseAndUsesItsOwnTable) {
  CDrevlin::sGVar_oDrevlin.fExhausted_CoolDown = 0.5f;
  CDrevlin* d = bossIn(S_EXHAUSTED);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Exhausted);
  // Clip 114 is not among the thirty ids of the normal table, so playing it already shows that the
  // exhausted table is in use.
  EXPECT_EQ(playing(d), 114);
  // Id 71 exists in both tables with different clips, which makes it the probe for the swap here
  // and for the swap back below.
  EXPECT_STREQ(d->m_modelInstance.szAnimation_GetByEnum(71), "dmg_exhausted_body_01");
  EXPECT_EQ(d->m_modelInstance.szAnimation_GetByEnum(0), nullptr) << "the exhausted table has no combat idle";
  // The cool-down takes 15 frames at 0.5 seconds; 20 is the limit should it never end.
  for (int i = 0; i < 20 && d->eGetPhase() == CDrevlin::ePhase_Exhausted; ++i) {
    frame(d);
    // The second half allows for the frame in which the phase has just ended.
    EXPECT_TRUE(state(d) == S_EXHAUSTED || d->eGetPhase() != CDrevlin::ePhase_Exhausted);
  }
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);
  // The table returns with the phase, checked before the next step lets him leave the exhausted
  // state.
  EXPECT_STREQ(d->m_modelInstance.szAnimation_GetByEnum(71), "dmg_combat_body_01");
  stepBoss(d);
  EXPECT_NE(state(d), S_EXHAUSTED);
}

TEST_F(DrevlinTest, TheWoundedBossIsUntouchableGuardedSummonsOnceAndCoolsDown) {
  CDrevlin::sGVar_oDrevlin.fWounded_CoolDown = 1.0f;
  CDrevlin* d = fightingBoss(S_EXHAUSTED);
  d->m_oEventCommand_Summon.setData("");
  // Counted beforehand so that only the field added by this wound is measured.
  const int nFieldsBefore = areasOf("CAreaOfEffect_DrevlinWounded");
  d->vPhaseSetup(CDrevlin::ePhase_Wounded);
  EXPECT_EQ(areasOf("CAreaOfEffect_DrevlinWounded"), nFieldsBefore + 1) << "the electric field";
  // Sends him to decide anew, as forcing the phase alone does not move the machine.
  d->m_poSM->s(S_CONTROLMETHOD);
  EXPECT_EQ(state(d), S_AI_SUMMON);
  EXPECT_EQ(playing(d), 116);
  // The target flags are refreshed in his frame, not by the phase change, so one frame must pass
  // before they are checked; the same holds when they return after the wound.
  frame(d);
  EXPECT_FALSE(d->bGetGameActorFlag(c_mGameActorFlag_Targetable));
  EXPECT_FALSE(d->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
  EXPECT_FALSE(d->bGetGameActorFlag(c_mGameActorFlag_TraverseTarget));
  EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_ShockOrb], 0);
  EXPECT_NE(d->m_anVFX[CDrevlin::eVFX_ShieldHand], 0);
  SDamageInfo blow = heroHit<CMeleeHarvik>(250.0f);
  d->getHurt(blow);
  // The wound lets nothing through: a blow of 250 leaves health at 1000 and does not interrupt the
  // summon.
  EXPECT_FLOAT_EQ(d->m_fHealth, 1000.0f);
  EXPECT_EQ(state(d), S_AI_SUMMON);
  runAnimation(d, 116);
  stepBoss(d);
  EXPECT_EQ(state(d), S_WOUNDED) << "summoned once: he waits behind his field";
  EXPECT_EQ(playing(d), 97);
  // One second of cool-down is 30 frames, with ten more allowed before the loop gives up.
  for (int i = 0; i < 40 && d->eGetPhase() == CDrevlin::ePhase_Wounded; ++i) frame(d);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);
  // Checked before another frame runs, so the effects must go with the phase itself.
  EXPECT_EQ(d->m_anVFX[CDrevlin::eVFX_ShockOrb], 0) << "released with the wound";
  EXPECT_EQ(d->m_anVFX[CDrevlin::eVFX_ShieldHand], 0);
  frame(d);
  EXPECT_TRUE(d->bGetGameActorFlag(c_mGameActorFlag_Targetable));
  // The next wound summons again; with the passive brain he never does.
  d->vPhaseSetup(CDrevlin::ePhase_Wounded);
  d->m_poSM->s(S_CONTROLMETHOD);
  EXPECT_EQ(state(d), S_AI_SUMMON);
  // He leaves the wound before the brain is changed, so that the next wound starts with the
  // passive brain already in place.
  d->vPhaseSetup(CDrevlin::ePhase_Basic);
  d->vBrainSet(2);
  d->vPhaseSetup(CDrevlin::ePhase_Wounded);
  d->m_poSM->m_eCurrentState = S_AI_IDLE;
  d->m_poSM->s(S_CONTROLMETHOD);
  EXPECT_EQ(state(d), S_WOUNDED);
}

TEST_F(DrevlinTest, TheSummonCallsItsEventOnTheShoutOnly) {
  // The script machine is restarted so that the summon begins from a fresh one.
  OstrelVirtualMachine::kill();
  OstrelVirtualMachine::init();
  CDrevlin* d = fightingBoss(S_EXHAUSTED);
  d->m_oEventCommand_Summon.setData("");
  d->vPhaseSetup(CDrevlin::ePhase_Wounded);
  d->m_poSM->s(S_CONTROLMETHOD);
  ASSERT_EQ(state(d), S_AI_SUMMON);
  // The mark is set on entering the summon and not on the shout, so it says that he has begun, not
  // that the event was called.
  EXPECT_TRUE(d->m_bSummoned);
  // Raised by hand, so the step meets a shout without the clip having to play to it.
  d->m_bShout = true;
  stepBoss(d);
  EXPECT_FALSE(d->m_bShout) << "the shout is taken even without a script call";
  // Taking the shout does not end the summon; he stays until the clip is over.
  EXPECT_EQ(state(d), S_AI_SUMMON);
}

// ---- Decisions -------------------------------------------------------------------------------------

TEST_F(DrevlinTest, EachAIActionSendsItsEventAndOthersGoToTheAICharacter) {
  // Action names match whatever their case, as the first two rows show; an unknown name and a null
  // one both end in idle.
  const struct {
    const char* szAction;
    EState eTo;
  } cases[] = {
      {"blockonly", S_AI_BLOCKONLY}, {"COUNTERONLY", S_AI_COUNTERONLY}, {"ManeuverOnly", S_AI_MANEUVERONLY},
      {"Move", S_AI_MOVE},           {"Shoot", S_AI_SHOOT},             {"Dance", S_AI_IDLE},
      {nullptr, S_AI_IDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szAction ? c.szAction : "(null)");
    CDrevlin* d = fightingBoss(S_AI);
    d->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
    // The target and a path with its key 500 units away are in place before the action is named,
    // so Move has somewhere to go and does not arrive at once.
    d->m_hActor_LinePath = CEntityHandle<CActor>(path({CVector(0, 0, 500)}));
    warnings([&] { d->vSetUpAIAction(c.szAction); });
    EXPECT_EQ(state(d), c.eTo);
    deleteActor(d);
  }
}

TEST_F(DrevlinTest, ACounterMissedInAnyWindowEndsInHisLunge) {
  // A boss who has not been set up is enough, since the animation table already answers at this
  // point.
  CDrevlin* d = boss();
  // The paired finishes after windows A, B and C.
  for (int eFinish : {23, 24, 25})
    EXPECT_STREQ(d->m_modelInstance.szAnimation_GetByEnum(eFinish), "atk_counter_fail") << eFinish;
}

TEST_F(DrevlinTest, HeIsCounterableByHisFlagAlone) {
  CDrevlin* d = fightingBoss(S_AI_IDLE);
  // Only this one bit is cleared and later set, so his other combat flags stay as set-up left
  // them.
  d->m_nCombatFlags &= ~CBCCharacter::kCombatFlagCounterable;
  EXPECT_FALSE(d->bCounterable(m_poHero));
  d->m_nCombatFlags |= CBCCharacter::kCombatFlagCounterable;
  EXPECT_TRUE(d->bCounterable(m_poHero)) << "no counter window, pairing or enmity is asked";
  // A null attacker gets the same answer as the hero, so the argument must not be needed for the
  // decision.
  EXPECT_TRUE(d->bCounterable(nullptr));
}

}  // namespace
