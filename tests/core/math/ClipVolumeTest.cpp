// Slab clip volumes: the empty volume, boxes, classification at the faces and the slabs
// chosen around a convex polyhedron.
#include "core/math/ClipVolume.h"

#include "core/math/BoundingBox3D.h"
#include "core/math/ConvexPolyhedron.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CBoundingBox3D box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return CBoundingBox3D(CVector(x0, y0, z0), CVector(x1, y1, z1));
}

TEST(ClipVolumeTest, ClassifiesBoxesAgainstSlabsAtTheirFaces) {
  CClipVolume v;
  v.setToBox(box(0, 0, 0, 10, 10, 10));
  ASSERT_EQ(v.m_nSlabs, 3);
  const struct {
    CBoundingBox3D oBox;
    int nWant;
    const char* szWhy;
  } cases[] = {
      {box(1, 1, 1, 2, 2, 2), 1, "wholly inside"},
      {box(0, 0, 0, 10, 10, 10), 1, "the volume itself"},
      {box(10, 1, 1, 12, 2, 2), -1, "touching the maximum face from outside"},
      {box(9.999f, 1, 1, 12, 2, 2), 0, "slightly inside, crossing"},
      {box(-3, 1, 1, 0, 2, 2), -1, "touching the minimum face from outside"},
      {box(-5, -5, -5, 15, 15, 15), 0, "around the volume"},
      {box(1, 1, 20, 2, 2, 30), -1, "beyond z"},
  };
  for (const auto& c : cases) EXPECT_EQ(v.classifyBox(c.oBox), c.nWant) << c.szWhy;

  CClipVolume all;
  all.setUnrestricted();
  EXPECT_EQ(all.classifyBox(box(-1e30f, 0, 0, 1e30f, 1, 1)), 1) << "no slabs hold everything";
}

TEST(ClipVolumeTest, TheEmptyVolumeHoldsNothing) {
  CClipVolume v;
  v.setToBox(box(1, 0, 0, 0, 1, 1));
  ASSERT_EQ(v.m_nSlabs, 1);
  for (const CBoundingBox3D& b : {box(0, 0, 0, 1, 1, 1), box(-1e30f, -1, -1, 1e30f, 1, 1), box(5, 5, 5, 5, 5, 5)})
    EXPECT_EQ(v.classifyBox(b), -1);
}

TEST(ClipVolumeTest, SetupBoundsAPolyhedronWithFewSlabs) {
  CConvexPolyhedron cube;
  cube.setToBox(box(-1, -2, -3, 1, 2, 3));
  CClipVolume v;
  ASSERT_TRUE(v.setup(cube));
  ASSERT_EQ(v.m_nSlabs, 3) << "opposite faces share a slab";
  EXPECT_EQ(std::fabs(v.m_slabs[0].vecNormal.x), 1.0f) << "the thinnest first";
  EXPECT_EQ(v.m_slabs[0].fMax - v.m_slabs[0].fMin, 2.0f);
  EXPECT_EQ(v.classifyBox(box(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f)), 1);
  EXPECT_EQ(v.classifyBox(box(1.5f, 0, 0, 2, 1, 1)), -1);

  // A pyramid (base corners in box-corner order): its four sides and its base each bound
  // it.
  const CVector points[5] = {CVector(-10, -10, 10), CVector(10, -10, 10), CVector(-10, 10, 10), CVector(10, 10, 10),
                             CVector(0, 0, 0)};
  CConvexPolyhedron pyramid;
  pyramid.setToPyramidFrustum(points);
  ASSERT_TRUE(v.setup(pyramid));
  EXPECT_EQ(v.m_nSlabs, 5);
  EXPECT_EQ(v.classifyBox(box(-0.1f, -0.1f, 5, 0.1f, 0.1f, 6)), 1);
  EXPECT_EQ(v.classifyBox(box(4, -1, 1, 5, 1, 2)), -1) << "beside a side";
  // A slender pyramid's opposite sides are nearly parallel and share a slab.
  const CVector slender[5] = {CVector(-1, -1, 10), CVector(1, -1, 10), CVector(-1, 1, 10), CVector(1, 1, 10),
                              CVector(0, 0, 0)};
  pyramid.setToPyramidFrustum(slender);
  ASSERT_TRUE(v.setup(pyramid));
  EXPECT_EQ(v.m_nSlabs, 3);

  CConvexPolyhedron empty;
  EXPECT_FALSE(v.setup(empty));
  EXPECT_EQ(v.classifyBox(box(0, 0, 0, 1, 1, 1)), -1) << "left empty";
}

}  // namespace
