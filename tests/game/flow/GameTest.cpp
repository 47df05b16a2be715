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
  const int nFrames = gFrameNumber;
  const int nReads = PADHostReads();

  std::string output = runGame();

  EXPECT_EQ(gFrameNumber, nFrames + 5);
  // One read at start-up, then one per presented frame.
  EXPECT_EQ(PADHostReads(), nReads + 1 + 5);
  EXPECT_NE(output.find("Presented 5 frames, 5 controller polls\n"), std::string::npos) << output;
  EXPECT_NE(gQuitFlag, 0);
  EXPECT_EQ(APImode, 0) << "shut-down stops the back end";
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
  const int nFrames = gFrameNumber;

  std::string output = runGame();

  EXPECT_EQ(gFrameNumber, nFrames + 3) << "the frame that was ending is still presented";
  EXPECT_NE(output.find("Presented 3 frames"), std::string::npos) << output;
}

TEST_F(CGameRunTest, NoFramesAskedForPresentsNone) {
  OSHostSetOption("frames", "0");
  const int nFrames = gFrameNumber;
  std::string output = runGame();
  EXPECT_EQ(gFrameNumber, nFrames);
  EXPECT_NE(output.find("Presented 0 frames, 0 controller polls"), std::string::npos) << output;
}

}  // namespace
