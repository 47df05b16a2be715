// The cylinder against triangles: upright, lying, behind the plane, far, tilted onto an
// edge, the edge flags of the crossing contacts, the segment crossings and the sweep.
#include "collision/CollideCylinder.h"
#include "collision/CollisionInfo.h"
#include "physics/core/Ellipse.h"
#include "tests/collision/CollideSweepFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CylinderTests : public ::testing::Test {
 protected:
  void resting(const CVector& a, const CVector& b, float r) {
    m_query.setDefaults();
    m_query.setupCylinder(a, b, r);
    m_query.setResultList(m_results, 0, 12);
  }
  bool penetrate(const SCollisionTri& tri) {
    return m_query.cylinderPenetrateTriangle(m_query.m_primitive.cylinder, tri);
  }
  CCollisionInfo m_query;
  SCollisionResult m_results[12];
};

SCollisionTri cylinderFloor(uint32_t flags) {
  return sweepTri(CVector(-4, 0, -4), CVector(-4, 0, 4), CVector(4, 0, -4), flags);
}

}  // namespace

TEST_F(CylinderTests, UprightOnTheTriangleGivesItsEndFace) {
  resting(CVector(-2, -0.1f, -2), CVector(-2, 2, -2), 0.5f);
  ASSERT_TRUE(penetrate(cylinderFloor(0x3F)));
  // The full diameter and the full perpendicular chord: four rim points, depth 0.1.
  ASSERT_EQ(m_query.getResultCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const SCollisionResult& r = m_results[i];
    EXPECT_EQ(r.m_vecNormal, CVector(0, 1, 0));
    EXPECT_NEAR(r.m_fDepth, 0.1f, 1e-5f);
    EXPECT_NEAR(std::hypot(r.m_vecPoint.x + 2.0f, r.m_vecPoint.z + 2.0f), 0.5f, 1e-4f);
  }
  // Over the triangle's corner region only part of the face lies over it.
  resting(CVector(-4, -0.1f, -4), CVector(-4, 2, -4), 0.5f);
  ASSERT_TRUE(penetrate(cylinderFloor(0x3F)));
  for (int i = 0; i < m_query.getResultCount(); ++i) {
    EXPECT_GE(m_results[i].m_vecPoint.x, -4.0f - 1e-5f);
    EXPECT_GE(m_results[i].m_vecPoint.z, -4.0f - 1e-5f);
  }
}

TEST_F(CylinderTests, LyingOnItsSideGivesTheLowestSideLine) {
  resting(CVector(-3, 0.4f, -2), CVector(-1, 0.4f, -2), 0.5f);
  ASSERT_TRUE(penetrate(cylinderFloor(0x3F)));
  ASSERT_EQ(m_query.getResultCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(m_results[i].m_vecNormal, CVector(0, 1, 0));
    EXPECT_NEAR(m_results[i].m_fDepth, 0.1f, 1e-5f);
    EXPECT_NEAR(m_results[i].m_vecPoint.y, 0.0f, 1e-5f);
  }
  EXPECT_NEAR(std::fabs(m_results[0].m_vecPoint.x - m_results[1].m_vecPoint.x), 2.0f, 1e-5f);
}

TEST_F(CylinderTests, BehindTheplaneOrFarAwayGivesNothing) {
  resting(CVector(-2, -0.1f, -2), CVector(-2, -2, -2), 0.5f);
  EXPECT_FALSE(penetrate(cylinderFloor(0x3F)));
  resting(CVector(-2, 0.6f, -2), CVector(-2, 2, -2), 0.5f);
  EXPECT_FALSE(penetrate(cylinderFloor(0x3F)));
  resting(CVector(9, 0.1f, 9), CVector(9, 2, 9), 0.5f);
  EXPECT_FALSE(penetrate(cylinderFloor(0x3F)));
  EXPECT_EQ(m_query.getResultCount(), 0);
}

TEST_F(CylinderTests, TiltedOntoAnEdgeTouchesThere) {
  // Tilted 45 degrees about z, its lower end face hanging over edge 0 (x = -4) of the
  // floor: the contacts are where that edge crosses the cylinder, along the cylinder's axis.
  const float s = std::sqrt(0.5f);
  const CVector low(-4.0f + 0.3f, 0.2f, -2.0f);
  const CVector axis(-s, s, 0);
  resting(low, low + axis * 2.0f, 0.5f);
  ASSERT_TRUE(penetrate(cylinderFloor(0x3F)));
  ASSERT_EQ(m_query.getResultCount(), 2);
  for (int i = 0; i < 2; ++i) {
    const SCollisionResult& r = m_results[i];
    EXPECT_NEAR(r.m_vecPoint.x, -4.0f, 1e-5f);
    EXPECT_NEAR(r.m_vecPoint.y, 0.0f, 1e-5f);
    EXPECT_NEAR(r.m_vecNormal.x, axis.x, 1e-5f);
    EXPECT_NEAR(r.m_vecNormal.y, axis.y, 1e-5f);
    EXPECT_NEAR(r.m_fDepth, 0.1f * s, 1e-5f);
  }
  EXPECT_NEAR(std::fabs(m_results[0].m_vecPoint.z - m_results[1].m_vecPoint.z), 2.0f * 0.5f * s, 1e-4f);
  // With edge 0 inactive the crossings are the neighbour's: none of them here.
  resting(low, low + axis * 2.0f, 0.5f);
  penetrate(cylinderFloor(0x3F & ~kTriEdge0));
  for (int i = 0; i < m_query.getResultCount(); ++i) EXPECT_GT(m_results[i].m_vecPoint.x, -4.0f + 1e-4f);
}

TEST_F(CylinderTests, LyingBesideAnEdgeGetsTheClosestApproachContact) {
  // Lying along z just outside edge 0 (x = -4), lower than r over the plane: the closest
  // approach wins, leaning 45 degrees off the normal, so one contact at the closest edge
  // point along that direction. That single contact does not read the edge's flag.
  for (uint32_t flags : {0x3Fu, 0x3Fu & ~(kTriEdge0 | kTriVert0 | kTriVert1)}) {
    SCOPED_TRACE(flags);
    resting(CVector(-4.3f, 0.3f, -3), CVector(-4.3f, 0.3f, -1), 0.5f);
    ASSERT_TRUE(penetrate(cylinderFloor(flags)));
    ASSERT_EQ(m_query.getResultCount(), 1);
    const SCollisionResult& r = m_results[0];
    EXPECT_NEAR(r.m_vecPoint.x, -4.0f, 1e-5f);
    EXPECT_NEAR(r.m_vecPoint.y, 0.0f, 1e-5f);
    EXPECT_NEAR(r.m_vecNormal.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(r.m_vecNormal.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(r.m_fDepth, 0.5f - std::sqrt(0.18f), 1e-5f);
  }
}

TEST_F(CylinderTests, EdgeCrossingsNeedTheirEdgeFlags) {
  // A cylinder lying across edge 2 (z = -4), its axis along z, crossing the edge.
  SCollisionCylinder cyl;
  m_query.setDefaults();
  m_query.setupCylinder(CVector(-2, 0.3f, -5), CVector(-2, 0.3f, -3), 0.5f);
  cyl = m_query.m_primitive.cylinder;
  for (uint32_t flags : {0x3Fu, 0x3Fu & ~kTriEdge2}) {
    m_query.setResultList(m_results, 0, 12);
    SSpaceTri tri;
    tri.setup(cylinderFloor(flags));
    SAxisResult axis{CVector(0, 1, 0), 0.2f, kZeroVector, 7};
    const bool made = m_query.resultClipTriToCyl(axis, cyl, tri);
    EXPECT_EQ(made, (flags & kTriEdge2) != 0) << flags;
  }
}

TEST(CylinderSegments, ClipLineAgainstTheSurface) {
  CCollisionInfo query;
  query.setDefaults();
  query.setupCylinder(CVector(0, 0, 0), CVector(0, 4, 0), 1.0f);
  const SCollisionCylinder& cyl = query.m_primitive.cylinder;
  float t[2];
  // Along the axis through the middle: the two end-face parameters.
  ASSERT_EQ(clipLnCyl(SBaseSeg{CVector(0, -2, 0), CVector(0, 8, 0)}, cyl, t), 2);
  EXPECT_FLOAT_EQ(std::fmin(t[0], t[1]), 0.25f);
  EXPECT_FLOAT_EQ(std::fmax(t[0], t[1]), 0.75f);
  // Across through the axis: the two side crossings.
  ASSERT_EQ(clipLnCyl(SBaseSeg{CVector(-2, 1, 0), CVector(4, 0, 0)}, cyl, t), 2);
  EXPECT_FLOAT_EQ(t[0], 0.25f);
  EXPECT_FLOAT_EQ(t[1], 0.75f);
  // Missing it, or of no length: none.
  EXPECT_EQ(clipLnCyl(SBaseSeg{CVector(-2, 1, 3), CVector(4, 0, 0)}, cyl, t), 0);
  EXPECT_EQ(clipLnCyl(SBaseSeg{CVector(0, 1, 0), CVector(0, 0, 0)}, cyl, t), 0);
  // Slanted through an end face and out of the side.
  ASSERT_EQ(clipLnCyl(SBaseSeg{CVector(0, 5, 0), CVector(2, -2, 0)}, cyl, t), 2);
}

TEST(CylinderSegments, EllipseDistance) {
  const SEllipse circle{0, 0, 1, 0, 0, 1, 2.0f, 2.0f};
  const float out[2] = {3, 0}, in[2] = {0, 1};
  float closest[2], normal[2];
  EXPECT_NEAR(distPtEll(out, circle, closest, normal, 0), 1.0f, 1e-5f);
  EXPECT_NEAR(closest[0], 2.0f, 1e-5f);
  EXPECT_NEAR(normal[0], 1.0f, 1e-5f);
  EXPECT_NEAR(distPtEll(in, circle, closest, normal, 0), -1.0f, 1e-5f);
  EXPECT_NEAR(normal[1], 1.0f, 1e-5f);
  const SEllipse flat{0, 0, 1, 0, 0, -1, 2.0f, 1.0f};  // the frame flips y
  const float above[2] = {0, 3};
  EXPECT_NEAR(distPtEll(above, flat, closest, normal, 1), 2.0f, 1e-4f);
  EXPECT_NEAR(closest[1], 1.0f, 1e-4f);
  EXPECT_NEAR(normal[1], 1.0f, 1e-4f);
}

TEST_F(CylinderTests, SweepMeetsAnActiveEdge) {
  m_query.setDefaults();
  m_query.setupCylinder(CVector(-6, 2, -2), CVector(-6, 2, 2), 0.5f, CVector(0, -4, 0));
  // Beside the floor nothing is met; lying across edge 2 (z = -4) its side meets it.
  const SCollisionTri floor = cylinderFloor(0x3F);
  EXPECT_FALSE(m_query.cylinderSweepTriangle(m_query.m_primitive.cylinder, floor));
  m_query.setDefaults();
  m_query.setupCylinder(CVector(-3, 2, -6), CVector(-1, 2, -3), 0.5f, CVector(0, -4, 0));
  ASSERT_TRUE(m_query.cylinderSweepTriangle(m_query.m_primitive.cylinder, floor));
  EXPECT_FLOAT_EQ(m_query.m_fT, 1.5f / 4.0f);  // its side meets edge 2 (z = -4)
  EXPECT_GT(m_query.m_fT, 0.0f);
  EXPECT_LT(m_query.m_fT, 1.0f);
  EXPECT_EQ(m_query.m_pCurrentTri, nullptr);
}
