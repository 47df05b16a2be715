#include "game/ai/AiControllerBase.h"

#include "game/actors/Character.h"

void CAiControllerBase::passNearPoint(const CVector& point, float tolerance, bool bRun, const char* label) {
  m_bHasPassPoint = true;
  m_vecPassPoint = point;
  m_fPassTolerance = tolerance;
}

bool CAiControllerBase::atDest() const {
  if (!m_bHasPassPoint || !m_poOwner) return false;
  CVector d = m_vecPassPoint - m_poOwner->getWorldPosition();
  d.y = 0.0f;
  return d.lengthSq() <= m_fPassTolerance * m_fPassTolerance;
}
