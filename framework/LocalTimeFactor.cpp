#include "framework/LocalTimeFactor.h"

#include "framework/GameBase.h"

void CLocalTimeFactor::reset() {
  m_eObjType = eTimeFactorObjectNone;
  m_fStartTime = 0.0f;
}

float CLocalTimeFactor::getTimeFactor() {
  if (m_eObjType < 0 || m_eObjType > eTimeFactorObjectWorld) m_eObjType = eTimeFactorObjectWorld;
  return 1.0f;
}

float CLocalTimeFactor::getDt() { return static_cast<float>(deltaT) / 65536.0f * getTimeFactor(); }
