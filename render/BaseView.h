// The engine's camera and frame builder. Only the screen window is here so far: the
// post effects point the render device at each game view's window.
#pragma once

class CBaseView {
 public:
  virtual ~CBaseView() {}

  float m_afWindow[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom; right 0: not set
};
