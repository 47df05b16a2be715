// Copying a query and instancing it into a local frame: which arrays a copy owns and frees,
// how each kind moves into the frame, and how findings come back into world space.
#include "collision/CollisionInfo.h"
#include "tests/collision/CollisionTestFrame.h"

#include <gtest/gtest.h>

namespace {

// Compares by component within 0.0001, since values that went through the frame's rotation carry
// float rounding. Values that a copy should carry over untouched are compared with EXPECT_EQ
// instead.
void expectNear(const CVector& v, const CVector& expected) {
  EXPECT_NEAR(v.x, expected.x, 1e-4f);
  EXPECT_NEAR(v.y, expected.y, 1e-4f);
  EXPECT_NEAR(v.z, expected.z, 1e-4f);
}

TEST(CollisionInfoCopy, ACopyOwnsALargerArrayUntilReset) {
  CCollisionInfo source;
  source.setupRay(CVector(0, 0, 0), CVector(0, -5, 0));
  SCollisionResult results[8];
  source.setResultList(results, 0, 8);
  // The slots fill in the order of the calls, not sorted by t: 0.25 is the earliest finding but
  // sits in slot 1, which is where the copy is checked for it below.
  for (float t : {0.5f, 0.25f, 0.75f}) source.nextResult(t)->m_vecPoint = CVector(t, 0, 0);
  source.ignoreActorType("CShot");
  source.m_nPurpose = 8;
  source.m_bFlagB = true;

  CCollisionInfo copy;
  copy = source;
  // The destination starts with only its single built-in slot, too few for a capacity of 8, so the
  // assignment gives it an array of its own. It takes over the source's capacity as well as its
  // three findings.
  EXPECT_TRUE(copy.m_bOwnsResults);
  EXPECT_EQ(copy.m_nResultCapacity, 8);
  EXPECT_NE(copy.m_pResults, results);
  EXPECT_EQ(copy.getResultCount(), 3);
  EXPECT_EQ(copy.m_pResults[1].m_vecPoint, CVector(0.25f, 0, 0));
  EXPECT_EQ(copy.getRay().m_vecEnd, CVector(0, -5, 0));
  EXPECT_STREQ(copy.m_szIgnoreTypes, "CShot");
  EXPECT_EQ(copy.m_nPurpose, 8);
  EXPECT_FALSE(copy.m_bFlagB) << "not copied";
  CCollisionInfo constructed(copy);
  EXPECT_TRUE(constructed.m_bOwnsResults);
  // Each owner needs a separate array; with a shared pointer, the reset of one query would release
  // the findings of the other.
  EXPECT_NE(constructed.m_pResults, copy.m_pResults);
  // Reset releases the arrays (the leak checker sees any that stay).
  copy.setDefaults();
  EXPECT_FALSE(copy.m_bOwnsResults);
  // After a reset the result pointer leads to the slot inside the object again, so the query stays
  // usable without an array.
  EXPECT_EQ(copy.m_pResults, &copy.m_ownResult);
  // A copy into a query with room enough keeps its own array.
  CCollisionInfo roomy;
  // Ten slots cover the source's eight, so the findings go into this local array. The owned flag
  // must stay false, or a later reset would free stack memory.
  SCollisionResult own[10];
  roomy.setResultList(own, 0, 10);
  roomy = source;
  EXPECT_EQ(roomy.m_pResults, own);
  EXPECT_FALSE(roomy.m_bOwnsResults);
}

TEST(CollisionInfoCopy, MeshesAreCopiedDeeplyAndHullsStay) {
  CCollisionInfo box;
  CMatrix identity;
  identity.identity();
  box.setupOrientedBox(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 1, 1)), kZeroVector, identity, CVector(2, 0, 0));
  CCollisionInfo copy;
  copy = box;
  EXPECT_EQ(copy.getPrimitiveType(), kPrimMovingOrientedBox);
  EXPECT_NE(copy.getMesh().m_pFaces, box.getMesh().m_pFaces);
  // A box has two triangles on each of its six sides, so index 11 is the last one and shows that
  // the whole mesh came across.
  EXPECT_EQ(copy.getMesh().m_pFaces[11].m_vecP2, box.getMesh().m_pFaces[11].m_vecP2);

  CVector vertices[1] = {CVector(1, 2, 3)};
  const uint8_t faces[1][16] = {{0, 255}};
  const SCollisionConvexHull::SEdge edges[1] = {{0, 0}};
  CCollisionInfo hull;
  hull.setPrimitiveType(kPrimConvexHull);
  hull.m_primitive.hull.setupConvexHull(kZeroVector, vertices, 1, faces, 1, edges, 1);
  // The target has the hull kind but no hull set up, so a null vertex pointer after the assignment
  // proves that the source's hull data did not come along with the kind.
  CCollisionInfo target;
  target.setPrimitiveType(kPrimConvexHull);
  target = hull;
  EXPECT_EQ(target.getPrimitiveType(), kPrimConvexHull);
  EXPECT_EQ(target.m_primitive.hull.m_pVertices, nullptr) << "the destination keeps the hull it had";
}

TEST(CollisionInfoCopy, AnInstancedRayComesBackInWorldSpace) {
  SQuarterTurnFrame frame;
  CCollisionInfo world;
  world.setupRay(CVector(0, 1, 0), CVector(20, 1, 0));
  // For a ray, the instanced query mixes spaces: its end points are in the frame, its bounds still
  // in the world.
  const CBoundingBox3D worldBounds = world.m_bounds;
  CCollisionInfo local;
  world.instance(frame.origin, frame.m, &local);
  EXPECT_EQ(local.m_bounds.min, worldBounds.min) << "a ray keeps the world bounds";
  EXPECT_EQ(local.m_bounds.max, worldBounds.max);
  expectNear(local.getRay().m_vecStart, frame.toLocal(CVector(0, 1, 0)));
  // A box of the frame, 1 ft deep along local z about the origin: entered at world x 9.
  ASSERT_TRUE(local.intersectBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 2, 1))));
  world.instanceRestore(frame.origin, frame.m, &local);
  ASSERT_EQ(world.getResultCount(), 1);
  // The ray runs 20 ft from x = 0 and enters at x = 9, so T = 9 / 20 = 0.45. T needs no conversion
  // between the spaces, while the point is turned and shifted and the normal only turned.
  EXPECT_NEAR(world.m_fT, 0.45f, 1e-5f);
  expectNear(world.getResult()->m_vecPoint, CVector(9, 1, 0));
  expectNear(world.getResult()->m_vecNormal, CVector(-1, 0, 0));
}

TEST(CollisionInfoCopy, RestoreTakesOnlyEarlierOrEqualFindings) {
  SQuarterTurnFrame frame;
  CCollisionInfo world;
  world.setupRay(CVector(0, 0, 0), CVector(10, 0, 0));
  world.updateIntersectT(0.5f);
  world.nextResult(0.5f)->m_vecPoint = CVector(5, 0, 0);
  CCollisionInfo local;
  world.instance(frame.origin, frame.m, &local);
  EXPECT_FLOAT_EQ(local.m_fT, 0.5f) << "the local query starts from the world's T";

  local.m_fT = 0.50002f;  // more than 0.00001 later: nothing comes back
  // The local zero point would come back as the frame's origin, so a finding wrongly taken over
  // would show up against the (5, 0, 0) already stored.
  local.m_pResults[0].m_vecPoint = kZeroVector;
  local.m_nResultCount = 1;
  world.instanceRestore(frame.origin, frame.m, &local);
  EXPECT_EQ(world.getResultCount(), 1);
  EXPECT_EQ(world.getResult()->m_vecPoint, CVector(5, 0, 0));

  SCollisionResult results[4];
  // The append case needs a free slot after the world's own finding, so the world gets a list of
  // four and its first slot is filled again.
  world.setResultList(results, 0, 4);
  world.nextResult(0.5f);
  local.m_fT = 0.500005f;  // within the tolerance: appended, T kept
  world.instanceRestore(frame.origin, frame.m, &local);
  EXPECT_EQ(world.getResultCount(), 2);
  EXPECT_FLOAT_EQ(world.m_fT, 0.5f);
  expectNear(results[1].m_vecPoint, frame.origin);
}

TEST(CollisionInfoCopy, KeepBestQueriesInstanceWithoutTheirList) {
  CCollisionInfo world;
  world.setupRay(CVector(0, 0, 0), CVector(10, 0, 0));
  SCollisionResult results[6];
  world.setResultList(results, 0, 6);
  world.m_bKeepBest = true;
  CCollisionInfo local;
  SQuarterTurnFrame frame;
  world.instance(frame.origin, frame.m, &local);
  EXPECT_FALSE(local.m_bKeepBest);
  // Neither the flag nor the six-slot list reaches the local query; it works with its one built-in
  // slot and owns nothing to free.
  EXPECT_EQ(local.m_nResultCapacity, 1) << "the local query keeps its own list";
  EXPECT_FALSE(local.m_bOwnsResults);
}

TEST(CollisionInfoCopy, MovingKindsTurnTheirMotionIntoTheFrame) {
  SQuarterTurnFrame frame;
  CCollisionInfo world;
  world.setupMovingSphere(CVector(10, 0, 0), 1, CVector(4, 0, 0));
  // Set before instancing, because the local bounds are swept only as far as the world's current
  // T: half of the 4 ft motion.
  world.updateIntersectT(0.5f);
  CCollisionInfo local;
  world.instance(frame.origin, frame.m, &local);
  // A motion is turned but not shifted: world +x becomes local +z. Subtracting the frame's origin
  // as for a point would give (0, 0, -6).
  expectNear(local.m_vecMotion, CVector(0, 0, 4));
  expectNear(local.m_vecMotionDir, CVector(0, 0, 1));
  EXPECT_FLOAT_EQ(local.m_fMotionLength, 4.0f);
  // Swept over the world's T: from the frame's origin 2 ft along local z.
  expectNear(local.m_bounds.min, CVector(-1.05f, -1.05f, -1.05f));
  // Along z: 2 ft of sweep + radius 1 + a margin of 0.05 = 3.05. Across the motion only the radius
  // and the margin count.
  expectNear(local.m_bounds.max, CVector(1.05f, 1.05f, 3.05f));

  // A resting kind keeps its motion as it was in the world.
  CCollisionInfo capsule;
  capsule.setupCapsule(CVector(10, 0, 0), CVector(12, 0, 0), 0.5f);
  capsule.m_vecMotion = CVector(1, 0, 0);
  capsule.instance(frame.origin, frame.m, &local);
  EXPECT_EQ(local.m_vecMotion, CVector(1, 0, 0));
  // The capsule's axis is turned although its motion is not, and the motion adds nothing to the
  // bounds: 2 + 0.5 + 0.05 = 2.55 along z.
  expectNear(local.m_primitive.capsule.m_vecDelta, CVector(0, 0, 2));
  expectNear(local.m_bounds.max, CVector(0.55f, 0.55f, 2.55f));

  // A moving box instanced twice reuses the local mesh and recomputes its bounds.
  CMatrix identity;
  identity.identity();
  CCollisionInfo box;
  box.setupOrientedBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)), CVector(10, 0, 0), identity,
                       CVector(2, 0, 0));
  box.instance(frame.origin, frame.m, &local);
  box.instance(frame.origin, frame.m, &local);
  EXPECT_EQ(local.getPrimitiveType(), kPrimMovingOrientedBox);
  // Half size 1 + the full 2 ft motion + 0.05, the same after the second pass as after one, so
  // nothing accumulates. The last 0.00002 lies below the tolerance of expectNear and is not really
  // checked.
  expectNear(local.m_bounds.max, CVector(1.05f, 1.05f, 3.05002f));
}

TEST(CollisionInfoCopy, GatheredTrianglesComeBackOnce) {
  SQuarterTurnFrame frame;
  SCollisionTri gathered[3] = {};
  CCollisionInfo world;
  world.setupSphere(CVector(10, 0, 0), 2);
  world.setPrimitiveType(kPrimGatherSphere);
  world.m_pGatherTris = gathered;
  // One less than the array holds, so the third element can show whether the restore goes past the
  // capacity.
  world.m_nGatherCapacity = 2;
  world.m_nGatherCount = 0;
  CCollisionInfo local;
  world.instance(frame.origin, frame.m, &local);
  EXPECT_EQ(local.m_pGatherTris, gathered);
  // The local query gathers three triangles in its frame; only two fit the array.
  for (SCollisionTri& tri : gathered) {
    tri.m_vecP0 = CVector(0, 0, 1);
    tri.setNormal(CVector(0, 0, 1));
  }
  local.m_nGatherCount = 3;
  world.instanceRestore(frame.origin, frame.m, &local);
  EXPECT_EQ(world.m_nGatherCount, 2);
  expectNear(gathered[0].m_vecP0, CVector(11, 0, 0));
  expectNear(gathered[1].getNormal(), CVector(1, 0, 0));
  // The count of 3 is cut to 2, and the triangle beyond it still has its local coordinates.
  expectNear(gathered[2].m_vecP0, CVector(0, 0, 1));
  world.instanceRestore(frame.origin, frame.m, &local);
  // World and local query share the array and the triangles are converted in place. A second
  // conversion would read (11, 0, 0) as a local point and move it to x = 10.
  expectNear(gathered[0].m_vecP0, CVector(11, 0, 0));  // each once
}

}  // namespace
