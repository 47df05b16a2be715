/*
 * Works out the push a blast gives an actor, the impulse scale for it and a rotation for effects
 * on surfaces. The functions keep no state. Directions go through one normalising helper that
 * returns zero for a zero vector, so a source exactly at the actor's centre yields no normal and
 * no impulse.
 */
#include "game/props/PhysicsObjectDamage.h"

#include "collision/CollisionNotify.h"
#include "game/flow/DamageInfo.h"
#include "physics/Physics.h"

#include <cmath>

namespace {

const float kExplosionReferencePounds = 6000.0f;

CVector physicsObjectUnitOrZero(const CVector& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Written as a negated test so that a NaN length also ends here instead of reaching the
  // divisions.
  if (!(length > 0.0f)) return CVector(0.0f, 0.0f, 0.0f);
  return CVector(v.x / length, v.y / length, v.z / length);
}

CVector physicsObjectCross(const CVector& a, const CVector& b) {
  return CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

}  // namespace

void setPhysicsObjectPush(SDamageInfo& damage, const SCollisionResult& result, const CVector& centre, float impulse) {
  SCollisionNotify& notify = damage.collisionNotify;
  notify.setResult(result);
  // Point and normal are replaced after setResult, which would otherwise overwrite them.
  notify.m_result.m_vecPoint = centre;
  const CVector direction = physicsObjectUnitOrZero(centre - damage.wSourceOfDamage);
  notify.m_result.m_vecNormal = CVector(-direction.x, -direction.y, -direction.z);
  notify.m_vecImpulse = direction * impulse;
  notify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
}

float physicsObjectExplosionImpulseScale() {
  const float mass = CPhysics::convertLbsToMass(kExplosionReferencePounds);
  if (!gPhysics || !(mass > 0.0f)) return 0.0f;
  return gPhysics->getImpulseScalar2() / mass;
}

CMatrix physicsObjectMatrixFacing(const CVector& normal) {
  CMatrix m;
  m.identity();
  const CVector up = physicsObjectUnitOrZero(normal);
  if (up.x == 0.0f && up.y == 0.0f && up.z == 0.0f) return m;
  // Any axis not along the normal gives the other two.
  const CVector other = std::fabs(up.x) < 0.9f ? CVector(1.0f, 0.0f, 0.0f) : CVector(0.0f, 0.0f, 1.0f);
  const CVector side = physicsObjectUnitOrZero(physicsObjectCross(up, other));
  const CVector forward = physicsObjectCross(side, up);
  const CVector axes[3] = {side, up, forward};
  for (int c = 0; c < 3; ++c) {
    // Each axis fills a column. Normal (0, 1, 0) gives side (0, 0, -1), up (0, 1, 0) and forward
    // (1, 0, 0).
    m.m[0][c] = axes[c].x;
    m.m[1][c] = axes[c].y;
    m.m[2][c] = axes[c].z;
  }
  return m;
}
