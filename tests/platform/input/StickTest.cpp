/*
 * Checks the two stick-shaping functions against tables of inputs and expected results, covering
 * both signs, the edges of the zone and the resting position.
 */
#include "platform/input/Stick.h"

#include <gtest/gtest.h>

namespace {

TEST(StickTest, NullzoneCutsTheMiddleAndStretchesTheRest) {
  const struct {
    float fValue, fZone, fResult;
  } cases[] = {
      {0.5f, 0.2f, 0.375f}, {-0.5f, 0.2f, -0.375f}, {0.2f, 0.2f, 0.0f}, {-0.2f, 0.2f, 0.0f},
      {0.1f, 0.2f, 0.0f},   {1.0f, 0.2f, 1.0f},     {-1.0f, 0.2f, -1.0f}, {0.7f, 1.0f, 0.0f},
      {0.7f, 1.5f, 0.0f},   {0.7f, 0.0f, 0.7f},     {-0.7f, -0.3f, -0.7f},
  };
  // A value beyond the zone is rescaled to the full range: (0.5 - 0.2) / (1 - 0.2) = 0.375.
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(applyNullzone(c.fValue, c.fZone), c.fResult) << c.fValue << " in " << c.fZone;
}

TEST(StickTest, CircleToSquare) {
  const struct {
    float fX, fY, fOutX, fOutY;
  } cases[] = {
      {0.7071f, 0.7071f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f},       {0.0f, -1.0f, 0.0f, -1.0f},
      {0.5f, 0.0f, 0.5f, 0.0f},       {-0.3f, 0.4f, -0.375f, 0.5f},   {0.00005f, 0.0f, 0.00005f, 0.0f},
      {1.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    float x = c.fX, y = c.fY;
    // Both axes change in place, scaled by length over larger axis: (-0.3, 0.4) gives 0.5 / 0.4 =
    // 1.25, so (-0.375, 0.5).
    circleToSquare(x, y);
    EXPECT_NEAR(x, c.fOutX, 1e-3f) << c.fX << "," << c.fY;
    EXPECT_NEAR(y, c.fOutY, 1e-3f) << c.fX << "," << c.fY;
  }
}

}  // namespace
