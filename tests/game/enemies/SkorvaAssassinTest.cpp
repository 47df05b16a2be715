// The assassin: his hit rules by state and damage type (dodges, deflected bullets, blows
// shrugged off in his swing, the shield that reaches him, the dodge's vulnerable and
// action windows); the dodge drawn by weight on the game's generator among the directions
// with room; the aimed attacks he leaps from; a question about damage that changes
// nothing; the hop back after his attack; and his tables following brain and deflection.
#include "core/math/MathUtil.h"
#include "game/hero/Shield.h"
#include "render/ParticleFx.h"
#include "tests/game/enemies/EnemyKindsFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Marks a hit that hands his machine no event.
const EEvent kAssassinNoEvent = static_cast<EEvent>(-1);
// Where he stands: clear of the weapon fixture's own actors at the origin.
const CVector kAssassinAt(40.0f, 0.0f, 40.0f);

// A block of wall: anything that asks collides with its box. Never registered: the test
// process's class registry has no room to spare.
class CDodgeWall : public CActor {
 public:
  // Built once, on the first call, with CActor's entry as its parent. getClassType() hands out
  // this same object, so the class works without a place in the registry.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CDodgeWall", nullptr, nullptr, 1, &CActor::registryEntry(), sizeof(CDodgeWall),
                                 nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMyBoundingBox(info); }
};

// Puts an assassin in a chosen state at a fixed spot, then asks what a hit, an aimed attack or his
// own machine makes him do. The dodge is chosen from the static weights, the walls around him and
// the game's global generator, so a test sets those before it asks. The bare dodge numbers in the
// tests are 34 back, 35 forward, 36 left and 37 right.
class SkorvaAssassinTest : public CEnemyKindsFixture {
 protected:
  void SetUp() override {
    CEnemyKindsFixture::SetUp();
    DynamicString error;
    CStrList warnings;
    // Cached before any assassin exists, so the effect is already there when a bullet is
    // deflected.
    ASSERT_TRUE(gFx.cacheEffect(CSkorvaAssassin::kDeflectEffect, error, warnings)) << static_cast<const char*>(error);
    // The generator is global and the tests seed it and draw from it, so its value is kept for
    // TearDown.
    m_uSavedRandom = gRandomNumber;
  }
  void TearDown() override {
    gRandomNumber = m_uSavedRandom;
    CEnemyKindsFixture::TearDown();
  }
  // An assassin facing +z, in the state given.
  CSkorvaAssassin* assassin(EState eState = S_AI_IDLE) {
    return enemy<CSkorvaAssassin>("Assassin", eState, kAssassinAt);
  }
  // A wall block 2 feet across centred at the offset from him, 4 feet tall.
  void wall(const CVector& offset) {
    const CVector at = kAssassinAt + offset;
    CDodgeWall* w = new CDodgeWall;
    m_poGame->addActorToList(w);
    // The box reaches 1 foot each way from the centre, so the free room is a foot less than the
    // offset: a wall at 5 leaves 4 feet, one at 13 leaves 12 and one at 11 leaves 10.
    w->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 4, 1)));
    const CEulerAngles level(0, 0, 0);
    w->setPosEulerAngles(&at, &level);
    w->setActorFlags(w->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(w, true);
    // Inserted last, once the box and the position are set, because the tree files the wall by the
    // space it fills.
    w->insertIntoBsp();
  }
  // The weights are static, so they hold for every assassin until the next call.
  static void weights(float fBack, float fForward, float fLeft, float fRight) {
    CSkorvaAssassin::SDodgeTweaks& d = CSkorvaAssassin::sGVar_oDodge;
    d.fDodge_WeightBack = fBack;
    d.fDodge_WeightForward = fForward;
    d.fDodge_WeightLeft = fLeft;
    d.fDodge_WeightRight = fRight;
  }
  // Plays the move from the frame given, as his machine's current state's.
  static void playing(CSkorvaAssassin* a, EState eState, const char* szAnimation, float fFrame) {
    // Sets the state without entering it, so the state's own set-up cannot pick another move over
    // the one played next.
    a->m_poSM->m_eCurrentState = eState;
    ASSERT_TRUE(a->m_modelInstance.bAnimation_PlayByName(szAnimation, 0, true, 0.0f, fFrame, true, 0.0f, -2));
  }
  // Starts at 1 because TearDown runs even when the assert in SetUp stops it before the save, and
  // then this value goes into the generator.
  uint32_t m_uSavedRandom = 1;
};

// One row of a hit table: first the situation, from the state to the shield, then what must come
// out of it.
struct SHitCase {
  const char* szCase;
  EState eState;
  const char* szAnimation;  // playing on channel 0 (null: whatever the state left)
  float fFrame;
  EDamageType eType;
  bool bShield;
  // What is left of a hit of 10. The test that only asks about damage looks at whether this is
  // above 0.
  float fDamage;
  EEvent eEvent;
  // False in the rules table for each leap and for the hit in the air, true for the hits he takes
  // or turns aside.
  bool bNotify;
};

TEST_F(SkorvaAssassinTest, HisHitRulesGoByStateAndDamageType) {
  CShield* shield = new CShield;
  m_poGame->addActorToList(shield);
  // Three rows play the same leap and differ by frame: at 8 he may leap again, at 15 nothing
  // touches him, at 25 he is hurt. The two stun rows show that the shield matters: with it the
  // stun lands, without it he leaps.
  const SHitCase cases[] = {
      {"idle, a blow: he leaps", S_AI_IDLE, nullptr, 0, eDamageBlunt, false, 0, E_DODGE, false},
      {"chasing, a generic hit: he leaps", S_MELEECHASE, nullptr, 0, eDamageGeneric, false, 0, E_DODGE, false},
      {"idle, a bullet: deflected", S_AI_IDLE, nullptr, 0, eDamageBullet, false, 0, kAssassinNoEvent, true},
      {"swinging, a blow: shrugged off", S_MELEE, "atk_swords_01", 3, eDamageBlunt, false, 0, kAssassinNoEvent, true},
      {"swinging, another's stun: he leaps", S_MELEE, "atk_swords_01", 3, eDamageStun, false, 0, E_DODGE, false},
      {"idle, the hero's shield stuns him", S_AI_IDLE, nullptr, 0, eDamageStun, true, 10, E_STUN, true},
      {"idle, a knock-down reaches him", S_AI_IDLE, nullptr, 0, eDamageKnockdown, false, 10, E_KNOCKDOWN, true},
      {"idle, an explosion reaches him", S_AI_IDLE, nullptr, 0, eDamageExplosion, false, 10, E_KNOCKDOWN, true},
      {"hurt: hurt again", S_HURT, nullptr, 0, eDamageBlunt, false, 10, E_HURT, true},
      {"leaping, vulnerable: hurt", S_DODGE, "dodge_back_01", 25, eDamageBlunt, false, 10, E_HURT, true},
      {"leaping, in the air: untouched", S_DODGE, "dodge_back_01", 15, eDamageBlunt, false, 0, kAssassinNoEvent,
       false},
      {"leaping, able to act: he leaps again", S_DODGE, "dodge_back_01", 8, eDamageBlunt, false, 0, E_DODGE, false},
  };
  for (const SHitCase& c : cases) {
    SCOPED_TRACE(c.szCase);
    // A new assassin for each row, so no dodge, attacker or deflect timer carries over from the
    // row before.
    CSkorvaAssassin* a = assassin(c.eState);
    if (c.szAnimation) playing(a, c.eState, c.szAnimation, c.fFrame);
    const SAdjusted out = adjust(a, hit(c.eType, 10.0f, m_poHero, c.bShield ? shield : nullptr));
    EXPECT_FLOAT_EQ(out.fDamage, c.fDamage);
    EXPECT_EQ(out.eEvent, c.eEvent);
    EXPECT_EQ(out.bNotify, c.bNotify);
    // The direction is drawn at random, so any of the three a hit may lead to is accepted.
    if (c.eEvent == E_DODGE) {
      EXPECT_TRUE(a->m_eDodge == CSkorvaAssassin::kDodgeBack || a->m_eDodge == CSkorvaAssassin::kDodgeLeft ||
                  a->m_eDodge == CSkorvaAssassin::kDodgeRight)
          << "hits never choose the forward dodge: " << a->m_eDodge;
      EXPECT_EQ(a->m_hLastAttacker.ptr(), m_poHero);
    }
  }
}

TEST_F(SkorvaAssassinTest, TheDodgeIsDrawnByWeightWithOneDrawOfTheGamesGenerator) {
  CSkorvaAssassin* a = assassin();
  // When the weights of the dodges on offer add up to 0, the first one on offer is taken, which is
  // why the first and fourth rows expect 34. Otherwise the share is the weight over the sum: back
  // 1 and left 3 give 250 and 750 of 1000.
  const struct {
    const char* szCase;
    float afWeight[4];  // back, forward, left, right
    bool bForwardAllowed;
    std::map<int, int> expected;  // share of 1000 draws by dodge, within 60
  } cases[] = {
      {"all weights 0: the first with room", {0, 0, 0, 0}, true, {{34, 1000}}},
      {"right only", {0, 0, 0, 1}, true, {{37, 1000}}},
      {"forward only, allowed", {0, 1, 0, 0}, true, {{35, 1000}}},
      {"forward only, not allowed: the first of the rest", {0, 1, 0, 0}, false, {{34, 1000}}},
      {"back 1, left 3", {1, 0, 3, 0}, true, {{34, 250}, {36, 750}}},
      {"even", {1, 1, 1, 1}, false, {{34, 333}, {36, 333}, {37, 333}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    weights(c.afWeight[0], c.afWeight[1], c.afWeight[2], c.afWeight[3]);
    // The same seed for each row makes the 1000 draws repeatable, so the shares cannot drift from
    // run to run.
    gRandomNumber = 12345;
    std::map<int, int> counts;
    for (int i = 0; i < 1000; ++i) {
      const uint32_t before = gRandomNumber;
      ++counts[a->eGetDodgeAnimation(m_poHero, c.bForwardAllowed, eAttackNormal)];
      // Works out the generator's next value and compares: from 12345 one step gives 1406932606.
      // No draw or a second one would miss it. The rows with all weights 0 draw once as well.
      ASSERT_EQ(gRandomNumber, (before * 1103515245u + 12345u) & 0x7FFFFFFFu) << "one draw a dodge";
    }
    for (const auto& e : c.expected) EXPECT_NEAR(counts[e.first], e.second, 60) << e.first;
    // Adds up only the dodges the row expects, so a single draw of any other dodge brings the
    // total below 1000.
    int total = 0;
    for (const auto& e : c.expected) total += counts[e.first];
    EXPECT_EQ(total, 1000) << "no other dodge drawn";
  }
  // Forward is offered only against the hero's ordinary attack.
  weights(0, 1, 0, 0);
  // Only forward has a weight here, so getting back shows that forward was not on offer. The first
  // call changes the kind of attack, the second the attacker.
  EXPECT_EQ(a->eGetDodgeAnimation(m_poHero, true, eAttackTraversal), CSkorvaAssassin::kDodgeBack);
  EXPECT_EQ(a->eGetDodgeAnimation(m_poOwner, true, eAttackNormal), CSkorvaAssassin::kDodgeBack);
}

// The walls stay once placed, so each check builds on the ones before: first the sides close, then
// the back, then the front.
TEST_F(SkorvaAssassinTest, OnlyDirectionsWithRoomToLandAreDrawnAndInACorridorHeTakesTheHit) {
  CSkorvaAssassin* a = assassin();
  weights(1, 1, 1, 1);
  // Walls 5 feet to his left and right: back only (forward needs 12 free feet ahead).
  wall(CVector(-5, 0, 0));
  wall(CVector(5, 0, 0));
  // With equal weights, 20 draws in a row would hardly all give back if a side were still open.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(a->eGetDodgeAnimation(m_poHero, false, eAttackNormal), 34);
  wall(CVector(0, 0, -13));
  EXPECT_EQ(a->eGetDodgeAnimation(m_poHero, false, eAttackNormal), -1) << "13 behind is less than the 14 he needs";
  const uint32_t before = gRandomNumber;
  // With no dodge to choose, the hit falls through to the ordinary rules and keeps its full 10.
  const SAdjusted out = adjust(a, hit(eDamageBlunt, 10.0f, m_poHero));
  EXPECT_EQ(out.eEvent, E_HURT) << "no room: hit like any AI character";
  EXPECT_FLOAT_EQ(out.fDamage, 10.0f);
  EXPECT_EQ(gRandomNumber, before) << "nothing drawn without a candidate";
  // The question follows the room as well: with space around him the same blow in the idle would
  // not hurt him, since he would leap.
  EXPECT_TRUE(a->bCanReceiveDamage(eDamageBlunt));
  // The forward counter-dodge is still open to the hero's aimed attack.
  EXPECT_EQ(a->eGetDodgeAnimation(m_poHero, true, eAttackNormal), CSkorvaAssassin::kDodgeForward);
  wall(CVector(0, 0, 11));
  EXPECT_EQ(a->eGetDodgeAnimation(m_poHero, true, eAttackNormal), -1);
}

// Only forward has a weight, so the dodge shows what was on offer: 35 when forward was, 34 when it
// was not. The distance limit lies between the 5 and 7 feet of the rows.
TEST_F(SkorvaAssassinTest, TheHerosAimedAttackMakesHimLeapWhenNearEnoughAndFreeToDoSo) {
  weights(0, 1, 0, 0);
  const struct {
    const char* szCase;
    EState eState;
    float fDistance;
    ESpecialAttack eKind;
    bool bDodges;
    int eDodge;
  } cases[] = {
      {"idle, near, an ordinary attack: forward", S_AI_IDLE, 5.0f, eAttackNormal, true, 35},
      {"idle, near, another attack: back", S_AI_IDLE, 5.0f, eAttackTraversal, true, 34},
      {"too far", S_AI_IDLE, 7.0f, eAttackNormal, false, -1},
      {"swinging", S_MELEE, 5.0f, eAttackNormal, false, -1},
      {"hurt: the machine takes no dodge", S_HURT, 5.0f, eAttackNormal, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CSkorvaAssassin* a = assassin(c.eState);
    // Placed straight ahead of him, since he faces +z.
    m_poHero->setWorldPosition(kAssassinAt + CVector(0, 0, c.fDistance));
    a->vTargetedForAttack(m_poHero, c.eKind);
    EXPECT_EQ(state(a) == S_DODGE, c.bDodges);
    if (c.bDodges) {
      EXPECT_EQ(a->m_eDodge, c.eDodge);
      EXPECT_EQ(a->m_hLastAttacker.ptr(), m_poHero);
      EXPECT_EQ(a->m_hTargetActor.ptr(), m_poHero) << "he turns on the hero";
      // The hero here has no body to pair with: the counter-dodge is leapt alone.
      EXPECT_STREQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0),
                   c.eDodge == 35 ? "dodge_forward_01" : "dodge_back_01");
    }
  }
  CSkorvaAssassin* a = assassin();
  a->vTargetedForAttack(nullptr, eAttackNormal);
  EXPECT_EQ(state(a), S_AI_IDLE);
}

// One assassin serves all the rows, so each row sets the state and clears the fields a real hit
// would write. A blow he would leap from counts as no damage, and the answer must come without
// drawing the leap.
TEST_F(SkorvaAssassinTest, AskingWhetherDamageHurtsHimChangesNothing) {
  CSkorvaAssassin* a = assassin();
  const SHitCase cases[] = {
      {"idle, a bullet", S_AI_IDLE, nullptr, 0, eDamageBullet, false, 0, kAssassinNoEvent, true},
      {"idle, a blow with room", S_AI_IDLE, nullptr, 0, eDamageBlunt, false, 0, E_DODGE, false},
      {"swinging, a blow", S_MELEE, "atk_swords_01", 3, eDamageBlunt, false, 0, kAssassinNoEvent, true},
      {"hurt, a blow", S_HURT, nullptr, 0, eDamageBlunt, false, 1, E_HURT, true},
      {"idle, an explosion", S_AI_IDLE, nullptr, 0, eDamageExplosion, false, 1, E_KNOCKDOWN, true},
  };
  for (const SHitCase& c : cases) {
    SCOPED_TRACE(c.szCase);
    a->m_poSM->m_eCurrentState = c.eState;
    if (c.szAnimation) playing(a, c.eState, c.szAnimation, c.fFrame);
    // No dodge has this value, so any write by the question would show.
    a->m_eDodge = -1;
    a->m_hLastAttacker = CEntityHandle<CActor>();
    const uint32_t before = gRandomNumber;
    // Copied into a string, so the comparison does not rest on a pointer the model hands out.
    const std::string playingBefore = a->m_modelInstance.szAnimation_GetAnimationCurrent(0);
    EXPECT_EQ(a->bCanReceiveDamage(c.eType), c.fDamage > 0.0f);
    EXPECT_EQ(gRandomNumber, before) << "no draw";
    EXPECT_EQ(a->m_eDodge, -1);
    EXPECT_EQ(a->m_hLastAttacker.ptr(), nullptr);
    EXPECT_FLOAT_EQ(a->m_fDeflectTimer, 0.0f);
    EXPECT_EQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0), playingBefore);
    // In the calm table entries 77 and 0 lead to the same move. The deflect table gives 77 another
    // idle, so a switch of table would show here.
    EXPECT_EQ(a->m_modelInstance.nAnimation_GetAnimationIndexByEnum(77),
              a->m_modelInstance.nAnimation_GetAnimationIndexByEnum(0))
        << "the calm table stays";
  }
}

TEST_F(SkorvaAssassinTest, EachDeflectedBulletFlashesAndRestartsTheDeflectTable) {
  CSkorvaAssassin* a = assassin();
  // Set before the hit, because the timer takes its length from here when the bullet is deflected.
  CSkorvaAssassin::sGVar_oDodge.fDeflect_Time = 0.5f;
  EXPECT_STREQ(animationOf(a, 77), "idle_combat_02");
  SDamageInfo bullet = hit(eDamageBullet, 10.0f, m_poOwner);
  a->getHurt(bullet);
  EXPECT_FLOAT_EQ(a->m_fHealth, 100.0f);
  EXPECT_FLOAT_EQ(a->m_fDeflectTimer, 0.5f);
  EXPECT_STREQ(animationOf(a, 77), "idle_combat_01") << "the deflect table";
  EXPECT_STREQ(animationOf(a, 67), "") << "which has no stunned hurts";
  EXPECT_EQ(state(a), S_AI_IDLE) << "no event";
}

// Entry 16, the run, tells the tables apart: run_forward_02 when calm, run_forward_03 when
// fighting and run_forward_01 while deflecting.
TEST_F(SkorvaAssassinTest, HisTableFollowsTheFightingBrainWithoutRestartingTheMove) {
  CSkorvaAssassin* a = assassin();
  EXPECT_STREQ(animationOf(a, 16), "run_forward_02");
  a->m_nScriptBrain = CAICharacter::kBrainActive;
  a->vDetermineBrain();
  EXPECT_STREQ(animationOf(a, 16), "run_forward_03");
  a->m_nScriptBrain = CAICharacter::kBrainAlert;
  a->vDetermineBrain();
  EXPECT_STREQ(animationOf(a, 16), "run_forward_02");
}

TEST_F(SkorvaAssassinTest, AfterHisOwnAttackHeHopsBackAwayFromHisTarget) {
  CSkorvaAssassin* a = assassin();
  // The hop records this target as the last attacker, the same field a leap from a hit fills,
  // although the target has not struck him.
  a->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
  playing(a, S_MELEE, "atk_swords_01", 0);
  a->vStateProcess_Melee(1.0f / 30.0f);
  EXPECT_EQ(state(a), S_MELEE) << "mid-swing";
  // The same move from frame 30 is far enough along to end the swing, where frame 0 was not.
  playing(a, S_MELEE, "atk_swords_01", 30);
  a->vStateProcess_Melee(1.0f / 30.0f);
  EXPECT_EQ(state(a), S_DODGE);
  EXPECT_EQ(a->m_eDodge, CSkorvaAssassin::kDodgeBack);
  EXPECT_EQ(a->m_hLastAttacker.ptr(), m_poHero);
  EXPECT_STREQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0), "dodge_back_01");
}

TEST_F(SkorvaAssassinTest, ADodgeStateWithoutAChosenDodgeIsReportedAndLeapsBack) {
  CSkorvaAssassin* a = assassin();
  // Not one of the four dodges, which run from 34 to 37, so the state has to report it and fall
  // back to back.
  a->m_eDodge = 12;
  const std::string said = warnings([&] { a->bProcessEvent(E_DODGE, nullptr); });
  EXPECT_NE(said.find("CSkorvaAssassin::vStateSetup_Dodge: no dodge animation picked (12)"), std::string::npos)
      << said;
  EXPECT_EQ(a->m_eDodge, CSkorvaAssassin::kDodgeBack);
  EXPECT_STREQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0), "dodge_back_01");
}

TEST_F(SkorvaAssassinTest, ALeapHisBodyLacksEndsAtOnce) {
  // This body has a single idle and none of the leaps. The steps below then build the assassin by
  // hand around it.
  writeBody("other\\assassin.dfm", {"idle_combat_02"}, {}, {"idle_combat_02"});
  CSkorvaAssassin* a = static_cast<CSkorvaAssassin*>(CSkorvaAssassin::CreateFunc());
  m_poGame->addActorToList(a);
  a->m_modelInstance.setModelName("other\\assassin.dfm");
  DynamicString error;
  CStrList setupWarnings;
  ASSERT_TRUE(a->m_modelInstance.setup(a, error, setupWarnings)) << static_cast<const char*>(error);
  a->m_modelInstance.vAnimation_SetLookupArray(a->m_paoAnimationLookup, a->m_nAnimationLookupCount);
  a->m_poSM->setup(error, setupWarnings);
  // The owner has to be in place before the first update, since the states act on it.
  a->m_poSM->m_pOwner = a;
  a->m_poSM->vUpdate(0.0f);
  a->m_poSM->s(S_AI_IDLE);
  // A valid choice, so the fallback for a missing dodge plays no part and only the missing move is
  // tested.
  a->m_eDodge = CSkorvaAssassin::kDodgeLeft;
  warnings([&] { a->bProcessEvent(E_DODGE, nullptr); });
  // The state must not wait for the end of a move that never started, or he would be stuck in it.
  EXPECT_NE(state(a), S_DODGE);
}

}  // namespace

namespace {

// Follows the timer from a length of 0.25. One step leaves 0.15 and the second bullet sets it back
// to 0.25; two more steps leave 0.05, so the deflect run still plays, and the last one ends it.
// Without the restart it would have run out one step earlier.
TEST_F(SkorvaAssassinTest, WhenTheDeflectTimeRunsOutHisBrainsTableReturnsAndTheMovePlaysOnFromIt) {
  CSkorvaAssassin* a = assassin();
  a->m_bProcessed = true;
  CSkorvaAssassin::sGVar_oDodge.fDeflect_Time = 0.25f;
  ASSERT_TRUE(a->bLoop(16, true));
  ASSERT_STREQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0), "run_forward_02");
  SDamageInfo bullet = hit(eDamageBullet, 10.0f, m_poOwner);
  a->getHurt(bullet);
  // The change of table reaches the move already playing: entry 16 goes on as the new table's run
  // without a new call to bLoop().
  EXPECT_STREQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0), "run_forward_01") << "the deflect set's run";
  a->process(0.1f);
  a->getHurt(bullet);
  EXPECT_FLOAT_EQ(a->m_fDeflectTimer, 0.25f) << "every bullet restarts it";
  a->process(0.1f);
  a->process(0.1f);
  EXPECT_STREQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0), "run_forward_01");
  a->process(0.1f);
  // The last step is longer than the time left, and the timer stops at 0 and does not go below it.
  EXPECT_FLOAT_EQ(a->m_fDeflectTimer, 0.0f);
  EXPECT_STREQ(animationOf(a, 16), "run_forward_02");
  EXPECT_STREQ(a->m_modelInstance.szAnimation_GetAnimationCurrent(0), "run_forward_02") << "the calm run again";
}

}  // namespace
