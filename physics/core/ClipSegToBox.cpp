/*
 * Carries the segment's ends into the box's own frame, narrows the kept range t0 to t1 by one axis
 * after another, then rebuilds the ends in world space.
 */
#include "physics/core/ClipSegToBox.h"

bool clipSegToBox(float* a, float* b, const float* centre, const float* rotation, const float* halfExtents) {
  // Work in the parameter t of a + t (b - a) so that both ends move only once at the end.
  float pa[3], pb[3];
  for (int j = 0; j < 3; ++j) {
    pa[j] = 0.0f;
    pb[j] = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float axis = rotation[i * 4 + j];
      pa[j] += (a[i] - centre[i]) * axis;
      pb[j] += (b[i] - centre[i]) * axis;
    }
  }
  float t0 = 0.0f, t1 = 1.0f;
  for (int j = 0; j < 3; ++j) {
    const float h = halfExtents[j];
    const float d = pb[j] - pa[j];
    // Parallel to this slab, so d cannot divide: the position alone decides.
    if (d == 0.0f) {
      if (pa[j] < -h || pa[j] > h) return false;
      continue;
    }
    // With pa = -2, pb = 2 and h = 1 this gives 0.25 and 0.75.
    float tLo = (-h - pa[j]) / d;
    float tHi = (h - pa[j]) / d;
    if (tLo > tHi) {
      const float swap = tLo;
      tLo = tHi;
      tHi = swap;
    }
    if (tLo > t0) t0 = tLo;
    if (tHi < t1) t1 = tHi;
    if (t0 > t1) return false;
  }
  float na[3], nb[3];
  for (int i = 0; i < 3; ++i) {
    const float d = b[i] - a[i];
    na[i] = a[i] + d * t0;
    nb[i] = a[i] + d * t1;
  }
  for (int i = 0; i < 3; ++i) {
    a[i] = na[i];
    b[i] = nb[i];
  }
  return true;
}
