#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/XForm.h"

#include "tests/core/math/MathTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using mathtest::expectNear;
using mathtest::kUnitBox;
using mathtest::matrixOf;

TEST(BoundingBox3DTest, AccumulationStartsFromTheEmptyBox) {
  CBoundingBox3D box;
  box.setToEmpty();
  EXPECT_EQ(box.min, CVector(1e37f, 1e37f, 1e37f));
  EXPECT_EQ(box.max, CVector(-1e37f, -1e37f, -1e37f));
  box.add(CVector(1, -2, 3));
  EXPECT_EQ(box.min, CVector(1, -2, 3));
  EXPECT_EQ(box.max, CVector(1, -2, 3));
  box.add(CVector(-1, 5, 3));
  box.add(CBoundingBox3D(CVector(0, 0, 0), CVector(0, 0, 10)));
  box.add(CVector(10, 0, 0), 0.5f);
  EXPECT_EQ(box.min, CVector(-1, -2, -0.5f));
  EXPECT_EQ(box.max, CVector(10.5f, 5, 10));
  CBoundingBox3D point;
  point.setToPoint(CVector(4, 4, 4));
  EXPECT_EQ(point.min, point.max);
}

TEST(BoundingBox3DTest, ExpandWithANegativeMarginCanInvertTheBox) {
  CBoundingBox3D box = kUnitBox;
  box.expand(0.25f);
  EXPECT_EQ(box.min, CVector(-0.25f, -0.25f, -0.25f));
  box = kUnitBox;
  box.expand(-0.75f);
  EXPECT_GT(box.min.x, box.max.x);
}

TEST(BoundingBox3DTest, CornersAndOutcodes) {
  CBoundingBox3D box(CVector(-1, -2, -3), CVector(1, 2, 3));
  EXPECT_EQ(box.corner(0), box.min);
  EXPECT_EQ(box.corner(7), box.max);
  EXPECT_EQ(box.corner(5), CVector(1, -2, 3));
  EXPECT_EQ(box.corner(2), CVector(-1, 2, -3));
  struct SCase {
    CVector p;
    int nCode;
  } cases[] = {{CVector(0, 0, 0), 0},   {CVector(1, 2, 3), 0},     {CVector(-2, 0, 4), 1 + 32},
               {CVector(2, 0, 0), 2},   {CVector(0, -3, 0), 4},    {CVector(0, 3, 0), 8},
               {CVector(0, 0, -4), 16}, {CVector(5, 5, 5), 2 + 8 + 32}};
  for (const SCase& c : cases) EXPECT_EQ(box.codePoint(c.p), c.nCode);
}

TEST(BoundingBox3DTest, DistanceSphereAndRadius) {
  EXPECT_EQ(kUnitBox.distanceSqToPoint(CVector(0.5f, 0.5f, 0.5f)), 0.0f);
  EXPECT_FLOAT_EQ(kUnitBox.distanceSqToPoint(CVector(3, 0.5f, -1)), 4 + 1);
  struct SCase {
    CVector c;
    float r;
    bool bHit;
  } cases[] = {{CVector(0.5f, 0.5f, 0.5f), 0.1f, true}, {CVector(2, 0.5f, 0.5f), 0.9f, false},
               {CVector(2, 0.5f, 0.5f), 1.0f, true},    {CVector(2, 2, 0.5f), 1.4f, false},
               {CVector(2, 2, 0.5f), 1.42f, true},      {CVector(0.5f, 3, 0.5f), 1.9f, false}};
  for (const SCase& c : cases) EXPECT_EQ(kUnitBox.intersectsSphere(c.c, c.r), c.bHit) << c.c.x << "," << c.c.y;
  CBoundingBox3D box(CVector(-3, 1, -1), CVector(2, 4, 0));
  EXPECT_NEAR(box.computeBoundingSphereRadiusFromOrigin(), std::sqrt(9.0f + 16 + 1), 1e-5f);
}

TEST(BoundingBox3DTest, RayIntersect) {
  const float kMiss = 1e37f;
  struct SCase {
    const char* szName;
    CVector origin, delta;
    float t;
    CVector normal;
  } cases[] = {
      {"enters min x", CVector(-2, 0.5f, 0.5f), CVector(4, 0, 0), 0.5f, CVector(-1, 0, 0)},
      {"too short", CVector(-2, 0.5f, 0.5f), CVector(1, 0, 0), kMiss, kZeroVector},
      {"enters max y", CVector(0.5f, 3, 0.5f), CVector(0, -4, 0), 0.5f, CVector(0, 1, 0)},
      {"enters max z", CVector(0.5f, 0.5f, 2), CVector(0, 0, -2), 0.5f, CVector(0, 0, 1)},
      {"passes beside", CVector(-2, 1.5f, 0.5f), CVector(4, 0, 0), kMiss, kZeroVector},
      {"grazes an edge", CVector(-1, 1, 1), CVector(2, 0, 0), 0.5f, CVector(-1, 0, 0)},
      {"diagonal through a corner", CVector(-1, -1, -1), CVector(2, 2, 2), 0.5f, CVector(-1, 0, 0)},
      {"later axis wins", CVector(-1, -3, 0.5f), CVector(2, 4, 0), 0.75f, CVector(0, -1, 0)},
      {"moving away", CVector(2, 0.5f, 0.5f), CVector(1, 0, 0), kMiss, kZeroVector},
      {"no motion outside", CVector(2, 0.5f, 0.5f), CVector(0, 0, 0), kMiss, kZeroVector},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    CVector normal(9, 9, 9);
    EXPECT_EQ(kUnitBox.rayIntersect(c.origin, c.delta, &normal), c.t);
    EXPECT_EQ(normal, c.t == kMiss ? CVector(9, 9, 9) : c.normal);
    EXPECT_EQ(kUnitBox.rayIntersect(c.origin, c.delta, nullptr), c.t);
  }
  CVector normal;
  EXPECT_EQ(kUnitBox.rayIntersect(CVector(0.5f, 0.5f, 0.5f), CVector(3, 0, 4), &normal), 0.0f);
  expectNear(normal, CVector(-0.6f, 0, -0.8f), 1e-6f);
  EXPECT_EQ(kUnitBox.rayIntersect(CVector(0.5f, 0.5f, 0.5f), kZeroVector, &normal), 0.0f);
  EXPECT_EQ(normal, kZeroVector);
}

TEST(BoundingBox3DTest, ClassifyPlane) {
  struct SCase {
    CVector n;
    float d;
    int nSide;
  } cases[] = {{CVector(0, 1, 0), 0.0f, 1},   {CVector(0, 1, 0), 1.0f, -1}, {CVector(0, 1, 0), 0.5f, 0},
               {CVector(0, -1, 0), 0.0f, -1}, {CVector(0, -1, 0), -1.0f, 1}, {CVector(1, 1, 0), 1.99f, 0},
               {CVector(1, 1, 0), 2.0f, -1},  {CVector(1, -1, 0), -1.0f, 1}};
  for (const SCase& c : cases) EXPECT_EQ(kUnitBox.classifyPlane(c.n, c.d), c.nSide) << c.d;
}

TEST(BoundingBox3DTest, TransformedBoxIsExact) {
  CXForm x;
  x.setupLocalToParent(CVector(10, 0, 0), CEulerAngles(0, kPi / 4, 0));
  CBoundingBox3D centred(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));
  CBoundingBox3D out;
  out.setToTransformedBox(centred, x);
  CVector extent = out.max - out.min;
  EXPECT_NEAR(extent.x, std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(extent.y, 1.0f, 1e-6f);
  EXPECT_NEAR(extent.z, std::sqrt(2.0f), 1e-5f);
  // Every transformed corner touches or lies inside, and each face is touched.
  mathtest::CSeededInputs in(41);
  for (int i = 0; i < 50; ++i) {
    CXForm scale;
    scale.setupScale(in.uniform(0.5f, 2));
    CXForm t = scale * [&] {
      CXForm r;
      CVector position = in.vector(5);
      CEulerAngles e = in.angles();
      r.setupLocalToParent(position, e);
      return r;
    }();
    CBoundingBox3D box(CVector(-1, 0, 2), CVector(1, 3, 2.5f));
    out.setToTransformedBox(box, t);
    CBoundingBox3D corners;
    corners.setToEmpty();
    for (int k = 0; k < 8; ++k) corners.add(box.corner(k) * t);
    expectNear(out.min, corners.min, 1e-4f);
    expectNear(out.max, corners.max, 1e-4f);
    CBoundingBox3D inPlace = box;
    inPlace.setToTransformedBox(inPlace, t);
    EXPECT_EQ(inPlace.min, out.min);
    EXPECT_EQ(inPlace.max, out.max);
  }
}

TEST(BoundingBox3DTest, OrientedBoxesIntersect) {
  CBoundingBox3D box(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));
  CMatrix id;
  id.identity();
  CMatrix turned = matrixOf(CEulerAngles(0.4f, 1.0f, -0.7f));
  CMatrix diamond = matrixOf(CEulerAngles(0, kPi / 4, 0));
  struct SCase {
    const char* szName;
    const CMatrix& orientation;
    CVector offset;
    const CMatrix& otherOrientation;
    bool bOverlap;
  } cases[] = {
      {"0.99 apart", id, CVector(0.99f, 0, 0), id, true},
      {"1.01 apart", id, CVector(1.01f, 0, 0), id, false},
      {"0.99 apart, both turned", turned, turned.xformB2I(CVector(0.99f, 0, 0)), turned, true},
      {"1.01 apart, both turned", turned, turned.xformB2I(CVector(1.01f, 0, 0)), turned, false},
      // A box turned by 45 degrees about Y reaches sqrt(2)/2 along x.
      {"corner reaches", id, CVector(1.2f, 0, 0), diamond, true},
      {"corner falls short", id, CVector(1.22f, 0, 0), diamond, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(boxesIntersect(box, CVector(3, 4, 5), c.orientation, box, CVector(3, 4, 5) + c.offset, c.otherOrientation),
              c.bOverlap);
    EXPECT_EQ(boxesIntersect(box, CVector(3, 4, 5) + c.offset, c.otherOrientation, box, CVector(3, 4, 5), c.orientation),
              c.bOverlap);
  }
  // Off-centre local boxes are placed by their own centres.
  CBoundingBox3D shifted(CVector(10, 0, 0), CVector(11, 1, 1));
  EXPECT_TRUE(boxesIntersect(shifted, CVector(-10, 0, 0), id, kUnitBox, kZeroVector, id));
  EXPECT_FALSE(boxesIntersect(shifted, kZeroVector, id, kUnitBox, kZeroVector, id));
}

// The gap between the two boxes' corner projections on an axis; negative when they overlap.
float projectedGap(const CVector* a, const CVector* b, CVector axis) {
  float fMinA = 1e30f, fMaxA = -1e30f, fMinB = 1e30f, fMaxB = -1e30f;
  for (int i = 0; i < 8; ++i) {
    fMinA = std::min(fMinA, a[i] * axis);
    fMaxA = std::max(fMaxA, a[i] * axis);
    fMinB = std::min(fMinB, b[i] * axis);
    fMaxB = std::max(fMaxB, b[i] * axis);
  }
  return std::max(fMinB - fMaxA, fMinA - fMaxB);
}

TEST(BoundingBox3DTest, OrientedBoxesAgreeWithCornerProjections) {
  // Against an independent separating-axis test over the projected world corners, on the
  // fifteen axes of the two boxes; cases within 1e-3 of touching are skipped.
  mathtest::CSeededInputs in(42);
  int nOverlaps = 0, nChecked = 0;
  for (int i = 0; i < 2000; ++i) {
    CBoundingBox3D boxes[2];
    CVector positions[2];
    CMatrix orientations[2];
    CVector corners[2][8];
    CVector axes[15];
    for (int k = 0; k < 2; ++k) {
      CVector lo = in.vector(0.5f);
      CVector size;
      size.x = in.uniform(0.1f, 2);
      size.y = in.uniform(0.1f, 2);
      size.z = in.uniform(0.1f, 2);
      boxes[k] = CBoundingBox3D(lo, lo + size);
      positions[k] = in.vector(0.8f);
      orientations[k] = matrixOf(in.angles());
      for (int c = 0; c < 8; ++c) corners[k][c] = positions[k] + orientations[k].xformB2I(boxes[k].corner(c));
    }
    for (int j = 0; j < 3; ++j) {
      CVector columnA(orientations[0].m[0][j], orientations[0].m[1][j], orientations[0].m[2][j]);
      CVector columnB(orientations[1].m[0][j], orientations[1].m[1][j], orientations[1].m[2][j]);
      axes[j] = columnA;
      axes[3 + j] = columnB;
    }
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) axes[6 + a * 3 + b] = axes[a].crossProduct(axes[3 + b]);
    float fLargestGap = -1e30f;
    for (CVector axis : axes) {
      if (axis.lengthSq() < 1e-6f) continue;
      axis.normalize();
      fLargestGap = std::max(fLargestGap, projectedGap(corners[0], corners[1], axis));
    }
    if (std::fabs(fLargestGap) < 1e-3f) continue;
    ++nChecked;
    bool bOverlap = fLargestGap < 0.0f;
    nOverlaps += bOverlap;
    EXPECT_EQ(boxesIntersect(boxes[0], positions[0], orientations[0], boxes[1], positions[1], orientations[1]),
              bOverlap)
        << "case " << i;
  }
  EXPECT_GT(nOverlaps, nChecked / 10);
  EXPECT_LT(nOverlaps, nChecked * 9 / 10);
}

TEST(BoundingBox3DTest, RandomPointDrawsZThenYThenX) {
  CBoundingBox3D box(CVector(-1, 10, 100), CVector(1, 20, 300));
  gRandomNumber = 1;
  // The generator by hand: three draws, scaled in single precision.
  uint32_t s = 1;
  float u[3];
  for (float& f : u) {
    s = (s * 1103515245u + 12345u) & 0x7FFFFFFFu;
    f = static_cast<float>(s) * (1.0f / 2147483648.0f);
  }
  CVector p = box.randomPoint();
  EXPECT_EQ(p.z, 100 + 200 * u[0]);
  EXPECT_EQ(p.y, 10 + 10 * u[1]);
  EXPECT_EQ(p.x, -1 + 2 * u[2]);
  EXPECT_EQ(gRandomNumber, s);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(box.codePoint(box.randomPoint()), 0);
}

TEST(BoundingBox3DTest, SwapBytesKeepsTheValueOnThisHost) {
  CBoundingBox3D box(CVector(1, 2, 3), CVector(4, 5, 6));
  SwapBytes(box);
  EXPECT_EQ(box.min, CVector(1, 2, 3));
  EXPECT_EQ(box.max, CVector(4, 5, 6));
}

}  // namespace
