// The jet-boot boss: his class and page, his table resolved by each model instance, set-up
// with the two weak spots and its failures, the phases and their health, the damage rule,
// the control method's choices, the jet-boot crush with its weak-spot hits and crash, the
// heavy combo that moves him on, the range conditions; and the weak spot itself: the bone
// it follows, the hits it takes, and the aiming ray it answers.
#include "tests/game/enemies/KolrathFixture.h"

#include "collision/CollisionInfo.h"
#include "game/flow/DamageInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {


// Adds nothing to the fixture. The name of its own keeps these tests apart from KolrathCrushTest,
// which derives from the same fixture but also lists a shield and moves the hero away.
class KolrathTest : public CKolrathFixture {};

// ---- The class ---------------------------------------------------------------------------------------

TEST_F(KolrathTest, TheBossIsACreatableClassWithFourPropertiesHisMachineModelBrainsAndTable) {
  CEntityClassType& type = CKolrath::registryEntry();
  EXPECT_STREQ(type.getName(), "CKolrath");
  EXPECT_EQ(type.getParent(), &CAICharacter::registryEntry());
  EXPECT_EQ(type.getLatestVersion(), 1);
  // Counted against the parent class, so that a property added to CAICharacter does not break this
  // check. Only the four named in the loop below belong to the boss.
  EXPECT_EQ(type.getNumProperties(), CAICharacter::registryEntry().getNumProperties() + 4);
  for (const char* tag : {"m_oEventCommand_ComboStarted", "m_oEventCommand_ComboDone", "m_hActor_ComboTeleportMe",
                          "m_hActor_ComboTeleportHero"})
    EXPECT_NE(type.findPropertyByTag(tag), nullptr) << tag;
  EXPECT_STREQ(CShieldTarget::registryEntry().getName(), "CShieldTarget");
  EXPECT_EQ(CShieldTarget::registryEntry().getParent(), &CActor::registryEntry());

  CKolrath* k = boss();
  EXPECT_NE(dynamic_cast<SM_Kolrath*>(k->m_poSM), nullptr);
  EXPECT_STREQ(k->m_modelInstance.getModelName(), "characters\\enemies\\kolrath\\kolrath.dfm");
  EXPECT_EQ(k->m_nBrainSlotAtSetup, 0);
  // Slots 0 to 2 hold one brain for each of his three phases, since vBrainSet takes the phase
  // number as its slot. Slot 3 must answer null rather than read past them.
  for (int slot = 0; slot < 3; ++slot) EXPECT_NE(k->poGetBrain(slot), nullptr) << slot;
  EXPECT_EQ(k->poGetBrain(3), nullptr);
  EXPECT_EQ(k->m_eAwarenessTweakPage, -1) << "no awareness: he keeps the brain he is given";
  EXPECT_STREQ(k->m_szVFX_Stun, "Enemy\\Stun\\Stun_stars_Large.lxa");
  EXPECT_FALSE(k->bRemoveCharacterCollisionOnDeath());
  // An ASSERT, because the loop below reads 35 rows of the table and must not run past its end if
  // a row is removed.
  ASSERT_EQ(CKolrath::kAnimationLookupCount, 35);
  // The order is the table's own and not sorted: 87 stands between 77 and 78. A new or moved row
  // has to be entered here at the same place.
  const int order[35] = {0,  23, 24, 25, 26, 28, 67, 68, 69, 70, 71, 72, 73, 74,  75,  76,  77, 87,
                         78, 79, 80, 81, 82, 83, 84, 85, 90, 95, 96, 99, 113, 114, 117, 123, 124};
  for (int i = 0; i < 35; ++i) EXPECT_EQ(CKolrath::s_aoAnimationLookup[i].eAnimation, order[i]) << i;
}

TEST_F(KolrathTest, HisPageHoldsTheStandardSetThenHisOwnVariablesWithTheirDefaults) {
  const struct {
    const char* szLabel;
    float fDefault;
  } cases[] = {
      {"Health", 1000.0f},         {"DebugCylinderHeightNear", 1.0f}, {"AttackRangeNear", 10.0f},
      {"AttackRangeFar", 30.0f},   {"Dash_Lerp", 0.1f},               {"Exhausted_CoolDown", 10.0f},
      {"JetBootCrush_Range", 10.0f}, {"Move_Time", 2.5f},             {"Taunt_CoolDown", 5.0f},
      {"ShieldTargetRadius", 2.0f}, {"ShieldTargetOffsetZ", 0.0f},
  };
  CKolrath::sGVar_oKolrath = SKolrathTweaks();
  CKolrath::sGVar_oTweaks = SAICharacterTweaks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLabel);
    // The variable is looked up by its label but reads the static record, which was just reset to
    // its defaults. A renamed label therefore fails at the ASSERT, and a changed default at the
    // comparison below.
    CGlobalVariable* v = gGVars->findMember("Enemy_Kolrath", c.szLabel);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->getValue(), c.fDefault);
  }
  EXPECT_NE(gGVars->findMember("Enemy_Kolrath", "Debug"), nullptr);
  // A write by name must land in the record that the boss's code reads. The value does not leak
  // into other tests, because TearDown puts the saved record back.
  gGVars->set("Enemy_Kolrath", "AttackRangeNear", 4.0f, false);
  EXPECT_FLOAT_EQ(CKolrath::sGVar_oKolrath.fAttackRangeNear, 4.0f);
}

TEST_F(KolrathTest, EachModelInstanceResolvesTheTableAgainstItsOwnSkeleton) {
  // Both bosses live at once, and the second resolves the table after the first. If the result
  // were stored in the shared static table instead of in the model instance, the second would
  // overwrite the first's indices and the checks on a would fail.
  CKolrath* a = boss();
  CKolrath* b = boss("other.bfm");
  // Index 0 is the rest pose, so the first named animation is 1. The idle comes first in a's
  // skeleton and third in b's, giving 1 and 3; the taunt is 19 in a and 1 in b. Row 26 is 2 in
  // both. Rows 0, 77 and 87 share one animation. An animation that the skeleton lacks gives -1: 28
  // is missing from b only, 123 from both.
  const struct {
    int eAnimation;
    int nIndexA, nIndexB;  // skeleton indices (0 is the rest pose)
  } cases[] = {
      {0, 1, 3}, {77, 1, 3}, {87, 1, 3}, {26, 2, 2}, {117, 19, 1}, {28, 4, -1}, {123, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eAnimation);
    EXPECT_EQ(a->m_modelInstance.nAnimation_GetAnimationIndexByEnum(c.eAnimation), c.nIndexA);
    EXPECT_EQ(b->m_modelInstance.nAnimation_GetAnimationIndexByEnum(c.eAnimation), c.nIndexB);
  }
}

// ---- Set-up ----------------------------------------------------------------------------------------

TEST_F(KolrathTest, SetUpGivesTwoInactiveWeakSpotsOnTheBootsAndASecondSetUpRecyclesThem) {
  // Both values must be in the record before fightingBoss runs the set-up, because the spots are
  // checked straight after it with no frame in between.
  CKolrath::sGVar_oKolrath.fShieldTargetRadius = 1.5f;
  CKolrath::sGVar_oKolrath.fShieldTargetOffsetY = 0.5f;
  CKolrath* k = fightingBoss();
  EXPECT_EQ(k->nGetPhase(), 0);
  EXPECT_FLOAT_EQ(k->m_fHealth, 300.0f);
  EXPECT_EQ(k->m_eExhaustionMode, CKolrath::kExhaustionNone);
  const char* bones[2] = {"D_L_foot", "D_R_foot"};
  CShieldTarget* spots[2] = {k->poGetWeakSpot(0), k->poGetWeakSpot(1)};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(spots[i], nullptr);
    EXPECT_EQ(spots[i]->m_hOwner.ptr(), k);
    EXPECT_EQ(spots[i]->m_pfnHurtCallback, &CKolrath::vShieldTargetHurtCallback);
    EXPECT_STREQ(spots[i]->m_szBone, bones[i]);
    EXPECT_FLOAT_EQ(spots[i]->m_vecOffset.y, 0.5f);
    // The radius is a half extent around the spot's own origin: 1.5 gives a box from -1.5 to 1.5.
    // One upper and one lower side are checked, on different axes.
    EXPECT_FLOAT_EQ(spots[i]->getBoundingBox().max.x, 1.5f);
    EXPECT_FLOAT_EQ(spots[i]->getBoundingBox().min.z, -1.5f);
    EXPECT_FALSE(spots[i]->bActive());
    // Inactive means that both flags are clear, so the spot neither collides nor asks to be
    // processed. The dynamic flag checked next stays set all the same.
    EXPECT_EQ(spots[i]->getActorFlags() & (CActorBase::kFlagCollides | CActorBase::kFlagMayProcess), 0u);
    EXPECT_NE(spots[i]->getActorFlags() & CActorBase::kFlagDynamic, 0u);
  }
  EXPECT_NE(spots[0], spots[1]);
  DynamicString error;
  CStrList setupWarnings;
  bool bSetUp = false;
  warnings([&] { bSetUp = k->setup(error, setupWarnings); });
  ASSERT_TRUE(bSetUp) << static_cast<const char*>(error);
  // The earlier pair went back to the recycler and came out again for the new one.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(k->poGetWeakSpot(i) == spots[0] || k->poGetWeakSpot(i) == spots[1]);
}

TEST_F(KolrathTest, SetUpFailsWithItsErrorWhenAnEffectOrAnEventBindingIsMissing) {
  // The first three rows take away one effect file each. The last takes none, so there the error
  // has to come from the event binding. The final column is a piece of text that the error must
  // contain, so that a failure for another reason does not pass.
  const struct {
    const char* szCase;
    const char* szRemoved;  // an effect file, or null
    const char* szComboStarted;
    const char* szNamed;
  } cases[] = {
      {"no jet flame", "fx/Characters/Kolrath/Jet2.lxb", "", "Jet2"},
      {"no second head damage", "fx/Characters/Kolrath/Damaged2.lxb", "", "Damaged2"},
      {"no large stun stars", "fx/Enemy/Stun/Stun_stars_Large.lxb", "", "Stun_stars_Large"},
      {"a combo event bound to a constant", nullptr, "true", "constants"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // The effect manager is shut down before the files go and started again afterwards, so that
    // set-up meets the disc as it stands in this case and not effects left from the case before.
    gLumivex.kill();
    // Without the placeholder a missing effect is an error, not a warning.
    m_disc.remove("fx/placeholder.lxb");
    if (c.szRemoved) m_disc.remove(c.szRemoved);
    gLumivex.init();
    CKolrath* k = boss();
    k->m_oEventCommand_ComboStarted.setData(c.szComboStarted);
    DynamicString error;
    CStrList setupWarnings;
    // Starts as true, so the check below fails if the set-up call never writes its result.
    bool bSetUp = true;
    warnings([&] { bSetUp = k->setup(error, setupWarnings); });
    EXPECT_FALSE(bSetUp);
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.szNamed), std::string::npos)
        << static_cast<const char*>(error);
    EXPECT_EQ(k->poGetWeakSpot(0), nullptr) << "no weak spot before the caches pass";
    // The files go back before the next case, since each row is meant to miss only its own effect.
    // The boss is deleted as well, so the cases do not pile up in the world.
    if (c.szRemoved) m_disc.write(c.szRemoved, writeEffectFile(plainLxbEffect()));
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    deleteActor(k);
  }
}

// ---- Phases and damage ---------------------------------------------------------------------------------

TEST_F(KolrathTest, EachPhasesBrainStartsHimAtItsShareOfHisHealth) {
  CKolrath* k = fightingBoss();
  // Health is set from the phase and not lowered from what is left. With 300 in full, phase n
  // starts at 300 * (3 - n) / 3, which gives 300, 200 and 100. Going from phase 2 back to phase 0
  // lifts him from 100 to 300.
  const struct {
    int nPhase;
    float fHealth;
  } cases[] = {{1, 200.0f}, {2, 100.0f}, {0, 300.0f}, {2, 100.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nPhase);
    k->vBrainSet(c.nPhase);
    EXPECT_EQ(k->nGetPhase(), c.nPhase);
    EXPECT_FLOAT_EQ(k->m_fHealth, c.fHealth);
  }
}

TEST_F(KolrathTest, OnlyANonShieldHitOfTheHeroOnTheExhaustedBossCountsAndTheLastPhaseDies) {
  CKolrath* k = fightingBoss(S_EXHAUSTED);
  CShield* shield = new CShield;
  m_poGame->addActorToList(shield);
  CAIFightGrunt* other = grunt();
  // Mode 0 is not exhausted, 1 exhausted and 2 cooled down. Each blow comes in with 75 damage and
  // E_HURT. A refused blow leaves with 0 and no event. In phases 0 and 1 a counted blow also does
  // 0 damage, but its event becomes the heavy combo. In phase 2 the damage becomes 100, all the
  // health that phase starts with, so the blow kills whatever its own strength.
  const struct {
    const char* szCase;
    int eMode, nPhase;
    CActor* poAttacker;
    CActor* poWeapon;
    float fDamage;
    EEvent eEvent;
  } cases[] = {
      {"the hero's blow, not exhausted", 0, 0, m_poHero, nullptr, 0.0f, CAICharacter::kNoEvent},
      {"the hero's blow, cooled down", 2, 1, m_poHero, nullptr, 0.0f, CAICharacter::kNoEvent},
      {"the hero's shield, exhausted", 1, 0, m_poHero, shield, 0.0f, CAICharacter::kNoEvent},
      {"another's blow, exhausted", 1, 0, other, nullptr, 0.0f, CAICharacter::kNoEvent},
      {"nobody's blow, exhausted", 1, 0, nullptr, nullptr, 0.0f, CAICharacter::kNoEvent},
      {"the hero's blow, exhausted, phase 0", 1, 0, m_poHero, nullptr, 0.0f, E_AI_HEAVYCOMBO},
      {"the hero's blow, exhausted, phase 1", 1, 1, m_poHero, nullptr, 0.0f, E_AI_HEAVYCOMBO},
      {"the hero's blow, exhausted, phase 2", 1, 2, m_poHero, nullptr, 100.0f, CAICharacter::kNoEvent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // The phase comes first because it also fills the health, and the 100 expected in the last row
    // is the health of phase 2.
    k->vBrainSet(c.nPhase);
    k->m_eExhaustionMode = c.eMode;
    float fDamage = 75.0f;
    EDamageType eType = eDamageGeneric;
    EEvent eEvent = E_HURT;
    bool bNotify = true;
    k->vAdjustHurtValues(fDamage, eType, eEvent, bNotify, hit(eDamageGeneric, 75.0f, c.poAttacker, c.poWeapon), false);
    EXPECT_FLOAT_EQ(fDamage, c.fDamage);
    EXPECT_EQ(eEvent, c.eEvent);
  }
  // Through the whole damage road: a blow off exhaustion leaves health and machine alone.
  k->vBrainSet(0);
  k->m_eExhaustionMode = 0;
  k->m_poSM->m_eCurrentState = S_CONTROLMETHOD;
  // 500 damage is more than his 300 health, so a blow that slipped past the rule would show at
  // once in the health as well as in the state.
  SDamageInfo blow = hit(eDamageKnockdownKill, 500.0f, m_poHero);
  k->getHurt(blow);
  EXPECT_FLOAT_EQ(k->m_fHealth, 300.0f);
  EXPECT_EQ(state(k), S_CONTROLMETHOD);
}

TEST_F(KolrathTest, TheControlMethodChoosesByHealthAndExhaustion) {
  // The rows show the order of the choices. The dead boss is also exhausted with his start played,
  // and still goes to S_CINEMA, so health is looked at first. Between the two exhausted rows only
  // the played flag differs, and it decides whether the start animation is still due.
  const struct {
    const char* szCase;
    float fHealth;
    int eMode;
    bool bStartPlayed;
    EState eTo;
  } cases[] = {
      {"dead", 0.0f, 1, true, S_CINEMA},
      {"exhausted, start played (a crash)", 300.0f, 1, true, S_EXHAUSTED},
      {"exhausted another way", 300.0f, 1, false, S_EXHAUSTEDSTART},
      {"cooled down", 300.0f, 2, false, S_RECOVER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CKolrath* k = fightingBoss(S_AI_IDLE);
    k->m_fHealth = c.fHealth;
    k->m_eExhaustionMode = c.eMode;
    k->m_bExhaustedStartPlayed = c.bStartPlayed;
    k->bProcessEvent(E_CONTROLMETHOD, nullptr);
    EXPECT_EQ(state(k), c.eTo);
    deleteActor(k);
  }
}

TEST_F(KolrathTest, TheExhaustionCoolsDownAndTheRecoveryReturnsHimToTheFight) {
  // At 1/30 s a frame, 14 frames make about 0.47 s, still under the 0.5 s cool-down, and 17 make
  // about 0.57 s. The 15th frame would fall right on the limit, where rounding decides, so the
  // checks keep to either side of it.
  CKolrath::sGVar_oKolrath.fExhausted_CoolDown = 0.5f;
  CKolrath* k = fightingBoss(S_EXHAUSTED);
  k->m_eExhaustionMode = CKolrath::kExhaustionExhausted;
  k->m_fExhaustionTimer = 0.0f;
  for (int i = 0; i < 14; ++i) k->process(1.0f / 30.0f);
  EXPECT_EQ(k->m_eExhaustionMode, CKolrath::kExhaustionExhausted);
  for (int i = 0; i < 3; ++i) k->process(1.0f / 30.0f);
  EXPECT_EQ(k->m_eExhaustionMode, CKolrath::kExhaustionCooled);
  // S_EXHAUSTED completes into S_RECOVER, whose end brings him back to mode 0.
  k->m_poSM->m_eCurrentState = S_EXHAUSTED;
  stepBoss(k);
  EXPECT_EQ(state(k), S_RECOVER);
  runAnimation(k, 95);
  // runAnimation stops as soon as the recovery is left or has ended. The extra step gives the
  // machine one more frame to act on that end.
  stepBoss(k);
  EXPECT_NE(state(k), S_RECOVER);
  EXPECT_EQ(k->m_eExhaustionMode, CKolrath::kExhaustionNone);
}

TEST_F(KolrathTest, EachAIActionSendsItsEventAndOthersGoToTheAICharacter) {
  // The mixed spellings show that case does not matter: DASH and jetbootcrush are both found. A
  // name the boss does not know, or a null one, ends in S_AI_IDLE.
  const struct {
    const char* szAction;
    EState eTo;
  } cases[] = {
      {"move", S_AI_MOVE},           {"DASH", S_AI_DASH},
      {"GroundPound", S_AI_GROUNDPOUND}, {"jetbootcrush", S_AI_JETBOOTCRUSH},
      {"SonicCannon", S_AI_SONICCANNON}, {"Aim", S_AI_AIM},
      {"Dance", S_AI_IDLE},           {nullptr, S_AI_IDLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szAction ? c.szAction : "(null)");
    CKolrath* k = fightingBoss(S_AI);
    k->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
    k->vSetUpAIAction(c.szAction);
    EXPECT_EQ(state(k), c.eTo);
    deleteActor(k);
  }
}

TEST_F(KolrathTest, RangeConditionsSplitTheGroundDistanceAndRefuseOtherClassesAndNoTarget) {
  CKolrath* k = fightingBoss();
  // The boss stands at (0, 0, 20), with the default limits 10 and 30. Near is below 10, mid from
  // 10 up to but not including 30, and far from 30 on, so exactly one condition holds in each row.
  // Height is left out: the second target is about 51 away in space, but 10 on the ground, and
  // counts as mid.
  const struct {
    CVector at;
    bool bNear, bMid, bFar;
  } cases[] = {
      {CVector(0, 0, 29), true, false, false},   // 9 feet
      {CVector(0, 50, 30), false, true, false},  // 10 feet on the ground, far above
      {CVector(29.9f, 0, 20), false, true, false},
      {CVector(30, 0, 20), false, false, true},
  };
  CAIFightGrunt* target = grunt();
  for (const auto& c : cases) {
    target->setWorldPosition(c.at);
    EXPECT_EQ(CKolrath::bAIConditionKolrathRangeNear(k, target), c.bNear);
    EXPECT_EQ(CKolrath::bAIConditionKolrathRangeMid(k, target), c.bMid);
    EXPECT_EQ(CKolrath::bAIConditionKolrathRangeFar(k, target), c.bFar);
  }
  // A refusal returns false and prints a warning naming the condition. A null actor gets the same
  // message as one of another class, while a null target has its own.
  std::string printed = warnings([&] {
    EXPECT_FALSE(CKolrath::bAIConditionKolrathRangeFar(target, k));
    EXPECT_FALSE(CKolrath::bAIConditionKolrathRangeFar(k, nullptr));
    EXPECT_FALSE(CKolrath::bAIConditionKolrathRangeNear(nullptr, k));
  });
  EXPECT_NE(printed.find("CKolrath::bAIConditionKolrathRangeFar: poActor not Kolrath"), std::string::npos) << printed;
  EXPECT_NE(printed.find("CKolrath::bAIConditionKolrathRangeFar: poTestActor NULL"), std::string::npos) << printed;
  EXPECT_NE(printed.find("CKolrath::bAIConditionKolrathRangeNear: poActor not Kolrath"), std::string::npos) << printed;
}

TEST_F(KolrathTest, TheBossIsAShieldTargetByTheAICharactersRuleExceptDuringTheCrush) {
  const struct {
    EState eState;
    bool bTarget;
  } cases[] = {
      {S_AI_IDLE, true}, {S_AI_JETBOOTCRUSH, false}, {S_CINEMA, false}, {S_EXHAUSTED, true}, {S_AI_DASH, true},
  };
  CKolrath* k = fightingBoss(S_AI_IDLE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eState);
    k->m_poSM->m_eCurrentState = c.eState;
    // The flag is worked out afresh from the state at each call. The rows run on one boss so that
    // it has to go from true to false and back to true.
    k->vDetermineTargetable();
    EXPECT_EQ(k->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget), c.bTarget);
  }
}

TEST_F(KolrathTest, HeTauntsTheBusyHeroOnlyAfterTheCoolDownAndNeverDuringAPairedMove) {
  // The machine is dereferenced from here on, so a hero without one must stop the test instead of
  // crashing it.
  ASSERT_NE(m_poHero->poGetSM(), nullptr);
  const EState eHeroBefore = m_poHero->poGetSM()->m_eCurrentState;
  CKolrath::sGVar_oKolrath.fTaunt_CoolDown = 5.0f;
  // The first row meets every condition, and each later row changes just one of them, so a false
  // answer points to that condition alone. A timer at 0 means that the cool-down is over.
  const struct {
    const char* szCase;
    bool bBusy;
    EState eHero;
    float fTimer;
    EState eBoss;
    bool bTaunts;
  } cases[] = {
      {"busy hero, cool-down over", true, S_CONTROLMETHOD, 0.0f, S_AI_IDLE, true},
      {"hero not busy", false, S_CONTROLMETHOD, 0.0f, S_AI_IDLE, false},
      {"hero in a paired move", true, S_SYNC, 0.0f, S_AI_IDLE, false},
      {"cool-down running", true, S_CONTROLMETHOD, 1.0f, S_AI_IDLE, false},
      {"a state without the taunt", true, S_CONTROLMETHOD, 0.0f, S_AI_DASH, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    queue().vSetOwnerBusy(m_poHero, c.bBusy);
    m_poHero->poGetSM()->m_eCurrentState = c.eHero;
    CKolrath* k = fightingBoss(c.eBoss);
    k->m_fKolrathTauntTimer = c.fTimer;
    EXPECT_EQ(k->bMayTaunt(), c.bTaunts);
    deleteActor(k);
  }
  queue().vSetOwnerBusy(m_poHero, false);
  m_poHero->poGetSM()->m_eCurrentState = eHeroBefore;
}

// ---- The jet-boot crush and the heavy combo ------------------------------------------------------

class KolrathCrushTest : public CKolrathFixture {
 protected:
  // A boss in his crush, flying with both weak spots active; the hero far away.
  CKolrath* flyingBoss() {
    // Ten seconds of air time keep the flight from ending in the stomp while a test is still
    // landing its hits.
    CKolrath::sGVar_oKolrath.fJetBootCrush_MaxAirTime = 10.0f;
    CKolrath* k = fightingBoss(S_AI);
    k->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
    k->bProcessEvent(E_AI_JETBOOTCRUSH, nullptr);
    EXPECT_EQ(state(k), S_AI_JETBOOTCRUSH);
    EXPECT_EQ(playing(k), 78);
    k->m_bShout = true;  // the start animation's shout lights the jets
    stepBoss(k);
    EXPECT_TRUE(k->poGetWeakSpot(0)->bActive());
    EXPECT_TRUE(k->poGetWeakSpot(1)->bActive());
    // The flag is raised by hand first, so that finding it false afterwards proves that
    // vDetermineTargetable cleared it.
    k->vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, true);
    k->vDetermineTargetable();
    EXPECT_FALSE(k->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget)) << "only the weak spots during the crush";
    runAnimation(k, 78);
    EXPECT_EQ(playing(k), 79);
    return k;
  }
  // Strikes the spot itself, not the boss. The hit reaches him through the callback his set-up
  // gave the spot, so the spot has to be active and the boss in his crush for it to count. The
  // weapon is the shield because the spot refuses anything else.
  void hitSpot(CKolrath* k, int i) {
    SDamageInfo strike = hit(eDamageKnockdown, 10.0f, m_poHero, m_poShield);
    EXPECT_TRUE(k->poGetWeakSpot(i)->getHurt(strike));
  }
  // The base set-up runs first because it provides the game and the hero used here. The hero ends
  // up 180 from where the boss starts, at z 20.
  void SetUp() override {
    CKolrathFixture::SetUp();
    m_poShield = new CShield;
    m_poGame->addActorToList(m_poShield);
    placeHero(CVector(0, 0, 200));
  }
  // Made anew by SetUp for each test and put on the game's actor list, so no test deletes it.
  CShield* m_poShield = nullptr;
};

TEST_F(KolrathCrushTest, OneBootHitFliesOnWithOneFlameAndTheSecondCrashesHimIntoExhaustion) {
  CKolrath* k = flyingBoss();
  hitSpot(k, 0);
  EXPECT_FALSE(k->poGetWeakSpot(0)->bActive()) << "the boot hit is switched off";
  EXPECT_TRUE(k->poGetWeakSpot(1)->bActive());
  stepBoss(k);
  EXPECT_EQ(playing(k), 82) << "the left thruster's hit";
  runAnimation(k, 82);
  EXPECT_EQ(playing(k), 83) << "flying on one boot";
  EXPECT_EQ(state(k), S_AI_JETBOOTCRUSH);
  hitSpot(k, 1);
  // The flag is set within the hit itself, while the animation changes only when the machine is
  // next updated. That is why a step stands between this check and the crash.
  EXPECT_TRUE(k->m_bBothBootsHit);
  stepBoss(k);
  EXPECT_EQ(playing(k), 81) << "the crash, the next frame";
  runAnimation(k, 81);
  stepBoss(k);
  EXPECT_EQ(k->m_eExhaustionMode, CKolrath::kExhaustionExhausted);
  EXPECT_EQ(state(k), S_EXHAUSTED) << "a crash skips the exhausted start";
  EXPECT_FALSE(k->poGetWeakSpot(1)->bActive()) << "leaving the crush switches the spots off";
}

// The flight carries him: its speed goes into the extra velocity that his body's motor
// follows this frame (as a chase's does), toward where he faces.
TEST_F(KolrathCrushTest, TheFlightDrivesHisBodyForwardAtTheCrushSpeed) {
  CKolrath::sGVar_oKolrath.fJetBootCrush_Speed = 7.0f;
  CKolrath* k = flyingBoss();
  // Cleared so that the value measured comes from the one step below and not from earlier frames.
  // A length equal to the crush speed also shows that next to nothing goes into the vertical.
  k->m_vecExtraVelocity = CVector(0.0f, 0.0f, 0.0f);
  stepBoss(k);
  ASSERT_EQ(playing(k), 79) << "still in the air";
  const CVector forward = k->vecGetForwardXZ();
  EXPECT_NEAR(k->m_vecExtraVelocity.x, forward.x * 7.0f, 1e-4f);
  EXPECT_NEAR(k->m_vecExtraVelocity.z, forward.z * 7.0f, 1e-4f);
  EXPECT_NEAR(k->m_vecExtraVelocity.length(), 7.0f, 1e-4f);
}

TEST_F(KolrathCrushTest, EitherBootFirstAndTheFlightEndsInTheStompWithoutHits) {
  {
    CKolrath* k = flyingBoss();
    hitSpot(k, 1);
    stepBoss(k);
    EXPECT_EQ(playing(k), 84) << "the right thruster's hit";
    // The second hit lands while the first boot's hit animation is still playing. The crash has to
    // cut in there, without waiting for the flight on one boot.
    hitSpot(k, 0);
    stepBoss(k);
    EXPECT_EQ(playing(k), 81);
    deleteActor(k);
  }
  // 0.2 s is 6 frames, so the 8 steps below carry him past the end of the air time. flyingBoss is
  // not used here because it would set the time back to 10 s.
  CKolrath::sGVar_oKolrath.fJetBootCrush_MaxAirTime = 0.2f;
  CKolrath* k = fightingBoss(S_AI);
  k->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
  k->bProcessEvent(E_AI_JETBOOTCRUSH, nullptr);
  runAnimation(k, 78);
  for (int i = 0; i < 8; ++i) stepBoss(k);
  EXPECT_EQ(playing(k), 80) << "the air time is over: the stomp";
  runAnimation(k, 80);
  stepBoss(k);
  EXPECT_NE(state(k), S_AI_JETBOOTCRUSH);
  EXPECT_EQ(k->m_eExhaustionMode, CKolrath::kExhaustionNone);
}

TEST_F(KolrathCrushTest, WeakSpotHitsOutsideTheCrushOrForAnotherClassAreReportedAndIgnored) {
  CKolrath* k = fightingBoss(S_AI_IDLE);
  CShieldTarget* spot = k->poGetWeakSpot(0);
  // The callback is static and takes any actor, so it must check for itself who is passed. The
  // first call has the right boss in the wrong state, the second an actor of another class.
  // Neither may count a hit.
  std::string printed = warnings([&] {
    CKolrath::vShieldTargetHurtCallback(k, spot);
    CKolrath::vShieldTargetHurtCallback(grunt(), spot);
  });
  EXPECT_EQ(k->m_nBootHitCount, 0);
  EXPECT_NE(printed.find("CKolrath::vShieldTargetHurt: not in JetBootCrush state"), std::string::npos) << printed;
  EXPECT_NE(printed.find("CKolrath::vShieldTargetHurtCallback: poThis not CKolrath"), std::string::npos) << printed;
}

TEST_F(KolrathCrushTest, TheHeavyComboMovesHimToTheNextPhaseWithItsHealthAndHeadDamage) {
  const struct {
    int nPhase;
    float fHealthAfter;
  } cases[] = {{0, 200.0f}, {1, 100.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nPhase);
    CKolrath* k = fightingBoss(S_EXHAUSTED);
    k->vBrainSet(c.nPhase);
    k->m_eExhaustionMode = CKolrath::kExhaustionExhausted;
    SDamageInfo blow = hit(eDamageGeneric, 10.0f, m_poHero);
    // The blow goes through the damage rule, which turns it into the heavy combo's event, so the
    // state has changed before any frame is stepped. Its 10 damage is dropped: from 300 he goes to
    // 200, the health of phase 1, and not to 290.
    k->getHurt(blow);
    EXPECT_EQ(state(k), S_AI_HEAVYCOMBO);
    EXPECT_EQ(k->m_eExhaustionMode, CKolrath::kExhaustionNone) << "mode 0 as the combo starts";
    EXPECT_EQ(playing(k), 26);
    runAnimation(k, 26);
    // The phase moves on only when the combo's animation has ended. The control method then finds
    // him cooled down and sends him to S_RECOVER.
    stepBoss(k);
    EXPECT_EQ(k->nGetPhase(), c.nPhase + 1);
    EXPECT_FLOAT_EQ(k->m_fHealth, c.fHealthAfter);
    EXPECT_NE(k->m_nVFX_HeadDamage, 0);
    EXPECT_EQ(state(k), S_RECOVER) << "cooled down: he gets up";
    deleteActor(k);
  }
}

TEST_F(KolrathCrushTest, InTheLastPhaseTheBlowKillsAndTheNextControlMethodHandsHimToTheScript) {
  CKolrath* k = fightingBoss(S_EXHAUSTED);
  k->vBrainSet(2);
  k->m_eExhaustionMode = CKolrath::kExhaustionExhausted;
  SDamageInfo blow = hit(eDamageGeneric, 10.0f, m_poHero);
  k->getHurt(blow);
  EXPECT_FLOAT_EQ(k->m_fHealth, 0.0f);
  EXPECT_EQ(state(k), S_EXHAUSTED) << "no event: he lies until the exhaustion ends";
  // Set by hand because stepBoss runs the animation and the machine but not process(), and the
  // cool-down is counted in process().
  k->m_eExhaustionMode = CKolrath::kExhaustionCooled;
  stepBoss(k);
  // Leaving the exhaustion leads to the recovery even at zero health. Only the control method
  // after it looks at the health and chooses S_CINEMA.
  EXPECT_EQ(state(k), S_RECOVER);
  runAnimation(k, 95);
  stepBoss(k);
  EXPECT_EQ(state(k), S_CINEMA);
}

// ---- The weak spot ----------------------------------------------------------------------------------

TEST_F(KolrathCrushTest, TheWeakSpotTakesOnlyTheShieldWhileActiveAndAGoneOwnerSilencesIt) {
  // The boss is put straight into the crush, since he ignores weak-spot hits in any other state
  // and the count would stay at 0.
  CKolrath* k = fightingBoss(S_AI_JETBOOTCRUSH);
  CShieldTarget* spot = k->poGetWeakSpot(0);
  const struct {
    const char* szCase;
    bool bActive;
    CActor* poWeapon;
    bool bTaken;
  } cases[] = {
      {"inactive, the shield", false, m_poShield, false},
      {"active, no weapon", true, nullptr, false},
      {"active, another weapon", true, grunt(), false},
      {"active, the shield", true, m_poShield, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    k->m_nBootHitCount = 0;
    // Set again for every row, because a hit that counts switches the spot off.
    CKolrath::vWeakSpotActivate(spot, c.bActive);
    SDamageInfo strike = hit(eDamageKnockdown, 10.0f, m_poHero, c.poWeapon);
    EXPECT_EQ(spot->getHurt(strike), c.bTaken);
    EXPECT_EQ(k->m_nBootHitCount, c.bTaken ? 1 : 0);
  }
  // The owner gone: no callback, no collision, but the shield still counts the hit.
  CKolrath::vWeakSpotActivate(spot, true);
  spot->m_hOwner = CEntityHandle<CActor>();
  k->m_nBootHitCount = 0;
  SDamageInfo strike = hit(eDamageKnockdown, 10.0f, m_poHero, m_poShield);
  EXPECT_TRUE(spot->getHurt(strike));
  EXPECT_EQ(k->m_nBootHitCount, 0);
  // Activating the spot had turned its collision on. Without an owner to follow, the next
  // process() turns it off again, so nothing is left to hit in the air.
  spot->process(1.0f / 30.0f);
  EXPECT_EQ(spot->getActorFlags() & CActorBase::kFlagCollides, 0u);
}

TEST_F(KolrathCrushTest, TheAimingRayFindsTheWeakSpotOnlyDuringTheAimedThrow) {
  ASSERT_NE(m_poHero->poGetSM(), nullptr);
  const EState eHeroBefore = m_poHero->poGetSM()->m_eCurrentState;
  CKolrath* k = fightingBoss(S_AI_JETBOOTCRUSH);
  CShieldTarget* spot = k->poGetWeakSpot(0);
  CKolrath::vWeakSpotActivate(spot, true);
  // One process() puts the spot on its bone. Reading the position before it would aim the rays at
  // a stale place.
  spot->process(1.0f / 30.0f);
  const CVector at = spot->getWorldPosition();
  const struct {
    const char* szCase;
    EState eHero;
    int nPurpose;
    bool bActive;
    bool bFound;
  } cases[] = {
      {"aimed throw, general ray", S_SHIELDFOCUS, 0, true, true},
      {"aimed throw, inactive", S_SHIELDFOCUS, 0, false, false},
      {"aimed throw, a weapon query", S_SHIELDFOCUS, 2, true, false},
      {"standing", S_CONTROLMETHOD, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    m_poHero->poGetSM()->m_eCurrentState = c.eHero;
    CKolrath::vWeakSpotActivate(spot, c.bActive);
    // A new query for each row, so that no hit is carried over. The ray runs 10 to each side of
    // the centre along z, well beyond the default radius of 2, so a miss can only come from the
    // spot's own rules.
    CCollisionInfo ray;
    ray.setDefaults();
    ray.setupRay(at + CVector(0, 0, -10), at + CVector(0, 0, 10));
    ray.m_nPurpose = c.nPurpose;
    EXPECT_EQ(spot->collideWithMe(ray), c.bFound);
  }
  m_poHero->poGetSM()->m_eCurrentState = eHeroBefore;
}

TEST_F(KolrathCrushTest, TheWeakSpotSitsOnItsBoneWithTheOffsetInTheOwnersFrame) {
  CKolrath* k = fightingBoss(S_AI_JETBOOTCRUSH);
  CShieldTarget* spot = k->poGetWeakSpot(1);
  CKolrath::vWeakSpotActivate(spot, true);
  // Three headings, about 0, 90 and 180 degrees. An offset added in world axes would agree with
  // his forward direction in one of them at most.
  for (float heading : {0.0f, 1.5707963f, 3.14159265f}) {
    SCOPED_TRACE(heading);
    const CEulerAngles facing(0.0f, heading, 0.0f);
    k->setPosEulerAngles(nullptr, &facing);
    // The position without an offset is measured anew at each heading, because the bone may move
    // as he turns. Taking it away leaves only the offset, and one unit along the offset's x must
    // equal the owner's forward direction.
    spot->m_vecOffset = CVector(0, 0, 0);
    spot->process(0.0f);
    const CVector onBone = spot->getWorldPosition();
    spot->m_vecOffset = CVector(1, 0, 0);
    spot->process(0.0f);
    const CVector ahead = spot->getWorldPosition() - onBone;
    const CVector forward = k->vecGetForward();
    EXPECT_NEAR(ahead.x, forward.x, 1e-4f);
    EXPECT_NEAR(ahead.y, forward.y, 1e-4f);
    EXPECT_NEAR(ahead.z, forward.z, 1e-4f);
  }
}

}  // namespace

// ---- His whole fight ----------------------------------------------------------------------------------

TEST_F(KolrathCrushTest, ThreeCrushesBroughtDownByTheShieldAndThreeHeavyCombosTakeHimThroughHisPhasesToTheScript) {
  CKolrath::sGVar_oKolrath.fJetBootCrush_MaxAirTime = 10.0f;
  CKolrath* k = fightingBoss(S_AI);
  // Steps until the state is reached or the frames run out, and returns the state he is in, so
  // that a failure prints where he got stuck. The 120 frames used below are 4 s, while each
  // animation lasts one second.
  auto stepUntil = [&](EState eState, int nFrames) {
    for (int i = 0; i < nFrames && state(k) != eState; ++i) stepBoss(k);
    return state(k);
  };
  const float afHealthAtPhase[] = {300.0f, 200.0f, 100.0f};
  for (int nPhase = 0; nPhase < 3; ++nPhase) {
    SCOPED_TRACE(nPhase);
    EXPECT_EQ(k->nGetPhase(), nPhase);
    EXPECT_FLOAT_EQ(k->m_fHealth, afHealthAtPhase[nPhase]);
    // His brain picks the crush; the shield takes both boots out of the air.
    k->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
    ASSERT_TRUE(k->bProcessEvent(E_AI_JETBOOTCRUSH, nullptr));
    // The last crush switched both spots off, so the shout is needed in every round. Without it
    // they stay inactive and refuse the shield.
    k->m_bShout = true;
    stepBoss(k);
    runAnimation(k, 78);
    ASSERT_EQ(state(k), S_AI_JETBOOTCRUSH);
    hitSpot(k, 0);
    stepBoss(k);
    hitSpot(k, 1);
    ASSERT_EQ(stepUntil(S_EXHAUSTED, 120), S_EXHAUSTED);
    EXPECT_EQ(k->m_eExhaustionMode, CKolrath::kExhaustionExhausted);
    // The hero's blow on the exhausted boss.
    SDamageInfo blow = hit(eDamageGeneric, 10.0f, m_poHero);
    k->getHurt(blow);
    // In the first two phases the blow starts the combo that moves him on. In the last it takes
    // all his remaining health and sends no event, so he stays where he lies.
    if (nPhase < 2) {
      EXPECT_EQ(state(k), S_AI_HEAVYCOMBO);
      ASSERT_EQ(stepUntil(S_RECOVER, 120), S_RECOVER);
      EXPECT_EQ(k->nGetPhase(), nPhase + 1);
      runAnimation(k, 95);
      stepBoss(k);
      EXPECT_NE(state(k), S_RECOVER) << "he gets up and fights on";
      k->m_poSM->m_eCurrentState = S_AI;  // where his brain decides again
    } else {
      EXPECT_FLOAT_EQ(k->m_fHealth, 0.0f);
      EXPECT_EQ(state(k), S_EXHAUSTED) << "he lies until his exhaustion cools";
      k->m_eExhaustionMode = CKolrath::kExhaustionCooled;
      EXPECT_EQ(stepUntil(S_CINEMA, 120), S_CINEMA) << "the script takes him";
    }
  }
}
