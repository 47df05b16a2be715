// The sample disc's grunt, as the build made it from its descriptions: the body and the
// moves the first fight asks of him, his punch's counter window, strike window and shout in
// that order; and the road from a hurt through the ground to death and the end of his body
// at 30 frames a second on those moves, driven by the events the hits send.
#include "game/enemies/DirerEreduze.h"

#include "anim/SkeletalAnimation.h"
#include "game/enemies/StrongGrunt.h"
#include "game/flow/DamageInfo.h"
#include "tests/game/enemies/EnemyClassTweaks.h"
#include "tests/game/enemies/GruntDiscFixture.h"

#include <gtest/gtest.h>

namespace {

class GruntSampleDiscTest : public CGruntDiscFixture {
 protected:
  void SetUp() override {
    CGruntDiscFixture::SetUp();
    CStrongGrunt::initClass(gActorClassRegistry);
  }
  void TearDown() override {
    resetEnemyPages({&CStrongGrunt::sGVar_oTweaks});
    CGruntDiscFixture::TearDown();
  }
};

TEST_F(GruntSampleDiscTest, TheGruntHasTheBodyAndEveryMoveOfTheFirstFight) {
  CDirerEreduze* g = grunt();
  ASSERT_TRUE(g->m_modelInstance.hasSkeleton());
  const struct {
    int eAnimation;
    const char* szName;
  } moves[] = {
      {0, "idle_combat_01"},     {77, "idle_combat_01"},     {87, "idle_casual_01"},   {16, "run_forward_01"},
      {90, "atk_melee_01"},      {67, "dmg_heavy_head_01"},  {68, "dmg_heavy_left_01"}, {69, "dmg_heavy_right_01"},
      {70, "dmg_heavy_back_01"}, {71, "dmg_heavy_body_01"},  {72, "dmg_heavy_head_01"}, {76, "dmg_heavy_body_01"},
      {88, "dmg_knockdown_01"},  {61, "ground_idle"},        {55, "getup"},             {29, "death_01"},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.eAnimation);
    const char* name = g->m_modelInstance.szAnimation_GetByEnum(move.eAnimation);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, move.szName);
  }
  for (const char* bone : {"d_root", "d_head", "d_r_forearm"})
    EXPECT_GE(g->m_modelInstance.nBone_GetIndex(bone), 0) << bone;
  for (const char* part : {"part_green", "part_yellow"})
    EXPECT_GE(g->m_modelInstance.findPartByName(part, nullptr), 0) << part;
  CVector at;
  EXPECT_TRUE(g->m_modelInstance.bTag_GetWorldPos("r_hand", at));
  EXPECT_TRUE(g->m_modelInstance.bTag_GetWorldPos("telegraph", at));
  EXPECT_GT(at.y, 6.0f) << "the stars turn over his head";
  EXPECT_TRUE(g->m_modelInstance.getPartStatus(g->m_modelInstance.findPartByName("part_yellow", nullptr)));
  EXPECT_FALSE(g->m_modelInstance.getPartStatus(g->m_modelInstance.findPartByName("part_green", nullptr)));

  // The punch: open to a counter while the fist goes back, then the strike window with the
  // shout inside it.
  const int punch = g->m_modelInstance.nAnimation_GetAnimationIndexByEnum(90);
  const int counter = g->m_modelInstance.nAnimation_GetRange("counter");
  const int strike = g->m_modelInstance.nAnimation_GetRange("punchR");
  ASSERT_GT(counter, 0);
  ASSERT_GT(strike, 0);
  const SAnimationRange* window = g->m_modelInstance.poAnimation_GetRangeByAnimationIndex(counter, punch, 0);
  const SAnimationRange* blow = g->m_modelInstance.poAnimation_GetRangeByAnimationIndex(strike, punch, 0);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(blow, nullptr);
  EXPECT_LT(window->m_end, blow->m_start);
  const float shout = g->m_modelInstance.fAnimation_GetSignalFrameByName("atk_melee_01", CAICharacter::kSignalShout, 0);
  EXPECT_GE(shout, blow->m_start);
  EXPECT_LE(shout, blow->m_end);
}

TEST_F(GruntSampleDiscTest, HitsTakeHimThroughHurtGroundAndDeathToTheEndOfHisBodyAtThirtyFramesASecond) {
  CDirerEreduze* g = grunt();
  // A hit: the hurt plays and ends in the control method, which hands him back to his AI.
  ASSERT_TRUE(g->bProcessEvent(E_HURT, nullptr));
  EXPECT_EQ(state(g), S_HURT);
  EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "dmg_heavy_head_01");
  EXPECT_TRUE(runOut(g, S_HURT, 2.0f));
  // He is down: knocked over, lying, then up again.
  g->m_poSM->s(S_AI_IDLE);
  ASSERT_TRUE(g->bProcessEvent(E_KNOCKDOWN, nullptr));
  EXPECT_EQ(state(g), S_KNOCKDOWN);
  EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "dmg_knockdown_01");
  ASSERT_TRUE(runOut(g, S_KNOCKDOWN, 2.0f));
  EXPECT_EQ(state(g), S_GROUND);
  EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "ground_idle");
  ASSERT_TRUE(runOut(g, S_GROUND, 5.0f));
  EXPECT_EQ(state(g), S_GETUP);
  EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "getup");
  ASSERT_TRUE(runOut(g, S_GETUP, 2.0f));
  // The last hit: he dies, his body lies three seconds and fades over one, and he ends.
  g->m_poSM->s(S_AI_IDLE);
  g->m_fHealth = 0.0f;
  ASSERT_TRUE(g->bProcessEvent(E_DIE, nullptr));
  EXPECT_EQ(state(g), S_DIE);
  EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "death_01");
  ASSERT_TRUE(runOut(g, S_DIE, 2.0f));
  EXPECT_EQ(state(g), S_DEAD);
  EXPECT_FALSE(runOut(g, S_DEAD, 3.9f)) << "the body stays three seconds and fades over one";
  EXPECT_TRUE(runOut(g, S_DEAD, 0.2f));
  EXPECT_EQ(state(g), S_DONE);
  EXPECT_FLOAT_EQ(g->m_fHealth, 0.0f);
}

// The brawler and the strong grunt share the disc's grunt body: an officer's shout can only
// enrage a soldier whose body has the enraged reaction, so both need the rage's moves, the
// run's blow window, and the roar that sets the rage going.
TEST_F(GruntSampleDiscTest, EitherUnarmedGruntOnTheDiscBodyCanBeShoutedIntoTheEnragedRun) {
  const struct {
    const char* szClass;
    CEntity* (*create)();
  } soldiers[] = {{"CDirerEreduze", &CDirerEreduze::CreateFunc}, {"CStrongGrunt", &CStrongGrunt::CreateFunc}};
  for (const auto& soldier : soldiers) {
    SCOPED_TRACE(soldier.szClass);
    CDirerEreduze* g = grunt(soldier.create);
    const struct {
      int eAnimation;
      const char* szName;
    } moves[] = {{39, "react_enraged_01"}, {40, "run_enraged_01"}, {41, "atk_enraged_01"}, {42, "dmg_enraged_blocked_01"}};
    for (const auto& move : moves) {
      EXPECT_TRUE(g->bModelHas(move.eAnimation)) << move.szName;
      EXPECT_STREQ(g->m_modelInstance.szAnimation_GetByEnum(move.eAnimation), move.szName);
    }
    const int run = g->m_modelInstance.nAnimation_GetAnimationIndexByEnum(40);
    const int blow = g->m_modelInstance.nAnimation_GetRange("enrageRunDmg");
    ASSERT_GT(blow, 0);
    EXPECT_NE(g->m_modelInstance.poAnimation_GetRangeByAnimationIndex(blow, run, 0), nullptr);

    // Another soldier in reach may enrage him, marked enrageable as his set-up marks him: the
    // test of his body and state passes.
    g->m_mBehaviour |= CAICharacter::kBehaviourEnrageable;
    CDirerEreduze* officer = grunt();
    officer->setWorldPosition(CVector(5, 0, 0));
    EXPECT_TRUE(CAICharacter::bAIConditionEnrageable(officer, g));
    ASSERT_TRUE(g->bProcessEvent(E_ENRAGED, officer));
    EXPECT_EQ(state(g), S_ENRAGED);
    EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "react_enraged_01");
    EXPECT_GT(g->m_modelInstance.fAnimation_GetSignalFrameByName("react_enraged_01", CAICharacter::kSignalShout, 0),
              0.0f)
        << "his roar sets the rage going";
  }
}


// A blow no health outlasts, of the kind given, from the attacker.
SDamageInfo fatalBlow(EDamageType eType, CActor* poAttacker) {
  SDamageInfo blow;
  blow.damageType = eType;
  blow.strength = 1000.0f;
  blow.setWhoFired(poAttacker);
  return blow;
}

// A strong grunt back from the recycler after a first death, enraged by a comrade's shout and
// killed in any part of the run (the roar, the run, the run's blow, the stagger at a wall) or
// after it, by a plain blow or a felling one, lies, fades and is gone like any other.
TEST_F(GruntSampleDiscTest, AStrongGruntKilledInOrAfterTheEnragedRunFadesAndEnds) {
  const struct {
    const char* szCase;
    int eAnimation;       // the part of the run he dies in (-1: after it, back in his AI)
    uint32_t mBehaviour;  // what the run met, to reach that part
    EDamageType eKill;    // the last blow
  } cases[] = {
      {"in the roar", 39, 0, eDamageBlunt},
      {"running", 40, 0, eDamageBlunt},
      {"running, knocked down", 40, 0, eDamageKnockdownKill},
      {"in the run's blow", 41, CAICharacter::kBehaviourLandedHit, eDamageBlunt},
      {"staggered at a wall", 42, CAICharacter::kBehaviourBlocked, eDamageBlunt},
      {"staggered at a wall, knocked down", 42, CAICharacter::kBehaviourBlocked, eDamageKnockdownKill},
      {"after the blow", -1, CAICharacter::kBehaviourLandedHit, eDamageBlunt},
      {"after the blow, knocked down", -1, CAICharacter::kBehaviourLandedHit, eDamageKnockdownKill},
  };
  // A whole frame of his: the pose, then the actor's own processing.
  const auto live = [](CDirerEreduze* g) {
    g->m_modelInstance.vAnimation_Process(kGruntDiscDt);
    g->process(kGruntDiscDt);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CDirerEreduze* g = grunt(&CStrongGrunt::CreateFunc);
    CDirerEreduze* officer = grunt();
    {
      // His first life ends plainly, and a spawner sets him up again.
      SDamageInfo first = fatalBlow(eDamageBlunt, officer);
      g->getHurt(first);
      for (int frame = 0; frame < 400 && state(g) != S_DONE; ++frame) live(g);
      ASSERT_EQ(state(g), S_DONE);
      DynamicString error;
      CStrList warnings;
      ASSERT_TRUE(g->setup(error, warnings)) << static_cast<const char*>(error);
      g->m_poSM->vUpdate(0.0f);
      g->m_poSM->s(S_AI_IDLE);
      g->m_fHealth = 80.0f;
      live(g);
    }
    g->m_mBehaviour |= CAICharacter::kBehaviourEnrageable;
    officer->setWorldPosition(CVector(5, 0, 0));
    ASSERT_TRUE(g->bProcessEvent(E_ENRAGED, officer));
    bool bReached = false;
    for (int frame = 0; frame < 300 && !bReached; ++frame) {
      const int current = g->m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
      if (state(g) == S_ENRAGED && current == 40) g->m_mBehaviour |= c.mBehaviour;
      bReached = c.eAnimation >= 0 ? state(g) == S_ENRAGED && current == c.eAnimation : state(g) != S_ENRAGED;
      if (bReached) break;
      live(g);
    }
    ASSERT_TRUE(bReached);
    SDamageInfo blow = fatalBlow(c.eKill, officer);
    g->getHurt(blow);
    EXPECT_FALSE(g->bAlive());
    for (int frame = 0; frame < 300 && state(g) != S_DEAD; ++frame) live(g);
    ASSERT_EQ(state(g), S_DEAD);
    // The body lies three seconds and fades over one.
    for (int frame = 0; frame < 126 && state(g) == S_DEAD; ++frame) live(g);
    EXPECT_EQ(state(g), S_DONE);
  }
}

}  // namespace
