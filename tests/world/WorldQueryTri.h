// A triangle of a triangle tree's description, from its three corners, for the fixtures
// that build rooms' trees.
#pragma once

#include "core/math/Vector.h"
#include "tools/BoundingVolumeTreeWriter.h"

inline SBvtTriDesc worldQueryTri(const CVector& a, const CVector& b, const CVector& c, int part = 0) {
  SBvtTriDesc tri;
  const CVector corners[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    tri.corners[k][0] = corners[k].x;
    tri.corners[k][1] = corners[k].y;
    tri.corners[k][2] = corners[k].z;
  }
  tri.part = part;
  return tri;
}
