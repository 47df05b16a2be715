// The convex hull against triangles: resting, deep and separated cubes as one table, the
// inactive-edge rule of clipped faces, refused face lists, and the fixed choice of the
// segment distance for parallel segments against brute force.
#include "collision/CollideConvex.h"
#include "collision/CollisionInfo.h"
#include "tests/collision/CollideSweepFrame.h"
#include "tests/collision/ConvexTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Checks hull contacts against a triangle through the full query, then calls the face and edge
// clipping steps directly with small inputs. The last test checks the segment distance on its own
// against a dense grid of points. The fixture's query and result list gather the contacts, and a
// test that makes a second independent query calls SetUp again to empty them.
class ConvexTriTests : public ::testing::Test {
 protected:
  void SetUp() override {
    m_query.setDefaults();
    m_query.setResultList(m_results, 0, 12);
  }
  CCollisionInfo m_query;
  SCollisionResult m_results[12];
};

// A floor triangle in y = 0 facing up whose centroid is the origin.
SCollisionTri convexFloor(float r, uint32_t flags) {
  // The corner coordinates cancel (-r - r + 2r = 0). The order of the corners sets the facing: (p1
  // - p0) x (p2 - p0) points along +y, and swapping two of them would turn the floor over.
  return sweepTri(CVector(-r, 0, -r), CVector(-r, 0, 2 * r), CVector(2 * r, 0, -r), flags);
}

}  // namespace

TEST_F(ConvexTriTests, CubesAgainstAFloorTriangle) {
  const float kRoot3 = std::sqrt(3.0f);
  struct {
    const char* name;
    CVector centre;
    float side;
    bool cornerDown;  // the diagonal turned onto the floor normal
    int result;
    int contacts;
    float depth;
  } const cases[] = {
      {"resting 0.1 deep", CVector(0, 0.4f, 0), 1.0f, false, 1, 4, 0.1f},
      {"centre in the plane", CVector(0, 0, 0), 1.0f, false, 0, 0, 0.0f},
      {"apart", CVector(0, 0.6f, 0), 1.0f, false, 0, 0, 0.0f},
      {"corner 11 deep", CVector(0, 15 * kRoot3 - 11, 0), 30.0f, true, 1, 1, 11.0f},
      {"corner 0.2 deep", CVector(0, 0.5f * kRoot3 - 0.2f, 0), 1.0f, true, 1, 1, 0.2f},
  };
  for (const auto& c : cases) {
    SetUp();
    CVector rows[3];
    if (c.cornerDown) convexTestRotation(CVector(-1, -1, -1) * (1.0f / kRoot3), CVector(0, -1, 0), rows);
    // The rows are filled only for the corner cases, so the others must pass null rather than the
    // unset array.
    SConvexTestCube cube(c.centre, c.side, c.cornerDown ? rows : nullptr);
    // Large enough that the triangle's edges stay far from even the cube of side 30, leaving only
    // the face to decide.
    const SCollisionTri floor = convexFloor(400.0f, 0x3F);
    EXPECT_EQ(m_query.convexHullPenetrateTriangle(cube.hull, floor), c.result) << c.name;
    ASSERT_EQ(m_query.getResultCount(), c.contacts) << c.name;
    for (int i = 0; i < c.contacts; ++i) {
      EXPECT_NEAR(m_results[i].m_vecNormal.y, 1.0f, 1e-5f) << c.name;
      EXPECT_NEAR(m_results[i].m_fDepth, c.depth, 1e-3f) << c.name;
      EXPECT_NEAR(m_results[i].m_vecPoint.y, -c.depth, 1e-3f) << c.name << " the hull's own point";
    }
  }
}

TEST_F(ConvexTriTests, ClippedFacePointsOnAnInactiveEdgeAreLeftOut) {
  // Edge 1 of the triangle (p1 to p2) runs along x + z = 1.5 across the cube's bottom face.
  const SCollisionTri active = sweepTri(CVector(-4, 0, -4), CVector(-4, 0, 5.5f), CVector(5.5f, 0, -4), 0x3F);
  SCollisionTri shared = active;
  shared.m_nFlags = 0x3F & ~kTriEdge1;
  SConvexTestCube cube(CVector(0.5f, 0.4f, 0.5f), 1.0f);
  ASSERT_EQ(m_query.convexHullPenetrateTriangle(cube.hull, active), 1);
  // The five clipped points; the contact gate keeps four that span them.
  ASSERT_EQ(m_query.getResultCount(), 4);
  bool onEdge = false;
  // Points made by the edge have x + z = 1.5 while the remaining corners reach 1 at most, so 1.49
  // tells them apart.
  for (int i = 0; i < 4; ++i) onEdge |= m_results[i].m_vecPoint.x + m_results[i].m_vecPoint.z > 1.49f;
  EXPECT_TRUE(onEdge) << "an active edge reports its clipped points";
  SetUp();
  ASSERT_EQ(m_query.convexHullPenetrateTriangle(cube.hull, shared), 1);
  ASSERT_EQ(m_query.getResultCount(), 3) << "the points made by the shared edge are left out";
  for (int i = 0; i < 3; ++i) EXPECT_LT(m_results[i].m_vecPoint.x + m_results[i].m_vecPoint.z, 1.01f);
}

TEST_F(ConvexTriTests, FaceListsBeyondTheHullAreRefused) {
  const CVector vertices[3] = {CVector(0, -0.1f, 0), CVector(1, -0.1f, 0), CVector(0, -0.1f, 1)};
  const SCollisionTri floor = convexFloor(10.0f, 0x3F);
  // Index 7 is past the three vertices passed with the list.
  const uint8_t outOfRange[16] = {0, 1, 7, 255};
  EXPECT_EQ(m_query.clipFaceReportResults(outOfRange, 3, vertices, 3, floor, floor.getNormal(), 0.1f), 0);
  const uint8_t ok[16] = {0, 1, 2, 255};
  // The indices are valid this time, but a count of 17 exceeds the 16 entries of the list.
  EXPECT_EQ(m_query.clipFaceReportResults(ok, 17, vertices, 3, floor, floor.getNormal(), 0.1f), 0);
  EXPECT_EQ(m_query.getResultCount(), 0);
  // The same list with its proper count goes through, which shows that the refusals came from the
  // bad index and the bad count.
  EXPECT_EQ(m_query.clipFaceReportResults(ok, 3, vertices, 3, floor, floor.getNormal(), 0.1f), 1);
  EXPECT_EQ(m_query.getResultCount(), 3);
}

TEST_F(ConvexTriTests, CloseClippedEdgeEndsGiveOneContact) {
  const SCollisionTri floor = convexFloor(10.0f, 0x3F);
  // The ends are 0.005 apart and both 0.1 below the floor, so they count as one contact, not two.
  EXPECT_EQ(m_query.chClipEdgeReportResults(CVector(1, -0.1f, 1), CVector(1.005f, -0.1f, 1), floor, CVector(0, 1, 0),
                                            0.1f),
            1);
  EXPECT_EQ(m_query.getResultCount(), 1);
  SetUp();
  EXPECT_EQ(m_query.chClipEdgeReportResults(CVector(1, 0.1f, 1), CVector(2, 0.2f, 1), floor, CVector(0, 1, 0), 0.1f),
            0)
      << "both ends above the plane";
}

TEST(SqDistSegmentSegment, ParallelPairAndBruteForce) {
  float s = -1.0f, t = -1.0f;
  // Each segment is a start point and a vector to its end. These two run side by side, so every s
  // = t gives the same distance; the fixed choice is the start of both.
  EXPECT_FLOAT_EQ(sqDistSegmentSegment(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0), CVector(1, 0, 0), &s, &t),
                  1.0f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(t, 0.0f);
  // Two segments of no length must not divide by zero, and the parameters may be left out by
  // passing null.
  EXPECT_EQ(sqDistSegmentSegment(CVector(2, 0, 0), kZeroVector, CVector(2, 0, 0), kZeroVector, nullptr, nullptr), 0.0f);
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
  for (int i = 0; i < 300; ++i) {
    float v[12];
    for (float& x : v) x = coord(rng);
    const CVector P(v[0], v[1], v[2]), U(v[3], v[4], v[5]), Q(v[6], v[7], v[8]);
    // Every third pair parallel, to exercise the fixed choice.
    const CVector V = i % 3 == 0 ? U * v[9] : CVector(v[9], v[10], v[11]);
    float best = 1e30f;
    for (int a = 0; a <= 200; ++a)
      for (int b = 0; b <= 200; ++b) {
        const float d = ((P + U * (a / 200.0f)) - (Q + V * (b / 200.0f))).lengthSq();
        if (d < best) best = d;
      }
    const float got = sqDistSegmentSegment(P, U, Q, V, &s, &t);
    // A grid point can never be nearer than the true minimum, so the result may not exceed the
    // grid's best beyond rounding. It may lie a little below it, because the minimum can fall
    // between grid points.
    EXPECT_LE(got, best + 1e-4f) << i;
    EXPECT_GE(got, best - 0.05f) << i;
    // The returned s and t must themselves give the returned distance, which also holds them to
    // account for parallel pairs, where many choices are equally near.
    EXPECT_NEAR(((P + U * s) - (Q + V * t)).lengthSq(), got, 1e-4f) << i;
  }
}
