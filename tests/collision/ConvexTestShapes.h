// Shared fixtures of the convex-hull tests: hulls (cuboids and n-sided prisms, turned by a
// rotation given as rows) with their own vertex, face and edge arrays, the same cuboids as
// boxes, rotations, and brute-force penetration depths over the candidate axes.
#pragma once

#include "collision/CollisionPrimitive.h"
#include "collision/ConvexHull.h"

#include <cfloat>
#include <cmath>

// The rotation (as rows) turning unit u onto unit v.
inline void convexTestRotation(const CVector& u, const CVector& v, CVector* rows) {
  float len = 0.0f;
  const CVector k = collisionDirection(u.crossProduct(v), len);
  const float c = u * v;
  const float s = len;
  const float t = 1.0f - c;
  rows[0] = CVector(t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y);
  rows[1] = CVector(t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x);
  rows[2] = CVector(t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c);
}

// The rotation (as rows) by angle about the unit axis k.
inline void convexTestAxisAngle(const CVector& k, float angle, CVector* rows) {
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  rows[0] = CVector(t * k.x * k.x + c, t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y);
  rows[1] = CVector(t * k.x * k.y + s * k.z, t * k.y * k.y + c, t * k.y * k.z - s * k.x);
  rows[2] = CVector(t * k.x * k.z - s * k.y, t * k.y * k.z + s * k.x, t * k.z * k.z + c);
}

inline CVector convexTestTurn(const CVector* rows, const CVector& local) {
  return rows ? CVector(rows[0] * local, rows[1] * local, rows[2] * local) : local;
}

// A hull that owns its arrays; never copied, since the record points into them.
struct SConvexTestHull {
  static constexpr int kMaxVertices = 64;
  CVector vertices[kMaxVertices];
  uint8_t faces[kMaxVertices][16];
  SCollisionConvexHull::SEdge edges[3 * kMaxVertices];
  int vertexCount = 0, faceCount = 0, edgeCount = 0;
  CVector centre;
  SCollisionConvexHull hull;

  // A cuboid of half extents h about the centre (vertex bit 0 x, bit 1 y, bit 2 z, before
  // the turn), its faces -x, +x, -y, +y, -z, +z and all twelve edges.
  SConvexTestHull(const CVector& c, const CVector& h, const CVector* rows = nullptr) : centre(c) {
    static const uint8_t kCuboidFaces[6][5] = {{0, 4, 6, 2, 255}, {1, 3, 7, 5, 255}, {0, 1, 5, 4, 255},
                                               {2, 6, 7, 3, 255}, {0, 2, 3, 1, 255}, {4, 5, 7, 6, 255}};
    for (int i = 0; i < 8; ++i) {
      const CVector local(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
      vertices[i] = c + convexTestTurn(rows, local);
      for (int bit = 1; bit < 8; bit <<= 1)
        if (!(i & bit)) edges[edgeCount++] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i | bit)};
    }
    vertexCount = 8;
    for (int f = 0; f < 6; ++f) {
      for (int j = 0; j < 16; ++j) faces[f][j] = j < 5 ? kCuboidFaces[f][j] : 255;
    }
    faceCount = 6;
    finish();
  }

  // A prism of n sides (3 to 16) around local z: corners at the radius, caps at +-halfHeight.
  SConvexTestHull(int n, float radius, float halfHeight, const CVector& c, const CVector* rows = nullptr)
      : centre(c) {
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      const CVector ring(radius * std::cos(a), radius * std::sin(a), 0.0f);
      vertices[i] = c + convexTestTurn(rows, ring + CVector(0, 0, -halfHeight));
      vertices[n + i] = c + convexTestTurn(rows, ring + CVector(0, 0, halfHeight));
    }
    vertexCount = 2 * n;
    for (int i = 0; i < n; ++i) {
      const int k = (i + 1) % n;
      const uint8_t side[4] = {static_cast<uint8_t>(i), static_cast<uint8_t>(k), static_cast<uint8_t>(n + k),
                               static_cast<uint8_t>(n + i)};
      addFace(side, 4);
      edges[edgeCount++] = {static_cast<uint8_t>(i), static_cast<uint8_t>(k)};
      edges[edgeCount++] = {static_cast<uint8_t>(n + i), static_cast<uint8_t>(n + k)};
      edges[edgeCount++] = {static_cast<uint8_t>(i), static_cast<uint8_t>(n + i)};
    }
    uint8_t cap[16] = {};
    for (int i = 0; i < n; ++i) cap[i] = static_cast<uint8_t>(i);
    addFace(cap, n);
    for (int i = 0; i < n; ++i) cap[i] = static_cast<uint8_t>(n + i);
    addFace(cap, n);
    finish();
  }

  ~SConvexTestHull() { hull.destructorConvexHull(); }
  SConvexTestHull(const SConvexTestHull&) = delete;
  SConvexTestHull& operator=(const SConvexTestHull&) = delete;

  // The hull again from the arrays (after a test changed a count or an index).
  void finish() {
    hull.constructorConvexHull();
    hull.setupConvexHull(centre, vertices, vertexCount, faces, faceCount, edges, edgeCount);
  }

 private:
  // The face in the order that makes its normal point away from the centre.
  void addFace(const uint8_t* list, int n) {
    CVector normal(0, 0, 0), mid(0, 0, 0);
    for (int i = 0; i < n; ++i) {
      const CVector& a = vertices[list[i]];
      const CVector& b = vertices[list[(i + 1) % n]];
      normal = normal + a.crossProduct(b);
      mid = mid + a * (1.0f / static_cast<float>(n));
    }
    const bool flip = normal * (mid - centre) < 0.0f;
    for (int j = 0; j < 16; ++j) faces[faceCount][j] = j < n ? list[flip ? n - 1 - j : j] : 255;
    ++faceCount;
  }
};

struct SConvexTestCube : SConvexTestHull {
  SConvexTestCube(const CVector& c, float side, const CVector* rows = nullptr)
      : SConvexTestHull(c, CVector(0.5f * side, 0.5f * side, 0.5f * side), rows) {}
};

// The cuboid of SConvexTestHull as a box record.
inline SCollisionBox convexTestBox(const CVector& c, const CVector& h, const CVector* rows = nullptr) {
  SCollisionBox box{};
  box.m_vecCentre = c;
  box.m_vecA0 = convexTestTurn(rows, CVector(1, 0, 0));
  box.m_vecA1 = convexTestTurn(rows, CVector(0, 1, 0));
  box.m_vecA2 = convexTestTurn(rows, CVector(0, 0, 1));
  box.m_fH0 = h.x;
  box.m_fH1 = h.y;
  box.m_fH2 = h.z;
  return box;
}

inline float convexTestMax(const SCollisionConvexHull& h, const CVector& u) {
  float best = -FLT_MAX;
  for (int i = 0; i < h.m_nVertexCount; ++i) best = std::fmax(best, h.m_pVertices[i] * u);
  return best;
}

// How far hull a must move along unit n to leave hull b (negative: they are that far
// apart along n).
inline float convexTestDepthAlong(const SCollisionConvexHull& a, const SCollisionConvexHull& b, const CVector& n) {
  return convexTestMax(b, n) + convexTestMax(a, -n);
}

// The least such depth over every face normal of both and every edge-pair cross product:
// the exact penetration depth of two convex polyhedra; normal gets its direction (from b
// towards a). Computed in double-free float but without any of the tests' shortcuts.
inline float convexTestBruteDepth(const SCollisionConvexHull& a, const SCollisionConvexHull& b, CVector& normal) {
  float best = FLT_MAX;
  auto tryAxis = [&](CVector n) {
    const float len = n.length();
    if (len < 1e-3f) return;
    n = n * (1.0f / len);
    for (int s = 0; s < 2; ++s, n = -n) {
      const float d = convexTestDepthAlong(a, b, n);
      if (d < best) {
        best = d;
        normal = n;
      }
    }
  };
  const SCollisionConvexHull* hulls[2] = {&a, &b};
  for (const SCollisionConvexHull* h : hulls) {
    h->readyFaces();
    for (int f = 0; f < h->m_nFaceCount; ++f) tryAxis(h->m_pPlanes[f].m_vecNormal);
  }
  for (int i = 0; i < a.m_nEdgeCount; ++i) {
    const CVector ea = a.m_pVertices[a.m_pEdges[i].m_nSecond] - a.m_pVertices[a.m_pEdges[i].m_nFirst];
    for (int j = 0; j < b.m_nEdgeCount; ++j)
      tryAxis(ea.crossProduct(b.m_pVertices[b.m_pEdges[j].m_nSecond] - b.m_pVertices[b.m_pEdges[j].m_nFirst]));
  }
  return best;
}

// How far outside the hull the point lies (the largest face excess; negative inside).
inline float convexTestOutside(const SCollisionConvexHull& h, const CVector& p) {
  h.readyFaces();
  float worst = -FLT_MAX;
  for (int f = 0; f < h.m_nFaceCount; ++f)
    worst = std::fmax(worst, h.m_pPlanes[f].m_vecNormal * p - h.m_pPlanes[f].m_fD);
  return worst;
}
