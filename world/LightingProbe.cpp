#include "world/LightingProbe.h"

#include "core/String.h"
#include "io/FixBytes.h"

CLightingProbe::CLightingProbe()
    : m_vPosition(0.0f, 0.0f, 0.0f), m_oOrientation(0.0f, 0.0f, 0.0f), m_vDirection(0.0f, -1.0f, 0.0f),
      m_poAmbientData(nullptr), m_poEnvironmentData(nullptr) {
  for (uint32_t& colour : m_anAxisColors) colour = 0;
}

namespace {

bool readProbeVector(CInStream& stream, float* xyz) {
  for (int i = 0; i < 3; ++i)
    if (!readBinary(stream, &xyz[i])) return false;
  return true;
}

}  // namespace

bool CLightingProbe::loadBinary(CInStream& stream, String& error) {
  *this = CLightingProbe();
  float position[3], angles[3], direction[3];
  if (!readProbeVector(stream, position) || !readProbeVector(stream, angles) || !readProbeVector(stream, direction)) {
    error = "The file ends inside a lighting probe record";
    return false;
  }
  if (!m_oAmbientCube.loadBinary(stream, error) || !m_oEnvironmentCube.loadBinary(stream, error)) return false;
  m_vPosition = CVector(position[0], position[1], position[2]);
  m_oOrientation = CEulerAngles(angles[0], angles[1], angles[2]);
  m_vDirection = CVector(direction[0], direction[1], direction[2]);
  return true;
}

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
