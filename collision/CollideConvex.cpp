// A convex hull against one world triangle: separating axes (the triangle's face, the hull
// faces that face it, the edge pairs) pick the axis of least penetration, and the features
// touching along it become physics contacts.
#include "collision/CollideConvex.h"

#include "collision/CollideDist.h"
#include "collision/CollideUtils.h"
#include "collision/CollisionInfo.h"

#include <cfloat>
#include <cmath>

// Checks that the distance between two edges fits the depth found on the axis, within 0.1 plus a
// tenth of the depth. A depth of 1 accepts distances between 0.8 and 1.2.
bool hullEdgeLengthAgrees(float distSq, float depth) {
  return std::fabs(std::sqrt(distSq) - depth) < 0.1f + 0.1f * depth;
}

// Callers ignore what createResult returns: their own 1 means that an arrangement was settled, not
// that a contact was stored.
bool hullOffer(SCollisionInfoODE& query, const CVector& point, const CVector& normal, float depth,
               const SCollisionTri* tri) {
  return query.createResult(&point.x, &normal.x, depth, tri, 0.0f, 0.0f, nullptr);
}

// Squared sine of the angle between a unit vector and v. A zero vector gives 0, the same as a
// parallel one, so it cannot pass as lying across the unit vector.
float hullSineSq(const CVector& unit, const CVector& v) {
  const float lenSq = v.lengthSq();
  return lenSq > 0.0f ? unit.crossProduct(v).lengthSq() / lenSq : 0.0f;
}

namespace {

// The triangle corner with the least (greatest when wantMax) projection; the first wins ties.
int hullTriSupport(const SCollisionTri& tri, const CVector& axis, bool wantMax, float& value) {
  int best = 0;
  value = axis * tri.m_vecP0;
  for (int k = 1; k < 3; ++k) {
    const float s = axis * tri.corner(k);
    if (wantMax ? s > value : s < value) {
      value = s;
      best = k;
    }
  }
  return best;
}

enum EHullAxisKind { kHullAxisTriFace, kHullAxisHullFace, kHullAxisEdgePair };

// Only the fields that belong to kind are set; the other indices are -1 and must not be used to
// index the hull or the triangle.
struct SHullAxisBest {
  EHullAxisKind kind;
  float depth;
  int hullVertex;  // triangle face: deepest vertex; edge pair: supporting vertex
  int face;        // hull face
  int corner;      // hull face: deepest triangle corner
  int hullEdge;
  int triEdge;
};

}  // namespace

float sqDistSegmentSegment(const CVector& P, const CVector& U, const CVector& Q, const CVector& V, float* sOut,
                           float* tOut) {
  const CVector w = P - Q;
  const float a = U * U;
  const float b = -(U * V);
  const float c = V * V;
  const float e = U * w;
  const float det = std::fabs(a * c - b * b);
  float s = 0.0f;
  float t = 0.0f;
  // Away from parallel the general routine finds s and t. Nearly parallel segments have no single
  // closest pair, so the branches below pick one by the sign of b, which is positive when the
  // segments run in opposite directions.
  if (det >= 1e-4f) {
    dt2SGSG(&P.x, &U.x, &Q.x, &V.x, &s, &t);
  } else if (b > 0.0f) {
    if (e >= 0.0f) {
      s = 0.0f;
      t = 0.0f;
    } else if (-e <= a) {
      s = -e / a;
    } else {
      s = 1.0f;
      t = -(a + e) >= b ? 1.0f : -(a + e) / b;
    }
  } else {
    // For segments running the same way, e tells where P lies relative to Q. With P at the origin,
    // U = V = (2, 0, 0) and Q = (3, 1, 0), a is 4 and e is -6, so s = 1 and t = 0 and the squared
    // distance is 2.
    if (-e >= a) {
      s = 1.0f;
    } else if (e <= 0.0f) {
      s = -e / a;
    } else {
      // The comparison also catches b = 0, so the division never meets a zero.
      t = e >= -b ? 1.0f : -e / b;
    }
  }
  if (sOut) *sOut = s;
  if (tOut) *tOut = t;
  const float d = (w + U * s - V * t).lengthSq();
  return d > 0.0f ? d : 0.0f;
}

// Clears the cut bit of clipped points that coincide with an active triangle corner, so that they
// can be reported after all. Must run after the clip that sets cutMask and before the points are
// read.
void readmitActiveCorners(SCollidePointListValid& list, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  for (int i = 0; i < list.count; ++i) {
    if ((list.cutMask & (1u << i)) == 0) continue;
    for (int k = 0; k < 3; ++k) {
      if ((tri.m_nFlags & (kTriVert0 << k)) == 0) continue;
      const CVector off = list.points[i] - tri.corner(k);
      // The part along the normal is removed first, so a point deep below the corner still matches
      // it.
      if ((off - n * (n * off)).lengthSq() < kHullMergeSq) {
        list.cutMask &= ~(1u << i);
        break;
      }
    }
  }
}

// Offers one contact midway between the closest points of the two edges. If their distance does
// not fit the depth, these edges are not what touches along the axis, and 0 leaves the caller
// without a contact from them.
int SCollisionInfoODE::chEdgeEdge(const CVector* P, const CVector* U, const CVector* Q, const CVector* V,
                                  const CVector& normal, float depth, const SCollisionTri* tri) {
  float s = 0.0f, t = 0.0f;
  const float distSq = sqDistSegmentSegment(*P, *U, *Q, *V, &s, &t);
  if (!hullEdgeLengthAgrees(distSq, depth)) return 0;
  const CVector mid = ((*P + *U * s) + (*Q + *V * t)) * 0.5f;
  hullOffer(*this, mid, normal, depth, tri);
  return 1;
}

int SCollisionInfoODE::clipFaceReportResults(const uint8_t* face, int count, const CVector* vertices,
                                             int vertexCount, const SCollisionTri& tri, const CVector& normal,
                                             float depth) {
  // A face list longer than a hull face, or naming a vertex the hull lacks, is refused
  // rather than read past the arrays.
  if (count <= 0 || count > SCollisionConvexHull::kMaxFaceVertices) return 0;
  SCollidePointListValid list;
  list.count = count;
  list.cutMask = 0;
  for (int i = 0; i < count; ++i) {
    if (face[i] >= vertexCount) return 0;
    list.points[i] = vertices[face[i]];
    list.normals[i] = normal;
  }
  SEdgeTri edgeTri;
  static_cast<SCollisionTri&>(edgeTri) = tri;
  edgeTri.computeEdges();
  clipTriValid(list, edgeTri);
  if (list.count <= 0) return 0;
  readmitActiveCorners(list, tri);
  // A deep overlap gives one contact at the mean of the kept points, with the normal and depth of
  // the axis. A shallow one gives a contact per point, with the triangle's normal and each point's
  // own depth below the plane.
  if (depth > kHullDeepDepth) {
    CVector sum(0.0f, 0.0f, 0.0f);
    int kept = 0;
    for (int i = 0; i < list.count; ++i) {
      if (list.cutMask & (1u << i)) continue;
      sum = sum + list.points[i];
      ++kept;
    }
    // Avoids dividing by zero and lets the caller try another arrangement.
    if (kept == 0) return 0;
    hullOffer(*this, sum * (1.0f / static_cast<float>(kept)), normal, depth, &tri);
    return 1;
  }
  const CVector n = tri.getNormal();
  const float planeD = n * tri.m_vecP0;
  for (int i = 0; i < list.count; ++i) {
    if (list.cutMask & (1u << i)) continue;
    const float d = planeD - n * list.points[i];
    if (d > 0.0f) hullOffer(*this, list.points[i], n, d, &tri);
  }
  // Reached even when no kept point was below the plane, so the caller still treats the face as
  // handled.
  return 1;
}

int SCollisionInfoODE::chClipEdgeReportResults(CVector a, CVector b, const SCollisionTri& tri, const CVector& normal,
                                               float depth) {
  const CVector n = tri.getNormal();
  const CVector edges[3] = {tri.m_vecP1 - tri.m_vecP0, tri.m_vecP2 - tri.m_vecP1, tri.m_vecP0 - tri.m_vecP2};
  bool aValid = true, bValid = true;
  for (int k = 0; k < 3; ++k) {
    // M points into the triangle from edge k, so negative values are outside that edge.
    const CVector M = n.crossProduct(edges[k]);
    const float sa = M * (a - tri.corner(k));
    const float sb = M * (b - tri.corner(k));
    const bool edgeActive = (tri.m_nFlags & (kTriEdge0 << k)) != 0;
    if (sa >= 0.0f && sb < 0.0f) {
      // The outside end moves back to the edge: with sa = 3 and sb = -1 the factor is 1/4, so b
      // gives up a quarter of the segment. The following edges then test the shortened segment.
      b = b - (b - a) * (sb / (sb - sa));
      bValid = bValid && edgeActive;
    } else if (sa < 0.0f && sb < 0.0f) {
      return 0;
    } else if (sa < 0.0f) {
      a = a - (b - a) * (sa / (sb - sa));
      // An end created by cutting at an inactive edge is still used for clipping, but no contact
      // is offered there.
      aValid = aValid && edgeActive;
    }
  }
  const float planeD = n * tri.m_vecP0;
  const float dA = planeD - n * a;
  const float dB = planeD - n * b;
  int result = 0;
  if (dA >= 0.0f) {
    result = 1;
    if (aValid) hullOffer(*this, a, normal, std::fmin(dA, depth), &tri);
  }
  if (dB >= 0.0f) {
    result = 1;
    // When a was already offered and b lies almost on top of it, a second contact would only
    // repeat the first.
    if (bValid && !(aValid && dA >= 0.0f && (b - a).lengthSq() <= kHullMergeSq))
      hullOffer(*this, b, normal, std::fmin(dB, depth), &tri);
  }
  return result;
}

// Here the segment is triangle edge k and it is cut to hull face f, the reverse of the overload
// above. Depths are measured below the hull face, and an end whose flag is unset takes the
// triangle's normal instead of the one passed in.
int SCollisionInfoODE::chClipEdgeReportResults(CVector a, CVector b, const SCollisionTri& tri, int k, int f,
                                               const SCollisionConvexHull& hull, const CVector& normal,
                                               float /*depth*/) {
  if (f < 0 || f >= hull.m_nFaceCount || k < 0 || k > 2) return 0;
  bool aFlag = false, bFlag = false;
  if (!clipChSegment(a, b, aFlag, bFlag, tri, k, f, hull)) return 0;
  const SCollisionConvexHull::SFace& face = hull.m_pPlanes[f];
  float dA = face.m_fD - face.m_vecNormal * a;
  float dB = face.m_fD - face.m_vecNormal * b;
  if (aFlag && bFlag && (b - a).lengthSq() < kHullMergeSq) {
    // Both ends have merged into one spot, so only the deeper is kept; -1 makes the checks below
    // drop the other.
    if (dA > dB)
      dB = -1.0f;
    else
      dA = -1.0f;
  }
  const CVector n = tri.getNormal();
  int result = 0;
  if (dA >= 0.0f) {
    hullOffer(*this, a, aFlag ? normal : n, dA, &tri);
    result = 1;
  }
  if (dB >= 0.0f) {
    hullOffer(*this, b, bFlag ? normal : n, dB, &tri);
    return 1;
  }
  return result;
}

namespace {

// The separating-axis search; false when an axis separates the shapes.
bool hullFindBestAxis(const SCollisionConvexHull& hull, const SCollisionTri& tri, SHullAxisBest& best) {
  const CVector n = tri.getNormal();
  const float dT = n * tri.m_vecP0;
  // D leads from the hull's centre to the triangle's and decides which side of each axis the
  // triangle is on.
  const CVector D = (tri.m_vecP0 + tri.m_vecP1 + tri.m_vecP2) * (1.0f / 3.0f) - hull.m_vecCentre;
  int vertex = 0;
  const float lowest = hull.computeIntervalMinVert(n.x, n.y, n.z, vertex);
  best = SHullAxisBest{kHullAxisTriFace, dT - lowest, vertex, -1, -1, -1, -1};
  if (best.depth < 0.0f) return false;
  for (int f = 0; f < hull.m_nFaceCount; ++f) {
    const SCollisionConvexHull::SFace& face = hull.m_pPlanes[f];
    // A hull face turned away from the triangle cannot be the one it rests against.
    if (!(face.m_vecNormal * D > 0.0f)) continue;
    float low = 0.0f;
    const int k = hullTriSupport(tri, face.m_vecNormal, false, low);
    const float depth = face.m_fD - low;
    if (depth < 0.0f) return false;
    // The strict comparison keeps the earlier axis on a tie, so the triangle's own face is
    // preferred over an equally deep hull face.
    if (best.depth > depth) best = SHullAxisBest{kHullAxisHullFace, depth, -1, f, k, -1, -1};
  }
  const CVector edges[3] = {tri.m_vecP1 - tri.m_vecP0, tri.m_vecP2 - tri.m_vecP1, tri.m_vecP0 - tri.m_vecP2};
  for (int h = 0; h < hull.m_nEdgeCount; ++h) {
    const SCollisionConvexHull::SEdge& edge = hull.m_pEdges[h];
    if (edge.m_nFirst >= hull.m_nVertexCount || edge.m_nSecond >= hull.m_nVertexCount) continue;
    const CVector he = hull.m_pVertices[edge.m_nSecond] - hull.m_pVertices[edge.m_nFirst];
    for (int k = 0; k < 3; ++k) {
      const CVector A = edges[k].crossProduct(he);
      const float lenSq = A.lengthSq();
      // Nearly parallel edges give no usable direction; the face axes cover that case.
      if (lenSq <= kHullDegenerateAxisSq) continue;
      const bool triAbove = A * D > 0.0f;
      float triValue = 0.0f;
      const int corner = hullTriSupport(tri, A, !triAbove, triValue);
      int hv = 0;
      float overlap;
      // The overlap is measured on the side where the shapes meet: the hull's top against the
      // triangle's bottom when the triangle is above, the reverse otherwise. It is still scaled by
      // the length of A.
      if (triAbove) {
        overlap = hull.computeIntervalMaxVert(A.x, A.y, A.z, hv) - triValue;
      } else {
        overlap = triValue - hull.computeIntervalMinVert(A.x, A.y, A.z, hv);
      }
      if (corner == (k + 2) % 3) continue;  // the edge does not support the triangle here
      if (overlap < 0.0f) return false;
      const float L = std::sqrt(lenSq);
      if (best.depth * L > overlap) best = SHullAxisBest{kHullAxisEdgePair, overlap / L, hv, -1, -1, h, k};
    }
  }
  return true;
}

}  // namespace

int SCollisionInfoODE::convexHullPenetrateTriangle(const SCollisionConvexHull& hull, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  // A hull whose centre is on or behind the plane gets no contact, which keeps the triangle
  // one-sided.
  if (n * hull.m_vecCentre <= n * tri.m_vecP0) return 0;
  // The planes are built once on first use and cached in the record; a hull naming
  // vertices it lacks is refused.
  if (!hull.readyFaces()) return 0;
  SHullAxisBest best;
  if (!hullFindBestAxis(hull, tri, best)) return 0;
  const float depth = best.depth;
  const CVector* verts = hull.m_pVertices;
  if (best.kind == kHullAxisTriFace) {
    const CVector& v = verts[best.hullVertex];
    // depth is the vertex's distance below the plane, so v + n * depth is its projection onto it.
    // For a deep vertex over the triangle this single contact is enough.
    if (depth > kHullDeepDepth && tri.containsPoint(v + n * depth)) {
      hullOffer(*this, v, n, depth, &tri);
      return 1;
    }
    float dot = 0.0f;
    const int f = hull.mostParallelFace(n, dot, nullptr);
    // The face must both lie flat against the triangle and contain the deepest vertex; otherwise
    // it is not the part that touches.
    if (f >= 0 && dot < -kHullParallel && hull.faceHasVert(f, best.hullVertex) &&
        clipFaceReportResults(hull.m_pFaces[f], hull.faceVertexCount(f), verts, hull.m_nVertexCount, tri, n,
                              depth))
      return 1;
    float perp = 0.0f;
    // Next choice is the hull edge from the deepest vertex that lies most nearly flat on the
    // triangle. If there is none, or clipping leaves nothing, the vertex alone becomes the
    // contact.
    const uint8_t w = hull.getEdgeVertPerp(static_cast<uint8_t>(best.hullVertex), n, perp);
    if (w != SCollisionConvexHull::kFaceEnd && perp > kHullPerpSq &&
        chClipEdgeReportResults(v, verts[w], tri, n, depth))
      return 1;
    hullOffer(*this, v, n, depth, &tri);
    return 1;
  }
  if (best.kind == kHullAxisHullFace) {
    const int f = best.face;
    const int k = best.corner;
    const CVector m = hull.m_pPlanes[f].m_vecNormal;
    // The face normal points out of the hull toward the triangle, so its negative pushes the hull
    // away. Moving the corner by depth along m puts P exactly on the plane of the hull face.
    const CVector N = -m;
    const CVector P = tri.corner(k) - N * depth;
    const bool cornerActive = (tri.m_nFlags & (kTriVert0 << k)) != 0;
    if (depth > kHullDeepDepth && cornerActive && hull.m_pPlanes[f].containsPointCH(&P, hull.m_pFaces[f], verts)) {
      hullOffer(*this, P, N, depth, &tri);
      return 1;
    }
    if (N * n > kHullParallel && clipFaceReportResults(hull.m_pFaces[f], hull.faceVertexCount(f), verts,
                                                       hull.m_nVertexCount, tri, N, depth))
      return 1;
    const CVector edges[3] = {tri.m_vecP1 - tri.m_vecP0, tri.m_vecP2 - tri.m_vecP1, tri.m_vecP0 - tri.m_vecP2};
    // Edges k and k - 1 are the two that meet at corner k; for k = 0 these are 0 and 2. The one
    // flatter against the hull face is tried, and a tie goes to the lower index.
    const int other = (k + 2) % 3;
    const int first = k < other ? k : other;
    const int second = k < other ? other : k;
    const float s1 = hullSineSq(m, edges[first]);
    const float s2 = hullSineSq(m, edges[second]);
    const int e = s2 > s1 ? second : first;
    const float sBest = s2 > s1 ? s2 : s1;
    if (sBest > kHullPerpSq &&
        chClipEdgeReportResults(tri.corner(e), tri.corner((e + 1) % 3), tri, e, f, hull, N, depth))
      return 1;
    // An inactive corner offers nothing, yet the result is still 1.
    if (cornerActive) hullOffer(*this, P, N, depth, &tri);
    return 1;
  }
  // Edge pair.
  const SCollisionConvexHull::SEdge& edge = hull.m_pEdges[best.hullEdge];
  const CVector he = verts[edge.m_nSecond] - verts[edge.m_nFirst];
  const int k = best.triEdge;
  const CVector pk = tri.corner(k);
  const CVector ek = tri.corner((k + 1) % 3) - pk;
  const CVector D = (tri.m_vecP0 + tri.m_vecP1 + tri.m_vecP2) * (1.0f / 3.0f) - hull.m_vecCentre;
  float unused = 0.0f;
  CVector N = collisionDirection(he.crossProduct(ek), unused);
  // N must point from the triangle toward the hull, against D, because it is the direction in
  // which the hull is pushed out.
  if (N * D > 0.0f) N = -N;
  const CVector& vs = verts[best.hullVertex];
  // The other end of the hull edge as seen from the supporting vertex; kFaceEnd means that this
  // vertex is not on the edge, and then E stays zero and must not be used as an edge.
  const uint8_t w = hull.findEdgeVert(static_cast<uint8_t>(best.hullVertex), edge);
  const bool found = w != SCollisionConvexHull::kFaceEnd;
  const CVector E = found ? verts[w] - vs : CVector(0.0f, 0.0f, 0.0f);
  if (found && depth > kHullDeepDepth && chEdgeEdge(&vs, &E, &pk, &ek, N, depth, &tri)) return 1;
  float dotF = 0.0f;
  CVector m(0.0f, 0.0f, 0.0f);
  const int f = hull.mostParallelFace(N, dotF, &m);
  const float Nn = N * n;
  // Full face contact needs three agreements: the hull face opposes N, N follows the triangle's
  // normal, and the two faces oppose each other.
  if (f >= 0 && dotF < -kHullParallel && Nn > kHullParallel && m * n < -kHullParallel &&
      clipFaceReportResults(hull.m_pFaces[f], hull.faceVertexCount(f), verts, hull.m_nVertexCount, tri, N, depth))
    return 1;
  // sE rates the hull edge lying on the triangle and sF the triangle edge lying on the hull face;
  // -1 rules a choice out. The flatter one is clipped, and if that yields nothing the code falls
  // through to a single contact.
  const float sE = found && Nn > kHullParallel ? hullSineSq(n, E) : -1.0f;
  const float sF = f >= 0 && dotF < -kHullParallel ? hullSineSq(m, ek) : -1.0f;
  if (sE > sF) {
    if (sE > kHullPerpSq && chClipEdgeReportResults(vs, verts[w], tri, N, depth)) return 1;
  } else if (sF > kHullPerpSq && chClipEdgeReportResults(pk, pk + ek, tri, k, f, hull, N, depth)) {
    return 1;
  }
  if (!found) {
    if (Nn > kHullParallel) {
      hullOffer(*this, vs, N, depth, &tri);
      return 1;
    }
    return 0;
  }
  // The last resort for a true edge crossing; it can still return 0 when the distance between the
  // edges does not fit the depth.
  return chEdgeEdge(&vs, &E, &pk, &ek, N, depth, &tri);
}
