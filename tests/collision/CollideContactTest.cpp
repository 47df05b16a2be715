// Contact points of segments, triangles and the line against a tube's cylinder.
#include "collision/CollideContact.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

SEdgeTri contactTri(const CVector& a, const CVector& b, const CVector& c) {
  SEdgeTri tri{};
  tri.m_vecP0 = a;
  tri.m_vecP1 = b;
  tri.m_vecP2 = c;
  tri.computeNormal();
  tri.m_nFlags = 0x3F;
  tri.computeEdges();
  return tri;
}

}  // namespace

TEST(CollideContact, Segments) {
  SCollidePointList list;
  // Collinear, overlapping over half: the overlap, zero normals.
  contactSgSg(list, SBaseSeg{CVector(0, 0, 0), CVector(2, 0, 0)}, SBaseSeg{CVector(1, 0, 0), CVector(2, 0, 0)});
  ASSERT_EQ(list.count, 2);
  EXPECT_NEAR(list.points[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(list.points[1].x, 2.0f, 1e-6f);
  EXPECT_EQ(list.normals[0], kZeroVector);
  // Collinear without overlap: empty.
  contactSgSg(list, SBaseSeg{CVector(0, 0, 0), CVector(1, 0, 0)}, SBaseSeg{CVector(3, 0, 0), CVector(1, 0, 0)});
  EXPECT_EQ(list.count, 0);
  // Crossing: the foot on the second segment, normal unit(u0 x u1).
  contactSgSg(list, SBaseSeg{CVector(0, 0, 0), CVector(2, 0, 0)}, SBaseSeg{CVector(1, -1, 1), CVector(0, 2, 0)});
  ASSERT_EQ(list.count, 1);
  EXPECT_NEAR(list.points[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(list.points[0].y, 0.0f, 1e-6f);
  EXPECT_NEAR(list.points[0].z, 1.0f, 1e-6f);
  EXPECT_EQ(list.normals[0], CVector(0, 0, 1));
}

TEST(CollideContact, Triangles) {
  SCollidePointList list;
  const SEdgeTri t0 = contactTri(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0));
  // Coplanar: t1 clipped by t0, with t1's normal.
  const SEdgeTri t1 = contactTri(CVector(1, 1, 0), CVector(6, 1, 0), CVector(1, 6, 0));
  contactTriTri(list, t0, t1);
  ASSERT_GE(list.count, 3);
  for (int i = 0; i < list.count; ++i) {
    EXPECT_LE(list.points[i].x + list.points[i].y, 4.0f + 1e-5f);
    EXPECT_EQ(list.normals[i], t1.getNormal());
  }
  // Piercing: one corner below t0's plane, two above; the crossing segment clipped to t0.
  const SEdgeTri pierce = contactTri(CVector(1, 1, -1), CVector(1, 1, 1), CVector(2, 1, 1));
  contactTriTri(list, t0, pierce);
  ASSERT_EQ(list.count, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(list.points[i].z, 0.0f, 1e-6f);
    EXPECT_EQ(list.normals[i], pierce.getNormal());
  }
  EXPECT_NEAR(std::fabs(list.points[0].x - list.points[1].x), 0.5f, 1e-6f);
  // Touching the plane with one corner: that corner alone, normal -N0.
  const SEdgeTri touch = contactTri(CVector(1, 1, 0), CVector(1, 1, 1), CVector(2, 1, 1));
  contactTriTri(list, t0, touch);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.points[0], CVector(1, 1, 0));
  EXPECT_EQ(list.normals[0], -t0.getNormal());
}

TEST(CollideContact, LineAgainstTubeCylinder) {
  SCollisionTube tube{};
  tube.m_vecStart = CVector(0, 0, 0);
  tube.m_vecDelta = CVector(0, 4, 0);
  tube.m_vecAxis = CVector(0, 1, 0);
  tube.m_fHalfLength = 2.0f;
  tube.m_fRadius = 0.5f;
  float t1, t2;
  const CVector c(-4, 1, 0), m(8, 0, 0);
  ASSERT_EQ(contactTubeLn(tube, 0.5f, &c.x, &m.x, t1, t2), 1);
  EXPECT_FLOAT_EQ(t1, 0.375f);
  EXPECT_FLOAT_EQ(t2, 0.625f);
  EXPECT_FLOAT_EQ((t2 - t1) * m.length(), 2.0f);
  const CVector along(0, 1, 0), miss(-4, 1, 3);
  EXPECT_EQ(contactTubeLn(tube, 0.5f, &c.x, &along.x, t1, t2), 0);
  EXPECT_EQ(contactTubeLn(tube, 0.5f, &miss.x, &m.x, t1, t2), 0);
  EXPECT_EQ(contactTubeLn(tube, -1.0f, &c.x, &m.x, t1, t2), 0);
  const CVector graze(-4, 1, 1);
  ASSERT_EQ(contactTubeLn(tube, 0.5f, &graze.x, &m.x, t1, t2), 1);
  EXPECT_EQ(t2, -FLT_MAX);
  EXPECT_FLOAT_EQ(t1, 0.5f);
}
