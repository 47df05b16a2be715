// The laser boss's figure without his fight: the class and page, a body without weapons
// that no hit touches, no shield target and never in the hero's enemy queue.
#include "tests/game/enemies/DrevlinFixture.h"

#include "game/ai/EnemyQueue.h"
#include "game/flow/DamageInfo.h"

#include <gtest/gtest.h>

namespace {

// Checks that the figure shrugs off hits, carries no weapons and stays out of the enemy queue,
// while being tuned apart from the boss. Tests get a figure either from the fixture, before
// set-up, or from simple(), which writes the health page, sets him up and only then puts his state
// machine in the wanted state. Hits are tried through getHurt and also directly through
// vAdjustHurtValues.
class DrevlinSimpleTest : public CDrevlinFixture {
 protected:
  // A figure set up (health 300), his machine in the state given.
  CDrevlinSimple* simple(EState eState = S_AI_IDLE) {
    CDrevlinSimple::sGVar_oTweaks.fHealth = 300.0f;
    CDrevlinSimple* s = figure<CDrevlinSimple>(CVector(0, 0, 4));
    setUp(s);
    // Written straight into the machine after set-up, with no transition requested through it.
    s->m_poSM->m_eCurrentState = eState;
    return s;
  }
};

TEST_F(DrevlinSimpleTest, TheFigureIsACreatableClassOnTheBossesModelWithItsOwnBrainAndPage) {
  CEntityClassType& type = CDrevlinSimple::registryEntry();
  EXPECT_STREQ(type.getName(), "CDrevlinSimple");
  EXPECT_EQ(type.getParent(), &CAICharacter::registryEntry());
  EXPECT_EQ(type.getLatestVersion(), 1);
  // An equal count means he adds no properties, unlike the boss, who has two more than the parent.
  EXPECT_EQ(type.getNumProperties(), CAICharacter::registryEntry().getNumProperties());
  CDrevlinSimple* s = figure<CDrevlinSimple>(CVector(0, 0, 4));
  EXPECT_NE(dynamic_cast<SM_Character*>(s->m_poSM), nullptr);
  EXPECT_STREQ(s->m_modelInstance.getModelName(), CDrevlin::kModelName);
  EXPECT_EQ(s->m_nBrainSlotAtSetup, 0);
  EXPECT_EQ(s->m_eAwarenessTweakPage, -1);
  ASSERT_NE(s->poGetBrain(0), nullptr);
  EXPECT_NE(s->poGetBrain(0)->poGetBrainData(), nullptr) << "\"DrevlinSimple\" of the brain files";
  EXPECT_EQ(s->poGetBrain(1), nullptr);
  EXPECT_EQ(s->m_paoVoiceOverSource, nullptr);
  ASSERT_EQ(CDrevlinSimple::kAnimationLookupCount, 4);
  const struct {
    int eAnimation;
    const char* szName;
  } rows[] = {{16, "run_forward_01"}, {38, "idle_enrage_01"}, {77, "idle_combat_01"}, {87, "idle_combat_01"}};
  // Together with the count of four above, these rows cover the whole table; 77 and 87 share one
  // clip.
  for (const auto& row : rows) EXPECT_STREQ(s->m_modelInstance.szAnimation_GetByEnum(row.eAnimation), row.szName);
  CGlobalVariable* health = gGVars->findMember("Enemy_DrevlinSimple", "Health");
  ASSERT_NE(health, nullptr);
  // Read before the write below, so that a value shared by both pages would show.
  const float fBossHealth = CDrevlin::sGVar_oTweaks.fHealth;
  gGVars->set("Enemy_DrevlinSimple", "Health", 42.0f, false);
  EXPECT_FLOAT_EQ(CDrevlinSimple::sGVar_oTweaks.fHealth, 42.0f);
  EXPECT_FLOAT_EQ(CDrevlin::sGVar_oTweaks.fHealth, fBossHealth) << "tuned apart from the boss";
}

TEST_F(DrevlinSimpleTest, NoHitOfAnyStrengthChangesHisHealthOrHisState) {
  const struct {
    const char* szCase;
    EDamageType eType;
    float fStrength;
    bool bByHero;
  } cases[] = {
      {"a punch", eDamageGeneric, 10.0f, true},
      {"a killing blow", eDamageKnockdownKill, 10000.0f, true},
      {"a stun", eDamageStun, 50.0f, true},
      {"nobody's blast", eDamageExplosion, 500.0f, false},
  };
  CDrevlinSimple* s = simple(S_AI_IDLE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    SDamageInfo blow = c.bByHero ? heroHit<CMeleeHarvik>(c.fStrength) : hit(c.eType, c.fStrength);
    // heroHit takes only a strength, so the type has to be set afterwards: the stun is a hero hit
    // of 50 turned into eDamageStun.
    blow.damageType = c.eType;
    EXPECT_FALSE(s->getHurt(blow));
    EXPECT_FLOAT_EQ(s->m_fHealth, 300.0f);
    EXPECT_EQ(state(s), S_AI_IDLE);
    // These are changed by reference, so they start as a real hit would, with damage, E_HURT and a
    // notification, to make the cancelling visible.
    float fDamage = c.fStrength;
    EDamageType eType = c.eType;
    EEvent eEvent = E_HURT;
    bool bNotify = true;
    s->vAdjustHurtValues(fDamage, eType, eEvent, bNotify, blow, false);
    EXPECT_FLOAT_EQ(fDamage, 0.0f);
    EXPECT_EQ(eType, eDamageNone);
    EXPECT_EQ(eEvent, static_cast<EEvent>(-1));
    EXPECT_FALSE(bNotify);
  }
}

TEST_F(DrevlinSimpleTest, HeIsNoShieldTargetHoldsNoWeaponsAndNeverJoinsTheQueue) {
  CDrevlinSimple* s = figure<CDrevlinSimple>(CVector(0, 0, 4));
  // Both flags are raised before set-up, so the cleared shield flag proves that set-up lowers it.
  s->vSetGameActorFlag(c_mGameActorFlag_ShieldTarget | c_mGameActorFlag_Targetable, true);
  setUp(s);
  EXPECT_FALSE(s->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
  s->m_poSM->m_eCurrentState = S_AI_IDLE;
  // Only recorded, because the frames must keep this flag whichever way set-up left it.
  const bool bTargetable = s->bGetGameActorFlag(c_mGameActorFlag_Targetable);
  for (int i = 0; i < 3; ++i) {
    s->m_modelInstance.vAnimation_Process(1.0f / 30.0f);
    s->process(1.0f / 30.0f);
  }
  EXPECT_FALSE(s->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget)) << "his frame leaves the flags alone";
  EXPECT_EQ(s->bGetGameActorFlag(c_mGameActorFlag_Targetable), bTargetable);
  for (int slot = 0; slot < CBCCharacter::kWeaponSlotCount; ++slot) EXPECT_EQ(s->poGetWeapon(slot), nullptr) << slot;
  EXPECT_FALSE(s->bEnemyQueueable());
  // The add is called although he refuses queueing; index -1 shows that he still did not get in.
  warnings([&] { s->vEnemyQueueAdd(m_poHero); });
  EXPECT_EQ(queue().nGetQueueIndex(s), -1);
}

}  // namespace
