// The physics entries: each physics kind over a triangle list (box reject, triangle index,
// kinds that answer false), and the penetrate dispatch by the query's kind.
#include "collision/CollisionInfo.h"
#include "physics/core/CollisionKernel.h"
#include "tests/collision/CollideSweepFrame.h"
#include "tests/collision/ConvexTestShapes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A unit cube resting 0.1 deep on y = 0 as a convex geom.
struct SPhysicsEntriesHullGeom {
  SConvexTestCube cube{CVector(0, 0.4f, 0), 1.0f};
  uint8_t edgeBytes[24];
  dxConvex geom{};
  SPhysicsEntriesHullGeom() {
    for (int e = 0; e < 12; ++e) {
      edgeBytes[2 * e] = cube.edges[e].m_nFirst;
      edgeBytes[2 * e + 1] = cube.edges[e].m_nSecond;
    }
    geom.m_nType = dConvexClass;
    geom.m_pWorldVertices = cube.vertices;
    geom.m_nVertexCount = 8;
    geom.m_pFaces = cube.faces;
    geom.m_nFaceCount = 6;
    geom.m_pEdges = edgeBytes;
    geom.m_nEdgeCount = 12;
    geom.m_afWorldCentre[1] = 0.4f;
    const float box[6] = {-0.5f, 0.5f, -0.1f, 0.9f, -0.5f, 0.5f};
    std::memcpy(geom.m_aabb, box, sizeof box);
  }
};

const float kEntriesRotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

}  // namespace

TEST(CollidePhysicsEntries, EachKindOverATriangleList) {
  // Far triangles before, between and after the two floor triangles under the shapes.
  const SCollisionTri tris[5] = {
      sweepTri(CVector(50, 0, 50), CVector(50, 0, 52), CVector(52, 0, 50), 0x3F),
      sweepTri(CVector(-2, 0, -2), CVector(-2, 0, 2), CVector(2, 0, -2), 0x3F),
      sweepTri(CVector(60, 0, 60), CVector(60, 0, 62), CVector(62, 0, 60), 0x3F),
      sweepTri(CVector(2, 0, -2), CVector(-2, 0, 2), CVector(2, 0, 2), 0x3F),
      sweepTri(CVector(70, 0, 70), CVector(70, 0, 72), CVector(72, 0, 70), 0x3F),
  };
  SPhysicsEntriesHullGeom hullGeom;
  const float boxPos[3] = {0, 0.4f, 0};
  const float sides[3] = {1, 1, 1};
  const float spherePos[3] = {0, 0.4f, 0};
  const float capsulePos[3] = {0, 0.15f, 0};  // lying along z
  const float cylinderPos[3] = {0, 0.4f, 0};  // standing along y
  for (int kind : {kPrimBoxODE, kPrimSphereODE, kPrimCapsule, kPrimCylinder, kPrimConvexHull}) {
    CCollisionInfo query;
    SCollisionResult results[12];
    switch (kind) {
      case kPrimBoxODE: query.setupBoxODE(boxPos, kEntriesRotation, sides); break;
      case kPrimSphereODE: query.setupSphereODE(spherePos, 0.5f); break;
      case kPrimCapsule: query.setupCapsuleODE(capsulePos, kEntriesRotation, 0.25f, 1.0f); break;
      case kPrimCylinder: query.setupCylinderODE(cylinderPos, kEntriesRotation, 0.5f, 1.0f); break;
      default: query.setupConvexHull(&hullGeom.geom); break;
    }
    ASSERT_EQ(query.getPrimitiveType(), kind);
    query.setResultList(results, 0, 12);
    EXPECT_FALSE(query.intersectTriListODE(tris, 0)) << kind;
    EXPECT_FALSE(query.intersectTriListODE(tris, 1)) << kind << ": the far triangle is not even tested";
    EXPECT_EQ(query.m_context.m_nTriangleIndex, -1) << kind;
    EXPECT_TRUE(query.intersectTriListODE(tris, 5)) << kind;
    EXPECT_EQ(query.m_context.m_nTriangleIndex, 3) << kind << ": the last triangle tested stays";
    ASSERT_GT(query.getResultCount(), 0) << kind;
    for (int i = 0; i < query.getResultCount(); ++i) {
      EXPECT_NEAR(results[i].m_vecNormal.y, 1.0f, 1e-4f) << kind;
      EXPECT_NEAR(results[i].m_fDepth, 0.1f, 2e-3f) << kind;
    }
    query.setDefaults();
  }
  // Kinds without a physics test answer false.
  CCollisionInfo query;
  query.setupSphere(CVector(0, 0.4f, 0), 0.5f);
  EXPECT_FALSE(query.intersectTriListODE(tris, 5));
  query.setupRay(CVector(0, 1, 0), CVector(0, -1, 0));
  EXPECT_FALSE(query.intersectTriListODE(tris, 5));
  EXPECT_EQ(query.getResultCount(), 0);
}

TEST(CollidePhysicsEntries, PenetrateGoesByTheQueryKind) {
  SPhysicsEntriesHullGeom hullGeom;  // the cube from y = -0.1 to 0.9
  SConvexTestCube other(CVector(0, -0.45f, 0), 1.0f);
  const SCollisionBox box = convexTestBox(CVector(0, -0.45f, 0), CVector(0.5f, 0.5f, 0.5f));
  SCollisionSphere sphere{};
  const float centre[3] = {0, -0.3f, 0};
  sphere.setup(centre, 0.3f);
  SCollisionCapsule capsule{};
  const float a[3] = {-0.3f, -0.2f, 0}, b[3] = {0.3f, -0.2f, 0};
  capsule.setup(a, b, 0.2f);

  CCollisionInfo hull;
  SCollisionResult results[12];
  hull.setupConvexHull(&hullGeom.geom);
  hull.setResultList(results, 0, 12);
  // Each route of a hull query gives what its test gives, with contacts of the hull kind
  // (normals from the other shape towards the hull: up).
  const bool hits[5] = {hull.penetrateSphere(sphere), hull.penetrateCapsule(capsule), hull.penetratePlane(0, 1, 0, 0),
                        hull.penetrateBox(box), hull.penetrateConvexHull(other.hull)};
  for (bool hit : hits) EXPECT_TRUE(hit);
  ASSERT_GT(hull.getResultCount(), 0);
  for (int i = 0; i < hull.getResultCount(); ++i) EXPECT_NEAR(results[i].m_vecNormal.y, 1.0f, 1e-3f);

  // A ray query reaches none of them.
  CCollisionInfo ray;
  ray.setupRay(CVector(0, 1, 0), CVector(0, -1, 0));
  EXPECT_FALSE(ray.penetrateSphere(sphere));
  EXPECT_FALSE(ray.penetrateCapsule(capsule));
  EXPECT_FALSE(ray.penetratePlane(0, 1, 0, 0));
  EXPECT_FALSE(ray.penetrateBox(box));
  EXPECT_FALSE(ray.penetrateConvexHull(other.hull));

  // A collide mesh has no hull test, and takes the plane with its solid below as a hull
  // does: a box reaching under y = 1 touches the plane n = +y, offset 1; one above does not.
  CCollisionInfo mesh;
  SCollisionResult meshResults[12];
  CMatrix identity;
  identity.identity();
  CBoundingBox3D unit;
  unit.min = CVector(-0.5f, -0.5f, -0.5f);
  unit.max = CVector(0.5f, 0.5f, 0.5f);
  mesh.setupOrientedBox(unit, CVector(0, 1.3f, 0), identity, kZeroVector);
  ASSERT_EQ(mesh.getPrimitiveType(), kPrimOrientedBox);
  mesh.setResultList(meshResults, 0, 12);
  EXPECT_FALSE(mesh.penetrateConvexHull(other.hull));
  EXPECT_TRUE(mesh.penetratePlane(0, 1, 0, 1.0f));
  ASSERT_GT(mesh.getResultCount(), 0);
  EXPECT_NEAR(meshResults[0].m_fDepth, 0.2f, 1e-4f);
  EXPECT_NEAR(meshResults[0].m_vecNormal.y, -1.0f, 1e-5f) << "mesh normals point from the mesh";
  mesh.setResultList(meshResults, 0, 12);
  mesh.setupOrientedBox(unit, CVector(0, 1.6f, 0), identity, kZeroVector);
  EXPECT_FALSE(mesh.penetratePlane(0, 1, 0, 1.0f));
  EXPECT_EQ(mesh.getResultCount(), 0);
}
