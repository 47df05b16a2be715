/*
 * Checks the geometric helpers on hand-made inputs whose answers can be worked out on paper:
 * sphere contact, closest points of lines, segments and boxes, and clipping of segments. Each test
 * calls the helpers directly with literal coordinates, and nothing is shared between tests.
 * Results come back through output arguments, some of which are reused from one call to the next.
 * The inputs sit on or just beside a boundary, because that is where a changed comparison shows.
 */
#include "physics/core/CollisionUtil.h"

#include <gtest/gtest.h>

TEST(CollisionUtil, CollideSpheresEdges) {
  const float c1[3] = {0, 0, 0}, c2[3] = {0, 3, 0};
  ContactGeom c = {};
  // Radii 1 + 2 equal the distance 3, so touching counts as a contact of depth 0; at 3.01 there is
  // none.
  EXPECT_EQ(CollideSpheres(c1, 1, c2, 2, &c), 1);
  EXPECT_EQ(c.depth, 0.0f);
  EXPECT_EQ(c.normal[1], -1.0f);
  const float far[3] = {0, 3.01f, 0};
  EXPECT_EQ(CollideSpheres(c1, 1, far, 2, &c), 0);
}

TEST(CollisionUtil, ClosestApproaches) {
  const float a[3] = {0, 0, 0}, ua[3] = {1, 0, 0}, b[3] = {0, 1, 0}, ub[3] = {1, 0, 0}, uc[3] = {0, 0, 1};
  // Parallel lines have no single answer; starting from 5 proves that both outputs are written as
  // 0.
  float alpha = 5, beta = 5;
  LineClosestApproach(a, ua, b, ub, &alpha, &beta);
  EXPECT_EQ(alpha, 0.0f);
  EXPECT_EQ(beta, 0.0f);
  const float b2[3] = {2, 1, -1};
  LineClosestApproach(a, ua, b2, uc, &alpha, &beta);
  EXPECT_FLOAT_EQ(alpha, 2.0f);
  EXPECT_FLOAT_EQ(beta, 1.0f);
  // Segments sharing an end: the end pair answers.
  const float a2[3] = {1, 0, 0}, s2[3] = {0, 1, 0};
  float cp1[3], cp2[3];
  ClosestLineSegmentPoints(a, a2, a, s2, cp1, cp2);
  EXPECT_EQ(cp1[0], 0.0f);
  EXPECT_EQ(cp2[1], 0.0f);
  // Crossing segments: the interior points.
  const float p1[3] = {-1, 0, 0}, p2[3] = {1, 0, 0}, q1[3] = {0.5f, 1, -1}, q2[3] = {0.5f, 1, 1};
  ClosestLineSegmentPoints(p1, p2, q1, q2, cp1, cp2);
  EXPECT_FLOAT_EQ(cp1[0], 0.5f);
  EXPECT_FLOAT_EQ(cp2[2], 0.0f);
}

TEST(CollisionUtil, ClosestLineBoxPoints) {
  float R[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float c[3] = {0, 0, 0}, side[3] = {2, 2, 2};
  float l[3], b[3];
  // Through the box: the first point inside, the same on the box.
  const float p1[3] = {-3, 0.5f, 0}, p2[3] = {3, 0.5f, 0};
  ClosestLineBoxPoints(p1, p2, c, R, side, l, b);
  EXPECT_NEAR(l[0], -1.0f, 1e-5f);
  EXPECT_NEAR(b[0], -1.0f, 1e-5f);
  EXPECT_NEAR(b[1], 0.5f, 1e-5f);
  // Passing above: the segment point over the box's top.
  const float q1[3] = {-3, 2, 0.5f}, q2[3] = {3, 2, 0.5f};
  ClosestLineBoxPoints(q1, q2, c, R, side, l, b);
  EXPECT_NEAR(l[1] - b[1], 1.0f, 1e-5f);
  EXPECT_LE(std::fabs(l[0]), 1.0f);
}

TEST(CollisionUtil, ClosestSegSeg) {
  const CVector p0(0, 0, 0), p1(2, 0, 0), q0(1, 1, -1), q1(1, 1, 1);
  float s = -1, t = -1;
  EXPECT_NEAR(ClosestSegSeg(p0, p1, q0, q1, &s, &t), 1.0f, 1e-6f);
  EXPECT_NEAR(s, 0.5f, 1e-6f);
  EXPECT_NEAR(t, 0.5f, 1e-6f);
  // Outside the square: an end against the other's inside.
  const CVector r0(3, 1, -1), r1(3, 1, 1);
  // The square distance is returned: s stops at 1, so (2, 0, 0) against (3, 1, 0) gives 1 + 1 = 2.
  EXPECT_NEAR(ClosestSegSeg(p0, p1, r0, r1, &s, nullptr), 2.0f, 1e-5f);
  EXPECT_EQ(s, 1.0f);
  // Parallel, overlapping.
  const CVector u0(1, 1, 0), u1(3, 1, 0);
  EXPECT_NEAR(ClosestSegSeg(p0, p1, u0, u1, nullptr, nullptr), 1.0f, 1e-6f);
}

TEST(CollisionUtil, ClipLineCircleAndSegments) {
  float t[2];
  EXPECT_EQ(ClipLineCircle(CVector(-2, 0, 0), CVector(1, 0, 0), CVector(0, 0, 0), 1, t), 2);
  EXPECT_FLOAT_EQ(t[0], 1.0f);
  EXPECT_FLOAT_EQ(t[1], 3.0f);
  // A tangent line yields one parameter, not two equal ones.
  EXPECT_EQ(ClipLineCircle(CVector(-2, 1, 0), CVector(1, 0, 0), CVector(0, 0, 0), 1, t), 1);
  EXPECT_EQ(ClipLineCircle(CVector(-2, 1.01f, 0), CVector(1, 0, 0), CVector(0, 0, 0), 1, t), 0);
  const float R[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  CVector a(-0.5f, 0, 0), b(0.5f, 0, 0);
  EXPECT_TRUE(clipSegToBoxAxis(a, b, R, 1));
  EXPECT_EQ(a.x, -0.5f);
  EXPECT_EQ(b.x, 0.5f);
  CVector c(-3, 0, 0), d(3, 0, 0);
  // The box spans x = 0 to 2, and both ends are cut in place.
  EXPECT_TRUE(clipSegToBox(c, d, CVector(1, 0, 0), R, CVector(1, 1, 1)));
  EXPECT_FLOAT_EQ(c.x, 0.0f);
  EXPECT_FLOAT_EQ(d.x, 2.0f);
  CVector e(-3, 2, 0), f(3, 2, 0);
  EXPECT_FALSE(clipSegToBox(e, f, CVector(0, 0, 0), R, CVector(1, 1, 1)));
}
