// CSpline: the four blending weights of a four-key interpolation (the two keys before and
// the two after the current interval). Their owners set the weights; this applies them.
#pragma once

class CSpline {
 public:
  float m_fWeight[4];

  // The weighted sum of four keyed angles after unwrapping each against its neighbour
  // (a0 and a2 against a1, a3 against the adjusted a2), so a blend across the +-pi seam
  // goes the short way. The sum is not wrapped.
  float angleRadians(float a0, float a1, float a2, float a3) const;
};
