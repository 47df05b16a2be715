// A character's eyes: where they are, what it can see, the points others aim at and focus
// on, and the simple turns scripts and states ask for.
#include "game/actors/CharacterSight.h"

#include "collision/ScratchCollisionInfo.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "game/actors/Character.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

// Eyes of a character without a head bone, above its feet.
const float kEyeHeightWithoutHead = 5.5f;
// A target this close to the eyes is always seen.
const float kSightTouchDistanceSq = 1.0f;
// canSeePoint stops this short of the point, so the surface the point lies on does not hide it.
const float kSightPointShortfall = 0.6f;
const float kFocusAboveCapsule = 2.0f;
const float kAimPointRaise = 1.0f;

}  // namespace

bool castSightRay(const SSightRay& ray, const CVector& from, const CVector& to, float* hitT) {
  CScratchCollisionInfo query;
  query->setDefaults();
  query->setupRay(from, to);
  query->m_nPurpose = ray.nPurpose;
  query->m_bAnyHit = ray.bAnyHit;
  if (ray.bIgnoreAllActors) {
    query->ignoreAllActors();
  } else {
    for (CActor* actor : ray.apoIgnore)
      if (actor) query->ignoreActor(actor);
  }
  if (!gPortalSet.collisionDetection(*query)) return false;
  if (hitT) *hitT = query->m_fT;
  return true;
}

CVector CCharacter::getEyeWPos() {
  if (m_nHeadBone >= 0 && m_nHeadBone < m_modelInstance.getBoneCount())
    return m_vecWorldPosition + m_orientationMatrix.xformB2I(m_modelInstance.getBoneOrgInBodySpace(m_nHeadBone));
  return m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, kEyeHeightWithoutHead, 0.0f));
}

CVector CCharacter::getFocusPoint() {
  if (getDeadState() != 0) return CActorBase::getFocusPoint();
  return CVector(m_vecWorldPosition.x, m_vecWorldPosition.y + m_fCapsuleHeight + kFocusAboveCapsule,
                 m_vecWorldPosition.z);
}

int CCharacter::getAimPointList(CVector* points) {
  if (getDeadState() != 0) return 0;
  const CBoundingBox3D& box = getBoundingBox();
  points[0] = (box.min + box.max) * 0.5f + CVector(0.0f, kAimPointRaise, 0.0f);
  return 1;
}

bool CCharacter::canSeeActor(CActor* target, float fovDegrees, float tolerance) {
  if (!target) return false;
  bool bRoomsSee = false;
  for (int i = 0; i < getRoomCount() && !bRoomsSee; ++i)
    for (int k = 0; k < target->getRoomCount() && !bRoomsSee; ++k)
      bRoomsSee = gPortalSet.canPossiblySeeRoomFromOtherRoom(getRoomAt(i), target->getRoomAt(k));
  if (!bRoomsSee) return false;
  if (fovDegrees < 360.0f) {
    const CVector local = m_orientationMatrix.xformI2B(target->getWorldPosition() - m_vecWorldPosition);
    if (std::fabs(std::atan2(local.x, local.z)) > fovDegrees * kPi / 180.0f) return false;
  }
  const CVector eye = getEyeWPos();
  CVector aim;
  if (m_vecWorldPosition.y < target->getWorldPosition().y) {
    aim = target->getWTargetPos();
  } else {
    // The point of the target's box nearest to the eyes.
    const CMatrix& m = target->getOrientationMatrix();
    const CBoundingBox3D& box = target->getBoundingBox();
    CVector local = m.xformI2B(eye - target->getWorldPosition());
    local.x = limit(local.x, box.min.x, box.max.x);
    local.y = limit(local.y, box.min.y, box.max.y);
    local.z = limit(local.z, box.min.z, box.max.z);
    aim = target->getWorldPosition() + m.xformB2I(local);
  }
  if ((aim - eye).lengthSq() < kSightTouchDistanceSq) return true;
  SSightRay ray;
  ray.nPurpose = kSightQueryShots;
  ray.apoIgnore[0] = this;
  ray.apoIgnore[1] = target;
  ray.apoIgnore[2] = poHeldBeforeEyes();
  ray.bAnyHit = tolerance <= 0.0f;
  float t = 1.0f;
  if (!castSightRay(ray, eye, aim, &t)) return true;
  if (!(tolerance > 0.0f)) return false;
  const CVector hit = eye + (aim - eye) * t;
  return (aim - hit).length() < tolerance;
}

bool CCharacter::canSeePoint(const CVector& point) {
  const CVector eye = getEyeWPos();
  CVector dir = point - eye;
  const float length = dir.length();
  // Within the shortfall there is nothing left to look through.
  if (!(length > kSightPointShortfall)) return true;
  dir = dir * (1.0f / length);
  SSightRay ray;
  ray.nPurpose = kSightQueryLineOfSight;
  ray.apoIgnore[0] = this;
  return !castSightRay(ray, eye, point - dir * kSightPointShortfall, nullptr);
}

// ---- Turning ----

void CCharacter::vTurnTowardPos(CVector pos, float rate, float dt) {
  const float allowance = rate * dt;
  if (!(allowance > 0.0f)) return;
  m_fTurnAllowance = allowance;
  CVector d = pos - m_vecWorldPosition;
  d.y = 0.0f;
  rotateToAlign(delta2Orient(d));
}

void CCharacter::vTurnTowardActor(const CActor* target, float rate, float dt) {
  if (target) vTurnTowardPos(target->getWorldPosition(), rate, dt);
}

void CCharacter::vFaceActor(const CActor* target) {
  if (!target) return;
  CVector d = target->getWorldPosition() - m_vecWorldPosition;
  d.y = 0.0f;
  CMatrix orientation;
  orientation.genMatrix(CEulerAngles(0.0f, delta2Orient(d).heading, 0.0f));
  vWarpCharacter(m_vecWorldPosition, orientation, false);
}

// ---- Damage hooks the combat character extends ----

bool CCharacter::getHurt(SDamageInfo& damage) { return CActorBase::getHurt(damage); }
void CCharacter::notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {}
