// The time curve of effect variables: a constant, key frames or a waveform, optionally
// multiplied by the elapsed time.
#pragma once

#include "effects/KeyFrameControl.h"
#include "render/WaveformControl.h"

class CLxbReader;

// Editor graph settings carried by every curve; nothing at run time reads them.
struct SDlgGridSettings {
  float m_values[14] = {0, 1, 0, 1, 0, 100, 0, 1000, 0.1f, 0.1f, 0.01f, 0.01f, 0, 0};
  void setYAxisMinMax(float a, float b, float c, float d) {
    m_values[2] = a;
    m_values[3] = b;
    m_values[6] = c;
    m_values[7] = d;
  }
};

class CDynamicFloat {
 public:
  enum : int { kCurveConstant = 0, kCurveKeyFrames = 1, kCurveWaveform = 2 };

  CDynamicFloat();
  // Version (1), scale-by-time, curve type, then the body of that type.
  bool loadBinary(CLxbReader& in);
  float computeConst(float t) const;
  float getMinValue() const;
  float getMaxValue() const;
  int getMemorySizeInBytes() const { return m_keyFrames.getMemorySizeInBytes(); }

  int m_curveType = kCurveConstant;
  int m_scaleByTime = 0;
  CWaveformControl m_waveform;
  CKeyFrameControl m_keyFrames;
  float m_constant = 0.0f;
  float m_timeOrigin = 0.0f;
  SDlgGridSettings m_gridSettings;
};
