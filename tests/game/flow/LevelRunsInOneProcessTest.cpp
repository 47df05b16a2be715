// Levels played one after another in the test process draw what each draws in a program of its
// own: the tests' pictures and reports are compared with goldens made by runs played alone, in
// whatever order the suite shuffles them. The summit loaded directly (its sky's drifting clouds
// in view), then the gallery of views, then the summit again: the two pictures of the summit
// are the same to the byte. State the game keeps for its whole life (the sky's last drawn
// group once moved the clouds by a level of colour) must start again with each run.
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "tests/TestPaths.h"
#include "tests/game/flow/GameRunFixture.h"
#include "tests/game/flow/LevelPictures.h"
#include "tests/sdk/nand/TempFlash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const int kRunsDrawnRows = 448;

class LevelRunsInOneProcessTest : public CGameRunTest {
 protected:
  void TearDown() override {
    GXHostSetDrawing(false);
    OSHostSetOption("level", nullptr);
    levelFrameCapture() = nullptr;
    CGameRunTest::TearDown();
  }
  // Plays the level, loaded directly, with its pad script to the frame, as a new player on a
  // flash memory of the run's own; its picture there.
  SGXPicture play(const char* szLevel, const char* szPad, int nFrame) {
    CGameRunTest::TearDown();
    CGameRunTest::SetUp();
    CTempFlash flash;
    OSHostUseManualClock(0);
    OSHostSetOption("level", szLevel);
    const std::string pad = std::string(GAME_BINARY_DIR) + "/disc/automation/" + szPad;
    OSHostSetOption("padscript", pad.c_str());
    OSHostSetOption("frames", std::to_string(nFrame + 10).c_str());
    SLevelFrameCapture frames;
    frames.nFrame = nFrame;
    frames.nDrawnRows = kRunsDrawnRows;
    frames.bOwnClock = true;
    levelFrameCapture() = &frames;
    CMini3D::toggleCallback = captureLevelFrame;
    const std::string output = runGame();
    levelFrameCapture() = nullptr;
    EXPECT_TRUE(frames.bTaken) << szLevel << " ended before frame " << nFrame << "\n" << output;
    return frames.oPicture;
  }
};

int runsDifferingPixels(const SGXPicture& a, const SGXPicture& b) {
  if (a.nWidth != b.nWidth || a.nHeight != b.nHeight) return a.nWidth * a.nHeight;
  int count = 0;
  for (size_t i = 0; i + 2 < a.oRgb.size(); i += 3)
    count += a.oRgb[i] != b.oRgb[i] || a.oRgb[i + 1] != b.oRgb[i + 1] || a.oRgb[i + 2] != b.oRgb[i + 2] ? 1 : 0;
  return count;
}

TEST_F(LevelRunsInOneProcessTest, ALevelDrawsTheSameAfterAnotherLevel) {
  const SGXPicture first = play("Level9Boss.lvl", "summit.pad", 126);
  play("Level4.lvl", "gallery_views.pad", 60);
  const SGXPicture again = play("Level9Boss.lvl", "summit.pad", 126);
  ASSERT_EQ(first.nWidth, 640);
  ASSERT_EQ(first.nHeight, kRunsDrawnRows);
  EXPECT_EQ(runsDifferingPixels(first, again), 0);
}

}  // namespace
