// Shared checks and seeded inputs for the math tests.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"

#include <gtest/gtest.h>

#include <random>

namespace mathtest {

// The box from the origin to (1, 1, 1).
inline const CBoundingBox3D kUnitBox(CVector(0, 0, 0), CVector(1, 1, 1));

inline CMatrix matrixOf(const CEulerAngles& e) {
  CMatrix m;
  m.genMatrix(e);
  return m;
}

inline void expectNear(const CVector& a, const CVector& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

inline void expectNear(const CMatrix& a, const CMatrix& b, float tol) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << "," << c;
}

inline void expectNear(const CXForm& a, const CXForm& b, float tol) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "element " << r << "," << c;
}

// The same rotation: q and -q both count.
inline void expectSameRotation(const CQuat& a, const CQuat& b, float tol) {
  float s = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z < 0.0f ? -1.0f : 1.0f;
  EXPECT_NEAR(a.w, s * b.w, tol);
  EXPECT_NEAR(a.x, s * b.x, tol);
  EXPECT_NEAR(a.y, s * b.y, tol);
  EXPECT_NEAR(a.z, s * b.z, tol);
}

// Seeded inputs, so every run checks the same cases. Each draw is a statement of its own:
// the order in which a call's arguments are evaluated differs by compiler, and a second
// compiler must see the same cases.
class CSeededInputs {
 public:
  explicit CSeededInputs(unsigned nSeed) : m_engine(nSeed) {}

  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_engine); }
  CVector vector(float fRange) {
    float x = uniform(-fRange, fRange);
    float y = uniform(-fRange, fRange);
    float z = uniform(-fRange, fRange);
    return CVector(x, y, z);
  }
  CVector unitVector() {
    CVector v;
    do v = vector(1.0f);
    while (v.lengthSq() < 0.01f || v.lengthSq() > 1.0f);
    v.normalize();
    return v;
  }
  // Pitch kept off the poles, where heading and bank are not unique.
  CEulerAngles angles() {
    float pitch = uniform(-1.5f, 1.5f);
    float heading = uniform(-3.1f, 3.1f);
    float bank = uniform(-3.1f, 3.1f);
    return CEulerAngles(pitch, heading, bank);
  }
  CQuat unitQuat() {
    CQuat q;
    float n;
    do {
      q.w = uniform(-1, 1);
      q.x = uniform(-1, 1);
      q.y = uniform(-1, 1);
      q.z = uniform(-1, 1);
      n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    } while (n < 0.01f || n > 1.0f);
    float k = 1.0f / std::sqrt(n);
    return CQuat(q.w * k, q.x * k, q.y * k, q.z * k);
  }

 private:
  std::mt19937 m_engine;
};

}  // namespace mathtest
