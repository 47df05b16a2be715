/*
 * These tests check the bit-level square root helpers and `sqrtfWii` against exact bit patterns,
 * against `std::sqrt` in double precision and at special values. `bitsOf` and `floatOf` copy
 * between a float and its bits, so a test can walk floats in the order of their bit patterns. The
 * fast helpers are held to a band around their worst error, `sqrtfWii` to a tight relative bound.
 */
#include "core/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

int32_t bitsOf(float x) {
  int32_t nBits;
  std::memcpy(&nBits, &x, sizeof nBits);
  return nBits;
}

float floatOf(uint32_t nBits) {
  float f;
  std::memcpy(&f, &nBits, sizeof f);
  return f;
}

TEST(FastMathTest, ConstantsAreTheBitsOfOneAndItsHalves) {
  EXPECT_EQ(OneAsInteger, bitsOf(1.0f));
  EXPECT_EQ(OneAsInteger, 1065353216);
  // Half of `OneAsInteger`; `kInvShift` below is one and a half times it, 1065353216 + 532676608.
  EXPECT_EQ(kSqrShift, 532676608);
  EXPECT_EQ(kSqrShift, 0x1FC00000);
  EXPECT_EQ(kInvShift, 1598029824);
  EXPECT_EQ(kInvShift, 0x5F400000);
}

TEST(FastMathTest, BitTricks) {
  struct SCase {
    float x, fSqrt, fInvSqrt;
  };
  // Halving the bits gives the inexact row: 9.0f is 0x41100000, half is 0x20880000. Added to
  // `kSqrShift` that makes 0x40480000, or 3.125; taken from `kInvShift` it leaves 0x3EB80000, or
  // 0.359375.
  const SCase cases[] = {
      {4.0f, 2.0f, 0.5f}, {9.0f, 3.125f, 0.359375f}, {1.0f, 1.0f, 1.0f}, {0.25f, 0.5f, 2.0f}};
  for (const SCase& c : cases) {
    EXPECT_EQ(fastSqrtBits(c.x), c.fSqrt) << c.x;
    EXPECT_EQ(fastInvSqrtBits(c.x), c.fInvSqrt) << c.x;
  }
  EXPECT_EQ(fastSqrtBits(0.0f), floatOf(kSqrShift));
}

// The error pattern repeats every two binades, so [1, 4) covers every normal x.
TEST(FastMathTest, BitTricksStayWithinTheirBounds) {
  double fWorstSqrt = 0.0;
  double fWorstInv = 0.0;
  for (uint32_t n = 0x3F800000u; n < 0x40800000u; n += 7) {
    float x = floatOf(n);
    double fRoot = std::sqrt(static_cast<double>(x));
    fWorstSqrt = std::max(fWorstSqrt, std::fabs(fastSqrtBits(x) - fRoot) / fRoot);
    fWorstInv = std::max(fWorstInv, std::fabs(fastInvSqrtBits(x) * fRoot - 1.0));
  }
  // Each worst error is bounded from both sides, so a formula that became more accurate fails here
  // as well as one that became worse.
  EXPECT_LT(fWorstSqrt, 0.061);
  EXPECT_GT(fWorstSqrt, 0.06);
  EXPECT_LT(fWorstInv, 0.089);
  EXPECT_GT(fWorstInv, 0.088);
}

TEST(FastMathTest, NonPositiveGivesZeroAndSpecialsPassThrough) {
  const float zeros[] = {0.0f, -0.0f, -1.0f, -1e-45f, -std::numeric_limits<float>::infinity()};
  for (float x : zeros) {
    float f = sqrtfWii(x);
    // The bits are compared because -0.0f == 0.0f would let a negative zero pass.
    EXPECT_EQ(bitsOf(f), 0) << x;  // +0.0, never -0.0
  }
  EXPECT_TRUE(std::isnan(sqrtfWii(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(sqrtfWii(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
  EXPECT_NEAR(sqrtfWii(4.0f), 2.0f, 1e-6f);
}

// Every 97th float bit pattern from the smallest denormal to the largest finite value: the
// result stays within a relative 2^-21 (a few units in the last place) of the exact root.
TEST(FastMathTest, AccuracyOverEveryBinade) {
  const double kTolerance = std::ldexp(1.0, -21);
  double fWorst = 0.0;
  uint32_t nCount = 0;
  for (uint64_t n = 1; n < 0x7F800000u; n += 97) {
    float x = floatOf(static_cast<uint32_t>(n));
    double fExact = std::sqrt(static_cast<double>(x));
    double fError = std::fabs(static_cast<double>(sqrtfWii(x)) - fExact) / fExact;
    if (fError > fWorst) fWorst = fError;
    ++nCount;
  }
  EXPECT_GT(nCount, 20000000u);
  EXPECT_LT(fWorst, kTolerance);
  // Steps of 97 from 1 miss the largest finite pattern, 0x7F7FFFFF, so it gets its own check.
  float fLargest = std::numeric_limits<float>::max();
  EXPECT_NEAR(sqrtfWii(fLargest) / std::sqrt(fLargest), 1.0f, 1e-6f);
  float fSmallest = std::numeric_limits<float>::denorm_min();
  EXPECT_NEAR(sqrtfWii(fSmallest) / std::sqrt(fSmallest), 1.0f, 1e-6f);
}

}  // namespace
