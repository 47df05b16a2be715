/*
 * Drives the video interface from a manual clock, so that retrace counts and waiting times come
 * out as exact numbers. The fixture selects that clock, starts the interface and hooks a callback
 * that logs each retrace in a global list; the tests then sleep, wait or flush and compare the
 * count and the shown frame buffer. Buffer and blanking changes are followed through three stages:
 * set, flushed, then taken up at a retrace.
 */
#include "sdk/vi/VI.h"

#include "sdk/os/OSHost.h"
#include "sdk/os/OSInterrupt.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint32_t> s_preRetraces;
void* s_poBufferSeenAtRetrace = nullptr;
void recordPreRetrace(uint32_t count) {
  s_preRetraces.push_back(count);
  s_poBufferSeenAtRetrace = VIGetCurrentFrameBuffer();
}

class VITest : public ::testing::Test {
 protected:
  void SetUp() override {
    OSHostUseManualClock(0);
    VIInit();
    s_preRetraces.clear();
    VISetPreRetraceCallback(recordPreRetrace);
    // The tests count from this value, so they hold whatever number VIInit leaves the counter at.
    m_nStart = VIGetRetraceCount();
  }
  void TearDown() override {
    VISetPreRetraceCallback(nullptr);
    OSHostSetClock(nullptr);
  }
  uint32_t m_nStart = 0;
};

struct SSleepCase {
  int64_t nTicks;
  uint32_t nRetraces;
};

TEST_F(VITest, RetracesFallAtTheirTimesWhateverTheSleeps) {
  const int64_t period = VIHostRetracePeriod();
  ASSERT_EQ(period, OS_TIMER_CLOCK / 60);
  // Running total in periods: just under 1, then 1, 4, 4.5 and 5. The two halves make a whole
  // period only when the period is even; integer halves of an odd one fall a tick short.
  const SSleepCase cases[] = {{period - 1, 0}, {1, 1}, {3 * period, 3}, {period / 2, 0}, {period / 2, 1}};
  uint32_t expected = m_nStart;
  for (const SSleepCase& c : cases) {
    OSSleepTicks(c.nTicks);
    expected += c.nRetraces;
    EXPECT_EQ(VIGetRetraceCount(), expected) << c.nTicks;
  }
  // 0 + 1 + 3 + 0 + 1: the sleep across three periods must call back three times, not once.
  ASSERT_EQ(s_preRetraces.size(), 5u);
  EXPECT_EQ(s_preRetraces.back(), expected);
}

TEST_F(VITest, WaitForRetraceEndsAtTheNextRetrace) {
  OSSleepTicks(100);
  OSTime before = OSGetTime();
  VIWaitForRetrace();
  // Retraces keep to their own schedule: with 100 ticks already slept, the wait lasts the rest of
  // the period, not a full one.
  EXPECT_EQ(OSGetTime() - before, VIHostRetracePeriod() - 100);
  EXPECT_EQ(VIGetRetraceCount(), m_nStart + 1);
}

TEST_F(VITest, AFlushedFrameBufferAndBlankingTakeEffectAtTheRetrace) {
  alignas(32) static uint8_t buffer[64];
  uint32_t shown = VIHostFramesShown();
  VISetBlack(0);
  VISetNextFrameBuffer(buffer);
  EXPECT_NE(VIHostShownFrameBuffer(), buffer);  // not flushed yet
  VIFlush();
  EXPECT_NE(VIHostShownFrameBuffer(), buffer);  // flushed, but no retrace yet
  EXPECT_TRUE(VIIsBlack());
  VIWaitForRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), buffer);
  EXPECT_FALSE(VIIsBlack());
  EXPECT_EQ(VIHostFramesShown(), shown + 1);
  VISetBlack(1);
  VIFlush();
  VIWaitForRetrace();
  EXPECT_TRUE(VIIsBlack());
}

TEST_F(VITest, InitStartsAgainBlankWithNoFrameBuffer) {
  alignas(32) static uint8_t buffer[64];
  VISetNextFrameBuffer(buffer);
  VISetBlack(0);
  VIFlush();
  VIWaitForRetrace();
  ASSERT_EQ(VIHostShownFrameBuffer(), buffer);
  VIInit();
  EXPECT_EQ(VIHostShownFrameBuffer(), nullptr);
  EXPECT_TRUE(VIIsBlack());
  VIFlush();  // nothing set since the start: still nothing to show
  VIWaitForRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), nullptr);
}

TEST_F(VITest, NoRetraceRunsWhileInterruptsAreDisabled) {
  BOOL enabled = OSDisableInterrupts();
  OSSleepTicks(2 * VIHostRetracePeriod());
  EXPECT_TRUE(s_preRetraces.empty());
  OSRestoreInterrupts(enabled);
  OSHostRunInterrupts();
  EXPECT_EQ(s_preRetraces.size(), 2u);
}

TEST_F(VITest, ARetraceCallbackMayFlushForTheSameRetrace) {
  alignas(32) static uint8_t buffer[64];
  // The buffer is static, so the lambda can use it without a capture and still convert to a plain
  // function pointer.
  VISetPreRetraceCallback([](uint32_t) {
    VISetNextFrameBuffer(buffer);
    VIFlush();
  });
  VIWaitForRetrace();
  EXPECT_EQ(VIHostShownFrameBuffer(), buffer);
}

}  // namespace
