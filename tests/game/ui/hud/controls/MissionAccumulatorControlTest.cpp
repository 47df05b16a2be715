// The mission counter and the challenge result over the sample HUD movie: icons and digit
// frames, "scoreanim" only for a change, the challenge layer over the mission layer, and
// the result banner.
#include "game/ui/hud/controls/MissionAccumulatorControl.h"
#include "game/ui/hud/controls/VexlerChallengeResultControl.h"
#include "tests/game/ui/hud/controls/HudControlFixture.h"

#include <gtest/gtest.h>

namespace {

class CAccumulatorTest : public CHudTest {
 protected:
  void SetUp() override {
    CHudTest::SetUp();
    m_poContainer = new CControlTestContainer([this](CControlTestContainer& c) {
      m_poCounter = c.add(new MissionAccumulatorControl(false));
      m_poResult = c.add(new VexlerChallengeResultControl(false));
    });
    m_poContainer->vOnGameLoopStart();
  }
  void TearDown() override {
    delete m_poContainer;
    CHudTest::TearDown();
  }
  void send(EFlashEventType type, int value1 = 0, int value2 = 0, int value3 = 0, bool bFlag = false) {
    FlashEvent event(type);
    event.nValue1 = value1;
    event.nValue2 = value2;
    event.nValue3 = value3;
    event.bFlag = bFlag;
    m_poContainer->vHandleEvent(event);
  }
  // The four digit frames: current tens and units, maximum tens and units.
  std::vector<int> digits() const {
    const MissionAccumulatorControl& c = *m_poCounter;
    std::vector<int> frames;
    for (const GFxValue* digit : {&c.m_oCurrentTens, &c.m_oCurrentUnits, &c.m_oMaxTens, &c.m_oMaxUnits})
      frames.push_back(static_cast<int>(hudNumber(*digit, "_currentframe")));
    return frames;
  }
  // The icon clip's frame: 1 the token, 2 to 10 the mission icons 0 to 8.
  int iconFrame() const { return static_cast<int>(hudNumber(m_poCounter->m_oIcon, "_currentframe")); }
  int scoreAnims() const { return m_poContainer->count("GotoAndPlay [clip _level1.missionAccumulator.container] scoreanim"); }
  int rootPlays(const char* label) const {
    return m_poContainer->count(std::string("GotoAndPlay [clip _level1.missionAccumulator] ") + label);
  }

  CControlTestContainer* m_poContainer = nullptr;
  MissionAccumulatorControl* m_poCounter = nullptr;
  VexlerChallengeResultControl* m_poResult = nullptr;
};

TEST_F(CAccumulatorTest, TheCounterShowsItsIconAndDigits) {
  ASSERT_TRUE(m_poCounter->m_oMaxTens.IsObject());
  EXPECT_FALSE(m_poCounter->m_bActive);
  send(eFlashEvent_AccumulatorShow, 3, 7, 12);
  EXPECT_TRUE(m_poCounter->m_bActive);
  EXPECT_EQ(m_poContainer->count("GotoAndStop [clip _level1.missionAccumulator.container.icon] zarnsShield"), 1);
  EXPECT_EQ(digits(), (std::vector<int>{1, 8, 2, 3}));
  EXPECT_EQ(rootPlays("intro"), 1);
  send(eFlashEvent_AccumulatorUpdate, 7, 15);
  EXPECT_EQ(digits(), (std::vector<int>{1, 8, 2, 6}));
  EXPECT_EQ(scoreAnims(), 0) << "an unchanged value plays no scoreanim";
  send(eFlashEvent_AccumulatorUpdate, 9, 15);
  EXPECT_EQ(scoreAnims(), 1);
  send(eFlashEvent_AccumulatorIncrement);
  EXPECT_EQ(digits(), (std::vector<int>{2, 1, 2, 6}));
  EXPECT_EQ(scoreAnims(), 2);
  // Every icon has its label; one outside 0 to 8 leaves the icon as it was.
  for (int icon = 0; icon < MissionAccumulatorControl::kIconCount; ++icon) {
    send(eFlashEvent_AccumulatorShow, icon, 0, 1);
    EXPECT_EQ(iconFrame(), icon + 2) << icon;
  }
  send(eFlashEvent_AccumulatorShow, 9, 0, 1);
  send(eFlashEvent_AccumulatorShow, -1, 0, 1);
  EXPECT_EQ(iconFrame(), 10);
  // Values outside 0 to 99 ask for frames the digit clips lack, which they refuse.
  send(eFlashEvent_AccumulatorUpdate, 25, 49);
  send(eFlashEvent_AccumulatorUpdate, -3, 150);
  EXPECT_EQ(digits(), (std::vector<int>{1, 6, 5, 1}));
  send(eFlashEvent_AccumulatorHide);
  EXPECT_FALSE(m_poCounter->m_bActive);
  EXPECT_EQ(rootPlays("outro"), 1);
}

TEST_F(CAccumulatorTest, AChallengeLaysItsTokensOverTheMissionCounter) {
  send(eFlashEvent_AccumulatorShow, 2, 4, 10);
  send(eFlashEvent_ChallengeStart, 6, 0, 5);
  EXPECT_EQ(iconFrame(), 1) << "the token";
  EXPECT_EQ(digits(), (std::vector<int>{1, 1, 1, 6}));
  send(eFlashEvent_ChallengeToken);
  EXPECT_EQ(digits(), (std::vector<int>{1, 2, 1, 6}));
  EXPECT_EQ(scoreAnims(), 1);
  // The script's mission values are kept, not shown, while the challenge runs.
  send(eFlashEvent_AccumulatorUpdate, 5, 10);
  EXPECT_EQ(digits(), (std::vector<int>{1, 2, 1, 6}));
  send(eFlashEvent_ChallengeEnd);
  EXPECT_EQ(iconFrame(), 4) << "the mission icon comes back";
  EXPECT_EQ(digits(), (std::vector<int>{1, 6, 2, 1}));
  EXPECT_TRUE(m_poCounter->m_bActive);
  // A mission counter hidden during the challenge: the control stays up until it ends.
  send(eFlashEvent_ChallengeStart, 6, 2, 8);
  send(eFlashEvent_AccumulatorHide);
  EXPECT_TRUE(m_poCounter->m_bActive);
  EXPECT_EQ(rootPlays("outro"), 0);
  send(eFlashEvent_ChallengeEnd);
  EXPECT_FALSE(m_poCounter->m_bActive);
  EXPECT_EQ(rootPlays("outro"), 1);
  // A token outside a challenge only counts; the next challenge sets its own count.
  send(eFlashEvent_ChallengeToken);
  EXPECT_EQ(m_poCounter->m_nChallengeCollected, 3);
  send(eFlashEvent_ChallengeStart, 6, 0, 4);
  EXPECT_EQ(digits(), (std::vector<int>{1, 1, 1, 5}));
}

TEST_F(CAccumulatorTest, AReloadedMovieShowsTheStateItHad) {
  send(eFlashEvent_AccumulatorShow, 8, 42, 99);
  m_poContainer->vOnGameLoopPause();
  m_poContainer->vOnGameLoopStart();
  EXPECT_EQ(iconFrame(), 10);
  EXPECT_EQ(digits(), (std::vector<int>{5, 3, 10, 10}));
}

TEST_F(CAccumulatorTest, TheResultShowsCompletedOrFailed) {
  ASSERT_TRUE(m_poResult->m_oStampText.IsObject());
  for (bool bWon : {true, false}) {
    send(eFlashEvent_ChallengeResult, 0, 0, 0, bWon);
    EXPECT_EQ(m_poContainer->count(std::string("GotoAndPlay [clip _level2.container] ") +
                                   (bWon ? "completedIntro" : "failedIntro")),
              1);
    EXPECT_EQ(hudNumber(m_poResult->m_oStamp, "_currentframe"), bWon ? 1.0 : 2.0);
    EXPECT_EQ(hudNumber(m_poResult->m_oHeading, "_currentframe"), bWon ? 1.0 : 2.0);
    const char* text = bWon ? "$Challenge_comp" : "$Challenge_fail";
    EXPECT_EQ(hudText(m_poResult->m_oStampText), text);
    EXPECT_EQ(hudText(m_poResult->m_oStampShadow), text);
    EXPECT_EQ(hudText(m_poResult->m_oHeadingText), "$Challenge_title");
  }
}

}  // namespace
