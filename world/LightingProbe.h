// A lighting probe: the ambient light at one point of a room, as six colours seen along
// the world axes. Objects near it take their ambient from it in the probe-ambient
// lighting mode.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

class CLightingProbe {
 public:
  enum EAxis { eAxisPosX, eAxisNegX, eAxisPosY, eAxisNegY, eAxisPosZ, eAxisNegZ, eAxisCount };

  CVector m_vPosition;  // first: the lighting passes read it as the probe's place
  uint32_t m_anAxisColors[eAxisCount];  // 0x00RRGGBB

  // The ambient colour in the direction, packed 0x00RRGGBB: the axis colours weighted by
  // the squares of the unit direction's components. A zero direction gives the average of
  // the six.
  uint32_t sampleAmbient(const CVector& direction) const;
};
