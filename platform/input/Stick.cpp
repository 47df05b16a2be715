/*
 * Rescales stick values with two independent functions that keep no state.
 */
#include "platform/input/Stick.h"

#include "core/FastMath.h"

#include <cmath>

namespace {

float clampUnit(float value) { return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

float applyNullzone(float value, float zone) {
  if (zone >= 1.0f) return 0.0f;
  if (zone <= 0.0f) return value;
  if (value > zone) return (value - zone) / (1.0f - zone);
  // Within the zone value + zone is at least 0, so fmin gives 0. With zone 0.2, -0.6 becomes -0.4
  // / 0.8 = -0.5.
  return std::fmin(value + zone, 0.0f) / (1.0f - zone);
}

void circleToSquare(float& x, float& y) {
  float radius = sqrtfWii(x * x + y * y);
  // Also keeps the division below from dividing by 0 at the centre.
  if (radius < 0.0001f) return;
  float scale = radius / std::fmax(std::fabs(x), std::fabs(y));
  x = clampUnit(x * scale);
  y = clampUnit(y * scale);
}
