// A resting box mesh against a floor triangle (wholly over it, beside it, across an
// active or a shared edge, mostly below it) and against a plane and single shapes.
#include "collision/CollisionInfo.h"
#include "tests/collision/CollideSweepFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class MeshPenetrateTests : public ::testing::Test {
 protected:
  // A unit cube centred at the point, at rest.
  void cube(const CVector& centre) {
    CMatrix identity;
    identity.identity();
    m_query.setDefaults();
    m_query.setupOrientedBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)), centre,
                             identity, kZeroVector);
    m_query.setResultList(m_results, 0, 12);
  }
  int penetrate(const SCollisionTri& tri) { return m_query.meshPenetrateTriangle(m_query.getMesh(), tri); }
  CCollisionInfo m_query;
  SCollisionResult m_results[12];
};

// The floor x in [-4, 4], z in [-4, 4] split along x + z = 0; this half has edge 1 on the
// diagonal and its other edges on x = -4 and z = -4.
SCollisionTri meshFloor(uint32_t flags) {
  return sweepTri(CVector(-4, 0, -4), CVector(-4, 0, 4), CVector(4, 0, -4), flags);
}

}  // namespace

TEST_F(MeshPenetrateTests, BoxAgainstAFloorTriangle) {
  struct {
    const char* name;
    CVector centre;
    uint32_t flags;
    int result;
    bool contacts;
  } const cases[] = {
      {"over the interior, 0.1 deep", CVector(-2, 0.4f, -2), 0x3F, 1, true},
      {"beside edge 0", CVector(-6, 0.4f, 0), 0x3F, 0, false},
      {"across the active edge x = -4", CVector(-4, 0.4f, 0), 0x3F, 1, true},
      {"across a shared edge x = -4", CVector(-4, 0.4f, 0), 0x3F & ~kTriEdge0, 1, true},
      // Its top 0.1 above the plane: the separation points along the triangle's front.
      {"mostly below, across the edge", CVector(-3.8f, -0.4f, 0), 0x3F, 0, false},
  };
  for (const auto& c : cases) {
    cube(c.centre);
    EXPECT_EQ(penetrate(meshFloor(c.flags)), c.result) << c.name;
    EXPECT_EQ(m_query.getResultCount() > 0, c.contacts) << c.name;
    for (int i = 0; i < m_query.getResultCount(); ++i) {
      EXPECT_EQ(m_results[i].m_vecNormal, CVector(0, -1, 0)) << c.name << ": from the mesh towards the triangle";
      EXPECT_NEAR(m_results[i].m_fDepth, 0.1f, 1e-4f) << c.name;
      EXPECT_NEAR(m_results[i].m_vecPoint.y, -0.1f, 1e-4f) << c.name;
      EXPECT_GE(m_results[i].m_vecPoint.x, -4.0f - 1e-4f) << c.name << ": clipped to the triangle";
    }
  }
}

TEST_F(MeshPenetrateTests, PlaneOffersEveryCornerBehindIt) {
  cube(CVector(0, 0.4f, 0));
  // y = 0 as (0, 1, 0, 0): the four bottom corners, each offered by three faces, merge.
  EXPECT_EQ(m_query.meshPenetratePlane(m_query.getMesh(), 0, 1, 0, 0), 1);
  EXPECT_EQ(m_query.getResultCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m_results[i].m_vecNormal, CVector(0, -1, 0));
    EXPECT_NEAR(m_results[i].m_fDepth, 0.1f, 1e-5f);
  }
  cube(CVector(0, 0.6f, 0));
  EXPECT_EQ(m_query.meshPenetratePlane(m_query.getMesh(), 0, 1, 0, 0), 0);
  EXPECT_EQ(m_query.getResultCount(), 0);
}

TEST_F(MeshPenetrateTests, ShapesAreTestedFaceByFace) {
  cube(kZeroVector);
  SCollisionSphere sphere;
  const CVector centre(0, 0.8f, 0);
  sphere.setup(&centre.x, 0.5f);
  EXPECT_EQ(m_query.meshPenetrateSphere(m_query.getMesh(), sphere), 0) << "always 0";
  EXPECT_GE(m_query.getResultCount(), 1) << "the top face touches the sphere";
  cube(kZeroVector);
  const CVector far(0, 3, 0);
  sphere.setup(&far.x, 0.5f);
  m_query.meshPenetrateSphere(m_query.getMesh(), sphere);
  EXPECT_EQ(m_query.getResultCount(), 0);
}
