// Sphere tests: the shared-edge rule, resting contacts against triangles, spheres and
// capsules, and swept spheres checked against a brute-force fine-step sweep.
#include "collision/CollideDist.h"
#include "collision/CollideSphere.h"
#include "collision/CollisionInfo.h"
#include "tests/collision/CollideSweepFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Both helpers restart the one shared query, so a test calls one of them before each check instead
// of carrying over T and contacts from the last. Only restingSphere attaches m_results. A moving
// test reads its contact through getResult(), or attaches the list itself when it expects
// penetration contacts.
class SphereTests : public ::testing::Test {
 protected:
  void movingSphere(const CVector& c, float r, const CVector& m) {
    m_query.setDefaults();
    m_query.setupMovingSphere(c, r, m);
  }
  void restingSphere(const CVector& c, float r) {
    m_query.setDefaults();
    m_query.setupSphere(c, r);
    // The last argument must not exceed the length of m_results.
    m_query.setResultList(m_results, 0, 12);
  }
  CCollisionInfo m_query;
  SCollisionResult m_results[12];
};

// The tests clear single edge or corner bits from this mask to make that one feature inactive.
const uint32_t kAllActive = 0x3F;

}  // namespace

TEST_F(SphereTests, ASharedInactiveEdgeIsReportedByExactlyOneTriangle) {
  // The square 0..4 in x and z, cut along x + z = 4; the diagonal is shared and inactive.
  const CVector o(0, 0, 0), x(4, 0, 0), z(0, 0, 4), xz(4, 0, 4);
  // Both triangles of a pair contain the corners x and z but walk the diagonal in opposite
  // directions: the owner from z to x, the other from x to z. The two pairs put the diagonal at a
  // different edge index of the owner, so the rule cannot depend on the index.
  struct {
    const char* name;
    SCollisionTri owner, other;
  } const pairs[] = {
      {"edge 1 against edge 0", sweepTri(o, z, x, kAllActive & ~kTriEdge1), sweepTri(x, z, xz, kAllActive & ~kTriEdge0)},
      {"edge 2 against edge 0", sweepTri(x, o, z, kAllActive & ~kTriEdge2), sweepTri(x, z, xz, kAllActive & ~kTriEdge0)},
  };
  // Every centre has x + z = 4, so the sphere comes down exactly on the diagonal: at its middle
  // and towards each end.
  const CVector centres[] = {CVector(2, 3, 2), CVector(1, 3, 3), CVector(3.5f, 3, 0.5f)};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.name);
    ASSERT_EQ(pair.owner.getNormal(), CVector(0, 1, 0));
    ASSERT_EQ(pair.other.getNormal(), CVector(0, 1, 0));
    for (const CVector& c : centres) {
      movingSphere(c, 0.5f, CVector(0, -5, 0));
      const bool byOwner = m_query.sphereSweepTriangle(m_query.getSphere(), pair.owner);
      // The owner's hit lowered T. Without a fresh setup, a false from the other triangle could
      // come from that T and not from the edge rule.
      movingSphere(c, 0.5f, CVector(0, -5, 0));
      const bool byOther = m_query.sphereSweepTriangle(m_query.getSphere(), pair.other);
      EXPECT_TRUE(byOwner);
      EXPECT_FALSE(byOther);
      EXPECT_EQ(m_query.m_fT, CCollisionInfo::kStartT);  // the query is unchanged by the refusal
    }
  }
  // The rule itself: the edge is ignored where it runs from the larger corner.
  EXPECT_FALSE(isTriEdgeIgnored(pairs[0].owner, 0.5f, 0.5f));
  // The two numbers place the point within the triangle: (0.5, 0) is the middle of edge 0, (0,
  // 0.5) the middle of edge 2, and (0.5, 0.5) the middle of edge 1.
  EXPECT_TRUE(isTriEdgeIgnored(pairs[0].other, 0.5f, 0.0f));
  EXPECT_FALSE(isTriEdgeIgnored(pairs[1].owner, 0.0f, 0.5f));
}

TEST_F(SphereTests, FaceContactAndSlidingOffAnInactiveEdge) {
  const SCollisionTri tri = sweepTri(CVector(-10, 0, -10), CVector(-10, 0, 10), CVector(10, 0, -10), kAllActive);
  movingSphere(CVector(-3, 2, -3), 0.5f, CVector(0, -4, 0));
  ASSERT_TRUE(m_query.sphereSweepTriangle(m_query.getSphere(), tri));
  // The lowest point of the sphere starts at 2 - 0.5 = 1.5 and falls 4 over the whole motion.
  EXPECT_FLOAT_EQ(m_query.m_fT, 1.5f / 4.0f);
  EXPECT_EQ(m_query.getResultCount(), 1);
  EXPECT_EQ(m_query.getResult()->m_vecNormal, CVector(0, 1, 0));
  EXPECT_NEAR(m_query.getResult()->m_vecPoint.y, 0.0f, 1e-6f);

  // Outside inactive edge 1 (x + z = 0), moving down and away across it: the neighbour's.
  const SCollisionTri shared =
      sweepTri(CVector(-10, 0, -10), CVector(-10, 0, 10), CVector(10, 0, -10), kAllActive & ~kTriEdge1);
  movingSphere(CVector(1, 1, 1), 0.5f, CVector(1, -2, 1));
  EXPECT_FALSE(m_query.sphereSweepTriangle(m_query.getSphere(), shared));
  // Moving away from the face, or along it: never.
  movingSphere(CVector(-3, 2, -3), 0.5f, CVector(0, 4, 0));
  EXPECT_FALSE(m_query.sphereSweepTriangle(m_query.getSphere(), tri));
  // The sphere already cuts the plane here (height 0.2, radius 0.5), yet a motion with no part
  // into the face gives no swept contact.
  movingSphere(CVector(-3, 0.2f, -3), 0.5f, CVector(4, 0, 0));
  EXPECT_FALSE(m_query.sphereSweepTriangle(m_query.getSphere(), tri));
}

TEST_F(SphereTests, SweptSphereMatchesABruteForceSweep) {
  // The fixed seed repeats the same trials on each run, so a failing trial number can be
  // reproduced.
  std::mt19937 rng(2212);
  std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
  std::uniform_real_distribution<float> height(0.8f, 3.0f);
  std::uniform_real_distribution<float> radius(0.1f, 0.8f);
  int hits = 0, misses = 0;
  for (int trial = 0; trial < 150; ++trial) {
    CVector p[3];
    for (CVector& c : p) {
      c.x = coord(rng);
      c.y = coord(rng) * 0.3f;
      c.z = coord(rng);
    }
    SCollisionTri tri = sweepTri(p[0], p[1], p[2], kAllActive);
    // Swapping two corners reverses the winding, which turns the normal up towards the side the
    // spheres start from.
    if (tri.getNormal().y < 0.0f) tri = sweepTri(p[0], p[2], p[1], kAllActive);
    const float r = radius(rng);
    CVector start, target;
    start.x = coord(rng);
    start.z = coord(rng);
    start.y = height(rng);
    target.x = coord(rng) * 1.5f;
    target.z = coord(rng) * 1.5f;
    target.y = -height(rng);
    // The skips come after all the draws, so a skipped trial does not shift the random values of
    // the later ones.
    if (isCollideTriDegenerate(tri)) continue;
    const CVector n = tri.getNormal();
    const float h = (start - tri.m_vecP0) * n;
    float u, v;
    if (h <= r || dt2TRPT(tri, &start.x, &u, &v) <= r * r) continue;  // in front of it, not touching
    const CVector motion = target - start;
    float nearest;
    // The callback returns a squared distance, and nearest comes back squared too, while r is
    // passed plain. A negative result means no contact was found.
    const float brute = bruteFirstContact(
        [&](float t) {
          const CVector c = start + motion * t;
          return dt2TRPT(tri, &c.x, nullptr, nullptr);
        },
        r, &nearest);
    movingSphere(start, r, motion);
    const bool hit = m_query.sphereSweepTriangle(m_query.getSphere(), tri);
    // When the closest approach is within 0.002 of the radius, stepping and the exact test may
    // rightly disagree, so the trial is dropped.
    if (std::fabs(std::sqrt(nearest) - r) < 2e-3f) continue;  // a graze either way
    SCOPED_TRACE(trial);
    ASSERT_EQ(hit, brute >= 0.0f);
    if (hit) {
      ++hits;
      EXPECT_NEAR(m_query.m_fT, brute, 2e-3f);
      // This checks T without the brute-force time: at contact the centre must be one radius from
      // the triangle.
      const CVector at = start + motion * m_query.m_fT;
      EXPECT_NEAR(std::sqrt(dt2TRPT(tri, &at.x, nullptr, nullptr)), r, 2e-3f);
    } else {
      ++misses;
    }
  }
  // These minimums keep the test from passing when nearly all trials are skipped or all fall on
  // one side.
  EXPECT_GT(hits, 20);
  EXPECT_GT(misses, 5);
}

TEST_F(SphereTests, RestingSphereOnCornersAndFaces) {
  const SCollisionTri active = sweepTri(CVector(0, 0, 0), CVector(0, 0, 4), CVector(4, 0, 0), kAllActive);
  const SCollisionTri clear = sweepTri(CVector(0, 0, 0), CVector(0, 0, 4), CVector(4, 0, 0), kAllActive & ~kTriVert0);
  // The centre lies diagonally outside corner 0, about 0.412 from it, so the corner is the nearest
  // feature and the depth is about 0.088.
  const CVector c(-0.2f, 0.3f, -0.2f);
  SCollisionSphere sphere;
  // setup reads three floats from this address, so x, y and z must lie next to each other in
  // CVector.
  sphere.setup(&c.x, 0.5f);
  restingSphere(c, 0.5f);
  ASSERT_TRUE(m_query.spherePenetrateTriangleODE(sphere, active));
  const CVector g = CVector(-0.2f, 0.3f, -0.2f) * (1.0f / c.length());
  EXPECT_NEAR(m_results[0].m_vecNormal.x, g.x, 1e-5f);
  EXPECT_NEAR(m_results[0].m_vecNormal.y, g.y, 1e-5f);
  EXPECT_NEAR(m_results[0].m_fDepth, 0.5f - c.length(), 1e-5f);
  restingSphere(c, 0.5f);
  ASSERT_TRUE(m_query.spherePenetrateTriangleODE(sphere, clear));
  // With the corner inactive the contact remains, but takes the face normal instead of the
  // direction from corner to centre.
  EXPECT_EQ(m_results[0].m_vecNormal, CVector(0, 1, 0));
  // On the plane or behind it: nothing.
  for (float y : {0.0f, -0.2f}) {
    const CVector on(1, y, 1);
    sphere.setup(&on.x, 0.5f);
    restingSphere(on, 0.5f);
    EXPECT_FALSE(m_query.spherePenetrateTriangleODE(sphere, active));
  }
  // A degenerate triangle: nothing.
  const SCollisionTri flat = sweepTri(CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, 0, 0), kAllActive);
  // The point is only 0.2 from the collinear corners, well within the radius, so distance cannot
  // be the reason for the refusal.
  const CVector above(1, 0.2f, 0);
  sphere.setup(&above.x, 0.5f);
  restingSphere(above, 0.5f);
  EXPECT_FALSE(m_query.spherePenetrateTriangleODE(sphere, flat));
}

TEST_F(SphereTests, SphereAgainstSpheresAndCapsules) {
  restingSphere(CVector(0, 1.5f, 0), 1.0f);
  ASSERT_TRUE(m_query.spherePenetrateCapsule(m_query.getSphere(), CVector(-2, 0, 0), CVector(2, 0, 0), 1.0f));
  // The radii add up to 2 and the centre is 1.5 from the axis, leaving 0.5. At height 2.2 below,
  // the gap exceeds 2.
  EXPECT_FLOAT_EQ(m_results[0].m_fDepth, 0.5f);
  // A resting contact's normal points from the query sphere towards the other shape, the reverse
  // of the swept contact further down.
  EXPECT_EQ(m_results[0].m_vecNormal, CVector(0, -1, 0));
  restingSphere(CVector(0, 2.2f, 0), 1.0f);
  EXPECT_FALSE(m_query.spherePenetrateCapsule(m_query.getSphere(), CVector(-2, 0, 0), CVector(2, 0, 0), 1.0f));
  restingSphere(CVector(0, 1.5f, 0), 1.0f);
  ASSERT_TRUE(m_query.spherePenetrateSphere(m_query.getSphere(), CVector(0, 0, 0), 1.0f));
  EXPECT_FLOAT_EQ(m_results[0].m_fDepth, 0.5f);
  // The point lies on the surface of the other sphere, not on the query's, whose lowest point is
  // at y = 0.5.
  EXPECT_EQ(m_results[0].m_vecPoint, CVector(0, 1, 0));

  // Already overlapping: a contact at t = 0.
  movingSphere(CVector(0, 1.5f, 0), 1.0f, CVector(5, 0, 0));
  ASSERT_TRUE(m_query.sphereSweepSphere(m_query.getSphere(), CVector(0, 0, 0), 1.0f));
  EXPECT_EQ(m_query.m_fT, 0.0f);
  // Head on: touches when the centres are 2 apart.
  movingSphere(CVector(-5, 0, 0), 1.0f, CVector(10, 0, 0));
  ASSERT_TRUE(m_query.sphereSweepSphere(m_query.getSphere(), CVector(0, 0, 0), 1.0f));
  EXPECT_FLOAT_EQ(m_query.m_fT, 0.3f);
  EXPECT_EQ(m_query.getResult()->m_vecNormal, CVector(-1, 0, 0));
  // A swept tube: contact against the segment's side, none beyond its end.
  movingSphere(CVector(0, 0, -5), 1.0f, CVector(0, 0, 10));
  ASSERT_TRUE(m_query.sphereSweepTube(m_query.getSphere(), CVector(-2, 0, 0), CVector(2, 0, 0), 0.5f));
  // Contact comes when the centre is 1 + 0.5 = 1.5 from the axis, after 3.5 of the 10 travelled.
  EXPECT_FLOAT_EQ(m_query.m_fT, 0.35f);
  // The path passes 1 beyond the segment's end, within the combined radius of 1.5, so a rounded
  // end would be hit. The tube has none.
  movingSphere(CVector(3, 0, -5), 1.0f, CVector(0, 0, 10));
  EXPECT_FALSE(m_query.sphereSweepTube(m_query.getSphere(), CVector(-2, 0, 0), CVector(2, 0, 0), 0.5f));
}

TEST_F(SphereTests, TheSecondMovingKindFallsBackToPenetration) {
  const SCollisionTri tri = sweepTri(CVector(-10, 0, -10), CVector(-10, 0, 10), CVector(10, 0, -10), kAllActive);
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "kind 19" : "kind 3");
    movingSphere(CVector(-3, 0.3f, -3), 0.5f, CVector(0, -1, 0));
    // The kind is changed after the setup, so both passes use the same sphere and motion and
    // differ in the kind alone.
    if (second) m_query.setPrimitiveType(kPrimMovingSphere2);
    m_query.setResultList(m_results, 0, 12);
    // The sphere starts 0.2 deep in the face (radius 0.5, height 0.3). The first kind refuses such
    // a start, while the second records it as a resting contact with that depth.
    EXPECT_EQ(m_query.sphereSweepTriangle(m_query.getSphere(), tri), second);
    if (second) {
      ASSERT_EQ(m_query.getResultCount(), 1);
      EXPECT_NEAR(m_results[0].m_fDepth, 0.2f, 1e-6f);
      EXPECT_EQ(m_results[0].m_vecNormal, CVector(0, 1, 0));
    }
  }
}
