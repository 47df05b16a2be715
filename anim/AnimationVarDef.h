// The definition of one animation variable of a skeleton: a named float input that
// crossfade and single-frame nodes read, with its default and its range. Values live in
// variable contexts (CAnimationVarContext); a context without a value answers the default.
#pragma once

// One variable's value.
struct SAnimationVarValue {
  float m_value;
};

struct SAnimationVarDef {
  static const int kNameSize = 24;  // 23 characters and the terminator

  char m_name[kNameSize] = {};
  SAnimationVarValue m_default = {0.0f};
  float m_minimum = 0.0f;
  float m_maximum = 1.0f;

  void setRange(float minimum, float maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
  }
};
