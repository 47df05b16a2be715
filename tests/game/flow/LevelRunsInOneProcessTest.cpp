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

struct SRunsFrames {
  int nToggles = 0;
  int nFrame = 0;
  bool bTaken = false;
  SGXPicture oPicture;
};
SRunsFrames* s_poRunsFrames = nullptr;

// The level's frames start on a clock of their own (see levelPicturesStartClock); the picture
// is the frame the device copied at the Nth toggle, drawn from two frames before it.
void captureRunsFrame() {
  SRunsFrames& frames = *s_poRunsFrames;
  const int frame = ++frames.nToggles;
  if (frame == 1) levelPicturesStartClock();
  if (frames.bTaken) return;
  if (frame == frames.nFrame - 2) GXHostSetDrawing(true);
  if (frame != frames.nFrame) return;
  frames.oPicture = levelPicturesLastPicture(kRunsDrawnRows);
  GXHostSetDrawing(false);
  frames.bTaken = true;
  gQuitFlag = 1;
}

class LevelRunsInOneProcessTest : public CGameRunTest {
 protected:
  void TearDown() override {
    GXHostSetDrawing(false);
    OSHostSetOption("level", nullptr);
    s_poRunsFrames = nullptr;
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
    SRunsFrames frames;
    frames.nFrame = nFrame;
    s_poRunsFrames = &frames;
    CMini3D::toggleCallback = captureRunsFrame;
    const std::string output = runGame();
    s_poRunsFrames = nullptr;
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
