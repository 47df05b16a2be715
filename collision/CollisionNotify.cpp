#include "collision/CollisionNotify.h"

void SCollisionNotify::reset() {
  m_pActor = nullptr;
  m_pOtherActor = nullptr;
  m_pPartnerGeom = nullptr;
  m_vecPoint = CVector(0.0f, 0.0f, 0.0f);
  m_vecNormal = CVector(0.0f, 0.0f, 0.0f);
  m_vecPointVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_fInvEffectiveMass = 0.0f;
  m_fRestitution = 0.0f;
  m_nSurface = 0;
  m_nFlags[0] = m_nFlags[1] = m_nFlags[2] = 0;
  m_bValid = true;
}
