// The game's run starts on the title's menus: the front-end container is drawn with its
// backdrop and the pointer's cursor until the command file loads the level, and the
// menus end when the level is ready.
#include "game/flow/Game.h"
#include "game/ui/menus/MenuWrapper.h"
#include "render/Mini3D.h"
#include "sdk/gx/GXHost.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"

#include "tests/sdk/nand/TempFlash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> s_vecMenuNotes;
int s_nMenuFrames = 0;
bool s_bMenusActive = false;

// The frames of the game loop, on the main thread: the loading thread's frames (the
// loading screen while the title level loads) are not counted.
std::thread::id s_oMenuRunThread;

void recordMenuFrame() {
  if (std::this_thread::get_id() != s_oMenuRunThread) return;
  ++s_nMenuFrames;
  s_bMenusActive = gMenuController->isMenuActive();
  for (const SGXTraceNote& note : GXHostCurrentFrame().oNotes)
    if (note.szText.rfind("vector-UI", 0) == 0) s_vecMenuNotes.push_back(note.szText);
}

TEST(MenuRunTest, TheRunStartsOnTheFrontEndsMenusAndLeavesThemForTheLevel) {
  CTempFlash flash;
  PADHostReset();
  gQuitFlag = 0;
  gGameBase = &gGame;
  const std::string output = std::string(GAME_BINARY_DIR) + "/test-output-menus";
  std::filesystem::remove_all(output);
  std::filesystem::create_directories(output);
  OSHostSetOption("output", output.c_str());
  OSHostSetOption("frames", "3");
  s_vecMenuNotes.clear();
  s_nMenuFrames = 0;
  s_oMenuRunThread = std::this_thread::get_id();
  CMini3D::toggleCallback = recordMenuFrame;

  testing::internal::CaptureStdout();
  if (gGame.init()) gGame.run();
  // The title level's unload at shut-down presents frames of its own.
  CMini3D::toggleCallback = nullptr;
  const bool bActiveAtTheEnd = gMenuController->isMenuActive();
  gGame.kill();
  const std::string printed = testing::internal::GetCapturedStdout();

  CMini3D::toggleCallback = nullptr;
  OSHostSetOption("frames", "60");
  OSHostSetOption("output", nullptr);
  gQuitFlag = 0;
  PADHostReset();
  std::filesystem::remove_all(output);

  EXPECT_EQ(s_nMenuFrames, 3) << printed;
  EXPECT_TRUE(bActiveAtTheEnd) << "the command file waits on the title before it loads the level";
  ASSERT_FALSE(s_vecMenuNotes.empty());
  // The loads of the backdrop, the button icons and the cursor complete in the first
  // frame's update, and the title screen is pushed: by the third frame the title is drawn
  // over the backdrop (whether its start has hidden the cursor yet depends on the clock).
  const std::string note = s_vecMenuNotes.back();
  EXPECT_EQ(note.rfind("vector-UI _level0 flash\\frontend\\FrontEndContainer.gfx (flash\\FrontEndBackground.gfx, "
                       "flash\\frontend\\SplashScreen.gfx, flash\\WiiButtonIconLibrary.gfx)",
                       0),
            0u)
      << note;
}

}  // namespace
