// Tube sweeps and the capsule against triangles: resting fixtures (lying, upright, beside
// an inactive edge, below the plane) and the swept capsule against a brute-force sweep.
#include "collision/CollideDist.h"
#include "collision/CollisionInfo.h"
#include "tests/collision/CollideSweepFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Each test places a capsule through one of the two setup helpers and then runs a single query on
// it. Both helpers restore the query's defaults first, so one test can place several capsules in
// turn.
class CapsuleTests : public ::testing::Test {
 protected:
  void restingCapsule(const CVector& a, const CVector& b, float r) {
    m_query.setDefaults();
    m_query.setupCapsule(a, b, r);
    m_query.setResultList(m_results, 0, 12);
  }
  // Gives the query no result list: the sweep tests read their hit from m_fT and getResult()
  // instead of m_results.
  void movingCapsule(const CVector& a, const CVector& b, float r, const CVector& m) {
    m_query.setDefaults();
    m_query.setupCapsule(a, b, r, m);
  }
  bool penetrate(const SCollisionTri& tri) {
    return m_query.capsulePenetrateTriangle(m_query.m_primitive.capsule, tri);
  }
  CCollisionInfo m_query;
  SCollisionResult m_results[12];
};

// The square -4..4 in x and z, as the half whose edge 1 is the diagonal x + z = 0.
SCollisionTri capsuleFloor(uint32_t flags) {
  // This winding makes the normal +y, and the triangle covers the side where x + z is negative.
  return sweepTri(CVector(-4, 0, -4), CVector(-4, 0, 4), CVector(4, 0, -4), flags);
}

}  // namespace

TEST_F(CapsuleTests, LyingFlatOverTheTriangle) {
  // The axis lies 0.3 above the plane with radius 0.5, so each contact is 0.5 - 0.3 = 0.2 deep.
  // Both ends stand over the triangle, x + z being -5 and -3.
  restingCapsule(CVector(-3, 0.3f, -2), CVector(-1, 0.3f, -2), 0.5f);
  ASSERT_TRUE(penetrate(capsuleFloor(0x3F)));
  ASSERT_EQ(m_query.getResultCount(), 2);  // the end spheres' contacts merge with the tube's
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m_results[i].m_vecNormal, CVector(0, 1, 0));
    EXPECT_NEAR(m_results[i].m_fDepth, 0.2f, 1e-6f);
    EXPECT_NEAR(m_results[i].m_vecPoint.y, 0.0f, 1e-6f);
  }
  // The absolute value leaves the order of the two contacts open; they lie as far apart as the
  // axis is long.
  EXPECT_NEAR(std::fabs(m_results[0].m_vecPoint.x - m_results[1].m_vecPoint.x), 2.0f, 1e-5f);
}

TEST_F(CapsuleTests, UprightTouchesThroughItsLowerEndOnly) {
  restingCapsule(CVector(-2, 0.3f, -2), CVector(-2, 3, -2), 0.5f);
  ASSERT_TRUE(penetrate(capsuleFloor(0x3F)));
  ASSERT_EQ(m_query.getResultCount(), 1);
  EXPECT_EQ(m_results[0].m_vecNormal, CVector(0, 1, 0));
  EXPECT_NEAR(m_results[0].m_fDepth, 0.2f, 1e-6f);
  EXPECT_NEAR(m_results[0].m_vecPoint.x, -2.0f, 1e-6f);
}

TEST_F(CapsuleTests, TiltedTouchesThroughItsLowerEnd) {
  // Only the lower end, at height 0.3, is within the radius of the plane, so the contact must lie
  // straight below it at x = z = -2, not shifted along the tilt.
  restingCapsule(CVector(-2, 0.3f, -2), CVector(-1, 1.3f, -1.5f), 0.5f);
  ASSERT_TRUE(penetrate(capsuleFloor(0x3F)));
  ASSERT_EQ(m_query.getResultCount(), 1);
  EXPECT_EQ(m_results[0].m_vecNormal, CVector(0, 1, 0));
  EXPECT_NEAR(m_results[0].m_fDepth, 0.2f, 1e-6f);
  EXPECT_NEAR(m_results[0].m_vecPoint.x, -2.0f, 1e-6f);
  EXPECT_NEAR(m_results[0].m_vecPoint.z, -2.0f, 1e-6f);
}

TEST_F(CapsuleTests, NoContactWhenTooHighOrWithItsMiddleBehind) {
  restingCapsule(CVector(-2, 0.6f, -2), CVector(-1, 0.7f, -2), 0.5f);
  EXPECT_FALSE(penetrate(capsuleFloor(0x3F)));
  // The middle of this axis lies exactly on the plane and that of the next at -0.35. Neither may
  // touch, although the first end is still only 0.3 above the triangle.
  restingCapsule(CVector(-2, 0.3f, -2), CVector(-2, -0.3f, -2), 0.5f);
  EXPECT_FALSE(penetrate(capsuleFloor(0x3F)));
  restingCapsule(CVector(-2, 0.3f, -2), CVector(-2, -1.0f, -2), 0.5f);
  EXPECT_FALSE(penetrate(capsuleFloor(0x3F)));
}

TEST_F(CapsuleTests, LyingBesideAnInactiveEdge) {
  // Edge 1 runs along x + z = 0; the capsule lies parallel to it just outside, over the
  // stretch from (1, -1) to (2, -2) shifted outward by 0.2 along (1, 0, 1)/sqrt 2.
  const SCollisionTri tri = capsuleFloor(0x3F & ~kTriEdge1);
  // An equal step s in x and z has length s * sqrt(2), so s is about 0.141 for a shift of 0.2.
  const float s = 0.2f / std::sqrt(2.0f);
  restingCapsule(CVector(1 + s, 0.1f, -1 + s), CVector(2 + s, 0.1f, -2 + s), 0.5f);
  ASSERT_TRUE(penetrate(tri));
  ASSERT_GE(m_query.getResultCount(), 2);
  // The axis is 0.2 outside the edge and 0.1 above it, so about 0.224 away, which leaves a depth
  // of about 0.276.
  const float root = std::sqrt(0.2f * 0.2f + 0.1f * 0.1f);
  int alongside = 0;
  for (int i = 0; i < m_query.getResultCount(); ++i) {
    const SCollisionResult& r = m_results[i];
    if (std::fabs(r.m_vecPoint.x + r.m_vecPoint.z) > 1e-4f) continue;  // not on the edge
    ++alongside;
    EXPECT_NEAR(r.m_fDepth, 0.5f - root, 1e-4f);
    EXPECT_GT(r.m_vecNormal.y, 0.0f);  // from the edge toward the axis
    // Outward from the triangle is toward positive x + z.
    EXPECT_GT(r.m_vecNormal.x + r.m_vecNormal.z, 0.0f);
  }
  EXPECT_GE(alongside, 2);
}

TEST_F(CapsuleTests, TubeSweeps) {
  // A capsule's side moving down onto a crossing segment.
  movingCapsule(CVector(0, 2, -2), CVector(0, 2, 2), 0.5f, CVector(0, -4, 0));
  ASSERT_TRUE(m_query.tubeSweepTube(m_query.m_primitive.capsule, CVector(-2, 0, 0), CVector(2, 0, 0), 0.0f));
  // The axis starts 2 above the segment and touches at 0.5, so it covers 1.5 of the 4 units of
  // motion.
  EXPECT_FLOAT_EQ(m_query.m_fT, 1.5f / 4.0f);
  EXPECT_EQ(m_query.getResult()->m_vecNormal, CVector(0, 1, 0));
  // Parallel axes never record.
  movingCapsule(CVector(0, 2, -2), CVector(0, 2, 2), 0.5f, CVector(0, -4, 0));
  EXPECT_FALSE(m_query.tubeSweepTube(m_query.m_primitive.capsule, CVector(0, 0, -2), CVector(0, 0, 2), 0.0f));
  // Against a sphere: hit beside the axis, nothing beyond the tube's end.
  SBaseSphere ball{CVector(0, 0, 1), 0.25f};
  movingCapsule(CVector(0, 2, -2), CVector(0, 2, 2), 0.5f, CVector(0, -4, 0));
  ASSERT_TRUE(m_query.tubeSweepSphere(m_query.m_primitive.capsule, ball));
  // The radii add up to 0.75, so contact comes after 1.25 of the 4 units.
  EXPECT_FLOAT_EQ(m_query.m_fT, 1.25f / 4.0f);
  SBaseSphere beyond{CVector(0, 0, 3), 0.25f};
  movingCapsule(CVector(0, 2, -2), CVector(0, 2, 2), 0.5f, CVector(0, -4, 0));
  EXPECT_FALSE(m_query.tubeSweepSphere(m_query.m_primitive.capsule, beyond));
}

TEST_F(CapsuleTests, SweptCapsuleMatchesABruteForceSweep) {
  std::mt19937 rng(2232);
  std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
  std::uniform_real_distribution<float> height(1.0f, 3.0f);
  int hits = 0, misses = 0;
  for (int trial = 0; trial < 120; ++trial) {
    CVector p[3];
    for (CVector& c : p) {
      c.x = coord(rng);
      c.y = coord(rng) * 0.3f;
      c.z = coord(rng);
    }
    SCollisionTri tri = sweepTri(p[0], p[1], p[2], 0x3F);
    // Swapping two corners turns the normal upward, toward the side the capsule starts from.
    if (tri.getNormal().y < 0.0f) tri = sweepTri(p[0], p[2], p[1], 0x3F);
    CVector a, b, target;
    a.x = coord(rng);
    a.z = coord(rng);
    a.y = height(rng);
    b.x = coord(rng);
    b.z = coord(rng);
    b.y = height(rng);
    target.x = coord(rng);
    target.z = coord(rng);
    target.y = -height(rng);
    const float r = 0.3f;
    // All random draws of a trial come before this first skip, so a skipped trial does not shift
    // the numbers of later ones.
    if (isCollideTriDegenerate(tri)) continue;
    const CVector d = b - a;
    float u, v, s;
    const float n0 = (a - tri.m_vecP0) * tri.getNormal();
    const float n1 = (b - tri.m_vecP0) * tri.getNormal();
    // A trial counts only if it starts clear: both axis ends more than r in front of the plane and
    // the axis farther than r from the triangle. The distance is squared, hence r * r.
    if (n0 <= r || n1 <= r || dt2TRSG(tri, &a.x, &d.x, &u, &v, &s) <= r * r) continue;
    // Takes the axis's midpoint to target at t = 1; the capsule slides without turning, so d stays
    // valid throughout.
    const CVector motion = target - (a + b) * 0.5f;
    float nearest;
    const float brute = bruteFirstContact(
        [&](float t) {
          const CVector o = a + motion * t;
          return dt2TRSG(tri, &o.x, &d.x, nullptr, nullptr, nullptr);
        },
        r, &nearest);
    movingCapsule(a, b, r, motion);
    const bool hit = m_query.capsuleSweepTriangle(m_query.m_primitive.capsule, tri);
    // When the closest approach is within 0.002 of the radius, sampling and the sweep may fairly
    // disagree about a hit.
    if (std::fabs(std::sqrt(nearest) - r) < 2e-3f) continue;  // a graze either way
    SCOPED_TRACE(trial);
    // A negative brute-force time means no contact was found.
    ASSERT_EQ(hit, brute >= 0.0f);
    if (hit) {
      ++hits;
      EXPECT_NEAR(m_query.m_fT, brute, 2e-3f);
    } else {
      ++misses;
    }
  }
  // Skipped trials check nothing, so these minimums keep the test from passing without enough real
  // hits and misses.
  EXPECT_GT(hits, 15);
  EXPECT_GT(misses, 5);
}
