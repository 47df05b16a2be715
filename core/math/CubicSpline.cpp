/*
 * Holds a cubic segment as power coefficients and measures it through Bezier control points.
 * Evaluation uses the coefficients; length and nearest-point work halve the control points
 * instead, because a curve stays inside the hull of its controls and each split tightens that
 * hull. approxLength therefore recovers the controls first. The nearest-point search uses both
 * forms at once, bounds from the controls passed in and distances from the coefficients, so the
 * two must describe the same curve over the same interval.
 */
#include "core/math/CubicSpline.h"

#include "core/math/BoundingBox3D.h"

#include <cmath>

namespace {

// Splitting a curve this many times leaves pieces far below float precision; a tolerance
// that is still not met by then can never be.
const int kMaxSplitDepth = 16;
// The closest-point search keeps at most one pending half per level on its stack. On [0, 1]
// it stops splitting at depth 14 and so visits fewer than 2^15 pieces; the step budget only
// ends searches over wider intervals, or over an interval that does not match the control
// points, where nothing prunes.
const int kClosestStackSize = 32;
const int kClosestMaxSteps = 1 << 16;

float component(const CVector& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

struct SBezier {
  CVector p[4];

  float chord() const { return distance(p[3], p[0]); }
  float polygon() const { return distance(p[1], p[0]) + distance(p[2], p[1]) + distance(p[3], p[2]); }

  // de Casteljau at the middle.
  void split(SBezier& left, SBezier& right) const {
    // Weights 1, 3, 3, 1 over 8 give the curve point at t = 0.5. Both halves take this same value,
    // so they meet without a gap.
    CVector mid = (p[0] + p[1] * 3.0f + p[2] * 3.0f + p[3]) / 8.0f;
    left.p[0] = p[0];
    left.p[1] = (p[0] + p[1]) / 2.0f;
    left.p[2] = (p[0] + p[1] * 2.0f + p[2]) / 4.0f;
    left.p[3] = mid;
    right.p[0] = mid;
    right.p[1] = (p[1] + p[2] * 2.0f + p[3]) / 4.0f;
    right.p[2] = (p[2] + p[3]) / 2.0f;
    right.p[3] = p[3];
  }

  // The curve lies in the convex hull of its control points, so this box encloses it.
  CBoundingBox3D controlBox() const {
    CBoundingBox3D box;
    box.setToPoint(p[0]);
    for (int i = 1; i < 4; ++i) box.add(p[i]);
    return box;
  }
};

// The chord is never longer than the arc and the control polygon never shorter, so their average
// is off by at most half their gap. The tolerance goes to both halves undivided: it holds per
// leaf, and the errors of several leaves can add up.
float bezierLength(const SBezier& b, float fTolerance, int nDepth) {
  float fChord = b.chord();
  float fPolygon = b.polygon();
  if (fChord + fTolerance > fPolygon || nDepth >= kMaxSplitDepth) return (fChord + fPolygon) / 2.0f;
  SBezier left, right;
  b.split(left, right);
  return bezierLength(left, fTolerance, nDepth + 1) + bezierLength(right, fTolerance, nDepth + 1);
}

// Walks the leaves from the start, using up fLength on the way. fResult has two meanings: on true
// a parameter within b, on false b's own length, which is subtracted before the right half is
// tried. With leaf halves of length 3 and 5 and fLength 4, the left fails with 3, the right gets 1
// and returns 0.2, and the result is 0.5 + 0.5 * 0.2 = 0.6.
bool bezierParamForLength(const SBezier& b, float fLength, float& fResult, float fTolerance, int nDepth) {
  float fChord = b.chord();
  float fPolygon = b.polygon();
  if (fChord + fTolerance >= fPolygon || nDepth >= kMaxSplitDepth) {
    float s = (fChord + fPolygon) / 2.0f;
    // Equality counts as not reached, so asking for exactly the whole length returns false.
    if (fLength >= s) {
      fResult = s;
      return false;
    }
    fResult = s > 0.0f ? fLength / s : 0.0f;
    return true;
  }
  SBezier left, right;
  b.split(left, right);
  float fLeft;
  if (bezierParamForLength(left, fLength, fLeft, fTolerance, nDepth + 1)) {
    fResult = 0.5f * fLeft;
    return true;
  }
  float fRight;
  if (bezierParamForLength(right, fLength - fLeft, fRight, fTolerance, nDepth + 1)) {
    fResult = 0.5f + 0.5f * fRight;
    return true;
  }
  fResult = fLeft + fRight;
  return false;
}

struct SClosestEntry {
  SBezier curve;
  float fStart, fEnd;
  // Lower bound on the squared distance from the query point to this piece; the root's -1 lets it
  // past the first test.
  float fBound;
  int nDepth;
};

}  // namespace

void C3DCubicSpline::setupBezier(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3) {
  for (int i = 0; i < 3; ++i) {
    float f0 = component(p0, i), f1 = component(p1, i), f2 = component(p2, i), f3 = component(p3, i);
    m_fCoeff[i][0] = -f0 + 3.0f * f1 - 3.0f * f2 + f3;
    m_fCoeff[i][1] = 3.0f * f0 - 6.0f * f1 + 3.0f * f2;
    m_fCoeff[i][2] = -3.0f * f0 + 3.0f * f1;
    m_fCoeff[i][3] = f0;
  }
}

// Solves p(0) = p0, p'(0) = t0, p(1) = p1, p'(1) = t1, so the tangents are derivatives by t, not
// unit directions.
void C3DCubicSpline::setupHermite(const CVector& p0, const CVector& t0, const CVector& t1, const CVector& p1) {
  for (int i = 0; i < 3; ++i) {
    float fP0 = component(p0, i), fP1 = component(p1, i), fT0 = component(t0, i), fT1 = component(t1, i);
    m_fCoeff[i][0] = 2.0f * fP0 - 2.0f * fP1 + fT0 + fT1;
    m_fCoeff[i][1] = -3.0f * fP0 + 3.0f * fP1 - 2.0f * fT0 - fT1;
    m_fCoeff[i][2] = fT0;
    m_fCoeff[i][3] = fP0;
  }
}

// Undoes setupBezier: c = 3 (p1 - p0) gives p1 = d + c / 3, and p3 is the curve at t = 1, the sum
// of the coefficients.
void C3DCubicSpline::extractBezier(CVector& p0, CVector& p1, CVector& p2, CVector& p3) const {
  const float kThird = 1.0f / 3.0f;
  const float kTwoThirds = 2.0f / 3.0f;
  CVector a(m_fCoeff[0][0], m_fCoeff[1][0], m_fCoeff[2][0]);
  CVector b(m_fCoeff[0][1], m_fCoeff[1][1], m_fCoeff[2][1]);
  CVector c(m_fCoeff[0][2], m_fCoeff[1][2], m_fCoeff[2][2]);
  CVector d(m_fCoeff[0][3], m_fCoeff[1][3], m_fCoeff[2][3]);
  p0 = d;
  p1 = d + c * kThird;
  p2 = d + c * kTwoThirds + b * kThird;
  p3 = a + b + c + d;
}

CVector C3DCubicSpline::evaluate(float t) const {
  float f[3];
  for (int i = 0; i < 3; ++i) f[i] = ((m_fCoeff[i][0] * t + m_fCoeff[i][1]) * t + m_fCoeff[i][2]) * t + m_fCoeff[i][3];
  return CVector(f[0], f[1], f[2]);
}

float C3DCubicSpline::approxLength(float fTolerance) const {
  CVector p0, p1, p2, p3;
  extractBezier(p0, p1, p2, p3);
  return approxBezierLength(p0, p1, p2, p3, fTolerance);
}

float C3DCubicSpline::findClosestTimeOnSegment(const CVector& point, float& fBestDistSq, const CVector& p0,
                                               const CVector& p1, const CVector& p2, const CVector& p3, float t0,
                                               float t1, float fTolerance) const {
  float fFound = -1.0f;
  if (!std::isfinite(t0) || !std::isfinite(t1)) return fFound;
  SClosestEntry stack[kClosestStackSize];
  int nCount = 1;
  stack[0] = SClosestEntry{{{p0, p1, p2, p3}}, t0, t1, -1.0f, 0};
  for (int nStep = 0; nCount > 0 && nStep < kClosestMaxSteps; ++nStep) {
    SClosestEntry entry = stack[--nCount];
    // Tested on leaving the stack, because fBestDistSq may have dropped since the push. The
    // negated form also discards a NaN bound.
    if (!(entry.fBound < fBestDistSq)) continue;
    float fMid = (entry.fStart + entry.fEnd) / 2.0f;
    float fDistSq = point.distanceSqTo(evaluate(fMid));
    if (fDistSq < fBestDistSq) {
      fBestDistSq = fDistSq;
      fFound = fMid;
    }
    // Each split replaces one entry by two, so the depth cap also caps the stack.
    if (entry.fEnd - entry.fStart < 1e-4f || entry.nDepth + 1 >= kClosestStackSize) continue;
    SClosestEntry halves[2];
    entry.curve.split(halves[0].curve, halves[1].curve);
    CBoundingBox3D boxes[2] = {halves[0].curve.controlBox(), halves[1].curve.controlBox()};
    float fTolSq = fTolerance * fTolerance;
    if ((boxes[0].max - boxes[0].min).lengthSq() <= fTolSq && (boxes[1].max - boxes[1].min).lengthSq() <= fTolSq) {
      continue;
    }
    halves[0].fStart = entry.fStart;
    halves[0].fEnd = fMid;
    halves[1].fStart = fMid;
    halves[1].fEnd = entry.fEnd;
    float fCentreDistSq[2];
    for (int i = 0; i < 2; ++i) {
      halves[i].fBound = boxes[i].distanceSqToPoint(point);
      halves[i].nDepth = entry.nDepth + 1;
      fCentreDistSq[i] = point.distanceSqTo((boxes[i].min + boxes[i].max) * 0.5f);
    }
    // The nearer half goes on top, to be taken first.
    int nNearer = fCentreDistSq[1] < fCentreDistSq[0] ? 1 : 0;
    stack[nCount++] = halves[1 - nNearer];
    stack[nCount++] = halves[nNearer];
  }
  return fFound;
}

float approxBezierLength(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3,
                         float fTolerance) {
  return bezierLength(SBezier{{p0, p1, p2, p3}}, fTolerance, 0);
}

bool approxBezierParamForLength(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3,
                                float fLength, float& fResult, float fTolerance) {
  return bezierParamForLength(SBezier{{p0, p1, p2, p3}}, fLength, fResult, fTolerance, 0);
}
