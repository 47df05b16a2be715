// CEulerAngles: an orientation as pitch, heading and bank, in radians, in this storage order.
//
// Heading turns about +Y, positive heading turns +Z (forward) towards +X (right). Pitch
// turns about +X, positive pitch turns +Z towards -Y (nose down). Bank turns about +Z,
// positive bank turns +X towards +Y. The rotations apply bank first, then pitch, then
// heading (CMatrix::genMatrix).
#pragma once

#include "core/math/Vector.h"

class CEulerAngles {
 public:
  float pitch, heading, bank;

  // Leaves the angles unset.
  CEulerAngles() {}
  // Storage order: pitch, heading, bank (makePBH takes another order).
  constexpr CEulerAngles(float fPitch, float fHeading, float fBank)
      : pitch(fPitch), heading(fHeading), bank(fBank) {}

  // Component-wise, no wrapping.
  CEulerAngles operator-(const CEulerAngles& o) const {
    return CEulerAngles(pitch - o.pitch, heading - o.heading, bank - o.bank);
  }
  CEulerAngles operator*(float f) const { return CEulerAngles(pitch * f, heading * f, bank * f); }
};

inline constexpr CEulerAngles kZeroEulerAngles(0.0f, 0.0f, 0.0f);
inline constexpr CEulerAngles kMaxEulerAngles(2147483648.0f, 2147483648.0f, 2147483648.0f);

// Note the argument order: pitch, bank, heading.
inline CEulerAngles makePBH(float fPitch, float fBank, float fHeading) {
  return CEulerAngles(fPitch, fHeading, fBank);
}

inline void SwapBytes(CEulerAngles& e) {
  swapFloatsFromFile(&e.pitch, 1);
  swapFloatsFromFile(&e.heading, 1);
  swapFloatsFromFile(&e.bank, 1);
}
