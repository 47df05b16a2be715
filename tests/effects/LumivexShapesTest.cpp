// Emission shapes: where their samples fall, their normals and what they contain.
#include "core/math/MathUtil.h"
#include "effects/LumivexShapes.h"
#include "effects/LumivexVariables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

float shapeLength(const CVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class LumivexShapesTest : public ::testing::Test {
 protected:
  // A fixed seed makes the samples the same in every run, so the statistical bounds below cannot
  // fail by chance now and then.
  void SetUp() override { gRandomNumber = 12345; }
};

TEST_F(LumivexShapesTest, SphereSurfaceAndHemisphere) {
  CLumivexSphere sphere;
  // Only the X radius is set: it serves all axes as long as m_ellipsoid is off.
  sphere.m_radiusX = 2.0f;
  sphere.m_surfaceOnly = true;
  for (int i = 0; i < 200; ++i) {
    CVector p, n;
    sphere.getPointAndNormal(&p, &n);
    EXPECT_NEAR(shapeLength(p), 2.0f, 1e-4f);
    EXPECT_NEAR(shapeLength(n), 1.0f, 1e-4f);
    // For a point at distance 2 and a unit normal the dot product reaches 2 only if both point the
    // same way; an inward normal would give -2.
    EXPECT_NEAR(p.x * n.x + p.y * n.y + p.z * n.z, 2.0f, 1e-3f) << "the normal points out of the surface";
  }
  sphere.m_hemisphere = true;
  sphere.m_surfaceOnly = false;
  for (int i = 0; i < 200; ++i) {
    const CVector p = sphere.getPoint();
    // The half that is kept lies on the positive Y side, and containsPoint has to apply the same
    // cut.
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LE(shapeLength(p), 2.0f + 1e-5f);
    EXPECT_TRUE(sphere.containsPoint(p));
  }
  EXPECT_FALSE(sphere.containsPoint(CVector(0.0f, -0.1f, 0.0f)));
}

TEST_F(LumivexShapesTest, BoxSurfaceLiesOnAFaceAndNormalsFollowTheLargestAxis) {
  CLumivexBox box;
  // The size is the full extent, so the faces lie at 1, 2 and 3 from the centre.
  box.m_size = CVector(2.0f, 4.0f, 6.0f);
  box.m_surfaceOnly = true;
  int faces[3] = {0, 0, 0};
  for (int i = 0; i < 600; ++i) {
    const CVector p = box.getPoint();
    const bool onX = std::fabs(std::fabs(p.x) - 1.0f) < 1e-5f;
    const bool onY = std::fabs(std::fabs(p.y) - 2.0f) < 1e-5f;
    const bool onZ = std::fabs(std::fabs(p.z) - 3.0f) < 1e-5f;
    EXPECT_TRUE(onX || onY || onZ);
    faces[onX ? 0 : onY ? 1 : 2]++;
    EXPECT_TRUE(box.containsPoint(p));
  }
  // The 600 samples are counted by axis, two opposite faces together, which makes about 200 for
  // each. Choosing faces by area would starve the smallest pair.
  for (int count : faces) EXPECT_GT(count, 100) << "every face equally likely";
  EXPECT_TRUE(box.containsPoint(CVector(1.0f, 2.0f, 3.0f)));
  EXPECT_FALSE(box.containsPoint(CVector(1.01f, 0.0f, 0.0f)));
  // The raw coordinates are compared, not their share of the box size: 0.5 wins on Y although it
  // is only a quarter of the half extent 2. On a tie the later axis wins, and a zero coordinate
  // counts as negative.
  const struct {
    CVector point, normal;
  } normals[] = {{CVector(-0.7f, 0.2f, 0.1f), CVector(-1, 0, 0)},
                 {CVector(0.5f, -0.5f, 0.2f), CVector(0, -1, 0)},
                 {CVector(0.5f, 0.2f, 0.5f), CVector(0, 0, 1)},
                 {CVector(0.0f, 0.0f, 0.0f), CVector(0, 0, -1)}};
  for (const auto& c : normals) {
    const CVector n = box.normalAt(c.point);
    EXPECT_EQ(n.x, c.normal.x);
    EXPECT_EQ(n.y, c.normal.y);
    EXPECT_EQ(n.z, c.normal.z);
  }
  box.m_normalAlongZ = true;
  EXPECT_EQ(box.normalAt(CVector(-0.7f, 0.2f, 0.1f)).z, 1.0f);
}

TEST_F(LumivexShapesTest, VolumesContainTheirOwnSamples) {
  CLumivexCylinder cylinder;
  // The height is centred on the origin, so it reaches from z = -1 to z = 1 with the end included.
  cylinder.m_height = 2.0f;
  EXPECT_TRUE(cylinder.containsPoint(CVector(0, 0, 1)));
  EXPECT_FALSE(cylinder.containsPoint(CVector(0, 0, 1.01f)));
  CLumivexCone cone;
  cone.m_bottomRadius = 1.0f;
  cone.m_topRadius = 0.0f;
  cone.m_height = 2.0f;
  // The radius shrinks from 1 at z = -1 to 0 at z = 1. At the middle it is 0.5, which takes in
  // 0.4; at z = 0.5 it is 0.25, which leaves out 0.6.
  EXPECT_TRUE(cone.containsPoint(CVector(0.4f, 0, 0)));
  EXPECT_FALSE(cone.containsPoint(CVector(0.6f, 0, 0.5f)));
  CLumivexCone flat;
  flat.m_height = 0.0f;
  EXPECT_FALSE(flat.containsPoint(kZeroVector)) << "a cone of no height contains nothing";
  CLumivexDisk disk;
  // A disk has no volume, so not even its centre counts as inside.
  EXPECT_FALSE(disk.containsPoint(kZeroVector));

  CLumivexSphere ellipsoid;
  ellipsoid.m_ellipsoid = true;
  ellipsoid.m_radiusX = 1.0f, ellipsoid.m_radiusY = 2.0f, ellipsoid.m_radiusZ = 3.0f;
  const CLumivexShape* shapes[] = {&cylinder, &cone, &ellipsoid};
  for (const CLumivexShape* shape : shapes)
    for (int i = 0; i < 300; ++i) {
      CVector p, n;
      shape->getPointAndNormal(&p, &n);
      // Samples sit on the boundary up to rounding: grow the test by a hair.
      EXPECT_TRUE(shape->containsPoint(p * 0.9999f)) << "shape type " << shape->getType();
      EXPECT_NEAR(shapeLength(n), 1.0f, 1e-4f);
    }
  CLumivexDisk ring;
  ring.m_radiusX = 3.0f, ring.m_radiusY = 3.0f;
  ring.m_surfaceOnly = true;
  // The normal now points up or down at random while the point stays on the rim. About 100 of 200
  // should point up.
  ring.m_twoSided = true;
  int up = 0;
  for (int i = 0; i < 200; ++i) {
    CVector p, n;
    ring.getPointAndNormal(&p, &n);
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 3.0f, 1e-4f);
    EXPECT_EQ(p.z, 0.0f);
    up += n.z > 0.0f;
  }
  EXPECT_GT(up, 50);
  EXPECT_LT(up, 150);
}

TEST_F(LumivexShapesTest, PointsAndRandomDirections) {
  CLumivexPoint point;
  CLumivexInfiniteVolume everywhere;
  // The seed is compared afterwards: a point that used up random numbers would shift every sample
  // drawn after it.
  const uint32_t seed = gRandomNumber;
  EXPECT_EQ(shapeLength(point.getPoint()), 0.0f);
  EXPECT_EQ(gRandomNumber, seed) << "a point draws nothing";
  for (int i = 0; i < 100; ++i) {
    CVector p, n;
    everywhere.getPointAndNormal(&p, &n);
    EXPECT_EQ(shapeLength(p), 0.0f);
    EXPECT_NEAR(shapeLength(n), 1.0f, 1e-5f);
    EXPECT_LE(shapeLength(lxaRandomPointInUnitSphere()), 1.0f + 1e-6f);
  }
  // An unknown type gives null, so the caller must check the result before using it.
  EXPECT_EQ(CLumivexShape::createNewShape(8), nullptr);
  std::unique_ptr<CLumivexShape> made(CLumivexShape::createNewShape(kLumivexShapeCone));
  EXPECT_EQ(made->m_type, kLumivexShapeCone);
  EXPECT_EQ(made->getType(), kLumivexShapeCone);
}

TEST_F(LumivexShapesTest, ARegionIsTheUnionOfItsShapes) {
  CLumivexRegion region;
  CEffectInstance* instance = nullptr;
  EXPECT_FALSE(region.containsPoint(instance, kZeroVector)) << "no children: nothing inside";
  CSphereShapeModule* sphere = new CSphereShapeModule;
  CBoxShapeModule* box = new CBoxShapeModule;
  static_cast<CLumivexBox*>(box->m_volume)->m_size = CVector(2, 2, 2);
  region.m_children[region.m_childCount++] = sphere;
  region.m_children[region.m_childCount++] = box;
  // This point is about 1.27 from the centre, beyond the sphere, but within the box, which reaches
  // 1 on each axis. One child is enough for the union.
  EXPECT_TRUE(region.containsPoint(instance, CVector(0.9f, 0.9f, 0.0f))) << "in the box, not the sphere";
  EXPECT_TRUE(region.containsPoint(instance, CVector(0.0f, 0.0f, 0.5f)));
  EXPECT_FALSE(region.containsPoint(instance, CVector(1.1f, 0.0f, 0.0f)));
}

}  // namespace
