// The convex hull of a rigid body's convex geom as the collision tests read it: vertices,
// faces as lists of up to 16 vertex indices, edges as vertex pairs, and face planes built
// on first use.
//
// The faces and edges always belong to the geom and must outlive the record; the vertices
// are the geom's too until instancing gives the record its own copy. The planes array is
// the record's own. Every operation that reads planes needs them valid: callers test
// m_bPlanesValid and call setupConvexHullFaces when it is false, or call readyFaces.
//
// A face or edge that names a vertex the hull lacks makes the whole hull unusable: the
// plane build notes it (m_bIndicesValid false) without reading past the vertices, and
// every test refuses such a hull.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

struct SCollisionConvexHull {
  // Ends a face's index list shorter than 16.
  static constexpr uint8_t kFaceEnd = 255;
  static constexpr int kMaxFaceVertices = 16;

  // One face plane: a point x on it has normal . x = d; the normal points outward.
  struct SFace {
    CVector m_vecNormal;
    float m_fD;
    int m_nCount;  // the face's number of vertices

    // Whether the point lies on the face: within 0.01 of its plane and within its edges.
    bool containsPointCH(const CVector* p, const uint8_t* indices, const CVector* vertices) const;
  };

  struct SEdge {
    uint8_t m_nFirst;
    uint8_t m_nSecond;
  };

  int m_nVertexCount;
  int m_nEdgeCount;
  int m_nFaceCount;
  // The planes are a cache of the faces: a test that only reads the hull still builds them.
  mutable int m_nPlaneCapacity;
  CVector m_vecCentre;
  CVector* m_pVertices;
  mutable SFace* m_pPlanes;
  const SEdge* m_pEdges;
  const uint8_t (*m_pFaces)[kMaxFaceVertices];
  bool m_bOwnsVertices;
  mutable bool m_bPlanesValid;
  mutable bool m_bIndicesValid;  // set by the plane build: every face and edge index names a vertex

  // Every field zero.
  void constructorConvexHull();
  // Releases the planes and, when owned, the vertices.
  void destructorConvexHull();
  // Borrows the geom's arrays; planes invalid.
  void setupConvexHull(const CVector& centre, CVector* vertices, int vertexCount, const uint8_t (*faces)[16],
                       int faceCount, const SEdge* edges, int edgeCount);
  // Builds one plane per face by Newell's method and checks every face and edge index
  // against the vertex count; a face naming a missing vertex gets a zero plane.
  void setupConvexHullFaces() const;
  // The planes, built when they are not valid; false when the hull names a missing vertex
  // (or has none), which the tests refuse.
  bool readyFaces() const;
  // The source hull in the local frame (origin, m): an owned copy of the vertices, the
  // source's faces and edges; planes invalid.
  void instanceConvexHull(const SCollisionConvexHull& src, const CVector& origin, const CMatrix& m);
  // The box of all vertices, no margin.
  void calcBoundingBox(CBoundingBox3D& box) const;
  // 1 outside, 0 on the surface, -1 inside; the tolerance grows with the point's distance
  // from the origin (at least 0.01).
  int containsPointCH(const CVector* p) const;
  bool faceHasVert(int face, int vertex) const;
  // The smallest (largest) projection of a vertex on the axis; index gets the first vertex
  // reaching it. The hull must have a vertex.
  float computeIntervalMinVert(float x, float y, float z, int& index) const;
  float computeIntervalMaxVert(float x, float y, float z, int& index) const;
  // The other end of an edge at the vertex within about 0.16 degrees of the direction
  // (either way), or 255.
  uint8_t findEdgeVert(uint8_t vertex, const CVector& dir) const;
  uint8_t findEdgeVert(uint8_t vertex, const SEdge& edge) const;
  // The other end of the edge at the vertex most perpendicular to the direction, or 255;
  // best gets |dir x e|^2 / |e|^2 of it.
  uint8_t getEdgeVertPerp(uint8_t vertex, const CVector& dir, float& best) const;
  // The face whose outward normal points most against the direction, or -1.
  int mostParallelFace(const CVector& dir, float& best, CVector* normal) const;

  // The number of indices of face f before its end marker, at most 16.
  int faceVertexCount(int face) const;
};
