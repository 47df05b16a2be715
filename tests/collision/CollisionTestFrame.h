// The local frame the collision tests instance into: placed at (10, 0, 0) and turned a
// quarter turn about y, so local z runs along world x and local x along world -z.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

struct SQuarterTurnFrame {
  CMatrix m;
  CVector origin = CVector(10.0f, 0.0f, 0.0f);
  SQuarterTurnFrame() {
    m.identity();
    m.m[0][0] = 0.0f;
    m.m[0][2] = 1.0f;
    m.m[2][0] = -1.0f;
    m.m[2][2] = 0.0f;
  }
  CVector toLocal(const CVector& p) const { return m.xformI2B(p - origin); }
};
