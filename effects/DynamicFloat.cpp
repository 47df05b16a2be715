/*
 * Reads a time curve and evaluates it by branching on m_curveType, so one object can stand for a
 * constant, key frames or a waveform. loadBinary stores the type before reading its body, and the
 * other methods follow that type. A type outside the three loads no body and evaluates to 0.
 */
#include "effects/DynamicFloat.h"

#include "effects/LxbReader.h"

CDynamicFloat::CDynamicFloat() { m_waveform.reset(); }

bool CDynamicFloat::loadBinary(CLxbReader& in) {
  uint32_t version = 0;
  int32_t scaleByTime = 0, curveType = 0;
  if (!in.u32(version)) return false;
  if (version != 1) return in.fail("Wrong CDynamicFloat binary version");
  if (!in.s32(scaleByTime) || !in.s32(curveType)) return false;
  m_scaleByTime = scaleByTime;
  m_curveType = curveType;
  if (curveType == kCurveConstant) return in.f32(m_constant);
  if (curveType == kCurveKeyFrames) return m_keyFrames.loadBinary(in);
  if (curveType == kCurveWaveform) {
    DynamicString error;
    if (!m_waveform.loadBinary(in.stream(), error)) return in.fail("%s", static_cast<const char*>(error));
  }
  return in.ok();
}

float CDynamicFloat::computeConst(float t) const {
  float value;
  if (m_curveType == kCurveConstant) {
    value = m_constant;
  } else if (m_curveType == kCurveKeyFrames) {
    value = m_keyFrames.compute(t);
  } else if (m_curveType == kCurveWaveform) {
    value = m_waveform.compute(t);
  } else {
    return 0.0f;
  }
  // The factor is the time since m_timeOrigin: a curve value of 3 at t = 4 with origin 2 gives 6.
  if (m_scaleByTime == 1) value *= t - m_timeOrigin;
  return value;
}

// The limits are those of the curve alone, before any scaling by time.
float CDynamicFloat::getMinValue() const {
  if (m_curveType == kCurveConstant) return m_constant;
  if (m_curveType == kCurveKeyFrames) return m_keyFrames.getMinValue();
  if (m_curveType == kCurveWaveform) return m_waveform.bias - m_waveform.amplitude;
  return 0.0f;
}

float CDynamicFloat::getMaxValue() const {
  if (m_curveType == kCurveConstant) return m_constant;
  if (m_curveType == kCurveKeyFrames) return m_keyFrames.getMaxValue();
  if (m_curveType == kCurveWaveform) return m_waveform.bias + m_waveform.amplitude;
  return 0.0f;
}
