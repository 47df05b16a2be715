// Sweeps of a moving tube (the side of a capsule or cylinder query, or an edge swept as a
// tube of radius 0) against a sphere and against a fixed segment tube.
#include "collision/CollideContact.h"
#include "collision/CollisionInfo.h"

#include <cfloat>
#include <cmath>

namespace {

// The depth factor of a tube sweep: what is left of the motion after T, or a tenth when
// nothing earlier lowered T.
inline float collideTubeDepthFactor(float t) { return t < 1.0f ? 1.0f - t : 0.1f; }

}  // namespace

bool CCollisionInfo::tubeSweepSphere(const SCollisionTube& tube, const SBaseSphere& sphere) {
  const float rs = sphere.m_fRadius;
  if (tube.m_fRadius + rs <= FLT_EPSILON || tube.m_fHalfLength <= FLT_EPSILON) return false;
  const CVector back = -m_vecMotion;
  float t1, t2;
  if (!contactTubeLn(tube, rs, &sphere.m_vecOrg.x, &back.x, t1, t2)) return false;
  if (t1 < 0.0f && t2 < 0.0f) return false;
  const float t = t1 < m_fTMin ? t2 : t1;
  if (t > 1.0f || t >= m_fT || t < m_fTMin) return false;
  const CVector start = tube.m_vecStart + m_vecMotion * t;
  const CVector v = sphere.m_vecOrg - start;
  const float a = tube.m_vecAxis * v;
  if (a < 0.0f || a > 2.0f * tube.m_fHalfLength) return false;
  const CVector onAxis = start + tube.m_vecAxis * a;
  float length;
  const CVector n = collisionDirection(onAxis - sphere.m_vecOrg, length);
  if (n * m_vecMotionDir >= 0.0f) return false;
  SCollisionResult* slot = recordSweptContact(t, "Invalid interesection point.\n");
  slot->m_vecPoint = onAxis - n * tube.m_fRadius;
  slot->m_vecNormal = n;
  slot->m_fDepth = -(n * m_vecMotionDir) * m_fMotionLength * collideTubeDepthFactor(m_fT);
  slot->m_fEntryTime = m_fT;
  slot->m_fExitTime = FLT_MAX;
  fillSweptTriangle(slot);
  return true;
}

bool CCollisionInfo::tubeSweepTube(const SCollisionTube& tube, const CVector& a, const CVector& b, float radius) {
  const CVector& delta = tube.m_vecDelta;
  const CVector e = a - b;
  const CVector w = delta.crossProduct(e);
  const float wSq = w.lengthSq();
  if (wSq < 0.000001f) return false;
  // The lines' distance along w is |(S + m t - b) . w| / |w|: equal to R when the
  // quadratic below is zero. A motion across neither line leaves it constant.
  const float R = tube.m_fRadius + radius;
  const float g0 = (tube.m_vecStart - b) * w;
  const float g1 = m_vecMotion * w;
  const float A = g1 * g1;
  if (A <= 0.0f) return false;
  const float B = g0 * g1;
  const float C = g0 * g0 - R * R * wSq;
  const float disc = 4.0f * (B * B - A * C);
  if (!(disc > 0.0f)) return false;
  const float t = (-2.0f * B - std::sqrt(disc)) / (2.0f * A);
  if (t > 1.0f || t >= m_fT || t < m_fTMin) return false;
  const CVector start = tube.m_vecStart + m_vecMotion * t;
  const CVector r0 = start - b;
  const float aa = delta * delta, ab = delta * e, cc = e * e, d = delta * r0, f = e * r0;
  const float den = aa * cc - ab * ab;
  if (!(den > 0.0f)) return false;
  const float u = (ab * f - cc * d) / den;
  const float v = (aa * f - ab * d) / den;
  if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f) return false;
  const CVector p1 = start + delta * u;
  const CVector p2 = b + e * v;
  float length;
  const CVector n = collisionDirection(p1 - p2, length);
  SCollisionResult* slot = recordSweptContact(t, "Invalid interesection point.\n");
  slot->m_vecPoint = p2 + n * radius;
  slot->m_vecNormal = n;
  slot->m_fDepth = -(m_vecMotion * n) * collideTubeDepthFactor(m_fT);
  fillSweptTriangle(slot);
  return true;
}

bool CCollisionInfo::tubeSweepTriangleEdges(const SCollisionTube& tube, const SCollisionTri& tri,
                                            const int codes[3]) {
  bool hit = false;
  for (int i = 0; i < 3; ++i) {
    const int j = i == 2 ? 0 : i + 1;
    if ((tri.m_nFlags & (kTriEdge0 << i)) && !(codes[i] & codes[j]))
      hit |= tubeSweepTube(tube, tri.corner(i), tri.corner(j), 0.0f);
  }
  if (hit) return true;
  for (int k = 0; k < 3; ++k) {
    if (codes[k] != 0 || !(tri.m_nFlags & (kTriVert0 << k))) continue;
    SBaseSphere corner;
    corner.m_vecOrg = tri.corner(k);
    corner.m_fRadius = 0.0f;
    hit |= tubeSweepSphere(tube, corner);
  }
  return hit;
}
