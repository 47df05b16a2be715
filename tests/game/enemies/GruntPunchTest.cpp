// The sample disc's grunt fights the hero through his own machine: made active by the
// hero's presence, he joins the hero's enemy queue, is handed the attack baton, closes
// and punches, and his punch's strike window hurts a hero who does not block, or one who
// guards the other way, while a hero who guards toward him takes nothing and the grunt
// reels from the block. The hero's swings tell him which way to reel.
#include "tests/game/enemies/EnemyArenaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const float kPunchTestPi = 3.14159265f;

// The disc's grunt, noting every state his machine sets up (the chase into reach lasts
// less than a frame).
class CPunchTestGrunt : public CDirerEreduze {
 public:
  void vSetupState() override {
    m_vecStates.push_back(m_poSM->m_eCurrentState);
    CDirerEreduze::vSetupState();
  }
  bool bWentThrough(EState eState) const {
    return std::find(m_vecStates.begin(), m_vecStates.end(), eState) != m_vecStates.end();
  }
  std::vector<EState> m_vecStates;
};

class GruntPunchTest : public CEnemyArenaFixture {
 protected:
  // The grunt set up as the level sets him up, at the point, facing the hero unless told
  // another heading.
  CPunchTestGrunt* placeGrunt(const CVector& at, float fHeading = kPunchTestPi) {
    return static_cast<CPunchTestGrunt*>(setUpInLevel(new CPunchTestGrunt, "Grunt", at, fHeading));
  }
  // Frames until the grunt has swung once and his punch is over (at most five seconds);
  // true when he swung. Whether the baton was his while he swung is noted.
  bool swing(CPunchTestGrunt* g) {
    bool bSwinging = false;
    for (int i = 0; i < 150; ++i) {
      frame(g);
      if (state(g) == S_MELEE) {
        bSwinging = true;
        m_bHeldBaton = m_bHeldBaton || m_poHero->m_poEnemyQueue->bIsBatonHolder(g);
      } else if (bSwinging) {
        return true;
      }
    }
    return false;
  }
  bool m_bHeldBaton = false;
};

// Three feet apart: inside the reach his chase stops at, so he punches where he stands.
const CVector kPunchTestGruntAt(0.0f, 0.0f, 3.0f);

TEST_F(GruntPunchTest, AnActiveGruntTakesHisTurnThroughTheQueueAndHisPunchHurtsAHeroWhoDoesNotBlock) {
  CPunchTestGrunt* g = placeGrunt(kPunchTestGruntAt);
  ASSERT_TRUE(swing(g));
  // His brain was the active one, the hero's queue took him and handed him the baton, and
  // his own machine chased into reach and punched.
  EXPECT_EQ(g->nGetActiveBrain(), CAICharacter::kBrainActive);
  EXPECT_EQ(m_poHero->m_poEnemyQueue->nGetQueueIndex(g), 0);
  EXPECT_TRUE(g->bWentThrough(S_MELEECHASE));
  EXPECT_TRUE(m_bHeldBaton) << "only the baton holder punches";
  EXPECT_FALSE(m_poHero->m_poEnemyQueue->bIsBatonHolder(g)) << "given back once the punch is over";
  // The strike window landed: the hero lost the punch's 40 and reels.
  EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 60.0f);
  EXPECT_EQ(heroState(), S_HURT);
  EXPECT_EQ(m_poHero->m_hLastAttacker.ptr(), g);
  EXPECT_TRUE(g->m_mBehaviour & CAICharacter::kBehaviourLandedHit);
  EXPECT_FALSE(g->bWentThrough(S_BLOCKED));
}

TEST_F(GruntPunchTest, AGuardTowardHimStopsThePunchAndAGuardTheOtherWayDoesNot) {
  const struct {
    const char* szCase;
    float fGuardHeading;
    bool bBlocked;
  } cases[] = {
      {"guarding toward him", 0.0f, true},
      {"guarding a quarter turn aside", 0.5f * kPunchTestPi, true},
      {"guarding away from him", kPunchTestPi, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    m_poHero->m_fHealth = 100.0f;
    m_poHero->m_nBlockEffect = 0;
    guard(true, c.fGuardHeading);
    CPunchTestGrunt* g = placeGrunt(kPunchTestGruntAt);
    ASSERT_TRUE(swing(g));
    if (c.bBlocked) {
      // Nothing taken; the hero stays behind his shield and the grunt reels from it.
      EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 100.0f);
      EXPECT_EQ(heroState(), S_IDLEBLOCK);
      EXPECT_NE(m_poHero->m_nBlockEffect, 0) << "the block's spark";
      EXPECT_TRUE(g->bWentThrough(S_BLOCKED));
      EXPECT_FALSE(g->m_mBehaviour & CAICharacter::kBehaviourLandedHit);
    } else {
      EXPECT_FLOAT_EQ(m_poHero->m_fHealth, 60.0f);
      EXPECT_EQ(heroState(), S_HURT);
      EXPECT_FALSE(g->bWentThrough(S_BLOCKED));
    }
    withdraw(g);
  }
}

// The swing tells its victim how to reel: the hero's front attacks strike the head, the
// body or the left, and from behind the victim the left becomes his right and all else
// his back.
TEST_F(GruntPunchTest, TheGruntReelsTheWayTheHerosSwingStruckHim) {
  const struct {
    const char* szCase;
    int nCombo;
    bool bBehind;
    const char* szSwing;
    int nHint;
    const char* szReel;
  } cases[] = {
      {"first swing", 0, false, "atk_front_01", 2, "dmg_heavy_head_01"},
      {"third swing", 2, false, "atk_front_03", 1, "dmg_heavy_body_01"},
      {"fourth swing", 3, false, "atk_front_04", 3, "dmg_heavy_left_01"},
      {"fourth swing from behind", 3, true, "atk_front_04", 3, "dmg_heavy_right_01"},
      {"third swing from behind", 2, true, "atk_front_03", 1, "dmg_heavy_back_01"},
      {"first swing from behind", 0, true, "atk_front_01", 2, "dmg_heavy_back_01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CPunchTestGrunt* g = placeGrunt(kPunchTestGruntAt, c.bBehind ? 0.0f : kPunchTestPi);
    frame(g);
    ASSERT_EQ(state(g), S_AI_IDLE);
    // The hero swings at him.
    guard(false);
    m_poHero->m_nComboCount = c.nCombo;
    m_poHero->m_bFrontAlternation = false;
    m_poHero->m_hComboTarget = CEntityHandle<CActor>(g);
    m_poHero->m_poSM->s(S_ATTACK);
    ASSERT_EQ(heroState(), S_ATTACK);
    EXPECT_STREQ(m_poHero->m_modelInstance.szAnimation_GetAnimationCurrent(0), c.szSwing);
    EXPECT_EQ(m_poHero->m_nHurtReaction, c.nHint);
    // The swing's blow lands.
    SDamageInfo blow;
    blow.reset();
    blow.damageType = eDamageBlunt;
    blow.strength = 10.0f;
    blow.setWhoFired(m_poHero);
    ASSERT_TRUE(g->getHurt(blow));
    ASSERT_EQ(state(g), S_HURT);
    EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), c.szReel);
    withdraw(g);
  }
  // Once the swing is over it tells nobody anything.
  m_poHero->m_poSM->s(S_IDLE);
  EXPECT_EQ(m_poHero->m_nHurtReaction, -1);
}

}  // namespace
