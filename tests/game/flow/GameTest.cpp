// The game object's least life: start-up, a bounded run of presented frames, shut-down.
#include "game/flow/Game.h"

#include "platform/input/ControllerReader.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CGameRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PADHostReset();
    gQuitFlag = 0;
    // Other suites' stand-in game objects point gGameBase elsewhere and clear it when they
    // go; the game's own object is the one the program has.
    gGameBase = &gGame;
  }
  void TearDown() override {
    OSHostSetOption("frames", "");
    CMini3D::toggleCallback = nullptr;
    gQuitFlag = 0;
    PADHostReset();
  }

  // Runs the game whole and returns what it wrote to standard output.
  std::string runGame() {
    testing::internal::CaptureStdout();
    if (gGame.init()) gGame.run();
    gGame.kill();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(CGameRunTest, ABoundedRunPresentsItsFramesAndEnds) {
  OSHostSetOption("frames", "5");
  const uint32_t nFrames = CMini3D::frameCount;
  const int nReads = PADHostReads();

  std::string output = runGame();

  EXPECT_EQ(CMini3D::frameCount, nFrames + 5);
  // One read at start-up, then one per presented frame.
  EXPECT_EQ(PADHostReads(), nReads + 1 + 5);
  EXPECT_NE(output.find("Presented 5 frames, 5 controller polls\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Loaded level sample: 4 actors, 1 groups, 1 cinematics, 1 sections, 1 packages\n"),
            std::string::npos)
      << output;
  EXPECT_NE(gQuitFlag, 0);
  EXPECT_FALSE(gBackEndActive) << "shut-down empties the device's table";
  EXPECT_EQ(countBackEndEntries(), 0);
  EXPECT_EQ(wpadHeapPtr, nullptr) << "the controllers are shut down";
}

int s_nCallbacks = 0;
void quitOnThirdFrame() {
  if (++s_nCallbacks == 3) gQuitFlag = 1;
}

TEST_F(CGameRunTest, ARunEndsWhenTheGameIsToldToQuit) {
  OSHostSetOption("frames", "50");
  s_nCallbacks = 0;
  CMini3D::toggleCallback = quitOnThirdFrame;
  const uint32_t nFrames = CMini3D::frameCount;

  std::string output = runGame();

  EXPECT_EQ(CMini3D::frameCount, nFrames + 3) << "the frame that was ending is still presented";
  EXPECT_NE(output.find("Presented 3 frames"), std::string::npos) << output;
}

TEST_F(CGameRunTest, NoFramesAskedForPresentsNone) {
  OSHostSetOption("frames", "0");
  const uint32_t nFrames = CMini3D::frameCount;
  std::string output = runGame();
  EXPECT_EQ(CMini3D::frameCount, nFrames);
  EXPECT_NE(output.find("Presented 0 frames, 0 controller polls"), std::string::npos) << output;
}

}  // namespace
