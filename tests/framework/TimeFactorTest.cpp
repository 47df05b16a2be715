// The time factor: geometric ramps, when a script ramp ends, the cheat factor's part, and
// local time factors.
#include "framework/LocalTimeFactor.h"

#include "framework/GameBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Checks time ramps first on a bare STimeFactorRamp and then through gTimeFactor, the one master
// that the tests here and the local factor share. The fixture resets that master before and after
// each test, so ramps do not leak out. A script call starts a ramp, process() moves it on, and
// world() reads the resulting factor.
class CTimeFactorTest : public ::testing::Test {
 protected:
  void SetUp() override { gTimeFactor->reset(); }
  void TearDown() override { gTimeFactor->reset(); }
  // Runs the master for seconds in steps of step.
  static void advance(float seconds, float step = 0.125f) {
    // The small slack keeps rounding in t from adding an extra step. With seconds at 0 the loop
    // does not run at all, so a caller then sees the state right after its script call.
    for (float t = 0.0f; t < seconds - 1e-4f; t += step) gTimeFactor->process(step);
  }
  static float world() { return gTimeFactor->getRealTimeFactor(eTimeFactorObjectWorld); }
};

TEST_F(CTimeFactorTest, RampValuesFollowAGeometricPath) {
  struct SCase {
    float start, end, duration, elapsed, expected;
  };
  // Between positive ends the value is start * (end / start)^(elapsed / duration): 1 * 0.25^(1 /
  // 2) = 0.5.
  const SCase cases[] = {
      {1.0f, 0.25f, 2.0f, 1.0f, 0.5f},    // geometric mid-point, not the linear 0.625
      {1.0f, 0.25f, 2.0f, 0.0f, 1.0f},
      {1.0f, 0.25f, 2.0f, 2.0f, 0.25f},   // at the end: the end value
      {1.0f, 0.25f, 2.0f, 5.0f, 0.25f},
      {1.0f, 0.25f, 2.0f, -1.0f, 0.25f},  // before the start counts as ended
      {2.0f, 8.0f, 0.0f, 0.0f, 8.0f},     // zero duration switches at once
      {0.0f, 1.0f, 2.0f, 1.0f, 0.0f},     // from 0: stopped until the end
      {1.0f, 0.0f, 2.0f, 1.9f, 0.0f},
      {-1.0f, 1.0f, 2.0f, 1.0f, 0.0f},    // through a negative factor: linear
  };
  for (const SCase& c : cases) {
    STimeFactorRamp ramp;
    ramp.set(c.start, c.end, c.duration);
    ramp.fElapsed = c.elapsed;
    EXPECT_NEAR(ramp.getValue(), c.expected, 1e-5f) << c.start << " to " << c.end << " at " << c.elapsed;
    EXPECT_FALSE(std::isnan(ramp.getValue()));
  }
}

TEST_F(CTimeFactorTest, ScriptRampsThroughTheMaster) {
  struct SStep {
    // Keep these two adjacent and in this order: the script call gets only the address of factor
    // and reads the ramp time from the float behind it.
    float factor, rampTime;  // a script call; rampTime < 0: no call
    float advanceBy;
    float expectedWorld;
    bool expectedActive;
  };
  struct SCase {
    const char* name;
    float cheat;
    std::vector<SStep> steps;
  };
  const SCase cases[] = {
      {"one argument switches at once", 1.0f, {{0.5f, 0.0f, 0.0f, 0.5f, true}, {-1, -1, 3.0f, 0.5f, true}}},
      {"a ramp to 0.25 is half-way at 0.5", 1.0f, {{0.25f, 2.0f, 1.0f, 0.5f, true}, {-1, -1, 1.5f, 0.25f, true}}},
      {"a ramp back to 1 ends the script ramp", 1.0f,
       {{0.5f, 0.0f, 0.25f, 0.5f, true}, {1.0f, 1.0f, 1.25f, 1.0f, false}}},
      {"the cheat factor multiplies the ramp start and the ramp", 0.5f,
       {{-1, -1, 0.0f, 0.5f, false}, {0.5f, 0.0f, 0.0f, 0.25f, true}}},
      {"a ramp to 0 stops time until a ramp back to 1 ends", 1.0f,
       {{0.0f, 2.0f, 0.25f, 0.0f, true}, {1.0f, 2.0f, 1.875f, 0.0f, true}, {-1, -1, 0.25f, 1.0f, false}}},
  };
  for (const SCase& c : cases) {
    // SetUp runs once for the whole table, so without this a ramp left active by one case would
    // carry into the next.
    gTimeFactor->reset();
    gTimeFactor->setCheatTimeFactor(c.cheat);
    for (const SStep& step : c.steps) {
      if (step.rampTime >= 0.0f) TimefactGlobals_rampTimeFactor_proxy(const_cast<float*>(&step.factor));
      advance(step.advanceBy);
      EXPECT_NEAR(world(), step.expectedWorld, 1e-4f) << c.name;
      EXPECT_EQ(gTimeFactor->isScriptRampActive(), step.expectedActive) << c.name;
    }
  }
}

TEST_F(CTimeFactorTest, WithoutAScriptRampEveryTypeHasTheCheatFactor) {
  gTimeFactor->setCheatTimeFactor(0.5f);
  for (int type = 0; type < CTimeFactor::kObjectTypes; ++type)
    EXPECT_FLOAT_EQ(gTimeFactor->getRealTimeFactor(static_cast<ETimeFactorObjectType>(type)), 0.5f) << type;
}

TEST_F(CTimeFactorTest, ALocalFactorWithoutATypeTakesTheWorldsAndScalesTheStep) {
  CLocalTimeFactor local;
  const int previousDeltaT = deltaT;
  // Integer division gives 2184 units of 1/65536 second, so the expected step at factor 0.25 is
  // 2184 / 65536 * 0.25, about 0.0083 seconds.
  deltaT = 65536 / 30;
  gTimeFactor->setCheatTimeFactor(0.25f);
  EXPECT_FLOAT_EQ(local.getTimeFactor(), 0.25f);
  EXPECT_EQ(local.getObjType(), eTimeFactorObjectWorld);
  EXPECT_FLOAT_EQ(local.getDt(), static_cast<float>(65536 / 30) / 65536.0f * 0.25f);
  advance(1.0f);
  local.resetStartTime();
  EXPECT_FLOAT_EQ(local.getStartTime(), gTimeFactor->getClock());
  // deltaT is global and the fixture does not restore it. The checks above are EXPECTs, which
  // carry on after a failure; an ASSERT would return early and skip this line.
  deltaT = previousDeltaT;
}

}  // namespace
