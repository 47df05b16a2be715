// The hero in the beam struggle: the push speed decays to its lower bound and moves the
// progress by it, a press pushes once a frame however long the button is held, the boss's
// surge takes over at its threshold for its duration, the animation is scrubbed by the
// progress, 1 is a win and 0 a loss that throws him to the boss's waypoint, and a boss or
// waypoint that is gone ends the struggle with a report.
#include "tests/game/enemies/VexlerMechaBeamStruggleFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class HarvikMiniGameTest : public CVexlerMechaBeamStruggleFixture {
 protected:
  // The hero enters the struggle against the boss with the boss's rules; his events are
  // recorded from then on (not passed to his machine).
  // As the level script does it: the struggle starts, then the parameters follow.
  void enter(float fStartSpeed, const CVexlerMecha::SMiniGameSet& normal, const CVexlerMecha::SMiniGameSet& surge,
             CActor* poWaypoint = nullptr) {
    m_poBoss->m_eMiniGame = CVexlerMecha::eMiniGame_Head;
    ASSERT_TRUE(m_poHero->bProcessEvent(E_VEXLERGAME, m_poBoss));
    ASSERT_EQ(heroState(), S_VEXLERGAME);
    m_poBoss->vMiniGameBegin(fStartSpeed, normal.fStartPercent, normal.fSpeedMin, normal.fSpeedMax,
                             normal.fSpeedIncrement, normal.fAcceleration, surge.fStartPercent, surge.fSpeedMin,
                             surge.fSpeedMax, surge.fSpeedIncrement, surge.fAcceleration, surge.fDuration,
                             poWaypoint);
    m_poHero->m_bRecordEvents = true;
    takeController();
  }
  // One frame of the struggle, the action button down or up.
  void frame(bool bDown = false) {
    button(kButtonAction, bDown);
    m_poHero->processStateVexlerGame(kFrame);
  }
  bool sent(EEvent e) const {
    for (EEvent sentEvent : m_poHero->m_vecEvents)
      if (sentEvent == e) return true;
    return false;
  }
  float progress() const { return m_poHero->fGetMiniGameProgress(); }
  float push() const { return m_poHero->m_fMiniGamePushSpeed; }

  static constexpr CVexlerMecha::SMiniGameSet kNoSurge = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};

TEST_F(HarvikMiniGameTest, TheFirstFrameTakesTheParametersGivenAfterTheStartAndThePromptShows) {
  enter(0.25f, {0.75f, -1.0f, 1.0f, 0.5f, 0.0f, 0.0f}, kNoSurge);
  EXPECT_FLOAT_EQ(progress(), 0.5f) << "the start came before the parameters";
  frame();
  EXPECT_FLOAT_EQ(push(), 0.25f);
  EXPECT_FLOAT_EQ(progress(), 0.75f + 0.25f * kFrame);
  EXPECT_FALSE(m_poHero->m_bMiniGameSurgeStarted);
  m_poBoss->vMiniGameBegin(0.0f, 0.1f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, nullptr);
  frame();
  EXPECT_FLOAT_EQ(push(), 0.0f) << "later parameters change the rules";
  EXPECT_FLOAT_EQ(progress(), 0.75f + 0.25f * kFrame) << "not the progress";
  int nControl = -1;
  EXPECT_EQ(events(eFlashEvent_MotionPromptShow, nullptr, &nControl), 1);
  EXPECT_EQ(nControl, eControlAction);
  m_poHero->m_bRecordEvents = false;
  m_poHero->bProcessEvent(E_RESET, nullptr);
  EXPECT_EQ(events(eFlashEvent_MotionPromptHide), 1) << "the prompt goes with the state";
}

TEST_F(HarvikMiniGameTest, WithoutPressesThePushDecaysToItsLowerBoundAndALossAtZeroThrowsHimToTheWaypoint) {
  bindEndEvents();
  CVexlerMecha* waypoint = new CVexlerMecha;
  m_poGame->addActorToList(waypoint);
  const CVector there(-10.0f, 2.0f, -30.0f);
  waypoint->setPosEulerAngles(&there, &kLevel);
  // 0.25 a second down to -0.5: after two frames at the bound the progress falls by
  // 0.5/32 a frame, exactly.
  enter(0.0f, {0.25f, -0.5f, 0.5f, 0.25f, 8.0f, 0.0f}, kNoSurge, waypoint);
  frame();
  EXPECT_FLOAT_EQ(push(), -0.25f);
  frame();
  EXPECT_FLOAT_EQ(push(), -0.5f);
  frame();
  EXPECT_FLOAT_EQ(push(), -0.5f) << "held at the lower bound";
  const float before = progress();
  frame();
  EXPECT_FLOAT_EQ(before - progress(), 0.5f * kFrame);
  while (progress() > 0.0f && m_poHero->m_vecEvents.empty()) frame();
  EXPECT_EQ(progress(), 0.0f) << "a progress of exactly 0 is the loss";
  ASSERT_EQ(miniGameEnds().size(), 1u);
  EXPECT_FALSE(miniGameEnds()[0]);
  EXPECT_EQ(m_poBoss->m_eMiniGame, CVexlerMecha::eMiniGame_None);
  ASSERT_EQ(m_poHero->m_vecEvents.size(), 1u);
  EXPECT_EQ(m_poHero->m_vecEvents[0], E_KNOCKBACKTOPOINT);
  EXPECT_FLOAT_EQ(m_poHero->m_vecKnockBackPoint.x, -10.0f);
  EXPECT_FLOAT_EQ(m_poHero->m_vecKnockBackPoint.y, 2.0f);
  EXPECT_FLOAT_EQ(m_poHero->m_vecKnockBackPoint.z, -30.0f);
  EXPECT_STREQ(m_poHero->m_szKnockBackAnim, "knock_back_vexler_01");
}

TEST_F(HarvikMiniGameTest, ALossWithoutAWaypointIsReportedAndEndsTheStruggle) {
  bindEndEvents();
  enter(-1.0f, {0.01f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, kNoSurge);
  const std::string printed = warnings([&] { frame(); });
  EXPECT_NE(printed.find("CHarvik::processStateVexlerGame: poGetKnockbackWaypoint() NULL"), std::string::npos)
      << printed;
  ASSERT_EQ(miniGameEnds().size(), 1u) << "the boss still hears of the loss";
  EXPECT_FALSE(miniGameEnds()[0]);
  EXPECT_TRUE(sent(E_ANIM_OVER));
  EXPECT_FALSE(sent(E_KNOCKBACKTOPOINT));
}

TEST_F(HarvikMiniGameTest, APressPushesOnceAFrameAndAWinAtOneEndsTheStruggle) {
  bindEndEvents();
  // No decay; each counted press adds 1/8 a second of push.
  enter(0.0f, {0.5f, 0.0f, 1.0f, 0.125f, 0.0f, 0.0f}, kNoSurge);
  frame(true);
  EXPECT_FLOAT_EQ(push(), 0.125f);
  EXPECT_FLOAT_EQ(progress(), 0.5f + 0.125f * kFrame);
  frame(true);
  EXPECT_FLOAT_EQ(push(), 0.125f) << "a button held down is no new press";
  frame(false);
  frame(true);
  EXPECT_FLOAT_EQ(push(), 0.25f) << "pressed again";
  // Mashing: the push reaches its upper bound of 1 a second and the progress 1.
  bool bDown = false;
  while (progress() < 1.0f && m_poHero->m_vecEvents.empty()) frame(bDown = !bDown);
  EXPECT_FLOAT_EQ(push(), 1.0f);
  EXPECT_EQ(progress(), 1.0f);
  ASSERT_EQ(miniGameEnds().size(), 1u);
  EXPECT_TRUE(miniGameEnds()[0]);
  ASSERT_EQ(m_poHero->m_vecEvents.size(), 1u);
  EXPECT_EQ(m_poHero->m_vecEvents[0], E_ANIM_OVER);
}

TEST_F(HarvikMiniGameTest, TheSurgeTakesOverAtItsThresholdForItsDuration) {
  // Normal: pushed steadily at 1 a second. The surge from 0.75 on, for 4 frames: pushes
  // back at up to -2 with a strong decay.
  enter(1.0f, {0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, {0.75f, -2.0f, 2.0f, 0.0f, 64.0f, 4.0f * kFrame});
  while (!m_poHero->m_bMiniGameSurgeStarted) frame();
  EXPECT_GE(progress(), 0.75f);
  EXPECT_FLOAT_EQ(m_poHero->m_fMiniGameSurgeTimer, 4.0f * kFrame);
  frame();
  EXPECT_FLOAT_EQ(push(), -1.0f) << "the surge's decay of 64 a second: 2 a frame";
  frame();
  EXPECT_FLOAT_EQ(push(), -2.0f) << "down to the surge's lower bound";
  frame();
  frame();
  EXPECT_LE(m_poHero->m_fMiniGameSurgeTimer, 0.0f);
  frame();
  EXPECT_FLOAT_EQ(push(), 0.0f) << "after the surge the normal bounds hold again";
  const float held = progress();
  frame();
  EXPECT_FLOAT_EQ(progress(), held);
  EXPECT_TRUE(m_poHero->m_bMiniGameSurgeStarted) << "one surge a struggle";
}

TEST_F(HarvikMiniGameTest, TheProgressScrubsTheAnimationAndHoldsHimStill) {
  enter(0.0f, {0.25f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f}, kNoSurge);
  play("hold");  // 31 frames
  m_poHero->m_vecVelocity = CVector(3.0f, 0.0f, 4.0f);
  m_poHero->m_fDeltaHeading = 0.5f;
  frame(true);
  const CBlendChannel* channel = m_poHero->m_modelInstance.poAnimation_GetBlendChannel(0);
  ASSERT_NE(channel, nullptr);
  EXPECT_NEAR(channel->m_frame, (1.0f - progress()) * 30.0f, 1e-4f);
  EXPECT_EQ(m_poHero->m_vecVelocity.x, 0.0f);
  EXPECT_EQ(m_poHero->m_vecVelocity.z, 0.0f);
  EXPECT_EQ(m_poHero->m_fDeltaHeading, 0.0f);
}

TEST_F(HarvikMiniGameTest, ABossThatIsGoneEndsTheStruggleWithAReport) {
  enter(0.0f, {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, kNoSurge);
  deleteActor(m_poBoss);
  m_poBoss = nullptr;
  const std::string printed = warnings([&] { frame(); });
  EXPECT_NE(printed.find("CHarvik::processStateVexlerGame: poVexlerMecha NULL"), std::string::npos) << printed;
  EXPECT_TRUE(sent(E_ANIM_OVER));
}

}  // namespace
