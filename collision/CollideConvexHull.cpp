// A convex hull against a second hull or an oriented box: separating axes (the centre line
// with a small bias, the faces of both shapes, the edge pairs) pick the axis of least
// penetration, and the features touching along it become physics contacts.
#include "collision/CollideConvex.h"
#include "collision/CollideUtils.h"
#include "collision/CollisionInfo.h"
#include "core/Fatal.h"

#include <cmath>

namespace {

// The centre line wins only when no face or edge axis is as shallow: its depth carries
// this bias, and a best axis that stays the centre line gives no contacts.
constexpr float kHullCentreBias = 0.01f;
// Starting depth of the search. Nothing is compared against it for meaning: the first axis with a
// smaller overlap replaces it.
constexpr float kHullNoAxisDepth = 32767.0f;

// In the box test the hull plays A and the box plays B. None and Centre both end the tests with a
// result of 0.
enum EHullPairAxis { kHullPairNone, kHullPairCentre, kHullPairFaceA, kHullPairFaceB, kHullPairEdges };

// The kind decides which indices mean anything; the rest stay -1. Both searches assign a fresh
// SHullPairBest before filling in a new face or edge winner, so no index of an earlier winner
// lingers. Against a box, a winning hull face leaves vertex at -1 and an edge pair leaves supportB
// at -1, because the caller works out the box vertex from the normal.
struct SHullPairBest {
  EHullPairAxis kind = kHullPairNone;
  float depth = kHullNoAxisDepth;
  int face = -1;      // the face of the best axis (of A, of B, or the box face)
  int vertex = -1;    // the other shape's deepest vertex (face axes)
  int edgeA = -1;     // edge pairs: the query hull's edge and supporting vertex
  int supportA = -1;
  int edgeB = -1;     // the other hull's edge, or the box axis
  int supportB = -1;
};

CVector hullBoxVertex(const SBaseBox& box, int k) {
  CVector v;
  getBoxVertex(v.x, v.y, v.z, box, k);
  return v;
}

// The outward normal of box face b and its offset (normal . x <= offset inside).
CVector hullBoxFaceNormal(const SBaseBox& box, int b, float& offset) {
  // Faces come in pairs: b = 2i looks along minus axis i, b = 2i + 1 along plus axis i, so face 5
  // is the plus side of axis 2. As n already carries the sign, adding the half extent gives the
  // outer plane on either side.
  const int i = b / 2;
  const CVector n = (b & 1) ? box.axis(i) : -box.axis(i);
  offset = n * box.m_vecCentre + box.halfExtent(i);
  return n;
}

// The box vertex farthest along dir (bit i set when dir . a_i >= 0), with bit `clear`
// cleared when it is 0 to 2.
int hullBoxVertexAlong(const SBaseBox& box, const CVector& dir, int clear) {
  // A zero dot product sets the bit, so a direction square to an axis still picks one definite
  // vertex. With dots (2, -1, 0) the result is 1 + 4 = 5; with clear = 0 it is 4, the minus end of
  // the edge along axis 0.
  int k = 0;
  for (int i = 0; i < 3; ++i)
    if (i != clear && dir * box.axis(i) >= 0.0f) k |= 1 << i;
  return k;
}

// Shared by all queries, so the edge-limit message is printed once per run rather than for each
// refused pair.
bool hullWarnedEdges = false;

}  // namespace

// ---- Contact reporters --------------------------------------------------------------------

int CCollisionInfo::chClipFaceReportResults(const SCollisionConvexHull& h1, const SCollisionConvexHull& h2, int f1,
                                            int f2, const CVector& normal, float depth) {
  // A bad index yields 0 instead of an error, so callers can pass on the result of a face search
  // and treat 0 as "try the next feature".
  if (f1 < 0 || f1 >= h1.m_nFaceCount || f2 < 0 || f2 >= h2.m_nFaceCount) return 0;
  if (!h1.readyFaces() || !h2.readyFaces()) return 0;
  SCollidePointList list;
  list.count = h1.m_pPlanes[f1].m_nCount;
  for (int i = 0; i < list.count; ++i) {
    list.points[i] = h1.m_pVertices[h1.m_pFaces[f1][i]];
    list.normals[i] = normal;
  }
  const SCollisionConvexHull::SFace& face = h2.m_pPlanes[f2];
  clipChFace(list, face, h2.m_pFaces[f2], h2);
  // Fewer than three points are no longer a polygon. The 0 lets the caller swap the two faces or
  // fall back to an edge or a vertex.
  if (list.count < 3) return 0;
  // When deep, the whole patch becomes one contact at the mean of the clipped points, carrying the
  // depth of the axis instead of depths measured point by point.
  if (depth > kHullDeepDepth) {
    CVector sum = kZeroVector;
    for (int i = 0; i < list.count; ++i) sum = sum + list.points[i];
    hullOffer(*this, sum * (1.0f / static_cast<float>(list.count)), normal, depth, nullptr);
    return 1;
  }
  for (int i = 0; i < list.count; ++i) {
    // Each point gets its own depth below face f2, so a tilted patch presses harder on one side.
    // With the plane at 2.0, a point at 1.7 along the normal is offered with 0.3, while one at 2.1
    // gives -0.1 and is dropped.
    const float d = face.m_fD - face.m_vecNormal * list.points[i];
    if (d > 0.0f) hullOffer(*this, list.points[i], normal, d, nullptr);
  }
  // The 1 says that clipping left a polygon; it does not count the contacts offered.
  return 1;
}

int CCollisionInfo::chClipFaceReportResults(const SCollisionConvexHull& hull, const SCollisionBox& box, int f, int b,
                                            const CVector& normal, float depth) {
  if (f < 0 || f >= hull.m_nFaceCount || b < 0 || b > 5 || !hull.readyFaces()) return 0;
  SCollidePointList list;
  list.count = hull.m_pPlanes[f].m_nCount;
  for (int i = 0; i < list.count; ++i) {
    list.points[i] = hull.m_pVertices[hull.m_pFaces[f][i]];
    list.normals[i] = normal;
  }
  // The clip is given only the axis, so faces 4 and 5 both pass 2. Which of the two opposite faces
  // is meant matters only later, when hullBoxFaceNormal supplies the plane for the depths.
  clipBoxFace2(list, box, b / 2);
  if (list.count < 3) return 0;
  if (depth > kHullDeepDepth) {
    CVector sum = kZeroVector;
    for (int i = 0; i < list.count; ++i) sum = sum + list.points[i];
    hullOffer(*this, sum * (1.0f / static_cast<float>(list.count)), normal, depth, nullptr);
    return 1;
  }
  float offset = 0.0f;
  const CVector m = hullBoxFaceNormal(box, b, offset);
  for (int i = 0; i < list.count; ++i) {
    const float d = offset - m * list.points[i];
    if (d > 0.0f) hullOffer(*this, list.points[i], normal, d, nullptr);
  }
  return 1;
}

// The ends are taken by value because the clip shortens them in place. Depths are measured anew at
// each end that is left, so the depth of the axis goes unused.
int CCollisionInfo::chClipEdgeReportResults(CVector a, CVector b, int j, const SCollisionConvexHull& f,
                                            const CVector& normal, float /*depth*/) {
  if (j < 0 || j >= f.m_nFaceCount || !f.readyFaces()) return 0;
  if (!clipChSegment(a, b, j, f)) return 0;
  const SCollisionConvexHull::SFace& face = f.m_pPlanes[j];
  float dA = face.m_fD - face.m_vecNormal * a;
  float dB = face.m_fD - face.m_vecNormal * b;
  // A segment clipped to less than 0.1 in length would give two contacts at nearly one place. The
  // shallower end is set to -1, below the kAbove limit, so only the deeper one is offered; on a
  // tie b is kept.
  if ((b - a).lengthSq() < kHullMergeSq) {
    if (dA > dB)
      dB = -1.0f;
    else
      dA = -1.0f;
  }
  // Ends a hair above the face still touch it.
  const float kAbove = -0.01f;
  int result = 0;
  // An end at -0.004 is offered with depth 0, one at -0.02 is not. If both ends fail, the 0 sends
  // the caller on to its next choice.
  if (dA > kAbove) {
    hullOffer(*this, a, normal, std::fmax(dA, 0.0f), nullptr);
    result = 1;
  }
  if (dB > kAbove) {
    hullOffer(*this, b, normal, std::fmax(dB, 0.0f), nullptr);
    result = 1;
  }
  return result;
}

int CCollisionInfo::chClipEdgeReportResults(CVector a, CVector b, const SCollisionBox& box, int face,
                                            const CVector& normal, float /*depth*/) {
  if (face < 0 || face > 5) return 0;
  // The edge passes through the polygon clip as a list of two points.
  SCollidePointList list;
  list.count = 2;
  list.points[0] = a;
  list.points[1] = b;
  list.normals[0] = normal;
  list.normals[1] = normal;
  clipBoxFace2(list, box, face / 2);
  if (list.count <= 0) return 0;
  float offset = 0.0f;
  const CVector m = hullBoxFaceNormal(box, face, offset);
  int result = 0;
  for (int i = 0; i < list.count; ++i) {
    const float d = offset - m * list.points[i];
    // Unlike the hull overload there is no slack here: an end exactly on the face counts with
    // depth 0, an end above it by any amount does not.
    if (d >= 0.0f) {
      hullOffer(*this, list.points[i], normal, d, nullptr);
      result = 1;
    }
  }
  return result;
}

// Vertex k of v lies deepest under face j of f. m is the outward normal of that face, whereas N is
// the contact normal, which points towards the query hull; the two are opposite when the face
// belongs to the query hull. The choices run from widest to narrowest, face patch, edge, single
// vertex, and the last takes whatever the others refuse, so the result is 1 on every path.
int CCollisionInfo::chVertVsFace(const SCollisionConvexHull& v, const SCollisionConvexHull& f, int k, int j,
                                 const CVector& N, const CVector& m, float depth) {
  const CVector P = v.m_pVertices[k];
  if (depth > kHullDeepDepth) {
    // Moving P out by depth along m puts it on the plane of face j. If f does not contain that
    // point, P alone is reported and no clipping is tried.
    const CVector onFace = P + m * depth;
    if (f.containsPointCH(&onFace) == 0) {
      hullOffer(*this, P, N, depth, nullptr);
      return 1;
    }
  }
  float dot = 0.0f;
  const int g = v.mostParallelFace(m, dot, nullptr);
  // The cosine limit of 0.995 allows a tilt of about 5.7 degrees. The face must also hold vertex
  // k, or the patch would be built on a face away from the deepest point.
  if (g >= 0 && dot < -kHullParallel && v.faceHasVert(g, k)) {
    // The second call swaps the roles: the polygon of f is clipped to face g, and depths are then
    // measured from g. It runs only when the first clip leaves no polygon.
    if (chClipFaceReportResults(v, f, g, j, N, depth) || chClipFaceReportResults(f, v, j, g, N, depth)) return 1;
  }
  float perp = 0.0f;
  const uint8_t w = v.getEdgeVertPerp(static_cast<uint8_t>(k), m, perp);
  // perp is a squared sine, so the limit of 0.990025 again means an edge within about 5.7 degrees
  // of the face plane. kFaceEnd means that no neighbouring vertex was found and must not be used
  // as an index.
  if (w != SCollisionConvexHull::kFaceEnd && perp > kHullPerpSq &&
      chClipEdgeReportResults(P, v.m_pVertices[w], j, f, N, depth))
    return 1;
  hullOffer(*this, P, N, depth, nullptr);
  return 1;
}

// ---- Hull against hull --------------------------------------------------------------------

namespace {

// The separating-axis search of hull A against hull B; false when an axis separates them.
// eB holds B's edge vectors.
bool hullPairFindBestAxis(const SCollisionConvexHull& A, const SCollisionConvexHull& B, const CVector* eB,
                          const CVector& D, SHullPairBest& best) {
  // Every interval call overwrites these, so a winning axis has to copy its index at once.
  int iA = 0, iB = 0;
  const float lenSqD = D.lengthSq();
  // Coinciding centres give no direction and would divide by zero. The face loops then skip every
  // face as well, leaving only the edge pairs.
  if (lenSqD > 0.0f) {
    const CVector u = D * (1.0f / std::sqrt(lenSqD));
    // If A reaches 5.0 along u and B starts at 4.8, the overlap is 0.2 and is stored as 0.21, so a
    // face axis with 0.2 still takes over. An overlap of exactly 0 counts as touching.
    const float overlap = A.computeIntervalMaxVert(u.x, u.y, u.z, iA) - B.computeIntervalMinVert(u.x, u.y, u.z, iB);
    if (overlap < 0.0f) return false;
    best.kind = kHullPairCentre;
    best.depth = overlap + kHullCentreBias;
  }
  for (int f = 0; f < A.m_nFaceCount; ++f) {
    const SCollisionConvexHull::SFace& face = A.m_pPlanes[f];
    const CVector& m = face.m_vecNormal;
    // Only faces of A turned towards B's centre are tried; a face square to the centre line is
    // skipped too.
    if (!(m * D > 0.0f)) continue;
    const float depth = face.m_fD - B.computeIntervalMinVert(m.x, m.y, m.z, iB);
    if (depth < 0.0f) return false;
    // The comparison is strict, so equal depths keep the earlier axis: faces of A before faces of
    // B, and both before edge pairs.
    if (best.depth > depth) {
      best = SHullPairBest();
      best.kind = kHullPairFaceA;
      best.depth = depth;
      best.face = f;
      best.vertex = iB;
    }
  }
  for (int f = 0; f < B.m_nFaceCount; ++f) {
    const SCollisionConvexHull::SFace& face = B.m_pPlanes[f];
    const CVector& m = face.m_vecNormal;
    if (!(m * D < 0.0f)) continue;
    const float depth = face.m_fD - A.computeIntervalMinVert(m.x, m.y, m.z, iA);
    if (depth < 0.0f) return false;
    if (best.depth > depth) {
      best = SHullPairBest();
      best.kind = kHullPairFaceB;
      best.depth = depth;
      best.face = f;
      best.vertex = iA;
    }
  }
  for (int ea = 0; ea < A.m_nEdgeCount; ++ea) {
    const CVector eA = A.m_pVertices[A.m_pEdges[ea].m_nSecond] - A.m_pVertices[A.m_pEdges[ea].m_nFirst];
    for (int eb = 0; eb < B.m_nEdgeCount; ++eb) {
      const CVector X = eA.crossProduct(eB[eb]);
      const float lenSq = X.lengthSq();
      // Nearly parallel edges have a cross product close to zero, whose direction is mostly
      // rounding error.
      if (lenSq <= kHullDegenerateAxisSq) continue;
      float overlap;
      if (X * D > 0.0f)
        overlap = A.computeIntervalMaxVert(X.x, X.y, X.z, iA) - B.computeIntervalMinVert(X.x, X.y, X.z, iB);
      else
        overlap = B.computeIntervalMaxVert(X.x, X.y, X.z, iB) - A.computeIntervalMinVert(X.x, X.y, X.z, iA);
      if (overlap < 0.0f) return false;
      const float L = std::sqrt(lenSq);
      // X is not unit length, so the overlap is L times too large. Scaling the best depth instead
      // puts off the division until an axis wins: with L = 2, overlap 0.6 and best 0.5, 1.0 > 0.6
      // holds and the new depth is 0.3. The separation test above needs only the sign.
      if (best.depth * L > overlap) {
        best = SHullPairBest();
        best.kind = kHullPairEdges;
        best.depth = overlap / L;
        best.edgeA = ea;
        best.supportA = iA;
        best.edgeB = eb;
        best.supportB = iB;
      }
    }
  }
  return true;
}

}  // namespace

int CCollisionInfo::convexHullPenetrateConvexHull(const SCollisionConvexHull& A, const SCollisionConvexHull& B) {
  if (!A.readyFaces() || !B.readyFaces()) return 0;
  // B's edge vectors live in a fixed array: a hull with more edges is refused.
  if (B.m_nEdgeCount > kMaxHullEdges) {
    if (!hullWarnedEdges) {
      hullWarnedEdges = true;
      REDTEXT("Collision", "CCollisionInfo::convexHullPenetrateConvexHull - a hull of %d edges (at most %d) is skipped\n",
              B.m_nEdgeCount, kMaxHullEdges);
    }
    return 0;
  }
  // Computed once because the inner loop of the search goes through them again for every edge of
  // A. A needs no such array, so its edge count is not limited here.
  CVector eB[kMaxHullEdges];
  for (int e = 0; e < B.m_nEdgeCount; ++e)
    eB[e] = B.m_pVertices[B.m_pEdges[e].m_nSecond] - B.m_pVertices[B.m_pEdges[e].m_nFirst];
  const CVector D = B.m_vecCentre - A.m_vecCentre;
  SHullPairBest best;
  if (!hullPairFindBestAxis(A, B, eB, D, best)) return 0;
  const float depth = best.depth;
  switch (best.kind) {
    case kHullPairNone:
    case kHullPairCentre:
      return 0;
    case kHullPairFaceA: {
      const CVector m = A.m_pPlanes[best.face].m_vecNormal;
      // B's vertex meets A's face, so the normal is turned round to point at A. In the next case
      // the face is B's and its outward normal already does.
      return chVertVsFace(B, A, best.vertex, best.face, -m, m, depth);
    }
    case kHullPairFaceB: {
      const CVector m = B.m_pPlanes[best.face].m_vecNormal;
      return chVertVsFace(A, B, best.vertex, best.face, m, m, depth);
    }
    case kHullPairEdges:
      break;
  }
  const CVector eA = A.m_pVertices[A.m_pEdges[best.edgeA].m_nSecond] - A.m_pVertices[A.m_pEdges[best.edgeA].m_nFirst];
  float unused = 0.0f;
  CVector N = collisionDirection(eA.crossProduct(eB[best.edgeB]), unused);
  // D runs from A to B, so this makes N point towards A, as in the face cases.
  if (N * D > 0.0f) N = -N;
  const int sA = best.supportA;
  const int sB = best.supportB;
  const CVector& vA = A.m_pVertices[sA];
  const CVector& vB = B.m_pVertices[sB];
  // The supporting vertex is the extreme one of the whole hull and need not be an end of the
  // winning edge. findEdgeVert looks for the vertex that forms the matching edge with it; kFaceEnd
  // means there is none.
  const uint8_t wA = A.findEdgeVert(static_cast<uint8_t>(sA), A.m_pEdges[best.edgeA]);
  const uint8_t wB = B.findEdgeVert(static_cast<uint8_t>(sB), B.m_pEdges[best.edgeB]);
  const bool foundA = wA != SCollisionConvexHull::kFaceEnd;
  const bool foundB = wB != SCollisionConvexHull::kFaceEnd;
  const CVector EA = foundA ? A.m_pVertices[wA] - vA : kZeroVector;
  const CVector EB = foundB ? B.m_pVertices[wB] - vB : kZeroVector;
  // When deep, the single edge contact is tried before any clipping. If it is refused, the shallow
  // choices below still get their turn.
  if (foundA && foundB && depth > kHullDeepDepth && chEdgeEdge(&vA, &EA, &vB, &EB, N, depth, nullptr)) return 1;
  float dotA = 0.0f, dotB = 0.0f;
  CVector mA = kZeroVector, mB = kZeroVector;
  // N points at A, so A's touching face is the one most opposed to N; for B the same holds with
  // -N. A dot close to -1 therefore means a face lying flat across the contact.
  const int fA = A.mostParallelFace(N, dotA, &mA);
  const int fB = B.mostParallelFace(-N, dotB, &mB);
  if (dotA < -kHullParallel && dotB < -kHullParallel && mA * mB < -kHullParallel) {
    if (chClipFaceReportResults(A, B, fA, fB, N, depth) || chClipFaceReportResults(B, A, fB, fA, N, depth)) return 1;
  }
  // Each value tells how flat one hull's edge lies on the other's face; -1 marks a pairing that
  // does not apply. Only the flatter one is clipped, and a tie goes to B's edge. If that clip
  // fails, the other edge is not tried.
  const float sineA = foundA && dotB < -kHullParallel ? hullSineSq(mB, EA) : -1.0f;
  const float sineB = foundB && dotA < -kHullParallel ? hullSineSq(mA, EB) : -1.0f;
  if (sineA > sineB) {
    if (sineA > kHullPerpSq && chClipEdgeReportResults(vA, A.m_pVertices[wA], fB, B, N, depth)) return 1;
  } else if (sineB > kHullPerpSq && chClipEdgeReportResults(vB, B.m_pVertices[wB], fA, A, N, depth)) {
    return 1;
  }
  // With no matching edge on A there is nothing to cross with B's edge, but a flat face of B can
  // still carry A's supporting vertex alone.
  if (!foundA && dotB < -kHullParallel) {
    hullOffer(*this, vA, N, depth, nullptr);
    return 1;
  }
  if (!foundB && dotA < -kHullParallel) {
    hullOffer(*this, vB, N, depth, nullptr);
    return 1;
  }
  // A missing edge has a zero vector as its direction, so the edge test is reached only when both
  // were found.
  if (!foundA || !foundB) return 0;
  return chEdgeEdge(&vA, &EA, &vB, &EB, N, depth, nullptr);
}

// ---- Hull against box ---------------------------------------------------------------------

namespace {

// The separating-axis search of hull H against the box; false when an axis separates them.
// face: a box face (kHullPairFaceB) or a hull face (kHullPairFaceA); edgeB: the box axis.
bool hullBoxFindBestAxis(const SCollisionConvexHull& H, const SCollisionBox& box, const CVector& D,
                         SHullPairBest& best) {
  int iH = 0;
  float boxLow = 0.0f, boxHigh = 0.0f;
  const float lenSqD = D.lengthSq();
  if (lenSqD > 0.0f) {
    const CVector u = D * (1.0f / std::sqrt(lenSqD));
    projectBoxMin(box, u, boxLow);
    const float overlap = H.computeIntervalMaxVert(u.x, u.y, u.z, iH) - boxLow;
    if (overlap < 0.0f) return false;
    best.kind = kHullPairCentre;
    best.depth = overlap + kHullCentreBias;
  }
  for (int i = 0; i < 3; ++i) {
    const CVector& a = box.axis(i);
    const float c = a * box.m_vecCentre;
    const float h = box.halfExtent(i);
    float depth;
    int b;
    // Only the side of the box facing the hull is tested on each axis. With c = 10, h = 2 and the
    // hull's lowest point at 11.5, the hull lies on the plus side and the depth is 12 - 11.5 =
    // 0.5. A zero dot takes the minus face.
    if (a * D < 0.0f) {
      b = 2 * i + 1;
      depth = (c + h) - H.computeIntervalMinVert(a.x, a.y, a.z, iH);
    } else {
      b = 2 * i;
      depth = H.computeIntervalMaxVert(a.x, a.y, a.z, iH) - (c - h);
    }
    if (depth < 0.0f) return false;
    if (best.depth > depth) {
      best = SHullPairBest();
      best.kind = kHullPairFaceB;
      best.depth = depth;
      best.face = b;
      best.vertex = iH;
    }
  }
  for (int f = 0; f < H.m_nFaceCount; ++f) {
    const SCollisionConvexHull::SFace& face = H.m_pPlanes[f];
    // Every hull face is tested, whichever way it looks; there is no check against D as in the
    // hull pair search.
    projectBoxMin(box, face.m_vecNormal, boxLow);
    const float depth = face.m_fD - boxLow;
    if (depth < 0.0f) return false;
    if (best.depth > depth) {
      best = SHullPairBest();
      best.kind = kHullPairFaceA;
      best.depth = depth;
      best.face = f;
    }
  }
  for (int e = 0; e < H.m_nEdgeCount; ++e) {
    const CVector eH = H.m_pVertices[H.m_pEdges[e].m_nSecond] - H.m_pVertices[H.m_pEdges[e].m_nFirst];
    for (int k = 0; k < 3; ++k) {
      CVector X = eH.crossProduct(box.axis(k));
      const float lenSq = X.lengthSq();
      if (lenSq <= kHullDegenerateAxisSq) continue;
      // Here the axis is made unit length first, so the overlap is already a depth and is compared
      // directly.
      X = X * (1.0f / std::sqrt(lenSq));
      float overlap;
      if (X * D > 0.0f) {
        projectBoxMin(box, X, boxLow);
        overlap = H.computeIntervalMaxVert(X.x, X.y, X.z, iH) - boxLow;
      } else {
        projectBoxMax(box, X, boxHigh);
        overlap = boxHigh - H.computeIntervalMinVert(X.x, X.y, X.z, iH);
      }
      if (overlap < 0.0f) return false;
      if (best.depth > overlap) {
        best = SHullPairBest();
        best.kind = kHullPairEdges;
        best.depth = overlap;
        best.edgeA = e;
        best.supportA = iH;
        best.edgeB = k;
      }
    }
  }
  return true;
}

}  // namespace

int CCollisionInfo::convexHullPenetrateBox(const SCollisionConvexHull& H, const SCollisionBox& box) {
  if (!H.readyFaces()) return 0;
  const CVector D = box.m_vecCentre - H.m_vecCentre;
  SHullPairBest best;
  if (!hullBoxFindBestAxis(H, box, D, best)) return 0;
  const float depth = best.depth;
  if (best.kind == kHullPairNone || best.kind == kHullPairCentre) return 0;

  if (best.kind == kHullPairFaceB) {
    // A box face: the hull's deepest vertex below it.
    const int b = best.face;
    const CVector N = (b & 1) ? box.axis(b / 2) : -box.axis(b / 2);
    const int v = best.vertex;
    const CVector P = H.m_pVertices[v];
    // As in chVertVsFace, the vertex is moved back to the face plane; if it lands outside the box,
    // it becomes the only contact.
    if (depth > kHullDeepDepth && box.containsPoint(P + N * depth) <= 0) {
      hullOffer(*this, P, N, depth, nullptr);
      return 1;
    }
    float dot = 0.0f;
    const int g = H.mostParallelFace(N, dot, nullptr);
    // Only the hull's polygon can be clipped against the box, so there is no second try with the
    // roles swapped.
    if (g >= 0 && dot < -kHullParallel && H.faceHasVert(g, v) && chClipFaceReportResults(H, box, g, b, N, depth))
      return 1;
    float perp = 0.0f;
    const uint8_t w = H.getEdgeVertPerp(static_cast<uint8_t>(v), N, perp);
    if (w != SCollisionConvexHull::kFaceEnd && perp > kHullPerpSq &&
        chClipEdgeReportResults(P, H.m_pVertices[w], box, b, N, depth))
      return 1;
    hullOffer(*this, P, N, depth, nullptr);
    return 1;
  }

  if (best.kind == kHullPairFaceA) {
    // A hull face: the box's deepest vertex below it.
    const int f = best.face;
    const CVector N = -H.m_pPlanes[f].m_vecNormal;
    // N points into the hull, so the box vertex farthest along it is the deepest. Passing -1
    // clears no bit, and all three axes take part.
    const int k = hullBoxVertexAlong(box, N, -1);
    const CVector V = hullBoxVertex(box, k);
    const CVector Q = V - N * depth;
    if (depth > kHullDeepDepth && H.containsPointCH(&Q) <= 0) {
      hullOffer(*this, V, N, depth, nullptr);
      return 1;
    }
    float dot = 0.0f;
    const int b = box.mostParallelFace(-N, dot, nullptr);
    if (dot < -kHullParallel && chClipFaceReportResults(H, box, f, b, N, depth)) return 1;
    int axis = 0;
    // The box axis most nearly square to N is the direction of the edge lying flattest on the hull
    // face. Flipping that axis's bit gives the other end: vertex 5 with axis 1 becomes 7.
    float sBest = hullSineSq(N, box.axis(0));
    for (int i = 1; i < 3; ++i) {
      const float s = hullSineSq(N, box.axis(i));
      if (s > sBest) {
        sBest = s;
        axis = i;
      }
    }
    if (sBest > kHullPerpSq && chClipEdgeReportResults(V, hullBoxVertex(box, k ^ (1 << axis)), f, H, N, depth))
      return 1;
    hullOffer(*this, V, N, depth, nullptr);
    return 1;
  }

  // A hull edge against a box edge along axis k.
  const int k = best.edgeB;
  const SCollisionConvexHull::SEdge& edge = H.m_pEdges[best.edgeA];
  const CVector eH = H.m_pVertices[edge.m_nSecond] - H.m_pVertices[edge.m_nFirst];
  float unused = 0.0f;
  CVector N = collisionDirection(eH.crossProduct(box.axis(k)), unused);
  if (N * D > 0.0f) N = -N;
  // Bit k is cleared, so B0 is the minus end of the box edge nearest the hull and E spans its full
  // length: a half extent of 3 gives 6. B0 + E is then the other end.
  const CVector B0 = hullBoxVertex(box, hullBoxVertexAlong(box, N, k));
  const CVector E = box.axis(k) * (2.0f * box.halfExtent(k));
  const int s = best.supportA;
  const CVector& vs = H.m_pVertices[s];
  const uint8_t w = H.findEdgeVert(static_cast<uint8_t>(s), edge);
  const bool found = w != SCollisionConvexHull::kFaceEnd;
  const CVector EH = found ? H.m_pVertices[w] - vs : kZeroVector;
  if (found && depth > kHullDeepDepth && chEdgeEdge(&vs, &EH, &B0, &E, N, depth, nullptr)) return 1;
  float dotH = 0.0f, dotB = 0.0f;
  CVector mH = kZeroVector, mB = kZeroVector;
  const int g = H.mostParallelFace(N, dotH, &mH);
  const int b = box.mostParallelFace(-N, dotB, &mB);
  if (dotH < -kHullParallel && dotB < -kHullParallel && mH * mB < -kHullParallel &&
      chClipFaceReportResults(H, box, g, b, N, depth))
    return 1;
  // The box axis can stand in for the face normal, as its sign drops out of a squared sine.
  const float sineH = found && dotB < -kHullParallel ? hullSineSq(box.axis(b / 2), EH) : -1.0f;
  const float sineB = dotH < -kHullParallel ? hullSineSq(mH, E) : -1.0f;
  if (sineH > sineB) {
    if (sineH > kHullPerpSq && chClipEdgeReportResults(vs, H.m_pVertices[w], box, b, N, depth)) return 1;
  } else if (sineB > kHullPerpSq && chClipEdgeReportResults(B0, B0 + E, g, H, N, depth)) {
    return 1;
  }
  // Only the hull can lack a matching edge; the box edge is built directly from its axis. The hull
  // vertex is then reported alone if a box face lies flat across N, and otherwise there is no
  // contact.
  if (!found) {
    if (dotB < -kHullParallel) {
      hullOffer(*this, vs, N, depth, nullptr);
      return 1;
    }
    return 0;
  }
  return chEdgeEdge(&vs, &EH, &B0, &E, N, depth, nullptr);
}
