#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "core/math/XForm.h"

#include "tests/core/math/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mathtest::expectNear;
using mathtest::expectSameRotation;

float angleBetween(const CQuat& a, const CQuat& b) {
  float c = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
  return 2.0f * std::acos(c > 1.0f ? 1.0f : c);
}

CQuat negated(const CQuat& q) { return CQuat(-q.w, -q.x, -q.y, -q.z); }

TEST(QuatTest, ProductIsTheFirstRotationThenTheSecond) {
  // A quarter heading, then a quarter pitch: forward turns to right first, and the pitch
  // about X then leaves it there. The other order would send forward down, then keep it.
  CQuat heading = quatRotAxis(kHalfPi, kUnitVectorY);
  CQuat pitch = quatRotAxis(kHalfPi, kUnitVectorX);
  CVector v = kUnitVectorZ;
  CVector viaProduct = quat2xform(heading * pitch).rotate(v);
  CVector stepByStep = quat2xform(pitch).rotate(quat2xform(heading).rotate(v));
  expectNear(viaProduct, stepByStep, 1e-6f);
  expectNear(viaProduct, kUnitVectorX, 1e-6f);
  expectNear(quat2xform(pitch * heading).rotate(v), CVector(0, -1, 0), 1e-6f);
  CQuat q = heading;
  q *= pitch;
  expectNear(quat2xform(q).rotate(v), stepByStep, 1e-6f);
  CQuat id;
  id.identity();
  expectSameRotation(id * heading, heading, 0.0f);
}

TEST(QuatTest, SlerpTakesTheShorterWayAndKeepsTheEnds) {
  mathtest::CSeededInputs in(31);
  for (int i = 0; i < 200; ++i) {
    CQuat a = in.unitQuat(), b = in.unitQuat();
    // Against q and -q the same rotation, and half way the arc is halved.
    CQuat mid = slerp(a, b, 0.5f);
    expectSameRotation(slerp(a, negated(b), 0.5f), mid, 1e-5f);
    EXPECT_NEAR(angleBetween(a, mid), angleBetween(a, b) / 2, 2e-3f);
    EXPECT_NEAR(mid.w * mid.w + mid.x * mid.x + mid.y * mid.y + mid.z * mid.z, 1.0f, 1e-4f);
    EXPECT_LE(angleBetween(a, b), kPi + 1e-4f);
  }
  CQuat q = in.unitQuat();
  CQuat s = slerp(q, negated(q), 0.5f);
  expectNear(CVector(s.x, s.y, s.z), CVector(q.x, q.y, q.z), 1e-6f);
  EXPECT_NEAR(s.w, q.w, 1e-6f);
  // Unnormalised ends come back exactly.
  CQuat a(2, 0, 0, 0), b(0, 3, 0, 0);
  for (float t : {0.0f, -0.5f}) {
    CQuat r = slerp(a, b, t);
    EXPECT_TRUE(r.w == 2 && r.x == 0);
  }
  for (float t : {1.0f, 1.5f}) {
    CQuat r = slerp(a, b, t);
    EXPECT_TRUE(r.w == 0 && r.x == 3);
  }
}

TEST(QuatTest, AngleAxisAndPower) {
  CQuat q = quatRotAxis(1.5f * kPi, kUnitVectorZ);  // 270 degrees
  float fAngle;
  CVector axis;
  q.extractAngleAndAxis(&fAngle, &axis);
  EXPECT_NEAR(fAngle, -kHalfPi, 1e-5f);
  expectNear(axis, kUnitVectorZ, 1e-6f);
  q.extractAngleAndAxis(nullptr, nullptr);
  q.extractAngleAndAxis(&fAngle, nullptr);

  // Wrapped first, so the half power goes the shorter way: -45 degrees.
  expectSameRotation(quatPow(q, 0.5f), quatRotAxis(-kPi / 4, kUnitVectorZ), 1e-5f);

  CQuat id(1, 0, 0, 0);
  id.extractAngleAndAxis(&fAngle, &axis);
  EXPECT_EQ(fAngle, 0.0f);
  EXPECT_EQ(axis, kZeroVector);
}

TEST(QuatTest, RotVectorIntoVectorIsTheShortestArc) {
  struct SCase {
    const char* szName;
    CVector a, b;
  } cases[] = {{"opposite vertical", kUnitVectorY, CVector(0, -1, 0)},
               {"opposite horizontal", kUnitVectorX, CVector(-1, 0, 0)},
               {"nearly opposite", CVector(0, 0, 1), CVector(0.001f, 0, -0.9999995f)},
               {"close", CVector(0, 0, 1), CVector(0.0316f, 0, 0.9995f)},
               {"right angle", kUnitVectorX, kUnitVectorZ}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    CQuat q = quatRotVectorIntoVector(c.a, c.b);
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-4f);
    CVector b = c.b;
    b.normalize();
    expectNear(quat2xform(q).rotate(c.a), b, 2e-3f);
  }
  // Opposite directions: up x up is nothing, so the axis is up x right.
  CQuat flip = quatRotVectorIntoVector(kUnitVectorY, CVector(0, -1, 0));
  expectSameRotation(flip, quatRotAxis(kPi, kUnitVectorY.crossProduct(kUnitVectorX)), 1e-6f);
  CQuat turnAround = quatRotVectorIntoVector(kUnitVectorZ, CVector(0, 0, -1));
  expectSameRotation(turnAround, quatRotAxis(kPi, kUnitVectorZ.crossProduct(kUnitVectorY)), 1e-6f);
  CQuat same = quatRotVectorIntoVector(kUnitVectorZ, kUnitVectorZ);
  expectSameRotation(same, CQuat(1, 0, 0, 0), 0.0f);

  mathtest::CSeededInputs in(32);
  for (int i = 0; i < 300; ++i) {
    CVector a = in.unitVector(), b = in.unitVector();
    CQuat q = quatRotVectorIntoVector(a, b);
    expectNear(quat2xform(q).rotate(a), b, 1e-4f);
    // The shortest arc turns about a x b, so it leaves that axis in place.
    CVector axis = a.crossProduct(b);
    expectNear(quat2xform(q).rotate(axis), axis, 1e-4f);
  }
}

TEST(QuatTest, SquadPassesThroughItsKeys) {
  mathtest::CSeededInputs in(33);
  for (int i = 0; i < 50; ++i) {
    CQuat q1 = in.unitQuat(), q2 = in.unitQuat(), s1 = in.unitQuat(), s2 = in.unitQuat();
    expectSameRotation(squad(q1, q2, s1, s2, 0.0f), q1, 0.0f);
    expectSameRotation(squad(q1, q2, s1, s2, 1.0f), q2, 0.0f);
  }
}

TEST(QuatTest, SquadControlPointStaysNearTheKey) {
  // Keys turning about one axis at an even rate need no correction: the control point is
  // the key itself.
  CQuat prev = quatRotAxis(-0.4f, kUnitVectorY), key = CQuat(1, 0, 0, 0), next = quatRotAxis(0.4f, kUnitVectorY);
  expectSameRotation(squad_computeIntermediatePoint(prev, key, next), key, 1e-6f);

  // Small turns about different axes give a small correction, not a turn of about pi.
  mathtest::CSeededInputs in(34);
  for (int i = 0; i < 100; ++i) {
    CQuat q = in.unitQuat();
    float turnP = in.uniform(0.05f, 0.3f);
    CVector axisP = in.unitVector();
    float turnN = in.uniform(0.05f, 0.3f);
    CVector axisN = in.unitVector();
    CQuat p = quatRotAxis(turnP, axisP) * q;
    CQuat n = quatRotAxis(turnN, axisN) * q;
    CQuat s = squad_computeIntermediatePoint(p, q, n);
    EXPECT_LT(angleBetween(s, q), 0.2f);
    EXPECT_NEAR(s.w * s.w + s.x * s.x + s.y * s.y + s.z * s.z, 1.0f, 1e-4f);
  }

  // The textbook control point: q exp(-(log(q^-1 n) + log(q^-1 p)) / 4), here with the keys
  // about one axis at uneven rates, worked by hand: -(0.3 - 0.1) / 4 = -0.05 about Y, as a
  // rotation angle of -0.1.
  CQuat uneven = squad_computeIntermediatePoint(quatRotAxis(-0.2f, kUnitVectorY), key,
                                               quatRotAxis(0.6f, kUnitVectorY));
  expectSameRotation(uneven, quatRotAxis(-0.1f, kUnitVectorY), 1e-5f);
}

}  // namespace
