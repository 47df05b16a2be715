#include "core/math/Spline.h"

#include "core/math/MathUtil.h"

namespace {

// One step towards the reference, not a loop: keys are less than a turn apart.
float unwrapAgainst(float fAngle, float fReference) {
  if (fAngle < fReference - kPi) return fAngle + kTwoPi;
  if (fAngle > fReference + kPi) return fAngle - kTwoPi;
  return fAngle;
}

}  // namespace

float CSpline::angleRadians(float a0, float a1, float a2, float a3) const {
  a0 = unwrapAgainst(a0, a1);
  a2 = unwrapAgainst(a2, a1);
  a3 = unwrapAgainst(a3, a2);
  return m_fWeight[0] * a0 + m_fWeight[1] * a1 + m_fWeight[2] * a2 + m_fWeight[3] * a3;
}
