// Boxes against triangles: resting, edge, corner and separated boxes as one table, the
// triangle corner poking into a face, the list test's anyHit, and the sweep's first
// contact against brute force on seeded random boxes dropped onto a floor.
#include "collision/CollisionInfo.h"
#include "tests/collision/CollideSweepFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A rotation (physics layout, three rows of four) turning by angle about the unit axis.
void boxTestRotation(float* R, const CVector& k, float angle) {
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float rows[3][3] = {{t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y},
                            {t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x},
                            {t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) R[i * 4 + j] = rows[i][j];
    R[i * 4 + 3] = 0.0f;
  }
}

class BoxTriTests : public ::testing::Test {
 protected:
  void box(const CVector& centre, const float* R, const CVector& motion = kZeroVector) {
    m_query.setDefaults();
    const float sides[3] = {1.0f, 1.0f, 1.0f};
    m_query.setupBoxHintODE(&centre.x, R, sides, motion.x, motion.y, motion.z);
    m_query.setResultList(m_results, 0, 12);
  }
  int penetrate(const SCollisionTri& tri) { return m_query.boxPenetrateTriangle(m_query.m_primitive.box, tri); }
  CCollisionInfo m_query;
  SCollisionResult m_results[12];
};

// A floor triangle in y = 0 facing up whose centroid is the origin.
SCollisionTri boxFloor(float r, uint32_t flags) {
  return sweepTri(CVector(-r, 0, -r), CVector(-r, 0, 2 * r), CVector(2 * r, 0, -r), flags);
}

const float kBoxIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

}  // namespace

TEST_F(BoxTriTests, UnitBoxesAgainstAFloor) {
  const float kRoot2 = std::sqrt(2.0f), kRoot3 = std::sqrt(3.0f);
  enum { kFlat, kOnEdge, kOnCorner };
  struct {
    const char* name;
    int pose;
    float centreY;
    int result;
    int contacts;
    float depth;
  } const cases[] = {
      {"resting flat 0.1 deep", kFlat, 0.4f, 1, 4, 0.1f},
      {"centre behind the plane", kFlat, -0.1f, 0, 0, 0.0f},
      {"apart", kFlat, 0.6f, 0, 0, 0.0f},
      {"standing on an edge", kOnEdge, 0.5f * kRoot2 - 0.1f, 1, 2, 0.1f},
      {"on a corner", kOnCorner, 0.5f * kRoot3 - 0.2f, 1, 1, 0.2f},
      {"deep corner", kOnCorner, 0.5f * kRoot3 - 0.6f, 1, 1, 0.6f},
  };
  for (const auto& c : cases) {
    float R[12];
    if (c.pose == kFlat) std::copy(kBoxIdentity, kBoxIdentity + 12, R);
    if (c.pose == kOnEdge) boxTestRotation(R, CVector(0, 0, 1), 0.25f * 3.14159265f);
    if (c.pose == kOnCorner) {
      // The diagonal (1, 1, 1) turned onto -y puts corner 7 at the bottom.
      const CVector from = CVector(1, 1, 1) * (1.0f / kRoot3);
      float len = 0.0f;
      const CVector axis = collisionDirection(from.crossProduct(CVector(0, -1, 0)), len);
      boxTestRotation(R, axis, std::acos(-from.y));
    }
    box(CVector(0, c.centreY, 0), R);
    EXPECT_EQ(penetrate(boxFloor(40.0f, 0x3F)), c.result) << c.name;
    ASSERT_EQ(m_query.getResultCount(), c.contacts) << c.name;
    for (int i = 0; i < c.contacts; ++i) {
      EXPECT_NEAR(m_results[i].m_vecNormal.y, 1.0f, 1e-5f) << c.name;
      EXPECT_NEAR(m_results[i].m_fDepth, c.depth, 1e-4f) << c.name;
      // A corner is reported on the plane; face and edge points where they lie.
      const float y = c.pose == kOnCorner ? 0.0f : -c.depth;
      EXPECT_NEAR(m_results[i].m_vecPoint.y, y, 1e-4f) << c.name;
      const float z = c.pose == kOnEdge ? std::fabs(m_results[i].m_vecPoint.z) : 0.5f;
      EXPECT_NEAR(z, 0.5f, 1e-4f) << c.name << " the edge's ends";
    }
  }
}

TEST_F(BoxTriTests, TriangleCornerPokingIntoAFace) {
  // A triangle in z = 0 whose corner p0 pokes 0.05 into the bottom face of the box.
  SCollisionTri tri = sweepTri(CVector(0, -0.45f, 0), CVector(-1, -3, 0), CVector(1, -3, 0), 0x3F);
  box(kZeroVector, kBoxIdentity);
  ASSERT_EQ(penetrate(tri), 1);
  ASSERT_EQ(m_query.getResultCount(), 1);
  EXPECT_EQ(m_results[0].m_vecNormal, CVector(0, 1, 0)) << "the box axis";
  EXPECT_NEAR(m_results[0].m_fDepth, 0.05f, 1e-5f);
  EXPECT_EQ(m_results[0].m_vecPoint, tri.m_vecP0);
  tri.m_nFlags &= ~kTriVert0;
  box(kZeroVector, kBoxIdentity);
  ASSERT_EQ(penetrate(tri), 1);
  // The triangle's plane runs through the box, so its normal leads to the box face in
  // that plane clipped by the triangle; every depth is capped at the axis depth.
  ASSERT_GE(m_query.getResultCount(), 1);
  for (int i = 0; i < m_query.getResultCount(); ++i) {
    EXPECT_EQ(m_results[i].m_vecNormal, tri.getNormal()) << "an inactive corner keeps the axis, not its normal";
    EXPECT_LE(m_results[i].m_fDepth, 0.05f + 1e-6f);
  }
}

TEST_F(BoxTriTests, ListStopsAtTheFirstHitOnlyWithAnyHit) {
  const SCollisionTri tris[3] = {boxFloor(40.0f, 0x3F), sweepTri(CVector(5, 5, 5), CVector(5, 5, 6), CVector(6, 5, 5), 0x3F),
                                 boxFloor(40.0f, 0x3F)};
  box(CVector(0, 0.4f, 0), kBoxIdentity);
  EXPECT_TRUE(m_query.boxPenetrateTriList(tris, 3));
  EXPECT_EQ(m_query.m_context.m_nTriangleIndex, 2) << "every triangle tested";
  box(CVector(0, 0.4f, 0), kBoxIdentity);
  m_query.m_bAnyHit = true;
  EXPECT_TRUE(m_query.boxPenetrateTriList(tris, 3));
  EXPECT_EQ(m_query.m_context.m_nTriangleIndex, 0) << "anyHit stops at the first";
  box(CVector(0, 3.0f, 0), kBoxIdentity);
  EXPECT_FALSE(m_query.boxPenetrateTriList(tris, 3));
}

TEST_F(BoxTriTests, SweepStartingInContactUsesTheRestingTest) {
  box(CVector(0, 0.4f, 0), kBoxIdentity, CVector(0, -1, 0));
  const float before = m_query.m_fT;
  ASSERT_TRUE(m_query.boxSweepTriangle(boxFloor(40.0f, 0x3F)));
  EXPECT_EQ(m_query.m_fT, before) << "T is restored";
  EXPECT_EQ(m_query.getResultCount(), 4);
  box(CVector(0, 3.0f, 0), kBoxIdentity, CVector(1, 0, 0));
  EXPECT_FALSE(m_query.boxSweepTriangle(boxFloor(40.0f, 0x3F)));
}

TEST_F(BoxTriTests, SweepFirstContactAgainstBruteForce) {
  std::mt19937 rng(2323);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> angle(0.0f, 3.14159265f);
  std::uniform_real_distribution<float> height(1.0f, 2.0f);
  const SCollisionTri floor = boxFloor(40.0f, 0x3F);
  for (int i = 0; i < 100; ++i) {
    const float ax = unit(rng), ay = unit(rng), az = unit(rng);
    const float turn = angle(rng);
    const float y = height(rng);
    const float mx = unit(rng), mz = unit(rng);
    float len = 0.0f;
    CVector axis = collisionDirection(CVector(ax, ay, az), len);
    if (len == 0.0f) axis = CVector(0, 1, 0);
    float R[12];
    boxTestRotation(R, axis, turn);
    const CVector motion(mx, -2.5f, mz);
    box(CVector(0, y, 0), R, motion);
    // Brute force: the first time the lowest of the eight corners reaches the plane.
    float lowest = 1e30f;
    for (int k = 0; k < 8; ++k) {
      float v[3];
      getBoxVertex(v[0], v[1], v[2], m_query.m_primitive.box, k);
      lowest = std::fmin(lowest, v[1]);
    }
    const float expected = lowest / 2.5f;
    ASSERT_TRUE(m_query.boxSweepTriangle(floor)) << i;
    ASSERT_GE(m_query.getResultCount(), 1) << i;
    for (int r = 0; r < m_query.getResultCount(); ++r) {
      EXPECT_NEAR(m_results[r].m_fEntryTime, expected, 1e-4f) << i;
      EXPECT_NEAR(m_results[r].m_vecNormal.y, 1.0f, 1e-4f) << i;
      EXPECT_NEAR(m_results[r].m_fDepth, 2.5f * (1.0f - expected), 1e-3f) << i;
      EXPECT_NEAR(m_results[r].m_vecPoint.y, 0.0f, 1e-3f) << i << " on the floor at first contact";
    }
  }
}
