// The HUD in the whole game on the sample disc: every frame of the sample level draws the
// HUD movie with the meters' movies in their levels; with "Render HUD" off the Flash HUD is
// drawn in none of them, nor once a script has switched the overlay off. A message drawn
// over the HUD's chat box is recorded as drawn over it.
#include "framework/TaggedText.h"
#include "game/flow/Game.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "script/OstrelExport.h"
#include "script/OstrelVirtualMachine.h"
#include "sdk/gx/GXHost.h"
#include "tests/game/flow/GameRunFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class CHudRunTest : public CGameRunTest {
 protected:
  void TearDown() override {
    GXHostSetTraceFile(nullptr);
    gRenderHUD = true;
    gOverlay->m_bEnabled = true;
    CGameRunTest::TearDown();
  }
  // Runs the game for a few frames with the processor trace on; the frames that draw the
  // level's scene, those of them whose vector-UI drawing names the HUD movie and the
  // health meter's, and the frames drawing the HUD at all.
  void runTraced(int* frames, int* hudFrames, int* anyHudFrames) {
    // The process's own file: the suite's parts, run side by side, may each hold one of these tests.
    const std::string tracePath = std::string(GAME_BINARY_DIR) + "/hud_run_trace_" + std::to_string(getpid()) + ".txt";
    GXHostSetTraceFile(tracePath.c_str());
    OSHostSetOption("frames", "6");
    // On the host's clock a loaded machine can spend the six frames on the loading screen.
    OSHostUseManualClock(0);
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
    trace.close();
    std::remove(tracePath.c_str());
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

// A level script's "enableOverlay(false)" reaches the overlay: from the frame after the
// call on, the HUD is neither processed nor drawn.
TEST_F(CHudRunTest, AScriptsEnableOverlayFalseHidesTheHud) {
  static int s_nFrames;
  s_nFrames = 0;
  CMini3D::toggleCallback = [] {
    if (++s_nFrames != 2) return;
    const OstrelExport* native = OstrelVirtualMachine::findExport("void enableOverlay(bool)");
    ASSERT_NE(native, nullptr);
    int bytes = 0;
    OstrelNativeFunction call = OstrelVirtualMachine::findNative(static_cast<uint32_t>(native->value), &bytes);
    ASSERT_NE(call, nullptr);
    uint32_t block[1] = {0};  // false
    call(block);
  };
  int frames = 0, hudFrames = 0, anyHudFrames = 0;
  runTraced(&frames, &hudFrames, &anyHudFrames);
  EXPECT_FALSE(gOverlay->m_bEnabled);
  EXPECT_GE(frames, 4);
  EXPECT_LE(anyHudFrames, 2) << "only the frames before the call draw the HUD";
  EXPECT_GE(anyHudFrames, 1);
}

// The chat box (the HUD's context text, "1 prisoners rescued") is in the record of what the
// game drew over what: a script message laid over it hides it as surely as one laid over
// another message, and one drawn clear of it does not count. The box stands where its
// movie places it, high in the middle of the picture; the message's row is on the virtual
// screen of 640 by 480 the script places messages on (slot 0, the sample level's own).
struct SChatBoxOverlap {
  const char* szCase;
  float fMessageRow;
  const char* szReport;  // null: no overlap reported
};

const SChatBoxOverlap kChatBoxOverlaps[] = {
    {"a row over the box", 60.0f, "frames, first \"Concept art unlocked\" and \"Over the chat box\""},
    {"a row below the box", 150.0f, nullptr},
    {"the default row", -1.0f, nullptr},
};

class CHudChatBoxRunTest : public CGameRunTest, public ::testing::WithParamInterface<SChatBoxOverlap> {};

TEST_P(CHudChatBoxRunTest, AMessageOverTheChatBoxIsRecordedAsDrawnOverIt) {
  static int s_nFrames;
  static float s_fRow;
  s_nFrames = 0;
  s_fRow = GetParam().fMessageRow;
  CMini3D::toggleCallback = [] {
    if (++s_nFrames != 2) return;
    gOverlay->displayChatBox("$ui_collectables_6", true, 5.0f, 1);
    gGame.displayMessage("Over the chat box", 5.0f, 0, -1.0f, s_fRow, eTextAlignX_Center, false, 0xFFFFFFFFu,
                         nullptr, 1.0f);
  };
  OSHostSetOption("frames", "8");
  OSHostUseManualClock(0);
  const std::string output = runGame();
  ASSERT_NE(output.find("Message: Over the chat box"), std::string::npos) << output;
  const char* report = GetParam().szReport;
  if (report != nullptr)
    EXPECT_NE(output.find(report), std::string::npos) << GetParam().szCase << "\n" << output;
  else
    EXPECT_EQ(output.find("Messages drawn over each other"), std::string::npos) << GetParam().szCase << "\n" << output;
}

INSTANTIATE_TEST_SUITE_P(Rows, CHudChatBoxRunTest, ::testing::ValuesIn(kChatBoxOverlaps));

}  // namespace
