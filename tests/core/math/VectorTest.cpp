/*
 * Checks the arithmetic of vectors and Euler angles, their constants, and the byte order
 * conversion used when either is loaded from stored data. Most expected values are small integers
 * or binary fractions, which floats hold exactly, so they are compared with EXPECT_EQ; results
 * that pass through a square root get a tolerance. The edge cases fix what callers get for zero
 * length, division by zero, NaN and an interpolation factor outside 0 to 1.
 */
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

#include "tests/core/math/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(VectorTest, CrossProductOfRightAndUpIsForward) {
  EXPECT_EQ(kUnitVectorX.crossProduct(kUnitVectorY), kUnitVectorZ);
  EXPECT_EQ(kUnitVectorY.crossProduct(kUnitVectorZ), kUnitVectorX);
  EXPECT_EQ(kUnitVectorZ.crossProduct(kUnitVectorX), kUnitVectorY);
  EXPECT_EQ(CVector(1, 2, 3).crossProduct(CVector(4, 5, 6)), CVector(-3, 6, -3));
}

TEST(VectorTest, ArithmeticIsComponentWise) {
  CVector a(1, 2, 3), b(4, -5, 6);
  EXPECT_EQ(a + b, CVector(5, -3, 9));
  EXPECT_EQ(a - b, CVector(-3, 7, -3));
  EXPECT_EQ(-a, CVector(-1, -2, -3));
  EXPECT_EQ(a * 2.0f, CVector(2, 4, 6));
  // Between two vectors, * is the dot product, not a product per component: 4 - 10 + 18 = 12.
  EXPECT_FLOAT_EQ(a * b, 4 - 10 + 18);
  EXPECT_FLOAT_EQ(a.dotProduct(b), a * b);
  EXPECT_FLOAT_EQ(a.distanceSqTo(b), 9 + 49 + 9);
  CVector c = a;
  c += b;
  c -= a;
  c *= 0.5f;
  EXPECT_EQ(c, CVector(2, -2.5f, 3));
  // Division multiplies by one reciprocal; dividing by zero gives infinities.
  EXPECT_EQ(CVector(3, 6, 9) / 4.0f, CVector(3 * 0.25f, 6 * 0.25f, 9 * 0.25f));
  EXPECT_TRUE(std::isinf((a / 0.0f).x));
}

TEST(VectorTest, NormalizeAndSetLengthGiveZeroForNoLength) {
  struct SCase {
    CVector v;
    float fLength;
    CVector expected;
  } cases[] = {
      {CVector(3, 0, 4), 1.0f, CVector(0.6f, 0, 0.8f)},
      {CVector(3, 0, 4), 10.0f, CVector(6, 0, 8)},
      {CVector(0, 0, 0), 1.0f, CVector(0, 0, 0)},
      // The squared length underflows to 0.
      {CVector(1e-30f, 0, 0), 1.0f, CVector(0, 0, 0)},
  };
  for (const SCase& c : cases) {
    CVector v = c.v;
    // The vector is scaled by wanted length over current length: (3, 0, 4) has length 5, so asking
    // for 10 doubles it to (6, 0, 8). A squared length of 0 must give the zero vector, not a
    // division by zero.
    v.setLength(c.fLength);
    mathtest::expectNear(v, c.expected, 1e-5f);
    if (c.fLength == 1.0f) {
      CVector n = c.v;
      n.normalize();
      EXPECT_EQ(n, v);
    }
  }
  EXPECT_NEAR(CVector(3, 0, 4).length(), 5.0f, 1e-5f);
  EXPECT_NEAR(distance(CVector(1, 1, 1), CVector(4, 1, 5)), 5.0f, 1e-5f);
}

TEST(VectorTest, IsOkRejectsNanAndInfinity) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  // 3e38 is still finite, as the largest float is about 3.4e38; a large value alone must not be
  // rejected.
  EXPECT_TRUE(CVector(1, -2, 3e38f).isOk());
  EXPECT_FALSE(CVector(kNan, 0, 0).isOk());
  EXPECT_FALSE(CVector(0, -kInf, 0).isOk());
  EXPECT_FALSE(CVector(0, 0, kInf).isOk());
  // NaN differs from itself, so a vector holding one is unequal even to an identical vector.
  EXPECT_NE(CVector(kNan, 0, 0), CVector(kNan, 0, 0));
}

TEST(VectorTest, LerpIsNotClamped) {
  CVector a(0, 10, -2), b(4, 20, 2);
  EXPECT_EQ(lerp(a, b, 0.0f), a);
  EXPECT_EQ(lerp(a, b, 0.5f), CVector(2, 15, 0));
  // Past the end the line simply continues: 0 + 2 * 4 = 8, 10 + 2 * 10 = 30, -2 + 2 * 4 = 6.
  EXPECT_EQ(lerp(a, b, 2.0f), CVector(8, 30, 6));
  EXPECT_EQ(lerp(a, b, -1.0f), CVector(-4, 0, -6));
}

TEST(VectorTest, ConstantsHoldTheirValues) {
  EXPECT_EQ(vzero, CVector(0, 0, 0));
  EXPECT_EQ(kZeroVector, CVector(0, 0, 0));
  EXPECT_EQ(kMaxVector.x, 2147483648.0f);
  EXPECT_EQ(kMaxEulerAngles.bank, 2147483648.0f);
  EXPECT_EQ(kZeroEulerAngles.heading, 0.0f);
}

TEST(EulerAnglesTest, StorageOrderAndMakePBHArgumentOrder) {
  CEulerAngles e(0.1f, 0.2f, 0.3f);
  float f[3];
  static_assert(sizeof(CEulerAngles) == 12, "three floats");
  std::memcpy(f, &e, sizeof f);
  EXPECT_EQ(f[0], 0.1f);  // pitch
  EXPECT_EQ(f[1], 0.2f);  // heading
  EXPECT_EQ(f[2], 0.3f);  // bank
  // makePBH takes pitch, bank, heading, while the constructor and the storage use pitch, heading,
  // bank. All three are floats, so a mix-up compiles without complaint.
  CEulerAngles m = makePBH(0.1f, 0.3f, 0.2f);
  EXPECT_EQ(m.pitch, 0.1f);
  EXPECT_EQ(m.heading, 0.2f);
  EXPECT_EQ(m.bank, 0.3f);
  CEulerAngles d = CEulerAngles(1, 2, 3) - CEulerAngles(0.5f, 4, 1);
  EXPECT_EQ(d.pitch, 0.5f);
  EXPECT_EQ(d.heading, -2.0f);
  EXPECT_EQ((d * 2.0f).bank, 4.0f);
}

TEST(SwapBytesTest, StoredLittleEndianBytesReadAsTheirValue) {
  const unsigned char kStored[12] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00};
  CVector v;
  std::memcpy(&v, kStored, sizeof kStored);
  SwapBytes(v);
  EXPECT_EQ(v, CVector(1.0f, -2.0f, 0.0f));
  CEulerAngles e;
  std::memcpy(&e, kStored, sizeof kStored);
  SwapBytes(e);
  EXPECT_EQ(e.pitch, 1.0f);
  EXPECT_EQ(e.heading, -2.0f);
}

TEST(SwapBytesTest, ReversingTwiceRestoresAndOnceReversesTheBytes) {
  float f = 1.0f;
  reverseFloatBytes(f);
  uint32_t nBits;
  std::memcpy(&nBits, &f, sizeof nBits);
  // Read as an integer, because the reversed pattern is a subnormal float, far from any value
  // worth comparing.
  EXPECT_EQ(nBits, 0x0000803Fu);
  reverseFloatBytes(f);
  EXPECT_EQ(f, 1.0f);
  CVector v(1.5f, -2.25f, 1e-20f);
  CVector w = v;
  // Two calls must restore the value on either kind of host: they do nothing twice, or reverse
  // twice.
  SwapBytes(w);
  SwapBytes(w);
  EXPECT_EQ(w, v);
}

}  // namespace
