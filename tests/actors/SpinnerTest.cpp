// Spinners: the turn per second at a speed, spin-up and spin-down, the axis, the light
// and the set-up's refusals.
#include "render/DynamicLightQueue.h"
#include "tests/actors/WorldActorFixture.h"

#include <cmath>

namespace {

class CSpinnerTest : public CWorldActorFixture {
 protected:
  void TearDown() override {
    // The light queue is a global that outlives the test, so lights left in it would be counted by
    // the next one.
    gDynamicLightQueue->clear();
    CWorldActorFixture::TearDown();
  }
  // Writes the settings straight into the fields and does not run set-up, so a test can change
  // more of them before it calls setUp or setup.
  CSpinner* makeSpinner(float rpm, float spinUp = 0.0f, float spinDown = 0.0f) {
    CSpinner* spinner = place<CSpinner>("Fan", CVector(0, 0, 0));
    spinner->m_nModelType = CSpinner::eModelNone;
    spinner->m_fRPM = rpm;
    spinner->m_fSpinUpTime = spinUp;
    spinner->m_fSpinDownTime = spinDown;
    return spinner;
  }
};

TEST_F(CSpinnerTest, SixtyRpmMakesOneTurnASecond) {
  CSpinner* spinner = makeSpinner(60.0f);
  setUp(spinner);
  EXPECT_EQ(spinner->getProcessPriority(), 50) << "carriers move before what they carry";
  spinner->process(0.25f);
  EXPECT_EQ(spinner->m_fAngle, 0.0f) << "a spinner turns only once enabled";
  DynamicString state;
  EXPECT_FALSE(spinner->bReportState(state)) << "a spinner that never turned has nothing to report";
  spinner->enableSpin(true);
  spinner->process(0.25f);
  EXPECT_EQ(spinner->m_nSpinState, CSpinner::eSpinRunning);
  // 60 rpm is one turn a second, so 0.25 s gives a quarter turn, pi / 2; the step before enabling
  // added nothing.
  EXPECT_NEAR(spinner->m_fAngle, 1.5707964f, 1e-4f);
  EXPECT_NEAR(spinner->getOrientation().heading, 1.5707964f, 1e-3f) << "about +Y";
  // Five more quarter turns make six, 1.5 turns or 3 pi, and taking off one whole turn leaves pi.
  for (int i = 0; i < 5; ++i) spinner->process(0.25f);
  EXPECT_NEAR(spinner->m_fAngle, 3.1415927f, 1e-3f) << "a turn and a half, wrapped";
  EXPECT_NEAR(spinner->getAngularVel().y, 6.2831853f, 1e-4f);
  ASSERT_TRUE(spinner->bReportState(state));
  EXPECT_STREQ(static_cast<const char*>(state), "running at 60 rpm, 1.5 turns") << "counted past the wrap";
}

TEST_F(CSpinnerTest, SpinUpAndSpinDownRampTheSpeed) {
  CSpinner* spinner = makeSpinner(60.0f, 2.0f, 0.0f);
  setUp(spinner);
  spinner->enableSpin(true);
  spinner->process(1.0f);
  // Halfway through the 2 s ramp the speed is half of 60.
  EXPECT_FLOAT_EQ(spinner->m_fCurrentRPM, 30.0f);
  spinner->process(1.0f);
  EXPECT_EQ(spinner->m_nSpinState, CSpinner::eSpinRunning);
  EXPECT_FLOAT_EQ(spinner->m_fCurrentRPM, 60.0f);
  spinner->enableSpin(false);
  // Taken after the switch-off but before the step, so the exact comparison below shows that the
  // step turned nothing.
  const float angle = spinner->m_fAngle;
  spinner->process(0.1f);
  EXPECT_EQ(spinner->m_nSpinState, CSpinner::eSpinStopped) << "no spin-down time: it stops at once";
  EXPECT_EQ(spinner->m_fAngle, angle);
}

TEST_F(CSpinnerTest, AZeroSpeedTurnsNothingButTheLightShines) {
  CSpinner* spinner = makeSpinner(0.0f);
  spinner->m_nEmitLight = 1;
  setUp(spinner);
  // Empties the queue after set-up, so the count below is that of the step alone.
  gDynamicLightQueue->clear();
  spinner->enableSpin(true);
  spinner->process(0.5f);
  EXPECT_EQ(spinner->m_fAngle, 0.0f);
  EXPECT_EQ(gDynamicLightQueue->getCount(), 1);
  spinner->m_bLightOn = false;
  spinner->process(0.5f);
  // The queue is not cleared between the two steps, so a light from the second would make the
  // count 2.
  EXPECT_EQ(gDynamicLightQueue->getCount(), 1) << "switched off";
}

TEST_F(CSpinnerTest, SetupNormalisesTheAxisAndRefusesBadSettings) {
  CSpinner* still = makeSpinner(10.0f);
  still->m_vecAxisOfRotation = CVector(0, 0, 0);
  setUp(still);
  // A zero axis has no length to divide by; it becomes +Y.
  EXPECT_EQ(still->m_vecAxisOfRotation.y, 1.0f);
  CSpinner* tilted = makeSpinner(10.0f);
  tilted->m_vecAxisOfRotation = CVector(3, 0, 4);
  setUp(tilted);
  // The length of (3, 0, 4) is 5, and 3 / 5 is 0.6.
  EXPECT_FLOAT_EQ(tilted->m_vecAxisOfRotation.x, 0.6f);
  EXPECT_FLOAT_EQ(tilted->getBoundingBox().max.y, 0.5f) << "the small box of a spinner without a model";

  CSpinner* bogus = makeSpinner(10.0f);
  bogus->m_nAxisOfRotationType = 7;
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(bogus->setup(error, warnings)) << "the level's bad value fails this actor, not the game";
  EXPECT_STREQ(error, "Bogus axis of rotation type");
  CSpinner* ghost = makeSpinner(10.0f);
  ghost->m_nModelType = CSpinner::eModelCollisionOnly;
  ghost->m_nCollisionType = CSpinner::eCollisionNone;
  ghost->m_oModelInstance.setModelName("");
  EXPECT_FALSE(ghost->setup(error, warnings));
}

}  // namespace
