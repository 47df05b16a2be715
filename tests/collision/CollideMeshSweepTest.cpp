#include "collision/CollisionInfo.h"
#include "tests/collision/CollideSweepFrame.h"

#include <gtest/gtest.h>

namespace {

CMatrix sweepIdentity() {
  CMatrix m;
  m.identity();
  return m;
}

const CBoundingBox3D kSweepHalfBox(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));

class MeshSweepTest : public ::testing::Test {
 protected:
  void restingBox(const CVector& centre) {
    query.setupOrientedBox(kSweepHalfBox, centre, sweepIdentity(), kZeroVector);
    query.setResultList(results, 0, 20);
  }
  void fallingBox(const CVector& centre, const CVector& motion) {
    query.setupOrientedBox(kSweepHalfBox, centre, sweepIdentity(), motion);
    query.setResultList(results, 0, 20);
  }
  // No two results at the same point.
  void expectDistinctPoints() const {
    for (int i = 0; i < query.getResultCount(); ++i)
      for (int j = i + 1; j < query.getResultCount(); ++j)
        EXPECT_GE((results[i].m_vecPoint - results[j].m_vecPoint).lengthSq(), CCollisionInfo::kNearTolSq) << i << " " << j;
  }
  SCollisionResult results[20];
  CCollisionInfo query;
};

}  // namespace

TEST_F(MeshSweepTest, RestingBoxesKeepEveryFaceAtTheBestDistance) {
  // The box sinks 0.1 into the floor; two floor triangles reach under it from either
  // side, their nearest corners equally far from the box's corners.
  restingBox(CVector(0, 0.4f, 0));
  const SCollisionTri left = sweepTri(CVector(-2, 0, -2), CVector(-2, 0, 2), CVector(0.2f, 0, 0), 0x3F);
  const SCollisionTri right = sweepTri(CVector(2, 0, 2), CVector(2, 0, -2), CVector(-0.2f, 0, 0), 0x3F);
  ASSERT_TRUE(query.intersectTriangle(left));
  const int fromLeft = query.getResultCount();
  ASSERT_GE(fromLeft, 1);
  EXPECT_NEAR(query.m_fT, std::sqrt(0.35f), 1e-5f);
  ASSERT_TRUE(query.intersectTriangle(right));
  ASSERT_EQ(query.getResultCount(), 2 * fromLeft);
  EXPECT_EQ(results[0].m_resultTri.m_tri.m_vecP2, left.m_vecP2);
  EXPECT_EQ(results[fromLeft].m_resultTri.m_tri.m_vecP2, right.m_vecP2);
  for (int i = 0; i < query.getResultCount(); ++i) {
    EXPECT_EQ(results[i].m_vecNormal, CVector(0, 1, 0));
    EXPECT_GE(results[i].m_nFaceIndex, 0);
  }
  // A clearly closer triangle discards what was found.
  const SCollisionTri closer = sweepTri(CVector(0.45f, 0, 0.45f), CVector(0.45f, 0, 3), CVector(3, 0, 0.45f), 0x3F);
  ASSERT_TRUE(query.intersectTriangle(closer));
  for (int i = 0; i < query.getResultCount(); ++i) EXPECT_EQ(results[i].m_resultTri.m_tri.m_vecP0, closer.m_vecP0);
  EXPECT_LT(query.m_fT, std::sqrt(0.35f));
  // A farther one adds nothing.
  const int kept = query.getResultCount();
  EXPECT_FALSE(query.intersectTriangle(left));
  EXPECT_EQ(query.getResultCount(), kept);
}

TEST_F(MeshSweepTest, ASharedEdgeIsReportedOnce) {
  fallingBox(CVector(0, 2, 0), CVector(0, -4, 0));
  const SCollisionTri floor[2] = {sweepTri(CVector(-2, 0, -2), CVector(-2, 0, 2), CVector(2, 0, -2), 0x3F),
                                  sweepTri(CVector(2, 0, -2), CVector(-2, 0, 2), CVector(2, 0, 2), 0x3F)};
  ASSERT_TRUE(query.intersectTriList(floor, 2));
  EXPECT_NEAR(query.m_fT, 0.375f, 1e-4f);
  ASSERT_GE(query.getResultCount(), 3);
  expectDistinctPoints();
  for (int i = 0; i < query.getResultCount(); ++i) {
    EXPECT_NEAR(results[i].m_vecPoint.y, 0.0f, 1e-4f);
    EXPECT_GT(results[i].m_nFacePointCount, 0);
  }
  // The bounds followed T down.
  EXPECT_LT(query.m_bounds.min.y, 0.1f);
  EXPECT_LT(query.m_bounds.max.y, 2.6f);
}

TEST_F(MeshSweepTest, ContactsAtTheSameTimeAddUpAndEarlierOnesReplace) {
  fallingBox(CVector(0, 2, 0), CVector(0, -4, 0));
  const SCollisionTri left = sweepTri(CVector(-2, 0, -2), CVector(-2, 0, 2), CVector(-0.1f, 0, 0), 0x3F);
  const SCollisionTri right = sweepTri(CVector(2, 0, 2), CVector(2, 0, -2), CVector(0.1f, 0, 0), 0x3F);
  ASSERT_TRUE(query.intersectTriangle(left));
  const float t = query.m_fT;
  const int fromLeft = query.getResultCount();
  ASSERT_GE(fromLeft, 1);
  // The right triangle is met at the very same time: T stays and its points join.
  ASSERT_TRUE(query.intersectTriangle(right));
  EXPECT_EQ(query.m_fT, t);
  EXPECT_GT(query.getResultCount(), fromLeft);
  expectDistinctPoints();
  // A triangle higher up is met earlier: T falls and only its contacts remain.
  const SCollisionTri ledge = sweepTri(CVector(-2, 1, -2), CVector(-2, 1, 2), CVector(2, 1, -2), 0x3F);
  ASSERT_TRUE(query.intersectTriangle(ledge));
  EXPECT_NEAR(query.m_fT, 0.125f, 1e-4f);
  for (int i = 0; i < query.getResultCount(); ++i) EXPECT_NEAR(results[i].m_vecPoint.y, 1.0f, 1e-4f);
  // A triangle met later changes nothing.
  const int count = query.getResultCount();
  EXPECT_FALSE(query.intersectTriangle(left));
  EXPECT_EQ(query.getResultCount(), count);
}

TEST_F(MeshSweepTest, TrianglesOutsideTheSweptBoundsAreSkipped) {
  fallingBox(CVector(0, 2, 0), CVector(0, -4, 0));
  const SCollisionTri beside = sweepTri(CVector(5, 0, 5), CVector(5, 0, 9), CVector(9, 0, 5), 0x3F);
  EXPECT_FALSE(query.intersectTriangle(beside));
  EXPECT_EQ(query.getResultCount(), 0);
  EXPECT_EQ(query.m_fT, CCollisionInfo::kStartT);
}

namespace {

// A query whose mesh is one face moving from the start corners to the end corners, each
// corner on its own straight path (a face that turns when the two differ in direction).
void setupOneFaceMesh(CCollisionInfo& query, const CVector* start, const CVector* end) {
  query.setPrimitiveType(kPrimMovingMesh);
  SCollisionCollideMesh& mesh = query.getMesh();
  mesh.m_nType = SCollisionCollideMesh::kMeshTypeRotating;
  mesh.resize(1, true);
  SCollisionCollideMesh::SFaceStart& face = mesh.m_pFaces[0];
  SCollisionCollideMesh::SFaceEnd& last = mesh.m_pEnds[0];
  for (int k = 0; k < 3; ++k) {
    face.corner(k) = start[k];
    last.corner(k) = end[k];
  }
  for (SEdgeTri* pose : {static_cast<SEdgeTri*>(&face), static_cast<SEdgeTri*>(&last)}) {
    pose->computeNormal();
    pose->computeEdges();
    pose->m_nFlags = 0;
  }
  last.m_vecDisp0 = end[0] - start[0];
  last.m_vecDisp1 = end[1] - start[1];
  last.m_vecDisp2 = end[2] - start[2];
  last.m_vecDispCommon = (last.m_vecDisp0 + last.m_vecDisp1 + last.m_vecDisp2) * (1.0f / 3.0f);
  mesh.m_vecMotion = last.m_vecDispCommon;
  mesh.m_vecCentre = (start[0] + start[1] + start[2]) * (1.0f / 3.0f);
  query.updateIntersectT(CCollisionInfo::kStartT);
}

}  // namespace

TEST_F(MeshSweepTest, FacesThatDoNotTurnSweepWithTheirOwnDisplacement) {
  const CVector start[3] = {CVector(-0.5f, 1, -0.5f), CVector(-0.5f, 1, 0.5f), CVector(0.5f, 1, -0.5f)};
  const CVector end[3] = {start[0] + CVector(0.5f, -2, 0), start[1] + CVector(0.5f, -2, 0),
                          start[2] + CVector(0.5f, -2, 0)};
  setupOneFaceMesh(query, start, end);
  query.setResultList(results, 0, 20);
  const SCollisionTri floor = sweepTri(CVector(-4, 0, -4), CVector(-4, 0, 4), CVector(4, 0, -4), 0x3F);
  ASSERT_TRUE(query.intersectTriangle(floor));
  EXPECT_NEAR(query.m_fT, 0.5f, 1e-4f);
  for (int i = 0; i < query.getResultCount(); ++i) {
    EXPECT_NEAR(results[i].m_vecPoint.y, 0.0f, 1e-4f);
    EXPECT_EQ(results[i].m_nFaceIndex, 0);
  }
}

TEST_F(MeshSweepTest, TurningFacesAreRefinedToTheirFirstContact) {
  // The face drops and tips: its corner 2 runs down faster than the others and meets the
  // floor first, at t = 1/3.
  const CVector start[3] = {CVector(-0.5f, 1, -0.5f), CVector(-0.5f, 1, 0.5f), CVector(0.5f, 1, -0.5f)};
  const CVector end[3] = {CVector(-0.5f, 0.5f, -0.5f), CVector(-0.5f, 0.5f, 0.5f), CVector(0.5f, -2, -0.5f)};
  setupOneFaceMesh(query, start, end);
  query.setResultList(results, 0, 20);
  const SCollisionTri floor = sweepTri(CVector(-4, 0, -4), CVector(-4, 0, 4), CVector(4, 0, -4), 0x3F);
  ASSERT_TRUE(query.intersectTriangle(floor));
  EXPECT_GT(query.m_fT, 0.0f);
  EXPECT_LE(query.m_fT, 1.0f / 3.0f + 0.01f);
  EXPECT_GE(query.m_fT, 1.0f / 3.0f - 0.05f);
  ASSERT_GE(query.getResultCount(), 1);
}
