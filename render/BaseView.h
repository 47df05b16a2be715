// The engine's camera and frame builder. Only the screen window is here so far: the
// post effects point the render device at each game view's window.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

class CBaseView {
 public:
  virtual ~CBaseView() {}

  // Previous position and angles := the current ones.
  virtual void updateHistory() {
    m_vPrevPosition = m_vPosition;
    m_oPrevAngles = m_oAngles;
  }
  // A streamed cinematic's camera: the history moves on, then the view (and the point
  // visibility is computed from) takes the placement.
  virtual void applyStreamingCinemat(const CVector& position, const CEulerAngles& angles) {
    updateHistory();
    m_vPosition = position;
    m_vVisPos = position;
    m_oAngles = angles;
  }

  CVector m_vPosition = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vPrevPosition = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oAngles = kZeroEulerAngles;
  CEulerAngles m_oPrevAngles = kZeroEulerAngles;
  float m_fFocalLength = 28.0f;  // the device's zoom is focal length / 18
  int m_eZoomMethod = 0;
  bool m_bCinematic = false;  // a streamed cinematic drives the camera
  CVector m_vVisPos = CVector(0.0f, 0.0f, 0.0f);

  float m_afWindow[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom; right 0: not set
};
