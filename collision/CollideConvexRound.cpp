// A convex hull against spheres, capsules and planes, and a ray against a hull. The sphere
// and capsule tests try the centre line, the hull's faces, its edges (each shared edge once)
// and its vertices as separating axes and place contacts on the deepest feature.
#include "collision/CollideConvex.h"
#include "collision/CollisionInfo.h"
#include "core/Fatal.h"

#include <cfloat>
#include <cmath>

namespace {

// Starting depth for SRoundBest, large enough that the first axis tried at an ordinary scale
// replaces it.
constexpr float kRoundNoAxisDepth = 32767.0f;
// The centre line's bias: any face, edge or vertex axis as shallow wins over it.
constexpr float kRoundSphereBias = 0.01f;
constexpr float kRoundCapsuleBias = 0.02f;

enum ERoundAxis { kRoundNone, kRoundCentre, kRoundFace, kRoundEdge, kRoundVertex };

// The shallowest axis found so far. Which fields mean something depends on kind, so each new
// winner starts again from a fresh SRoundBest or from take, and indices of an earlier axis cannot
// leak into the contact step.
struct SRoundBest {
  ERoundAxis kind = kRoundNone;
  float depth = kRoundNoAxisDepth;
  int face = -1;     // face axis; for an edge the face whose list holds it
  int index = -1;    // edge: its position in the face's list; vertex: the vertex
  int sub = 0;       // capsule feature: 0 first end, 1 second end, 2 axis
  int support = -1;  // the hull's supporting vertex of an edge or vertex axis
  int deeperEnd = 0; // face axis of a capsule: the end deeper below the face
};

// The edge ending at position i of face f: from its previous vertex q with direction e.
void roundFaceEdge(const SCollisionConvexHull& hull, int f, int i, CVector& q, CVector& e) {
  // Position 0 wraps to the last entry, so the list is read as a closed loop: with n = 4, position
  // 0 gives the edge from entry 3 to entry 0.
  const int n = hull.m_pPlanes[f].m_nCount;
  const uint8_t* list = hull.m_pFaces[f];
  q = hull.m_pVertices[list[i == 0 ? n - 1 : i - 1]];
  e = hull.m_pVertices[list[i]] - q;
}

// From point x to the nearest point of the line through the edge at position i of face f.
CVector roundToFaceEdge(const SCollisionConvexHull& hull, int f, int i, const CVector& x) {
  CVector q, e;
  roundFaceEdge(hull, f, i, q, e);
  // The parameter is not clamped, so the foot may lie beyond the edge's ends. The division needs
  // an edge of non-zero length, which holds for positions that came out of roundWalkEdges.
  const float t = e * (x - q) / e.lengthSq();
  return (q + e * t) - x;
}

// Calls visit (face, position, q, e) for every face edge of non-negative x direction: each
// edge of a closed hull once (twice when its x component is zero). Zero-length edges are
// left out. visit returns false to stop at a separating axis; so does the walk.
template <class TVisit>
bool roundWalkEdges(const SCollisionConvexHull& hull, TVisit visit) {
  for (int f = 0; f < hull.m_nFaceCount; ++f) {
    const int n = hull.m_pPlanes[f].m_nCount;
    for (int i = 0; i < n; ++i) {
      CVector q, e;
      roundFaceEdge(hull, f, i, q, e);
      // Two neighbouring faces list a shared edge in opposite directions, so the sign of x picks
      // one of them. Writing the length test as a negated comparison also drops NaN lengths.
      if (e.x < 0.0f || !(e.lengthSq() > 0.0f)) continue;
      if (!visit(f, i, q, e)) return false;
    }
  }
  return true;
}

// The overlap of the hull and an interval [low, high] on unit axis u, taken on the side
// where the interval lies (u . D > 0: above the hull); support gets the hull's vertex.
float roundOverlap(const SCollisionConvexHull& hull, const CVector& u, const CVector& D, float low, float high,
                   int& support) {
  // The interval is above the hull here, so the overlap runs from its low end up to the hull's
  // top. Hull top 1.0 and low 0.8 give 0.2; a negative value means a gap.
  if (u * D > 0.0f) return hull.computeIntervalMaxVert(u.x, u.y, u.z, support) - low;
  return high - hull.computeIntervalMinVert(u.x, u.y, u.z, support);
}

// For callers that need the direction alone; the length that collisionDirection hands back is
// dropped.
CVector roundUnit(const CVector& v) {
  float unused = 0.0f;
  return collisionDirection(v, unused);
}

}  // namespace

// Tests the axis from hull vertex v to the capsule end e, with o as the other end. False means the
// axis does not apply, not that the shapes are apart: a separation comes back as true with a
// negative depth, which the caller must check.
bool chVertIntersectSpheres(float& depth, const CVector& e, const CVector& o, float r, const CVector& /*centre*/,
                            const CVector* v, int& support, const SCollisionConvexHull& hull) {
  const CVector A = e - *v;
  const float lenSq = A.lengthSq();
  if (lenSq <= kHullDegenerateAxisSq) return false;
  const CVector u = A * (1.0f / std::sqrt(lenSq));
  // If the other end lies lower on u, e is not the capsule's supporting end and the low bound u *
  // e - r below would be wrong.
  if (u * e > u * o) return false;
  // A vertex on the far side of the hull's centre cannot be the one facing this end.
  if (u * (*v - hull.m_vecCentre) < 0.0f) return false;
  depth = hull.computeIntervalMaxVert(u.x, u.y, u.z, support) - (u * e - r);
  return true;
}

// ---- Sphere -------------------------------------------------------------------------------

int CCollisionInfo::convexHullPenetrateSphere(const SCollisionConvexHull& hull, const SCollisionSphere& sphere) {
  if (!hull.readyFaces()) return 0;
  const CVector c = sphere.m_vecOrg;
  const float r = sphere.m_fRadius;
  const CVector D = c - hull.m_vecCentre;
  SRoundBest best;
  int support = 0;
  const float lenSqD = D.lengthSq();
  // With coinciding centres there is no direction to normalise, so the faces decide alone.
  if (lenSqD > 0.0f) {
    const CVector u = D * (1.0f / std::sqrt(lenSqD));
    const float depth = hull.computeIntervalMaxVert(u.x, u.y, u.z, support) - (u * c - r);
    if (depth < 0.0f) return 0;
    best.kind = kRoundCentre;
    // The bias affects the choice of axis, not the rejection above. An overlap of 0.10 is stored
    // as 0.11, so a face at 0.105 still wins.
    best.depth = depth + kRoundSphereBias;
  }
  bool inside = true;
  for (int f = 0; f < hull.m_nFaceCount; ++f) {
    const SCollisionConvexHull::SFace& face = hull.m_pPlanes[f];
    // s is how far the centre lies below the face, negative when it is outside. With the face at
    // 1, the centre at 1.3 and r = 0.5, s is -0.3 and the depth 0.2.
    const float s = face.m_fD - face.m_vecNormal * c;
    const float depth = s + r;
    if (depth < 0.0f) return 0;
    if (s < 0.0f) inside = false;
    if (best.depth > depth) {
      best = SRoundBest();
      best.kind = kRoundFace;
      best.depth = depth;
      best.face = f;
    }
  }
  // A centre below every face is nearest to a face, so edge and vertex axes matter only once it is
  // outside at least one.
  if (!inside) {
    const bool apart = !roundWalkEdges(hull, [&](int f, int i, const CVector& q, const CVector& e) {
      const float t = e * (c - q) / e.lengthSq();
      const CVector P = (c - q) - e * t;
      const float lenSq = P.lengthSq();
      // A centre on the edge's line gives no direction. Returning true moves the walk on to the
      // next edge; false would report a separation.
      if (!(lenSq > kHullDegenerateAxisSq)) return true;
      const CVector u = P * (1.0f / std::sqrt(lenSq));
      const float depth = roundOverlap(hull, u, D, u * c - r, u * c + r, support);
      if (depth < 0.0f) return false;
      if (best.depth > depth) {
        best = SRoundBest();
        best.kind = kRoundEdge;
        best.depth = depth;
        best.face = f;
        best.index = i;
      }
      return true;
    });
    if (apart) return 0;
    for (int k = 0; k < hull.m_nVertexCount; ++k) {
      const CVector A = c - hull.m_pVertices[k];
      const float lenSq = A.lengthSq();
      if (!(lenSq > kHullDegenerateAxisSq)) continue;
      const CVector u = A * (1.0f / std::sqrt(lenSq));
      // Only vertices whose axis leads to the sphere's side of the hull count, because the overlap
      // below is measured from the hull's top.
      if (!(u * D > 0.0f)) continue;
      const float depth = hull.computeIntervalMaxVert(u.x, u.y, u.z, support) - (u * c - r);
      if (depth < 0.0f) return 0;
      if (best.depth > depth) {
        best = SRoundBest();
        best.kind = kRoundVertex;
        best.depth = depth;
        best.index = k;
      }
    }
  }
  // N points from the sphere into the hull. It is rebuilt from the winning feature, since
  // SRoundBest keeps indices and not the axis itself.
  CVector N;
  switch (best.kind) {
    case kRoundNone:
    case kRoundCentre:
      return 0;
    case kRoundFace:
      N = -hull.m_pPlanes[best.face].m_vecNormal;
      break;
    case kRoundEdge:
      N = roundUnit(roundToFaceEdge(hull, best.face, best.index, c));
      break;
    case kRoundVertex:
      N = roundUnit(hull.m_pVertices[best.index] - c);
      break;
  }
  // The sphere's deepest point is c + N * r; stepping back by the depth puts the contact on the
  // hull's surface. With r = 0.5 and depth 0.2 it lies 0.3 from the centre.
  hullOffer(*this, c + N * (r - best.depth), N, best.depth, nullptr);
  return 1;
}

// ---- Capsule ------------------------------------------------------------------------------

int CCollisionInfo::convexHullPenetrateCapsule(const SCollisionConvexHull& hull, const SCollisionCapsule& capsule) {
  if (!hull.readyFaces()) return 0;
  const float r = capsule.m_fRadius;
  const CVector& a = capsule.m_vecAxis;
  const CVector& delta = capsule.m_vecDelta;
  const CVector p[2] = {capsule.m_vecStart, capsule.m_vecStart + delta};
  // Runs from the hull's centre to the capsule's midpoint. Its sign on an axis tells which side of
  // the hull the capsule is on.
  const CVector D = (p[0] + delta * 0.5f) - hull.m_vecCentre;
  SRoundBest best;
  int support = 0;
  // The capsule's lowest point on axis u.
  auto lowOn = [&](const CVector& u) { return std::fmin(u * p[0], u * p[1]) - r; };
  // Resets best before filling it, so deeperEnd has to be set after this call, as the face loop
  // does.
  auto take = [&](ERoundAxis kind, float depth, int face, int index, int sub, int supportVertex) {
    best = SRoundBest();
    best.kind = kind;
    best.depth = depth;
    best.face = face;
    best.index = index;
    best.sub = sub;
    best.support = supportVertex;
  };

  const float lenSqD = D.lengthSq();
  if (lenSqD > 0.0f) {
    const CVector u = D * (1.0f / std::sqrt(lenSqD));
    const float depth = hull.computeIntervalMaxVert(u.x, u.y, u.z, support) - lowOn(u);
    if (depth < 0.0f) return 0;
    best.kind = kRoundCentre;
    best.depth = depth + kRoundCapsuleBias;
  }
  for (int f = 0; f < hull.m_nFaceCount; ++f) {
    const SCollisionConvexHull::SFace& face = hull.m_pPlanes[f];
    const CVector& m = face.m_vecNormal;
    // The end lower on the normal sets the depth, since the capsule's lowest point is that end
    // less the radius.
    const float depth = face.m_fD - std::fmin(m * p[0], m * p[1]) + r;
    if (depth < 0.0f) return 0;
    if (best.depth > depth) {
      take(kRoundFace, depth, f, -1, 0, -1);
      // The end with the smaller projection is the deeper one; a tie picks end 1.
      best.deeperEnd = m * p[0] >= m * p[1] ? 1 : 0;
    }
  }
  const bool apart = !roundWalkEdges(hull, [&](int f, int i, const CVector& q, const CVector& e) {
    const float eSq = e.lengthSq();
    for (int end = 0; end < 2; ++end) {
      const CVector& pe = p[end];
      const CVector& po = p[1 - end];
      const float t = e * (pe - q) / eSq;
      // The end acts as a sphere against this edge only while it projects between the edge's
      // vertices. Beyond them the vertex axes take over.
      if (!(t >= 0.0f && t <= 1.0f)) continue;
      const CVector P = (pe - q) - e * t;
      const float lenSq = P.lengthSq();
      if (!(lenSq > kHullDegenerateAxisSq)) continue;
      const CVector u = P * (1.0f / std::sqrt(lenSq));
      // This end must be the capsule's lowest on u and the axis must lead to the capsule's side,
      // or the overlap formula below would not hold.
      if (!(u * pe <= u * po) || !(u * D > 0.0f)) continue;
      const float depth = hull.computeIntervalMaxVert(u.x, u.y, u.z, support) - (u * pe - r);
      if (depth < 0.0f) return false;
      if (best.depth > depth) take(kRoundEdge, depth, f, i, end, support);
    }
    // The axis across both the edge and the capsule's core. It is perpendicular to delta, so the
    // whole core projects to one value and p[0] can stand for it. Parallel directions give a
    // near-zero product and are skipped.
    CVector X = e.crossProduct(delta);
    const float lenSq = X.lengthSq();
    if (lenSq > kHullDegenerateAxisSq) {
      X = X * (1.0f / std::sqrt(lenSq));
      const float depth = roundOverlap(hull, X, D, X * p[0] - r, X * p[0] + r, support);
      if (depth < 0.0f) return false;
      if (best.depth > depth) take(kRoundEdge, depth, f, i, 2, support);
    }
    return true;
  });
  if (apart) return 0;
  for (int k = 0; k < hull.m_nVertexCount; ++k) {
    const CVector& v = hull.m_pVertices[k];
    for (int end = 0; end < 2; ++end) {
      float depth = 0.0f;
      if (!chVertIntersectSpheres(depth, p[end], p[1 - end], r, D, &v, support, hull)) continue;
      if (depth < 0.0f) return 0;
      if (best.depth > depth) take(kRoundVertex, depth, -1, k, end, support);
    }
    // The part of W across the capsule's axis, which gives the axis from the core line to the
    // vertex. As above, p[0] stands for the whole core on it.
    const CVector W = v - p[0];
    const CVector P = W - a * (a * W);
    const float lenSq = P.lengthSq();
    if (!(lenSq > kHullDegenerateAxisSq)) continue;
    const CVector u = P * (1.0f / std::sqrt(lenSq));
    const float depth = roundOverlap(hull, u, D, u * p[0] - r, u * p[0] + r, support);
    if (depth < 0.0f) return 0;
    if (best.depth > depth) take(kRoundVertex, depth, -1, k, 2, support);
  }

  CVector N;
  switch (best.kind) {
    case kRoundNone:
    case kRoundCentre:
      return 0;
    case kRoundFace:
      N = -hull.m_pPlanes[best.face].m_vecNormal;
      break;
    case kRoundEdge: {
      if (best.sub < 2) {
        N = roundToFaceEdge(hull, best.face, best.index, p[best.sub]);
      } else {
        CVector q, e;
        roundFaceEdge(hull, best.face, best.index, q, e);
        N = e.crossProduct(a);
        // A cross product has no preferred sign, so it is turned against D to point from the
        // capsule to the hull.
        if (N * D > 0.0f) N = -N;
      }
      break;
    }
    case kRoundVertex: {
      const CVector& v = hull.m_pVertices[best.index];
      if (best.sub < 2) {
        N = v - p[best.sub];
      } else {
        const CVector W = v - p[0];
        N = W - a * (a * W);
      }
      break;
    }
  }
  N = roundUnit(N);
  const float depth = best.depth;
  int face = best.face;
  // A winning face keeps this -1 and so passes the parallel test below with itself. For an edge or
  // vertex axis mostParallelFace supplies both the face and the dot.
  float dot = -1.0f;
  if (best.kind != kRoundFace) face = hull.mostParallelFace(N, dot, nullptr);
  if (face >= 0 && dot < -kHullParallel &&
      chClipEdgeReportResults(p[0] + N * r, p[1] + N * r, face, hull, N, depth))
    return 1;
  if (best.kind == kRoundFace) {
    // Clipping the capsule's surface line against the face gave nothing, so fall back to the
    // lowest surface point of the deeper end, offered when containsPointCH returns less than 1.
    const CVector Q = p[best.deeperEnd] + N * r;
    if (hull.containsPointCH(&Q) < 1) {
      hullOffer(*this, Q, N, depth, nullptr);
      return 1;
    }
    return 0;
  }
  const int s = best.support;
  const CVector& vs = hull.m_pVertices[s];
  float perp = 0.0f;
  // Looks for a hull edge at the supporting vertex that runs nearly across N. If there is one, the
  // contact slides along it to the point nearest the capsule's core; otherwise it stays on the
  // vertex.
  const uint8_t w = hull.getEdgeVertPerp(static_cast<uint8_t>(s), N, perp);
  if (w != SCollisionConvexHull::kFaceEnd && perp > kHullPerpSq) {
    const CVector E = hull.m_pVertices[w] - vs;
    float sEdge = 0.0f;
    sqDistSegmentSegment(vs, E, p[0], delta, &sEdge, nullptr);
    hullOffer(*this, vs + E * sEdge, N, depth, nullptr);
    return 1;
  }
  hullOffer(*this, vs, N, depth, nullptr);
  return 1;
}

// ---- Plane --------------------------------------------------------------------------------

int CCollisionInfo::convexHullPenetratePlane(const SCollisionConvexHull& hull, const CVector& n, float d) {
  if (!hull.readyFaces()) return 0;
  // The hull counts as touching only while its centre is on or above the plane; once the centre
  // has passed through, nothing is reported.
  if (n * hull.m_vecCentre < d) return 0;
  int v = 0;
  // Distance of the lowest vertex below the plane: with d = 0 and the lowest vertex at -0.1 the
  // depth is 0.1. A negative value means the hull is clear.
  const float depth = d - hull.computeIntervalMinVert(n.x, n.y, n.z, v);
  if (depth < 0.0f) return 0;
  const CVector& P = hull.m_pVertices[v];
  // Beyond this depth the lowest vertex alone is offered, and the face and edge cases are skipped.
  if (depth > kHullDeepDepth) {
    hullOffer(*this, P, n, depth, nullptr);
    return 1;
  }
  float dot = 0.0f;
  const int f = hull.mostParallelFace(n, dot, nullptr);
  // A face lying nearly flat on the plane gives a contact at each of its vertices on or below it.
  // They share the depth of the lowest vertex instead of using their own.
  if (f >= 0 && dot < -kHullParallel) {
    for (int i = 0; i < hull.m_pPlanes[f].m_nCount; ++i) {
      const CVector& x = hull.m_pVertices[hull.m_pFaces[f][i]];
      if (n * x <= d) hullOffer(*this, x, n, depth, nullptr);
    }
    return 1;
  }
  float perp = 0.0f;
  // Without a flat face, an edge from the lowest vertex that runs nearly along the plane may add a
  // second contact at its other end.
  const uint8_t w = hull.getEdgeVertPerp(static_cast<uint8_t>(v), n, perp);
  hullOffer(*this, P, n, depth, nullptr);
  if (w != SCollisionConvexHull::kFaceEnd && perp > kHullPerpSq && n * hull.m_pVertices[w] <= d)
    hullOffer(*this, hull.m_pVertices[w], n, depth, nullptr);
  return 1;
}

// ---- Ray ----------------------------------------------------------------------------------

int CCollisionInfo::rayIntersectConvexHull(const SCollisionRay& ray, const SCollisionConvexHull& hull) {
  if (!hull.readyFaces()) return 0;
  // Slightly below zero, so that a ray starting exactly on a face, with t = 0, still counts as
  // entering it.
  float best = -FLT_EPSILON;
  int entered = -1;
  for (int f = 0; f < hull.m_nFaceCount; ++f) {
    const SCollisionConvexHull::SFace& face = hull.m_pPlanes[f];
    const float md = face.m_vecNormal * ray.m_vecDelta;
    const float gap = face.m_fD - face.m_vecNormal * ray.m_vecStart;
    // Keeps faces the ray runs against and starts on or outside of. A ray starting inside the hull
    // has a positive gap to each face, so it enters none and misses.
    if (!(md < 0.0f) || gap > 0.0f) continue;
    // With the face at 1, the start at 3 and a delta of -4 along the normal, gap is -2, md is -4
    // and t is 0.5. The largest such t is the last plane entered.
    const float t = gap / md;
    if (t > best) {
      best = t;
      entered = f;
    }
  }
  if (best >= m_fT || best < 0.0f || entered < 0) return 0;
  const CVector P = ray.m_vecStart + ray.m_vecDelta * best;
  // Exits are not tracked, so a ray passing beside the hull also gets this far. Testing the entry
  // point against the hull rejects it.
  if (hull.containsPointCH(&P) == 1) return 0;
  updateIntersectT(best);
  SCollisionResult* slot = nextResult(best);
  if (!slot) {
    REDTEXT("General", "CCollisionInfo::rayIntersectConvexHull() Ray nextResult\n");
    return 0;
  }
  slot->m_context = m_context;
  slot->m_vecPoint = P;
  slot->m_vecNormal = hull.m_pPlanes[entered].m_vecNormal;
  slot->m_fT = best;
  return 1;
}
