// The character's frame: processing, posing passes, display list, aiming, named ranges,
// animation requests, turning, timers and spawning.
#include "game/actors/Character.h"

#include "anim/BlendChannel.h"
#include "anim/DeformableModelInstance.h"

void CCharacter::process(float dt) {}
void CCharacter::processAutonomy(float dt) {}
void CCharacter::processInterpolation(float dt) {
  m_vecLastPos = m_vecWorldPosition;
  m_oLastOrient = m_oOrientation;
}
void CCharacter::processPresentationPostPose(float dt) {}
void CCharacter::processViewDependent(float dt) {}
CDisplayListNode* CCharacter::addToDisplayList(CDisplayList& displayList) { return nullptr; }
void CCharacter::addCrystalPartsToDisplayList(CDisplayList& displayList) {}
void CCharacter::prepareRender(bool bVisible) {}
void CCharacter::setMipDemand(EMipDemand demand) {}
void CCharacter::findAniRanges() {
  for (int& range : m_anAniRange) range = -1;
}
void CCharacter::setAnimation(int animation, float entryFrame, float tween, int channel) {
  CAnimInfo request;
  request.m_animation = animation < 0 ? 1 : animation;
  request.m_entryFrame = entryFrame;
  request.m_tweenTime = tween;
  request.m_channel = channel;
  setAnimation(request);
}
void CCharacter::setAnimation(CAnimInfo& request) {
  if (request.m_animation >= 0) m_modelInstance.setAnimation(request);
}
bool CCharacter::isJumping() const { return false; }
bool CCharacter::rotateToFace(const CVector& target, float tolerance) { return false; }
void CCharacter::rotateToAlign(const CEulerAngles& target) {}
void CCharacter::rotateToAlign(const CEulerAngles& target, float allowance) {
  m_fTurnAllowance = allowance;
  rotateToAlign(target);
}
void CCharacter::applyDeltaHeading() {}
CVector CCharacter::getInertialVelocity() { return CVector(0.0f, 0.0f, 0.0f); }
void CCharacter::updateTimers(float dt) {}
bool CCharacter::canSpawn() { return spawnType != 0; }
void CCharacter::spawn(const CVector& position, const CEulerAngles& angles) {}
void CCharacter::selectAnimation(int animation, int channel) {}
void CCharacter::selectAnimation(CAnimInfo& request) {}
void CCharacter::setAimDir(const CVector& direction, const char* tag) {}
CVector CCharacter::getIAimDir() const { return m_vecAimDir; }
bool CCharacter::isDodging() const { return false; }
bool CCharacter::isPlayingTurnAni() const { return false; }
bool CCharacter::isPlayingHurtAni() const { return false; }
bool CCharacter::isPlayingBigHurtAni() const { return false; }
bool CCharacter::isPlayingGetUpAni() const { return false; }
bool CCharacter::isPlayingWeaponHandlingAni() const { return false; }
bool CCharacter::isPlayingLockedTransAni() const { return false; }
