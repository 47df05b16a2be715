// C3DCubicSpline: one cubic segment of a path, p(t) = a t^3 + b t^2 + c t + d per
// coordinate, t from 0 at the start to 1 at the end; and the arc-length helpers over Bezier
// control points.
#pragma once

#include "core/math/Vector.h"

class C3DCubicSpline {
 public:
  // Power-basis coefficients per coordinate (0 x, 1 y, 2 z), each in the order a, b, c, d.
  float m_fCoeff[3][4];

  void setupBezier(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3);
  // From p0 with start tangent t0 to p1 with end tangent t1. Note the order: start point,
  // start tangent, end tangent, end point.
  void setupHermite(const CVector& p0, const CVector& t0, const CVector& t1, const CVector& p1);
  // The Bezier control points of this segment.
  void extractBezier(CVector& p0, CVector& p1, CVector& p2, CVector& p3) const;

  // ((a t + b) t + c) t + d per coordinate.
  CVector evaluate(float t) const;
  float approxLength(float fTolerance) const;

  // The parameter in [t0, t1] of the point of this segment nearest to `point`, when nearer
  // than fBestDistSq, which is lowered to the squared distance found; -1 when nothing nearer
  // was found. p0..p3 are this segment's Bezier control points over [t0, t1]. Sub-segments
  // stop splitting below a parameter width of 1e-4 or once their control boxes are within
  // fTolerance. A non-finite interval finds nothing; the search ends after 65536 pieces,
  // which only an interval much wider than [0, 1] can reach.
  float findClosestTimeOnSegment(const CVector& point, float& fBestDistSq, const CVector& p0, const CVector& p1,
                                 const CVector& p2, const CVector& p3, float t0, float t1, float fTolerance) const;
};

// The arc length of a Bezier segment: halves are split until the chord and the control
// polygon agree within fTolerance. The splitting stops after 16 levels, so a tolerance that
// can never be met (0 or less, NaN) still ends.
float approxBezierLength(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3, float fTolerance);

// The Bezier parameter at which the arc length from p0 reaches fLength: true with it in
// fResult; false with the whole approximate length in fResult when the segment is shorter.
// Split as approxBezierLength.
bool approxBezierParamForLength(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3,
                                float fLength, float& fResult, float fTolerance);
