#include "core/math/BoundingBox3D.h"
#include "core/math/ConvexPolyhedron.h"
#include "core/math/MathUtil.h"

#include "tests/core/math/MathTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

typedef CWingedEdgeModel::SFace SFace;
typedef CWingedEdgeModel::SEdge SEdge;
typedef CWingedEdgeModel::SVert SVert;

using mathtest::kUnitBox;

struct SCounts {
  int nFaces = 0, nVerts = 0, nHalfEdges = 0;
};

// Checks that the model is closed: every ring is a consistent circular list of its own
// face, every half-edge has a twin running the other way, every vertex a ring uses is on
// the model's list and every listed vertex is used. Returns the counts.
SCounts checkClosed(const CWingedEdgeModel& model) {
  SCounts counts;
  std::set<const SVert*> listed, used;
  for (const SVert* v = model.getFirstVert(); v; v = v->poNext) {
    EXPECT_TRUE(listed.insert(v).second) << "vertex listed twice";
    ++counts.nVerts;
  }
  for (const SFace* f = model.getFirstFace(); f; f = f->poNext) {
    ++counts.nFaces;
    EXPECT_NE(f->poFirstEdge, nullptr) << "empty face left on the list";
    if (!f->poFirstEdge) continue;
    const SEdge* e = f->poFirstEdge;
    int n = 0;
    do {
      ++n;
      ++counts.nHalfEdges;
      EXPECT_EQ(e->poFace, f);
      EXPECT_EQ(e->poNext->poPrev, e);
      EXPECT_TRUE(listed.count(e->poVert)) << "ring uses a vertex the model does not list";
      used.insert(e->poVert);
      EXPECT_NE(e->poTwin, nullptr);
      if (e->poTwin) {
        EXPECT_EQ(e->poTwin->poTwin, e);
        EXPECT_EQ(e->poTwin->poVert, e->poNext->poVert);
        EXPECT_EQ(e->poTwin->poNext->poVert, e->poVert);
        EXPECT_NE(e->poTwin->poFace, f);
      }
      e = e->poNext;
    } while (e != f->poFirstEdge && n < 5000);
    EXPECT_GE(n, 3) << "face with fewer than three edges";
  }
  EXPECT_EQ(used.size(), listed.size()) << "isolated vertex";
  return counts;
}

// Closed and convex: every vertex lies behind or on every face's plane, every face's plane
// passes through its own vertices, and the Euler characteristic is that of a sphere.
void checkConvex(const CWingedEdgeModel& model, float fTolerance) {
  SCounts c = checkClosed(model);
  EXPECT_EQ(c.nVerts - c.nHalfEdges / 2 + c.nFaces, 2);
  for (const SFace* f = model.getFirstFace(); f; f = f->poNext) {
    EXPECT_NEAR(f->vecNormal.length(), 1.0f, 1e-4f);
    for (const SVert* v = model.getFirstVert(); v; v = v->poNext) {
      EXPECT_LE(f->vecNormal * v->vecPos - f->fDistance, fTolerance);
    }
    const SEdge* e = f->poFirstEdge;
    do {
      EXPECT_NEAR(f->vecNormal * e->poVert->vecPos, f->fDistance, fTolerance);
      e = e->poNext;
    } while (e != f->poFirstEdge);
  }
}

bool hasFace(const CWingedEdgeModel& model, const CVector& n, float d) {
  for (const SFace* f = model.getFirstFace(); f; f = f->poNext) {
    if ((f->vecNormal - n).length() < 1e-4f && std::fabs(f->fDistance - d) < 1e-4f) return true;
  }
  return false;
}

CBoundingBox3D boundsOf(const CWingedEdgeModel& model) {
  CBoundingBox3D box;
  box.setToEmpty();
  for (const SVert* v = model.getFirstVert(); v; v = v->poNext) box.add(v->vecPos);
  return box;
}

TEST(WingedEdgeModelTest, BoxHasEightVerticesSixQuadsAndOutwardPlanes) {
  CConvexPolyhedron box;
  box.setToBox(kUnitBox);
  SCounts c = checkClosed(box);
  EXPECT_EQ(c.nVerts, 8);
  EXPECT_EQ(c.nFaces, 6);
  EXPECT_EQ(c.nHalfEdges, 24);
  for (const SFace* f = box.getFirstFace(); f; f = f->poNext) {
    EXPECT_EQ(f->countEdges(), 4);
    EXPECT_FLOAT_EQ(f->fArea, 1.0f);
  }
  struct SPlane {
    CVector n;
    float d;
  } planes[] = {{CVector(-1, 0, 0), 0}, {CVector(1, 0, 0), 1}, {CVector(0, -1, 0), 0},
                {CVector(0, 1, 0), 1},  {CVector(0, 0, -1), 0}, {CVector(0, 0, 1), 1}};
  for (const SPlane& p : planes) EXPECT_TRUE(hasFace(box, p.n, p.d)) << p.n.x << p.n.y << p.n.z;
  checkConvex(box, 1e-5f);
}

TEST(WingedEdgeModelTest, PyramidFrustum) {
  CVector points[5] = {CVector(-1, -1, 2), CVector(1, -1, 2), CVector(-1, 1, 2), CVector(1, 1, 2), CVector(0, 0, 0)};
  CConvexPolyhedron pyramid;
  pyramid.setToPyramidFrustum(points);
  SCounts c = checkClosed(pyramid);
  EXPECT_EQ(c.nVerts, 5);
  EXPECT_EQ(c.nFaces, 5);
  EXPECT_EQ(c.nHalfEdges, 16);
  checkConvex(pyramid, 1e-5f);
  EXPECT_TRUE(hasFace(pyramid, CVector(0, 0, 1), 2));
}

TEST(WingedEdgeModelTest, CopyIsIndependentAndReversed) {
  CConvexPolyhedron box;
  box.setToBox(kUnitBox);
  box.intersectHalfSpace(CVector(1, 1, 1) / std::sqrt(3.0f), 1.5f / std::sqrt(3.0f));
  CConvexPolyhedron copy;
  copy = box;
  SCounts a = checkClosed(box), b = checkClosed(copy);
  EXPECT_EQ(a.nFaces, b.nFaces);
  EXPECT_EQ(a.nVerts, b.nVerts);
  EXPECT_EQ(a.nHalfEdges, b.nHalfEdges);
  // Listed in reverse order of the source.
  std::vector<CVector> source, copied;
  for (const SVert* v = box.getFirstVert(); v; v = v->poNext) source.push_back(v->vecPos);
  for (const SVert* v = copy.getFirstVert(); v; v = v->poNext) copied.insert(copied.begin(), v->vecPos);
  EXPECT_EQ(source, copied);
  for (const SFace* f = copy.getFirstFace(); f; f = f->poNext) EXPECT_TRUE(hasFace(box, f->vecNormal, f->fDistance));
  // Clipping the copy leaves the source alone.
  EXPECT_TRUE(copy.intersectHalfSpace(CVector(0, 1, 0), 0.5f));
  EXPECT_EQ(checkClosed(box).nVerts, a.nVerts);
  CConvexPolyhedron constructed(box);
  EXPECT_EQ(checkClosed(constructed).nFaces, a.nFaces);
  const CConvexPolyhedron& alias = copy;
  copy = alias;
  checkConvex(copy, 1e-4f);
}

TEST(ConvexPolyhedronTest, ClippingTheUnitBoxByX) {
  struct SCase {
    float d;
    bool bResult;
    int nFaces;
    float fMaxX;
  } cases[] = {{0.5f, true, 6, 0.5f}, {2.0f, true, 6, 1.0f}, {-1.0f, false, 0, 0}, {1.005f, true, 6, 1.0f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.d);
    CConvexPolyhedron box;
    box.setToBox(kUnitBox);
    EXPECT_EQ(box.intersectHalfSpace(kUnitVectorX, c.d), c.bResult);
    EXPECT_EQ(box.isEmpty(), !c.bResult);
    if (!c.bResult) {
      EXPECT_EQ(box.getFirstVert(), nullptr);
      continue;
    }
    SCounts counts = checkClosed(box);
    EXPECT_EQ(counts.nFaces, c.nFaces);
    EXPECT_EQ(counts.nVerts, 8);
    EXPECT_FLOAT_EQ(boundsOf(box).max.x, c.fMaxX);
    EXPECT_TRUE(hasFace(box, kUnitVectorX, c.fMaxX));
    checkConvex(box, 1e-5f);
  }
}

TEST(ConvexPolyhedronTest, APlaneThroughVerticesWithinToleranceDoesNotSplitThere) {
  // Through the two corners (1, 0, z) and (0, 1, z), give or take less than eps.
  CVector n = CVector(1, 1, 0) / std::sqrt(2.0f);
  for (float fShift : {0.0f, 0.004f, -0.004f}) {
    CConvexPolyhedron box;
    box.setToBox(kUnitBox);
    EXPECT_TRUE(box.intersectHalfSpace(n, n * CVector(1, 0, 0) + fShift));
    SCounts c = checkClosed(box);
    EXPECT_EQ(c.nVerts, 6) << "a prism, with no new vertices";
    EXPECT_EQ(c.nFaces, 5);
    checkConvex(box, 0.01f);
  }
  // Touching a single corner changes nothing.
  CConvexPolyhedron box;
  box.setToBox(kUnitBox);
  CVector diagonal = CVector(1, 1, 1) / std::sqrt(3.0f);
  EXPECT_TRUE(box.intersectHalfSpace(diagonal, diagonal * CVector(1, 1, 1) - 0.005f));
  EXPECT_EQ(checkClosed(box).nVerts, 8);
}

TEST(ConvexPolyhedronTest, CuttingACornerOff) {
  CConvexPolyhedron box;
  box.setToBox(kUnitBox);
  CVector n = CVector(1, 1, 1) / std::sqrt(3.0f);
  EXPECT_TRUE(box.intersectHalfSpace(n, 2.5f / std::sqrt(3.0f)));
  SCounts c = checkClosed(box);
  EXPECT_EQ(c.nVerts, 10);
  EXPECT_EQ(c.nFaces, 7);
  EXPECT_TRUE(hasFace(box, n, 2.5f / std::sqrt(3.0f)));
  checkConvex(box, 1e-4f);
  // The new face is a triangle through the midpoints of the three edges at the corner.
  for (const SFace* f = box.getFirstFace(); f; f = f->poNext) {
    if ((f->vecNormal - n).length() < 1e-4f) {
      EXPECT_EQ(f->countEdges(), 3);
    }
  }
}

TEST(ConvexPolyhedronTest, SeededClippingKeepsTheModelClosedAndConvex) {
  mathtest::CSeededInputs in(71);
  for (int nRun = 0; nRun < 60; ++nRun) {
    CConvexPolyhedron poly;
    CBoundingBox3D start(CVector(-2, -2, -2), CVector(2, 2, 2));
    poly.setToBox(start);
    std::vector<std::pair<CVector, float>> planes;
    for (int i = 0; i < 12; ++i) {
      CVector n = in.unitVector();
      float d = in.uniform(0.3f, 2.5f);
      if (!poly.intersectHalfSpace(n, d)) {
        ADD_FAILURE() << "a plane this far out cannot empty a box around the origin";
        break;
      }
      planes.push_back({n, d});
      checkConvex(poly, 0.02f);
      for (const SVert* v = poly.getFirstVert(); v; v = v->poNext) {
        for (const auto& p : planes) EXPECT_LE(p.first * v->vecPos, p.second + 0.02f);
        EXPECT_EQ(start.codePoint(v->vecPos), 0);
      }
    }
  }
}

TEST(ConvexPolyhedronTest, IntersectHalfSpacesInBatches) {
  // 40 planes around the origin (more than one batch of 32), a few far outside.
  mathtest::CSeededInputs in(72);
  std::vector<CVector> normals;
  std::vector<float> distances;
  for (int i = 0; i < 40; ++i) {
    normals.push_back(in.unitVector());
    distances.push_back(i % 5 == 0 ? 50.0f : in.uniform(0.8f, 1.2f));
  }
  CConvexPolyhedron poly;
  poly.setToBox(CBoundingBox3D(CVector(-3, -3, -3), CVector(3, 3, 3)));
  EXPECT_TRUE(poly.intersectHalfSpaces(static_cast<int>(normals.size()), normals.data(), distances.data()));
  checkConvex(poly, 0.02f);
  for (const SVert* v = poly.getFirstVert(); v; v = v->poNext) {
    for (size_t i = 0; i < normals.size(); ++i) EXPECT_LE(normals[i] * v->vecPos, distances[i] + 0.02f);
  }
  // A plane with everything outside empties it at once.
  normals.push_back(kUnitVectorX);
  distances.push_back(-10.0f);
  EXPECT_FALSE(poly.intersectHalfSpaces(static_cast<int>(normals.size()), normals.data(), distances.data()));
  EXPECT_TRUE(poly.isEmpty());
  // Nothing to clip.
  EXPECT_FALSE(poly.intersectHalfSpaces(1, normals.data(), distances.data()));
  CConvexPolyhedron box;
  box.setToBox(kUnitBox);
  EXPECT_TRUE(box.intersectHalfSpaces(0, nullptr, nullptr));
  EXPECT_EQ(checkClosed(box).nVerts, 8);
}

TEST(ConvexPolyhedronTest, IntersectClipVolume) {
  CClipVolume volume;
  volume.m_nSlabs = 3;
  volume.m_slabs[0] = {kUnitVectorX, 0, 1};
  volume.m_slabs[1] = {kUnitVectorY, 0, 1};
  volume.m_slabs[2] = {kUnitVectorZ, -10, 1};
  CConvexPolyhedron poly;
  poly.setToBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(2, 2, 2)));
  EXPECT_TRUE(poly.intersectClipVolume(volume));
  CBoundingBox3D bounds = boundsOf(poly);
  mathtest::expectNear(bounds.min, CVector(0, 0, -1), 1e-5f);
  mathtest::expectNear(bounds.max, CVector(1, 1, 1), 1e-5f);
  checkConvex(poly, 1e-4f);

  // Inside every slab already: true, unchanged. No slabs: true.
  EXPECT_TRUE(poly.intersectClipVolume(volume));
  EXPECT_EQ(checkClosed(poly).nVerts, 8);
  CClipVolume open;
  open.m_nSlabs = 0;
  EXPECT_TRUE(poly.intersectClipVolume(open));

  // The empty volume: nothing inside.
  CClipVolume empty;
  empty.m_nSlabs = 1;
  empty.m_slabs[0] = {kUnitVectorX, 3.4028235e38f, 1.1754944e-38f};
  EXPECT_FALSE(poly.intersectClipVolume(empty));
  EXPECT_TRUE(poly.isEmpty());
  EXPECT_FALSE(poly.intersectClipVolume(volume));

  // A count beyond the slabs there are reads only those.
  poly.setToBox(kUnitBox);
  CClipVolume tooMany = volume;
  tooMany.m_nSlabs = 1000;
  for (int i = 3; i < kMaxClipSlabs; ++i) tooMany.m_slabs[i] = {kUnitVectorY, -5, 5};
  EXPECT_TRUE(poly.intersectClipVolume(tooMany));
}

TEST(ConvexPolyhedronTest, AddPoint) {
  CConvexPolyhedron box;
  box.setToBox(kUnitBox);
  box.addPoint(CVector(0.5f, 1.1f, 0.5f));  // 0.1 outside the top: ignored
  EXPECT_EQ(checkClosed(box).nVerts, 8);
  box.addPoint(CVector(0.5f, 0.5f, 0.5f));  // inside
  EXPECT_EQ(checkClosed(box).nVerts, 8);

  box.addPoint(CVector(0.5f, 2, 0.5f));  // a pyramid on the top face
  SCounts c = checkClosed(box);
  EXPECT_EQ(c.nVerts, 9);
  EXPECT_EQ(c.nFaces, 9);
  EXPECT_FALSE(hasFace(box, kUnitVectorY, 1));
  int nTriangles = 0;
  for (const SFace* f = box.getFirstFace(); f; f = f->poNext) nTriangles += f->countEdges() == 3;
  EXPECT_EQ(nTriangles, 4);
  checkConvex(box, 1e-4f);

  // A point beyond a corner sees three faces.
  CConvexPolyhedron corner;
  corner.setToBox(kUnitBox);
  corner.addPoint(CVector(2, 2, 2));
  c = checkClosed(corner);
  EXPECT_EQ(c.nVerts, 8);
  checkConvex(corner, 1e-4f);

  CConvexPolyhedron empty;
  empty.addPoint(CVector(1, 2, 3));
  EXPECT_TRUE(empty.isEmpty());
}

TEST(ConvexPolyhedronTest, SeededGrowingKeepsTheHullClosedAndConvex) {
  mathtest::CSeededInputs in(73);
  for (int nRun = 0; nRun < 30; ++nRun) {
    CConvexPolyhedron hull;
    hull.setToBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    std::vector<CVector> points;
    for (int i = 0; i < 25; ++i) {
      CVector p = in.unitVector();
      p *= in.uniform(1, 4);
      hull.addPoint(p);
      points.push_back(p);
      // A face that sees the point by less than its tolerance stays, so the hull may bend
      // outwards by about that much.
      checkConvex(hull, 0.03f);
    }
    // Every point added is inside, give or take the 0.2 the hull ignores (a point ignored
    // early may end up a little further outside a face made later).
    for (const SFace* f = hull.getFirstFace(); f; f = f->poNext) {
      for (const CVector& p : points) EXPECT_LE(f->vecNormal * p - f->fDistance, 0.3f);
    }
  }
}

TEST(ConvexPolyhedronTest, GrowingInAnyOrderKeepsTheHullConvex) {
  // The same points in the order drawn, reversed and shuffled, from a wide range of radii and
  // from a thin shell, where many faces end up nearly coplanar with the next point.
  struct SCase {
    unsigned nSeed;
    float fInner, fOuter;
  };
  const SCase cases[] = {{73, 1, 4}, {75, 1, 4}, {76, 2, 2.1f}, {77, 2, 2.1f}, {78, 1.5f, 1.6f}};
  for (const SCase& c : cases) {
    mathtest::CSeededInputs in(c.nSeed);
    for (int nRun = 0; nRun < 12; ++nRun) {
      std::vector<CVector> points;
      for (int i = 0; i < 30; ++i) {
        CVector p = in.unitVector();
        p *= in.uniform(c.fInner, c.fOuter);
        points.push_back(p);
      }
      for (int nOrder = 0; nOrder < 3; ++nOrder) {
        std::vector<CVector> order = points;
        if (nOrder == 1) std::reverse(order.begin(), order.end());
        for (size_t i = 0; nOrder == 2 && i + 1 < order.size(); ++i) {
          size_t k = i + static_cast<size_t>(in.uniform(0, 1) * static_cast<float>(order.size() - i));
          std::swap(order[i], order[std::min(k, order.size() - 1)]);
        }
        SCOPED_TRACE(::testing::Message() << "seed " << c.nSeed << " run " << nRun << " order " << nOrder);
        CConvexPolyhedron hull;
        hull.setToBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
        for (const CVector& p : order) {
          hull.addPoint(p);
          checkConvex(hull, 0.03f);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

TEST(ConvexPolyhedronTest, ClipAndGrowAgainAndAgainReturnsEveryRecord) {
  // Thousands of operations on the shared pools: a record lost per operation would run a
  // pool dry and stop the program.
  mathtest::CSeededInputs in(74);
  CConvexPolyhedron poly;
  for (int i = 0; i < 3000; ++i) {
    poly.setToBox(kUnitBox);
    CVector normal = in.unitVector();
    poly.intersectHalfSpace(normal, in.uniform(0.2f, 0.6f) + 0.5f * 1.7f);
    poly.addPoint(in.unitVector() * 3.0f);
    CConvexPolyhedron copy = poly;
    copy.intersectHalfSpace(in.unitVector(), 0.1f);
  }
  checkClosed(poly);
}

TEST(ConvexPolyhedronTest, DegenerateInputEndsWithAClearResult) {
  // A flat box: the four side faces have no area and no valid plane.
  CConvexPolyhedron flat;
  flat.setToBox(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 0, 1)));
  EXPECT_TRUE(flat.intersectHalfSpace(kUnitVectorX, 0.5f));
  checkClosed(flat);
  EXPECT_LE(boundsOf(flat).max.x, 0.5f);

  // Lying in the plane: no vertex inside, so nothing is left.
  flat.setToBox(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 0, 1)));
  EXPECT_FALSE(flat.intersectHalfSpace(kUnitVectorY, 0.0f));
  EXPECT_TRUE(flat.isEmpty());

  // All eight corners in one point.
  CConvexPolyhedron point;
  point.setToBox(CBoundingBox3D(CVector(1, 1, 1), CVector(1, 1, 1)));
  EXPECT_FALSE(point.intersectHalfSpace(kUnitVectorX, 1.0f));
  EXPECT_TRUE(point.isEmpty());

  // Empty input.
  CConvexPolyhedron none;
  EXPECT_FALSE(none.intersectHalfSpace(kUnitVectorX, 1.0f));
  EXPECT_FALSE(none.intersectHalfSpaces(1, &kUnitVectorX, nullptr));
  CClipVolume volume;
  volume.m_nSlabs = 0;
  EXPECT_FALSE(none.intersectClipVolume(volume));

  // A NaN plane classifies nothing as inside.
  CConvexPolyhedron box;
  box.setToBox(kUnitBox);
  EXPECT_FALSE(box.intersectHalfSpace(CVector(std::nanf(""), 0, 0), 0.5f));

  // Growing a flat model ends too.
  flat.setToBox(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 0, 1)));
  flat.addPoint(CVector(0.5f, 1, 0.5f));
  checkClosed(flat);
}

TEST(WingedEdgeModelTest, DeleteDegenerateFacesMergesFacesWithoutAPlane) {
  CConvexPolyhedron flat;
  flat.setToBox(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 0, 1)));
  int nInvalid = 0;
  for (const SFace* f = flat.getFirstFace(); f; f = f->poNext) nInvalid += f->vecNormal.lengthSq() < 0.7f;
  EXPECT_EQ(nInvalid, 4);
  flat.deleteDegenerateFaces();
  checkClosed(flat);
  for (const SFace* f = flat.getFirstFace(); f; f = f->poNext) EXPECT_GE(f->vecNormal.lengthSq(), 0.7f);
  EXPECT_TRUE(hasFace(flat, kUnitVectorY, 0));
  EXPECT_TRUE(hasFace(flat, CVector(0, -1, 0), 0));
}

TEST(WingedEdgeModelTest, TwoEdgeFacesAndMerging) {
  CConvexPolyhedron box;
  box.setToBox(kUnitBox);
  // Merge the top into a side across their shared edge: one face fewer, still closed.
  SFace* top = nullptr;
  for (SFace* f = box.getFirstFace(); f; f = f->poNext)
    if (f->vecNormal.y > 0.5f) top = f;
  ASSERT_NE(top, nullptr);
  box.deleteEdgeAndMergeFaces(top->poFirstEdge);
  EXPECT_EQ(top->poFirstEdge, nullptr);
  box.deleteEmptyFacesAndIsolatedVertices();
  SCounts c = checkClosed(box);
  EXPECT_EQ(c.nFaces, 5);
  EXPECT_EQ(c.nHalfEdges, 22);
  EXPECT_FALSE(box.getFirstFace()->deleteIfOnlyTwoEdges());
}

TEST(WingedEdgeModelDeathTest, RunningOutOfAPoolIsFatal) {
  EXPECT_EXIT(
      {
        CWingedEdgeModel model;
        for (int i = 0; i <= kMaxWingedEdgeFaces; ++i) model.allocFace();
      },
      ::testing::ExitedWithCode(1), "Out of convex polyhedra faces\\.");
  EXPECT_EXIT(
      {
        CWingedEdgeModel model;
        for (int i = 0; i <= kMaxWingedEdgeVerts; ++i) model.allocVert();
      },
      ::testing::ExitedWithCode(1), "Out of convex polyhedra verts\\.");
  EXPECT_EXIT(
      {
        CWingedEdgeModel model;
        SFace* f = model.allocFace();
        for (int i = 0; i <= kMaxWingedEdgeEdges; ++i) f->addEdge();
      },
      ::testing::ExitedWithCode(1), "Out of convex polyhedra edges\\.");
  // 64 boxes use every vertex; the 65th needs a 513th.
  EXPECT_EXIT(
      {
        static CConvexPolyhedron boxes[65];
        for (CConvexPolyhedron& b : boxes) b.setToBox(kUnitBox);
      },
      ::testing::ExitedWithCode(1), "Out of convex polyhedra verts\\.");
}

}  // namespace
