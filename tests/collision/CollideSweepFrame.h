// Shared fixtures of the sphere, tube and capsule tests: triangles in the y = 0 plane
// facing up, and a brute-force fine-step sweep that finds the first time a distance
// function drops to a radius.
#pragma once

#include "collision/CollisionPrimitive.h"

#include <cfloat>
#include <functional>

inline SCollisionTri sweepTri(const CVector& a, const CVector& b, const CVector& c, uint32_t flags) {
  SCollisionTri tri{};
  tri.m_vecP0 = a;
  tri.m_vecP1 = b;
  tri.m_vecP2 = c;
  tri.computeNormal();
  tri.m_nFlags = flags;
  return tri;
}

// The first t in [0, 1] at which distSq(t) <= radius^2, by fine steps then bisection; -1
// when the path never comes that close. nearest gets the smallest distance seen.
inline float bruteFirstContact(const std::function<float(float)>& distSq, float radius, float* nearest) {
  const int steps = 4000;
  float best = FLT_MAX;
  float first = -1.0f;
  for (int i = 0; i <= steps; ++i) {
    const float t = static_cast<float>(i) / steps;
    const float d = distSq(t);
    if (d < best) best = d;
    if (first < 0.0f && d <= radius * radius) {
      float lo = i > 0 ? static_cast<float>(i - 1) / steps : 0.0f, hi = t;
      for (int k = 0; k < 30 && i > 0; ++k) {
        const float mid = 0.5f * (lo + hi);
        if (distSq(mid) <= radius * radius)
          hi = mid;
        else
          lo = mid;
      }
      first = hi;
    }
  }
  if (nearest) *nearest = best;
  return first;
}
