/*
 * Works out where two features meet once the caller knows that they touch, writing points and
 * normals to a list or a pair of line times. Segment pairs go by angle to an overlap or to a
 * single point, and triangle pairs go by their normals to a clipped outline or to a crossing line.
 * Both clipping routes first fill the list with unclipped points and then cut it in place, so
 * earlier contents are lost and a count of zero means that nothing remained. No state is kept
 * between calls.
 */
#include "collision/CollideContact.h"

#include <cfloat>
#include <cmath>

void contactSgSg(SCollidePointList& list, const SBaseSeg& s0, const SBaseSeg& s1) {
  const CVector c = s0.delta.crossProduct(s1.delta);
  // The squared cross product is measured against both squared lengths, so the test depends on the
  // angle and not on the scale. A segment of zero length gives 0 <= 0 and takes the parallel
  // route.
  if (c.lengthSq() <= FLT_EPSILON * s0.delta.lengthSq() * s1.delta.lengthSq())
    contactColinearSgSg(list, s0, s1);
  else
    contactSgPln(list, s0, s1, &c.x);
}

void contactColinearSgSg(SCollidePointList& list, const SBaseSeg& s0, const SBaseSeg& s1) {
  list.count = 2;
  list.points[0] = s0.origin;
  list.points[1] = s0.origin + s0.delta;
  list.normals[0] = kZeroVector;
  list.normals[1] = kZeroVector;
  const CVector& u1 = s1.delta;
  const float low = u1 * s1.origin;
  // Two clips keep the slab between the ends of s1: from u1 * origin up to that value plus |u1|
  // squared. For s1 from 0 to 2 on the x axis the limits are 0 and 4, which is x between 0 and 2.
  // The gap between the two segments is not examined.
  clipPolyPln(list, &u1.x, low);
  if (list.count == 0) return;
  const CVector back = -u1;
  clipPolyPln(list, &back.x, -low - u1.lengthSq());
}

void contactSgPln(SCollidePointList& list, const SBaseSeg& s0, const SBaseSeg& s1, const float* cIn) {
  const CVector c = collisionVector(cIn);
  // M is the normal of the plane that holds s0 and the common perpendicular; s1's line meets that
  // plane at t. t is not limited to 0..1, so the point can lie beyond the ends of s1.
  const CVector M = c.crossProduct(s0.delta);
  const float den = M * s1.delta;
  if (std::fabs(den) < FLT_EPSILON) {
    list.count = 0;
    return;
  }
  const float t = (M * s0.origin - M * s1.origin) / den;
  float length;
  list.points[0] = s1.origin + s1.delta * t;
  list.normals[0] = collisionDirection(c, length);
  list.count = 1;
}

void contactTriTri(SCollidePointList& list, const SEdgeTri& t0, const SEdgeTri& t1) {
  const CVector n0 = t0.getNormal();
  const CVector n1 = t1.getNormal();
  // Compares directions only, so parallel triangles in different planes also take this route.
  if (n0.crossProduct(n1).lengthSq() < FLT_EPSILON * n0.lengthSq() * n1.lengthSq()) {
    list.count = 3;
    for (int i = 0; i < 3; ++i) {
      list.points[i] = t1.corner(i);
      list.normals[i] = n1;
    }
    clipTri(list, t0);
    return;
  }
  contactNonCoplanarTriTri(list, t0, t1);
}

void contactNonCoplanarTriTri(SCollidePointList& list, const SEdgeTri& t0, const SEdgeTri& t1) {
  const CVector n0 = t0.getNormal();
  const float s[3] = {n0 * t1.m_vecP0, n0 * t1.m_vecP1, n0 * t1.m_vecP2};
  const float d = n0 * t0.m_vecP0;
  int order[3];
  if (s[0] <= s[1]) {
    if (s[1] <= s[2]) {
      order[0] = 0, order[1] = 1, order[2] = 2;
    } else if (s[0] <= s[2]) {
      order[0] = 0, order[1] = 2, order[2] = 1;
    } else {
      order[0] = 2, order[1] = 0, order[2] = 1;
    }
  } else if (s[2] <= s[1]) {
    order[0] = 2, order[1] = 1, order[2] = 0;
  } else if (s[2] <= s[0]) {
    order[0] = 1, order[1] = 2, order[2] = 0;
  } else {
    order[0] = 1, order[1] = 0, order[2] = 2;
  }
  const float sa = s[order[0]], sb = s[order[1]], sc = s[order[2]];
  // The lone corner is the one the plane cuts off from the other two, and the crossing points lie
  // on its two edges. Heights 3, -1 and 2 against d = 0 sort as corners 1, 2, 0 and make corner 1
  // lone; the points are then 3/4 of the way from corner 0 to corner 1 and 1/3 of the way from
  // corner 1 to corner 2. The triangles must overlap, or the fractions leave 0..1.
  int lone;  // position in the order
  if (d == sa) {
    if (d != sb) {
      list.count = 1;
      list.points[0] = t1.corner(order[0]);
      list.normals[0] = -n0;
      return;
    }
    lone = 2;
  } else if (d == sc) {
    if (d != sb) {
      list.count = 1;
      list.points[0] = t1.corner(order[2]);
      list.normals[0] = -n0;
      return;
    }
    lone = 0;
  } else if (d == sb) {
    lone = 0;
  } else {
    lone = sb < d ? 2 : 0;
  }
  const int L = order[lone];
  const int A = order[(lone + 2) % 3];
  const int B = order[(lone + 1) % 3];
  const CVector& pL = t1.corner(L);
  const CVector& pA = t1.corner(A);
  const CVector& pB = t1.corner(B);
  // The lone corner lies strictly on the other side of the plane from A and B, or on it
  // with both of them on one side, so neither quotient divides by zero.
  const float dLA = s[L] - s[A];
  const float dBL = s[B] - s[L];
  list.count = 2;
  list.points[0] = dLA != 0.0f ? pA + (pL - pA) * ((d - s[A]) / dLA) : pA;
  list.points[1] = dBL != 0.0f ? pL + (pB - pL) * ((d - s[L]) / dBL) : pL;
  list.normals[0] = t1.getNormal();
  list.normals[1] = t1.getNormal();
  clipTri(list, t0);
}

int contactTubeLn(const SCollisionTube& tube, float r, const float* cIn, const float* mIn, float& t1, float& t2) {
  if (tube.m_fHalfLength <= 1.1920929e-06f || r < 0.0f) return 0;
  const CVector& a = tube.m_vecAxis;
  const CVector m = collisionVector(mIn);
  // Only movement across the axis changes the distance to it, so both vectors lose their axial
  // part and the entry and exit are the roots of A t^2 + 2B t + C. Starting 3 away and moving
  // straight in at speed 1 with R = 1 gives A = 1, B = -3, C = 8 and times 2 and 4. The times can
  // be negative, and the tube's ends are not considered.
  const CVector mPerp = m - a * (a * m);
  const float A = mPerp.lengthSq();
  if (A <= FLT_EPSILON) return 0;
  const float R = tube.m_fRadius + r;
  const CVector w = collisionVector(cIn) - tube.m_vecStart;
  const CVector wPerp = w - a * (a * w);
  const float B = wPerp * mPerp;
  const float C = wPerp.lengthSq() - R * R;
  const float disc = 4.0f * (B * B - A * C);
  if (disc < 0.0f) return 0;
  const float S = std::sqrt(disc);
  if (S < FLT_EPSILON) {
    t1 = (S - 2.0f * B) / (2.0f * A);
    t2 = -FLT_MAX;
    return 1;
  }
  t1 = -(2.0f * B + S) / (2.0f * A);
  t2 = (S - 2.0f * B) / (2.0f * A);
  return 1;
}
