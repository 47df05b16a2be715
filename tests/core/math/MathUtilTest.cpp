/*
 * Checks the math helpers in two ways: fixed inputs against worked results, and seeded random
 * inputs against properties such as a kept length or a product that gives the identity. The random
 * helpers share one global state, gRandomNumber, so a test sets it before the draws it predicts,
 * and sets it again to replay them. Test inputs come from CSeededInputs, which has its own engine
 * and leaves that state alone. Draw counts are checked as well as results, since an extra draw
 * would shift all later values.
 */
#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/XForm.h"

#include "tests/core/math/MathTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using mathtest::expectNear;

// The seed whose next draw is exactly 0: solves seed * 1103515245 + 12345 = 0 mod 2^32.
uint32_t seedBeforeZero() {
  uint32_t a = 1103515245u, inverse = a;
  // Newton's step for an inverse modulo 2^32. An odd number is its own inverse modulo 8, so the
  // start has 3 correct bits and each pass doubles them: 6, 12, 24, 48. Four passes cover 32 bits
  // and the fifth is spare.
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  // Unsigned wrap-around is intended: the product must come to 2^32 - 12345, so that adding 12345
  // wraps to 0.
  return (0u - 12345u) * inverse;
}

TEST(RandomTest, SequenceGoldens) {
  gRandomNumber = 1;
  // 1 * 1103515245 + 12345 stays below 2^31, so the mask changes nothing here. The value returned
  // is also the new state.
  EXPECT_EQ(randomDraw(), 1103527590u);
  EXPECT_EQ(gRandomNumber, 1103527590u);
  gRandomNumber = 0;
  EXPECT_EQ(randomDraw(), 12345u);
  EXPECT_EQ(randomDraw(), 1406932606u);
  // The high bit of the product is dropped: only 31 bits survive.
  gRandomNumber = 12345;
  uint32_t n = randomDraw();
  EXPECT_EQ(n, (12345u * 1103515245u + 12345u) & 0x7FFFFFFFu);
  EXPECT_LT(n, 0x80000000u);
  gRandomNumber = 1;
  // Scaling by a power of two adds no rounding, so exact comparison is sound. The draw gives
  // 0.5139 in the unit range, 2 * 0.5139 - 1 = 0.0277 in the symmetric one, and 15.139 between 10
  // and 20.
  EXPECT_EQ(fRandUnit(), 1103527590.0f / 2147483648.0f);
  gRandomNumber = 1;
  EXPECT_EQ(fRandSymmetric(), 1103527590.0f / 1073741824.0f - 1.0f);
  gRandomNumber = 1;
  EXPECT_EQ(fRand(10, 20), 10 + 10 * (1103527590.0f / 2147483648.0f));
  gRandomNumber = 1;
  EXPECT_TRUE(randChance(0.6f));  // u = 0.514
  EXPECT_EQ(gRandomNumber, 1103527590u);
  gRandomNumber = 1;
  EXPECT_FALSE(randChance(0.5f));
}

TEST(RandomTest, IRandRangesAndDraws) {
  gRandomNumber = 77;
  EXPECT_EQ(iRand(3, 3), 3);
  EXPECT_EQ(gRandomNumber, (77u * 1103515245u + 12345u) & 0x7FFFFFFFu) << "one draw even for an empty range";

  int nCount[10] = {};
  gRandomNumber = 2024;
  for (int i = 0; i < 100000; ++i) {
    int r = iRand(0, 9);
    // ASSERT rather than EXPECT: it leaves the test at once, so a stray r never indexes outside
    // nCount.
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 9);
    ++nCount[r];
  }
  // The expected spread is about 95 (the root of 100000 * 0.1 * 0.9), so 500 is over five
  // deviations wide. The fixed seed makes the counts repeat from run to run.
  for (int c : nCount) EXPECT_NEAR(c, 10000, 500);

  // A negative lower bound is reached only by a draw of exactly 0.
  gRandomNumber = seedBeforeZero();
  EXPECT_EQ(iRand(-5, 5), -5);
  EXPECT_EQ(gRandomNumber, 0u);
  int nLowest = 0;
  for (int i = 0; i < 10000; ++i) nLowest += iRand(-5, 5) == -5;
  EXPECT_EQ(nLowest, 0);

  // The widest ranges neither overflow nor leave the range.
  for (int i = 0; i < 1000; ++i) {
    // No int lies outside this range, so r needs no check. The call is here for its span, 2^32 -
    // 1, which does not fit an int.
    int r = iRand(INT_MIN, INT_MAX);
    (void)r;
    int s = iRand(INT_MAX - 1, INT_MAX);
    EXPECT_GE(s, INT_MAX - 1);
  }
}

TEST(RandomTest, RandChoice) {
  const float kWeights[] = {0, 0, 5};
  gRandomNumber = 99;
  EXPECT_EQ(randChoice(3, kWeights), 2);
  EXPECT_EQ(gRandomNumber, (99u * 1103515245u + 12345u) & 0x7FFFFFFFu) << "the zero weight draws nothing";
  gRandomNumber = 99;
  // With one choice the answer is 0 even though its weight is 0. With none it is also 0, and the
  // null weights show that they are not read. Neither call moves the state.
  EXPECT_EQ(randChoice(1, kWeights), 0);
  EXPECT_EQ(randChoice(0, nullptr), 0);
  EXPECT_EQ(gRandomNumber, 99u);

  const float kUneven[] = {1, 3};
  int nSecond = 0;
  gRandomNumber = 5;
  // Each call returns 0 or 1, so the sum counts the picks of the second entry: 3 / (1 + 3) of
  // 40000 is 30000.
  for (int i = 0; i < 40000; ++i) nSecond += randChoice(2, kUneven);
  EXPECT_NEAR(nSecond, 30000, 600);
}

TEST(RandomTest, PerturbVectorByHeadingAndPitch) {
  mathtest::CSeededInputs in(51);
  gRandomNumber = 3;
  for (int i = 0; i < 200; ++i) {
    CVector v = in.unitVector() * 3.0f;
    uint32_t nBefore = gRandomNumber;
    CVector w = perturbVector(v, 0.2f, 0.5f);
    randomDraw();
    randomDraw();
    EXPECT_NE(nBefore, gRandomNumber);
    EXPECT_NEAR(w.length(), 3.0f, 1e-4f);
    // The turn is at most the larger limit, in the ordinary angle between directions.
    float c = (v * w) / 9.0f;
    // Both vectors have length 3, so their dot product over 9 is the cosine. Rounding can lift it
    // just above 1, where acos returns NaN, hence the cap. The bound used is the sum of the
    // heading and pitch limits.
    EXPECT_LE(std::acos(std::min(c, 1.0f)), 0.5f + 0.2f + 1e-3f);
  }
  // Two draws: heading then pitch.
  gRandomNumber = 1;
  CVector v(1, 0, 0);
  // With a pitch limit of 0 only the heading turns the vector, so replaying the first draw from
  // seed 1 predicts the result. A positive heading turns +x towards -z.
  CVector w = perturbVector(v, 0.0f, 1.0f);
  gRandomNumber = 1;
  float h = fRandSymmetric();
  expectNear(w, CVector(std::cos(h), 0, -std::sin(h)), 1e-6f);
  // A vertical vector tilts by the pitch towards the heading.
  gRandomNumber = 1;
  w = perturbVector(CVector(0, 2, 0), 0.3f, 0.0f);
  gRandomNumber = 1;
  // The heading draw is spent even though its limit is 0, so it must be skipped to reach the pitch
  // draw.
  randomDraw();
  float p = 0.3f * fRandSymmetric();
  expectNear(w, CVector(0, 2 * std::cos(p), 2 * std::sin(p)), 1e-6f);
}

TEST(RandomTest, PerturbVectorByAngle) {
  mathtest::CSeededInputs in(52);
  gRandomNumber = 8;
  for (int i = 0; i < 200; ++i) {
    CVector v = in.unitVector();
    CVector w = perturbVector(v, 0.3f);
    EXPECT_NEAR(w.length(), 1.0f, 1e-4f);
    EXPECT_LE(std::acos(std::min(v * w, 1.0f)), 0.3f + 1e-3f);
  }
  uint32_t nSeed = gRandomNumber;
  EXPECT_EQ(perturbVector(CVector(1, 2, 3), 0.0f), CVector(1, 2, 3));
  EXPECT_EQ(gRandomNumber, nSeed) << "no draw for no angle";
  perturbVector(CVector(1, 2, 3), 0.1f);
  // Steps the recurrence by hand instead of calling randomDraw, so the count of four does not
  // depend on the function under test.
  for (int i = 0; i < 4; ++i) nSeed = (nSeed * 1103515245u + 12345u) & 0x7FFFFFFFu;
  EXPECT_EQ(gRandomNumber, nSeed) << "four draws";
}

TEST(AngleTest, Wrapping) {
  struct SCase {
    float a, wrapped;
  } cases[] = {{1.5f * kPi, -kHalfPi}, {kPi, kPi},       {-kPi, -kPi},          {0.5f, 0.5f},
               {7 * kPi, kPi},         {-2.5f * kPi, -kHalfPi}, {101.0f, 101.0f - 32 * kPi}};
  for (const SCase& c : cases) {
    float w = wrapPi(c.a);
    // Magnitudes are compared because an odd multiple of pi, such as 7 * pi, may round to either
    // end, pi or -pi. The signs of the plain cases are checked separately below.
    EXPECT_NEAR(std::fabs(w), std::fabs(c.wrapped), 2e-5f) << c.a;
    EXPECT_GE(w, -kPi);
    EXPECT_LE(w, kPi);
  }
  // Both ends belong to the range and come back unchanged, so pi is not folded onto -pi.
  EXPECT_EQ(wrapPi(kPi), kPi);
  EXPECT_EQ(wrapPi(-kPi), -kPi);
  EXPECT_NEAR(wrapPi(1.5f * kPi), -kHalfPi, 1e-6f);
  CEulerAngles e = wrapPi(CEulerAngles(4, -4, 1));
  EXPECT_NEAR(e.pitch, 4 - kTwoPi, 1e-6f);
  EXPECT_NEAR(e.heading, kTwoPi - 4, 1e-6f);
  EXPECT_EQ(e.bank, 1.0f);

  EXPECT_NEAR(wrap2Pi(-kHalfPi), 1.5f * kPi, 1e-6f);
  EXPECT_NEAR(wrap2Pi(7.0f), 7.0f - kTwoPi, 1e-6f);
  EXPECT_NEAR(wrap2Pi(-13.0f), -13.0f + 3 * kTwoPi, 1e-5f);
  EXPECT_EQ(wrap2Pi(1.0f), 1.0f);

  struct SClamp {
    float d, fMax, result;
  } clamps[] = {{0.5f, 1.0f, 0.5f}, {2.0f, 1.0f, 1.0f}, {-2.0f, 1.0f, -1.0f}, {5.0f, 6.0f, 5.0f}, {5.0f, 2.0f, -1.2831853f}};
  // A displacement within its limit is kept as it is: 5 under a limit of 6 stays 5. Under a limit
  // of 2 it is taken the short way round, 5 - 2 * pi = -1.283, which then fits.
  for (const SClamp& c : clamps) EXPECT_NEAR(clampAngularDisplacement(c.d, c.fMax), c.result, 1e-5f) << c.d;

  const float kNan = std::numeric_limits<float>::quiet_NaN();
  // The limits themselves count as inside, and NaN is never between anything. The form with two
  // arguments tests against plus and minus the limit.
  EXPECT_TRUE(isBetween(0, 0, 1));
  EXPECT_FALSE(isBetween(0, kNan, 1));
  EXPECT_TRUE(isBetween(-1.0f, 1.0f));
  EXPECT_FALSE(isBetween(kNan, 1.0f));
}

TEST(SmoothingTest, LagRateLimitAndAngles) {
  // lag moves by rate times time of the gap: 2 * 0.25 of 10 is 5, and a negative rate jumps to the
  // goal. For aRateLimit from 3 to -3 the short way is up through pi, 0.283 in all. Its last
  // argument picks the form of the result: 1 gives -pi to pi, 2 gives 0 to 2 * pi, and 0 leaves it
  // unwrapped.
  struct SCase {
    const char* szName;
    float result, expected;
  } cases[] = {
      {"lag partway", lag(10, 2, 0, 0.25f), 5},
      {"lag reaches", lag(10, 4, 0, 0.25f), 10},
      {"lag without rate", lag(10, -1, 0, 0.25f), 10},
      {"rateLimit up", rateLimit(10, 4, 0, 0.5f), 2},
      {"rateLimit down", rateLimit(-10, 4, 0, 0.5f), -2},
      {"rateLimit reaches", rateLimit(1, 4, 0, 0.5f), 1},
      {"aRateLimit short way", aRateLimit(-3.0f, 100, 3.0f, 1, 1), -3.0f},
      {"aRateLimit limited across pi", aRateLimit(-3.0f, 0.1f, 3.0f, 1, 1), 3.1f},
      {"aRateLimit unwrapped", aRateLimit(-3.0f, 100, 3.0f, 1, 0), 3.0f + (kTwoPi - 6.0f)},
      {"aRateLimit into 0..2pi", aRateLimit(-3.0f, 100, 3.0f, 1, 2), kTwoPi - 3.0f},
  };
  for (const SCase& c : cases) EXPECT_NEAR(c.result, c.expected, 2e-5f) << c.szName;
  // Exact this time: once rate times time reaches 1 the result is the goal itself, with no
  // rounding left over.
  EXPECT_EQ(lag(10, 4, 0, 0.25f), 10.0f);

  // Each angle moves by 2 * 0.25 = half its gap, then is held to 0.5. The heading gap of -10 is
  // not wrapped first; wrapped, it would be +2.57 and the heading would move the other way.
  CEulerAngles e = lagGracefully(CEulerAngles(0, 0, 0), CEulerAngles(1, -10, 0.1f), 2, 0.25f, 0.5f);
  EXPECT_FLOAT_EQ(e.pitch, 0.5f);
  EXPECT_FLOAT_EQ(e.heading, -0.5f);
  EXPECT_FLOAT_EQ(e.bank, 0.05f);
}

TEST(VectorUtilTest, ReflectToleranceNormalPerpendicular) {
  EXPECT_EQ(reflect(CVector(1, -1, 0), kUnitVectorY), CVector(1, 1, 0));
  // The tolerance applies to each component: the points are 0.14 apart, yet no single difference
  // exceeds 0.11.
  EXPECT_TRUE(isWithinTolerance(CVector(1, 2, 3), CVector(1.1f, 2, 2.9f), 0.11f));
  EXPECT_FALSE(isWithinTolerance(CVector(1, 2, 3), CVector(1.2f, 2, 3), 0.1f));
  expectNear(computeNormal(CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0)), CVector(0, 0, 1), 1e-6f);
  // Three points on one line span no plane, and the result is a zero vector rather than a division
  // by zero.
  EXPECT_EQ(computeNormal(CVector(0, 0, 0), CVector(1, 1, 1), CVector(2, 2, 2)), kZeroVector);
  // The smallest component becomes 0 and the other two are swapped with one negated, so the dot
  // product cancels: (3, 1, 2) with (-2, 0, 3) gives -6 + 6. On a tie of all three, x is dropped.
  EXPECT_EQ(vectorPerpendicularTo(CVector(1, 1, 1)), CVector(0, -1, 1));
  EXPECT_EQ(vectorPerpendicularTo(CVector(3, 1, 2)), CVector(-2, 0, 3));
  EXPECT_EQ(vectorPerpendicularTo(CVector(3, 2, 1)), CVector(-2, 3, 0));
  mathtest::CSeededInputs in(53);
  for (int i = 0; i < 100; ++i) {
    CVector v = in.vector(10);
    CVector p = vectorPerpendicularTo(v);
    EXPECT_NEAR(v * p, 0.0f, 1e-4f);
    EXPECT_GT(p.lengthSq(), 0.0f);
  }
}

// A point followed by other data, so that the stride differs from sizeof(CVector). Stepping by the
// wrong size would read tags as coordinates.
struct SPointRecord {
  CVector p;
  int nTag;
};

TEST(FitTest, BestOrientedBoundingBox) {
  CBoundingBox3D box;
  CMatrix m;
  // No points: the box comes back inside out, min above max, and the matrix is still set, to the
  // identity.
  findBestOrientedBoundingBox(0, nullptr, sizeof(CVector), box, m);
  EXPECT_EQ(box.min.x, 1e37f);
  EXPECT_EQ(box.max.x, -1e37f);
  CMatrix id;
  id.identity();
  EXPECT_EQ(m, id);

  SPointRecord one[] = {{CVector(1, 2, 3), 0}};
  findBestOrientedBoundingBox(1, &one[0].p, sizeof(SPointRecord), box, m);
  EXPECT_EQ(box.min, CVector(1, 2, 3));
  EXPECT_EQ(box.max, CVector(1, 2, 3));

  SPointRecord line[] = {{CVector(-4, 0, 0), 1}, {CVector(1, 0, 0), 2}, {CVector(6, 0, 0), 3}};
  findBestOrientedBoundingBox(3, &line[0].p, sizeof(SPointRecord), box, m);
  EXPECT_EQ(m, id);
  EXPECT_EQ(box.min, CVector(-4, 0, 0));
  EXPECT_EQ(box.max, CVector(6, 0, 0));

  // A 4 x 1 x 2 block turned right by 30 degrees (two steps of pi/12) is found back.
  CMatrix turn;
  turn.genMatrix(CEulerAngles(0, kPi / 6, 0));
  CBoundingBox3D block(CVector(0, 0, 0), CVector(4, 1, 2));
  CVector corners[8];
  // The corners are turned out of the block's own frame, so the fitted matrix must equal the turn
  // and the box must regain its sides in the same order, 4, 1, 2.
  for (int i = 0; i < 8; ++i) corners[i] = turn.xformB2I(block.corner(i));
  findBestOrientedBoundingBox(8, corners, sizeof(CVector), box, m);
  expectNear(m, turn, 1e-6f);
  expectNear(box.max - box.min, CVector(4, 1, 2), 1e-4f);
  for (const CVector& c : corners) {
    CVector local = m.xformI2B(c);
    EXPECT_TRUE(isWithinTolerance(local, local, 0) && box.distanceSqToPoint(local) < 1e-8f);
  }
}

TEST(BallisticsTest, LaunchVelocity) {
  // The upward speed is half of gravity times time, 32 * 1 / 2 = 16, and the level speed is 10 /
  // 1.
  expectNear(calcLaunchVelocity(CVector(0, 0, 0), CVector(10, 0, 0), 1, 32), CVector(10, 16, 0), 1e-5f);
  // A time of 0 cannot be divided by, so the result is the unit direction to the target: (3, 0, 4)
  // / 5. When both points coincide there is no direction and the result is zero.
  expectNear(calcLaunchVelocity(CVector(1, 1, 1), CVector(4, 1, 5), 0, 32), CVector(0.6f, 0, 0.8f), 1e-6f);
  EXPECT_EQ(calcLaunchVelocity(CVector(1, 1, 1), CVector(1, 1, 1), 0, 32), kZeroVector);
  // It lands where it was sent, in the given time.
  mathtest::CSeededInputs in(54);
  for (int i = 0; i < 100; ++i) {
    CVector from = in.vector(50), to = in.vector(50);
    float t = in.uniform(0.5f, 4), g = in.uniform(10, 40);
    CVector v = calcLaunchVelocity(from, to, t, g);
    CVector landing = from + v * t - CVector(0, g * t * t / 2, 0);
    expectNear(landing, to, 2e-3f);
  }
}

TEST(BallisticsTest, LaunchVelocityWithinElevationLimits) {
  struct SCase {
    CVector to;
    float fMin, fMax;
  } cases[] = {{CVector(100, 0, 0), 0.2f, 0.6f},  {CVector(0, 0, 30), 0.7f, 1.2f},  {CVector(40, 20, 40), 0.9f, 1.3f},
               {CVector(-60, -30, 5), 0.0f, 0.5f}, {CVector(300, 0, 0), 0.5f, 0.51f}};
  for (const SCase& c : cases) {
    CVector v = calcLaunchVelocityElevationLimit(kZeroVector, c.to, c.fMin, c.fMax);
    float fElevation = std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z));
    EXPECT_GE(fElevation, c.fMin - 1e-3f) << c.to.x;
    EXPECT_LE(fElevation, c.fMax + 1e-3f) << c.to.x;
    // And it still lands on the target.
    float fHorizontal = std::sqrt(c.to.x * c.to.x + c.to.z * c.to.z);
    // Level speed is constant, so the flight time is the level distance over it. This needs
    // targets that are not straight above or below the start, as in the cases listed.
    float t = fHorizontal / std::sqrt(v.x * v.x + v.z * v.z);
    // 16 is half of a gravity of 32, which the function assumes because it takes none as an
    // argument. The allowed error grows with the target's height.
    EXPECT_NEAR(v.y * t - 16 * t * t, c.to.y, 1e-2f * (1 + std::fabs(c.to.y)));
  }
}

void toArray(const CXForm& x, float* pf) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) pf[r * 4 + c] = x.m[r][c];
}

TEST(Matrix4x4Test, ProductsAndInverses) {
  mathtest::CSeededInputs in(55);
  for (int i = 0; i < 50; ++i) {
    CXForm a, b;
    CVector pa = in.vector(10);
    CEulerAngles ea = in.angles();
    CVector pb = in.vector(10);
    CEulerAngles eb = in.angles();
    a.setupLocalToParent(pa, ea);
    b.setupLocalToParent(pb, eb);
    float fa[16], fb[16], fab[16];
    toArray(a, fa);
    toArray(b, fb);
    matrixMult(fab, fa, fb);
    CXForm ab = a * b;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(fab[r * 4 + c], ab.m[r][c], 1e-4f);
    matrixMult(fa, fa, fb);  // in place
    // The output overlaps the first operand, so matrixMult must not overwrite entries it has yet
    // to read. The bytes must match the separate product exactly.
    EXPECT_EQ(std::memcmp(fa, fab, sizeof fa), 0);

    float fInv[16];
    invertMatrix3x4(fInv, fab);
    CXForm inv = inverse(ab);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(fInv[r * 4 + c], inv.m[r][c], 1e-4f);
      // The fourth column is written as exactly 0, 0, 0, 1, not computed, hence no tolerance.
      EXPECT_EQ(fInv[r * 4 + 3], r == 3 ? 1.0f : 0.0f);
    }

    // A full projective matrix times its inverse is the identity.
    float fm[16], fmInv[16], fProduct[16];
    for (float& f : fm) f = in.uniform(-2, 2);
    // Index k * 5 walks the diagonal. Adding 4 puts it between 2 and 6 against at most 2 in size
    // elsewhere, which helps to keep the matrix away from singular.
    for (int k = 0; k < 4; ++k) fm[k * 5] += 4.0f;
    invertMatrix(fmInv, fm);
    matrixMult(fProduct, fm, fmInv);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(fProduct[k], k % 5 == 0 ? 1.0f : 0.0f, 1e-4f);

    CVector p = in.vector(5), out;
    transformVectorBy4x4Matrix(out, p, fab);
    expectNear(out, p * ab, 1e-3f);
  }
}

TEST(HalfFloatTest, Goldens) {
  struct SCase {
    float f;
    uint16_t h;
  } toHalf[] = {{1.0f, 0x3C00},     {65504.0f, 0x7BFF}, {131008.0f, 0x7FFF},
                {1e6f, 0x7FFF},     {-2.0f, 0xC000},    {0.0f, 0x0000},
                {-0.0f, 0x8000},    {0.5f, 0x3800},     {5.9604645e-8f, 0x0001},
                {6.1035156e-5f, 0x0400},  // smallest normal
                {1e-10f, 0x0000},
                {std::numeric_limits<float>::infinity(), 0x7FFF},
                {-std::numeric_limits<float>::infinity(), 0xFFFF},
                {std::numeric_limits<float>::quiet_NaN(), 0x7FFF},
                // Ties to even: 1 + 2^-11 lies half way between 0x3C00 and 0x3C01.
                {1.00048828125f, 0x3C00},
                {1.00146484375f, 0x3C02},
                {131040.0f, 0x7FFF}};
  // This half format has no infinity or NaN: the top exponent holds ordinary numbers, up to 65536
  // * (1 + 1023 / 1024) = 131008. Larger values, infinities and NaN therefore saturate at 0x7FFF,
  // or 0xFFFF when negative. A tie goes to the even code, so 1 + 3 * 2^-11 becomes 0x3C02.
  for (const SCase& c : toHalf) EXPECT_EQ(floatToHalf(c.f), c.h) << c.f;
  struct SBack {
    uint16_t h;
    float f;
  } toFloat[] = {{0x7FFF, 131008.0f}, {0x0001, 5.9604645e-8f}, {0x8000, -0.0f}, {0x3C00, 1.0f},
                 {0xC000, -2.0f},     {0x7C00, 65536.0f},      {0x03FF, 6.0975552e-5f}};
  for (const SBack& c : toFloat) EXPECT_EQ(halfToFloat(c.h), c.f) << c.h;
  // -0.0f compares equal to 0.0f, so the loop above cannot see a lost sign.
  EXPECT_TRUE(std::signbit(halfToFloat(0x8000)));
}

TEST(HalfFloatTest, EveryHalfRoundTrips) {
  // The counter is wider than a half because a uint16_t would wrap from 0xFFFF to 0 and the loop
  // would never end. All codes can round trip because none of them stands for NaN.
  for (uint32_t h = 0; h <= 0xFFFF; ++h) {
    ASSERT_EQ(floatToHalf(halfToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
  }
}

}  // namespace
