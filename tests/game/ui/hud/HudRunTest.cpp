// The HUD in the whole game on the sample disc: every frame of the sample level draws the
// HUD movie with the meters' movies in their levels; with "Render HUD" off the Flash HUD is
// drawn in none of them, nor once a script has switched the overlay off. What is drawn over
// what goes to the closing report: a message over the HUD's chat box, the level's title band
// over a notice, a dialog box over a message.
#include "framework/TaggedText.h"
#include "game/flow/Game.h"
#include "game/flow/GameDialogSystem.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/hud/controls/ContextTextControl.h"
#include "game/ui/menus/FlashScreenContainerBase.h"
#include "game/ui/menus/MenuWrapper.h"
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

// The closing report names what was drawn over what (report: a part of its line), or has no
// such line (report null).
void expectDrawnOverReport(const std::string& output, const char* report, const char* what) {
  if (report != nullptr)
    EXPECT_NE(output.find(report), std::string::npos) << what << "\n" << output;
  else
    EXPECT_EQ(output.find("Drawn over each other"), std::string::npos) << what << "\n" << output;
}

// The chat box (the HUD's context text, "1 prisoners rescued") is in the record of what the
// game drew over what: a script message laid over its box hides it as surely as one laid over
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
    // The HUD shown whatever the level's opening hides.
    gOverlay->poGetHud()->vHandleEvent(FlashEvent(eFlashEvent_HudForceShow));
    gGame.displayMessage("Over the chat box", 5.0f, 0, -1.0f, s_fRow, eTextAlignX_Center, false, 0xFFFFFFFFu,
                         nullptr, 1.0f);
  };
  OSHostSetOption("frames", "8");
  OSHostUseManualClock(0);
  const std::string output = runGame();
  ASSERT_NE(output.find("Message: Over the chat box"), std::string::npos) << output;
  expectDrawnOverReport(output, GetParam().szReport, GetParam().szCase);
}

INSTANTIATE_TEST_SUITE_P(Rows, CHudChatBoxRunTest, ::testing::ValuesIn(kChatBoxOverlaps));

// The HUD's notice, shown as the sample level's relic shows it.
void showNotice() { gOverlay->displayChatBox("$ui_collectables_5", true, 5.0f, eUnlockable_Text); }

// The level's title band over a notice that a movie keeps visible under it (the HUD hides
// every other control while the band stands) is in the closing report, named by the two that
// met. A dialog box of the game's own stands over everything, the game held behind it: a
// message under it is not drawn over it; nor is the text of the level-up screen under the
// menus' dialog that asks for it, which veils the screen it answers for.
struct SDrawnOver {
  const char* szCase;
  void (*pfnAtFrame2)();
  void (*pfnAtFrame20)();
  const char* szReport;  // null: no report
};

void showTitleOverNotice() {
  showNotice();
  FlashEvent title(eFlashEvent_MissionTitleShow);
  title.pszText1 = "The Band";
  title.fValue1 = 5.0f;
  gOverlay->poGetHud()->vHandleEvent(title);
  // What the notice's movie did when its intro made it visible.
  for (FlashControlBase* control = gOverlay->poGetHud()->m_poContainer->m_poFirstControl; control;
       control = control->m_poNextControl)
    if (dynamic_cast<ContextTextControl*>(control) != nullptr)
      control->m_oRootClip.SetDisplayInfo(GFxValue::DisplayInfo(true));
}

void askOverTheLevelUpScreen() {
  FlashScreenContainerBase& menus = *gMenuController->m_poContainer;
  FlashEvent ask(eFlashEvent_DialogOpen);
  ask.nValue1 = 1;
  ask.pszText2 = "$ui_dialog_013";
  ask.pszText3 = "$ui_dialogresponse_001";
  ask.pszText4 = "$ui_dialogresponse_002";
  menus.vHandleEvent(ask);
  GFxValue dialog;
  ASSERT_TRUE(menus.m_poMovieView != nullptr && menus.m_poMovieView->GetVariable(&dialog, "_root.dialog"));
  GFxValue::DisplayInfo middle;
  middle.SetY(150);
  dialog.SetDisplayInfo(middle);
}

void showMessageUnderABox() {
  gGame.displayMessage("Under the box", 5.0f, 0, -1.0f, -1.0f, eTextAlignX_Center, false, 0xFFFFFFFFu, nullptr, 1.0f);
  gDialogSystem.pCreateDialogBox("Damaged", "The save is damaged.", 1, nullptr);
}

void nothing() {}

const SDrawnOver kDrawnOver[] = {
    {"the title band over a notice", showTitleOverNotice, nothing,
     "frames, first \"Relic found\" and panel _level17.missionTitleBar.band"},
    {"the menus' dialog, veiling the screen it asks for", [] { gOverlay->displayLevelUpMenu(); },
     askOverTheLevelUpScreen, nullptr},
    {"a dialog box over a message", showMessageUnderABox, nothing, nullptr},
};

class CHudDrawnOverRunTest : public CGameRunTest, public ::testing::WithParamInterface<SDrawnOver> {};

TEST_P(CHudDrawnOverRunTest, IsInTheClosingReport) {
  static int s_nFrames;
  static const SDrawnOver* s_poCase;
  s_nFrames = 0;
  s_poCase = &GetParam();
  CMini3D::toggleCallback = [] {
    ++s_nFrames;
    if (s_nFrames == 2) s_poCase->pfnAtFrame2();
    if (s_nFrames == 20) s_poCase->pfnAtFrame20();
  };
  OSHostSetOption("frames", "26");
  OSHostUseManualClock(0);
  const std::string output = runGame();
  expectDrawnOverReport(output, GetParam().szReport, GetParam().szCase);
}

INSTANTIATE_TEST_SUITE_P(Cases, CHudDrawnOverRunTest, ::testing::ValuesIn(kDrawnOver));

}  // namespace
