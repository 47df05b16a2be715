/*
 * Checks a 3x3 rotation matrix in a frame where X is right, Y is up and Z is forward, with the
 * body axes stored as columns. A small table pins the sign and order of the angles. The
 * conversions to and from directions, Euler angles and quaternions are then checked mostly as
 * round trips over seeded inputs, which alone could hide a wrong sign made in both directions.
 * Exact comparison is kept for values that must come through untouched, and tolerances for those
 * that trigonometry or division rounds.
 */
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"

#include "tests/core/math/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using mathtest::expectNear;
using mathtest::matrixOf;

CMatrix identityMatrix() {
  CMatrix m;
  m.identity();
  return m;
}

TEST(MatrixTest, GenMatrixFollowsTheFrameConvention) {
  struct SCase {
    const char* szName;
    CEulerAngles angles;
    CVector body;
    CVector world;
  } cases[] = {
      {"no turn", CEulerAngles(0, 0, 0), CVector(1, 2, 3), CVector(1, 2, 3)},
      {"heading turns forward to right", CEulerAngles(0, kHalfPi, 0), kUnitVectorZ, kUnitVectorX},
      {"pitch turns forward down", CEulerAngles(kHalfPi, 0, 0), kUnitVectorZ, CVector(0, -1, 0)},
      {"bank turns right up", CEulerAngles(0, 0, kHalfPi), kUnitVectorX, kUnitVectorY},
      // Bank first, then pitch, then heading: right banks to up, pitches to forward,
      // heads to right.
      {"bank, pitch, heading order", CEulerAngles(kHalfPi, kHalfPi, kHalfPi), kUnitVectorX, kUnitVectorX},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    expectNear(matrixOf(c.angles).xformB2I(c.body), c.world, 1e-6f);
    expectNear(matrixOf(c.angles).xformI2B(c.world), c.body, 1e-6f);
  }
  EXPECT_EQ(matrixOf(CEulerAngles(0, 0, 0)), identityMatrix());
}

TEST(MatrixTest, Orient2DeltaIsTheForwardColumnAndDelta2OrientInvertsIt) {
  mathtest::CSeededInputs in(11);
  for (int i = 0; i < 200; ++i) {
    CEulerAngles e = in.angles();
    CVector d = orient2Delta(e);
    expectNear(d, matrixOf(e).getBodyZAxisInInertialSpace(), 1e-6f);
    expectNear(matrixOf(e).xformZB2I(2.0f), d * 2.0f, 1e-6f);
    CEulerAngles back = delta2Orient(d * 3.0f);
    EXPECT_NEAR(back.pitch, e.pitch, 2e-4f);
    EXPECT_NEAR(back.heading, e.heading, 2e-4f);
    EXPECT_EQ(back.bank, 0.0f);
  }
}

// A vertical direction has no horizontal part to take a heading from, so heading is fixed at 0. Up
// is pitch -pi/2 because positive pitch turns forward down. The zero vector gives the same angles
// as straight down.
TEST(MatrixTest, Delta2OrientOfVerticalAndZeroDirections) {
  struct SCase {
    CVector d;
    float fPitch;
  } cases[] = {{CVector(0, 5, 0), -kHalfPi}, {CVector(0, -5, 0), kHalfPi}, {CVector(0, 0, 0), kHalfPi}};
  for (const SCase& c : cases) {
    CEulerAngles e = delta2Orient(c.d);
    EXPECT_EQ(e.pitch, c.fPitch);
    EXPECT_EQ(e.heading, 0.0f);
    EXPECT_EQ(e.bank, 0.0f);
  }
}

TEST(MatrixTest, EulerToMatrixToEulerRoundTrips) {
  mathtest::CSeededInputs in(12);
  for (int i = 0; i < 500; ++i) {
    CEulerAngles e = in.angles();
    // Comparing angle by angle works only for one of the two triples that describe a rotation: (pi
    // - pitch, heading + pi, bank + pi) builds the same matrix, so the inputs must stay in the
    // range extractPBH returns.
    CEulerAngles back = matrixOf(e).extractPBH();
    EXPECT_NEAR(back.pitch, e.pitch, 1e-4f);
    EXPECT_NEAR(back.heading, e.heading, 1e-4f);
    EXPECT_NEAR(back.bank, e.bank, 1e-4f);
  }
}

TEST(MatrixTest, ExtractPBHAtThePolesPutsTheTurnIntoHeading) {
  for (float fPitch : {kHalfPi, -kHalfPi}) {
    // With pitch at a quarter turn, bank and heading both turn about the vertical, so only their
    // combination survives in the matrix: 0.7 - 0.3 = 0.4 looking down, 0.7 + 0.3 = 1.0 looking
    // up. The result therefore can't be compared with e, only through the matrix it rebuilds.
    CEulerAngles e(fPitch, 0.7f, 0.3f);
    CMatrix m = matrixOf(e);
    CEulerAngles back = m.extractPBH();
    EXPECT_EQ(back.pitch, fPitch);
    EXPECT_EQ(back.bank, 0.0f);
    // Heading alone now gives the same rotation.
    expectNear(matrixOf(back), m, 1e-5f);
  }
}

TEST(MatrixTest, SetupToLookInDirection) {
  CMatrix m;
  // Looking along the up axis leaves no horizontal right axis to derive, so a fixed one is
  // expected: X stays (1, 0, 0) and Y = Z x X becomes (0, 0, -1).
  m.setupToLookInDirection(kUnitVectorY);
  expectNear(m.getBodyXAxisInInertialSpace(), CVector(1, 0, 0), 0.0f);
  expectNear(m.getBodyYAxisInInertialSpace(), CVector(0, 0, -1), 0.0f);
  expectNear(m.getBodyZAxisInInertialSpace(), CVector(0, 1, 0), 0.0f);
  EXPECT_FALSE(m.isMirrored());
  EXPECT_FALSE(m.isBadRotMatrix());

  mathtest::CSeededInputs in(13);
  for (int i = 0; i < 200; ++i) {
    CVector d = in.unitVector();
    m.setupToLookInDirection(d);
    EXPECT_EQ(m.getBodyZAxisInInertialSpace(), d);
    EXPECT_EQ(m.m[1][0], 0.0f) << "the right axis is horizontal";
    EXPECT_FALSE(m.isMirrored());
    EXPECT_FALSE(m.isBadRotMatrix());
    // It looks the way delta2Orient says, with no bank.
    expectNear(m, matrixOf(delta2Orient(d)), 1e-4f);
  }
}

TEST(MatrixTest, BodyAxisAccessorsAreColumns) {
  CMatrix m = matrixOf(CEulerAngles(0.3f, -1.2f, 2.0f));
  CMatrix n;
  n.setBodyXAxisInInertialSpace(m.getBodyXAxisInInertialSpace());
  n.setBodyYAxisInInertialSpace(m.getBodyYAxisInInertialSpace());
  n.setBodyZAxisInInertialSpace(m.getBodyZAxisInInertialSpace());
  EXPECT_EQ(n, m);
  EXPECT_EQ(m.getBodyYAxisInInertialSpace(), CVector(m.m[0][1], m.m[1][1], m.m[2][1]));
}

TEST(MatrixTest, QuaternionRoundTrips) {
  struct SCase {
    const char* szName;
    CMatrix m;
  };
  std::vector<SCase> cases;
  // Trace exactly 0: a turn by 120 degrees about (1, 1, 1) permutes the axes.
  CMatrix permute = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
  cases.push_back({"trace 0", permute});
  // A half turn has trace 1 - 1 - 1 = -1, which makes w 0, so toQuatL2P can't divide by w here.
  // The three axes put the largest component in x, y and z in turn.
  cases.push_back({"pi about X", matrixOf(CEulerAngles(kPi, 0, 0))});
  cases.push_back({"pi about Y", matrixOf(CEulerAngles(0, kPi, 0))});
  cases.push_back({"pi about Z", matrixOf(CEulerAngles(0, 0, kPi))});
  mathtest::CSeededInputs in(14);
  for (int i = 0; i < 300; ++i) cases.push_back({"seeded", matrixOf(in.angles())});
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    CQuat q;
    c.m.toQuatL2P(q);
    EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0f, 1e-5f);
    CMatrix back;
    back.fromQuatL2P(q);
    expectNear(back, c.m, 1e-5f);
  }
  // An unnormalised quaternion gives the same rotation.
  CMatrix a, b;
  a.fromQuatL2P(CQuat(0.5f, 0.5f, -0.5f, 0.5f));
  b.fromQuatL2P(CQuat(2, 2, -2, 2));
  expectNear(a, b, 1e-6f);
}

TEST(MatrixTest, InvertGivesTheInverseOfAGeneralMatrix) {
  mathtest::CSeededInputs in(15);
  for (int i = 0; i < 100; ++i) {
    CMatrix m;
    for (auto& row : m.m)
      for (float& f : row) f = in.uniform(-2, 2);
    // The inverse grows with 1 / determinant, so near-singular draws would push the rounding error
    // past the 1e-3 tolerance, and a singular one would end the test process, as the death test
    // below shows.
    if (std::fabs(m.determinant()) < 0.1f) continue;
    CMatrix inv = m;
    inv.invert();
    CVector v = in.vector(3);
    expectNear(inv.xformB2I(m.xformB2I(v)), v, 1e-3f);
  }
}

TEST(MatrixDeathTest, InvertOfASingularMatrixIsFatal) {
  // The second row is twice the first, so the determinant is exactly 0: -6 - 0 + 6.
  CMatrix m = {{{1, 2, 3}, {2, 4, 6}, {0, 1, 0}}};
  EXPECT_EXIT(m.invert(), ::testing::ExitedWithCode(1), "CMatrix::invert - Singular matrix");
}

TEST(MatrixTest, RotationChecks) {
  CMatrix r = matrixOf(CEulerAngles(0.2f, 0.4f, -0.6f));
  EXPECT_FALSE(r.isBadRotMatrix());
  EXPECT_FALSE(r.isMirrored());
  CMatrix scaled = r;
  for (auto& row : scaled.m) row[0] *= 1.1f;
  EXPECT_TRUE(scaled.isBadRotMatrix());
  CMatrix mirrored = r;
  for (auto& row : mirrored.m) row[2] = -row[2];
  EXPECT_TRUE(mirrored.isMirrored());
  EXPECT_FALSE(mirrored.isBadRotMatrix()) << "a mirror is still orthonormal";
  CMatrix skewed = identityMatrix();
  // Column 1 becomes (0.05, 1, 0), whose dot product with column 0 is 0.05 instead of 0.
  skewed.m[0][1] = 0.05f;
  EXPECT_TRUE(skewed.isBadRotMatrix());

  EXPECT_TRUE(r.isEqualToWithinTolerance(r, 1e-6f));
  CMatrix quarter = matrixOf(CEulerAngles(0, kHalfPi, 0));
  EXPECT_TRUE(quarter.isEqualToWithinTolerance(quarter, 0.0f));
  CMatrix turned = matrixOf(CEulerAngles(0.2f, 0.45f, -0.6f));
  EXPECT_FALSE(turned.isEqualToWithinTolerance(r, 0.0f));
  // The tolerance is not a limit per element: 0.05 radians of heading moves some elements by about
  // 0.045, yet 0.01 has to accept it.
  EXPECT_TRUE(turned.isEqualToWithinTolerance(r, 0.01f));
  EXPECT_TRUE(identityMatrix().isEqualToWithinTolerance(identityMatrix(), 0.0f));
  EXPECT_FALSE(turned == r);
}

TEST(MatrixTest, SwapBytesKeepsTheValueOnThisHost) {
  CMatrix m = matrixOf(CEulerAngles(0.1f, 0.2f, 0.3f));
  unsigned char bytes[36];
  std::memcpy(bytes, &m, sizeof bytes);
  CMatrix read;
  std::memcpy(&read, bytes, sizeof bytes);
  // The bytes are in this host's own order, so SwapBytes must leave them alone. That holds on a
  // little-endian host, since stored data is little-endian.
  SwapBytes(read);
  EXPECT_EQ(read, m);
}

}  // namespace
