// The convex hull record over a unit cube: face planes, point classification with its
// growing tolerance, edge and face searches, intervals and instancing.
#include "collision/ConvexHull.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every test starts from a fresh unit cube with one corner at the origin. The record points into
// the arrays it is given, so m_vertices, m_faces and m_edges must live as long as m_hull does.
class ConvexHull : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bits of the index are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z. Vertex 5
    // is therefore (1, 0, 1) and vertex 7 is (1, 1, 1).
    for (int i = 0; i < 8; ++i) m_vertices[i] = CVector(i & 1 ? 1.0f : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f);
    m_hull.constructorConvexHull();
    m_hull.setupConvexHull(CVector(0.5f, 0.5f, 0.5f), m_vertices, 8, m_faces, 6, m_edges, 3);
    m_hull.setupConvexHullFaces();
  }
  void TearDown() override { m_hull.destructorConvexHull(); }

  CVector m_vertices[8];
  // Counter-clockwise seen from outside: -x, +x, -y, +y, -z, +z.
  const uint8_t m_faces[6][16] = {
      {0, 4, 6, 2, 255}, {1, 3, 7, 5, 255}, {0, 1, 5, 4, 255}, {2, 6, 7, 3, 255}, {0, 2, 3, 1, 255}, {4, 5, 7, 6, 255},
  };
  // Three of the cube's twelve edges, all leaving vertex 0, along +x, +y and +z.
  const SCollisionConvexHull::SEdge m_edges[3] = {{0, 1}, {0, 2}, {0, 4}};
  SCollisionConvexHull m_hull;
};

TEST_F(ConvexHull, FacePlanesPointOutward) {
  ASSERT_TRUE(m_hull.m_bPlanesValid);
  const CVector normals[6] = {CVector(-1, 0, 0), CVector(1, 0, 0), CVector(0, -1, 0),
                              CVector(0, 1, 0),  CVector(0, 0, -1), CVector(0, 0, 1)};
  // Each distance is the normal times a point of the face: 1 for the +x face, and 0 for the -x
  // face, which passes through the origin.
  const float d[6] = {0, 1, 0, 1, 0, 1};
  for (int f = 0; f < 6; ++f) {
    EXPECT_EQ(m_hull.m_pPlanes[f].m_vecNormal, normals[f]) << f;
    EXPECT_FLOAT_EQ(m_hull.m_pPlanes[f].m_fD, d[f]) << f;
    EXPECT_EQ(m_hull.m_pPlanes[f].m_nCount, 4);
  }
  EXPECT_TRUE(m_hull.faceHasVert(1, 7));
  EXPECT_FALSE(m_hull.faceHasVert(1, 0));
  const uint8_t full[1][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7}};
  SCollisionConvexHull sixteen;
  sixteen.constructorConvexHull();
  sixteen.setupConvexHull(kZeroVector, m_vertices, 8, full, 1, m_edges, 3);
  EXPECT_EQ(sixteen.faceVertexCount(0), 16) << "a list without its end marker uses all 16";
}

TEST_F(ConvexHull, PointsInsideOnAndOutside) {
  struct {
    CVector p;
    int nResult;
  } const cases[] = {
      {CVector(0.5f, 0.5f, 0.5f), -1}, {CVector(1.005f, 0.5f, 0.5f), 0},
      {CVector(1.02f, 0.5f, 0.5f), 1}, {CVector(0.5f, -0.009f, 0.5f), 0},
  };
  // The result is -1 inside, 0 on the surface and 1 outside. With a tolerance of 0.01, a point
  // 0.005 past the +x face still lies on it, while one 0.02 past does not.
  for (const auto& c : cases) EXPECT_EQ(m_hull.containsPointCH(&c.p), c.nResult) << c.p.x << " " << c.p.y;
  // On a face and within its edges; off its plane or beyond an edge, not.
  const CVector onTop(0.5f, 1.0f, 0.5f), beside(1.5f, 1.0f, 0.5f), above(0.5f, 1.1f, 0.5f);
  EXPECT_TRUE(m_hull.m_pPlanes[3].containsPointCH(&onTop, m_faces[3], m_vertices));
  EXPECT_FALSE(m_hull.m_pPlanes[3].containsPointCH(&beside, m_faces[3], m_vertices));
  EXPECT_FALSE(m_hull.m_pPlanes[3].containsPointCH(&above, m_faces[3], m_vertices));
}

TEST_F(ConvexHull, TheToleranceGrowsFarFromTheOrigin) {
  CMatrix identity;
  identity.identity();
  for (float far : {10000.0f, 50000.0f}) {
    SCOPED_TRACE(far);
    SCollisionConvexHull moved;
    moved.constructorConvexHull();
    // The origin is subtracted from the vertices, so passing -far puts the cube between x = far
    // and x = far + 1.
    moved.instanceConvexHull(m_hull, CVector(-far, 0, 0), identity);
    EXPECT_TRUE(moved.m_bOwnsVertices);
    EXPECT_FALSE(moved.m_bPlanesValid);
    moved.setupConvexHullFaces();
    // 0.0117 beyond the +x face: outside under 0.01, on the surface under about 0.0121.
    const CVector p(far + 1.0117f, 0.5f, 0.5f);
    // Floats are 1/1024 apart near 10001 and 1/256 apart near 50001, and both grids round the
    // excess to 0.01171875. The two passes therefore differ in the tolerance, not in the distance
    // tested.
    EXPECT_EQ(moved.containsPointCH(&p), far > 20000.0f ? 0 : 1);
    moved.destructorConvexHull();
  }
}

TEST_F(ConvexHull, EdgesAndFacesBySearch) {
  EXPECT_EQ(m_hull.findEdgeVert(0, CVector(-2, 0, 0)), 1) << "antiparallel counts";
  EXPECT_EQ(m_hull.findEdgeVert(0, m_edges[2]), 4);
  const float oneDegree = 0.0174533f;
  // One degree off the x edge is already too far to count as parallel, and kFaceEnd is the answer
  // when no edge fits.
  EXPECT_EQ(m_hull.findEdgeVert(0, CVector(std::cos(oneDegree), std::sin(oneDegree), 0)),
            SCollisionConvexHull::kFaceEnd);
  float best = 0.0f;
  // Along the walk the edge 2-0 of the first face comes first among the perpendicular ones.
  EXPECT_EQ(m_hull.getEdgeVertPerp(0, CVector(1, 0, 0), best), 2);
  EXPECT_FLOAT_EQ(best, 1.0f);
  CVector normal;
  // For the direction -y the answer is face 3, whose normal is +y, and not face 2, whose normal
  // equals the direction.
  EXPECT_EQ(m_hull.mostParallelFace(CVector(0, -1, 0), best, &normal), 3);
  EXPECT_EQ(normal, CVector(0, 1, 0));
  int index = -1;
  EXPECT_FLOAT_EQ(m_hull.computeIntervalMaxVert(1, 1, 1, index), 3.0f);
  EXPECT_EQ(index, 7);
  // Vertices 1, 3, 5 and 7 all reach x = 1, so this pins down how a tie is settled.
  EXPECT_FLOAT_EQ(m_hull.computeIntervalMaxVert(1, 0, 0, index), 1.0f);
  EXPECT_EQ(index, 1) << "the first vertex reaching the extreme";
  EXPECT_FLOAT_EQ(m_hull.computeIntervalMinVert(0, 0, 1, index), 0.0f);
  EXPECT_EQ(index, 0);
  CBoundingBox3D box;
  m_hull.calcBoundingBox(box);
  EXPECT_EQ(box.max, CVector(1, 1, 1));
  EXPECT_EQ(box.min, CVector(0, 0, 0));
}

}  // namespace
