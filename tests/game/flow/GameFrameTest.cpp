// The game's frame through its view: the run command's trace names each frame's scenes and
// passes, the screen fade steps toward its target, and game time follows the time factor.
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "framework/LocalTimeFactor.h"

#include "sdk/gx/GXHost.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"
#include "tests/TestPaths.h"

#include "tests/sdk/nand/TempFlash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(CGameFrameTest, EveryFrameOfTheSampleLevelIsRenderedSceneByScenePassByPass) {
  CTempFlash flash;
  PADHostReset();
  gQuitFlag = 0;
  gGameBase = &gGame;
  OSHostSetOption("autorun", "0");
  OSHostSetOption("frames", "4");
  const std::string path = std::string(GAME_BINARY_DIR) + "/game_frame_trace.txt";
  GXHostSetTraceFile(path.c_str());
  // On the host's clock a loaded machine can spend the four frames on the loading screen.
  OSHostUseManualClock(0);
  testing::internal::CaptureStdout();
  if (gGame.init()) {
    EXPECT_EQ(gMainView, gGameViewList[0]);
    EXPECT_EQ(gGameViewCount, 1);
    gGame.run();
  }
  gGame.kill();
  const std::string output = testing::internal::GetCapturedStdout();
  GXHostSetTraceFile(nullptr);
  OSHostSetClock(nullptr);
  OSHostSetOption("frames", "60");
  OSHostSetOption("autorun", nullptr);
  gQuitFlag = 0;
  PADHostReset();
  EXPECT_EQ(gMainView, nullptr) << "shut-down takes the view out of play";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string trace = text.str();
  int frames = 0, mains = 0, shadows = 0, opaque = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    frames += line.rfind("frame ", 0) == 0;
    mains += line.rfind("  scene main:", 0) == 0;
    shadows += line.rfind("  scene shadow:", 0) == 0;
    opaque += line.rfind("  pass opaque:", 0) == 0;
  }
  EXPECT_GE(frames, 4) << "start-up presents frames of its own";
  EXPECT_EQ(mains, 4) << "each presented frame renders the view's main scene\n" << output << trace;
  EXPECT_EQ(shadows, 4);
  EXPECT_EQ(opaque, 4);
}

TEST(CGameFrameTest, TheScreenFadeStepsTowardItsTargetAndArrivesWhenTimeRunsOut) {
  struct SCase {
    uint32_t nFrom, nTarget;
    float fTimeLeft, fDt;
    uint32_t nAfter;
    float fTimeAfter;
  };
  const SCase cases[] = {
      {0x00000000u, 0xFF000000u, 1.0f, 0.5f, 0x7F000000u, 0.5f},      // half way: 127.5 truncated
      {0x00000000u, 0xFF204080u, 0.1f, 0.1f, 0xFF204080u, 0.0f},      // the time left is not above dt
      {0xFFFFFFFFu, 0x00000000u, 0.0f, 1.0f / 30, 0x00000000u, 0.0f},  // no time: at once
      {0x80402010u, 0x80402010u, 2.0f, 0.5f, 0x80402010u, 1.5f},      // at the target: stays
  };
  for (const SCase& c : cases) {
    gGame.m_nFadeColor = c.nFrom;
    gGame.m_nFadeTargetColor = c.nTarget;
    gGame.m_fFadeTime = c.fTimeLeft;
    gGame.m_fDt = c.fDt;
    gGame.processScreenFade();
    EXPECT_EQ(gGame.m_nFadeColor, c.nAfter) << std::hex << c.nFrom << " to " << c.nTarget;
    EXPECT_FLOAT_EQ(gGame.m_fFadeTime, c.fTimeAfter);
  }
  gGame.resetScreenFade();
  EXPECT_EQ(gGame.m_nFadeColor, 0u);
  EXPECT_EQ(gGame.m_nFadeTargetColor, 0u);
  EXPECT_EQ(gGame.m_fFadeTime, 0.0f);
}


TEST(CGameFrameTest, GameTimeIsTheFrameStepScaledByTheWorldsTimeFactorInWholeUnits) {
  struct SCase {
    const char* label;
    float fCheat;
    float fScriptRamp;  // 0 for no script ramp
    int nScaled;        // the scaled step in 1/65536 s, from an unscaled 2184
  };
  const SCase cases[] = {
      {"unscaled", 1.0f, 0.0f, 2184},
      {"half speed", 0.5f, 0.0f, 1092},
      {"truncated", 0.3f, 0.0f, 655},           // 655.2
      {"backwards, toward zero", -0.5f, 0.0f, -1092},
      {"stopped", 0.0f, 0.0f, 0},
      {"a script ramp on top", 0.5f, 0.5f, 546},
      {"too large for the step", 1e12f, 0.0f, INT32_MAX},
  };
  // The rate asked for, not start-up's 60 Hz limit.
  const bool bLimit = gGame.m_bLimitFrameRate;
  gGame.m_bLimitFrameRate = false;
  for (const SCase& c : cases) {
    gTimeFactor->reset();
    gTimeFactor->setCheatTimeFactor(c.fCheat);
    if (c.fScriptRamp != 0.0f) gTimeFactor->startScriptRamp(c.fScriptRamp, 0.0f);
    OSHostUseManualClock(0);
    gGame.initFrameTime();
    gGame.computeFrameTime(30.0f);
    EXPECT_EQ(deltaT, 2184) << c.label << ": the unscaled step stays for local time factors";
    EXPECT_FLOAT_EQ(gGame.m_fVisualDt, 2184.0f / 65536.0f) << c.label;
    EXPECT_FLOAT_EQ(gGame.m_fDt, static_cast<float>(c.nScaled) / 65536.0f) << c.label;
    EXPECT_FLOAT_EQ(gTimeFactor->getClock(), 2184.0f / 65536.0f) << c.label << ": the master runs on real time";
  }
  gTimeFactor->reset();
  gGame.m_bLimitFrameRate = bLimit;
  OSHostSetClock(nullptr);
}

}  // namespace
