/*
 * Holds a convex hull for collision tests and answers questions about it: extents, containment,
 * and which edge or face best fits a direction. A hull starts empty, then borrows arrays through
 * setupConvexHull or takes a transformed vertex copy through instanceConvexHull; both mark the
 * planes stale. Containment, the edge searches and mostParallelFace read the planes without
 * building them, so readyFaces must come first. The bounding box and the interval queries need
 * only the vertices.
 */
#include "collision/ConvexHull.h"

#include "collision/CollisionPrimitive.h"
#include "core/Fatal.h"

#include <cfloat>
#include <cmath>

// Must run before setup or instancing: both read m_bOwnsVertices to decide whether to free the old
// vertices, and the plane build relies on m_nPlaneCapacity.
void SCollisionConvexHull::constructorConvexHull() {
  m_nVertexCount = 0;
  m_nEdgeCount = 0;
  m_nFaceCount = 0;
  m_nPlaneCapacity = 0;
  m_vecCentre = kZeroVector;
  m_pVertices = nullptr;
  m_pPlanes = nullptr;
  m_pEdges = nullptr;
  m_pFaces = nullptr;
  m_bOwnsVertices = false;
  m_bPlanesValid = false;
  m_bIndicesValid = false;
}

// The nulled pointers make a second call harmless and let the record be set up again.
void SCollisionConvexHull::destructorConvexHull() {
  delete[] m_pPlanes;
  m_pPlanes = nullptr;
  m_nPlaneCapacity = 0;
  if (m_bOwnsVertices) delete[] m_pVertices;
  m_pVertices = nullptr;
  m_bOwnsVertices = false;
  m_bPlanesValid = false;
}

void SCollisionConvexHull::setupConvexHull(const CVector& centre, CVector* vertices, int vertexCount,
                                           const uint8_t (*faces)[16], int faceCount, const SEdge* edges,
                                           int edgeCount) {
  // A hull set up again over an instanced one gives its own copy back.
  if (m_bOwnsVertices) delete[] m_pVertices;
  m_vecCentre = centre;
  m_pVertices = vertices;
  m_nVertexCount = vertexCount;
  m_pFaces = faces;
  m_nFaceCount = faceCount;
  m_pEdges = edges;
  m_nEdgeCount = edgeCount;
  m_bOwnsVertices = false;
  m_bPlanesValid = false;
}

int SCollisionConvexHull::faceVertexCount(int face) const {
  int n = 0;
  while (n < kMaxFaceVertices && m_pFaces[face][n] != kFaceEnd) ++n;
  return n;
}

void SCollisionConvexHull::setupConvexHullFaces() const {
  // The array only grows. Its old contents can go before the new block exists, because every plane
  // is rebuilt below.
  if (m_nFaceCount > m_nPlaneCapacity) {
    delete[] m_pPlanes;
    m_pPlanes = new SFace[m_nFaceCount];
    if (!m_pPlanes) GTFO("SCollisionConvexHull::setupConvexHullFaces - Out of memory");
    m_nPlaneCapacity = m_nFaceCount;
  }
  bool bIndicesValid = m_nVertexCount > 0;
  for (int e = 0; e < m_nEdgeCount; ++e)
    if (m_pEdges[e].m_nFirst >= m_nVertexCount || m_pEdges[e].m_nSecond >= m_nVertexCount) bIndicesValid = false;
  for (int f = 0; f < m_nFaceCount; ++f) {
    SFace& plane = m_pPlanes[f];
    const int n = faceVertexCount(f);
    plane.m_nCount = n;
    bool bFaceValid = true;
    for (int i = 0; i < n; ++i)
      if (m_pFaces[f][i] >= m_nVertexCount) bFaceValid = false;
    CVector c = kZeroVector;
    CVector last = kZeroVector;
    if (n > 0 && bFaceValid) {
      CVector prev = m_pVertices[m_pFaces[f][n - 1]];
      last = prev;
      // Adds up prev x cur around the face, which is twice its area along the normal, wherever the
      // origin lies. The unit square (0,0), (1,0), (1,1), (0,1) sums to z = 2, so a list that runs
      // counter-clockwise seen from outside gives an outward normal.
      for (int i = 0; i < n; ++i) {
        const CVector& cur = m_pVertices[m_pFaces[f][i]];
        c.x += cur.y * (cur.z - prev.z) - cur.z * (cur.y - prev.y);
        c.y += cur.z * (cur.x - prev.x) - cur.x * (cur.z - prev.z);
        c.z += cur.x * (cur.y - prev.y) - cur.y * (cur.x - prev.x);
        prev = cur;
      }
    }
    if (!bFaceValid) bIndicesValid = false;
    c.normalize();
    plane.m_vecNormal = c;
    plane.m_fD = c * last;
  }
  m_bIndicesValid = bIndicesValid;
  m_bPlanesValid = true;
}

bool SCollisionConvexHull::readyFaces() const {
  // Changing borrowed vertices in place does not clear this flag, so whoever does that must clear
  // it or the old planes stay in use.
  if (!m_bPlanesValid) setupConvexHullFaces();
  return m_bIndicesValid;
}

void SCollisionConvexHull::instanceConvexHull(const SCollisionConvexHull& src, const CVector& origin,
                                              const CMatrix& m) {
  // Instancing onto itself would free the vertices it is about to read.
  if (&src == this) return;
  m_nVertexCount = src.m_nVertexCount;
  m_nFaceCount = src.m_nFaceCount;
  m_nEdgeCount = src.m_nEdgeCount;
  m_pFaces = src.m_pFaces;
  m_pEdges = src.m_pEdges;
  if (m_bOwnsVertices) delete[] m_pVertices;
  m_pVertices = new CVector[m_nVertexCount > 0 ? m_nVertexCount : 1];
  if (!m_pVertices) GTFO("SCollisionConvexHull::instanceConvexHull - Out of memory");
  m_bOwnsVertices = true;
  m_bPlanesValid = false;
  for (int i = 0; i < m_nVertexCount; ++i) m_pVertices[i] = collisionInstancePoint(src.m_pVertices[i], origin, m);
  m_vecCentre = collisionInstancePoint(src.m_vecCentre, origin, m);
}

void SCollisionConvexHull::calcBoundingBox(CBoundingBox3D& box) const {
  box.setToEmpty();
  for (int i = 0; i < m_nVertexCount; ++i) box.add(m_pVertices[i]);
}

int SCollisionConvexHull::containsPointCH(const CVector* p) const {
  // Allows for float rounding far from the origin. The 0.01 floor holds until the point is about
  // 41,100 units away; beyond that the computed value takes over.
  float fTolerance = 2.0f * (0.0001f + FLT_EPSILON * p->length());
  if (fTolerance < 0.01f) fTolerance = 0.01f;
  int nResult = -1;
  for (int f = 0; f < m_nFaceCount; ++f) {
    const float s = m_pPlanes[f].m_vecNormal * *p - m_pPlanes[f].m_fD;
    if (s > fTolerance) return 1;
    if (s > -fTolerance) nResult = 0;
  }
  return nResult;
}

bool SCollisionConvexHull::SFace::containsPointCH(const CVector* p, const uint8_t* indices,
                                                  const CVector* vertices) const {
  const float kTolerance = 0.01f;
  if (std::fabs(m_vecNormal * *p - m_fD) > kTolerance) return false;
  if (m_nCount <= 0) return true;
  CVector prev = vertices[indices[m_nCount - 1]];
  for (int i = 0; i < m_nCount; ++i) {
    const CVector& cur = vertices[indices[i]];
    // normal x edge points into the face, so a negative product means the point is outside this
    // edge. The product is scaled by the edge's length: an edge 2 long lets a point lie 0.005
    // outside.
    if (m_vecNormal.crossProduct(cur - prev) * (*p - cur) < -kTolerance) return false;
    prev = cur;
  }
  return true;
}

bool SCollisionConvexHull::faceHasVert(int face, int vertex) const {
  const int n = m_pPlanes[face].m_nCount;
  for (int i = 0; i < n; ++i)
    if (m_pFaces[face][i] == vertex) return true;
  return false;
}

float SCollisionConvexHull::computeIntervalMinVert(float x, float y, float z, int& index) const {
  // The smallest projection on an axis is the negated largest one on the reversed axis, and ties
  // still go to the first vertex.
  return -computeIntervalMaxVert(-x, -y, -z, index);
}

float SCollisionConvexHull::computeIntervalMaxVert(float x, float y, float z, int& index) const {
  const CVector axis(x, y, z);
  float fBest = m_pVertices[0] * axis;
  index = 0;
  for (int i = 1; i < m_nVertexCount; ++i) {
    const float s = m_pVertices[i] * axis;
    if (s > fBest) {
      fBest = s;
      index = i;
    }
  }
  return fBest;
}

namespace {

// Calls visit (edge vector, the edge's other vertex) for every face edge at the vertex, face
// by face, each face's edges in list order beginning with (last, first); stops when visit
// returns true. Every edge is met once per face it bounds.
template <class TVisit>
void convexHullWalkEdgesAt(const SCollisionConvexHull& hull, uint8_t vertex, TVisit visit) {
  for (int f = 0; f < hull.m_nFaceCount; ++f) {
    const int n = hull.m_pPlanes[f].m_nCount;
    if (n <= 0) continue;
    uint8_t prev = hull.m_pFaces[f][n - 1];
    for (int i = 0; i < n; ++i) {
      const uint8_t cur = hull.m_pFaces[f][i];
      // The edge vector follows the face's list order, so it may point towards the vertex or away
      // from it. A visitor's measure must not depend on its sign; both visitors below square
      // theirs.
      if ((cur == vertex || prev == vertex) &&
          visit(hull.m_pVertices[cur] - hull.m_pVertices[prev], cur == vertex ? prev : cur))
        return;
      prev = cur;
    }
  }
}

}  // namespace

uint8_t SCollisionConvexHull::findEdgeVert(uint8_t vertex, const CVector& dir) const {
  const float kParallel = 0.999992f;
  const float fDirSq = dir.lengthSq();
  uint8_t nResult = kFaceEnd;
  convexHullWalkEdgesAt(*this, vertex, [&](const CVector& e, uint8_t other) {
    const float s = e * dir;
    // Compares the squared cosine, which avoids a root and accepts both directions. The negated
    // test also turns down a zero-length edge or direction, whose 0/0 compares false.
    if (!(s * s / (e.lengthSq() * fDirSq) > kParallel)) return false;
    nResult = other;
    return true;
  });
  return nResult;
}

uint8_t SCollisionConvexHull::findEdgeVert(uint8_t vertex, const SEdge& edge) const {
  return findEdgeVert(vertex, m_pVertices[edge.m_nSecond] - m_pVertices[edge.m_nFirst]);
}

uint8_t SCollisionConvexHull::getEdgeVertPerp(uint8_t vertex, const CVector& dir, float& best) const {
  best = 0.0f;
  uint8_t nResult = kFaceEnd;
  convexHullWalkEdgesAt(*this, vertex, [&](const CVector& e, uint8_t other) {
    // This is |dir|^2 times the squared sine of the angle: a direction 2 long at 30 degrees to the
    // edge scores 4 * 0.25 = 1. The length of dir scales all scores alike, so it does not affect
    // the choice.
    const float s = dir.crossProduct(e).lengthSq() / e.lengthSq();
    if (s > best) {
      best = s;
      nResult = other;
    }
    return false;
  });
  return nResult;
}

int SCollisionConvexHull::mostParallelFace(const CVector& dir, float& best, CVector* normal) const {
  best = 0.0f;
  int nFace = -1;
  for (int f = 0; f < m_nFaceCount; ++f) {
    const float s = m_pPlanes[f].m_vecNormal * dir;
    // Starting from 0 means only faces turned against dir qualify. When there is none, the result
    // is -1 and normal is left unwritten.
    if (best > s) {
      best = s;
      nFace = f;
      if (normal) *normal = m_pPlanes[f].m_vecNormal;
    }
  }
  return nFace;
}
