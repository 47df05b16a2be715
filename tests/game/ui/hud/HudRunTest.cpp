// The HUD in the whole game on the sample disc: every frame of the sample level draws the
// HUD movie with the meters' movies in their levels, and with "Render HUD" off the Flash
// HUD is drawn in none of them.
#include "game/ui/hud/HudWrapper.h"
#include "sdk/gx/GXHost.h"
#include "tests/game/flow/GameRunFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class CHudRunTest : public CGameRunTest {
 protected:
  void TearDown() override {
    GXHostSetTraceFile(nullptr);
    gRenderHUD = true;
    CGameRunTest::TearDown();
  }
  // Runs the game for a few frames with the processor trace on; the frames that draw the
  // level's scene, those of them whose vector-UI drawing names the HUD movie and the
  // health meter's, and the frames drawing the HUD at all.
  void runTraced(int* frames, int* hudFrames, int* anyHudFrames) {
    const std::string tracePath = std::string(GAME_BINARY_DIR) + "/hud_run_trace.txt";
    GXHostSetTraceFile(tracePath.c_str());
    OSHostSetOption("frames", "6");
    // A run ends by setting the quit flag; the next one starts without it.
    gQuitFlag = 0;
    const std::string output = runGame();
    GXHostSetTraceFile(nullptr);
    std::ifstream trace(tracePath);
    std::string line;
    *frames = *hudFrames = *anyHudFrames = 0;
    bool bScene = false, bHud = false;
    auto endFrame = [&] {
      *frames += bScene;
      *hudFrames += bScene && bHud;
      *anyHudFrames += bHud;
      bScene = bHud = false;
    };
    while (std::getline(trace, line)) {
      if (line.rfind("frame ", 0) == 0) endFrame();
      if (line.rfind("  scene main:", 0) == 0) bScene = true;
      if (line.rfind("  vector-UI", 0) == 0 && line.find("flash\\ingame\\HudContainer.gfx") != std::string::npos &&
          line.find("flash\\ingame\\controls\\HealthMeterControl.gfx") != std::string::npos)
        bHud = true;
    }
    endFrame();
    EXPECT_GT(*frames, 0) << output;
  }
};

TEST_F(CHudRunTest, EveryFrameOfTheSampleLevelDrawsTheHudUnlessRenderHudIsOff) {
  int frames = 0, hudFrames = 0, anyHudFrames = 0;
  runTraced(&frames, &hudFrames, &anyHudFrames);
  EXPECT_EQ(hudFrames, frames);
  gRenderHUD = false;
  runTraced(&frames, &hudFrames, &anyHudFrames);
  EXPECT_EQ(anyHudFrames, 0);
}

}  // namespace
