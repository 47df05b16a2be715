// A convex hull against hulls and boxes: the resting, biased, deep and crossing-edge cases
// as one table for both forms, the reporters' tolerances, refused hulls, and seeded pairs
// against the exact depth over every candidate axis.
#include "collision/CollideConvex.h"
#include "collision/CollisionInfo.h"
#include "tests/collision/ConvexTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

class ConvexHullPairTests : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void reset() {
    m_query.setDefaults();
    m_query.setResultList(m_results, 0, 12);
  }
  CCollisionInfo m_query;
  SCollisionResult m_results[12];
};

// A shape for the table: a cuboid of half extents h turned about axis by angle.
struct SHullPairShape {
  CVector centre;
  CVector half;
  CVector axis;
  float angle;
};

struct SHullPairCase {
  const char* name;
  SHullPairShape a;  // the query's hull
  SHullPairShape b;  // the other hull, or the box
  int result;
  int contacts;
  CVector normal;
  float depth;
  CVector points[4];  // expected contact points (first `contacts`), any order
};

// A result at p, where the point may lie anywhere from the other shape's surface (p) to
// the hull's own, depth away along the normal.
bool hullPairHasPoint(const SCollisionResult* results, int n, const CVector& p, const CVector& normal, float depth) {
  for (int i = 0; i < n; ++i) {
    const CVector off = results[i].m_vecPoint - p;
    const float along = off * normal;
    if ((off - normal * along).length() < 2e-3f && along > -depth - 2e-3f && along < 2e-3f) return true;
  }
  return false;
}

}  // namespace

TEST_F(ConvexHullPairTests, ExamplesAsHullAndAsBox) {
  const float r2 = std::sqrt(2.0f);
  const float r3 = std::sqrt(3.0f);
  const CVector none(1, 0, 0);
  // A cube of side 30 balanced on a corner: the diagonal turned onto -y.
  const CVector diag = CVector(-1, -1, -1) * (1.0f / r3);
  const CVector diagAxis = diag.crossProduct(CVector(0, -1, 0)) * (1.0f / diag.crossProduct(CVector(0, -1, 0)).length());
  const float diagAngle = std::acos(diag * CVector(0, -1, 0));
  const SHullPairCase cases[] = {
      {"0.8 cube sunk 0.05 into a unit cube's top",
       {CVector(0, 0.85f, 0), CVector(0.4f, 0.4f, 0.4f), none, 0},
       {CVector(0, 0, 0), CVector(0.5f, 0.5f, 0.5f), none, 0},
       1, 4, CVector(0, 1, 0), 0.05f,
       {CVector(0.4f, 0.5f, 0.4f), CVector(-0.4f, 0.5f, 0.4f), CVector(0.4f, 0.5f, -0.4f), CVector(-0.4f, 0.5f, -0.4f)}},
      {"stacked cubes: the centre line ties a face and loses by its bias",
       {CVector(0, 0.9f, 0), CVector(0.5f, 0.5f, 0.5f), none, 0},
       {CVector(0, 0, 0), CVector(0.5f, 0.5f, 0.5f), none, 0},
       1, 4, CVector(0, 1, 0), 0.1f,
       {CVector(0.5f, 0.5f, 0.5f), CVector(-0.5f, 0.5f, 0.5f), CVector(0.5f, 0.5f, -0.5f), CVector(-0.5f, 0.5f, -0.5f)}},
      {"corner 11 deep into a large block",
       {CVector(0, 15 * r3 - 11, 0), CVector(15, 15, 15), diagAxis, diagAngle},
       {CVector(0, -50, 0), CVector(50, 50, 50), none, 0},
       1, 1, CVector(0, 1, 0), 11.0f,
       {CVector(0, -11, 0)}},
      {"ridges crossing at right angles, 0.2 deep",
       {CVector(0, r2 - 0.2f, 0), CVector(0.5f, 0.5f, 0.5f), CVector(0, 0, 1), 0.78539816f},
       {CVector(0, 0, 0), CVector(0.5f, 0.5f, 0.5f), CVector(1, 0, 0), 0.78539816f},
       1, 1, CVector(0, 1, 0), 0.2f,
       {CVector(0, 0.5f * r2 - 0.1f, 0)}},
      {"apart by 0.01", {CVector(0, 1.01f, 0), CVector(0.5f, 0.5f, 0.5f), none, 0},
       {CVector(0, 0, 0), CVector(0.5f, 0.5f, 0.5f), none, 0}, 0, 0, CVector(0, 0, 0), 0.0f, {}},
  };
  for (const SHullPairCase& c : cases) {
    CVector rowsA[3], rowsB[3];
    convexTestAxisAngle(c.a.axis, c.a.angle, rowsA);
    convexTestAxisAngle(c.b.axis, c.b.angle, rowsB);
    SConvexTestHull A(c.a.centre, c.a.half, rowsA);
    SConvexTestHull B(c.b.centre, c.b.half, rowsB);
    const SCollisionBox box = convexTestBox(c.b.centre, c.b.half, rowsB);
    for (int form = 0; form < 2; ++form) {
      reset();
      const char* formName = form == 0 ? " (hull)" : " (box)";
      const int got = form == 0 ? m_query.convexHullPenetrateConvexHull(A.hull, B.hull)
                                : m_query.convexHullPenetrateBox(A.hull, box);
      EXPECT_EQ(got, c.result) << c.name << formName;
      ASSERT_EQ(m_query.getResultCount(), c.contacts) << c.name << formName;
      for (int i = 0; i < c.contacts; ++i) {
        EXPECT_LT((m_results[i].m_vecNormal - c.normal).length(), 1e-4f) << c.name << formName;
        EXPECT_NEAR(m_results[i].m_fDepth, c.depth, 2e-3f) << c.name << formName;
        EXPECT_TRUE(hullPairHasPoint(m_results, c.contacts, c.points[i], c.normal, c.depth))
            << c.name << formName << " misses point " << i;
      }
    }
  }
}

TEST_F(ConvexHullPairTests, SameCentresSkipTheFacesAndTakeAnEdgePair) {
  // Without a direction between the centres neither the centre line nor a facing face
  // applies; the edge pairs still find how far the inner cube must move to leave.
  SConvexTestHull A(CVector(0, 0, 0), CVector(0.3f, 0.3f, 0.3f));
  SConvexTestHull B(CVector(0, 0, 0), CVector(0.5f, 0.5f, 0.5f));
  ASSERT_EQ(m_query.convexHullPenetrateConvexHull(A.hull, B.hull), 1);
  ASSERT_GT(m_query.getResultCount(), 0);
  for (int i = 0; i < m_query.getResultCount(); ++i) EXPECT_NEAR(m_results[i].m_fDepth, 0.8f, 1e-4f);
}

TEST_F(ConvexHullPairTests, EdgeReportersKeepTheirTolerances) {
  SConvexTestCube cube(CVector(0, 0, 0), 1.0f);
  ASSERT_TRUE(cube.hull.readyFaces());
  const int top = 3;  // +y
  // Hull form: an end 0.005 above the face still touches, with depth 0.
  EXPECT_EQ(m_query.chClipEdgeReportResults(CVector(-0.2f, 0.505f, 0), CVector(0.2f, 0.45f, 0), top, cube.hull,
                                            CVector(0, -1, 0), 0.05f),
            1);
  ASSERT_EQ(m_query.getResultCount(), 2);
  EXPECT_FLOAT_EQ(m_results[0].m_fDepth, 0.0f);
  EXPECT_NEAR(m_results[1].m_fDepth, 0.05f, 1e-5f);
  // Ends closer than 0.01 give the deeper one only; a face number out of range nothing.
  reset();
  EXPECT_EQ(m_query.chClipEdgeReportResults(CVector(0, 0.45f, 0), CVector(0.005f, 0.445f, 0), top, cube.hull,
                                            CVector(0, -1, 0), 0.05f),
            1);
  ASSERT_EQ(m_query.getResultCount(), 1);
  EXPECT_NEAR(m_results[0].m_fDepth, 0.055f, 1e-5f);
  reset();
  EXPECT_EQ(m_query.chClipEdgeReportResults(CVector(0, 0.45f, 0), CVector(0.2f, 0.45f, 0), 6, cube.hull,
                                            CVector(0, -1, 0), 0.05f),
            0);
  // Box form: the segment cut by the side slabs, ends on or below the face offered.
  const SCollisionBox box = convexTestBox(CVector(0, 0, 0), CVector(0.5f, 0.5f, 0.5f));
  reset();
  EXPECT_EQ(m_query.chClipEdgeReportResults(CVector(-2, 0.4f, 0), CVector(2, 0.6f, 0), box, 3, CVector(0, 1, 0), 0.1f),
            1);
  ASSERT_EQ(m_query.getResultCount(), 1) << "the end above the face is not offered";
  EXPECT_NEAR(m_results[0].m_vecPoint.x, -0.5f, 1e-5f) << "cut by the x slab";
  EXPECT_NEAR(m_results[0].m_fDepth, 0.025f, 1e-5f);
  EXPECT_EQ(m_query.chClipEdgeReportResults(CVector(0, 0.4f, 0), CVector(0.2f, 0.4f, 0), box, 7, CVector(0, 1, 0),
                                            0.1f),
            0);
}

TEST_F(ConvexHullPairTests, HullsNamingMissingVerticesAndTooManyEdgesAreRefused) {
  SConvexTestCube a(CVector(0, 0.9f, 0), 1.0f);
  SConvexTestCube b(CVector(0, 0, 0), 1.0f);
  const SCollisionBox box = convexTestBox(CVector(0, 0, 0), CVector(0.5f, 0.5f, 0.5f));
  ASSERT_EQ(m_query.convexHullPenetrateConvexHull(a.hull, b.hull), 1);

  // A face index beyond the vertices: every test refuses the hull without reading there.
  b.faces[2][1] = 40;
  b.finish();
  reset();
  EXPECT_EQ(m_query.convexHullPenetrateConvexHull(a.hull, b.hull), 0);
  EXPECT_EQ(m_query.convexHullPenetrateConvexHull(b.hull, a.hull), 0);
  EXPECT_EQ(m_query.convexHullPenetrateBox(b.hull, box), 0);
  SCollisionSphere sphere{};
  const float centre[3] = {0, 0.6f, 0};
  sphere.setup(centre, 0.2f);
  EXPECT_EQ(m_query.convexHullPenetrateSphere(b.hull, sphere), 0);
  EXPECT_EQ(m_query.convexHullPenetratePlane(b.hull, CVector(0, 1, 0), 0.1f), 0);
  const SCollisionTri floor = [] {
    SCollisionTri t{};
    t.m_vecP0 = CVector(-10, -0.45f, -10);
    t.m_vecP1 = CVector(-10, -0.45f, 20);
    t.m_vecP2 = CVector(20, -0.45f, -10);
    t.computeNormal();
    t.m_nFlags = 0x3F;
    return t;
  }();
  EXPECT_EQ(m_query.convexHullPenetrateTriangle(b.hull, floor), 0);
  EXPECT_EQ(m_query.getResultCount(), 0);
  EXPECT_FALSE(b.hull.m_bIndicesValid);

  // An edge naming a missing vertex.
  b.faces[2][1] = 1;
  b.edges[5].m_nSecond = 8;
  b.finish();
  EXPECT_EQ(m_query.convexHullPenetrateBox(b.hull, box), 0);
  b.edges[5].m_nSecond = 7;
  b.finish();
  EXPECT_EQ(m_query.convexHullPenetrateTriangle(b.hull, floor), 1) << "mended, it collides again";

  // More edges than the working array holds: the second hull is refused, the first may
  // have them.
  SConvexTestCube many(CVector(0, 0, 0), 1.0f);
  for (int e = 12; e < CCollisionInfo::kMaxHullEdges + 1; ++e) many.edges[e] = many.edges[e % 12];
  many.edgeCount = CCollisionInfo::kMaxHullEdges + 1;
  many.finish();
  reset();
  EXPECT_EQ(m_query.convexHullPenetrateConvexHull(a.hull, many.hull), 0);
  EXPECT_EQ(m_query.getResultCount(), 0);
  EXPECT_EQ(m_query.convexHullPenetrateConvexHull(many.hull, a.hull), 1);
}

namespace {

// One seeded shape: a turned cuboid or prism.
std::unique_ptr<SConvexTestHull> hullPairRandomShape(std::mt19937& rng, const CVector& centre, bool cuboid,
                                                     CVector* rowsOut) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> size(0.3f, 1.2f);
  std::uniform_int_distribution<int> sides(3, 9);
  const float ax = unit(rng);
  const float ay = unit(rng);
  const float az = unit(rng);
  const float angle = 3.14159265f * unit(rng);
  CVector axis(ax, ay, az);
  if (axis.length() < 1e-3f) axis = CVector(0, 1, 0);
  axis = axis * (1.0f / axis.length());
  convexTestAxisAngle(axis, angle, rowsOut);
  const float hx = size(rng);
  const float hy = size(rng);
  const float hz = size(rng);
  if (cuboid) return std::make_unique<SConvexTestHull>(centre, CVector(hx, hy, hz), rowsOut);
  const int n = sides(rng);
  return std::make_unique<SConvexTestHull>(n, hx, hy, centre, rowsOut);
}

}  // namespace

TEST_F(ConvexHullPairTests, SeededPairsAgainstTheExactDepth) {
  std::mt19937 rng(124);
  std::uniform_real_distribution<float> offset(-1.6f, 1.6f);
  int overlapping = 0, agreed = 0;
  for (int i = 0; i < 400; ++i) {
    CVector rowsA[3], rowsB[3];
    const float ox = offset(rng);
    const float oy = offset(rng);
    const float oz = offset(rng);
    const bool boxForm = i % 2 == 1;
    auto A = hullPairRandomShape(rng, CVector(ox, oy, oz), i % 3 != 0, rowsA);
    auto B = hullPairRandomShape(rng, CVector(0, 0, 0), boxForm || i % 5 != 0, rowsB);
    CVector normal;
    const float depth = convexTestBruteDepth(A->hull, B->hull, normal);
    // The second-best direction decides whether the normal is well defined.
    reset();
    SCollisionBox box{};
    int got;
    if (boxForm) {
      // B is a cuboid: the same shape as a box record.
      const CVector h = B->vertices[7] - B->centre;
      box = convexTestBox(B->centre, CVector(h * convexTestTurn(rowsB, CVector(1, 0, 0)),
                                             h * convexTestTurn(rowsB, CVector(0, 1, 0)),
                                             h * convexTestTurn(rowsB, CVector(0, 0, 1))),
                          rowsB);
      got = m_query.convexHullPenetrateBox(A->hull, box);
    } else {
      got = m_query.convexHullPenetrateConvexHull(A->hull, B->hull);
    }
    if (std::fabs(depth) < 2e-3f) continue;  // touching: either answer holds
    if (depth < 0.0f) {
      EXPECT_EQ(got, 0) << i << " apart by " << -depth;
      EXPECT_EQ(m_query.getResultCount(), 0) << i;
      continue;
    }
    ++overlapping;
    if (got == 0) continue;  // no axis beat the biased centre line: counted below
    ++agreed;
    ASSERT_GT(m_query.getResultCount(), 0) << i;
    float deepest = 0.0f;
    for (int k = 0; k < m_query.getResultCount(); ++k) {
      const SCollisionResult& r = m_results[k];
      deepest = std::fmax(deepest, r.m_fDepth);
      // A clipped face a little off the axis holds points a little deeper than the axis.
      EXPECT_LE(r.m_fDepth, depth + 0.01f + 0.01f * depth) << i << " no contact is deeper than the pair";
      EXPECT_NEAR(r.m_vecNormal.length(), 1.0f, 1e-4f) << i;
      // Moving A along the normal by the depth separates the pair.
      EXPECT_LT(convexTestDepthAlong(A->hull, B->hull, r.m_vecNormal), depth + 2e-3f) << i << " normal";
      // Every point lies where the shapes meet, within the depth.
      EXPECT_LT(convexTestOutside(A->hull, r.m_vecPoint), depth + 0.02f) << i << " point off A";
      EXPECT_LT(convexTestOutside(B->hull, r.m_vecPoint), depth + 0.02f) << i << " point off B";
    }
    EXPECT_NEAR(deepest, depth, 0.02f + 0.02f * depth) << i << (boxForm ? " box" : " hull");
  }
  EXPECT_GT(overlapping, 100);
  EXPECT_EQ(agreed, overlapping) << "overlapping pairs that gave no contacts";
}

TEST_F(ConvexHullPairTests, SixteenSidedFacesClipWithinTheList) {
  // Two 16-sided prisms stacked with their caps turned half a side apart: the clipped cap
  // would have 32 corners, more than a point list holds. The clip keeps a subset that still
  // spans the cap, and the second prism's 48 edges are the most the test takes.
  CVector turned[3];
  convexTestAxisAngle(CVector(1, 0, 0), -1.5707963f, turned);  // local z onto +y
  CVector half[3];
  convexTestAxisAngle(CVector(0, 1, 0), 3.14159265f / 16.0f, half);
  CVector both[3];
  for (int r = 0; r < 3; ++r)
    both[r] = CVector(half[r] * CVector(turned[0].x, turned[1].x, turned[2].x),
                      half[r] * CVector(turned[0].y, turned[1].y, turned[2].y),
                      half[r] * CVector(turned[0].z, turned[1].z, turned[2].z));
  SConvexTestHull top(16, 1.0f, 0.5f, CVector(0, 0.95f, 0), both);
  SConvexTestHull bottom(16, 1.0f, 0.5f, CVector(0, 0, 0), turned);
  ASSERT_EQ(bottom.edgeCount, CCollisionInfo::kMaxHullEdges);
  ASSERT_EQ(m_query.convexHullPenetrateConvexHull(top.hull, bottom.hull), 1);
  ASSERT_GT(m_query.getResultCount(), 2);
  for (int i = 0; i < m_query.getResultCount(); ++i) {
    EXPECT_NEAR(m_results[i].m_vecNormal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(m_results[i].m_fDepth, 0.05f, 1e-3f);
    EXPECT_LT(m_results[i].m_vecPoint.x * m_results[i].m_vecPoint.x + m_results[i].m_vecPoint.z * m_results[i].m_vecPoint.z,
              1.0001f);
  }
}
