/*
 * Finds the smallest squared distance between points, segments and triangles, and where on each
 * shape it is reached. The triangle-segment routine looks for a true crossing first, then takes
 * the best of the edge and end-point candidates that the simpler routines supply. Nothing is kept
 * between calls. A triangle result below zero means that no parameter was written, so callers must
 * test the sign first.
 */
#include "collision/CollideDist.h"

#include <cfloat>
#include <cmath>

namespace {

// num / den limited to [0, 1] by the numerator's tests, so that the ends are exact.
inline float collideDistClamp(float num, float den) {
  // A den of zero never reaches the division: num is then either at most 0 or at least den.
  if (num <= 0.0f) return 0.0f;
  if (num >= den) return 1.0f;
  return num / den;
}

inline void collideDistPut(float* out, float value) {
  if (out) *out = value;
}

}  // namespace

bool isCollideTriDegenerate(const SCollisionTri& tri) {
  const CVector e0 = tri.m_vecP1 - tri.m_vecP0;
  const CVector e1 = tri.m_vecP2 - tri.m_vecP0;
  const float a = e0.lengthSq();
  const float b = e1.lengthSq();
  const float c = e0 * e1;
  // The Gram determinant is four times the squared area and the limit is absolute, so size counts
  // as well as shape: legs of 0.01 at a right angle give 0.0001 * 0.0001, far below FLT_EPSILON,
  // and the triangle is degenerate.
  return a <= FLT_EPSILON || b <= FLT_EPSILON || std::fabs(a * b - c * c) <= FLT_EPSILON;
}

float dt2SGPT(const float* origin, const float* delta, const float* point, float* s) {
  const CVector o = collisionVector(origin);
  const CVector d = collisionVector(delta);
  const CVector w = collisionVector(point) - o;
  const float lambda = w * d;
  // A delta of zero length gives lambda 0 and ends here, before the division.
  if (lambda <= 0.0f) {
    collideDistPut(s, 0.0f);
    return w.lengthSq();
  }
  const float lenSq = d.lengthSq();
  if (lambda >= lenSq) {
    collideDistPut(s, 1.0f);
    return (w - d).lengthSq();
  }
  // With delta (4, 0, 0) and the point at (1, 2, 0) from the origin, lambda is 4 and lenSq 16, so
  // t is 0.25 and the squared distance 4.
  const float t = lambda / lenSq;
  collideDistPut(s, t);
  return (w - d * t).lengthSq();
}

float dt2SGSG(const float* o0, const float* d0, const float* o1, const float* d1, float* s0Out, float* s1Out) {
  const CVector D0 = collisionVector(d0);
  const CVector D1 = collisionVector(d1);
  const CVector w = collisionVector(o1) - collisionVector(o0);
  const float a = D0.lengthSq();
  const float b = D1.lengthSq();
  const float c = D0 * D1;
  const float d = w * D0;
  const float e = w * D1;
  const float det = a * b - c * c;
  float s0 = 0.0f;
  float s1 = 0.0f;
  if (a <= 0.0f || b <= 0.0f) {
    // A segment without length is a point: the parallel candidates would divide 0 by 0.
    if (a <= 0.0f && b <= 0.0f) {
      s0 = s1 = 0.0f;
    } else if (a <= 0.0f) {
      s1 = collideDistClamp(-e, b);
    } else {
      s0 = collideDistClamp(d, a);
    }
  } else if (det > FLT_EPSILON * a * b) {
    // Strictly convex: clamp the free minimum of s0, take s1's optimum for it, and when
    // that leaves the square take s0's optimum on the border s1 reached.
    s0 = collideDistClamp(d * b - e * c, det);
    // The best s1 for a given s0 is (s0 c - e) / b; num stays undivided so that the ends come out
    // exact.
    const float num = s0 * c - e;
    if (num <= 0.0f) {
      s1 = 0.0f;
      s0 = collideDistClamp(d, a);
    } else if (num >= b) {
      s1 = 1.0f;
      s0 = collideDistClamp(c + d, a);
    } else {
      s1 = num / b;
    }
  } else {
    // Parallel segments can have many closest pairs, so border points of the parameter square are
    // compared. The first of equal candidates stays: D0 = D1 = (2, 0, 0) with w = (1, 1, 0) gives
    // distance 1 at both (1, 0.5) and (0.5, 0), and s0 = 1, s1 = 0.5 is returned.
    float best = FLT_MAX;
    auto consider = [&](float t0, float t1) {
      const float dist = (w + D1 * t1 - D0 * t0).lengthSq();
      if (dist < best) {
        best = dist;
        s0 = t0;
        s1 = t1;
      }
    };
    if (c >= 0.0f) {
      if (e <= -b || d < 0.0f) consider(0.0f, 1.0f);
      if (a < d || c < e) consider(1.0f, 0.0f);
    } else {
      if (b < c - e || d > a - c) consider(1.0f, 1.0f);
      if (d < 0.0f || e > 0.0f) consider(0.0f, 0.0f);
    }
    if (-b <= e && e <= 0.0f) consider(0.0f, -e / b);
    if (e <= c && c <= e + b) consider(1.0f, (c - e) / b);
    if (0.0f <= d && d <= a) consider(d / a, 0.0f);
    if (-c <= d && d <= a - c) consider((c + d) / a, 1.0f);
    if (best == FLT_MAX) consider(0.0f, 0.0f);  // only for non-finite input
  }
  collideDistPut(s0Out, s0);
  collideDistPut(s1Out, s1);
  return (w + D1 * s1 - D0 * s0).lengthSq();
}

float dt2TRPT(const SCollisionTri& tri, const float* point, float* uOut, float* vOut) {
  const CVector P = collisionVector(point);
  const CVector w = P - tri.m_vecP0;
  // Comes before the degeneracy test, so a point at p0 gets an answer even on a triangle without
  // area.
  if (w.lengthSq() <= FLT_EPSILON) {
    collideDistPut(uOut, 0.0f);
    collideDistPut(vOut, 0.0f);
    return w.lengthSq();
  }
  if (isCollideTriDegenerate(tri)) return -FLT_MAX;
  const CVector e0 = tri.m_vecP1 - tri.m_vecP0;
  const CVector e1 = tri.m_vecP2 - tri.m_vecP0;
  const float a = e0.lengthSq();
  const float b = e1.lengthSq();
  const float c = e0 * e1;
  const float dA = w * e0;
  const float dB = w * e1;
  const float det = std::fabs(a * b - c * c);
  // sN / det and tN / det would be u and v of the projected point. Their signs, and their sum
  // against det, pick the region without dividing.
  const float sN = b * dA - c * dB;
  const float tN = a * dB - c * dA;
  const CVector e12 = tri.m_vecP2 - tri.m_vecP1;
  const float g = e12.lengthSq();
  float u, v;
  if (sN + tN <= det) {
    if (tN >= 0.0f) {
      if (sN >= 0.0f) {
        u = sN / det;
        v = tN / det;
      } else {
        u = 0.0f;
        v = collideDistClamp(dB, b);
      }
    } else if (sN >= 0.0f || dA > 0.0f) {
      v = 0.0f;
      u = collideDistClamp(dA, a);
    } else {
      u = 0.0f;
      v = collideDistClamp(dB, b);
    }
  } else if (tN >= 0.0f) {
    const float q = e12 * (tri.m_vecP2 - P);
    if (sN < 0.0f && q <= 0.0f) {
      u = 0.0f;
      v = collideDistClamp(dB, b);
    } else {
      // For corners (0, 0, 0), (4, 0, 0), (0, 4, 0) and the point (4, 4, 1), q is 16 and g 32, so
      // u = v = 0.5 and the squared distance is 9.
      u = collideDistClamp(q, g);
      v = collideDistClamp(g - q, g);
    }
  } else {
    const float q = e12 * (P - tri.m_vecP1);
    if (q > 0.0f) {
      v = collideDistClamp(q, g);
      u = collideDistClamp(g - q, g);
    } else {
      v = 0.0f;
      u = collideDistClamp(dA, a);
    }
  }
  collideDistPut(uOut, u);
  collideDistPut(vOut, v);
  return (w - e0 * u - e1 * v).lengthSq();
}

float dt2TRSG(const SCollisionTri& tri, const float* origin, const float* delta, float* uOut, float* vOut,
              float* sOut) {
  const CVector O = collisionVector(origin);
  const CVector D = collisionVector(delta);
  if (D.lengthSq() <= FLT_EPSILON) {
    const float result = dt2TRPT(tri, origin, uOut, vOut);
    if (result >= 0.0f) collideDistPut(sOut, 0.0f);
    return result;
  }
  if (isCollideTriDegenerate(tri)) return -FLT_MAX;
  const CVector w = O - tri.m_vecP0;
  if (w.lengthSq() <= FLT_EPSILON) {
    collideDistPut(uOut, 0.0f);
    collideDistPut(vOut, 0.0f);
    collideDistPut(sOut, 0.0f);
    return w.lengthSq();
  }
  const CVector e0 = tri.m_vecP1 - tri.m_vecP0;
  const CVector e1 = tri.m_vecP2 - tri.m_vecP0;
  const CVector h = D.crossProduct(e1);
  const float det = h * e0;
  if (std::fabs(det) > FLT_EPSILON) {
    const CVector k = w.crossProduct(e0);
    const float uN = h * w;
    const float vN = k * D;
    const float t = (k * e1) / det;
    // The numerators are compared with det for either sign of it, so a segment may cross from the
    // front or the back.
    const bool inside = det > 0.0f ? (uN >= 0.0f && uN <= det && vN >= 0.0f && uN + vN <= det)
                                   : (uN <= 0.0f && uN >= det && vN <= 0.0f && uN + vN >= det);
    if (inside && t >= 0.0f && t <= 1.0f) {
      collideDistPut(uOut, uN / det);
      collideDistPut(vOut, vN / det);
      collideDistPut(sOut, t);
      return 0.0f;
    }
  }
  const CVector n = tri.getNormal();
  const CVector end = O + D;
  const CVector edges[3] = {e0, tri.m_vecP2 - tri.m_vecP1, tri.m_vecP0 - tri.m_vecP2};
  float as[3], bs[3];
  for (int i = 0; i < 3; ++i) {
    // m points into the triangle as long as the normal follows the corner order, so as and bs are
    // positive for ends on the inner side of an edge. The normal is read from tri and must match
    // its corners.
    const CVector m = n.crossProduct(edges[i]);
    as[i] = m * (O - tri.corner(i));
    bs[i] = m * (end - tri.corner(i));
  }
  float best = FLT_MAX, bu = 0.0f, bv = 0.0f, bs_ = 0.0f;
  auto consider = [&](float dist, float u, float v, float s) {
    if (dist < best) {
      best = dist;
      bu = u;
      bv = v;
      bs_ = s;
    }
  };
  float s, sigma, dist;
  // An edge matters when an end of the segment is on or beyond its plane. The tolerance overlaps
  // that of the face tests below, so an end close to a plane gets both.
  if (as[0] <= FLT_EPSILON || bs[0] <= FLT_EPSILON) {
    dist = dt2SGSG(&O.x, &D.x, &tri.m_vecP0.x, &e0.x, &s, &sigma);
    consider(dist, sigma, 0.0f, s);
  }
  if (as[1] <= FLT_EPSILON || bs[1] <= FLT_EPSILON) {
    dist = dt2SGSG(&O.x, &D.x, &tri.m_vecP1.x, &edges[1].x, &s, &sigma);
    consider(dist, 1.0f - sigma, sigma, s);
  }
  if (as[2] <= FLT_EPSILON || bs[2] <= FLT_EPSILON) {
    // Starts at p0 along e1 instead of using edges[2], so that sigma is v itself.
    dist = dt2SGSG(&O.x, &D.x, &tri.m_vecP0.x, &e1.x, &s, &sigma);
    consider(dist, 0.0f, sigma, s);
  }
  float u, v;
  if (as[0] > -FLT_EPSILON && as[1] > -FLT_EPSILON && as[2] > -FLT_EPSILON) {
    // Cannot return -FLT_MAX, which would win the comparison: degenerate triangles have left
    // above.
    dist = dt2TRPT(tri, &O.x, &u, &v);
    consider(dist, u, v, 0.0f);
  }
  if (bs[0] > -FLT_EPSILON && bs[1] > -FLT_EPSILON && bs[2] > -FLT_EPSILON) {
    dist = dt2TRPT(tri, &end.x, &u, &v);
    consider(dist, u, v, 1.0f);
  }
  collideDistPut(uOut, bu);
  collideDistPut(vOut, bv);
  collideDistPut(sOut, bs_);
  return best;
}
