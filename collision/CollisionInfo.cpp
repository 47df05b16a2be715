#include "collision/CollisionInfo.h"

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "game/actors/Actor.h"

void CCollisionInfo::setDefaults() {
  m_nQueryType = kQueryNone;
  m_nPrimitiveType = kPrimitiveNone;
  m_fBestT = 1.0f;
  m_bFirstHitOnly = false;
  m_bHit = false;
  m_vecStart = kZeroVector;
  m_vecDirection = kZeroVector;
  m_nIgnoredCount = 0;
}

void CCollisionInfo::ignoreActor(CActor* actor) {
  if (!actor || m_nIgnoredCount >= kMaxIgnoredActors) return;
  m_apoIgnored[m_nIgnoredCount++] = actor;
}

bool CCollisionInfo::isActorIgnored(const CActorBase* actor) const {
  for (int i = 0; i < m_nIgnoredCount; ++i)
    if (static_cast<const CActorBase*>(m_apoIgnored[i]) == actor) return true;
  return false;
}

void CCollisionInfo::setupRay(const CVector& start, const CVector& direction) {
  m_nPrimitiveType = kPrimitiveRay;
  m_vecStart = start;
  m_vecDirection = direction;
}

void CCollisionInfo::updateIntersectT(float t) {
  // A NaN fraction compares false and is never recorded.
  if (!(t <= m_fBestT)) return;
  m_fBestT = t;
  m_bHit = true;
}

void CCollisionInfo::instance(const CVector& position, const CMatrix& rotation, CCollisionInfo* local) const {
  *local = *this;
  local->m_vecStart = rotation.xformI2B(m_vecStart - position);
  local->m_vecDirection = rotation.xformI2B(m_vecDirection);
}

void CCollisionInfo::instanceRestore(const CVector&, const CMatrix&, const CCollisionInfo* local) {
  if (local && local->m_bHit) updateIntersectT(local->m_fBestT);
}

bool CCollisionInfo::intersectBox(const CBoundingBox3D& box) {
  if (m_nPrimitiveType != kPrimitiveRay) return false;
  float t = box.rayIntersect(m_vecStart, m_vecDirection, nullptr);
  if (t == kBoxMiss || !(t <= m_fBestT)) return false;
  updateIntersectT(t);
  return true;
}
