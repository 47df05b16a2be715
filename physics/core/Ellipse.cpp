#include "physics/core/Ellipse.h"

#include <cfloat>
#include <cmath>

float distPtEll(const float* point, const SEllipse& e, float* closest, float* normal, int startMode) {
  const float x = e.m00 * point[0] + e.m01 * point[1];
  const float y = e.m10 * point[0] + e.m11 * point[1];
  const float a2 = e.a * e.a, b2 = e.b * e.b;
  const float ax = e.a * x, by = e.b * y;
  const bool inside = (a2 > 0.0f && b2 > 0.0f) && x * x / a2 + y * y / b2 <= 1.0f;
  float t;
  if (startMode == 0) {
    t = inside ? 0.0f : std::sqrt((x * x + y * y) * std::fmax(a2, b2));
  } else {
    const float diff = a2 - b2;
    t = 0.5f * (-(a2 + b2) + std::sqrt(diff * diff + 4.0f * (ax * ax + by * by)));
  }
  const float lowBound = -std::fmin(a2, b2);
  // Newton steps on F(t) = (a x / (t + a^2))^2 + (b y / (t + b^2))^2 - 1.
  float step = 0.0f;
  for (int i = 0; i < 25; ++i) {
    const float pa = t + a2, pb = t + b2;
    if (std::fabs(pa) <= FLT_EPSILON || std::fabs(pb) <= FLT_EPSILON) break;
    const float qa = ax / pa, qb = by / pb;
    const float f = qa * qa + qb * qb - 1.0f;
    const float df = -2.0f * (qa * qa / pa + qb * qb / pb);
    step = df != 0.0f ? f / df : 0.0f;
    // The closest point's root lies above -min(a^2, b^2), where F falls monotonically; a
    // step past that pole is halved back toward it instead of jumping to a far root.
    const float before = t;
    t -= step;
    if (t <= lowBound) {
      t = 0.5f * (before + lowBound);
      step = before - t;
    }
    if (i >= 4 && !(std::fabs(step) > 4.77e-7f * (1.0f + std::fabs(t)))) break;
  }
  float cx, cy, gx, gy;
  const float pa = t + a2, pb = t + b2;
  if (!(std::fabs(step) <= 2.38e-6f * (1.0f + std::fabs(t))) || std::fabs(pa) <= FLT_EPSILON ||
      std::fabs(pb) <= FLT_EPSILON) {
    cx = x;
    cy = y;
    gx = x;
    gy = y;
  } else {
    cx = a2 * x / pa;
    cy = b2 * y / pb;
    gx = a2 > 0.0f ? cx / a2 : 0.0f;
    gy = b2 > 0.0f ? cy / b2 : 0.0f;
  }
  const float gl = std::sqrt(gx * gx + gy * gy);
  float nx = 1.0f, ny = 0.0f;
  if (gl > 0.0f) {
    nx = gx / gl;
    ny = gy / gl;
  }
  // Back with the transpose of the frame.
  if (closest) {
    closest[0] = e.m00 * cx + e.m10 * cy;
    closest[1] = e.m01 * cx + e.m11 * cy;
  }
  if (normal) {
    normal[0] = e.m00 * nx + e.m10 * ny;
    normal[1] = e.m01 * nx + e.m11 * ny;
  }
  const float dist = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
  return inside ? -dist : dist;
}
