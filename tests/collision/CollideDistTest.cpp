// Squared distances: exact 0 and 1 ends, the degenerate and parallel cases, and seeded
// agreement with a brute-force search over the parameters.
#include "collision/CollideDist.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

// Corner order sets the direction of the normal. Degenerate corner sets pass through here as well:
// the flat triangles in the tests below come from this helper.
SCollisionTri distTri(const CVector& a, const CVector& b, const CVector& c) {
  SCollisionTri tri{};
  tri.m_vecP0 = a;
  tri.m_vecP1 = b;
  tri.m_vecP2 = c;
  tri.computeNormal();
  tri.m_nFlags = 0x3F;
  return tri;
}

// The smallest squared distance from p to the triangle over a fine grid of (u, v).
float distBruteTrianglePoint(const SCollisionTri& tri, const CVector& p) {
  // The samples with i + j <= n cover u + v <= 1, edges and corners included. Each sample is a
  // real point of the triangle, so the result can exceed the true minimum but not undercut it,
  // rounding aside. That is why callers compare against it in one direction.
  float best = FLT_MAX;
  const int n = 200;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; i + j <= n; ++j) {
      const float u = static_cast<float>(i) / n, v = static_cast<float>(j) / n;
      const CVector q = tri.m_vecP0 + (tri.m_vecP1 - tri.m_vecP0) * u + (tri.m_vecP2 - tri.m_vecP0) * v;
      best = std::fmin(best, (q - p).lengthSq());
    }
  }
  return best;
}

}  // namespace

TEST(CollideDist, PointSegmentEndsAreExact) {
  // d is the segment's direction, not its end point: the segment runs from o to o + d. For p =
  // (-1, 1, 0) the projection is -2 / 4 = -0.5, which clamps to s = 0 and leaves 1 + 1 = 2. For
  // (5, 0, 0) it is 10 / 4 = 2.5, which clamps to 1 and leaves 3 squared.
  const CVector o(0, 0, 0), d(2, 0, 0);
  struct {
    CVector p;
    float s, dist;
  } const cases[] = {
      {CVector(-1, 1, 0), 0.0f, 2.0f},
      {CVector(5, 0, 0), 1.0f, 9.0f},
      {CVector(1, 3, 0), 0.5f, 9.0f},
  };
  for (const auto& c : cases) {
    // -1 lies outside [0, 1], so a call that failed to write s would show up.
    float s = -1;
    EXPECT_EQ(dt2SGPT(&o.x, &d.x, &c.p.x, &s), c.dist);
    EXPECT_EQ(s, c.s);
  }
  const CVector zero(0, 0, 0), p(0, 2, 0);
  float s = -1;
  EXPECT_EQ(dt2SGPT(&o.x, &zero.x, &p.x, &s), 4.0f);  // a point segment: s = 0
  EXPECT_EQ(s, 0.0f);
}

TEST(CollideDist, PointTriangleRegions) {
  // u runs along P1 - P0 and v along P2 - P0. Beyond corner 1, for example, (6, -1, 0) is nearest
  // to (4, 0, 0), so u = 1, v = 0 and the squared distance is 4 + 1 = 5.
  const SCollisionTri tri = distTri(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0));
  struct {
    const char* name;
    CVector p;
    float u, v, dist;
  } const cases[] = {
      {"over the interior", CVector(1, 1, 2), 0.25f, 0.25f, 4.0f},
      {"beyond corner 1", CVector(6, -1, 0), 1.0f, 0.0f, 5.0f},
      {"beyond corner 2", CVector(-1, 6, 0), 0.0f, 1.0f, 5.0f},
      {"beside edge 2", CVector(-3, 2, 0), 0.0f, 0.5f, 9.0f},
      {"beside edge 0", CVector(1, -2, 1), 0.25f, 0.0f, 5.0f},
      {"at corner 0", CVector(0, 0, 0), 0.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float u = -1, v = -1;
    EXPECT_FLOAT_EQ(dt2TRPT(tri, &c.p.x, &u, &v), c.dist);
    EXPECT_FLOAT_EQ(u, c.u);
    EXPECT_FLOAT_EQ(v, c.v);
    // EXPECT_FLOAT_EQ lets a few units in the last place through, so a clamp that ended just short
    // of 1 would pass above and fail here.
    if (c.u == 0.0f || c.u == 1.0f) {
      EXPECT_EQ(u, c.u);  // exact, not nearly
    }
    if (c.v == 0.0f || c.v == 1.0f) {
      EXPECT_EQ(v, c.v);
    }
  }
  float u = 7, v = 7;
  const CVector p(2, 2, 2);
  // Beside edge 1 the coefficients sum to 1.
  const CVector beyond(3, 3, 0);
  // (3, 3, 0) is nearest to (2, 2, 0) on the slanted edge, where u = v = 0.5.
  dt2TRPT(tri, &beyond.x, &u, &v);
  EXPECT_NEAR(u + v, 1.0f, 1e-6f);
  // The previous call wrote both outputs, so they are reset to a value outside the valid range;
  // finding 7 afterwards shows that a refused triangle leaves them alone.
  u = v = 7;
  // Two equal corners give zero area and so no usable normal. The result is -FLT_MAX, which cannot
  // be mistaken for a squared distance.
  const SCollisionTri flat = distTri(CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 0, 0));
  EXPECT_EQ(dt2TRPT(flat, &p.x, &u, &v), -FLT_MAX);
  EXPECT_EQ(u, 7.0f);
  EXPECT_EQ(v, 7.0f);
  EXPECT_EQ(dt2TRPT(tri, &p.x, nullptr, nullptr), 4.0f);  // null outputs are allowed
}

TEST(CollideDist, PointTriangleAgreesWithBruteForce) {
  std::mt19937 rng(2201);
  std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
  for (int n = 0; n < 60; ++n) {
    CVector pts[4];
    for (CVector& p : pts) {
      p.x = coord(rng);
      p.y = coord(rng);
      p.z = coord(rng);
    }
    const SCollisionTri tri = distTri(pts[0], pts[1], pts[2]);
    float u, v;
    const float d = dt2TRPT(tri, &pts[3].x, &u, &v);
    // A refused triangle leaves u and v unwritten, and here they start uninitialised, so the skip
    // has to come before their first use.
    if (d < 0.0f) continue;
    const CVector q = tri.m_vecP0 + (tri.m_vecP1 - tri.m_vecP0) * u + (tri.m_vecP2 - tri.m_vecP0) * v;
    // Two checks work together: this one shows that d belongs to a real point of the triangle, so
    // it is not too small, and the next shows that no grid point is closer, so it is not too
    // large.
    EXPECT_NEAR((q - pts[3]).lengthSq(), d, 1e-3f);
    EXPECT_LE(d, distBruteTrianglePoint(tri, pts[3]) + 1e-4f) << n;
    EXPECT_GE(u, 0.0f);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(u + v, 1.0f + 1e-5f);
  }
}

TEST(CollideDist, SegmentSegment) {
  const CVector o0(0, 0, 0), d0(2, 0, 0);
  float s0 = -1, s1 = -1;
  // Crossing above the middle.
  const CVector o1(1, -1, 1), d1(0, 2, 0);
  // The closest points are (1, 0, 0) and (1, 0, 1), halfway along both segments.
  EXPECT_FLOAT_EQ(dt2SGSG(&o0.x, &d0.x, &o1.x, &d1.x, &s0, &s1), 1.0f);
  EXPECT_FLOAT_EQ(s0, 0.5f);
  EXPECT_FLOAT_EQ(s1, 0.5f);
  // Beyond both ends: exact 1 and 0.
  const CVector o2(3, 1, 0), d2(0, 2, 0);
  // The second segment starts at (3, 1, 0) and rises, so its start is nearest to the first one's
  // end (2, 0, 0): 1 + 1 = 2.
  EXPECT_FLOAT_EQ(dt2SGSG(&o0.x, &d0.x, &o2.x, &d2.x, &s0, &s1), 2.0f);
  EXPECT_EQ(s0, 1.0f);
  EXPECT_EQ(s1, 0.0f);
  // Parallel and overlapping: the separation, one parameter at an end.
  const CVector o3(1, 1, 0), d3(2, 0, 0);
  EXPECT_FLOAT_EQ(dt2SGSG(&o0.x, &d0.x, &o3.x, &d3.x, &s0, &s1), 1.0f);
  // The segments share x from 1 to 2, so many parameter pairs are equally close; the test accepts
  // any that has an end in it rather than fixing one.
  EXPECT_TRUE(s0 == 0.0f || s0 == 1.0f || s1 == 0.0f || s1 == 1.0f);
  // Zero-length segments give defined results, never NaN.
  const CVector zero(0, 0, 0);
  // The first segment is just the origin, and the nearest point of the other is its start (1, 1,
  // 0), hence 2.
  const float a = dt2SGSG(&o0.x, &zero.x, &o3.x, &d3.x, &s0, &s1);
  EXPECT_FLOAT_EQ(a, 2.0f);
  EXPECT_EQ(s0, 0.0f);
  EXPECT_EQ(s1, 0.0f);
  const float b = dt2SGSG(&o0.x, &zero.x, &o0.x, &zero.x, &s0, &s1);
  EXPECT_EQ(b, 0.0f);
  EXPECT_FALSE(std::isnan(s0) || std::isnan(s1));
}

TEST(CollideDist, SegmentSegmentAgreesWithBruteForce) {
  std::mt19937 rng(2202);
  std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
  for (int n = 0; n < 40; ++n) {
    CVector v[4];
    for (CVector& p : v) {
      p.x = coord(rng);
      p.y = coord(rng);
      p.z = coord(rng);
    }
    float s0, s1;
    // v[1] and v[3] are used as directions, so the end points are v[0] + v[1] and v[2] + v[3]. The
    // brute-force expression below has to follow the same convention.
    const float d = dt2SGSG(&v[0].x, &v[1].x, &v[2].x, &v[3].x, &s0, &s1);
    float best = FLT_MAX;
    for (int i = 0; i <= 100; ++i)
      for (int j = 0; j <= 100; ++j)
        best = std::fmin(best, (v[2] + v[3] * (j / 100.0f) - v[0] - v[1] * (i / 100.0f)).lengthSq());
    EXPECT_LE(d, best + 1e-4f) << n;
    EXPECT_NEAR((v[2] + v[3] * s1 - v[0] - v[1] * s0).lengthSq(), d, 1e-4f);
  }
}

TEST(CollideDist, TriangleSegment) {
  const SCollisionTri tri = distTri(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0));
  float u, v, s;
  // Piercing: 0 with the crossing's coefficients and parameter.
  const CVector o(1, 1, 2), d(0, 0, -4);
  // The segment goes from z = 2 to z = -2 and meets the plane at (1, 1, 0), a quarter along both
  // triangle sides.
  EXPECT_EQ(dt2TRSG(tri, &o.x, &d.x, &u, &v, &s), 0.0f);
  EXPECT_FLOAT_EQ(u, 0.25f);
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_FLOAT_EQ(s, 0.5f);
  // Hovering parallel at height 2: h^2 with the start winning the tie.
  const CVector o2(1, 1, 2), d2(1, 0, 0);
  EXPECT_FLOAT_EQ(dt2TRSG(tri, &o2.x, &d2.x, &u, &v, &s), 4.0f);
  EXPECT_EQ(s, 0.0f);
  // Passing beside edge 2 (x = 0) at x = -1, below the plane.
  const CVector o3(-1, 1, -1), d3(0, 2, 0);
  // The offset is 1 in x and 1 in z, giving 2. A whole stretch of the edge is equally near, so v
  // and s are left unchecked.
  EXPECT_FLOAT_EQ(dt2TRSG(tri, &o3.x, &d3.x, &u, &v, &s), 2.0f);
  EXPECT_EQ(u, 0.0f);
  // The corners are distinct but collinear, so the area is zero again.
  const SCollisionTri flat = distTri(CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, 0, 0));
  EXPECT_EQ(dt2TRSG(flat, &o.x, &d.x, &u, &v, &s), -FLT_MAX);
}
