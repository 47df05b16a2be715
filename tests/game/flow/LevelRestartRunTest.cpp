// A restart plays the level again, whichever way it comes: from the pause menu (the game paused
// and the checkpoint asked for, as the menu's restart leaves it) or by the hero's death (his
// fall held to its end, the wait and the fade, and then the checkpoint asked for). The arena
// holds no checkpoint, so it comes back as loaded: on the frame after the restart the game
// runs, the hero is out of S_INVALID with his health whole, and the level's setup has run
// again (the first wave is called a second time); and play goes on from there.
#include "framework/GameBase.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/SaveGame.h"
#include "game/hero/Harvik.h"
#include "tests/game/flow/GameRunFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The frame the restart is asked for or the hero is killed on: the arena is running by then.
const int kRaiseFrame = 10;
// Frames watched after the restart: the hero must be playing in all of them.
const int kWatchedAfter = 10;

struct SRestartWatch {
  void (*raise)() = nullptr;
  int nFrame = 0;
  bool bAsked = false;  // a restart asked for and not yet taken
  int nDieFrames = 0;
  bool bDead = false;
  bool bFadedWhileDead = false;
  int nRestartedAt = 0;  // the first frame of the new game loop, 0 before
  bool bPausedAfter = true;
  int eStateAfter = S_INVALID;
  float fHealthAfter = 0.0f;
  int nPlayingAfter = 0;  // frames after the restart simulated, the hero out of S_INVALID
};
SRestartWatch* s_poRestartWatch = nullptr;

CHarvik* hero() { return gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr; }

int heroState() {
  const CHarvik* harvik = hero();
  return harvik != nullptr && harvik->poGetSM() != nullptr ? harvik->poGetSM()->m_eCurrentState : S_INVALID;
}

void watchRestart() {
  SRestartWatch& watch = *s_poRestartWatch;
  ++watch.nFrame;
  const int state = heroState();
  if (watch.nRestartedAt == 0) {
    if (watch.bAsked && !gGame.m_bRestartLevelRequested) {
      watch.nRestartedAt = watch.nFrame;
      watch.bPausedAfter = gGame.bGamePaused();
      watch.eStateAfter = state;
      watch.fHealthAfter = hero() != nullptr ? hero()->m_fHealth : 0.0f;
    }
    watch.bAsked = gGame.m_bRestartLevelRequested;
    if (state == S_DIE) ++watch.nDieFrames;
    if (state == S_DEAD) {
      watch.bDead = true;
      if ((gGame.m_nFadeColor >> 24) != 0) watch.bFadedWhileDead = true;
    }
  } else if (watch.nFrame > watch.nRestartedAt && !gGame.bGamePaused() && state != S_INVALID) {
    ++watch.nPlayingAfter;
  }
  if (watch.nFrame == kRaiseFrame) {
    watch.raise();
    watch.bAsked = gGame.m_bRestartLevelRequested;
  }
}

class LevelRestartRunTest : public CGameRunTest {
 protected:
  void SetUp() override {
    CGameRunTest::SetUp();
    OSHostUseManualClock(0);
    OSHostSetOption("level", "Level2.lvl");
  }
  void TearDown() override {
    OSHostSetOption("level", nullptr);
    s_poRestartWatch = nullptr;
    CGameRunTest::TearDown();
  }
};

TEST_F(LevelRestartRunTest, APauseMenuRestartOrADeathPlaysTheLevelAgainAsLoaded) {
  struct SCase {
    const char* szLabel;
    void (*raise)();
    bool bDies;
    int nFrames;
  };
  const SCase cases[] = {
      {"the pause menu's restart",
       [] {
         gGame.gameLoopPause(false, false);
         gSaveGameManager->loadCheckPoint();
       },
       false, kRaiseFrame + 2 + kWatchedAfter},
      // The death's fall (about fifty frames), the second's wait and the second's fade.
      {"the hero's death",
       [] {
         SDamageInfo damage;
         // A blow, so that he falls (a generic death has no fall).
         damage.damageType = eDamageBlunt;
         damage.strength = 5000.0f;
         damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagValid] = 1;
         hero()->getHurt(damage);
       },
       true, kRaiseFrame + 150 + kWatchedAfter},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szLabel);
    gQuitFlag = 0;
    PADHostReset();
    OSHostUseManualClock(0);
    OSHostSetOption("frames", std::to_string(c.nFrames).c_str());
    SRestartWatch watch;
    watch.raise = c.raise;
    s_poRestartWatch = &watch;
    CMini3D::toggleCallback = watchRestart;
    const std::string output = runGame();
    CMini3D::toggleCallback = nullptr;
    if (c.bDies) {
      EXPECT_GT(watch.nDieFrames, 0) << "he falls";
      EXPECT_LT(watch.nDieFrames, 90) << "his fall ends";
      EXPECT_TRUE(watch.bDead) << "he lies dead";
      EXPECT_TRUE(watch.bFadedWhileDead) << "the screen fades";
    }
    ASSERT_GT(watch.nRestartedAt, 0) << "no restart\n" << output;
    EXPECT_FALSE(watch.bPausedAfter) << "the game runs on the frame after the restart";
    EXPECT_NE(watch.eStateAfter, S_INVALID) << "the hero is updated on that frame";
    EXPECT_FLOAT_EQ(watch.fHealthAfter, 1000.0f);
    EXPECT_EQ(watch.nPlayingAfter, c.nFrames - watch.nRestartedAt) << "play goes on";
    EXPECT_EQ(countOf(output, "Message: Wave 1: the soldiers"), 2) << "the level's setup runs again\n" << output;
    EXPECT_EQ(countOf(output, "Restarted level Level2.lvl"), 1) << output;
    EXPECT_NE(output.find("Save slot 0 not restored: CSaveGame::load - the slot holds no saved state"),
              std::string::npos)
        << "the arena holds no checkpoint: it comes back as loaded\n" << output;
  }
}

}  // namespace
