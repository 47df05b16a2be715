#include "world/LightingProbe.h"

uint32_t CLightingProbe::sampleAmbient(const CVector& direction) const {
  float weights[eAxisCount] = {};
  const float lengthSq = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
  if (lengthSq > 0.0f) {
    const float components[3] = {direction.x, direction.y, direction.z};
    for (int axis = 0; axis < 3; ++axis) {
      const float w = components[axis] * components[axis] / lengthSq;
      weights[2 * axis + (components[axis] >= 0.0f ? 0 : 1)] = w;
    }
  } else {
    for (float& w : weights) w = 1.0f / eAxisCount;
  }
  uint32_t packed = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    float channel = 0.0f;
    for (int i = 0; i < eAxisCount; ++i) channel += weights[i] * static_cast<float>(m_anAxisColors[i] >> shift & 0xFF);
    int value = static_cast<int>(channel + 0.5f);
    if (value > 255) value = 255;
    packed |= static_cast<uint32_t>(value) << shift;
  }
  return packed;
}
