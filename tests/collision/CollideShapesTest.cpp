#include "collision/CollisionInfo.h"

#include <gtest/gtest.h>

namespace {

const CBoundingBox3D kShapeUnitBox(CVector(-1, -1, -1), CVector(1, 1, 1));

}  // namespace

TEST(CollideShapes, RaysAgainstSpheres) {
  // Starting inside: T 0 at the start, the normal against the ray.
  CCollisionInfo inside;
  inside.setupRay(CVector(0.2f, 0, 0), CVector(10, 0, 0));
  ASSERT_TRUE(inside.intersectSphere(CVector(0, 0, 0), 1.0f));
  EXPECT_EQ(inside.m_fT, 0.0f);
  EXPECT_EQ(inside.getResult()->m_vecPoint, CVector(0.2f, 0, 0));
  EXPECT_NEAR((inside.getResult()->m_vecNormal - CVector(-1, 0, 0)).length(), 0.0f, 1e-6f);
  // A tangent ray records the touching point.
  CCollisionInfo tangent;
  tangent.setupRay(CVector(-5, 1, 0), CVector(5, 1, 0));
  ASSERT_TRUE(tangent.intersectSphere(CVector(0, 0, 0), 1.0f));
  EXPECT_NEAR(tangent.m_fT, 0.5f, 1e-6f);
  EXPECT_NEAR((tangent.getResult()->m_vecNormal - CVector(0, 1, 0)).length(), 0.0f, 1e-6f);
  // Head on, behind the start, and beyond the end.
  const struct {
    CVector from, to;
    bool hit;
    float t;
  } cases[] = {
      {CVector(-5, 0, 0), CVector(5, 0, 0), true, 0.4f},
      {CVector(5, 0, 0), CVector(10, 0, 0), false, 0.0f},
      {CVector(-5, 0, 0), CVector(-3, 0, 0), false, 0.0f},
      {CVector(-5, 1.5f, 0), CVector(5, 1.5f, 0), false, 0.0f},
  };
  for (const auto& c : cases) {
    CCollisionInfo ray;
    ray.setupRay(c.from, c.to);
    EXPECT_EQ(ray.intersectSphere(CVector(0, 0, 0), 1.0f), c.hit) << c.from.x << " " << c.to.x;
    if (c.hit) {
      EXPECT_NEAR(ray.m_fT, c.t, 1e-6f);
    }
  }
}

TEST(CollideShapes, SpheresAtRestAgainstBoxes) {
  const struct {
    CVector centre;
    CVector normal;
  } cases[] = {
      {CVector(0.2f, 0.3f, 0), CVector(0, 1, 0)},  // the centre inside the box
      {CVector(-1.5f, 0, 0), CVector(-1, 0, 0)},  {CVector(1.5f, 0.5f, 0), CVector(1, 0, 0)},
      {CVector(0, 0, -1.5f), CVector(0, 0, -1)},  {CVector(0, 0.5f, 1.5f), CVector(0, 0, 1)},
      {CVector(0, -1.5f, 0), CVector(0, -1, 0)},  {CVector(0, 1.5f, 0), CVector(0, 1, 0)},
  };
  for (const auto& c : cases) {
    CCollisionInfo query;
    query.setupSphere(c.centre, 1.0f);
    ASSERT_TRUE(query.intersectBox(kShapeUnitBox)) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    EXPECT_EQ(query.getResult()->m_vecNormal, c.normal);
    EXPECT_EQ(query.getResult()->m_pHitTriangle, nullptr);
  }
  CCollisionInfo inside;
  inside.setupSphere(CVector(0.2f, 0.3f, 0), 1.0f);
  ASSERT_TRUE(inside.intersectBox(kShapeUnitBox));
  EXPECT_EQ(inside.getResult()->m_vecPoint, CVector(0.2f, 0.3f, 0));
  EXPECT_EQ(inside.m_fT, 0.0f);
  CCollisionInfo apart;
  apart.setupSphere(CVector(0, 2.5f, 0), 1.0f);
  EXPECT_FALSE(apart.intersectBox(kShapeUnitBox));
  // A physics sphere touching the box answers true and records nothing.
  CCollisionInfo physics;
  const float centre[3] = {0, 1.5f, 0};
  physics.setupSphereODE(centre, 1.0f);
  EXPECT_TRUE(physics.intersectBox(kShapeUnitBox));
  EXPECT_EQ(physics.getResultCount(), 0);
  const float farCentre[3] = {0, 2.5f, 0};
  physics.setupSphereODE(farCentre, 1.0f);
  EXPECT_FALSE(physics.intersectBox(kShapeUnitBox));
}

TEST(CollideShapes, OtherKindsMeetTheBoxThroughItsTriangles) {
  CCollisionInfo sweep;
  sweep.setupMovingSphere(CVector(0.2f, 5, 0.1f), 0.5f, CVector(0, -10, 0));
  ASSERT_TRUE(sweep.intersectBox(kShapeUnitBox));
  EXPECT_NEAR(sweep.m_fT, 0.35f, 1e-5f);
  EXPECT_NEAR(sweep.getResult()->m_vecNormal.y, 1.0f, 1e-5f);
  CCollisionInfo beside;
  beside.setupMovingSphere(CVector(5, 5, 0), 0.5f, CVector(0, -10, 0));
  EXPECT_FALSE(beside.intersectBox(kShapeUnitBox));
  // The ray through the box enters by its face.
  CCollisionInfo ray;
  ray.setupRay(CVector(-5, 0, 0), CVector(5, 0, 0));
  ASSERT_TRUE(ray.intersectBox(kShapeUnitBox));
  EXPECT_NEAR(ray.m_fT, 0.4f, 1e-6f);
  EXPECT_EQ(ray.getResult()->m_vecNormal, CVector(-1, 0, 0));
}

TEST(CollideShapes, CapsulesRunEveryPartAndKeepTheEarliest) {
  // The sweep meets the capsule's side first (t 0.35) and its end sphere a little later
  // (about 0.36); the end sphere is tested first, and the side still lowers T after it.
  const CVector a(0, 0, 0), b(10, 0, 0), start(2, 5, 0), motion(-4, -10, 0);
  CCollisionInfo endOnly, sideOnly, whole;
  endOnly.setupMovingSphere(start, 0.5f, motion);
  sideOnly.setupMovingSphere(start, 0.5f, motion);
  whole.setupMovingSphere(start, 0.5f, motion);
  ASSERT_TRUE(endOnly.intersectSphere(a, 1.0f));
  ASSERT_TRUE(sideOnly.intersectCylinder(a, b, 1.0f));
  EXPECT_LT(sideOnly.m_fT, endOnly.m_fT);
  ASSERT_TRUE(whole.intersectCapsule(a, b, 1.0f));
  EXPECT_EQ(whole.m_fT, sideOnly.m_fT);
  // A capsule out of reach is rejected by its box.
  CCollisionInfo far;
  far.setupMovingSphere(CVector(0, 50, 0), 0.5f, CVector(0, 1, 0));
  EXPECT_FALSE(far.intersectCapsule(a, b, 1.0f));
  // A sphere at rest against a capsule.
  CCollisionInfo resting;
  resting.setupSphere(CVector(5, 1.2f, 0), 0.5f);
  EXPECT_TRUE(resting.intersectCapsule(a, b, 1.0f));
}

TEST(CollideShapes, RaysAgainstCylinders) {
  const CVector a(0, 0, 0), b(0, 2, 0);
  const struct {
    CVector from, to;
    bool hit;
    float t;
    CVector normal;
  } cases[] = {
      {CVector(0.5f, 5, 0), CVector(0.5f, -5, 0), true, 0.3f, CVector(0, 1, 0)},   // the top end face
      {CVector(0.5f, -5, 0), CVector(0.5f, 5, 0), true, 0.5f, CVector(0, -1, 0)},  // the bottom end face
      {CVector(5, 1, 0), CVector(-5, 1, 0), true, 0.4f, CVector(1, 0, 0)},         // the side
      {CVector(5, 3, 0), CVector(-5, 3, 0), false, 0.0f, CVector(0, 0, 0)},        // above the ends
      {CVector(5, 1, 0), CVector(2, 1, 0), false, 0.0f, CVector(0, 0, 0)},         // stops short
  };
  for (const auto& c : cases) {
    CCollisionInfo ray;
    ray.setupRay(c.from, c.to);
    ASSERT_EQ(ray.intersectCylinder(a, b, 1.0f), c.hit) << c.from.x << " " << c.from.y;
    if (!c.hit) continue;
    EXPECT_NEAR(ray.m_fT, c.t, 1e-5f);
    const SCollisionResult* result = ray.getResult();
    EXPECT_NEAR((result->m_vecNormal - c.normal).length(), 0.0f, 1e-5f);
    EXPECT_EQ(result->m_fEntryTime, ray.m_fT);
    // The depth is what the motion left after the contact drives into the face.
    const float left = 1.0f - ray.m_fT;
    EXPECT_NEAR(result->m_fDepth, -(c.normal * (c.to - c.from)) * left, 1e-4f);
  }
  // Degenerate cylinders answer false.
  CCollisionInfo ray;
  ray.setupRay(CVector(5, 1, 0), CVector(-5, 1, 0));
  EXPECT_FALSE(ray.intersectCylinder(a, b, 0.0f));
  EXPECT_FALSE(ray.intersectCylinder(a, a, 1.0f));
}
