/*
 * Holds one steering request and tells the caller whether its start or goal has moved too far from
 * the ones last solved for, which reset puts at vmax so that an ordinary first point counts as
 * moved.
 */
#include "world/ObsAvoidQuery.h"

#include <cmath>

void CObsAvoidQuery::reset() {
  m_poOwner = nullptr;
  m_fAvoidanceDistance = 1.5f;
  m_vecStart = m_vecGoal = m_vecDesiredPoint = m_vecPreviousStart = vmax;
  m_vecSolvedStart = m_vecSolvedGoal = vmax;
  m_nFlags = 0;
  m_poBlocker = nullptr;
}

namespace {

bool obsAvoidBeyondTolerance(const CVector& point, const CVector& solved, float horizontal, float vertical) {
  return std::fabs(point.x - solved.x) > horizontal || std::fabs(point.z - solved.z) > horizontal ||
         std::fabs(point.y - solved.y) > vertical;
}

}  // namespace

bool CObsAvoidQuery::setStart(const CVector& point, float horizontal, float vertical) {
  // Repeating the same x and z keeps the previous start, so haveReached still has a last move to
  // judge by.
  if (point.x != m_vecStart.x || point.z != m_vecStart.z) {
    m_vecPreviousStart = m_vecStart;
    m_vecStart = point;
  }
  // Measured from the solved start, so small steps add up.
  if (!obsAvoidBeyondTolerance(point, m_vecSolvedStart, horizontal, vertical)) return false;
  m_nFlags |= kFlagStartMoved;
  return true;
}

bool CObsAvoidQuery::setGoal(const CVector& point, float horizontal, float vertical) {
  m_vecGoal = point;
  if (!obsAvoidBeyondTolerance(point, m_vecSolvedGoal, horizontal, vertical)) return false;
  m_nFlags = 0;
  return true;
}

bool CObsAvoidQuery::haveReached(const CVector& point) const {
  const CVector d = point - m_vecStart;
  if (std::fabs(d.x) > 0.5f || std::fabs(d.y) > 1.5f || std::fabs(d.z) > 0.5f) return false;
  if (d.x == 0.0f && d.z == 0.0f) return true;
  // After a move of (1, 0), a point at d.x = -0.3 gives -0.3: passed.
  const CVector m = m_vecStart - m_vecPreviousStart;
  if (m.x == 0.0f && m.z == 0.0f) return false;
  // Passed: the point lies behind the character's last move.
  return d.x * m.x + d.z * m.z < 0.0f;
}
