/*
 * Grows, transforms and queries an axis-aligned box held as two corners, and tests two oriented
 * boxes for overlap. The axis() helpers let one loop body serve x, y and z. The add overloads all
 * end in the single-point one, while the queries compare a point, sphere, plane or segment with
 * the range on each axis and leave the box unchanged. They rely on min <= max, which a negative
 * margin in expand can break.
 */
#include "core/math/BoundingBox3D.h"

#include "core/math/MathUtil.h"
#include "core/math/XForm.h"

#include <cmath>

namespace {

float& axis(CVector& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
float axis(const CVector& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

void CBoundingBox3D::add(const CVector& p) {
  for (int i = 0; i < 3; ++i) {
    if (axis(p, i) < axis(min, i)) axis(min, i) = axis(p, i);
    // Not an else: the first point after setToEmpty, say x = 5, is both below 1e37 and above -1e37
    // and must set both corners.
    if (axis(p, i) > axis(max, i)) axis(max, i) = axis(p, i);
  }
}

void CBoundingBox3D::add(const CBoundingBox3D& box) {
  add(box.min);
  add(box.max);
}

void CBoundingBox3D::add(const CVector& centre, float fRadius) {
  CVector r(fRadius, fRadius, fRadius);
  add(centre - r);
  add(centre + r);
}

void CBoundingBox3D::expand(float fMargin) {
  CVector r(fMargin, fMargin, fMargin);
  min -= r;
  max += r;
}

void CBoundingBox3D::setToTransformedBox(const CBoundingBox3D& source, const CXForm& xform) {
  // A copy, so that a box may also be transformed in place.
  CBoundingBox3D box = source;
  // Starts at the translation, then each matrix element adds its smaller product to min and its
  // larger one to max, so no corner is transformed. With e = -2 and a source range of 1 to 3, min
  // gains -6 and max gains -2.
  min = max = xform.extractTrans();
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      float e = xform.m[i][j];
      if (e > 0.0f) {
        axis(min, j) += e * axis(box.min, i);
        axis(max, j) += e * axis(box.max, i);
      } else {
        axis(min, j) += e * axis(box.max, i);
        axis(max, j) += e * axis(box.min, i);
      }
    }
  }
}

int CBoundingBox3D::codePoint(const CVector& p) const {
  int nCode = 0;
  for (int i = 0; i < 3; ++i) {
    if (axis(p, i) < axis(min, i)) {
      // Two bits per axis: below on x and above on z gives 1 | 2 << 4 = 33. Two points whose codes
      // share a bit lie beyond the same face.
      nCode |= 1 << (2 * i);
    } else if (axis(p, i) > axis(max, i)) {
      nCode |= 2 << (2 * i);
    }
  }
  return nCode;
}

float CBoundingBox3D::distanceSqToPoint(const CVector& p) const {
  float fSum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // At most one difference is positive. For a range of 2 to 5, p = 7 gives 2 and p = 3 gives 0.
    float g = ::max(::max(axis(min, i) - axis(p, i), axis(p, i) - axis(max, i)), 0.0f);
    fSum += g * g;
  }
  return fSum;
}

float CBoundingBox3D::computeBoundingSphereRadiusFromOrigin() const {
  float fSum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // The larger magnitude on each axis picks the corner farthest from the origin.
    float f = ::max(std::fabs(axis(min, i)), std::fabs(axis(max, i)));
    fSum += f * f;
  }
  return sqrtfWii(fSum);
}

bool CBoundingBox3D::intersectsSphere(const CVector& c, float r) const {
  float fSum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float g;
    if (axis(c, i) < axis(min, i)) {
      g = axis(min, i) - axis(c, i);
    } else if (axis(c, i) > axis(max, i)) {
      g = axis(c, i) - axis(max, i);
    } else {
      continue;
    }
    if (i == 0 && g > r) return false;
    fSum += g * g;
    // The squared gaps only add up, so the loop can stop once they pass r * r; a sphere that just
    // touches still intersects.
    if (fSum > r * r) return false;
  }
  return true;
}

int CBoundingBox3D::classifyPlane(const CVector& n, float d) const {
  float fLow = 0.0f, fHigh = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float fNormal = axis(n, i);
    // The sign of the normal picks the corner that projects lowest and the one that projects
    // highest. For n = (0, -1, 0) and y from 2 to 5, fLow is -5 and fHigh is -2.
    if (fNormal >= 0.0f) {
      fLow += fNormal * axis(min, i);
      fHigh += fNormal * axis(max, i);
    } else {
      fLow += fNormal * axis(max, i);
      fHigh += fNormal * axis(min, i);
    }
  }
  if (d <= fLow) return 1;
  if (d >= fHigh) return -1;
  return 0;
}

float CBoundingBox3D::rayIntersect(const CVector& o, const CVector& d, CVector* pvecNormal) const {
  int nAxis = -1;
  float t = 0.0f, fFace = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float fCandidate, fSign;
    if (axis(o, i) < axis(min, i)) {
      float fGap = axis(min, i) - axis(o, i);
      // The gap is positive here, so this also rejects a delta that is zero or points away. What
      // passes has delta >= gap > 0, which rules out dividing by zero and keeps fCandidate at most
      // 1.
      if (fGap > axis(d, i)) return kBoxMiss;
      fCandidate = fGap / axis(d, i);
      fSign = -1.0f;
    } else if (axis(o, i) > axis(max, i)) {
      float fGap = axis(max, i) - axis(o, i);
      if (fGap < axis(d, i)) return kBoxMiss;
      fCandidate = fGap / axis(d, i);
      fSign = 1.0f;
    } else {
      continue;
    }
    // Ties go to the earlier axis.
    if (nAxis < 0 || fCandidate > t) {
      // The latest crossing is the entry point, since the segment is within all three ranges only
      // after the last one is entered.
      nAxis = i;
      t = fCandidate;
      fFace = fSign;
    }
  }
  if (nAxis < 0) {
    if (pvecNormal) {
      *pvecNormal = -d;
      pvecNormal->normalize();
    }
    return 0.0f;
  }
  CVector hit = o + d * t;
  for (int i = 0; i < 3; ++i) {
    // The entered axis is skipped because rounding could put the hit just off its own face.
    if (i == nAxis) continue;
    if (axis(hit, i) < axis(min, i) || axis(hit, i) > axis(max, i)) return kBoxMiss;
  }
  if (pvecNormal) {
    *pvecNormal = kZeroVector;
    axis(*pvecNormal, nAxis) = fFace;
  }
  return t;
}

CVector CBoundingBox3D::randomPoint() const {
  CVector p;
  // Separate statements fix the order of the draws; as arguments of one constructor call their
  // order would be unspecified.
  p.z = min.z + (max.z - min.z) * fRandUnit();
  p.y = min.y + (max.y - min.y) * fRandUnit();
  p.x = min.x + (max.x - min.x) * fRandUnit();
  return p;
}

// Separating axis test over 15 directions: three face normals of each box and nine edge cross
// products. The boxes are apart when, along one of them, the centres are farther apart than the
// projected half sizes together.
bool boxesIntersect(const CBoundingBox3D& boxA, const CVector& positionA, const CMatrix& orientationA,
                    const CBoundingBox3D& boxB, const CVector& positionB, const CMatrix& orientationB) {
  // Nearly parallel edges give cross products near zero; this keeps rounding from
  // reporting a separation along them.
  const float kParallelSlack = 1e-6f;
  CVector a = (boxA.max - boxA.min) * 0.5f;
  CVector b = (boxB.max - boxB.min) * 0.5f;
  CVector centreA = positionA + orientationA.xformB2I((boxA.min + boxA.max) * 0.5f);
  CVector centreB = positionB + orientationB.xformB2I((boxB.min + boxB.max) * 0.5f);

  // B's axes in A's frame, and the centre difference in A's frame.
  float r[3][3], absR[3][3];
  CVector axesA[3] = {orientationA.getBodyXAxisInInertialSpace(), orientationA.getBodyYAxisInInertialSpace(),
                      orientationA.getBodyZAxisInInertialSpace()};
  CVector axesB[3] = {orientationB.getBodyXAxisInInertialSpace(), orientationB.getBodyYAxisInInertialSpace(),
                      orientationB.getBodyZAxisInInertialSpace()};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r[i][j] = axesA[i] * axesB[j];
      absR[i][j] = std::fabs(r[i][j]) + kParallelSlack;
    }
  }
  CVector difference = centreB - centreA;
  float t[3] = {difference * axesA[0], difference * axesA[1], difference * axesA[2]};
  float ea[3] = {a.x, a.y, a.z};
  float eb[3] = {b.x, b.y, b.z};

  // A's face normals.
  for (int i = 0; i < 3; ++i) {
    float fB = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
    if (std::fabs(t[i]) > ea[i] + fB) return false;
  }
  // B's face normals.
  for (int j = 0; j < 3; ++j) {
    float fA = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
    float fT = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(fT) > fA + eb[j]) return false;
  }
  // Edge of A (i) crossed with edge of B (j).
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // In A's frame the cross product has no part along i, -r[i2][j] along i1 and r[i1][j] along
      // i2. It is not normalised, which is harmless as both sides of the test scale with its
      // length.
      float fA = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
      float fB = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
      float fT = t[i2] * r[i1][j] - t[i1] * r[i2][j];
      if (std::fabs(fT) > fA + fB) return false;
    }
  }
  return true;
}
