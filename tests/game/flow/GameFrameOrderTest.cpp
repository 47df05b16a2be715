// The frame's simulation order and its frame time: a paused frame only keeps gravity and
// the asynchronous loads going, the steps run in their order otherwise, and the frame
// time follows "Limit FPS" and the time factor.
#include "game/flow/Game.h"

#include "framework/LocalTimeFactor.h"
#include "game/flow/GameView.h"
#include "sdk/os/OSHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A game whose simulation steps record their calls instead of running a level.
class CStepRecordingGame : public CGame {
 public:
  void simBeginFrame() override { m_vecSteps.push_back("begin"); }
  void simStepPrePhysics() override {
    m_vecSteps.push_back("pre");
    if (gProcessActors) processActors(m_fDt);
  }
  void processActors(float dt) override { m_vecSteps.push_back(dt > 0.0f ? "actors" : "actors, none"); }
  void simStepPostPhysics() override { m_vecSteps.push_back("post"); }
  void simEndFrame() override { m_vecSteps.push_back("end"); }
  bool isPaused() const { return m_bGamePaused; }
  void setPaused(bool bPaused) { m_bGamePaused = bPaused; }
  std::vector<std::string> m_vecSteps;
};

TEST(CGameFrameOrderTest, APausedFrameRunsNoStepAndTheStepsRunInOrderOtherwise) {
  const int views = gGameViewCount;
  const bool bActors = gProcessActors, bPhysics = gProcessPhysics;
  gGameViewCount = 0;
  // No physics world here: the physics step is left out of this table.
  gProcessPhysics = false;
  struct SCase {
    bool bPaused, bActors;
    std::vector<std::string> vecSteps;
  };
  const SCase cases[] = {
      {true, true, {}},
      {false, true, {"begin", "pre", "actors", "post", "end"}},
      {false, false, {"begin", "pre", "post", "end"}},
  };
  for (const SCase& c : cases) {
    CStepRecordingGame* game = new CStepRecordingGame;
    game->setPaused(c.bPaused);
    gProcessActors = c.bActors;
    game->m_fDt = 1.0f / 30.0f;
    game->simulate();
    EXPECT_EQ(game->m_vecSteps, c.vecSteps) << "paused " << c.bPaused << ", actors " << c.bActors;
    delete game;
  }
  gGameViewCount = views;
  gProcessActors = bActors;
  gProcessPhysics = bPhysics;
  gGameBase = &gGame;
}

TEST(CGameFrameOrderTest, TheFrameTimeFollowsTheRateLimitAndTheLock) {
  struct SCase {
    const char* label;
    bool bLimit;
    float fMaxRate;
    bool bLock;
    int nDeltaT;  // 1/65536 s
  };
  const SCase cases[] = {
      {"60 Hz limit", true, 1024.0f, true, 1092},     // 19,660 ticks
      {"limit off: 1/1024 s", false, 1024.0f, false, 64},
      {"limit off, PAL rate asked", false, 25.0f, true, 2621},
  };
  const bool bLimit = gGame.m_bLimitFrameRate;
  const bool bLock = sGVar_bLock30Hz;
  gTimeFactor->reset();
  for (const SCase& c : cases) {
    gGame.m_bLimitFrameRate = c.bLimit;
    sGVar_bLock30Hz = c.bLock;
    OSHostUseManualClock(0);
    gGame.initFrameTime();
    gGame.computeFrameTime(c.fMaxRate);
    EXPECT_EQ(deltaT, c.nDeltaT) << c.label;
    EXPECT_EQ(gLockTo30Hz, c.bLock) << c.label;
  }
  // A clock that jumps a second ahead gives the clipped step of 1/16 s.
  OSHostUseManualClock(0);
  gGame.initFrameTime();
  OSHostAdvanceClock(40500000);
  gGame.computeFrameTime(60.0f);
  EXPECT_EQ(deltaT, 4096);
  EXPECT_FLOAT_EQ(gGame.m_fDt, 1.0f / 16.0f);
  gGame.m_bLimitFrameRate = bLimit;
  sGVar_bLock30Hz = bLock;
  gLockTo30Hz = false;
  gTimeFactor->reset();
  OSHostSetClock(nullptr);
}

}  // namespace
