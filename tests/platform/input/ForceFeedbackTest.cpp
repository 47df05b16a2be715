/*
 * Checks rumble requests against the motor commands that reach the emulated remote. A request
 * through toggle() carries two strengths and a time; polling counts the time down and stops the
 * motor once it has run out. The tests count commands besides reading the motor state, because a
 * stop sent to a motor that is already off shows only in the count.
 */
#include "PadFixture.h"

namespace {

class ForceFeedbackTest : public PadFixture {};

TEST_F(ForceFeedbackTest, ToggleOnAnActiveRecord) {
  CForceFeedback& rumble = gForceFeedback[0];
  // The rows run in order on one record, so a row starts with the motor as the last one left it.
  // 0.29 is too weak to send anything, which is why the motor stays on from the row before, while
  // 0.3 is enough. Two zeros are a stop request and are sent each time, even when the motor is
  // already off.
  const struct {
    float fFirst, fSecond, fDuration;
    bool bMotor;
    int nCommands;  // motor commands sent by this request
  } cases[] = {
      {0.2f, 0.0f, 1.0f, false, 0},  // too weak: nothing but the time left changes
      {0.5f, 0.0f, 1.5f, true, 1},  {0.0f, 0.29f, 2.0f, true, 0}, {0.0f, 0.3f, 2.5f, true, 1},
      {0.0f, 0.0f, 0.5f, false, 1}, {0.0f, 0.0f, 0.25f, false, 1},
  };
  for (const auto& c : cases) {
    int before = PADHostMotorCommands(0);
    rumble.toggle(c.fFirst, c.fSecond, c.fDuration);
    EXPECT_EQ(PADHostMotorCommands(0) - before, c.nCommands) << c.fFirst << "," << c.fSecond;
    EXPECT_EQ(PADHostMotorOn(0), c.bMotor) << c.fFirst << "," << c.fSecond;
    EXPECT_EQ(rumble.m_bMotorOn, c.bMotor ? 1 : 0);
    EXPECT_EQ(rumble.m_fTimeLeft, c.fDuration);
  }
}

TEST_F(ForceFeedbackTest, InactiveUnboundOrEmptyRecordsIgnoreRequests) {
  CForceFeedback& rumble = gForceFeedback[0];
  int before = PADHostMotorCommands(0);
  float timeLeft = rumble.m_fTimeLeft;
  rumble.m_nActive = 0;
  rumble.toggle(1.0f, 1.0f, 3.0f);
  EXPECT_EQ(PADHostMotorCommands(0), before);
  EXPECT_EQ(rumble.m_fTimeLeft, timeLeft);
  rumble.toggle(0.0f, 0.0f, 3.0f);
  EXPECT_EQ(PADHostMotorCommands(0), before + 1) << "an inactive record still stops";
  // The record is global, so it is made active again for whatever runs next.
  rumble.m_nActive = 1;

  CForceFeedback unbound;
  unbound.m_nActive = 1;
  unbound.toggle(1.0f, 0.0f, 1.0f);
  EXPECT_EQ(unbound.m_bMotorOn, 0);

  CForceFeedback emptySlot;
  emptySlot.m_nActive = 1;
  // Bound to a slot, but one without a controller, so the request has to be dropped there instead.
  emptySlot.m_nController = 2;
  emptySlot.toggle(1.0f, 0.0f, 1.0f);
  EXPECT_EQ(emptySlot.m_bMotorOn, 0);
  EXPECT_EQ(PADHostMotorCommands(2), 0);
}

TEST_F(ForceFeedbackTest, ExpiredRumbleStopsAndTheStopRepeatsEveryHalfSecond) {
  setStep(0.125f);
  CForceFeedback& rumble = gForceFeedback[0];
  rumble.toggle(1.0f, 0.0f, 0.3f);
  ASSERT_TRUE(PADHostMotorOn(0));
  int commands = PADHostMotorCommands(0);
  poll(0u, 2);  // 0.3 - 2 x 0.125 > 0
  EXPECT_TRUE(PADHostMotorOn(0));
  poll(0u);
  EXPECT_FALSE(PADHostMotorOn(0));
  EXPECT_EQ(PADHostMotorCommands(0), commands + 1);
  // On expiry the timer is set to 0.5 s instead of staying at zero, which spaces out the repeated
  // stops.
  EXPECT_EQ(rumble.m_fTimeLeft, 0.5f);
  // The count-down divides by 65535, so four steps of 0.125 s take a little more than 0.5.
  poll(0u, 3);
  EXPECT_EQ(PADHostMotorCommands(0), commands + 1);
  poll(0u);
  EXPECT_EQ(PADHostMotorCommands(0), commands + 2) << "stopped again after half a second";
}

TEST_F(ForceFeedbackTest, RemovalStopsTheMotor) {
  // Ten seconds are far more than one frame uses up, so the stop can only come from the removal.
  gForceFeedback[0].toggle(1.0f, 1.0f, 10.0f);
  ASSERT_TRUE(PADHostMotorOn(0));
  script("disconnected\n");
  EXPECT_FALSE(PADHostMotorOn(0));
  EXPECT_EQ(gForceFeedback[0].m_bMotorOn, 0);
}

}  // namespace
