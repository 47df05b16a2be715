#include "collision/CollisionInfo.h"
#include "tests/collision/CollideSweepFrame.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A triangle facing up (+y) at height y, large enough for every shape of these tests.
SCollisionTri setFloorTri(float y, float size = 10.0f) {
  return sweepTri(CVector(-size, y, -size), CVector(-size, y, size), CVector(size, y, -size), 0x3F);
}

CMatrix setIdentity() {
  CMatrix m;
  m.identity();
  return m;
}

const float kSetIdentityRotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

struct SSetRoute {
  const char* name;
  std::function<void(CCollisionInfo&)> setup;
  std::function<bool(CCollisionInfo&, const SCollisionTri&)> routine;
  bool bySingleTriangle;  // intersectTriangle runs the routine too
};

}  // namespace

TEST(CollideSet, EachKindRunsItsRoutine) {
  const CBoundingBox3D unitBox(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));
  const SSetRoute routes[] = {
      {"ray", [](CCollisionInfo& q) { q.setupRay(CVector(0, 5, 0), CVector(0, -5, 0)); },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.rayIntersectTriangle(q.getRay(), t); }, true},
      {"sphere", [](CCollisionInfo& q) { q.setupSphere(CVector(0, 0.5f, 0), 1.0f); },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.spherePenetrateTriangle(q.getSphere(), t); }, true},
      {"moving sphere", [](CCollisionInfo& q) { q.setupMovingSphere(CVector(0, 2, 0), 0.5f, CVector(0, -4, 0)); },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.sphereSweepTriangle(q.getSphere(), t); }, true},
      {"particle",
       [](CCollisionInfo& q) { q.setupParticle(CVector(0, 2, 0), CVector(0, -1, 0), CVector(0, -32, 0), 1.0f); },
       [](CCollisionInfo& q, const SCollisionTri& t) {
         return q.particleIntersectTriangle(q.m_primitive.particle, t);
       },
       true},
      {"moving cylinder",
       [](CCollisionInfo& q) { q.setupCylinder(CVector(-1, 2, -1), CVector(1, 2, -1), 0.5f, CVector(0, -4, 0)); },
       [](CCollisionInfo& q, const SCollisionTri& t) {
         return q.cylinderSweepTriangle(q.m_primitive.cylinder, t);
       },
       false},
      {"moving capsule",
       [](CCollisionInfo& q) { q.setupCapsule(CVector(0, 2, 0), CVector(1, 2, 0), 0.5f, CVector(0, -4, 0)); },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.capsuleSweepTriangle(q.m_primitive.capsule, t); },
       true},
      {"box at rest",
       [&](CCollisionInfo& q) { q.setupOrientedBox(unitBox, CVector(0, 0.3f, 0), setIdentity(), kZeroVector); },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.meshIntersectTriangle(q.getMesh(), t); }, true},
      {"moving box",
       [&](CCollisionInfo& q) { q.setupOrientedBox(unitBox, CVector(0, 2, 0), setIdentity(), CVector(0, -4, 0)); },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.meshSweepTriangle(q.getMesh(), t); }, true},
      {"physics box",
       [](CCollisionInfo& q) {
         const float position[3] = {0, 0.4f, 0}, sides[3] = {1, 1, 1};
         q.setupBoxODE(position, kSetIdentityRotation, sides);
       },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.boxPenetrateTriangle(q.m_primitive.box, t) == 1; },
       true},
      {"physics sphere",
       [](CCollisionInfo& q) {
         const float centre[3] = {0, 0.5f, 0};
         q.setupSphereODE(centre, 1.0f);
       },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.spherePenetrateTriangle(q.getSphere(), t); }, true},
      {"capsule", [](CCollisionInfo& q) { q.setupCapsule(CVector(-1, 0.2f, 0), CVector(1, 0.3f, 0), 0.5f); },
       [](CCollisionInfo& q, const SCollisionTri& t) {
         return q.capsulePenetrateTriangle(q.m_primitive.capsule, t);
       },
       true},
      {"cylinder", [](CCollisionInfo& q) { q.setupCylinder(CVector(-2, 0.3f, -2), CVector(0, 0.3f, -2), 0.5f); },
       [](CCollisionInfo& q, const SCollisionTri& t) {
         return q.cylinderPenetrateTriangle(q.m_primitive.cylinder, t);
       },
       true},
      {"mesh at rest",
       [&](CCollisionInfo& q) {
         q.setupOrientedBox(unitBox, CVector(0, 0.3f, 0), setIdentity(), kZeroVector);
         q.setPrimitiveType(kPrimMesh);
       },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.meshPenetrateTriangle(q.getMesh(), t) != 0; },
       false},
      {"moving physics box",
       [](CCollisionInfo& q) {
         const float position[3] = {0, 2, 0}, sides[3] = {1, 1, 1};
         q.setupBoxODE(position, kSetIdentityRotation, sides);
         q.setPrimitiveType(kPrimMovingBox);
         q.m_vecMotion = CVector(0, -4, 0);
         q.updateIntersectT(CCollisionInfo::kStartT);
       },
       [](CCollisionInfo& q, const SCollisionTri& t) { return q.boxSweepTriangle(t); }, false},
  };
  const SCollisionTri floor = setFloorTri(0.0f);
  for (const SSetRoute& route : routes) {
    SCollisionResult listResults[4], directResults[4];
    CCollisionInfo byList, direct;
    route.setup(byList);
    route.setup(direct);
    byList.setResultList(listResults, 0, 4);
    direct.setResultList(directResults, 0, 4);
    ASSERT_TRUE(byList.intersectTriList(&floor, 1)) << route.name;
    EXPECT_EQ(byList.m_context.m_nTriangleIndex, -1) << route.name;
    direct.m_context.m_nTriangleIndex = 0;
    ASSERT_TRUE(route.routine(direct, floor)) << route.name;
    EXPECT_EQ(byList.m_fT, direct.m_fT) << route.name;
    ASSERT_EQ(byList.getResultCount(), direct.getResultCount()) << route.name;
    EXPECT_EQ(listResults[0].m_vecPoint, directResults[0].m_vecPoint) << route.name;
    EXPECT_EQ(listResults[0].m_context.m_nTriangleIndex, 0) << route.name;
    CCollisionInfo single;
    route.setup(single);
    EXPECT_EQ(single.intersectTriangle(floor), route.bySingleTriangle) << route.name;
  }
  // Kinds without a routine answer false in every form.
  for (ECollisionPrimitiveType kind : {kPrimNone, kPrimSweptCylinder, kPrimAITree, kPrimCapsuleNoTests,
                                       kPrimCylinderNoTests, kPrimMeshNoTests}) {
    CCollisionInfo query;
    query.setPrimitiveType(kind);
    query.m_bounds = CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1));
    EXPECT_FALSE(query.intersectTriangle(floor)) << kind;
    EXPECT_FALSE(query.intersectTriList(&floor, 1)) << kind;
    EXPECT_FALSE(query.intersectTriList_noTrivialReject(&floor, 1)) << kind;
  }
  // The form without the bounds reject hands a physics box the whole list, and has no
  // routine for the moving cylinder.
  CCollisionInfo box;
  routes[8].setup(box);
  EXPECT_TRUE(box.intersectTriList_noTrivialReject(&floor, 1));
  EXPECT_EQ(box.m_context.m_nTriangleIndex, -1);
  CCollisionInfo cylinder;
  routes[4].setup(cylinder);
  EXPECT_FALSE(cylinder.intersectTriList_noTrivialReject(&floor, 1));
  EXPECT_FALSE(cylinder.intersectCollisionMesh(nullptr));
}

TEST(CollideSet, TrianglesOutsideTheBoundsAreNotTested) {
  // A capsule at rest over a far triangle whose own test would still reach it: the
  // bounds reject keeps the list loop from running it, and the form without it runs it.
  const SCollisionTri far = setFloorTri(-30.0f, 100.0f);
  CCollisionInfo query;
  query.setupCapsule(CVector(-1, 0.2f, 0), CVector(1, 0.3f, 0), 0.5f);
  EXPECT_FALSE(triIntersectBox(query.m_bounds, far));
  EXPECT_FALSE(query.intersectTriList(&far, 1));
  EXPECT_EQ(query.getResultCount(), 0);
}

TEST(CollideSet, AnyHitStopsAtTheFirstTriangleThatRecords) {
  const SCollisionTri floors[3] = {setFloorTri(0.0f), setFloorTri(1.0f), setFloorTri(2.0f)};
  for (bool anyHit : {false, true}) {
    CCollisionInfo query;
    query.setupRay(CVector(0, 5, 0), CVector(0, -5, 0));
    query.m_bAnyHit = anyHit;
    ASSERT_TRUE(query.intersectTriList(floors, 3));
    EXPECT_EQ(query.getResult()->m_context.m_nTriangleIndex, anyHit ? 0 : 2);
    EXPECT_EQ(query.m_context.m_nTriangleIndex, -1);
    EXPECT_NEAR(query.m_fT, anyHit ? 0.5f : 0.3f, 1e-6f);
  }
}

TEST(CollideSet, RayEdgeCases) {
  const SCollisionTri floor = setFloorTri(0.0f);
  const struct {
    CVector from, to;
    bool hit;
    float t;
  } cases[] = {
      {CVector(0, 0, 0), CVector(0, -1, 0), true, 0.0f},   // starts in the plane, runs into it
      {CVector(0, 1, 0), CVector(5, 1, 0), false, 0.0f},   // parallel
      {CVector(0, -1, 0), CVector(0, 1, 0), false, 0.0f},  // from behind, towards the front
      {CVector(0, -1, 0), CVector(0, -3, 0), false, 0.0f}, // from behind, away
      {CVector(0, 2, 0), CVector(0, -2, 0), true, 0.5f},
  };
  for (const auto& c : cases) {
    CCollisionInfo query;
    query.setupRay(c.from, c.to);
    EXPECT_EQ(query.intersectTriangle(floor), c.hit) << c.from.y;
    if (c.hit) {
      EXPECT_EQ(query.m_fT, c.t);
      EXPECT_EQ(query.getResult()->m_vecNormal, CVector(0, 1, 0));
      EXPECT_EQ(query.getResult()->m_pHitTriangle, nullptr);
    }
  }
  // A crossing exactly at T records nothing.
  CCollisionInfo query;
  query.setupRay(CVector(0, 2, 0), CVector(0, -2, 0));
  query.m_fT = 0.5f;
  EXPECT_FALSE(query.intersectTriangle(floor));
}

TEST(CollideSet, ParticlesFallOntoTriangles) {
  const SCollisionTri floor = setFloorTri(0.0f);
  CCollisionInfo query;
  // From 16 ft, dropped: y = 16 - 16 t^2 meets the floor at t = 1.
  query.setupParticle(CVector(-1, 16, -1), CVector(0, 0, 0), CVector(0, -32, 0), 2.0f);
  ASSERT_TRUE(query.intersectTriangle(floor));
  EXPECT_NEAR(query.m_fT, 1.0f, 1e-5f);
  EXPECT_NEAR(query.getResult()->m_vecPoint.y, 0.0f, 1e-4f);
  // Thrown upward from below the floor, it passes the back face and lands on the front.
  CCollisionInfo thrown;
  thrown.setupParticle(CVector(-1, -1, -1), CVector(0, 24, 0), CVector(0, -32, 0), 2.0f);
  ASSERT_TRUE(thrown.intersectTriangle(floor));
  EXPECT_GT(thrown.getResult()->m_vecPoint.y, -1e-3f);
  EXPECT_NEAR(thrown.m_fT, (24.0f + std::sqrt(24.0f * 24.0f - 64.0f)) / 32.0f, 1e-4f);
  // Its time span ends before it reaches the floor.
  CCollisionInfo shortSpan;
  shortSpan.setupParticle(CVector(-1, 16, -1), CVector(0, 0, 0), CVector(0, -32, 0), 0.9f);
  EXPECT_FALSE(shortSpan.intersectTriangle(floor));
}

TEST(CollideSet, ParticleRejectsClipTheirPathToTheBox) {
  CCollisionInfo query;
  query.setupParticle(CVector(0, 16, 0), CVector(4, 0, 0), CVector(0, -32, 0), 2.0f);
  // The path at t = 1 is at (4, 0, 0); a box there is reached, one beside the path's
  // bounds too, but above the arc it is not.
  EXPECT_FALSE(query.trivialRejectBox(CBoundingBox3D(CVector(3.5f, -0.5f, -0.5f), CVector(4.5f, 0.5f, 0.5f))));
  EXPECT_TRUE(query.trivialRejectBox(CBoundingBox3D(CVector(1.5f, 15.0f, -0.5f), CVector(2.5f, 16.0f, 0.5f))));
  EXPECT_TRUE(query.trivialRejectBox(CBoundingBox3D(CVector(50, 0, 0), CVector(51, 1, 1))));
  EXPECT_FALSE(query.trivialRejectSphere(CVector(4, 0, 0), 0.5f));
}

TEST(CollideSet, IntervalsKeepTheTimesInsideAPlane) {
  const struct {
    float c0, c1, c2;
    std::vector<SInterval> kept;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, {}},                       // never strictly inside
      {1.0f, 0.0f, 0.0f, {{0.0f, 10.0f}}},          // always inside
      {1.0f, -1.0f, 0.0f, {{0.0f, 1.0f}}},          // leaves at t = 1
      {-1.0f, 1.0f, 0.0f, {{1.0f, 10.0f}}},         // enters at t = 1
      {-1.0f, -1.0f, 0.0f, {}},                     // outside and leaving
      {1.0f, 0.0f, -2.0f, {{0.0f, 1.0f}}},          // 1 - t^2: inside until t = 1
      {-1.0f, 0.0f, 2.0f, {{1.0f, 10.0f}}},         // t^2 - 1: inside from t = 1
      {4.0f, -4.0f, 2.0f, {{0.0f, 10.0f}}},         // (t - 2)^2 touches 0 only: D = 0
      {3.0f, -4.0f, 2.0f, {{0.0f, 1.0f}, {3.0f, 10.0f}}},  // t^2 - 4t + 3: split
      {-1.0f, 0.0f, -2.0f, {}},                     // never inside
  };
  for (const auto& c : cases) {
    SInterval list[kMaxParticleIntervals] = {{0.0f, 10.0f}};
    const int count = updateIntervalsInsidePlane(1, list, c.c0, c.c1, c.c2);
    ASSERT_EQ(count, static_cast<int>(c.kept.size())) << c.c0 << " " << c.c1 << " " << c.c2;
    for (int i = 0; i < count; ++i) {
      EXPECT_NEAR(list[i].lo, c.kept[i].lo, 1e-5f);
      EXPECT_NEAR(list[i].hi, c.kept[i].hi, 1e-5f);
    }
  }
  SInterval list[kMaxParticleIntervals] = {{0, 1}, {2, 3}, {4, 5}};
  EXPECT_EQ(intersectInverval(3, list, 2.5f, 4.0f), 1);
  EXPECT_EQ(list[0].lo, 2.5f);
  EXPECT_EQ(list[0].hi, 3.0f);
}

TEST(CollideSet, MoreIntervalsThanTheBufferHoldsAreRefused) {
  // Five intervals each cut in two by a gap in the middle would need ten: the split is
  // refused and the list stays, so no time the particle could hit in is dropped.
  SInterval list[kMaxParticleIntervals];
  for (int i = 0; i < kMaxParticleIntervals; ++i) list[i] = {static_cast<float>(i) * 10.0f, i * 10.0f + 1.0f};
  // q(t) = t^2 - t + 0.24 is outside only within (0.4, 0.6): the first interval splits,
  // the other four are kept whole, six in all.
  EXPECT_EQ(updateIntervalsInsidePlane(kMaxParticleIntervals, list, 0.25f - 0.01f, -1.0f, 2.0f), kMaxParticleIntervals);
  EXPECT_EQ(list[0].hi, 1.0f);
  EXPECT_EQ(list[4].lo, 40.0f);
  SInterval two[kMaxParticleIntervals] = {{0.0f, 1.0f}};
  EXPECT_EQ(updateIntervalsInsidePlane(1, two, 0.25f - 0.01f, -1.0f, 2.0f), 2);
  EXPECT_NEAR(two[0].hi, 0.4f, 1e-5f);
  EXPECT_NEAR(two[1].lo, 0.6f, 1e-5f);
}

TEST(CollideSet, TrivialRejectsByKind) {
  const CBoundingBox3D box(CVector(-1, -1, -1), CVector(1, 1, 1));
  for (ECollisionPrimitiveType kind : {kPrimNone, kPrimAITree, kPrimCapsuleNoTests, kPrimCylinderNoTests,
                                       kPrimMeshNoTests}) {
    CCollisionInfo query;
    query.setPrimitiveType(kind);
    query.m_bounds = CBoundingBox3D(CVector(50, 50, 50), CVector(51, 51, 51));
    EXPECT_FALSE(query.trivialRejectBox(box)) << kind;
    EXPECT_TRUE(query.trivialRejectSphere(CVector(0, 0, 0), 1.0f)) << kind;
  }
  CCollisionInfo hull;
  hull.setPrimitiveType(kPrimConvexHull);
  EXPECT_TRUE(hull.trivialRejectSphere(CVector(0, 0, 0), 1.0f));
  // Touching counts as overlap for the bounds test, and not for the triangle's box.
  CCollisionInfo capsule;
  capsule.setupCapsule(CVector(0, 0, 0), CVector(1, 0, 0), 0.5f);
  const CBoundingBox3D touching(CVector(capsule.m_bounds.max.x, -1, -1), CVector(5, 1, 1));
  EXPECT_FALSE(capsule.trivialRejectBox(touching));
  SCollisionTri tri;
  tri.m_vecP0 = CVector(1, 0, 0);
  tri.m_vecP1 = CVector(2, 0, 1);
  tri.m_vecP2 = CVector(2, 0, 0);
  EXPECT_FALSE(triIntersectBox(CBoundingBox3D(CVector(0, -1, -1), CVector(1, 1, 1)), tri));
  EXPECT_TRUE(triIntersectBox(CBoundingBox3D(CVector(0, -1, -1), CVector(1.01f, 1, 1)), tri));
  // Rays: behind the start, beyond the end and past the side are rejected.
  CCollisionInfo ray;
  ray.setupRay(CVector(0, 0, 0), CVector(10, 0, 0));
  EXPECT_FALSE(ray.trivialRejectSphere(CVector(5, 0.5f, 0), 1.0f));
  EXPECT_TRUE(ray.trivialRejectSphere(CVector(-5, 0, 0), 1.0f));
  EXPECT_TRUE(ray.trivialRejectSphere(CVector(12, 0, 0), 1.0f));
  EXPECT_TRUE(ray.trivialRejectSphere(CVector(5, 3, 0), 1.0f));
  EXPECT_FALSE(ray.trivialRejectSphere(CVector(0.5f, 0, 0), 1.0f));  // the start is inside
  EXPECT_TRUE(ray.trivialRejectBox(CBoundingBox3D(CVector(11, -1, -1), CVector(12, 1, 1))));
  // A moving sphere: the whole motion counts, not T of it.
  CCollisionInfo sphere;
  sphere.setupMovingSphere(CVector(0, 0, 0), 0.5f, CVector(10, 0, 0));
  sphere.m_fT = 0.1f;
  EXPECT_FALSE(sphere.trivialRejectSphere(CVector(9, 0, 0), 0.5f));
  EXPECT_TRUE(sphere.trivialRejectSphere(CVector(-2, 0, 0), 0.5f));
}

TEST(CollideSet, GatherQueriesCollectTouchingTriangles) {
  const SCollisionTri tris[3] = {setFloorTri(0.0f), setFloorTri(0.2f), setFloorTri(5.0f)};
  SCollisionTri gathered[4];
  CCollisionInfo query;
  query.setPrimitiveType(kPrimGatherSphere);
  const float centre[3] = {0, 0.5f, 0};
  query.getSphere().setup(centre, 1.0f);
  query.m_pGatherTris = gathered;
  query.m_nGatherCapacity = 4;
  query.m_nGatherCount = 0;
  ASSERT_TRUE(query.intersectTriList(tris, 3));
  EXPECT_EQ(query.m_nGatherCount, 2);
  EXPECT_EQ(gathered[1].m_vecP0.y, 0.2f);
  // A full array still answers true for a touching triangle and ends the list.
  query.m_nGatherCapacity = 1;
  query.m_nGatherCount = 1;
  EXPECT_TRUE(query.intersectTriList(tris, 3));
  EXPECT_EQ(query.m_nGatherCount, 1);
}
