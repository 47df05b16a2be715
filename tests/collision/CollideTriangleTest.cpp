// Triangles and boxes against triangles by separating axes: the static overlap, moving
// first contact (checked against a brute-force fine-step sweep) and the contact sets.
#include "collision/CollideTriangle.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <random>

namespace {

SEdgeTri triTri(const CVector& a, const CVector& b, const CVector& c) {
  SEdgeTri tri{};
  tri.m_vecP0 = a;
  tri.m_vecP1 = b;
  tri.m_vecP2 = c;
  tri.computeNormal();
  tri.m_nFlags = 0x3F;
  tri.computeEdges();
  return tri;
}

SEdgeTri triMoved(const SEdgeTri& tri, const CVector& d) {
  return triTri(tri.m_vecP0 + d, tri.m_vecP1 + d, tri.m_vecP2 + d);
}

// A floor triangle in y = 0 facing up.
SEdgeTri triFloor() { return triTri(CVector(-4, 0, -4), CVector(-4, 0, 4), CVector(4, 0, -4)); }

SBaseBox triBox(const CVector& centre) {
  return SBaseBox{CVector(1, 0, 0), 0.5f, CVector(0, 1, 0), 0.5f, CVector(0, 0, 1), 0.5f, centre};
}

}  // namespace

TEST(CollideTriangle, StaticOverlap) {
  const SEdgeTri floor = triFloor();
  // Coplanar and overlapping: the normal's intervals only touch, which separates.
  EXPECT_FALSE(testTriTri(floor, triTri(CVector(-3, 0, -3), CVector(-3, 0, 0), CVector(0, 0, -3))));
  // Piercing each other.
  EXPECT_TRUE(testTriTri(floor, triTri(CVector(-2, -1, -2), CVector(-2, 1, -2), CVector(-1, 1, -1))));
  // Sharing only an edge (the other half of the square, folded up).
  EXPECT_FALSE(testTriTri(floor, triTri(CVector(4, 0, -4), CVector(-4, 0, 4), CVector(0, 3, 0))));
  // Apart.
  EXPECT_FALSE(testTriTri(floor, triTri(CVector(-2, 1, -2), CVector(-2, 2, -2), CVector(-1, 2, -1))));
}

TEST(CollideTriangle, FaceFirstOntoAParallelTriangle) {
  const SEdgeTri floor = triFloor();
  const SEdgeTri above = triTri(CVector(-3, 2, -3), CVector(-3, 2, 0), CVector(0, 2, -3));
  const float down[3] = {0, -4, 0};
  float tFirst = -1, tLast = -1;
  ASSERT_TRUE(testTriTri(above, floor, down, 1.0f, &tFirst, &tLast));
  EXPECT_FLOAT_EQ(tFirst, 0.5f);
  SCollidePointList contacts;
  ASSERT_EQ(intersectTriTri(above, floor, down, 1.0f, contacts, &tFirst, &tLast), 1);
  EXPECT_FLOAT_EQ(tFirst, 0.5f);
  ASSERT_GE(contacts.count, 3);
  for (int i = 0; i < contacts.count; ++i) {
    EXPECT_EQ(contacts.normals[i], floor.getNormal());
    EXPECT_NEAR(contacts.points[i].y, 0.0f, 1e-5f);
    EXPECT_LE(contacts.points[i].x + contacts.points[i].z, -3.0f + 1e-4f);  // inside the upper one
  }
  // Reaching it only after tMax, or moving away: apart.
  EXPECT_EQ(intersectTriTri(above, floor, down, 0.4f, contacts, nullptr, nullptr), 0);
  const float up[3] = {0, 4, 0};
  EXPECT_EQ(intersectTriTri(above, floor, up, 1.0f, contacts, nullptr, nullptr), 0);
  EXPECT_FALSE(testTriTri(above, floor, up, 1.0f, nullptr, nullptr));
}

TEST(CollideTriangle, ALeadingCornerGivesOnePoint) {
  const SEdgeTri floor = triFloor();
  const SEdgeTri spike = triTri(CVector(-2, 1, -2), CVector(-3, 3, -2), CVector(-1, 3, -2));
  const float down[3] = {0, -2, 0};
  SCollidePointList contacts;
  float tFirst;
  ASSERT_EQ(intersectTriTri(spike, floor, down, 1.0f, contacts, &tFirst, nullptr), 1);
  EXPECT_FLOAT_EQ(tFirst, 0.5f);
  ASSERT_EQ(contacts.count, 1);
  EXPECT_NEAR(contacts.points[0].y, 0.0f, 1e-6f);
  EXPECT_EQ(contacts.normals[0], floor.getNormal());
}

TEST(CollideTriangle, OverlappingAtTheStart) {
  const SEdgeTri floor = triFloor();
  const SEdgeTri pierce = triTri(CVector(-2, -1, -2), CVector(-2, 1, -2), CVector(-1, 1, -1));
  const float v[3] = {0.1f, 0, 0};
  float tFirst = -1;
  ASSERT_TRUE(testTriTri(pierce, floor, v, 1.0f, &tFirst, nullptr));
  EXPECT_EQ(tFirst, 0.0f);
  SCollidePointList contacts;
  ASSERT_EQ(intersectTriTri(floor, pierce, v, 1.0f, contacts, nullptr, nullptr), 1);
  ASSERT_EQ(contacts.count, 2);  // where the piercing triangle crosses the floor's plane
  EXPECT_NEAR(contacts.points[0].y, 0.0f, 1e-6f);
  const float still[3] = {0, 0, 0};
  EXPECT_EQ(intersectTriBox(floor, triBox(CVector(-2, 0.2f, -2)), still, 1.0f, contacts, nullptr, nullptr), 2);
  EXPECT_EQ(intersectTriBox(floor, triBox(CVector(-2, 2, -2)), still, 1.0f, contacts, nullptr, nullptr), 0);
}

TEST(CollideTriangle, BoxOntoTheTriangleFromEitherSide) {
  const SEdgeTri floor = triFloor();
  SCollidePointList contacts;
  float tFirst;
  const float down[3] = {0, -4, 0};
  ASSERT_EQ(intersectTriBox(floor, triBox(CVector(-2, 2.5f, -2)), down, 1.0f, contacts, &tFirst, nullptr), 1);
  EXPECT_FLOAT_EQ(tFirst, 0.5f);
  ASSERT_EQ(contacts.count, 4);  // the box's bottom face over the triangle
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(contacts.points[i].y, 0.0f, 1e-5f);
    EXPECT_EQ(contacts.normals[i], CVector(0, 1, 0));  // toward the box's centre
  }
  const float up[3] = {0, 4, 0};
  ASSERT_EQ(intersectTriBox(floor, triBox(CVector(-2, -2.5f, -2)), up, 1.0f, contacts, &tFirst, nullptr), 1);
  ASSERT_GT(contacts.count, 0);
  EXPECT_EQ(contacts.normals[0], CVector(0, -1, 0));
  // A box turned on its edge leads with that edge: two points.
  const float s = std::sqrt(0.5f);
  const SBaseBox turned{CVector(s, s, 0), 0.5f, CVector(-s, s, 0), 0.5f, CVector(0, 0, 1), 0.5f, CVector(-2, 2, -2)};
  ASSERT_EQ(intersectTriBox(floor, turned, down, 1.0f, contacts, &tFirst, nullptr), 1);
  EXPECT_NEAR(tFirst, (2.0f - s) / 4.0f, 1e-5f);
  ASSERT_EQ(contacts.count, 2);
  EXPECT_NEAR(contacts.points[0].y, 0.0f, 1e-5f);
  EXPECT_NEAR(contacts.points[1].y, 0.0f, 1e-5f);
}

TEST(CollideTriangle, MovingFirstContactMatchesABruteForceSweep) {
  std::mt19937 rng(2231);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  int hits = 0, misses = 0, grazes = 0;
  for (int trial = 0; trial < 40; ++trial) {
    CVector p[6], v;
    for (CVector& c : p) {
      c.x = coord(rng);
      c.y = coord(rng);
      c.z = coord(rng);
    }
    v.x = coord(rng) * 3.0f;
    v.y = coord(rng) * 3.0f;
    v.z = coord(rng) * 3.0f;
    const CVector offset = v * -0.5f;  // start tri0 back along its motion
    const SEdgeTri t0 = triTri(p[0] + offset, p[1] + offset, p[2] + offset);
    const SEdgeTri t1 = triTri(p[3], p[4], p[5]);
    if (t0.getNormal().lengthSq() < 0.5f || t1.getNormal().lengthSq() < 0.5f) continue;
    if (testTriTri(t0, t1)) continue;  // apart at the start
    float tFirst = -1;
    const bool met = testTriTri(t0, t1, &v.x, 1.0f, &tFirst, nullptr);
    float brute = -1;
    const int steps = 2000;
    for (int i = 0; i <= steps && brute < 0.0f; ++i) {
      const float t = static_cast<float>(i) / steps;
      if (testTriTri(triMoved(t0, v * t), t1)) brute = t;
    }
    SCOPED_TRACE(trial);
    if (met && brute >= 0.0f) {
      ++hits;
      EXPECT_NEAR(tFirst, brute, 2.0f / steps);
    } else if (!met && brute < 0.0f) {
      ++misses;
    } else {
      // The sweep never misses an overlap; it may meet a graze the static test calls apart.
      EXPECT_TRUE(met) << "the sweep missed a contact at " << brute;
      ++grazes;
    }
  }
  EXPECT_LE(grazes, 2);
  EXPECT_GT(hits, 5);
  EXPECT_GT(misses, 3);
}
