#include "actors/WindActor.h"

#include "core/math/Matrix.h"
#include "core/math/MathUtil.h"

#include <cmath>

CWindActor* gWind = nullptr;

void initGlobalWind() {
  static CWindActor ourWind;
  gWind = &ourWind;
}

void CWindActor::computeWindVector() {
  const float kDegrees = 0.017453292f;
  const float heading = m_fHeading * kDegrees;
  const float pitch = m_fPitch * kDegrees;
  const CVector direction(std::sin(heading) * std::cos(pitch), -std::sin(pitch), std::cos(heading) * std::cos(pitch));
  const float length = direction.length();
  const CVector scaled = length > 0.0f ? direction * (m_fMagnitudeMax / length) : CVector(0.0f, 0.0f, 0.0f);
  CMatrix orientation;
  orientation.genMatrix(getOrientation());
  m_vecWind = orientation.xformB2I(scaled);
}

void CWindActor::setHeading(float heading) {
  if (!(heading >= 0.0f && heading <= 360.0f)) return;
  m_fHeading = heading;
  computeWindVector();
}

void CWindActor::setPitch(float pitch) {
  if (!(pitch >= -180.0f && pitch <= 180.0f)) return;
  m_fPitch = pitch;
  computeWindVector();
}

void CWindActor::setMagnitudeMax(float magnitude) {
  if (!(magnitude >= 0.0f)) return;
  m_fMagnitudeMax = magnitude;
  computeWindVector();
}

void CWindActor::setMagnitudeMin(float magnitude) {
  if (!(magnitude >= 0.0f)) return;
  m_fMagnitudeMin = magnitude;
  computeWindVector();
}

void CWindActor::process(float dt) {
  const float magnitude = m_fMagnitudeMin + (m_fMagnitudeMax - m_fMagnitudeMin) * fRandUnit();
  const float length = m_vecWind.length();
  if (length > 0.0f) m_vecWind = m_vecWind * (magnitude / length);
}
