// The hero's melee combat as case tables: how targets are scored (a strict order, whatever
// order the world lists them in) and reached, which kind of attack each hit is, which
// animation plays by quadrant and combo place, where the combo's milestones fall; and on a
// hero with his machine: a missed swing ends the combo while a hit on a crate keeps it, a
// hit counts once per swing with its pending description shown on the HUD, and a target
// deleted during the swing is read as gone.
#include "game/hero/Harvik.h"

#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "game/flow/SMTables.h"
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/controls/AttackDescriptionControl.h"
#include "game/ui/hud/Overlay.h"
#include "tests/TestGameBase.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the hero's melee rules in two layers. The first feeds hand-filled structs and tables to
// his static decision functions, in the order a swing needs them: which target is better, whether
// it can be reached, which kind of attack follows and which animation plays. The second runs a
// real hero on his state machine, where entering the attack state sets up a swing and leaving it
// settles the combo. Those tests go through the idle state first, so that each swing is set up
// afresh, and write the swing's fields only after entering, because the set-up clears what the
// last swing left.
const float kMeleeTestPi = 3.14159265f;

// ---- Target scoring and reach --------------------------------------------------------------------

TEST(HarvikMeleeTargets, TheBestCandidateByStickAndDistance) {
  typedef CHarvik::SMeleeCandidate C;
  // A candidate is its angle from the stick in radians, its distance in feet and whether it is an
  // unstunned trumbolt. With an idle stick the angle is ignored, so 5 feet at 0.5 beats 6 feet
  // straight ahead. With a pushed stick the smaller (π/2 + angle)(15 + distance) wins: at 8 feet
  // that is 36.13 ahead against 59.13 at an angle of 1.
  const struct {
    const char* szCase;
    C candidate;
    C best;
    bool bStickIdle;
    bool bReplaces;
  } cases[] = {
      {"idle: 5 feet beats 6", {0.5f, 5.0f, false}, {0.0f, 6.0f, false}, true, true},
      {"idle: 6 feet loses to 5", {0.0f, 6.0f, false}, {0.5f, 5.0f, false}, true, false},
      {"idle: a tie keeps the earlier", {1.0f, 5.0f, false}, {0.0f, 5.0f, false}, true, false},
      {"idle: an unstunned trumbolt never replaces another", {0.0f, 1.0f, true}, {0.0f, 6.0f, false}, true, false},
      {"idle: anyone replaces an unstunned trumbolt", {0.0f, 9.0f, false}, {0.0f, 5.0f, true}, true, true},
      {"idle: two trumbolts by distance", {0.0f, 4.0f, true}, {0.0f, 5.0f, true}, true, true},
      {"pushed: straight ahead beats the same distance aside", {0.0f, 8.0f, false}, {1.0f, 8.0f, false}, false, true},
      {"pushed: score exactly 1 keeps the best", {0.0f, 8.0f, false}, {0.0f, 8.0f, false}, false, false},
      // (π/2 + 0)(15 + 20) = 54.98 against (π/2 + π/2)(15 + 5) = 62.83: the far one ahead wins.
      {"pushed: far ahead beats near behind the stick", {0.0f, 20.0f, false}, {kMeleeTestPi / 2, 5.0f, false}, false,
       true},
      // (π/2 + 0)(15 + 24) = 61.26 against (π/2 + 0.3)(15 + 12) = 50.51.
      {"pushed: far ahead loses to nearer slightly aside", {0.0f, 24.0f, false}, {0.3f, 12.0f, false}, false, false},
      {"pushed: the trumbolt rule is only for an idle stick", {0.0f, 4.0f, true}, {0.0f, 5.0f, false}, false, true},
  };
  // The newcomer comes first and the best so far second; true means that the newcomer takes its
  // place, so a tie must give false.
  for (const auto& c : cases)
    EXPECT_EQ(CHarvik::bBetterMeleeCandidate(c.candidate, c.best, c.bStickIdle), c.bReplaces) << c.szCase;
}

// The comparison picks the best by a strict order: never both ways round, never an actor
// over itself, so shuffling the candidates never changes the pick.
TEST(HarvikMeleeTargets, TheScoreIsAStrictOrderWhateverTheListOrder) {
  std::vector<CHarvik::SMeleeCandidate> all;
  // 5 angles, 4 distances and both trumbolt flags make 40 candidates, compared in all 1600 ordered
  // pairs for each stick state. Both states are needed because they rank by different rules.
  for (float angle : {0.0f, 0.4f, 1.1f, 2.0f, 3.0f})
    for (float distance : {1.0f, 4.5f, 9.0f, 17.0f})
      for (bool trumbolt : {false, true}) all.push_back({angle, distance, trumbolt});
  for (bool idle : {false, true}) {
    // A pair may give false both ways, which is a tie; true both ways would let the pick swing
    // with the order of the list.
    for (const auto& a : all) {
      EXPECT_FALSE(CHarvik::bBetterMeleeCandidate(a, a, idle)) << "irreflexive";
      for (const auto& b : all)
        EXPECT_FALSE(CHarvik::bBetterMeleeCandidate(a, b, idle) && CHarvik::bBetterMeleeCandidate(b, a, idle))
            << "asymmetric";
    }
  }
  // A pushed stick over candidates with distinct scores: every rotation of the list picks
  // the same one.
  std::vector<CHarvik::SMeleeCandidate> some = {
      {0.2f, 10.0f, false}, {1.4f, 3.0f, false}, {0.0f, 22.0f, false}, {2.5f, 1.0f, false}, {0.7f, 6.0f, false}};
  // One pass that keeps the earlier candidate on a tie, so the result is free of the order only
  // when the scores differ. Here they are about 44.3, 53.5, 58.1, 65.1 and 47.7, and the one at 10
  // feet wins. The distances differ too, so the distance alone names the winner.
  auto pick = [](const std::vector<CHarvik::SMeleeCandidate>& list) {
    size_t best = 0;
    for (size_t i = 1; i < list.size(); ++i)
      if (CHarvik::bBetterMeleeCandidate(list[i], list[best], false)) best = i;
    return list[best].fDistance;
  };
  const float first = pick(some);
  // Four turns by one place, with the pick above, put each of the five candidates first once; the
  // reversal then changes their neighbours as well.
  for (size_t r = 1; r < some.size(); ++r) {
    std::rotate(some.begin(), some.begin() + 1, some.end());
    EXPECT_EQ(pick(some), first);
  }
  std::reverse(some.begin(), some.end());
  EXPECT_EQ(pick(some), first);
}

TEST(HarvikMeleeTargets, TheReachIsTwelveFeetUntilTwoHitsThenTwentyFour) {
  typedef CHarvik::SMeleeReach R;
  // The rows below are written for reaches of 12 and 24 feet, so a changed tuning value stops the
  // test here instead of failing rows for no clear reason.
  const float normal = CHarvik::sGVar_fMaxNormalMeleeRange;
  const float traversal = CHarvik::sGVar_fMaxTraversalMeleeRange;
  ASSERT_FLOAT_EQ(normal, 12.0f);
  ASSERT_FLOAT_EQ(traversal, 24.0f);
  // An upright enemy on the hero's level; the cases below change one field at a time, so each
  // refusal has a single cause.
  auto ai = [](float distance) {
    R r;
    r.fDistance = distance;
    r.bAICharacter = true;
    return r;
  };
  // Not marked as an AI character, so the longer reach does not apply to it: 15 feet is refused
  // although 24 is passed in.
  R crate;
  crate.fDistance = 15.0f;
  // 15 feet is beyond the normal 12, yet this one is in reach, because a height of 5 feet below
  // lies in the jump-down band between 3 and 11.
  R below = ai(15.0f);
  below.fBelow = 5.0f;
  // 5 feet is well inside the reach, so only its lying on the ground can refuse it.
  R downed = ai(5.0f);
  downed.bOnGround = true;
  R aside = ai(5.0f);
  // Just past the limit of π/2, about 1.571, that the loop below passes in.
  aside.fAngle = 1.6f;
  // The function is given a reach, not a number of hits; the hits in the names say which reach
  // applies. The bound itself counts as in reach: 12 feet passes with a reach of 12.
  const struct {
    const char* szCase;
    R reach;
    float fReach;
    bool bIn;
  } cases[] = {
      {"an enemy at 12 feet with 2 hits", ai(12.0f), normal, true},
      {"an enemy at 15 feet with 2 hits", ai(15.0f), normal, false},
      {"an enemy at 15 feet with 3 hits", ai(15.0f), traversal, true},
      {"an enemy at 25 feet is never reached", ai(25.0f), traversal, false},
      {"a prop beyond 12 feet, even after 3 hits", crate, traversal, false},
      {"5 feet below is jumped down on", below, normal, true},
      {"a downed enemy that cannot be ground-gamed", downed, normal, false},
      {"outside the angle", aside, normal, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CHarvik::bMeleeCandidateInReach(c.reach, kMeleeTestPi / 2, c.fReach), c.bIn) << c.szCase;
  // Both bounds of the jump-down band are exclusive.
  EXPECT_FALSE(CHarvik::bJumpDownHeight(3.0f));
  EXPECT_TRUE(CHarvik::bJumpDownHeight(3.01f));
  EXPECT_TRUE(CHarvik::bJumpDownHeight(10.99f));
  EXPECT_FALSE(CHarvik::bJumpDownHeight(11.0f));
}

// ---- The attack kind -----------------------------------------------------------------------------------

TEST(HarvikAttackKind, UpgradeMovesAtHitsThreeSixAndNine) {
  // Where several moves fall on the same hit, the power hit goes before the spin and the spin
  // before the stun. Hit 18 suits all three and gives the power hit. Hit 6 gives the spin, or the
  // stun without that upgrade. Hit 9 without a pair gives the stun, since the spin comes at 6 and
  // 12 but not at 9.
  const struct {
    const char* szCase;
    int nHit;  // the hit's number: the combo count is one less
    bool bStun, bSpin, bPowerPair;
    int eKind;
  } cases[] = {
      {"no upgrades", 3, false, false, false, eAttackNormal},
      {"stun at 3", 3, true, false, false, eAttackStun},
      {"stun at 6", 6, true, false, false, eAttackStun},
      {"stun at 9", 9, true, false, false, eAttackStun},
      {"stun not at 4", 4, true, false, false, eAttackNormal},
      {"spin before stun at 6", 6, true, true, false, eAttackSpin},
      {"spin at 12", 12, true, true, false, eAttackSpin},
      {"spin not at 9: stun", 9, true, true, false, eAttackStun},
      {"power hit at 9 with a pair", 9, true, true, true, eAttackPowerSync},
      {"power hit refused at 9 falls back to stun", 9, true, false, false, eAttackStun},
      {"power hit at 18 beats spin", 18, true, true, true, eAttackPowerSync},
  };
  for (const auto& c : cases) {
    CHarvik::SAttackKindQuery q;
    q.bHasTarget = q.bAITarget = q.bCombatTarget = true;
    // The query holds the hits already landed, so the third hit is asked for with a count of 2.
    q.nComboCount = c.nHit - 1;
    q.bStunAttack = c.bStun;
    q.bSpinAttack = c.bSpin;
    q.bPowerHitPair = c.bPowerPair;
    EXPECT_EQ(CHarvik::eChooseAttackKind(q), c.eKind) << c.szCase;
  }
  // An enemy that cannot take the weapon's damage gets no upgrade move at all.
  CHarvik::SAttackKindQuery q;
  q.bHasTarget = q.bAITarget = q.bCombatTarget = true;
  q.bStunAttack = q.bSpinAttack = q.bPowerHitPair = true;
  // The rows above leave this field alone and still get their upgrade moves, so its default must
  // be true. Here each upgrade is on, and the refusal comes from this field alone.
  q.bCanReceiveDamage = false;
  for (int hit : {3, 6, 9}) {
    q.nComboCount = hit - 1;
    EXPECT_EQ(CHarvik::eChooseAttackKind(q), eAttackNormal) << hit;
  }
}

TEST(HarvikAttackKind, TheFirstMatchWins) {
  // A target beyond normal range with a given number of hits already landed. The traversal needs
  // all of it: the distance, at least 3 hits and a target that allows it.
  auto far = [](int count, bool traversable) {
    CHarvik::SAttackKindQuery q;
    q.bHasTarget = q.bBeyondNormalRange = true;
    q.nComboCount = count;
    q.bTraversable = traversable;
    return q;
  };
  EXPECT_EQ(CHarvik::eChooseAttackKind(far(2, true)), eAttackNormal) << "2 hits: never a traversal";
  EXPECT_EQ(CHarvik::eChooseAttackKind(far(3, true)), eAttackTraversal);
  EXPECT_EQ(CHarvik::eChooseAttackKind(far(3, false)), eAttackNormal) << "an enemy without the traverse flag";
  // From here the same query gains conditions and loses none, so each result shows that the newest
  // one outranks all those before it. Read upwards, the order is sync slave, stealth kill, ground
  // game, roll, finisher, jump down, traversal, normal.
  CHarvik::SAttackKindQuery q = far(3, true);
  q.bJumpDown = true;
  EXPECT_EQ(CHarvik::eChooseAttackKind(q), eAttackJumpDown) << "a jump down before a traversal";
  q.bFinisher = true;
  EXPECT_EQ(CHarvik::eChooseAttackKind(q), eAttackFinisherSync) << "the finisher replaces it";
  q.bFromRoll = true;
  EXPECT_EQ(CHarvik::eChooseAttackKind(q), eAttackFromRoll);
  q.bAITarget = q.bGroundGameable = true;
  EXPECT_EQ(CHarvik::eChooseAttackKind(q), eAttackGroundGame);
  q.bStealthKill = true;
  EXPECT_EQ(CHarvik::eChooseAttackKind(q), eAttackStealthKill);
  q.bSyncSlave = true;
  EXPECT_EQ(CHarvik::eChooseAttackKind(q), eAttackSyncSlave);
}

// ---- The attack table ------------------------------------------------------------------------------

TEST(HarvikAttackTable, QuadrantByComboPlace) {
  // A quarter turn. The heading offset is 0 for the front, +π/2 for the left, π for the back and
  // -π/2 for the right, which are quadrants 0 to 3.
  const float l = kMeleeTestPi / 2;
  // The combo count wraps round the quadrant's list. The front has four attacks, so combo 4 plays
  // the first again and combo 6 the third; the other sides have two, so on the right combo 5 plays
  // the second. A description or hint of -1 means none.
  const struct {
    int nQuadrant;
    int nCombo;
    const char* szAnimation;
    float fLunge;
    int nStance;
    float fOffset;
    int nDescription;
    int nHint;
  } cases[] = {
      {0, 0, "atk_front_01", 3.874672f, 2, 0.0f, -1, 2},
      {0, 1, "atk_front_02", 4.465223f, 1, 0.0f, -1, 4},
      {0, 2, "atk_front_03", 3.746719f, 1, 0.0f, 0, 1},
      {0, 3, "atk_front_04", 1.3156167f, 1, 0.0f, 0, 3},
      {0, 4, "atk_front_01", 3.874672f, 2, 0.0f, -1, 2},
      {0, 6, "atk_front_03", 3.746719f, 1, 0.0f, 0, 1},
      {1, 0, "atk_left_01", 3.5761156f, 1, l, -1, 4},
      {1, 1, "atk_left_02", 3.3595803f, 1, l, -1, -1},
      {2, 2, "atk_back_01", 3.011811f, 2, 2 * l, -1, 4},
      {2, 3, "atk_back_02", 2.9166667f, 2, 2 * l, -1, 4},
      {3, 0, "atk_right_01", 4.5144358f, 2, -l, -1, 3},
      {3, 5, "atk_right_02", 3.4744096f, 2, -l, -1, -1},
  };
  // The opening front attacks alternate: the flag flips on each, whatever else plays.
  bool bAlternation = false;
  // The alternation flag lives outside the loop and carries over from row to row, so moving or
  // adding a row may change which front attack a later row gets.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szAnimation) + " combo " + std::to_string(c.nCombo));
    // No jump is pending, the target is no trumbolt and the random number is 0, so quadrant, combo
    // place and alternation alone decide.
    const CHarvik::SAttackChoice choice =
        CHarvik::oChooseAttack(eAttackNormal, c.nQuadrant, c.nCombo, false, false, bAlternation, 0);
    ASSERT_NE(choice.szAnimation, nullptr);
    EXPECT_STREQ(choice.szAnimation, c.szAnimation);
    EXPECT_FLOAT_EQ(choice.fLungeDistance, c.fLunge);
    EXPECT_EQ(choice.nIdleStance, c.nStance);
    EXPECT_FLOAT_EQ(choice.fHeadingOffset, c.fOffset);
    EXPECT_EQ(choice.nMoveDescription, c.nDescription);
    EXPECT_EQ(choice.nHurtReactionHint, c.nHint);
    EXPECT_TRUE(choice.bOrdinary) << "played at the attack speed";
  }
}

TEST(HarvikAttackTable, SpecialKindsComeBeforeTheQuadrant) {
  // The quadrants are chosen so that falling through to the quadrant table would show: a ground
  // attack or a spin from behind must not play a back attack. The traversal has an animation for
  // each quadrant. Against a trumbolt the random number picks the punch, 4 giving the second and 5
  // the first.
  const struct {
    int eKind;
    int nQuadrant;
    bool bJumpPending;
    bool bTrumbolt;
    uint32_t nRandom;
    const char* szAnimation;
    int nDescription;
  } cases[] = {
      {eAttackGroundGame, 2, false, false, 0, "atk_groundkill_01", eAttackDescriptions_GroundAttack},
      {eAttackNormal, 1, false, true, 4, "atk_punch_trumbolt_02", -1},
      {eAttackNormal, 1, false, true, 5, "atk_punch_trumbolt_01", -1},
      {eAttackFromRoll, 3, false, false, 0, "atk_jump_kick", -1},
      {eAttackSpin, 2, false, false, 0, "spin_atk_01", eAttackDescriptions_SpinAttack},
      {eAttackJumpDown, 1, true, false, 0, "atk_jump_land_front_01", eAttackDescriptions_PlatformAttack},
      {eAttackTraversal, 0, false, false, 0, "atk_traverse_front_01", eAttackDescriptions_TraversalAttack},
      {eAttackTraversal, 1, false, false, 0, "atk_traverse_left_01", eAttackDescriptions_TraversalAttack},
      {eAttackTraversal, 2, false, false, 0, "atk_traverse_back_01", eAttackDescriptions_TraversalAttack},
      {eAttackTraversal, 3, false, false, 0, "atk_traverse_right_01", eAttackDescriptions_TraversalAttack},
      {eAttackStun, 2, false, false, 0, "atk_back_01", -1},
  };
  for (const auto& c : cases) {
    // Fresh for each row, unlike in the quadrant table, so these rows do not depend on their
    // order.
    bool bAlternation = false;
    const CHarvik::SAttackChoice choice =
        CHarvik::oChooseAttack(c.eKind, c.nQuadrant, 0, c.bJumpPending, c.bTrumbolt, bAlternation, c.nRandom);
    ASSERT_NE(choice.szAnimation, nullptr) << c.szAnimation;
    EXPECT_STREQ(choice.szAnimation, c.szAnimation);
    EXPECT_EQ(choice.nMoveDescription, c.nDescription) << c.szAnimation;
    // The stun has no animation of its own here: it takes the quadrant's first back attack and
    // stays ordinary. The trumbolt punches are not ordinary although their kind is normal.
    EXPECT_EQ(choice.bOrdinary, c.eKind == eAttackStun) << c.szAnimation;
  }
}

TEST(HarvikCombo, MilestonesFallEveryFiveHitsFromFiveToFortyFive) {
  // The milestone function is static; the hero is built only to read his table of tokens.
  CHarvik* hero = new CHarvik;
  for (int after = 1; after <= 60; ++after) {
    // The function takes the count before and after a hit and returns an index from 0, or -1 when
    // no milestone is reached: hit 5 gives 0, hit 45 gives 8.
    const int milestone = CHarvik::nComboMilestone(after - 1, after);
    // Running on to 60 shows that the multiples of five at 50, 55 and 60 bring nothing.
    const bool bExpected = after % 5 == 0 && after <= 45;
    ASSERT_EQ(milestone >= 0, bExpected) << after;
    // Hit 5 spawns token kind 3, hit 10 kind 4, ... hit 45 kind 11.
    if (bExpected) {
      EXPECT_EQ(hero->m_aeMilestoneTokens[milestone], 3 + (after / 5 - 1)) << after;
    }
  }
  EXPECT_EQ(CHarvik::nComboMilestone(9, 10), 1);
  EXPECT_EQ(CHarvik::nComboMilestone(10, 11), -1) << "counted once on reaching it";
  EXPECT_EQ(CHarvik::nComboMilestone(49, 50), -1) << "the fiftieth posts nothing";
  delete hero;
}

// ---- A hero with his machine ------------------------------------------------------------------------

using CHarvikHudRecorder = CFlashEventRecorder;

// A hero with a working state machine but no level and no target; each test supplies its own
// target. Everything is built anew for every test, so no combo or swing carries over.
class HarvikMelee : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scratch memory comes first here and goes last in TearDown, so it is there for as long as the
    // game and the hero exist.
    initScratchMemory();
    // The global game pointer is kept so that TearDown can put it back once the test's own game is
    // gone.
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_poGame->m_bAllowHeroControls = true;
    m_poHero.reset(new CHarvik);
    DynamicString error;
    CStrList warnings;
    m_poHero->m_poSM->setup(error, warnings);
    // The owner is set before the first update, so the machine knows its hero when it runs. That
    // update lasts 0 seconds and moves no timers on.
    m_poHero->m_poSM->m_pOwner = m_poHero.get();
    m_poHero->m_fHealth = m_poHero->m_fHealthMax = 100.0f;
    m_poHero->m_poSM->vUpdate(0.0f);
  }
  void TearDown() override {
    // The hero goes before the game he was built under, the reverse of the order in SetUp.
    m_poHero.reset();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    killScratchMemory();
  }
  // The change takes effect within the call, so a test can read the result of entering or leaving
  // a state without running a frame.
  void enter(EState state) { m_poHero->m_poSM->s(state); }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
  std::unique_ptr<CHarvik> m_poHero;
};

TEST_F(HarvikMelee, AMissedSwingEndsTheComboAndAHitOnACrateKeepsIt) {
  const struct {
    const char* szCase;
    bool bHitCharacter;
    bool bHitOther;
    int nCombo;
  } cases[] = {
      {"a miss", false, false, 0},
      {"a crate", false, true, 4},
      {"an enemy", true, false, 4},
  };
  for (const auto& c : cases) {
    enter(S_IDLE);
    enter(S_ATTACK);
    ASSERT_EQ(m_poHero->m_poSM->m_eCurrentState, S_ATTACK) << c.szCase;
    // These fields stand in for a swing in progress and are set after entering, since setting up
    // the attack clears the hit flags. The combo is judged on leaving: with either flag the 4 hits
    // stay, with neither they drop to 0.
    m_poHero->m_nComboCount = 4;
    m_poHero->m_fComboTimer = 0.5f;
    m_poHero->m_bHitCharacterThisSwing = c.bHitCharacter;
    m_poHero->m_bHitOtherThisSwing = c.bHitOther;
    enter(S_IDLE);
    EXPECT_EQ(m_poHero->getComboCount(), c.nCombo) << c.szCase;
    // The timer is checked only for a combo that goes on; it must start again from 0 and not from
    // the 0.5 set above.
    if (c.nCombo) {
      EXPECT_EQ(m_poHero->m_fComboTimer, 0.0f) << c.szCase << ": the timer restarts";
    }
    EXPECT_EQ(m_poHero->m_eAttackType, eAttackNormal);
  }
}

TEST_F(HarvikMelee, AHitCountsOncePerSwingAndShowsThePendingDescription) {
  CHarvikHudRecorder* recorder = new CHarvikHudRecorder;
  CScopedTestOverlay overlay(recorder);

  CHarvik victim;
  enter(S_IDLE);
  enter(S_ATTACK);
  m_poHero->m_nComboCount = 0;
  // Set after the attack has begun, so that entering the state cannot replace it before the hit.
  m_poHero->m_ePendingMoveDescription = eAttackDescriptions_CounterAttack;
  m_poHero->vAttackSuccess(&victim);
  // The same swing touching the victim again: the flag set by the first call keeps the second from
  // counting.
  m_poHero->vAttackSuccess(&victim);
  EXPECT_EQ(m_poHero->getComboCount(), 1) << "once per swing";
  EXPECT_TRUE(m_poHero->m_bHitCharacterThisSwing);
  EXPECT_EQ(m_poHero->m_ePendingMoveDescription, -1) << "shown once, then cleared";
  int shown = 0;
  // The recorder also holds other HUD events, such as any the combo causes, so only the
  // descriptions are counted.
  for (const FlashEvent& event : recorder->m_vecEvents) {
    if (event.eType != eFlashEvent_AttackDescription) continue;
    ++shown;
    EXPECT_EQ(event.nValue1, eAttackDescriptions_CounterAttack);
  }
  EXPECT_EQ(shown, 1);
  // The next swing (a state set up again) counts again, and nothing is pending to show.
  m_poHero->m_poSM->vReSetupState();
  EXPECT_FALSE(m_poHero->m_bHitCharacterThisSwing);
  // The cleared flag is what lets the same victim count again, taking the combo from 1 to 2.
  m_poHero->vAttackSuccess(&victim);
  EXPECT_EQ(m_poHero->getComboCount(), 2);
  EXPECT_EQ(shown, 1);
}

TEST_F(HarvikMelee, ATargetDeletedDuringTheSwingReadsAsGone) {
  CHarvik* target = new CHarvik;
  enter(S_IDLE);
  enter(S_ATTACK);
  m_poHero->vSetMeleeTarget(target);
  // The combo target is set to the same actor, so one deletion tests both references.
  m_poHero->m_hComboTarget = CEntityHandle<CActor>(target);
  EXPECT_EQ(m_poHero->poMeleeTarget(), target);
  delete target;  // a death event may delete it
  // The lookup goes through a handle, which reads as null once its actor is destroyed. It runs
  // before the raw pointer is checked, so that pointer is judged after a lookup.
  EXPECT_EQ(m_poHero->poMeleeTarget(), nullptr);
  EXPECT_EQ(m_poHero->m_poMeleeTarget, nullptr) << "the raw pointer the controls steer by follows";
  EXPECT_EQ(m_poHero->m_hComboTarget.ptr(), nullptr);
  // Neither the frame of the attack nor its exit touches the deleted target.
  m_poHero->m_poSM->vUpdate(1.0f / 30.0f);
  enter(S_IDLE);
  EXPECT_EQ(m_poHero->m_poMeleeTarget, nullptr);
}

}  // namespace

namespace {

TEST_F(HarvikMelee, WeaponizeStatesNeedAnAICharacterToSwing) {
  // A bare actor: it exists, so the handle resolves, but it is not an AI character. That keeps
  // these rows apart from those with no target.
  CActor crate;
  const struct {
    const char* szName;
    EState eState;
    CActor* poTarget;
  } cases[] = {{"swing, no target", S_WEAPONIZE, nullptr},
               {"swing, not an AI character", S_WEAPONIZE, &crate},
               {"throw, no target", S_WEAPONIZE_THROW, nullptr},
               {"throw, not an AI character", S_WEAPONIZE_THROW, &crate}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    enter(S_IDLE);
    // Cleared for each row, or the description left by a swing would still be there when a throw
    // is checked.
    m_poHero->m_ePendingMoveDescription = -1;
    // The target has to be in place before the state is entered, because the state decides on
    // entry whether it can go on.
    m_poHero->m_hWeaponizeTarget = CEntityHandle<CActor>(c.poTarget);
    enter(c.eState);
    EXPECT_NE(m_poHero->m_poSM->m_eCurrentState, c.eState) << "the state ends at once";
    // Only the swing announces itself, whether or not it can start.
    EXPECT_EQ(m_poHero->m_ePendingMoveDescription, c.eState == S_WEAPONIZE ? eAttackDescriptions_Weaponize : -1);
  }
  // The crate is local and goes when the test returns, while the hero lives on until TearDown, so
  // his handle is emptied first.
  m_poHero->m_hWeaponizeTarget = CEntityHandle<CActor>();
}

}  // namespace
