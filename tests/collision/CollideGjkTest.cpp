// GJK and the expanding polytope: the fixed cases (disjoint boxes, overlapping boxes, a
// face through the origin, a segment simplex), and the depth and normal on seeded random
// convex pairs against a brute-force search over directions.
#include "collision/CollideGjk.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// A static collide mesh whose faces run through every given point (support points only
// read the corners, so the triangles need not be the hull's).
struct SGjkTestShape {
  SCollisionCollideMesh mesh;
  std::vector<uint16_t> indices;

  explicit SGjkTestShape(const std::vector<CVector>& points) {
    const int n = static_cast<int>(points.size());
    const int tris = (n + 2) / 3;
    for (int t = 0; t < tris; ++t)
      for (int j = 0; j < 3; ++j) indices.push_back(static_cast<uint16_t>((3 * t + j) % n));
    mesh.constructor();
    mesh.m_nType = SCollisionCollideMesh::kMeshTypeStatic;
    mesh.resize(tris, false);
    SCollisionCollideMesh::SMeshSetup setup;
    setup.m_pVertices = points.data();
    setup.m_nVertexCount = n;
    setup.m_pIndices = indices.data();
    setup.m_nTriCount = tris;
    mesh.initStart(setup, kXFormIdentity);
  }
  ~SGjkTestShape() { mesh.reset(); }
};

std::vector<CVector> gjkTestBox(const CVector& lo, const CVector& hi) {
  std::vector<CVector> out;
  for (int i = 0; i < 8; ++i) out.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
  return out;
}

// The support of A - B along d.
float gjkTestSupport(const std::vector<CVector>& a, const std::vector<CVector>& b, const CVector& d) {
  float ha = -FLT_MAX, hb = -FLT_MAX;
  for (const CVector& p : a) ha = std::fmax(ha, p * d);
  for (const CVector& p : b) hb = std::fmax(hb, -(p * d));
  return ha + hb;
}

// Brute force: the least support of A - B over a fine spiral of unit directions, an upper
// bound of the depth that comes within a few hundredths of it.
float gjkTestBruteDepth(const std::vector<CVector>& a, const std::vector<CVector>& b) {
  const int count = 20000;
  float best = FLT_MAX;
  for (int i = 0; i < count; ++i) {
    const float z = 1.0f - 2.0f * (i + 0.5f) / count;
    const float r = std::sqrt(1.0f - z * z);
    const float phi = 2.39996323f * i;
    best = std::fmin(best, gjkTestSupport(a, b, CVector(r * std::cos(phi), r * std::sin(phi), z)));
  }
  return best;
}

}  // namespace

TEST(CollideGjk, FixedCases) {
  struct {
    const char* name;
    CVector loA, hiA, loB, hiB;
    int intersect;
    int penetrate;
    CVector v;
  } const cases[] = {
      {"disjoint", CVector(3, 0, 0), CVector(4, 1, 1), CVector(0, 0, 0), CVector(1, 1, 1), 0, 0, kZeroVector},
      {"A on +x of B by 0.5", CVector(0.5f, -1, -1), CVector(2.5f, 1, 1), CVector(-1, -2.2f, -1.7f),
       CVector(1, 2.3f, 2.1f), 1, 1, CVector(-0.5f, 0, 0)},
      // Symmetric in y and z: the overlap test's last triangle runs through the origin, so
      // the start tetrahedron has a face on it and no depth is found.
      {"origin on a start face", CVector(0.5f, -1, -1), CVector(2.5f, 1, 1), CVector(-1, -2, -2), CVector(1, 2, 2),
       1, 0, kZeroVector},
      {"A above B by 0.25", CVector(-1, 0.75f, -1), CVector(1, 2, 1), CVector(-3, -2, -3), CVector(3, 1, 3), 1, 1,
       CVector(0, -0.25f, 0)},
  };
  for (const auto& c : cases) {
    const auto a = gjkTestBox(c.loA, c.hiA), b = gjkTestBox(c.loB, c.hiB);
    SGjkTestShape A(a), B(b);
    auto gjk = std::make_unique<CCollide_GJK>();
    float v[3] = {1, 0, 0};
    EXPECT_EQ(gjk->intersect(v, &A.mesh, &B.mesh), c.intersect) << c.name;
    float pa[3], pb[3];
    v[0] = 1;
    v[1] = v[2] = 0;
    gjk = std::make_unique<CCollide_GJK>();
    ASSERT_EQ(gjk->penetrate(v, pa, pb, &A.mesh, &B.mesh), c.penetrate) << c.name;
    if (!c.penetrate) continue;
    EXPECT_NEAR(v[0], c.v.x, 1e-4f) << c.name;
    EXPECT_NEAR(v[1], c.v.y, 1e-4f) << c.name;
    EXPECT_NEAR(v[2], c.v.z, 1e-4f) << c.name;
    EXPECT_NEAR((CVector(pa[0], pa[1], pa[2]) - CVector(pb[0], pb[1], pb[2]) - CVector(v[0], v[1], v[2])).length(),
                0.0f, 1e-3f)
        << c.name << " the witnesses differ by v";
  }
}

TEST(CollideGjk, OriginContainment) {
  const float p1[3] = {1, -1, -1}, p2[3] = {-1, 1, -1}, p3[3] = {-1, -1, 1}, p4[3] = {1, 1, 1};
  EXPECT_TRUE(isOriginContained(p1, p2, p3, p4));
  const float q4[3] = {-3, -3, -3};
  EXPECT_FALSE(isOriginContained(p1, p2, p3, q4));
  EXPECT_FALSE(isOriginContained(p1, p1, p1, p1)) << "a flat tetrahedron contains nothing";
}

TEST(CollideGjk, DegenerateInputEndsCleanly) {
  // Two single points at the same place: the difference is the origin alone.
  const std::vector<CVector> point = {CVector(1, 1, 1)};
  SGjkTestShape A(point), B(point);
  auto gjk = std::make_unique<CCollide_GJK>();
  float v[3] = {0, 0, 0}, pa[3], pb[3];
  EXPECT_EQ(gjk->penetrate(v, pa, pb, &A.mesh, &B.mesh), 0);
  EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
  // A flat square through a box: the difference has volume, but start faces may be flat.
  const std::vector<CVector> square = {CVector(-1, 0, -1), CVector(1, 0, -1), CVector(1, 0, 1), CVector(-1, 0, 1)};
  SGjkTestShape S(square);
  SGjkTestShape C(gjkTestBox(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
  gjk = std::make_unique<CCollide_GJK>();
  v[0] = 0;
  v[1] = -1;
  v[2] = 0;
  const int r = gjk->penetrate(v, pa, pb, &S.mesh, &C.mesh);
  EXPECT_TRUE(r == 0 || r == 1);
  EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
  if (r == 1) {
    EXPECT_NEAR(std::fabs(v[1]), 0.5f, 1e-3f) << "the square leaves the cube through its top or bottom";
  }
  // A segment against a box: the simplex may end as a segment and is widened.
  const std::vector<CVector> segment = {CVector(-2, 0.1f, 0.05f), CVector(2, 0.1f, 0.05f)};
  SGjkTestShape L(segment);
  gjk = std::make_unique<CCollide_GJK>();
  v[0] = 1;
  v[1] = v[2] = 0;
  const int rs = gjk->penetrate(v, pa, pb, &C.mesh, &L.mesh);
  EXPECT_TRUE(rs == 0 || rs == 1);
  if (rs == 1) {
    EXPECT_NEAR(CVector(v[0], v[1], v[2]).length(), 0.4f, 1e-3f) << "out through the nearest side";
  }
}

TEST(CollideGjk, RandomConvexPairsAgainstBruteForce) {
  std::mt19937 rng(1223);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  std::uniform_real_distribution<float> offset(-0.6f, 0.6f);
  int penetrations = 0;
  for (int i = 0; i < 60; ++i) {
    const int na = i % 2 ? 20 : 8;
    const int nb = i % 3 ? 20 : 8;
    std::vector<CVector> a, b;
    const float ox = offset(rng), oy = offset(rng), oz = offset(rng);
    for (int k = 0; k < na; ++k) {
      const float x = coord(rng), y = coord(rng), z = coord(rng);
      a.emplace_back(x + ox, y + oy, z + oz);
    }
    for (int k = 0; k < nb; ++k) {
      const float x = coord(rng), y = coord(rng), z = coord(rng);
      b.emplace_back(x, y, z);
    }
    const float brute = gjkTestBruteDepth(a, b);
    SGjkTestShape A(a), B(b);
    auto gjk = std::make_unique<CCollide_GJK>();
    float v[3] = {0, 1, 0}, pa[3], pb[3];
    const int r = gjk->penetrate(v, pa, pb, &A.mesh, &B.mesh);
    if (brute < -0.05f) {
      EXPECT_EQ(r, 0) << i << " apart by " << -brute;
      continue;
    }
    if (brute < 0.05f) continue;  // too close to touching to call either way
    ASSERT_EQ(r, 1) << i << " overlapping by " << brute;
    ++penetrations;
    const CVector vv(v[0], v[1], v[2]);
    const float depth = vv.length();
    // v lies on the boundary of A - B along its own direction, and no sampled direction
    // gives a shallower exit.
    EXPECT_NEAR(gjkTestSupport(a, b, vv * (1.0f / depth)), depth, 1e-3f) << i;
    EXPECT_LE(depth, brute + 1e-3f) << i;
    EXPECT_GE(depth, brute - 0.08f) << i;
  }
  EXPECT_GT(penetrations, 20);
}
