// The frame time from a clock the test drives: the wait, the clip, the capture, a clock
// going back or jumping, the game-loop bracket.
#include "framework/GameBase.h"
#include "render/Material.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "tests/TestGameBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frame-clock readings, one per read; the last repeats. getTime divides the time base by 51.
std::vector<uint32_t> s_vecFrameClockReadings;
size_t s_nFrameClockRead = 0;

OSTime scriptedFrameClock() {
  size_t i = s_nFrameClockRead < s_vecFrameClockReadings.size() ? s_nFrameClockRead++ : s_vecFrameClockReadings.size() - 1;
  return static_cast<OSTime>(s_vecFrameClockReadings[i]) * (OS_TIMER_CLOCK / 1180000);
}

class FrameTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fMaterialTime = CMaterial::currentTime;
    useReadings({1000});
    m_game.initFrameTime();
  }
  void TearDown() override {
    OSHostSetClock(nullptr);
    CMaterial::currentTime = m_fMaterialTime;
  }
  void useReadings(std::vector<uint32_t> readings) {
    s_vecFrameClockReadings = std::move(readings);
    s_nFrameClockRead = 0;
    OSHostSetClock(scriptedFrameClock);
  }
  CTestGameBase m_game;
  float m_fMaterialTime = 0.0f;
};

TEST_F(FrameTimeTest, InitialStepIsAThirtiethAndTheClockIsRead) {
  EXPECT_EQ(m_game.m_nLastClock, 1000);
  EXPECT_EQ(deltaT, 2184);
  EXPECT_FLOAT_EQ(m_game.m_fDt, 0.033333335f);
  EXPECT_FLOAT_EQ(m_game.m_fVisualDt, 0.033333335f);
  EXPECT_FLOAT_EQ(m_game.m_fRealFrameTime, 0.033333335f);
  EXPECT_FLOAT_EQ(videoDeltaT, 0.033333335f);
}

struct SFrameTimeCase {
  const char* name;
  std::vector<uint32_t> readings;  // after the initial 1000
  float maxRate;
  bool bCapture;
  int nReads;          // readings the wait takes
  int nLastClock;
  int nDeltaT;
  float fRealFrameTime;
};

class FrameTimeCaseTest : public FrameTimeTest, public ::testing::WithParamInterface<SFrameTimeCase> {};

TEST_P(FrameTimeCaseTest, WaitsThenSetsTheStep) {
  const SFrameTimeCase& c = GetParam();
  useReadings(c.readings);
  const float fBefore = CMaterial::currentTime;
  m_game.setMovieCaptureEnable(c.bCapture);

  m_game.computeFrameTime(c.maxRate);

  EXPECT_EQ(static_cast<int>(s_nFrameClockRead), c.nReads);
  EXPECT_EQ(m_game.m_nLastClock, c.nLastClock);
  EXPECT_EQ(deltaT, c.nDeltaT);
  const float dt = static_cast<float>(c.nDeltaT) / 65536.0f;
  EXPECT_FLOAT_EQ(m_game.m_fDt, dt);
  EXPECT_FLOAT_EQ(m_game.m_fVisualDt, dt);
  EXPECT_FLOAT_EQ(videoDeltaT, dt);
  EXPECT_NEAR(m_game.m_fRealFrameTime, c.fRealFrameTime, 1e-6f);
  EXPECT_FLOAT_EQ(CMaterial::currentTime, fBefore + dt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTimeCaseTest,
    ::testing::Values(
        // A short frame waits out the 39,321 ticks of 1/30 s; dt is 0.033325195 s.
        SFrameTimeCase{"ShortFrameWaits", {11000, 30000, 40321}, 30.0f, false, 3, 40321, 2184, 39321.0f / 1179648.0f},
        SFrameTimeCase{"At25", {1000 + 47184, 1000 + 47185}, 25.0f, false, 2, 48185, 2621, 47185.0f / 1179648.0f},
        // A long frame: 5555 units clip to 4096 (1/16 s); the measured time is not clipped.
        SFrameTimeCase{"LongFrameClips", {101000}, 30.0f, false, 1, 101000, 4096, 100000.0f / 1179648.0f},
        // Capture: the fixed step whatever was measured.
        SFrameTimeCase{"CaptureLong", {101000}, 30.0f, true, 1, 101000, 2186, 100000.0f / 1179648.0f},
        SFrameTimeCase{"CaptureExact", {40321}, 30.0f, true, 1, 40321, 2186, 39321.0f / 1179648.0f},
        // The clock goes back: the wait restarts from the lower reading.
        SFrameTimeCase{"ClockGoesBack", {500, 20000, 39821}, 30.0f, false, 3, 39821, 2184, 39321.0f / 1179648.0f},
        // The clock jumps ahead by half its range: the step is clipped, nothing overflows.
        SFrameTimeCase{"ClockJumpsAhead", {1000u + 0x7FFFFFFFu}, 30.0f, false, 1, static_cast<int>(1000u + 0x7FFFFFFFu),
                       4096, 2147483647.0f / 1179648.0f}),
    [](const ::testing::TestParamInfo<SFrameTimeCase>& info) { return std::string(info.param.name); });

TEST_F(FrameTimeTest, AClockGoingBackForGoodStillEndsTheWait) {
  // Every reading lower than the one before: each restarts the wait, until time passes
  // again from the last of them.
  useReadings({900, 800, 700, 700 + 39321});
  m_game.computeFrameTime(30.0f);
  EXPECT_EQ(m_game.m_nLastClock, 700 + 39321);
  EXPECT_EQ(deltaT, 2184);
}

TEST_F(FrameTimeTest, TheTimePassedIsKeptAcrossTheClocksWrap) {
  useReadings({0xFFFFFFF0u, 39321u - 16u});
  m_game.initFrameTime();
  m_game.computeFrameTime(30.0f);
  EXPECT_EQ(deltaT, 2184);
  EXPECT_EQ(m_game.m_nLastClock, 39321 - 16);
}

TEST_F(FrameTimeTest, AClockDrivenByHandIsAdvancedByTheWait) {
  OSHostUseManualClock(0);
  m_game.initFrameTime();
  m_game.computeFrameTime(30.0f);
  EXPECT_EQ(deltaT, 2184);
  EXPECT_EQ(m_game.m_nLastClock, 39321);
}

// A game base whose level set-up script fails or succeeds as told.
class CLoopTestGame : public CTestGameBase {
 public:
  bool scriptInitializeLevel(String& error) override {
    if (m_bFail) error = "setupLevel failed";
    return !m_bFail;
  }
  bool m_bFail = false;
  bool bScriptErrorKept() const { return m_bScriptExceptionReported; }
};

TEST(GameLoopBracket, StartRunsTheSetUpAndStopEndsTheLoop) {
  CLoopTestGame game;
  DynamicString kept;
  kept = "earlier error";
  game.reportScriptException(kept);
  DynamicString error;
  ASSERT_TRUE(game.gameLoopStart(false, error));
  EXPECT_TRUE(game.m_bGameLoopRunning);
  EXPECT_FALSE(game.bScriptErrorKept());
  game.gameLoopStop(false);
  EXPECT_FALSE(game.m_bGameLoopRunning);
}

TEST(GameLoopBracket, AFailingSetUpScriptLeavesTheLoopStopped) {
  CLoopTestGame game;
  game.m_bFail = true;
  DynamicString error;
  EXPECT_FALSE(game.gameLoopStart(false, error));
  EXPECT_STREQ(static_cast<const char*>(error), "setupLevel failed");
  EXPECT_FALSE(game.m_bGameLoopRunning);
}

}  // namespace
