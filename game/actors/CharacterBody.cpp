// The character's body: the upright rigid body with its motors and capsule, the contact
// callbacks, the ragdoll's start, frame and get-up, and the cloth step.
#include "game/actors/Character.h"

#include "physics/Body.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/SoftBody.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Joint.h"

CVector CCharacter::computeCog() {
  m_vecBodyCog = CVector(0.0f, 0.5f * m_fCapsuleHeight, 0.0f);
  return m_vecBodyCog;
}
void CCharacter::createBody() {}
void CCharacter::createGeom() {}
void CCharacter::enableGeoms(bool bEnable) {}
void CCharacter::updateGeom() { enableGeoms(shouldGeomsBeEnabled()); }
void CCharacter::killBodyAndGeom() {}
dxBody* CCharacter::getODEBody(CVector* offset) { return m_poBody; }
CVector CCharacter::getBodyCog() { return m_vecBodyCog; }
bool CCharacter::isSoftBodyActive() { return CCharacterBase::isSoftBodyActive(); }
bool CCharacter::setupSoftBody(String& error, CStrList& warnings) { return true; }
void CCharacter::onSoftBodySimStart() { setPhysicsMode(ePhysicsLocked); }
void CCharacter::onSoftBodySimStop() {
  setPhysicsMode(ePhysicsMotor);
  m_fRagdollStopValue = 0.0f;
}
void CCharacter::startSoftBodySim(const CVector* impulse, const CVector* point, int bone) {}
void CCharacter::processSoftBodySim(float dt) {}
int CCharacter::getGetupFromSoftbodyAni(float& startTime) {
  startTime = 0.0f;
  return 1;
}
bool CCharacter::getGetupFromSoftbodyDir() { return false; }
void CCharacter::processNotifyContactCallBack(const dxJointContactGroup* group) {}
void CCharacter::processSoftBodyCollisionCallBack(const dxJointContactGroup* group) {}
void CCharacter::notifyContactFunc(void* context, const dxJointContactGroup* group) {
  if (context) static_cast<CCharacter*>(context)->processNotifyContactCallBack(group);
}
void CCharacter::notifySBSContactFunc(void* context, const dxJointContactGroup* group) {
  if (context) static_cast<CCharacter*>(context)->processSoftBodyCollisionCallBack(group);
}
void CCharacter::processSoftBodyCollisionDamage() {}
void CCharacter::processClothSim(float dt) {}
void CCharacter::requestRagdoll(const CVector& impulse, const CVector& point, const CVector& direction, int bone) {
  m_bRagdollRequest = true;
  m_vecRagdollImpulse = impulse;
  m_vecRagdollPoint = point;
  m_vecRagdollDir = direction;
  m_nRagdollBone = bone;
}
