// The character's movement: physics modes, the floor probe, gravity, collide and slide,
// the motor-driven body, characters against characters and collision queries.
#include "game/actors/Character.h"

#include "physics/Body.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Joint.h"

#include <initializer_list>

void CCharacter::setPos(const CVector* position, const CMatrix* rotation) {
  CActorBase::setPos(position, rotation);
  updateGeom();
}
void CCharacter::warpTo(const CVector& position, const CMatrix& rotation, bool bResetCamera) {
  vWarpCharacter(position, rotation, bResetCamera);
}
float CCharacter::getFloorHeight() { return CActorBase::getFloorHeight(); }
bool CCharacter::collideWithMe(CCollisionInfo& info) { return CActorBase::collideWithMe(info); }
bool CCharacter::isAIObstacle(CActor* actor) { return true; }
void CCharacter::notifySetGeometryChanged(const CVector& centre, float radius) {}
void CCharacter::attachNotify() {
  CActorBase::attachNotify();
  setPhysicsMode(ePhysicsLocked);
}
void CCharacter::stopRestingOnActor() { CActorBase::stopRestingOnActor(); }
void CCharacter::restingOnActorNotify(SRestingOnActorNotify& notify) {}
void CCharacter::detachMe() { CActorBase::detachMe(); }
bool CCharacter::collideWithMyGeomShape(CCollisionInfo& info) { return false; }
void CCharacter::setSimPos() {
  if (!m_poBody) return;
  const CVector p = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyCog);
  BodySetPosition(m_poBody, p.x, p.y, p.z);
}
void CCharacter::teleport(const CXForm& transform) {}
void CCharacter::simUpdate() {}
bool CCharacter::shouldAddGravity() { return true; }
bool CCharacter::verifyCollisionSetup(CStrList& warnings) {
  if (m_fCapsuleHeight < 0.25f && m_fCapsuleHeight != kCapsuleHeightUnset) return false;
  if (m_fCapsuleRadius < 0.25f) return false;
  if (m_eCapsuleKind == 3 && m_fCapsuleHeight < 2.0f * m_fCapsuleRadius + 0.05f) m_eCapsuleKind = 4;
  return true;
}
void CCharacter::getCapsule(CVector* a, CVector* b, float* radius) {
  *radius = m_fCapsuleRadius;
  *a = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, m_fCapsuleRadius, 0.0f));
  *b = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, m_fCapsuleHeight - m_fCapsuleRadius, 0.0f));
}
void CCharacter::getCylinder(CVector* a, CVector* b, float* radius) {
  *radius = m_fCapsuleRadius;
  *a = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, 0.1f, 0.0f));
  *b = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, m_fCapsuleHeight, 0.0f));
}
void CCharacter::handleCollisionDetection(float dt, bool bNoGravity) {}
void CCharacter::collisionDetection(CVector& disp) {}
void CCharacter::updateBodyForDisp(CVector& disp) {}
void CCharacter::updateBodyForDisp(CVector& disp, float unused) { m_vecWorldDisp = disp; }
void CCharacter::updateBodyForRotation(CQuat& rotation, float unused) {}
void CCharacter::pushOffStandingOnCharacter() {}
bool CCharacter::isCollisionDisabled() { return false; }
void CCharacter::setCollideBits() {
  const unsigned long bits[4] = {0x210D7, 0x96, 0x10, 0};
  for (int i = 0; i < 4; ++i)
    if (m_apGeom[i]) GeomSetCollideBits(m_apGeom[i], bits[i]);
}
void CCharacter::setPhysicsMode(EPhysicsMode mode) {
  if (mode == m_ePhysicsMode) return;
  m_ePhysicsMode = mode;
  m_bBodyLocked = mode == ePhysicsLocked;
  if (m_poBody) {
    if (m_bBodyLocked) BodyLock(m_poBody);
    else BodyUnlock(m_poBody);
  }
  for (dxJoint* motor : {m_poLinearMotor, m_poAngularMotor})
    if (motor) JointAttach(motor, mode == ePhysicsMotor ? m_poBody : nullptr, nullptr);
}
bool CCharacter::shouldGeomsBeEnabled() {
  return !m_modelInstance.bSync_IsSyncingAsSlave() && !isDisabled() && !isSoftBodyActive();
}
void CCharacter::vWarpCharacter(const CVector& position, const CMatrix& orientation, bool bResetCamera) {
  CActorBase::warpTo(position, orientation, false);
  m_vecLastPos = m_vecWorldPosition;
  m_oLastOrient = m_oOrientation;
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  setSimPos();
}
void CCharacter::vWarpCharacter(const CVector& position, const CEulerAngles& angles) {}
void CCharacter::vWarpCharacterToActor(CActor* destination) {}
void CCharacter::addGravity(float dt, float scale) {}
bool CCharacter::shouldCollideWithCharacter(CCharacter* other) { return other != nullptr; }
void CCharacter::disableCharacterCollision(bool bOff) {
  m_nOverlapCount = 0;
  m_bCharacterCollisionOff = bOff;
}
bool CCharacter::isIntersectingCharacter(CCharacter* other) { return false; }
void CCharacter::bumpAround(CVector move, int maxIterations) {}
void CCharacter::notifyMovedFunc(void* context) {
  if (context) static_cast<CCharacter*>(context)->simUpdate();
}
