// The gallery of mechanisms played as its check plays it, watched frame by frame for the
// moment the challenge console's screen opens. The screen pauses the game, so a message
// still on the screen as it opens stays drawn over its buttons until the player answers:
// the play must strike the console only once the messages the blast sets off have gone.
#include "game/flow/Game.h"
#include "game/props/VexlerChallenge.h"
#include "tests/game/flow/GameRunFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Past the frame the check's play answers the challenge screen.
const int kMechanismsScreenFrames = 640;

struct SChallengeScreenWatch {
  int nFrame = 0;
  int nOpenedAt = 0;  // 0 until the screen shows
  std::string oShowing;
};
SChallengeScreenWatch* s_poScreenWatch = nullptr;

// What the message slots show this frame, one text a line.
std::string messagesShowing() {
  std::string showing;
  for (const SGameMessage& message : gGame.m_aoMessage)
    if (message.m_fTimeLeft > 0.0f && message.m_szText[0] != '\0') showing += std::string(message.m_szText) + "\n";
  return showing;
}

void watchChallengeScreen() {
  SChallengeScreenWatch& watch = *s_poScreenWatch;
  ++watch.nFrame;
  if (watch.nOpenedAt != 0 || gPendingChallenge == nullptr) return;
  watch.nOpenedAt = watch.nFrame;
  watch.oShowing = messagesShowing();
}

class GalleryMechanismsRunTest : public CGameRunTest {
 protected:
  void SetUp() override {
    CGameRunTest::SetUp();
    s_poScreenWatch = &m_oWatch;
  }
  void TearDown() override {
    s_poScreenWatch = nullptr;
    CGameRunTest::TearDown();
  }
  SChallengeScreenWatch m_oWatch;
};

TEST_F(GalleryMechanismsRunTest, TheChallengeScreenOpensWithNoMessageOnTheScreen) {
  CMini3D::toggleCallback = watchChallengeScreen;
  const std::string output = runLevelAsItsCheck("Level3.lvl", "gallery_mechanisms.pad", kMechanismsScreenFrames);

  ASSERT_NE(m_oWatch.nOpenedAt, 0) << "the challenge screen never opened\n" << output;
  EXPECT_EQ(m_oWatch.oShowing, "") << "on the screen as the challenge screen opened at frame " << m_oWatch.nOpenedAt;
}

}  // namespace
