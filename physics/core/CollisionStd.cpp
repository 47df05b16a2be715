/*
 * Tests pairs of primitive shapes and writes contacts with position, normal and depth. Sphere and
 * capsule pairs are reduced to two spheres at the nearest points of their cores and left to
 * CollideSpheres, while the plane tests measure how far the deepest point lies below the plane.
 * Box-box and capsule-box look for the axis of least overlap and build contacts on it. BoxBox then
 * either clips two facing faces through boxBoxFaceContacts, intersectRectQuad and cullPoints, or
 * finds one point between two edges. Nothing is kept between calls.
 */
#include "physics/core/CollisionStd.h"

#include "physics/core/CollisionUtil.h"

#include <algorithm>
#include <cmath>

namespace {

const float kPiStd = 3.14159265358979f;
const int kMaxBoxBoxPoints = 8;
// Box-box points this far outside the reference face still touch.
const float kBoxBoxKeepDepth = -0.01f;

ContactGeom* contactAt(ContactGeom* contact, int i, int skip) {
  // The stride is in bytes, so contacts may sit inside larger records of the caller.
  return reinterpret_cast<ContactGeom*>(reinterpret_cast<char*>(contact) + i * skip);
}

void setContact(ContactGeom* c, const float* pos, const float* normal, float depth) {
  dSet3(c->pos, pos[0], pos[1], pos[2]);
  dSet3(c->normal, normal[0], normal[1], normal[2]);
  c->depth = depth;
}

// Column i of a rotation stored as rows of four, into a plain vector.
void columnOf(float* out, const float* R, int i) {
  out[0] = R[i];
  out[1] = R[4 + i];
  out[2] = R[8 + i];
}

// Dot of a plain vector with column i of R.
float dotColumn(const float* v, const float* R, int i) { return v[0] * R[i] + v[1] * R[4 + i] + v[2] * R[8 + i]; }

// Dot of column i of R1 with column j of R2.
float dotColumns(const float* R1, int i, const float* R2, int j) {
  return R1[i] * R2[j] + R1[4 + i] * R2[4 + j] + R1[8 + i] * R2[8 + j];
}

int contactMax(int flags) { return flags & 0xffff; }

// The face-face part of box-box: box a is the reference (its face axis nA, in-plane axes
// the other two), box b's face axis nB the incident face; normal points from a to b.
struct SBoxFaceClip {
  const float *Ra, *Rb, *pa, *pb, *Sa, *Sb;
  const float* normal;
  int nA, nB;
};

// Works relative to the centre of box a. The incident face of b is projected onto a's face plane
// and clipped to a's face there, then each surviving 2-D point is lifted back onto b's face to
// measure its depth under a's face. Returns 0 when no point survives, otherwise at least one
// contact even if maxc is 0.
int boxBoxFaceContacts(const SBoxFaceClip& f, int maxc, ContactGeom* contact, int skip) {
  float center[3];
  // Of b's two faces across axis nB, the one turned towards a is wanted. The normal points from a
  // to b, so a negative dot means the positive face looks back at a.
  const float fSign = dotColumn(f.normal, f.Rb, f.nB) < 0 ? 1.0f : -1.0f;
  for (int k = 0; k < 3; ++k) center[k] = f.pb[k] - f.pa[k] + fSign * f.Sb[f.nB] * f.Rb[4 * k + f.nB];
  // The two in-plane axes in ascending order: nA 0 gives 1 and 2, nA 1 gives 0 and 2, nA 2 gives 0
  // and 1.
  const int code1 = f.nA == 0 ? 1 : 0;
  const int code2 = f.nA == 2 ? 1 : 2;
  const int a1 = f.nB == 0 ? 1 : 0;
  const int a2 = f.nB == 2 ? 1 : 2;
  const float c1 = dotColumn(center, f.Ra, code1);
  const float c2 = dotColumn(center, f.Ra, code2);
  // The matrix m takes steps u, v along b's face axes to x, y in a's face plane. The k values are
  // the half edges of b's face seen there.
  float m11 = dotColumns(f.Ra, code1, f.Rb, a1);
  float m12 = dotColumns(f.Ra, code1, f.Rb, a2);
  float m21 = dotColumns(f.Ra, code2, f.Rb, a1);
  float m22 = dotColumns(f.Ra, code2, f.Rb, a2);
  const float k1 = m11 * f.Sb[a1], k2 = m21 * f.Sb[a1], k3 = m12 * f.Sb[a2], k4 = m22 * f.Sb[a2];
  // The corners go round the face in order, because the clipper treats neighbours in the array as
  // edges.
  const float quad[8] = {c1 - k1 - k3, c2 - k2 - k4, c1 - k1 + k3, c2 - k2 + k4,
                         c1 + k1 + k3, c2 + k2 + k4, c1 + k1 - k3, c2 + k2 - k4};
  const float rect[2] = {f.Sa[code1], f.Sa[code2]};
  float ret[16];
  const int n = intersectRectQuad(rect, quad, ret);
  if (n < 1) return 0;
  // Inverts m to get back from x, y to u, v. For rotation matrices the determinant has the size of
  // the dot of the two face axes, and nB being the axis most parallel to the normal keeps that at
  // about 0.577 (1 / sqrt(3)) or more.
  const float det1 = 1.0f / (m11 * m22 - m12 * m21);
  m11 *= det1;
  m12 *= det1;
  m21 *= det1;
  m22 *= det1;
  float point[3 * kMaxBoxBoxPoints], dep[kMaxBoxBoxPoints], kept2d[2 * kMaxBoxBoxPoints];
  int cnum = 0;
  for (int j = 0; j < n; ++j) {
    const float u = m22 * (ret[2 * j] - c1) - m12 * (ret[2 * j + 1] - c2);
    const float v = -m21 * (ret[2 * j] - c1) + m11 * (ret[2 * j + 1] - c2);
    // A point that fails the depth test leaves cnum alone, so the next one overwrites its slot and
    // the three arrays stay in step.
    float* pt = point + 3 * cnum;
    for (int k = 0; k < 3; ++k) pt[k] = center[k] + u * f.Rb[4 * k + a1] + v * f.Rb[4 * k + a2];
    // With a half extent of 1, a point 0.9 along the normal is 0.1 deep, one at 1.005 is kept with
    // depth 0, and one at 1.02 is dropped.
    float d = f.Sa[f.nA] - dDot(f.normal, pt);
    if (d < kBoxBoxKeepDepth) continue;
    dep[cnum] = d < 0 ? 0.0f : d;
    kept2d[2 * cnum] = ret[2 * j];
    kept2d[2 * cnum + 1] = ret[2 * j + 1];
    cnum++;
  }
  if (cnum < 1) return 0;
  if (maxc > cnum) maxc = cnum;
  if (maxc < 1) maxc = 1;
  int chosen[kMaxBoxBoxPoints];
  if (cnum <= maxc) {
    for (int j = 0; j < cnum; ++j) chosen[j] = j;
  } else {
    // The deepest point becomes the fixed first choice, so culling cannot lose it.
    int iDeepest = 0;
    for (int j = 1; j < cnum; ++j) {
      if (dep[j] > dep[iDeepest]) iDeepest = j;
    }
    cullPoints(cnum, kept2d, maxc, iDeepest, chosen);
  }
  for (int j = 0; j < maxc; ++j) {
    const float* pt = point + 3 * chosen[j];
    float pos[3] = {pt[0] + f.pa[0], pt[1] + f.pa[1], pt[2] + f.pa[2]};
    setContact(contactAt(contact, j, skip), pos, f.normal, dep[chosen[j]]);
  }
  return maxc;
}

// Index of the largest |component|.
int largestAxis(const float* v) {
  int i = std::fabs(v[1]) > std::fabs(v[0]) ? 1 : 0;
  return std::fabs(v[2]) > std::fabs(v[i]) ? 2 : i;
}

// One sphere pair of the capsule-capsule collider at parameter alpha on the first axis.
int capsulePairAt(const float* c1, const float* ax1, float r1, const float* c2, const float* ax2, float r2, float fAlpha,
                  float fShift, ContactGeom* c) {
  // fShift is the offset of the first centre from the second along the shared direction, which
  // puts both points level with each other. ax2 must already point the same way as ax1.
  float q1[3], q2[3];
  for (int k = 0; k < 3; ++k) {
    q1[k] = c1[k] + fAlpha * ax1[k];
    q2[k] = c2[k] + (fAlpha + fShift) * ax2[k];
  }
  return CollideSpheres(q1, r1, q2, r2, c);
}

}  // namespace

// ---- Clipping and culling -----------------------------------------------------------------

int intersectRectQuad(const float h[2], const float p[8], float ret[16]) {
  // Clips against one side of the rectangle after another: dir chooses x or y, sign the lower or
  // upper side. Each pass reads polygon q and writes r, then the roles swap between ret and
  // buffer; the caller's p is only read.
  float buffer[16];
  const float* q = p;
  float* r = ret;
  int nq = 4, nr = 0;
  for (int dir = 0; dir <= 1; ++dir) {
    for (int sign = -1; sign <= 1; sign += 2) {
      const float* pq = q;
      float* pr = r;
      nr = 0;
      for (int i = nq; i > 0; --i) {
        const bool bInside = sign * pq[dir] < h[dir];
        if (bInside) {
          pr[0] = pq[0];
          pr[1] = pq[1];
          pr += 2;
          // Both buffers hold 8 points, so clipping stops as soon as the eighth is written.
          if (++nr == 8) return (r == ret ? nr : (std::copy(r, r + 16, ret), nr));
        }
        // The edge from the last point runs back to the first.
        const float* nextq = i > 1 ? pq + 2 : q;
        if (bInside != (sign * nextq[dir] < h[dir])) {
          // The ends lie on different sides of the limit, so the divisor is not zero. An edge from
          // (0, 0) to (2, 1) against x = 1 gives y = 0 + 1 / 2 * 1 = 0.5.
          pr[1 - dir] = pq[1 - dir] + (nextq[1 - dir] - pq[1 - dir]) / (nextq[dir] - pq[dir]) * (sign * h[dir] - pq[dir]);
          pr[dir] = sign * h[dir];
          pr += 2;
          if (++nr == 8) return (r == ret ? nr : (std::copy(r, r + 16, ret), nr));
        }
        pq += 2;
      }
      q = r;
      r = (q == ret) ? buffer : ret;
      nq = nr;
    }
  }
  if (q != ret) std::copy(q, q + 2 * nr, ret);
  return nr;
}

// Needs 1 <= m <= n <= 8, and points in order round their polygon for the area centroid to hold.
// After i0, each pick takes the free point whose angle round the centre is nearest to an even
// division of the circle starting at i0.
void cullPoints(int n, const float p[], int m, int i0, int iret[]) {
  float cx = 0.0f, cy = 0.0f;
  if (n == 1) {
    cx = p[0];
    cy = p[1];
  } else if (n == 2) {
    cx = 0.5f * (p[0] + p[2]);
    cy = 0.5f * (p[1] + p[3]);
  } else {
    // The sum of the cross products is twice the signed area, so the centroid's usual divisor of
    // six areas becomes 3 * a.
    float a = 0.0f, fAbsSum = 0.0f;
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      const float q = p[2 * i] * p[2 * j + 1] - p[2 * j] * p[2 * i + 1];
      a += q;
      fAbsSum += std::fabs(q);
      cx += q * (p[2 * i] + p[2 * j]);
      cy += q * (p[2 * i + 1] + p[2 * j + 1]);
    }
    // Comparing with the sum of the absolute terms, not a fixed number, keeps the test for a flat
    // polygon independent of scale.
    if (std::fabs(a) > 1e-6f * fAbsSum && fAbsSum > 0.0f) {
      cx /= 3.0f * a;
      cy /= 3.0f * a;
    } else {
      // Points on one line have no area centroid: their mean still lies among them.
      cx = cy = 0.0f;
      for (int i = 0; i < n; ++i) {
        cx += p[2 * i];
        cy += p[2 * i + 1];
      }
      cx /= n;
      cy /= n;
    }
  }
  float angle[kMaxBoxBoxPoints];
  bool avail[kMaxBoxBoxPoints];
  for (int i = 0; i < n; ++i) {
    angle[i] = std::atan2(p[2 * i + 1] - cy, p[2 * i] - cx);
    avail[i] = true;
  }
  avail[i0] = false;
  iret[0] = i0;
  for (int j = 1; j < m; ++j) {
    // For m = 4 and a start angle of 2.5 the first target is 2.5 + 1.571 = 4.071, wrapped to
    // -2.212 to match the range of atan2.
    float target = j * (2 * kPiStd / m) + angle[i0];
    if (target > kPiStd) target -= 2 * kPiStd;
    float fBest = 1e9f;
    iret[j] = i0;
    for (int i = 0; i < n; ++i) {
      if (!avail[i]) continue;
      float diff = std::fabs(angle[i] - target);
      // Takes the short way round: angles 3.0 and -3.0 differ by 6.0, which becomes about 0.283.
      if (diff > kPiStd) diff = 2 * kPiStd - diff;
      if (diff < fBest) {
        fBest = diff;
        iret[j] = i;
      }
    }
    avail[iret[j]] = false;
  }
}

// ---- Box-box ------------------------------------------------------------------------------

int BoxBox(const float* p1, const float* R1, const float* side1, const float* p2, const float* R2,
           const float* side2, float* normal, float* depth, int* code, int maxc, ContactGeom* contact, int skip) {
  // pp is the offset between the centres in box 1's frame, A and B are half sides, and R[i][j] is
  // the dot of axis i of box 1 with axis j of box 2. The projected extents need the absolute
  // values in Q.
  float p[3], pp[3], A[3], B[3], R[3][3], Q[3][3];
  for (int k = 0; k < 3; ++k) {
    p[k] = p2[k] - p1[k];
    A[k] = 0.5f * side1[k];
    B[k] = 0.5f * side2[k];
  }
  dMultiply1_331(pp, R1, p);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      R[i][j] = dotColumns(R1, i, R2, j);
      Q[i][j] = std::fabs(R[i][j]);
    }
  }
  // The largest separation so far. Overlaps are negative, so the largest one is the shallowest,
  // and the depth ends up as -s.
  float s = -dInfinity();
  bool bInvert = false;
  int nCode = 0;
  const float* faceR = nullptr;  // rotation whose column nFaceAxis is a face normal
  int nFaceAxis = 0;
  float edgeNormal[3] = {0, 0, 0};
  // A face axis: false when it separates the boxes.
  auto faceAxis = [&](float expr, float extent, const float* faceRot, int axis, int code) {
    // Unit cubes with centres 0.9 apart along x give 0.9 - 1.0 = -0.1, so depth 0.1 and code 1.
    // The strict comparisons let touching boxes go on and leave ties with the earlier axis.
    // bInvert records that box 2 lies on the negative side, since the returned normal has to point
    // from box 1 to box 2.
    const float sep = std::fabs(expr) - extent;
    if (sep > 0) return false;
    if (sep > s) {
      s = sep;
      faceR = faceRot;
      nFaceAxis = axis;
      bInvert = expr < 0;
      nCode = code;
    }
    return true;
  };
  for (int i = 0; i < 3; ++i) {
    if (!faceAxis(pp[i], A[i] + B[0] * Q[i][0] + B[1] * Q[i][1] + B[2] * Q[i][2], R1, i, 1 + i)) return 0;
  }
  for (int j = 0; j < 3; ++j) {
    // Column j of R is box 2's axis j in box 1's frame, so this is the centre offset along that
    // axis.
    const float expr = R[0][j] * pp[0] + R[1][j] * pp[1] + R[2][j] * pp[2];
    if (!faceAxis(expr, A[0] * Q[0][j] + A[1] * Q[1][j] + A[2] * Q[2][j] + B[j], R2, j, 4 + j)) return 0;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float n[3];
      // The cross product of box 1's axis i with box 2's axis j, in box 1's frame. Nearly parallel
      // edges give no usable direction and are passed over.
      n[i] = 0.0f;
      n[i1] = -R[i2][j];
      n[i2] = R[i1][j];
      const float l2 = n[i1] * n[i1] + n[i2] * n[i2];
      if (l2 <= 1e-8f) continue;
      const float expr = pp[i2] * R[i1][j] - pp[i1] * R[i2][j];
      float sep = std::fabs(expr) - (A[i1] * Q[i2][j] + A[i2] * Q[i1][j] + B[j1] * Q[i][j2] + B[j2] * Q[i][j1]);
      // The sign does not depend on the length of n, so this test can come before the square root.
      // The size does, and dividing by l makes it comparable with the face axes, whose length is
      // 1.
      if (sep > 0) return 0;
      const float l = std::sqrt(l2);
      if (!(l > 0)) continue;
      sep /= l;
      // An edge axis must beat the best so far by about 5 percent. With s = -0.1, a sep of -0.096
      // gives -0.1008 and loses, while -0.095 gives -0.09975 and wins. Near ties with a face thus
      // stay with the face, which can yield several contacts.
      if (sep * 1.05f > s) {
        s = sep;
        faceR = nullptr;
        for (int k = 0; k < 3; ++k) edgeNormal[k] = n[k] / l;
        bInvert = expr < 0;
        nCode = 7 + 3 * i + j;
      }
    }
  }
  // NaN input fails the comparisons above, which can leave no axis chosen.
  if (!nCode) return 0;
  if (faceR) {
    columnOf(normal, faceR, nFaceAxis);
  } else {
    dMultiply0_331(normal, R1, edgeNormal);
  }
  if (bInvert) {
    for (int k = 0; k < 3; ++k) normal[k] = -normal[k];
  }
  *depth = -s;
  *code = nCode;

  if (nCode <= 6) {
    float normal2[3];
    const bool bFirst = nCode <= 3;
    // The clip step needs the normal pointing out of its reference box, which is box 2 for codes 4
    // to 6.
    for (int k = 0; k < 3; ++k) normal2[k] = bFirst ? normal[k] : -normal[k];
    SBoxFaceClip f = bFirst ? SBoxFaceClip{R1, R2, p1, p2, A, B, normal2, nCode - 1, 0}
                            : SBoxFaceClip{R2, R1, p2, p1, B, A, normal2, nCode - 4, 0};
    float nr[3];
    dMultiply1_331(nr, f.Rb, normal2);
    // The incident face: the most parallel axis; of the first two the earlier wins a tie.
    const float anr[3] = {std::fabs(nr[0]), std::fabs(nr[1]), std::fabs(nr[2])};
    if (anr[1] > anr[0]) {
      f.nB = anr[1] > anr[2] ? 1 : 2;
    } else {
      f.nB = anr[0] > anr[2] ? 0 : 2;
    }
    return boxBoxFaceContacts(f, maxc, contact, skip);
  }
  float N1[3], N2[3];
  // A winning edge axis may still run almost along a face normal of both boxes. When the cosines
  // pass 0.995, which is within about 5.7 degrees, the faces are clipped instead, so the boxes can
  // rest on several points and not just one.
  dMultiply1_331(N1, R1, normal);
  dMultiply1_331(N2, R2, normal);
  const int f1 = largestAxis(N1), f2 = largestAxis(N2);
  if (std::fabs(N1[f1]) > 0.995f && std::fabs(N2[f2]) > 0.995f && std::fabs(dotColumns(R1, f1, R2, f2)) > 0.995f) {
    return boxBoxFaceContacts(SBoxFaceClip{R1, R2, p1, p2, A, B, normal, f1, f2}, maxc, contact, skip);
  }
  float pa[3], pb[3], ua[3], ub[3];
  for (int k = 0; k < 3; ++k) {
    pa[k] = p1[k];
    pb[k] = p2[k];
  }
  // Walks from each centre to the corner furthest towards the other box, which gives a point on
  // each of the two touching edges.
  for (int j = 0; j < 3; ++j) {
    const float fSignA = dotColumn(normal, R1, j) > 0 ? 1.0f : -1.0f;
    const float fSignB = dotColumn(normal, R2, j) > 0 ? -1.0f : 1.0f;
    for (int k = 0; k < 3; ++k) {
      pa[k] += fSignA * A[j] * R1[4 * k + j];
      pb[k] += fSignB * B[j] * R2[4 * k + j];
    }
  }
  // Undoes 7 + 3 * i + j: code 12 leaves 5, so axis 1 of box 1 and axis 2 of box 2.
  columnOf(ua, R1, (nCode - 7) / 3);
  columnOf(ub, R2, (nCode - 7) % 3);
  // The corners need not be the closest points, so both slide along their edges to the nearest
  // approach and the contact goes halfway between.
  float alpha, beta;
  LineClosestApproach(pa, ua, pb, ub, &alpha, &beta);
  float pos[3];
  for (int k = 0; k < 3; ++k) pos[k] = 0.5f * (pa[k] + alpha * ua[k] + pb[k] + beta * ub[k]);
  setContact(contact, pos, normal, *depth);
  return 1;
}

int CollideBoxBox(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  const dxBox* b1 = static_cast<const dxBox*>(o1);
  const dxBox* b2 = static_cast<const dxBox*>(o2);
  float normal[3], depth;
  int code;
  int n = BoxBox(o1->m_pPosition, o1->m_pRotation, b1->m_afSides, o2->m_pPosition, o2->m_pRotation, b2->m_afSides,
                 normal, &depth, &code, contactMax(flags), contact, skip);
  for (int i = 0; i < n; ++i) {
    ContactGeom* c = contactAt(contact, i, skip);
    // The colliders report the normal the other way round from BoxBox, so each contact takes the
    // negated common normal.
    dSet3(c->normal, -normal[0], -normal[1], -normal[2]);
  }
  return n;
}

// ---- Spheres ------------------------------------------------------------------------------

int CollideSphereSphere(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  return CollideSpheres(o1->m_pPosition, GeomSphereGetRadius(o1), o2->m_pPosition, GeomSphereGetRadius(o2), contact);
}

int CollideSphereBox(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  const float* c = o1->m_pPosition;
  const float r = GeomSphereGetRadius(o1);
  const float* p = o2->m_pPosition;
  const float* R = o2->m_pRotation;
  const float* side = static_cast<const dxBox*>(o2)->m_afSides;
  float d[3], t[3], h[3];
  for (int k = 0; k < 3; ++k) d[k] = c[k] - p[k];
  // In the box's frame, clamping the sphere's centre to the half sides gives the nearest point of
  // the box. If nothing was clamped, the centre is inside or on the surface.
  dMultiply1_331(t, R, d);
  bool bClamped = false;
  for (int k = 0; k < 3; ++k) {
    h[k] = 0.5f * side[k];
    if (t[k] < -h[k]) {
      t[k] = -h[k];
      bClamped = true;
    } else if (t[k] > h[k]) {
      t[k] = h[k];
      bClamped = true;
    }
  }
  if (!bClamped) {
    // A centre inside leaves through the nearest face. With half sides of 1, t = (0.7, 0, 0) and
    // radius 0.5, the depth is 0.3 + 0.5 = 0.8.
    int iBest = 0;
    float fBest = h[0] - std::fabs(t[0]);
    for (int k = 1; k < 3; ++k) {
      if (h[k] - std::fabs(t[k]) < fBest) {
        fBest = h[k] - std::fabs(t[k]);
        iBest = k;
      }
    }
    float normal[3];
    columnOf(normal, R, iBest);
    if (t[iBest] <= 0) {
      for (float& f : normal) f = -f;
    }
    setContact(contact, c, normal, fBest + r);
    return 1;
  }
  float q[3], v[3];
  dMultiply0_331(q, R, t);
  for (int k = 0; k < 3; ++k) {
    q[k] += p[k];
    v[k] = c[k] - q[k];
  }
  const float depth = r - std::sqrt(dDot(v, v));
  if (depth < 0) return 0;
  Normalize3(v);
  setContact(contact, q, v, depth);
  return 1;
}

int CollideSpherePlane(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  float plane[4];
  GeomPlaneGetParams(o2, plane);
  const float* c = o1->m_pPosition;
  const float r = GeomSphereGetRadius(o1);
  // The plane holds the points whose dot with its normal is plane[3]. A centre 0.4 above it with
  // radius 0.5 is 0.1 deep, and the contact is the sphere's lowest point.
  const float depth = plane[3] - dDot(plane, c) + r;
  if (depth < 0) return 0;
  float pos[3];
  for (int k = 0; k < 3; ++k) pos[k] = c[k] - r * plane[k];
  setContact(contact, pos, plane, depth);
  return 1;
}

// ---- Box-plane ----------------------------------------------------------------------------

int CollideBoxPlane(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  float plane[4];
  GeomPlaneGetParams(o2, plane);
  const float* p = o1->m_pPosition;
  const float* R = o1->m_pRotation;
  const float* s = static_cast<const dxBox*>(o1)->m_afSides;
  float A[3], B[3];
  for (int i = 0; i < 3; ++i) {
    // A is the signed reach of each full side along the plane normal, and half the sum of the
    // sizes is the box's reach towards the plane. An upright unit cube with its centre 0.4 above
    // the plane is 0.5 - 0.4 = 0.1 deep.
    A[i] = s[i] * dotColumn(plane, R, i);
    B[i] = std::fabs(A[i]);
  }
  float depth = plane[3] + 0.5f * (B[0] + B[1] + B[2]) - dDot(plane, p);
  if (depth < 0) return 0;
  int maxc = contactMax(flags);
  if (maxc < 1) maxc = 1;
  if (maxc > 3) maxc = 3;
  float corner[3];
  for (int k = 0; k < 3; ++k) corner[k] = p[k];
  for (int i = 0; i < 3; ++i) {
    // Going against the normal on each axis ends at the deepest corner.
    const float f = A[i] > 0 ? -0.5f * s[i] : 0.5f * s[i];
    for (int k = 0; k < 3; ++k) corner[k] += f * R[4 * k + i];
  }
  setContact(contact, corner, plane, depth);
  if (maxc == 1) return 1;
  // Makes i the axis with the smallest B and j the next, because the corners reached along those
  // two rise least from the deepest one.
  int i, j;
  if (B[0] < B[1]) {
    if (!(B[2] < B[0])) {
      i = 0;
      j = B[1] < B[2] ? 1 : 2;
    } else {
      i = 2;
      j = B[0] < B[1] ? 0 : 1;
    }
  } else if (B[2] < B[1]) {
    i = 2;
    j = B[0] < B[1] ? 0 : 1;
  } else {
    i = 1;
    j = B[0] < B[2] ? 0 : 2;
  }
  const int axes[2] = {i, j};
  int n = 1;
  for (int e = 0; e < maxc - 1; ++e) {
    const int ax = axes[e];
    depth -= B[ax];
    if (depth < 0) break;
    const float f = A[ax] > 0 ? s[ax] : -s[ax];
    float pos[3];
    for (int k = 0; k < 3; ++k) pos[k] = corner[k] + f * R[4 * k + ax];
    setContact(contactAt(contact, n++, skip), pos, plane, depth);
  }
  return n;
}

// ---- Capsules -----------------------------------------------------------------------------

int CollideCapsuleSphere(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  float r1, L;
  GeomCapsuleGetParams(o1, &r1, &L);
  const float* c = o1->m_pPosition;
  float axis[3], d[3];
  columnOf(axis, o1->m_pRotation, 2);
  for (int k = 0; k < 3; ++k) d[k] = o2->m_pPosition[k] - c[k];
  // The sphere's centre is projected on the capsule's axis and held within the core segment, so a
  // centre past an end meets the round cap.
  float alpha = dDot(axis, d);
  if (alpha < -0.5f * L) alpha = -0.5f * L;
  if (alpha > 0.5f * L) alpha = 0.5f * L;
  float q[3];
  for (int k = 0; k < 3; ++k) q[k] = c[k] + alpha * axis[k];
  return CollideSpheres(q, r1, o2->m_pPosition, GeomSphereGetRadius(o2), contact);
}

int CollideCapsuleCapsule(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  float r1, L1, r2, L2;
  GeomCapsuleGetParams(o1, &r1, &L1);
  GeomCapsuleGetParams(o2, &r2, &L2);
  const float* c1 = o1->m_pPosition;
  const float* c2 = o2->m_pPosition;
  float ax1[3], ax2[3];
  columnOf(ax1, o1->m_pRotation, 2);
  columnOf(ax2, o2->m_pRotation, 2);
  const float k = dDot(ax1, ax2);
  // This is the squared sine of the angle between the axes. Parallel axes have a whole stretch of
  // equally near points and get their own path. A capsule is the same from both ends, so ax2 may
  // be flipped to match ax1.
  if (1.0f - k * k < 1e-5f) {
    if (k < 0) {
      for (float& f : ax2) f = -f;
    }
    float q[3];
    for (int i = 0; i < 3; ++i) q[i] = c1[i] - c2[i];
    const float s = dDot(ax1, q);
    // The stretch of the first axis that lies beside the second. With both lengths 2 and the first
    // centre 1 ahead, s = 1, lo = max(-1, -2) = -1 and hi = min(1, 0) = 0. When lo > hi the
    // capsules lie end to end, and the segment code below handles the caps.
    const float lo = std::fmax(-0.5f * L1, -0.5f * L2 - s);
    const float hi = std::fmin(0.5f * L1, 0.5f * L2 - s);
    if (lo <= hi) {
      // Two contacts need both ends of the stretch to touch. If either misses, the single contact
      // at the middle reuses slot 0.
      if (contactMax(flags) >= 2 && lo < hi && capsulePairAt(c1, ax1, r1, c2, ax2, r2, lo, s, contact) &&
          capsulePairAt(c1, ax1, r1, c2, ax2, r2, hi, s, contactAt(contact, 1, skip))) {
        return 2;
      }
      return capsulePairAt(c1, ax1, r1, c2, ax2, r2, 0.5f * (lo + hi), s, contact);
    }
  }
  float a1[3], a2[3], b1[3], b2[3], cp1[3], cp2[3];
  for (int i = 0; i < 3; ++i) {
    a1[i] = c1[i] - 0.5f * L1 * ax1[i];
    a2[i] = c1[i] + 0.5f * L1 * ax1[i];
    b1[i] = c2[i] - 0.5f * L2 * ax2[i];
    b2[i] = c2[i] + 0.5f * L2 * ax2[i];
  }
  ClosestLineSegmentPoints(a1, a2, b1, b2, cp1, cp2);
  return CollideSpheres(cp1, r1, cp2, r2, contact);
}

int CollideCapsulePlane(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  float plane[4], r, L;
  GeomPlaneGetParams(o2, plane);
  GeomCapsuleGetParams(o1, &r, &L);
  const float* c = o1->m_pPosition;
  float axis[3];
  columnOf(axis, o1->m_pRotation, 2);
  // Starts with the end that lies lower against the normal. If that one misses, the other, which
  // is no deeper, misses too.
  const float fSign = dDot(plane, axis) > 0 ? -1.0f : 1.0f;
  float p[3];
  for (int k = 0; k < 3; ++k) p[k] = c[k] + 0.5f * L * fSign * axis[k];
  float depth = plane[3] - dDot(plane, p) + r;
  if (depth < 0) return 0;
  float pos[3];
  for (int k = 0; k < 3; ++k) pos[k] = p[k] - r * plane[k];
  setContact(contact, pos, plane, depth);
  if (contactMax(flags) < 2) return 1;
  for (int k = 0; k < 3; ++k) p[k] = c[k] - 0.5f * L * fSign * axis[k];
  depth = plane[3] - dDot(plane, p) + r;
  if (depth < 0) return 1;
  for (int k = 0; k < 3; ++k) pos[k] = p[k] - r * plane[k];
  setContact(contactAt(contact, 1, skip), pos, plane, depth);
  return 2;
}

// Looks for the least overlap among the box's three face axes and their cross products with the
// capsule's axis, turns to exact closest points when the core segment is clear of the box, and
// then writes two contacts for a lying capsule or one otherwise. n is kept pointing from the box
// to the capsule.
int CollideCapsuleBox(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  float r, L;
  GeomCapsuleGetParams(o1, &r, &L);
  const float hl = 0.5f * L;
  const float* c = o1->m_pPosition;
  const float* p = o2->m_pPosition;
  const float* Rb = o2->m_pRotation;
  const float* side = static_cast<const dxBox*>(o2)->m_afSides;
  float a[3], d[3], h[3], axes[3][3];
  columnOf(a, o1->m_pRotation, 2);
  for (int k = 0; k < 3; ++k) {
    d[k] = c[k] - p[k];
    h[k] = 0.5f * side[k];
    columnOf(axes[k], Rb, k);
  }
  // Face axes in the order x, z, y.
  float faceDepth[3];
  const int faceOrder[3] = {0, 2, 1};
  for (int i : faceOrder) {
    // The reach of the capsule plus that of the box, less the distance between the centres along
    // the axis; a negative value is a gap.
    faceDepth[i] = std::fabs(hl * dDot(a, axes[i])) + r + h[i] - std::fabs(dDot(d, axes[i]));
    if (faceDepth[i] < 0) return 0;
  }
  int iBest = faceDepth[2] < faceDepth[0] ? 2 : 0;
  if (faceDepth[1] < faceDepth[iBest]) iBest = 1;
  float best = faceDepth[iBest];
  float n[3];
  for (int k = 0; k < 3; ++k) n[k] = axes[iBest][k];
  if (dDot(d, n) <= 0) {
    for (float& f : n) f = -f;
  }
  // Cross axes a x y, a x x, a x z.
  const int crossOrder[3] = {1, 0, 2};
  for (int i : crossOrder) {
    float ax[3];
    dCross(ax, a, axes[i]);
    const float l2 = dDot(ax, ax);
    if (!(l2 > 1e-6f)) continue;
    const float l = std::sqrt(l2);
    for (float& f : ax) f /= l;
    // The core segment is perpendicular to ax, so the capsule's reach here is just its radius.
    const float proj = h[0] * std::fabs(dDot(ax, axes[0])) + h[1] * std::fabs(dDot(ax, axes[1])) +
                       h[2] * std::fabs(dDot(ax, axes[2]));
    const float depth = r + proj - std::fabs(dDot(d, ax));
    if (depth < best) {
      // best is not negative at this point, so a separating axis passes the outer test and is
      // caught here.
      if (depth < 0) return 0;
      best = depth;
      const float fFlip = dDot(d, ax) <= 0 ? -1.0f : 1.0f;
      for (int k = 0; k < 3; ++k) n[k] = fFlip * ax[k];
    }
  }
  float e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = c[k] - hl * a[k];
    e2[k] = c[k] + hl * a[k];
  }
  // An overlap smaller than the radius means the core segment itself is clear of the box: with r =
  // 0.5 and best = 0.3 the gap along that axis is 0.2. The nearest feature may then be a corner or
  // edge that the tested axes do not point at, so the real distance decides.
  if (!(best > r - 0.001f)) {
    float segPt[3], boxPt[3], v[3];
    ClosestLineBoxPoints(e1, e2, p, Rb, side, segPt, boxPt);
    for (int k = 0; k < 3; ++k) v[k] = segPt[k] - boxPt[k];
    const float len = std::sqrt(dDot(v, v));
    best = r - len;
    if (best < 0) return 0;
    // At zero distance there is no direction to take, and the normal of the best axis stays.
    if (len > 0) {
      for (int k = 0; k < 3; ++k) n[k] = v[k] / len;
    }
  }
  // The cosine between axis and normal; below 0.2 the capsule lies within about 11.5 degrees of
  // the surface.
  const float an = dDot(a, n);
  if (std::fabs(an) < 0.2f) {
    // A lying capsule: its lower line clipped to the box gives two contacts.
    CVector la(e1[0] - r * n[0] - p[0], e1[1] - r * n[1] - p[1], e1[2] - r * n[2] - p[2]);
    CVector lb(e2[0] - r * n[0] - p[0], e2[1] - r * n[1] - p[1], e2[2] - r * n[2] - p[2]);
    if (clipSegToBoxAxis(la, lb, Rb, h[0]) && clipSegToBoxAxis(la, lb, Rb + 1, h[1]) &&
        clipSegToBoxAxis(la, lb, Rb + 2, h[2])) {
      // base is the capsule's lowest projection on n, where the depth is best, and higher points
      // lose their height above it. With hl = 1, an = 0.1 and best = 0.2, unclipped ends get
      // depths 0.2 and 0.
      const float base = dDot(n, c) - r - std::fabs(hl * an);
      const CVector ends[2] = {la, lb};
      for (int i = 0; i < 2; ++i) {
        const float pos[3] = {ends[i].x + p[0], ends[i].y + p[1], ends[i].z + p[2]};
        float depth = best - (dDot(n, pos) - base);
        if (depth > -0.001f && depth < 0) depth = 0;
        setContact(contactAt(contact, i, skip), pos, n, depth);
      }
      return 2;
    }
  }
  // A single contact goes under the end that points against n, or under the middle when neither
  // end is lower.
  const float fEnd = hl * an > 0 ? -hl : (hl * an < 0 ? hl : 0.0f);
  float pos[3];
  for (int k = 0; k < 3; ++k) pos[k] = c[k] + fEnd * a[k] - r * n[k];
  setContact(contact, pos, n, best);
  return 1;
}
