// The clipping toolkit as a table of lists and planes, its masks, the projections, the
// axis configurations and the moving separating-axis step.
#include "collision/CollideUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <initializer_list>

namespace {

SCollidePointList utilsList(std::initializer_list<CVector> points) {
  SCollidePointList list;
  list.count = 0;
  for (const CVector& p : points) {
    list.points[list.count] = p;
    list.normals[list.count] = CVector(0, 0, static_cast<float>(list.count));  // tags the source point
    ++list.count;
  }
  return list;
}

SEdgeTri utilsTri(const CVector& a, const CVector& b, const CVector& c, uint32_t flags) {
  SEdgeTri tri;
  tri.m_vecP0 = a;
  tri.m_vecP1 = b;
  tri.m_vecP2 = c;
  tri.computeNormal();
  tri.m_nFlags = flags;
  tri.computeEdges();
  return tri;
}

}  // namespace

TEST(CollideUtils, ClipPolygonByPlaneTable) {
  const float xUp[3] = {1, 0, 0};  // keeps x >= d
  struct Expected {
    CVector p;
    float normalTag;
  };
  struct {
    const char* name;
    SCollidePointList list;
    float d;
    std::initializer_list<Expected> out;
  } const cases[] = {
      {"empty stays empty", utilsList({}), 0.0f, {}},
      {"a point inside is kept", utilsList({CVector(1, 0, 0)}), 0.5f, {{CVector(1, 0, 0), 0}}},
      {"a point on the plane is kept", utilsList({CVector(1, 0, 0)}), 1.0f, {{CVector(1, 0, 0), 0}}},
      {"a point just within the tolerance is kept", utilsList({CVector(99.99999f, 0, 0)}), 100.0f,
       {{CVector(99.99999f, 0, 0), 0}}},
      {"a point beyond the tolerance is removed", utilsList({CVector(99.99f, 0, 0)}), 100.0f, {}},
      {"segment: the outside end moves onto the plane, keeping its normal",
       utilsList({CVector(-1, 0, 0), CVector(3, 0, 0)}), 1.0f, {{CVector(1, 0, 0), 0}, {CVector(3, 0, 0), 1}}},
      {"segment wholly outside", utilsList({CVector(-1, 0, 0), CVector(-3, 0, 0)}), 1.0f, {}},
      {"triangle with two corners on the plane and the third outside gives four points",
       utilsList({CVector(0, 0, 0), CVector(0, 1, 0), CVector(-1, 0, 0)}), 0.0f,
       {{CVector(0, 0, 0), 0}, {CVector(0, 1, 0), 1}, {CVector(0, 1, 0), 2}, {CVector(0, 0, 0), 0}}},
      {"triangle with two corners on the plane and the third inside is unchanged",
       utilsList({CVector(0, 0, 0), CVector(0, 1, 0), CVector(1, 0, 0)}), 0.0f,
       {{CVector(0, 0, 0), 0}, {CVector(0, 1, 0), 1}, {CVector(1, 0, 0), 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SCollidePointList list = c.list;
    clipPolyPln(list, xUp, c.d);
    ASSERT_EQ(list.count, static_cast<int>(c.out.size()));
    int i = 0;
    for (const Expected& e : c.out) {
      EXPECT_NEAR(list.points[i].x, e.p.x, 1e-6f);
      EXPECT_NEAR(list.points[i].y, e.p.y, 1e-6f);
      EXPECT_EQ(list.normals[i].z, e.normalTag);
      ++i;
    }
  }
}

TEST(CollideUtils, ASquareWithACornerCutOffBecomesAFiveGon) {
  // Corners 0..3 counter-clockwise; the plane x + y <= 1.5 cuts off corner 2 at (1, 1).
  SCollidePointList list = utilsList({CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)});
  const float n[3] = {-1, -1, 0};
  clipPolyPln(list, n, -1.5f);
  ASSERT_EQ(list.count, 5);
  const CVector expected[5] = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 0.5f, 0), CVector(0.5f, 1, 0),
                               CVector(0, 1, 0)};
  const float tags[5] = {0, 1, 2, 3, 3};  // a crossing takes the normal of its edge's end
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(list.points[i].x, expected[i].x, 1e-6f) << i;
    EXPECT_NEAR(list.points[i].y, expected[i].y, 1e-6f) << i;
    EXPECT_EQ(list.normals[i].z, tags[i]) << i;
  }
}

TEST(CollideUtils, MaskAwareClipMarksPointsMadeByInactiveEdges) {
  const float n[3] = {1, 0, 0};
  for (bool edgeFlag : {false, true}) {
    SCOPED_TRACE(edgeFlag ? "active edge" : "inactive edge");
    SCollidePointListValid seg;
    static_cast<SCollidePointList&>(seg) = utilsList({CVector(-1, 0, 0), CVector(3, 0, 0)});
    seg.cutMask = 0x2;  // the kept end arrives marked and stays so
    clipPolyPlnValid(seg, n, 1.0f, edgeFlag);
    ASSERT_EQ(seg.count, 2);
    EXPECT_EQ(seg.cutMask, edgeFlag ? 0x2u : 0x3u);

    SCollidePointListValid square;
    static_cast<SCollidePointList&>(square) =
        utilsList({CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 2, 0), CVector(0, 2, 0)});
    square.cutMask = 0x3;  // corner 0 is cut off with its bit; corner 1 keeps its bit at position 1
    clipPolyPlnValid(square, n, 1.0f, edgeFlag);
    ASSERT_EQ(square.count, 4);  // crossing, 1, 2, crossing
    EXPECT_NEAR(square.points[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(square.points[3].x, 1.0f, 1e-6f);
    EXPECT_EQ(square.cutMask, edgeFlag ? 0x2u : 0xBu);
  }
}

TEST(CollideUtils, ClipTriValidMarksOnlyTheCutsOfClearEdges) {
  // Triangle in the z = 0 plane facing +z; edge 0 along y = 0 is inactive.
  const SEdgeTri tri = utilsTri(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0), kTriEdge1 | kTriEdge2);
  SCollidePointListValid seg;
  static_cast<SCollidePointList&>(seg) = utilsList({CVector(1, -1, 0), CVector(1, 1, 0)});
  seg.cutMask = 0;
  clipTriValid(seg, tri);
  ASSERT_EQ(seg.count, 2);
  EXPECT_NEAR(seg.points[0].y, 0.0f, 1e-6f);
  EXPECT_EQ(seg.cutMask, 0x1u);
  SCollidePointListValid across;
  static_cast<SCollidePointList&>(across) = utilsList({CVector(-1, 1, 0), CVector(1, 1, 0)});
  across.cutMask = 0;
  clipTriValid(across, tri);  // cut by active edge 2
  ASSERT_EQ(across.count, 2);
  EXPECT_EQ(across.cutMask, 0u);
}

TEST(CollideUtils, TheLargestClipStaysWithinTheList) {
  // A twenty-gon clipped by a plane through two of its edges: 21 points would be made; the
  // list keeps twenty of them, all on or inside the plane.
  SCollidePointList list;
  list.count = SCollidePointList::kMaxPoints;
  for (int i = 0; i < list.count; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(list.count);
    list.points[i] = CVector(std::cos(a), std::sin(a), 0);
    list.normals[i] = CVector(0, 0, 1);
  }
  // x >= cos(pi / 20) * 0.999 ... cuts only corner 0 off: one out, two crossings in.
  const float n[3] = {-1, 0, 0};
  clipPolyPln(list, n, -0.99f);
  EXPECT_EQ(list.count, SCollidePointList::kMaxPoints);
  for (int i = 0; i < list.count; ++i) EXPECT_LE(list.points[i].x, 0.99f + 1e-6f);
  SCollidePointList junk = utilsList({CVector(1, 0, 0)});
  junk.count = 1000;  // a count beyond the capacity is read as the capacity
  clipPolyPln(junk, n, -1e9f);
  EXPECT_LE(junk.count, SCollidePointList::kMaxPoints);
}

TEST(CollideUtils, RectBoxAndTriangleClips) {
  SCollidePointList list = utilsList({CVector(-2, 0.5f, 0), CVector(2, 0.5f, 0)});
  SBaseRect rect{CVector(0, 0, 0), CVector(1, 0, 0), CVector(1, 1, 0), CVector(0, 1, 0)};
  clipRect(list, rect);
  ASSERT_EQ(list.count, 2);
  EXPECT_NEAR(list.points[0].x, 0.0f, 1e-6f);
  EXPECT_NEAR(list.points[1].x, 1.0f, 1e-6f);

  SBaseBox box{CVector(1, 0, 0), 1.0f, CVector(0, 1, 0), 2.0f, CVector(0, 0, 1), 3.0f, CVector(0, 0, 0)};
  SCollidePointList seg = utilsList({CVector(-5, -5, 9), CVector(5, 5, 9)});
  clipBoxFace2(seg, box, 2);  // the slabs of x and y only: z is free
  ASSERT_EQ(seg.count, 2);
  EXPECT_NEAR(seg.points[0].x, -1.0f, 1e-5f);
  EXPECT_NEAR(seg.points[1].x, 1.0f, 1e-5f);

  const SEdgeTri tri = utilsTri(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0), 0x3F);
  SCollidePointList far = utilsList({CVector(5, 5, 0), CVector(6, 5, 0)});
  clipTri(far, tri);
  EXPECT_EQ(far.count, 0);
}

TEST(CollideUtils, ProjectionsOfTrianglesBoxesAndTubes) {
  const SEdgeTri tri = utilsTri(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0), 0);
  const float axis[3] = {1, 1, 0};
  float lo, hi;
  projectTri(tri, axis, lo, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(hi, 4.0f);
  SBaseBox box{CVector(1, 0, 0), 1.0f, CVector(0, 1, 0), 2.0f, CVector(0, 0, 1), 3.0f, CVector(10, 0, 0)};
  projectBoxMin(box, CVector(1, 1, 0), lo);
  projectBoxMax(box, CVector(1, 1, 0), hi);
  EXPECT_EQ(lo, 7.0f);
  EXPECT_EQ(hi, 13.0f);
  SBaseTube tube{CVector(0, 0, 0), 0.5f, CVector(0, 2, 0)};
  const float across[3] = {1, 0, 0}, along[3] = {0, 1, 0};
  projectTube(tube, across, lo, hi);
  EXPECT_FLOAT_EQ(lo, -0.5f);
  EXPECT_FLOAT_EQ(hi, 0.5f);
  projectTube(tube, along, lo, hi);  // flat ends: no radius along the axis
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 2.0f);
  SBaseTube point{CVector(0, 0, 0), 0.5f, CVector(0, 0, 0)};
  projectTube(point, along, lo, hi);
  EXPECT_GT(lo, hi);  // empty: it overlaps nothing
}

TEST(CollideUtils, TriangleAndBoxConfigurations) {
  SContactConfig cfg;
  const SEdgeTri flat = utilsTri(CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0), 0);
  const float z[3] = {0, 0, 1};
  getTriConfig(cfg, flat, z);
  EXPECT_EQ(cfg.kind, SContactConfig::kTriFace);
  const SEdgeTri slope = utilsTri(CVector(0, 0, 0), CVector(0.005f, 1, 0), CVector(1, 0, 5), 0);
  const float x[3] = {1, 0, 0};
  getTriConfig(cfg, slope, x);
  EXPECT_EQ(cfg.kind, SContactConfig::kTriMinEdge);
  EXPECT_EQ(cfg.index[2], 2);
  const float y[3] = {0, 1, 0};
  getTriConfig(cfg, slope, y);  // corners at 0, 1 and 0: two at the minimum
  EXPECT_EQ(cfg.kind, SContactConfig::kTriMinEdge);

  SBaseBox box{CVector(1, 0, 0), 1.0f, CVector(0, 1, 0), 1.0f, CVector(0, 0, 1), 1.0f, CVector(0, 0, 0)};
  getBoxConfig(cfg, box, z);
  EXPECT_EQ(cfg.kind, SContactConfig::kBoxFace);
  const int faces[8] = {0, 1, 3, 2, 6, 7, 5, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cfg.index[i], faces[i]) << i;
  EXPECT_EQ(cfg.min, -1.0f);
  EXPECT_EQ(cfg.max, 1.0f);
  const float diagonal[3] = {1, 1, 1};
  getBoxConfig(cfg, box, diagonal);
  EXPECT_EQ(cfg.kind, SContactConfig::kBoxVertex);
  EXPECT_EQ(cfg.index[0], 0);
  EXPECT_EQ(cfg.index[7], 7);
  const float xy[3] = {1, 1, 0};
  getBoxConfig(cfg, box, xy);
  EXPECT_EQ(cfg.kind, SContactConfig::kBoxEdge);
  EXPECT_EQ(cfg.index[0], 0);
  EXPECT_EQ(cfg.index[1], 4);
  EXPECT_EQ(cfg.index[6], 3);
  EXPECT_EQ(cfg.index[7], 7);
}

TEST(CollideUtils, MovingAxisStep) {
  const float axis[3] = {1, 0, 0};
  SContactConfig u{}, v{};
  u.min = 0, u.max = 1;
  v.min = -3, v.max = -2;  // V below U
  SPrimPrimAS state{};
  state.side = 2;
  state.tFirst = 0;
  state.tLast = FLT_MAX;
  const float away[3] = {-1, 0, 0}, toward[3] = {4, 0, 0};
  EXPECT_FALSE(axisFind(state, away, axis, u, v, 1.0f));
  EXPECT_TRUE(axisFind(state, toward, axis, u, v, 1.0f));
  EXPECT_EQ(state.side, 0);
  EXPECT_FLOAT_EQ(state.tFirst, 0.5f);
  EXPECT_FLOAT_EQ(state.tLast, 1.0f);
  const float slow[3] = {1, 0, 0};
  state.tFirst = 0, state.tLast = FLT_MAX, state.side = 2;
  EXPECT_FALSE(axisFind(state, slow, axis, u, v, 1.0f));  // contact only at t = 2

  v.min = -1, v.max = 0;  // touching at time 0: the overlap branch, tFirst unchanged
  state.tFirst = 0, state.tLast = FLT_MAX, state.side = 2;
  EXPECT_TRUE(axisFind(state, toward, axis, u, v, 1.0f));
  EXPECT_EQ(state.side, 2);
  EXPECT_EQ(state.tFirst, 0.0f);

  float tFirst = 0, tLast = FLT_MAX;
  const float zero[3] = {0, 0, 0};
  // A zero axis projects both shapes to 0: it never separates them.
  EXPECT_TRUE(axisTest(tFirst, tLast, zero, toward, 0, 0, 0, 0, 1.0f));
}

namespace {

// One square hull face in y = 0 with its outward normal +y, x and z from 0 to 1.
class UtilsHullFace : public ::testing::Test {
 protected:
  void SetUp() override {
    m_hull.constructorConvexHull();
    m_hull.setupConvexHull(CVector(0.5f, 0, 0.5f), m_aVertices, 4, m_aFaces, 1, nullptr, 0);
    m_hull.setupConvexHullFaces();
  }
  void TearDown() override { m_hull.destructorConvexHull(); }

  CVector m_aVertices[4] = {CVector(0, 0, 0), CVector(0, 0, 1), CVector(1, 0, 1), CVector(1, 0, 0)};
  uint8_t m_aFaces[1][16] = {{0, 1, 2, 3, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
  SCollisionConvexHull m_hull;
};

}  // namespace

TEST_F(UtilsHullFace, ClipsToThePrismOverTheFace) {
  ASSERT_EQ(m_hull.m_pPlanes[0].m_vecNormal, CVector(0, 1, 0));
  SCollidePointList list = utilsList({CVector(-1, 0.5f, 0.5f), CVector(2, 0.5f, 0.5f)});
  clipChFace(list, m_hull.m_pPlanes[0], m_hull.m_pFaces[0], m_hull);
  ASSERT_EQ(list.count, 2);
  EXPECT_NEAR(std::fmin(list.points[0].x, list.points[1].x), 0.0f, 1e-6f);
  EXPECT_NEAR(std::fmax(list.points[0].x, list.points[1].x), 1.0f, 1e-6f);

  // The flag form: a triangle edge across the face takes the edge's flag at both cut ends.
  SCollisionTri tri{};
  tri.m_vecP0 = CVector(-1, 0, 0.5f);
  tri.m_vecP1 = CVector(2, 0, 0.5f);
  tri.m_vecP2 = CVector(0, 0, 3);
  tri.m_nFlags = kTriVert0 | kTriVert1;  // corners active, edge 0 not
  CVector p = tri.m_vecP0, q = tri.m_vecP1;
  bool pFlag = false, qFlag = false;
  ASSERT_EQ(clipChSegment(p, q, pFlag, qFlag, tri, 0, 0, m_hull), 1);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(q.x, 1.0f, 1e-6f);
  EXPECT_FALSE(pFlag);
  EXPECT_FALSE(qFlag);
  // Both ends outside one face edge: 0, both flags cleared.
  tri.m_vecP0 = CVector(0.2f, 0, 2);
  tri.m_vecP1 = CVector(0.8f, 0, 2);
  p = tri.m_vecP0, q = tri.m_vecP1;
  EXPECT_EQ(clipChSegment(p, q, pFlag, qFlag, tri, 0, 0, m_hull), 0);
  EXPECT_FALSE(pFlag || qFlag);
  // Inside: the corners' own flags.
  tri.m_vecP0 = CVector(0.2f, 0, 0.5f);
  tri.m_vecP1 = CVector(0.8f, 0, 0.5f);
  p = tri.m_vecP0, q = tri.m_vecP1;
  EXPECT_EQ(clipChSegment(p, q, pFlag, qFlag, tri, 0, 0, m_hull), 1);
  EXPECT_TRUE(pFlag && qFlag);

  // The tolerance form keeps points up to 0.01 outside an edge plane.
  CVector a(0.2f, 0, -0.005f), b(0.8f, 0, -0.005f);
  EXPECT_EQ(clipChSegment(a, b, 0, m_hull), 1);
  a = CVector(0.2f, 0, -0.02f), b = CVector(0.8f, 0, -0.02f);
  EXPECT_EQ(clipChSegment(a, b, 0, m_hull), 0);
}
