/*
 * Tests a sphere, at rest or moving along m_vecMotion, against triangles, spheres and capsules,
 * and records the contacts. A triangle sweep first rejects on bounds and facing, then tries the
 * face, and falls back to edges and corners, which are swept as tubes and spheres of radius zero.
 * Sweeps accept times between m_fTMin and m_fT, and recordSweptContact passes each accepted time
 * on before depth is worked out from m_fT. While edges and corners are tested, m_pCurrentTri names
 * their triangle so that fillSweptTriangle can copy it into the result.
 */
#include "collision/CollideSphere.h"

#include "collision/CollideContact.h"
#include "collision/CollideDist.h"
#include "collision/CollisionInfo.h"
#include "core/Fatal.h"

#include <cfloat>
#include <cmath>

namespace {

// True when a is lexicographically smaller than b (x, then y, then z).
bool collideSphereLexLess(const CVector& a, const CVector& b) {
  // Equal points compare false in both directions, which makes this a strict order that
  // isTriEdgeIgnored can use to choose between two triangles.
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  if (a.z != b.z) return a.z < b.z;
  return false;
}

// Builds the plane through edge i at right angles to the triangle and returns the edge length. Its
// normal points inwards for a counter-clockwise triangle: with normal +z and an edge along +x it
// is +y. A negative distance therefore means outside the edge.
float collideSphereEdgePlane(float& x, float& y, float& z, const SCollisionTri& tri, int i) {
  const CVector e = tri.corner(i == 2 ? 0 : i + 1) - tri.corner(i);
  float length;
  const CVector dir = collisionDirection(e, length);
  const CVector m = tri.getNormal().crossProduct(dir);
  x = m.x;
  y = m.y;
  z = m.z;
  return length;
}

// The (u, v) midpoints of edges 0, 1 and 2. Midpoints select an edge in isTriEdgeIgnored without
// touching a corner, whose flag could change the answer.
const float kSphereEdgeMid[3][2] = {{0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}};

}  // namespace

// Here u weighs corner 1 and v weighs corner 2, so v = 0 is edge 0, u = 0 is edge 2 and u + v = 1
// is edge 1. Only an edge whose flag is clear can be ignored, and an active corner at its end is
// still kept.
bool isTriEdgeIgnored(const SCollisionTri& tri, float u, float v) {
  const uint32_t f = tri.m_nFlags;
  const float eps = FLT_EPSILON;
  if (!(f & kTriEdge0) && std::fabs(v) <= eps) {
    if ((f & kTriVert0) && std::fabs(u) <= eps) return false;
    if ((f & kTriVert1) && std::fabs(u - 1.0f) <= eps) return false;
    // Neighbours with matching winding run along a shared edge in opposite directions, so exactly
    // one of them ignores it. The triangle going from (0, 0, 0) to (1, 0, 0) keeps the edge; the
    // one going back drops it. This needs identical corner coordinates in both.
    return collideSphereLexLess(tri.m_vecP1, tri.m_vecP0);
  }
  if (!(f & kTriEdge2) && std::fabs(u) <= eps) {
    if ((f & kTriVert0) && std::fabs(v) <= eps) return false;
    if ((f & kTriVert2) && std::fabs(v - 1.0f) <= eps) return false;
    return collideSphereLexLess(tri.m_vecP0, tri.m_vecP2);
  }
  if (!(f & kTriEdge1) && std::fabs(u + v - 1.0f) <= eps) {
    if ((f & kTriVert1) && std::fabs(v) <= eps) return false;
    if ((f & kTriVert2) && std::fabs(u) <= eps) return false;
    return collideSphereLexLess(tri.m_vecP2, tri.m_vecP1);
  }
  return false;
}

float calcEdgePlane0(float& x, float& y, float& z, const SCollisionTri& tri) {
  return collideSphereEdgePlane(x, y, z, tri, 0);
}
float calcEdgePlane1(float& x, float& y, float& z, const SCollisionTri& tri) {
  return collideSphereEdgePlane(x, y, z, tri, 1);
}
float calcEdgePlane2(float& x, float& y, float& z, const SCollisionTri& tri) {
  return collideSphereEdgePlane(x, y, z, tri, 2);
}

// ---- Recording ------------------------------------------------------------------------------

SCollisionResult* CCollisionInfo::recordSweptContact(float t, const char* message) {
  updateIntersectT(t);
  SCollisionResult* slot = nextResult(0.0f);
  // Callers use the returned slot without a check, so a missing one has to be dealt with here.
  if (!slot) GTFO("%s", message);
  slot->m_context = m_context;
  return slot;
}

void CCollisionInfo::fillSweptTriangle(SCollisionResult* slot) const {
  if (m_pCurrentTri) {
    slot->m_resultTri.copy(*m_pCurrentTri);
    slot->m_pHitTriangle = m_pCurrentTri;
  } else {
    SCollisionTri& tri = slot->m_resultTri.m_tri;
    tri.m_vecP0 = tri.m_vecP1 = tri.m_vecP2 = kZeroVector;
    tri.setNormal(kZeroVector);
  }
}

// ---- Penetration ----------------------------------------------------------------------------

bool SCollisionInfoODE::spherePenetrateTriangleODE(const SCollisionSphere& sphere, const SCollisionTri& tri) {
  const CVector& c = sphere.m_vecOrg;
  const float r = sphere.m_fRadius;
  const CVector n = tri.getNormal();
  const float h = (c - tri.m_vecP0) * n;
  // Only a centre in front of the plane and no further than r from it can count, which spares the
  // closest-point search for the rest.
  if (h > r || h <= 0.0f) return false;
  float u = 0.0f, v = 0.0f;
  const float distSq = dt2TRPT(tri, &c.x, &u, &v);
  if (distSq > sphere.m_fRadiusSq || distSq < 0.0f) return false;
  const float dist = std::sqrt(distSq);
  const CVector q = tri.m_vecP0 + (tri.m_vecP1 - tri.m_vecP0) * u + (tri.m_vecP2 - tri.m_vecP0) * v;
  const float depth = r - dist;
  const CVector g = c - q;
  const float gSq = g.lengthSq();
  // Within 0.01 of the closest point the direction to the centre is too short to trust, so the
  // face normal is used. It is also used when that direction nearly agrees with it.
  bool useFace = gSq <= 0.0001f || (g * n) / std::sqrt(gSq) > kNormalTol;
  if (!useFace) {
    // Works out which corner or edge the closest point lies on. Corners must come before edges,
    // since u = 0 alone also holds at two corners. Edge 1 gets a tolerance because u + v is a
    // rounded sum.
    uint32_t feature = 0;
    if (u == 0.0f && v == 0.0f)
      feature = kTriVert0;
    else if (u == 0.0f && v == 1.0f)
      feature = kTriVert2;
    else if (u == 0.0f)
      feature = kTriEdge2;
    else if (u == 1.0f)
      feature = kTriVert1;
    else if (v == 0.0f)
      feature = kTriEdge0;
    else if (u + v > 0.999988f)
      feature = kTriEdge1;
    // An inactive edge or corner pushes along the face normal, so a sphere sliding over joined
    // triangles is not turned aside at the seam. A point in the interior leaves feature at 0 and
    // keeps its own direction.
    useFace = feature != 0 && !(tri.m_nFlags & feature);
  }
  CVector point, normal;
  if (useFace) {
    point = c - n * h;
    normal = n;
  } else {
    point = q;
    normal = g * (1.0f / std::sqrt(gSq));
  }
  createResult(&point.x, &normal.x, depth, &tri, 0.0f, 1.0f, nullptr);
  return true;
}

bool CCollisionInfo::spherePenetrateSphere(const SCollisionSphere& sphere, const CVector& centre, float radius) {
  const CVector g = sphere.m_vecOrg - centre;
  const float sum = sphere.m_fRadius + radius;
  // Touching spheres count as a hit with depth zero. Radii 1 and 2 with centres 2.5 apart give a
  // depth of 0.5.
  if (g.lengthSq() > sum * sum) return false;
  SCollisionResult* slot = nextResult(0.0f);
  if (!slot) GTFO("Invalid interesection point.\n");
  slot->m_context = m_context;
  float length;
  const CVector normal = collisionDirection(g, length);
  slot->m_vecNormal = normal;
  slot->m_vecPoint = centre + normal * radius;
  slot->m_fDepth = sum - length;
  return true;
}

bool CCollisionInfo::spherePenetrateCapsule(const SCollisionSphere& sphere, const CVector& a, const CVector& b,
                                            float radius) {
  const CVector d = b - a;
  float t = 0.0f;
  // The capsule is reduced to the point of its segment nearest the sphere, at a + d * t, after
  // which the test is that of two spheres.
  const float distSq = dt2SGPT(&a.x, &d.x, &sphere.m_vecOrg.x, &t);
  const float sum = sphere.m_fRadius + radius;
  if (distSq > sum * sum || distSq < 0.0f) return false;
  const CVector g = a + d * t - sphere.m_vecOrg;
  SCollisionResult* slot = nextResult(0.0f);
  if (!slot) GTFO("Invalid interesection point.\n");
  slot->m_context = m_context;
  float length;
  const CVector normal = collisionDirection(g, length);
  slot->m_vecNormal = normal;
  slot->m_vecPoint = sphere.m_vecOrg + normal * sphere.m_fRadius;
  slot->m_fDepth = sum - length;
  return true;
}

// ---- Sweeps ---------------------------------------------------------------------------------

bool CCollisionInfo::sphereSweepTriangle(const SBaseSphere& sphere, const SCollisionTri& tri) {
  for (int axis = 0; axis < 3; ++axis) {
    const float a = (&tri.m_vecP0.x)[axis], b = (&tri.m_vecP1.x)[axis], c = (&tri.m_vecP2.x)[axis];
    const float lo = std::fmin(a, std::fmin(b, c));
    const float hi = std::fmax(a, std::fmax(b, c));
    // Written as negated comparisons so that mere touching, and a NaN coordinate, both reject the
    // triangle.
    if (!(hi > (&m_bounds.min.x)[axis]) || !(lo < (&m_bounds.max.x)[axis])) return false;
  }
  const CVector n = tri.getNormal();
  const float a = m_vecMotionDir * n;
  // With unit vectors the squared length equals 1 - a * a, so this limits the tilt of the surface
  // against the motion. At a = -0.8 it is 0.36, and the triangle stays only if m_fScale is larger.
  if (m_nPurpose == kQueryFloorRay && (n - m_vecMotionDir * a).lengthSq() >= m_fScale) return false;
  if (a >= 0.0f) return false;
  return sphereSweepTriangle_passedTrivialReject(sphere, tri, a * m_fMotionLength);
}

bool CCollisionInfo::sphereSweepTriangle_passedTrivialReject(const SBaseSphere& sphere, const SCollisionTri& tri,
                                                             float vn) {
  const CVector& c = sphere.m_vecOrg;
  const float r = sphere.m_fRadius;
  const CVector n = tri.getNormal();
  const float h = (c - tri.m_vecP0) * n;
  if (h < 0.0f) return false;
  if (h > r && vn > FLT_EPSILON) return false;
  // vn is not above FLT_EPSILON here or the centre is within r: a parallel motion gives an
  // infinite plane time, which the tests below treat as never.
  const float t0 = vn != 0.0f ? (r - h) / vn : (h <= r ? -FLT_MAX : FLT_MAX);
  // Fallback for when the sweep finds nothing: kPrimMovingSphere2 also reports an overlap at the
  // starting position, while other primitives report a miss.
  auto resting = [&]() {
    if (m_ePrimitiveType != kPrimMovingSphere2) return false;
    SCollisionSphere rest;
    rest.m_vecOrg = c;
    rest.m_fRadius = r;
    rest.m_fRadiusSq = r * r;
    return spherePenetrateTriangle(rest, tri);
  };
  if (t0 >= m_fT || t0 > 1.0f) return resting();
  CVector planes[3];
  float lengths[3];
  bool have[3] = {false, false, false};
  // If the plane was reached no later than m_fTMin, a face contact would fall outside the window,
  // so only edges and corners remain.
  bool toEdges = !(t0 > m_fTMin);
  if (!toEdges) {
    const CVector q = c + m_vecMotion * t0 - n * r;
    for (int i = 0; i < 3 && !toEdges; ++i) {
      lengths[i] = collideSphereEdgePlane(planes[i].x, planes[i].y, planes[i].z, tri, i);
      have[i] = true;
      const float s = planes[i] * (q - tri.corner(i));
      const bool active = (tri.m_nFlags & (kTriEdge0 << i)) != 0;
      if (s < -FLT_EPSILON) {
        // The touching point lies outside this edge. An active edge, or a motion that does not
        // lead further outwards, may still give an edge contact; otherwise the triangle is missed.
        if (active || planes[i] * m_vecMotion >= 0.0f) {
          toEdges = true;
        } else {
          return false;
        }
      } else if (s <= FLT_EPSILON && !active &&
                 isTriEdgeIgnored(tri, kSphereEdgeMid[i][0], kSphereEdgeMid[i][1])) {
        return false;
      }
    }
    if (!toEdges) {
      SCollisionResult* slot = recordSweptContact(t0, "Invalid intersection point.\n");
      slot->m_vecPoint = q;
      slot->m_vecNormal = n;
      if (m_ePrimitiveType == kPrimMovingSphere2) {
        slot->m_fDepth = m_fT < 1.0f ? std::fabs((m_vecMotion * n) * (1.0f - m_fT)) : 0.0f;
        slot->m_fEntryTime = m_fT;
        slot->m_fExitTime = FLT_MAX;
      }
      slot->m_resultTri.copy(tri);
      return true;
    }
  }
  // This has to be cleared on every way out below, or a later sweep against a plain sphere or tube
  // would copy this triangle into its result.
  m_pCurrentTri = &tri;
  bool hit = false;
  const CVector c1 = c + m_vecMotion;
  for (int i = 0; i < 3; ++i) {
    if (!(tri.m_nFlags & (kTriEdge0 << i)) && isTriEdgeIgnored(tri, kSphereEdgeMid[i][0], kSphereEdgeMid[i][1]))
      continue;
    // The face test may have stopped early or not run at all, so planes it did not build are made
    // here.
    if (!have[i]) {
      lengths[i] = collideSphereEdgePlane(planes[i].x, planes[i].y, planes[i].z, tri, i);
      have[i] = true;
    }
    if (lengths[i] <= FLT_EPSILON) continue;
    const CVector& p = tri.corner(i);
    const float da = planes[i] * (c - p);
    const float db = planes[i] * (c1 - p);
    // Start and end both lie more than r outside one edge plane, so the whole sweep misses the
    // triangle and no earlier edge can have been hit.
    if (da < -r && db < -r) {
      m_pCurrentTri = nullptr;
      return false;
    }
    // An edge matters only if the centre is outside or on its plane at one end of the motion.
    if (da < FLT_EPSILON || db < FLT_EPSILON) hit |= sphereSweepTube(sphere, p, tri.corner(i == 2 ? 0 : i + 1), 0.0f);
  }
  for (int k = 0; k < 3; ++k)
    if (tri.m_nFlags & (kTriVert0 << k)) hit |= sphereSweepSphere(sphere, tri.corner(k), 0.0f);
  m_pCurrentTri = nullptr;
  if (!hit && !(t0 > m_fTMin)) return resting();
  return hit;
}

bool CCollisionInfo::sphereSweepTube(const SBaseSphere& sphere, const CVector& a, const CVector& b, float radius) {
  SCollisionTube tube;
  tube.m_vecStart = a;
  tube.m_vecDelta = b - a;
  float length;
  tube.m_vecAxis = collisionDirection(tube.m_vecDelta, length);
  tube.m_fHalfLength = 0.5f * length;
  tube.m_fRadius = radius;
  tube.m_fRadiusSq = radius * radius;
  return sphereSweepTube(sphere, tube);
}

bool CCollisionInfo::sphereSweepTube(const SBaseSphere& sphere, const SCollisionTube& tube) {
  const float r = sphere.m_fRadius;
  // A tube without thickness or length has no side to touch; its ends are covered by the sphere
  // sweeps.
  if (r + tube.m_fRadius <= FLT_EPSILON || tube.m_fHalfLength <= FLT_EPSILON) return false;
  float t1, t2;
  // Sweeping a sphere against a tube equals moving its centre against a tube thickened by r.
  if (!contactTubeLn(tube, r, &sphere.m_vecOrg.x, &m_vecMotion.x, t1, t2)) return false;
  if (t1 < 0.0f && t2 < 0.0f) return false;
  const float t = t1 < m_fTMin ? t2 : t1;
  if (t > 1.0f || t >= m_fT || t < m_fTMin) return false;
  const CVector ct = sphere.m_vecOrg + m_vecMotion * t;
  const CVector w = ct - tube.m_vecStart;
  const float alpha = w * tube.m_vecAxis;
  // Beyond the ends the contact belongs to a corner or end sphere, not to the side.
  if (alpha < 0.0f || alpha > 2.0f * tube.m_fHalfLength) return false;
  float length;
  const CVector normal = collisionDirection(w - tube.m_vecAxis * alpha, length);
  // Drops contacts where the sphere is leaving the surface, as can happen when the second time was
  // chosen.
  if (normal * m_vecMotion >= 0.0f) return false;
  SCollisionResult* slot = recordSweptContact(t, "Invalid interesection point.\n");
  slot->m_vecPoint = ct - normal * r;
  slot->m_vecNormal = normal;
  slot->m_fDepth = -(normal * m_vecMotion) * std::fmax(0.0f, 1.0f - m_fT);
  slot->m_fEntryTime = m_fT;
  slot->m_fExitTime = FLT_MAX;
  fillSweptTriangle(slot);
  return true;
}

bool CCollisionInfo::sphereSweepSphere(const SBaseSphere& sphere, const CVector& centre, float radius) {
  const CVector& c = sphere.m_vecOrg;
  const CVector g = centre - c;
  const float S = sphere.m_fRadius + radius;
  const float proj = g * m_vecMotionDir;
  float t;
  // Spheres that overlap at the start are in contact at time zero, whichever way they move.
  if (g.lengthSq() < S * S) {
    t = 0.0f;
  } else {
    if (proj < FLT_EPSILON || m_fMotionLengthSq < FLT_EPSILON) return false;
    // With S = 5, g = (8, 3, 0) and a motion of 10 along x, disc is 25 + 64 - 73 = 16, so s is 8 -
    // 4 = 4 and t is 0.4. A grazing pass, where disc is zero, counts as a miss.
    const float disc = S * S + proj * proj - g.lengthSq();
    if (disc <= 0.0f) return false;
    const float s = proj - std::sqrt(disc);
    if (s <= m_fTMin * m_fMotionLength || s > m_fMotionLength || s >= m_fT * m_fMotionLength) return false;
    t = s / m_fMotionLength;
  }
  const CVector k = c + m_vecMotion * t - centre;
  const float kLen = k.length();
  SCollisionResult* slot = recordSweptContact(t, "Invalid interesection point.\n");
  // Nearly coincident centres give no usable direction, so the branches below choose a fixed
  // normal or the reversed motion instead of dividing by a tiny length.
  if (kLen >= 0.00001f) {
    const CVector normal = k * (1.0f / kLen);
    slot->m_vecNormal = normal;
    slot->m_vecPoint = centre + normal * radius;
    slot->m_fDepth = -(m_vecMotion * normal) * std::fmax(0.0f, 1.0f - m_fT);
  } else if (m_fMotionLength < FLT_EPSILON) {
    slot->m_vecNormal = CVector(0.0f, 0.0f, 1.0f);
    slot->m_vecPoint = CVector(centre.x, centre.y, centre.z - radius);
    slot->m_fDepth = radius;
  } else {
    slot->m_vecNormal = -m_vecMotionDir;
    slot->m_vecPoint = centre - m_vecMotionDir * radius;
    slot->m_fDepth = m_fMotionLength + radius;
  }
  slot->m_fEntryTime = m_fT;
  slot->m_fExitTime = FLT_MAX;
  fillSweptTriangle(slot);
  return true;
}
