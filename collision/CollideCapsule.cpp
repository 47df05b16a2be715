// A capsule against one world triangle: the resting penetration test that hands physics
// contacts to createResult (the side as a tube, then the two end spheres) and the sweep of
// a moving capsule built from tube and sphere sweeps.
#include "collision/CollideDist.h"
#include "collision/CollideSphere.h"
#include "collision/CollideUtils.h"
#include "collision/CollisionInfo.h"

#include <cfloat>
#include <cmath>

namespace {

// The contact of the capsule's axis point c at dist from the triangle's closest point q:
// along c - q unless that leans within kNormalTol of the face normal or is too short.
bool collideCapsuleContact(SCollisionInfoODE& query, const SCollisionTri& tri, const CVector& c, const CVector& q,
                           float dist, float depth) {
  const CVector n = tri.getNormal();
  const CVector toQ = q - c;
  const float len = toQ.length();
  CVector point, normal;
  // n * (c - q) / len is the cosine between the contact direction and the face normal. A negative
  // dist, passed for a centre below the plane, fails the first test and so uses the face normal.
  if (dist > 0.01f && len > FLT_EPSILON && -(n * toQ) / len <= SCollisionInfoODE::kNormalTol) {
    point = q;
    normal = (c - q) * (1.0f / len);
  } else {
    // With a negative dist this moves the point up along n to the surface instead of down.
    point = c - n * dist;
    normal = n;
  }
  return query.createResult(&point.x, &normal.x, depth, &tri, 0.0f, 0.0f, nullptr);
}

}  // namespace

bool SCollisionInfoODE::capsulePenetrateTriangle(const SCollisionCapsule& capsule, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  const float planeOffset = n * tri.m_vecP0;
  const float r = capsule.m_fRadius;
  const float s0 = n * capsule.m_vecStart - planeOffset;
  const float s1 = s0 + n * capsule.m_vecDelta;
  // Rejects a capsule with both ends more than a radius above the plane, or whose middle is on or
  // behind it. End heights of 3 and -1 average 1, so a capsule that pierces the plane from the
  // front goes on.
  if ((s0 > r && s1 > r) || (s0 + s1) * 0.5f <= 0.0f) return false;
  // The tube tests return 0 when they made a contact, 1 when they made none but the end spheres
  // should still be tried, and 2 when the capsule has no contact at all.
  const int code = std::fabs(n * capsule.m_vecAxis) < FLT_EPSILON ? tubePenetrateTriangle_Parallel(capsule, tri)
                                                                  : tubePenetrateTriangle_NonParallel(capsule, tri);
  if (code == 2) return false;
  bool made = code == 0;
  const CVector ends[2] = {capsule.m_vecStart, capsule.m_vecStart + capsule.m_vecDelta};
  // Both ends are tested even after the tube made contacts. The closest point is found here and
  // handed on, so the sphere step does not have to search for it again.
  for (const CVector& end : ends) {
    float u = 0.0f, v = 0.0f;
    const float distSq = dt2TRPT(tri, &end.x, &u, &v);
    if (distSq < 0.0f) continue;  // a degenerate triangle has no closest point
    made |= capsulePenetrateTriangle_SphereInternal(&end.x, r, tri, distSq, u, v);
  }
  return made;
}

int SCollisionInfoODE::tubePenetrateTriangle_Parallel(const SCollisionTube& tube, const SCollisionTri& tri) {
  SSpaceTri space;
  space.setup(tri);
  SCollidePointList list;
  list.count = 2;
  list.points[0] = tube.m_vecStart;
  list.points[1] = tube.m_vecStart + tube.m_vecDelta;
  list.normals[0] = list.normals[1] = tri.getNormal();
  clipTri(list, space);
  // Nothing of the axis lies over the triangle, so only its edges can still touch the tube.
  if (list.count == 0) return tubePenetrateTriangleEdge_Parallel(tube, space);
  const CVector n = tri.getNormal();
  const float planeOffset = n * tri.m_vecP0;
  bool made = false;
  for (int i = 0; i < list.count; ++i) {
    const CVector& p = list.points[i];
    const float h = n * p - planeOffset;
    // The contact is the axis point dropped onto the plane. With radius 0.5 and height 0.3 the
    // depth is 0.2; a height beyond the radius gives zero rather than a negative depth.
    const CVector point = p - n * h;
    made |= createResult(&point.x, &n.x, std::fmax(tube.m_fRadius - h, 0.0f), &tri, 0.0f, 0.0f, nullptr);
  }
  return made ? 0 : 1;
}

int SCollisionInfoODE::tubePenetrateTriangleEdge_Parallel(const SCollisionTube& tube, const SSpaceTri& tri) {
  const CVector& a = tube.m_vecAxis;
  const float r = tube.m_fRadius;
  const float L = 2.0f * tube.m_fHalfLength;
  const CVector* edges[3] = {&tri.m_vecE0, &tri.m_vecE1, &tri.m_vecE2};
  bool made = false;
  for (int i = 0; i < 3; ++i) {
    if (tri.m_nFlags & (kTriEdge0 << i)) continue;
    const CVector& p = tri.corner(i);
    const CVector& e = *edges[i];
    const CVector& m = tri.m_avecPlaneNormal[i];
    // A zero plane normal (a zero edge) never counts as parallel to the axis.
    if (m.lengthSq() > 0.0f && std::fabs(a * m) <= FLT_EPSILON) {
      // The edge runs along the tube, so sig0 and sig1 place its ends along the axis, where the
      // tube covers 0 to L. Removing the axial part of q leaves w, which leads from the axis
      // straight to the edge and whose length is the distance between them.
      const CVector q = p - tube.m_vecStart;
      const float sig0 = q * a;
      const float sig1 = sig0 + e * a;
      const CVector w = q - a * sig0;
      float dist;
      const CVector wHat = collisionDirection(w, dist);
      const float depth = r - dist;
      const float span = sig1 - sig0;
      if (!((sig0 < L || sig1 < L) && (sig0 > 0.0f || sig1 > 0.0f) && depth > 0.0f) || span == 0.0f) continue;
      const float tau0 = sig0 > L ? (sig0 - L) / span : sig0 < 0.0f ? -sig0 / span : 0.0f;
      const float tau1 = sig1 > L ? 1.0f - (sig1 - L) / span : sig1 < 0.0f ? 1.0f + sig1 / span : 1.0f;
      // w leads from the axis to the edge, so it is negated to push the tube away from the edge.
      const CVector normal = -wHat;
      const CVector c0 = p + e * tau0;
      const CVector c1 = p + e * tau1;
      made |= createResult(&c0.x, &normal.x, depth, &tri, 0.0f, 0.0f, nullptr);
      made |= createResult(&c1.x, &normal.x, depth, &tri, 0.0f, 0.0f, nullptr);
    } else {
      float sAxis = 0.0f, sEdge = 0.0f;
      const float distSq = dt2SGSG(&tube.m_vecStart.x, &tube.m_vecDelta.x, &p.x, &e.x, &sAxis, &sEdge);
      if (!(distSq < tube.m_fRadiusSq)) continue;
      const CVector c = tube.m_vecStart + tube.m_vecDelta * sAxis;
      // Turns the position along the edge into the weights of corners 1 and 2. A quarter of the
      // way along edge 1, from corner 1 to corner 2, gives u = 0.75 and v = 0.25; on edge 2, which
      // runs back to corner 0, u stays zero.
      const float u = i == 0 ? sEdge : i == 1 ? 1.0f - sEdge : 0.0f;
      const float v = i == 0 ? 0.0f : i == 1 ? sEdge : 1.0f - sEdge;
      made |= capsulePenetrateTriangle_SphereInternal(&c.x, r, tri, distSq, u, v);
    }
  }
  return made ? 0 : 1;
}

// u and v must be the weights of the triangle point closest to the centre and distSq its squared
// distance, as the callers compute them; neither is checked here.
bool SCollisionInfoODE::capsulePenetrateTriangle_SphereInternal(const float* centre, float radius,
                                                                const SCollisionTri& tri, float distSq, float u,
                                                                float v) {
  if (isTriEdgeIgnored(tri, u, v)) return false;
  const CVector c = collisionVector(centre);
  const CVector n = tri.getNormal();
  const float h = n * c - n * tri.m_vecP0;
  if (h > 0.0f && distSq > radius * radius) return false;
  const float w = 1.0f - u - v;
  // A centre below the plane counts only when its closest point is inside the face. On an edge or
  // corner it is beside the triangle rather than sunk through it.
  if (h < 0.0f && (u <= FLT_EPSILON || v <= FLT_EPSILON || w <= FLT_EPSILON)) return false;
  const CVector q = tri.m_vecP0 * w + tri.m_vecP1 * u + tri.m_vecP2 * v;
  const float root = std::sqrt(std::fmax(distSq, 0.0f));
  // Below the plane the distance is negative, so the depth grows past the radius: radius 0.5 with
  // the centre 0.2 under the face gives 0.7.
  const float dist = h > 0.0f ? std::fmin(root, radius) : -root;
  return collideCapsuleContact(*this, tri, c, q, dist, radius - dist);
}

int SCollisionInfoODE::tubePenetrateTriangle_NonParallel(const SCollisionTube& tube, const SCollisionTri& tri) {
  float s = 0.0f, t = 0.0f, sigma = 0.0f;
  const float distSq = dt2TRSG(tri, &tube.m_vecStart.x, &tube.m_vecDelta.x, &s, &t, &sigma);
  if (distSq < 0.0f) return 2;  // a degenerate triangle has no contact
  if (distSq > tube.m_fRadiusSq) return 2;
  const float eps = FLT_EPSILON;
  // The closest axis point is an end of the tube, which the end spheres handle; a contact here
  // would duplicate theirs.
  if (std::fabs(sigma) <= eps || std::fabs(sigma - 1.0f) <= eps) return 1;
  const uint32_t f = tri.m_nFlags;
  // s and t weigh corners 1 and 2, so s = 0 is edge 2, t = 0 is edge 0 and s + t = 1 is edge 1. A
  // closest point on an edge whose flag is clear makes no tube contact, unless it sits at an end
  // of that edge whose corner flag is set.
  if (!(f & kTriEdge2) && std::fabs(s) <= eps) {
    if (!(((f & kTriVert0) && std::fabs(t) <= eps) || ((f & kTriVert2) && std::fabs(t - 1.0f) <= eps))) return 1;
  } else if (!(f & kTriEdge0) && std::fabs(t) <= eps) {
    if (!(((f & kTriVert0) && std::fabs(s) <= eps) || ((f & kTriVert1) && std::fabs(s - 1.0f) <= eps))) return 1;
  } else if (!(f & kTriEdge1) && std::fabs(s + t - 1.0f) <= eps) {
    if (!(((f & kTriVert1) && std::fabs(t) <= eps) || ((f & kTriVert2) && std::fabs(s) <= eps))) return 1;
  }
  const CVector c = tube.m_vecStart + tube.m_vecDelta * sigma;
  const CVector q = tri.m_vecP0 * (1.0f - s - t) + tri.m_vecP1 * s + tri.m_vecP2 * t;
  // The minimum keeps the depth from turning slightly negative when the square root rounds above
  // the radius.
  const float dist = std::fmin(std::sqrt(distSq), tube.m_fRadius);
  if (dist > 0.01f) {
    const CVector toQ = q - c;
    const float len = toQ.length();
    // The triangle point lies on the front side of the axis point, so the axis has passed behind
    // the face. Code 2 also stops the end spheres from being tried.
    if (len > 0.0f && tri.getNormal() * toQ > 0.0f) return 2;
  }
  return collideCapsuleContact(*this, tri, c, q, dist, tube.m_fRadius - dist) ? 0 : 1;
}

bool CCollisionInfo::capsuleSweepTriangle(const SCollisionCapsule& capsule, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  const float mn = m_vecMotion * n;
  // Motion along the face or away from its front never hits it.
  if (mn >= 0.0f) return false;
  int codes[3];
  for (int k = 0; k < 3; ++k) codes[k] = m_bounds.codePoint(tri.corner(k));
  // Each code marks the sides of m_bounds that a corner lies beyond. A bit shared by all three
  // puts the whole triangle outside one side, so the sweep cannot reach it.
  if (codes[0] & codes[1] & codes[2]) return false;
  m_pCurrentTri = &tri;
  bool hit = tubeSweepTriangleEdges(capsule, tri, codes);
  SBaseSphere end;
  end.m_fRadius = capsule.m_fRadius;
  end.m_vecOrg = capsule.m_vecStart;
  hit |= sphereSweepTriangle_passedTrivialReject(end, tri, mn);
  // The pointer is set again before the second end sphere and cleared after it, so it does not
  // outlive the caller's triangle.
  m_pCurrentTri = &tri;
  end.m_vecOrg = capsule.m_vecStart + capsule.m_vecDelta;
  hit |= sphereSweepTriangle_passedTrivialReject(end, tri, mn);
  m_pCurrentTri = nullptr;
  return hit;
}
