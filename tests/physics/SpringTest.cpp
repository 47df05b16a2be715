// The damped spring: calibration from intent and the force rules.
#include "physics/Spring.h"

#include <gtest/gtest.h>

TEST(PhysicsSpring, CalibrationFromIntent) {
  CSpring spring;
  spring.calibrate(1.0f, 32.0f, 0.5f, 1.0f);
  EXPECT_EQ(spring.travel, 0.5f);
  EXPECT_EQ(spring.dampingRatio, 1.0f);
  EXPECT_NEAR(spring.stiffness, 128.0f, 0.01f);
  EXPECT_NEAR(spring.damping, -22.627f, 0.001f);
  CSpring flat;
  flat.calibrate(1.0f, 32.0f, 0.0f, 1.0f);  // no travel: no frequency
  EXPECT_EQ(flat.stiffness, 0.0f);
  flat.calibrate(1.0f, -32.0f, 0.5f, 1.0f);  // upside down: no frequency either
  EXPECT_EQ(flat.damping, 0.0f);
}

TEST(PhysicsSpring, ForceRules) {
  struct {
    float fStiffness, fDamping, fMaxCompression;
    float x, v;
    float fForce;
  } const cases[] = {
      {10, -4, 0, -1, 0, -10},  // no limit: a spring that pulls
      {10, 1, 2, 3, 1, 21},     // clamped to the limit, plus damping
      {10, 1, 2, -1, 1, 1},     // clamped to 0, plus damping
      {10, -4, 0, 1, 5, 10},    // the damper never pulls: spring alone
      {10, -4, 0, 1, 2, 2},
  };
  for (const auto& c : cases) {
    CSpring spring;
    spring.stiffness = c.fStiffness;
    spring.damping = c.fDamping;
    spring.maxCompression = c.fMaxCompression;
    EXPECT_FLOAT_EQ(spring.calculateForce(c.x, c.v), c.fForce) << c.x << " " << c.v;
    EXPECT_EQ(spring.lastCompression, c.x);
    EXPECT_EQ(spring.lastSpeed, c.v);
  }
}
