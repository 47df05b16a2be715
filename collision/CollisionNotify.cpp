#include "collision/CollisionNotify.h"

#include <cstring>

SCollisionNotify::SCollisionNotify() {
  // The result's triangle copy and T, and the context's carried words, start defined.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  reset();
  m_nFlags[kFlagValid] = 1;
}

void SCollisionNotify::reset() {
  m_result.reset();
  m_partner.m_poActor = nullptr;
  m_partner.m_nIndex1 = -1;
  m_partner.m_nIndex2 = -1;
  m_vecImpulse = kZeroVector;
  m_vecPointVelocity = kZeroVector;
  m_fInvEffectiveMass = 0.0f;
  m_fRestitution = 0.5f;
  m_fSpare = 0.0f;
  m_nFlags[kFlagResponse] = 1;
  m_nFlags[kFlagQueue] = 1;
}
