/*
 * Does the distance and clipping arithmetic for collision tests: closest points between lines,
 * segments and boxes, the contact of two spheres, and cutting lines and segments to round shapes
 * and oriented boxes. Results go back through pointers, references or the return value, and no
 * state is kept. Rotations are stored in rows of four, so a box axis is a column, read at offsets
 * 0, 4 and 8.
 */
#include "physics/core/CollisionUtil.h"

#include <cfloat>
#include <cmath>

namespace {

void subtract3(float* r, const float* a, const float* b) {
  for (int i = 0; i < 3; ++i) r[i] = a[i] - b[i];
}

// a + k d
void addScaled3(float* r, const float* a, float k, const float* d) {
  for (int i = 0; i < 3; ++i) r[i] = a[i] + k * d[i];
}

void copy3(float* r, const float* a) {
  for (int i = 0; i < 3; ++i) r[i] = a[i];
}

// The quadratic |(p0 + s D) - (q0 + t E)|^2 of the segment pair.
struct SSegSegQuadratic {
  // The b terms are half the linear coefficients, hence the 2 in at. A segment of zero length has
  // a zero square term, for which bestS or bestT answers 0.
  float a00, a01, a11, b0, b1, c;
  float at(float s, float t) const { return s * (a00 * s + a01 * t + 2 * b0) + t * (a01 * s + a11 * t + 2 * b1) + c; }
  // The best s for a fixed t, within [0, 1].
  float bestS(float t) const { return a00 > 0 ? std::fmin(1.0f, std::fmax(0.0f, -(a01 * t + b0) / a00)) : 0.0f; }
  float bestT(float s) const { return a11 > 0 ? std::fmin(1.0f, std::fmax(0.0f, -(a01 * s + b1) / a11)) : 0.0f; }
};

// Moves the end beyond the plane projection == e back onto it.
void clipSegEndTo(CVector& moving, const CVector& other, float fFrac) { moving -= (moving - other) * fFrac; }

}  // namespace

int CollideSpheres(const float* c1, float r1, const float* c2, float r2, ContactGeom* c) {
  float d[3];
  subtract3(d, c1, c2);
  float fDist = std::sqrt(dDot(d, d));
  if (fDist > r1 + r2) return 0;
  // Coincident centres give no direction, so x is used and the depth is the full r1 + r2.
  if (fDist <= 0.0f) {
    copy3(c->pos, c1);
    dSet3(c->normal, 1.0f, 0.0f, 0.0f);
    c->depth = r1 + r2;
    return 1;
  }
  for (int i = 0; i < 3; ++i) c->normal[i] = d[i] / fDist;
  // The middle of the overlap. For r1 = 1, r2 = 2 and distance 2.5 the factor is 0.5 * (2 - 1 -
  // 2.5) = -0.75, halfway between the surfaces at -1 and -0.5.
  addScaled3(c->pos, c1, 0.5f * (r2 - r1 - fDist), c->normal);
  c->depth = r1 + r2 - fDist;
  return 1;
}

void LineClosestApproach(const float* a, const float* ua, const float* b, const float* ub, float* alpha,
                         float* beta) {
  float p[3];
  subtract3(p, b, a);
  float k = dDot(ua, ub);
  float q1 = dDot(ua, p);
  float q2 = -dDot(ub, p);
  // With unit directions, which the formula needs, this is the squared sine of the angle. Nearly
  // parallel lines have no distinct nearest pair, so both parameters become 0.
  float det = 1.0f - k * k;
  if (det <= 0.0001f) {
    *alpha = *beta = 0.0f;
    return;
  }
  *alpha = (q1 + k * q2) / det;
  *beta = (k * q1 + q2) / det;
}

// Tries two ends first, then an end against the inside of the other segment, and last the inside
// of both. The order matters: the last formula does not clamp and relies on the earlier cases
// being ruled out.
void ClosestLineSegmentPoints(const float* a1, const float* a2, const float* b1, const float* b2, float* cp1,
                              float* cp2) {
  float A[3], B[3], tmp[3];
  subtract3(A, a2, a1);
  subtract3(B, b2, b1);
  // The four end pairs: a1-b1, a1-b2, a2-b1, a2-b2.
  const float* aEnds[4] = {a1, a1, a2, a2};
  const float* bEnds[4] = {b1, b2, b1, b2};
  float da[4], db[4];
  for (int i = 0; i < 4; ++i) {
    subtract3(tmp, bEnds[i], aEnds[i]);
    da[i] = dDot(A, tmp);
    db[i] = dDot(B, tmp);
  }
  // da[0] <= 0 puts b1 behind a1 and db[0] >= 0 puts a1 behind b1, so those two ends are nearest;
  // the other pairs mirror this.
  const bool bEndPair[4] = {da[0] <= 0 && db[0] >= 0, da[1] <= 0 && db[1] <= 0, da[2] >= 0 && db[2] >= 0,
                            da[3] >= 0 && db[3] <= 0};
  for (int i = 0; i < 4; ++i) {
    if (bEndPair[i]) {
      copy3(cp1, aEnds[i]);
      copy3(cp2, bEnds[i]);
      return;
    }
  }
  const float la = dDot(A, A), lb = dDot(B, B);
  // An end of b against the inside of a.
  if (da[0] >= 0 && da[2] <= 0) {
    addScaled3(cp1, a1, da[0] / la, A);
    subtract3(tmp, b1, cp1);
    // cp1 is the foot of b1 on a, and b1 is nearest if b leads away from that foot. For b2 the
    // sign turns round, as b runs backwards from there.
    if (dDot(tmp, B) >= 0) {
      copy3(cp2, b1);
      return;
    }
  }
  if (da[1] >= 0 && da[3] <= 0) {
    addScaled3(cp1, a1, da[1] / la, A);
    subtract3(tmp, b2, cp1);
    if (dDot(tmp, B) <= 0) {
      copy3(cp2, b2);
      return;
    }
  }
  // An end of a against the inside of b.
  if (db[0] <= 0 && db[1] >= 0) {
    addScaled3(cp2, b1, -db[0] / lb, B);
    subtract3(tmp, a1, cp2);
    if (dDot(tmp, A) >= 0) {
      copy3(cp1, a1);
      return;
    }
  }
  if (db[2] <= 0 && db[3] >= 0) {
    addScaled3(cp2, b1, -db[2] / lb, B);
    subtract3(tmp, a2, cp2);
    if (dDot(tmp, A) <= 0) {
      copy3(cp1, a2);
      return;
    }
  }
  const float k = dDot(A, B);
  const float det = la * lb - k * k;
  if (det <= 0) {
    copy3(cp1, a1);
    copy3(cp2, b1);
    return;
  }
  float alpha = (lb * da[0] - k * db[0]) / det;
  float beta = (k * da[0] - la * db[0]) / det;
  addScaled3(cp1, a1, alpha, A);
  addScaled3(cp2, b1, beta, B);
}

// Walks t along the segment. The slope of the squared distance to the box rises in straight pieces
// that break where the segment crosses a face plane, so the minimum is where the slope passes
// zero.
void ClosestLineBoxPoints(const float* p1, const float* p2, const float* c, const float* R, const float* side,
                          float* lret, float* bret) {
  float tmp[3], s[3], v[3], sign[3], v2[3], h[3], tanchor[3];
  int region[3];
  subtract3(tmp, p1, c);
  dMultiply1_331(s, R, tmp);
  subtract3(tmp, p2, p1);
  dMultiply1_331(v, R, tmp);
  for (int i = 0; i < 3; ++i) {
    sign[i] = 1.0f;
    // Mirroring makes v non-negative, so region can only climb from -1 (below the box) through 0
    // to 1; sign undoes it at the end.
    if (v[i] < 0) {
      s[i] = -s[i];
      v[i] = -v[i];
      sign[i] = -1.0f;
    }
    v2[i] = v[i] * v[i];
    h[i] = 0.5f * side[i];
    if (v[i] > 0) {
      if (s[i] < -h[i]) {
        region[i] = -1;
        tanchor[i] = (-h[i] - s[i]) / v[i];
      } else {
        region[i] = s[i] > h[i] ? 1 : 0;
        tanchor[i] = (h[i] - s[i]) / v[i];
      }
    } else {
      region[i] = 0;
      // Without movement on this axis the anchor lies beyond the segment and is not reached.
      tanchor[i] = 2.0f;
    }
  }
  float t = 0.0f;
  float dd2dt = 0.0f;
  // Half the slope at t = 0. If it is not negative, the start of the segment is already nearest.
  for (int i = 0; i < 3; ++i) dd2dt -= (region[i] ? v2[i] : 0.0f) * tanchor[i];
  if (dd2dt < 0) {
    bool bFound = false;
    while (t < 1.0f) {
      float nextT = 1.0f;
      for (int i = 0; i < 3; ++i) {
        if (tanchor[i] > t && tanchor[i] < 1.0f && tanchor[i] < nextT) nextT = tanchor[i];
      }
      float nextDd2dt = 0.0f;
      for (int i = 0; i < 3; ++i) nextDd2dt += (region[i] ? v2[i] : 0.0f) * (nextT - tanchor[i]);
      if (nextDd2dt >= 0) {
        // Interpolates to the zero of the slope. With half extent 1 and a segment from x = -3 to x
        // = 1, level with the box's centre, the slope goes from -8 to 0 over t = 0 to 0.5, so m =
        // 16 and t = 0.5, on the face x = -1.
        float m = (nextDd2dt - dd2dt) / (nextT - t);
        t -= dd2dt / m;
        bFound = true;
        break;
      }
      for (int i = 0; i < 3; ++i) {
        if (tanchor[i] == nextT) {
          tanchor[i] = (h[i] - s[i]) / v[i];
          region[i]++;
        }
      }
      t = nextT;
      dd2dt = nextDd2dt;
    }
    if (!bFound) t = 1.0f;
  }
  for (int i = 0; i < 3; ++i) lret[i] = p1[i] + t * (p2[i] - p1[i]);
  for (int i = 0; i < 3; ++i) {
    tmp[i] = sign[i] * (s[i] + t * v[i]);
    if (tmp[i] < -h[i]) tmp[i] = -h[i];
    if (tmp[i] > h[i]) tmp[i] = h[i];
  }
  dMultiply0_331(s, R, tmp);
  for (int i = 0; i < 3; ++i) bret[i] = s[i] + c[i];
}

// Returns the squared distance.
float ClosestSegSeg(const CVector& p0, const CVector& p1, const CVector& q0, const CVector& q1, float* ps, float* pt) {
  const CVector D = p1 - p0, E = q1 - q0, diff = p0 - q0;
  SSegSegQuadratic q{D * D, -(D * E), E * E, D * diff, -(E * diff), diff * diff};
  const float det = std::fabs(q.a00 * q.a11 - q.a01 * q.a01);
  float s, t;
  if (det >= FLT_EPSILON) {
    s = (q.a01 * q.b1 - q.a11 * q.b0) / det;
    t = (q.a01 * q.b0 - q.a00 * q.b1) / det;
    if (s < 0 || s > 1 || t < 0 || t > 1) {
      // The minimum lies on an edge of the unit square: the best of the four.
      const float aEdgeS[4] = {0.0f, 1.0f, q.bestS(0.0f), q.bestS(1.0f)};
      const float aEdgeT[4] = {q.bestT(0.0f), q.bestT(1.0f), 0.0f, 1.0f};
      float fBest = FLT_MAX;
      for (int i = 0; i < 4; ++i) {
        float f = q.at(aEdgeS[i], aEdgeT[i]);
        if (f < fBest) {
          fBest = f;
          s = aEdgeS[i];
          t = aEdgeT[i];
        }
      }
    }
  } else if (q.a01 > 0) {
    // Parallel and opposite: s moves first and t takes up what s = 1 leaves. With a00 = a01 = 1
    // and b0 = -1.5, s = 1 and t = 0.5.
    if (q.b0 >= 0) {
      s = t = 0;
    } else if (-q.b0 <= q.a00) {
      s = -q.b0 / q.a00;
      t = 0;
    } else {
      s = 1;
      t = -(q.a00 + q.b0) >= q.a01 ? 1.0f : -(q.a00 + q.b0) / q.a01;
    }
  } else {
    // A first segment of zero length has a00 = 0 and b0 = 0 and leaves here, before the division
    // by a00.
    if (-q.b0 >= q.a00) {
      s = 1;
      t = 0;
    } else if (q.b0 <= 0) {
      s = -q.b0 / q.a00;
      t = 0;
    } else {
      s = 0;
      t = q.b0 >= -q.a01 ? 1.0f : -q.b0 / q.a01;
    }
  }
  if (ps) *ps = s;
  if (pt) *pt = t;
  return std::fabs(q.at(s, t));
}

int ClipLineCircle(const CVector& p, const CVector& v, const CVector& c, float r, float* t) {
  const CVector m = p - c;
  const float a = v * v, b = m * v, k = m * m - r * r;
  const float disc = b * b - a * k;
  if (disc < 0) return 0;
  if (disc == 0) {
    t[0] = -b / a;
    return 1;
  }
  const float s = std::sqrt(disc);
  // The other two branches compute one root without cancellation and get its partner from the
  // product k / a. With a = 1, b = -3 and k = 8, s is 1 and q is 4, so t is 2 and 4.
  if (std::fabs(a) >= std::fabs(k)) {
    t[0] = (-b - s) / a;
    t[1] = (-b + s) / a;
  } else if (b >= 0) {
    const float q = -(b + s);
    t[0] = q / a;
    t[1] = k / q;
  } else {
    const float q = s - b;
    t[0] = k / q;
    t[1] = q / a;
  }
  return 2;
}

bool clipSegToBoxAxis(CVector& a, CVector& b, const float* axis, float e) {
  const CVector n(axis[0], axis[4], axis[8]);
  float ta = a * n, tb = b * n;
  if (tb > e) {
    if (ta > e) return false;
    // With e = 1, ta = 0 and tb = 4, b goes back 3 / 4 of the way. tb must follow, as the lower
    // limit is tested next.
    clipSegEndTo(b, a, (tb - e) / (tb - ta));
    tb = e;
  } else if (ta > e) {
    clipSegEndTo(a, b, (ta - e) / (ta - tb));
    ta = e;
  }
  if (tb < -e) {
    if (ta < -e) return false;
    clipSegEndTo(b, a, (tb + e) / (tb - ta));
  } else if (ta < -e) {
    clipSegEndTo(a, b, (ta + e) / (ta - tb));
  }
  return true;
}

bool clipSegToBox(CVector& a, CVector& b, const CVector& centre, const float* R, const CVector& halfExtents) {
  // Clips copies, so a miss leaves the caller's a and b as they were.
  CVector la = a - centre, lb = b - centre;
  const float e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  for (int i = 0; i < 3; ++i) {
    if (!clipSegToBoxAxis(la, lb, R + i, e[i])) return false;
  }
  a = la + centre;
  b = lb + centre;
  return true;
}
