// A list of (time, value) keys interpolated linearly, either clamped at both ends or
// looping with the last key's time as the period.
#pragma once

#include "core/Array.h"

class CLxbReader;

class CKeyFrameControl {
 public:
  enum : int { kModeNone = 0, kModeClamped = 1, kModeLooping = 2 };
  struct SKeyFrame {
    float time;
    float value;
  };

  CKeyFrameControl() {}
  CKeyFrameControl(const CKeyFrameControl&) = delete;
  // The mode and a copy of the keys.
  CKeyFrameControl& operator=(const CKeyFrameControl& source) {
    if (this == &source) return *this;
    m_keyMode = source.m_keyMode;
    m_keys.n(source.m_keys.n());
    for (int i = 0; i < source.m_keys.n(); ++i) m_keys[i] = source.m_keys[i];
    return *this;
  }

  // Version (1), mode, count and the keys in file order.
  bool loadBinary(CLxbReader& in);
  float compute(float t) const;
  // Smallest and largest key value, 0 without keys.
  float getMinValue() const;
  float getMaxValue() const;
  int getMemorySizeInBytes() const { return m_keys.n() * static_cast<int>(sizeof(SKeyFrame)); }

  int m_keyMode = kModeNone;
  Array<SKeyFrame> m_keys;

 private:
  float computeLooping(float t) const;
};
