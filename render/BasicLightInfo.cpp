#include "render/BasicLightInfo.h"

void CBasicLightInfo::setDefaults() {
  m_szName[0] = 0;
  m_eLightType = eLightTypeOmni;
  m_vPosition = CVector(0.0f, 0.0f, 0.0f);
  m_vDirection = CVector(0.0f, -1.0f, 0.0f);
  m_nColor = 0xFFFFFF;
  m_fIntensity = 1.0f;
  m_fRadius = 0.0f;
  m_nLightSetFlag = 0;
  m_nLightActorFlag = 0;
  m_nCastActorShadows = 0;
  m_nCastSetShadows = 0;
  m_nRenderSwitchA = 1;
  m_nRenderSwitchB = 1;
}

float CBasicLightInfo::getStrengthBasedOnLinearFalloff(const CVector& point) const {
  if (m_eLightType == eLightTypeDirectional) return 1.0f;
  if (!(m_fRadius > 0.0f)) return 0.0f;
  const float strength = 1.0f - (point - m_vPosition).length() / m_fRadius;
  return strength > 0.0f ? strength : 0.0f;
}
