/*
 * Loads timed keys and blends linearly between the two that surround a requested time. compute
 * settles the short lists and the modes first, then either clamps or hands over to computeLooping.
 * The segment search walks forward from the first key, so it relies on keys in ascending time.
 */
#include "effects/KeyFrameControl.h"

#include "effects/LxbReader.h"

#include <cmath>

bool CKeyFrameControl::loadBinary(CLxbReader& in) {
  uint32_t version = 0, count = 0;
  int32_t mode = 0;
  if (!in.u32(version)) return false;
  if (version != 1) return in.fail("Wrong CKeyFrameControl binary version");
  if (!in.s32(mode) || !in.count(count, 0x7FFFFFF, 8, "keys")) return false;
  m_keyMode = mode;
  m_keys.n(0);
  m_keys.n(static_cast<int>(count));
  for (int i = 0; i < m_keys.n(); ++i)
    if (!in.f32(m_keys[i].time) || !in.f32(m_keys[i].value)) return false;
  return true;
}

float CKeyFrameControl::compute(float t) const {
  const int n = m_keys.n();
  if (n == 0) return 0.0f;
  // A single key is constant in every mode, which also guarantees two keys to the interpolation
  // below and to computeLooping.
  if (n == 1) return m_keys[0].value;
  if (m_keyMode == kModeNone) return 0.0f;
  if (m_keyMode == kModeLooping) return computeLooping(t);
  if (m_keyMode != kModeClamped) return m_keys[0].value;
  if (t <= m_keys[0].time) return m_keys[0].value;
  if (t > m_keys[n - 1].time) return m_keys[n - 1].value;
  int i = 1;
  while (i < n - 1 && t > m_keys[i].time) ++i;
  const float d = m_keys[i].time - m_keys[i - 1].time;
  const float u = d != 0.0f ? (t - m_keys[i - 1].time) / d : 1.0f;
  // Keys (0, 10) and (2, 20) at t = 0.5 give u = 0.25 and 20 * 0.25 + 10 * 0.75 = 12.5.
  return m_keys[i].value * u + m_keys[i - 1].value * (1.0f - u);
}

// A wrapped time after every key (a last key at time 0, or keys out of order) has no
// segment of its own: it takes the last segment, as a time at the end of the period would.
float CKeyFrameControl::computeLooping(float t) const {
  const int n = m_keys.n();
  const float period = m_keys[n - 1].time;
  // With a last key at time 4, t = 10 wraps to 2. A zero period would make fmod return NaN, so it
  // wraps to 0.
  const float wrapped = period != 0.0f ? static_cast<float>(std::fmod(static_cast<double>(t), period)) : 0.0f;
  int i = 0;
  while (i < n && wrapped > m_keys[i].time) ++i;
  if (i >= n) i = n - 1;
  // A wrapped time at or before the first key uses the first segment, which keeps i - 1 from
  // becoming -1.
  if (i == 0) i = 1;
  float d = m_keys[i].time - m_keys[i - 1].time;
  if (d == 0.0f) d = 1.0f;
  const float u = (wrapped - m_keys[i - 1].time) / d;
  return m_keys[i].value * u + m_keys[i - 1].value * (1.0f - u);
}

float CKeyFrameControl::getMinValue() const {
  if (m_keys.n() == 0) return 0.0f;
  float value = m_keys[0].value;
  for (int i = 1; i < m_keys.n(); ++i)
    if (m_keys[i].value < value) value = m_keys[i].value;
  return value;
}

float CKeyFrameControl::getMaxValue() const {
  if (m_keys.n() == 0) return 0.0f;
  float value = m_keys[0].value;
  for (int i = 1; i < m_keys.n(); ++i)
    if (m_keys[i].value > value) value = m_keys[i].value;
  return value;
}
