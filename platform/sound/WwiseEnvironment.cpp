#include "platform/sound/WwiseEnvironment.h"

#include "core/math/Matrix.h"

namespace {
// The height test is widened a little so a point on the floor or ceiling counts as inside.
const float kHeightSlack = 0.01f;
const int kShapeCylinder = 1;
}  // namespace

CWwiseEnvironment::CWwiseEnvironment()
    : shape(0), triggerSize(10.0f, 10.0f, 9.0f), m_szEnvironment1Name(), m_nEnvironment1Ratio(1.0f),
      m_szEnvironment2Name(), m_nEnvironment2Ratio(1.0f), m_szEnvironment3Name(), m_nEnvironment3Ratio(1.0f),
      m_szEnvironment4Name(), m_nEnvironment4Ratio(1.0f) {}

CWwiseEnvironment::~CWwiseEnvironment() { gSound->unregisterEnvironmentObject(this); }

int CWwiseEnvironment::codePoint(const CVector& point) const {
  CMatrix oRotation;
  oRotation.genMatrix(getOrientation());
  CVector d = point - getWorldPosition();
  const float(*m)[3] = oRotation.m;
  float x = d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0];
  float y = d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1];
  float z = d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2];
  int nSide = x < 0.0f ? -1 : 1;
  float fHalfX = triggerSize.x * 0.5f;
  float fHalfZ = triggerSize.z * 0.5f;
  if (x < -fHalfX || x > fHalfX || y < -kHeightSlack || y > triggerSize.y + kHeightSlack || z < -fHalfZ || z > fHalfZ) {
    return nSide;
  }
  if (shape != kShapeCylinder) return 0;
  float fU = 2.0f * x / triggerSize.x;
  float fV = 2.0f * z / triggerSize.z;
  return fU * fU + fV * fV <= 1.0f ? 0 : nSide;
}

void CWwiseEnvironment::vGetEnvironmentSettings(CSoundEngine::SoundEnvironmentValue& value1,
                                                CSoundEngine::SoundEnvironmentValue& value2,
                                                CSoundEngine::SoundEnvironmentValue& value3,
                                                CSoundEngine::SoundEnvironmentValue& value4) const {
  value1 = {m_szEnvironment1Name, m_nEnvironment1Ratio, 0.0f};
  value2 = {m_szEnvironment2Name, m_nEnvironment2Ratio, 0.0f};
  value3 = {m_szEnvironment3Name, m_nEnvironment3Ratio, 0.0f};
  value4 = {m_szEnvironment4Name, m_nEnvironment4Ratio, 0.0f};
}
