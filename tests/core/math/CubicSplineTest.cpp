#include "core/math/CubicSpline.h"
#include "core/math/MathUtil.h"
#include "core/math/Spline.h"

#include "tests/core/math/MathTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mathtest::expectNear;

// A quarter circle of radius 10 as a Bezier (the usual 0.5523 handle length).
const float kHandle = 10.0f * 0.55228475f;
const CVector kArc[4] = {CVector(10, 0, 0), CVector(10, kHandle, 0), CVector(kHandle, 10, 0), CVector(0, 10, 0)};
const float kArcLength = 10.0f * kHalfPi;

TEST(CubicSplineTest, BezierSetupAndExtractionRoundTrip) {
  mathtest::CSeededInputs in(61);
  for (int i = 0; i < 100; ++i) {
    CVector p[4] = {in.vector(50), in.vector(50), in.vector(50), in.vector(50)};
    C3DCubicSpline s;
    s.setupBezier(p[0], p[1], p[2], p[3]);
    CVector q[4];
    s.extractBezier(q[0], q[1], q[2], q[3]);
    for (int k = 0; k < 4; ++k) expectNear(q[k], p[k], 1e-3f);
    expectNear(s.evaluate(0), p[0], 0.0f);
    expectNear(s.evaluate(1), p[3], 1e-3f);
    // The Bernstein form at one inner point.
    float t = in.uniform(0, 1), u = 1 - t;
    CVector bernstein = p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
    expectNear(s.evaluate(t), bernstein, 1e-3f);
  }
}

TEST(CubicSplineTest, HermiteMeetsItsEndsAndTangents) {
  CVector p0(1, 2, 3), t0(10, 0, -5), t1(0, 4, 4), p1(-3, 0, 8);
  C3DCubicSpline s;
  s.setupHermite(p0, t0, t1, p1);
  expectNear(s.evaluate(0), p0, 0.0f);
  expectNear(s.evaluate(1), p1, 1e-5f);
  const float h = 1e-3f;
  expectNear((s.evaluate(h) - s.evaluate(0)) / h, t0, 0.05f);
  expectNear((s.evaluate(1) - s.evaluate(1 - h)) / h, t1, 0.05f);
  // Its Bezier points sit a third of each tangent inside the ends.
  CVector b0, b1, b2, b3;
  s.extractBezier(b0, b1, b2, b3);
  expectNear(b1, p0 + t0 / 3.0f, 1e-5f);
  expectNear(b2, p1 - t1 / 3.0f, 1e-5f);
}

TEST(CubicSplineTest, LengthOfStraightAndCurvedSegments) {
  // Evenly spaced on a line: chord and polygon agree, no split.
  CVector a(1, 1, 1), d(4, 5, 1);
  EXPECT_NEAR(approxBezierLength(a, lerp(a, d, 1 / 3.0f), lerp(a, d, 2 / 3.0f), d, 0.01f), 5.0f, 1e-5f);
  struct SCase {
    float fTolerance;
    float fError;
  } cases[] = {{1.0f, 0.2f}, {0.01f, 0.01f}, {1e-4f, 0.005f}};
  for (const SCase& c : cases) {
    EXPECT_NEAR(approxBezierLength(kArc[0], kArc[1], kArc[2], kArc[3], c.fTolerance), kArcLength, c.fError)
        << c.fTolerance;
  }
  C3DCubicSpline s;
  s.setupBezier(kArc[0], kArc[1], kArc[2], kArc[3]);
  EXPECT_NEAR(s.approxLength(0.01f), kArcLength, 0.01f);
}

TEST(CubicSplineTest, ToleranceThatCanNeverBeMetStillEnds) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  for (float fTolerance : {0.0f, -1.0f, kNan}) {
    float fLength = approxBezierLength(kArc[0], kArc[1], kArc[2], kArc[3], fTolerance);
    EXPECT_NEAR(fLength, kArcLength, 0.005f) << fTolerance;
    float t;
    EXPECT_TRUE(approxBezierParamForLength(kArc[0], kArc[1], kArc[2], kArc[3], kArcLength / 2, t, fTolerance));
    EXPECT_NEAR(t, 0.5f, 1e-3f);
  }
  CVector bad(kNan, 0, 0);
  EXPECT_TRUE(std::isnan(approxBezierLength(bad, kArc[1], kArc[2], kArc[3], 0.01f)));
}

TEST(CubicSplineTest, ParamForLength) {
  float t;
  EXPECT_TRUE(approxBezierParamForLength(kArc[0], kArc[1], kArc[2], kArc[3], 0.0f, t, 0.01f));
  EXPECT_EQ(t, 0.0f);
  float fWhole = approxBezierLength(kArc[0], kArc[1], kArc[2], kArc[3], 0.01f);
  EXPECT_FALSE(approxBezierParamForLength(kArc[0], kArc[1], kArc[2], kArc[3], 100.0f, t, 0.01f));
  EXPECT_NEAR(t, fWhole, 1e-3f);
  // On the symmetric arc a third of the length lies a third of the way in parameter
  // only roughly, but the point reached is a third of the angle round.
  EXPECT_TRUE(approxBezierParamForLength(kArc[0], kArc[1], kArc[2], kArc[3], kArcLength / 3, t, 1e-4f));
  C3DCubicSpline s;
  s.setupBezier(kArc[0], kArc[1], kArc[2], kArc[3]);
  CVector p = s.evaluate(t);
  EXPECT_NEAR(std::atan2(p.y, p.x), kHalfPi / 3, 2e-3f);
  // Straight and evenly spaced: parameter and length are proportional.
  CVector a(0, 0, 0), d(0, 0, 9);
  EXPECT_TRUE(approxBezierParamForLength(a, CVector(0, 0, 3), CVector(0, 0, 6), d, 2.25f, t, 0.01f));
  EXPECT_NEAR(t, 0.25f, 1e-5f);
  // A segment of no length: nothing to divide by.
  EXPECT_FALSE(approxBezierParamForLength(a, a, a, a, 1.0f, t, 0.01f));
  EXPECT_EQ(t, 0.0f);
}

TEST(CubicSplineTest, ClosestTimeOnSegment) {
  C3DCubicSpline s;
  s.setupBezier(kArc[0], kArc[1], kArc[2], kArc[3]);
  struct SCase {
    float t;
    CVector offset;
  } cases[] = {{0.3f, kZeroVector}, {0.75f, kZeroVector}, {0.5f, CVector(0, 0, 3)}, {0.1f, CVector(0, 0, -1)}};
  for (const SCase& c : cases) {
    float fBest = 1e30f;
    CVector q = s.evaluate(c.t) + c.offset;
    float t = s.findClosestTimeOnSegment(q, fBest, kArc[0], kArc[1], kArc[2], kArc[3], 0, 1, 0.001f);
    EXPECT_NEAR(t, c.t, 1e-4f);
    EXPECT_NEAR(fBest, c.offset.lengthSq(), 1e-3f);
  }
  // Beyond an end: the end.
  float fBest = 1e30f;
  EXPECT_NEAR(s.findClosestTimeOnSegment(CVector(20, -5, 0), fBest, kArc[0], kArc[1], kArc[2], kArc[3], 0, 1, 0.001f),
              0.0f, 1e-4f);
  // Nothing nearer than the given best: -1, best untouched.
  fBest = 0.0f;
  EXPECT_EQ(s.findClosestTimeOnSegment(s.evaluate(0.3f), fBest, kArc[0], kArc[1], kArc[2], kArc[3], 0, 1, 0.001f), -1.0f);
  EXPECT_EQ(fBest, 0.0f);
  fBest = 1.0f;
  EXPECT_EQ(s.findClosestTimeOnSegment(CVector(0, 0, 0), fBest, kArc[0], kArc[1], kArc[2], kArc[3], 0, 1, 0.001f), -1.0f);
}

TEST(CubicSplineTest, ClosestTimeEndsOnDegenerateInput) {
  C3DCubicSpline s;
  s.setupBezier(kArc[0], kArc[1], kArc[2], kArc[3]);
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  float fBest = 1e30f;
  EXPECT_EQ(s.findClosestTimeOnSegment(CVector(1, 1, 1), fBest, kArc[0], kArc[1], kArc[2], kArc[3], kNan, 1, 0.0f), -1.0f);
  EXPECT_EQ(s.findClosestTimeOnSegment(CVector(1, 1, 1), fBest, kArc[0], kArc[1], kArc[2], kArc[3], 0, kInf, 0.0f), -1.0f);
  // An interval that does not match the control points and no tolerance: nothing prunes,
  // the stack of halves must not overflow and the search must end.
  fBest = 1e30f;
  float t = s.findClosestTimeOnSegment(CVector(5, 5, 0), fBest, kArc[0], kArc[1], kArc[2], kArc[3], 0, 1e9f, 0.0f);
  EXPECT_TRUE(t == -1.0f || (t >= 0.0f && t <= 1e9f)) << t;
  // A segment truly parametrised over a wide interval is still found, within the stack.
  const float kWide = 1e6f;
  C3DCubicSpline wide = s;
  for (auto& c : wide.m_fCoeff) {
    c[0] /= kWide * kWide * kWide;
    c[1] /= kWide * kWide;
    c[2] /= kWide;
  }
  fBest = 1e30f;
  t = wide.findClosestTimeOnSegment(s.evaluate(0.3f), fBest, kArc[0], kArc[1], kArc[2], kArc[3], 0, kWide, 0.0f);
  EXPECT_NEAR(t / kWide, 0.3f, 1e-4f);
  // The query point itself is NaN: nothing is nearer.
  fBest = 1e30f;
  EXPECT_EQ(s.findClosestTimeOnSegment(CVector(kNan, 0, 0), fBest, kArc[0], kArc[1], kArc[2], kArc[3], 0, 1, 0.0f), -1.0f);
}

TEST(SplineTest, AngleBlendUnwrapsAcrossTheSeam) {
  struct SCase {
    float w[4];
    float a[4];
    float expected;
  } cases[] = {
      {{0, 0.5f, 0.5f, 0}, {0, 3.0f, -3.0f, 0}, 3.0f + (kTwoPi - 6.0f) / 2},
      {{0.25f, 0.25f, 0.25f, 0.25f}, {1, 2, 3, 4}, 2.5f},
      // a0 against a1, a3 against the adjusted a2 (3.28), not against a1.
      {{1, 0, 0, 0}, {-3.0f, 3.0f, 0, 0}, -3.0f + kTwoPi},
      {{0, 0, 0, 1}, {0, 3.0f, -3.0f, -0.5f}, -0.5f + kTwoPi},
      {{1, 0, 0, 0}, {3.0f, -3.0f, 0, 0}, 3.0f - kTwoPi},
  };
  for (const SCase& c : cases) {
    CSpline spline;
    for (int i = 0; i < 4; ++i) spline.m_fWeight[i] = c.w[i];
    EXPECT_NEAR(spline.angleRadians(c.a[0], c.a[1], c.a[2], c.a[3]), c.expected, 1e-5f);
  }
  CSpline half = {{0, 0.5f, 0.5f, 0}};
  EXPECT_NEAR(half.angleRadians(0, 3.0f, -3.0f, 0), kPi, 0.01f);
}

}  // namespace
