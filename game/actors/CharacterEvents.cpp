// The character's animation events: signals, sounds and effects keyed to frames,
// footsteps by ground type, advancing the animation and the end of a cinematic.
#include "game/actors/Character.h"

void CCharacter::beginCinematControl() { CActorBase::beginCinematControl(); }
void CCharacter::endCinematControl() { CActorBase::endCinematControl(); }
void CCharacter::onCinematApplied(bool bApplied) { CActorBase::onCinematApplied(bApplied); }
CVector CCharacter::getLookAtPoint() { return CActorBase::getLookAtPoint(); }
void CCharacter::animationEventHandler(const SAnimationEvent* event) {}
int CCharacter::getLeftFootBone() { return m_modelInstance.nBone_GetIndex("d_l_foot"); }
int CCharacter::getLeftToeBone() { return m_modelInstance.nBone_GetIndex("d_l_toe"); }
int CCharacter::getRightFootBone() { return m_modelInstance.nBone_GetIndex("d_r_foot"); }
int CCharacter::getRightToeBone() { return m_modelInstance.nBone_GetIndex("d_r_toe"); }
int CCharacter::getHeadBone() { return m_modelInstance.nBone_GetIndex("d_head"); }
bool CCharacter::playFootstep(int signal, int bone) { return false; }
void CCharacter::advanceAnimation(float dt) {
  if (dt > 0.0f) m_modelInstance.process(dt);
}
void CCharacter::processAnimationSignal(const SAnimationEvent* event) {}
void CCharacter::handleFootSteps(int signal, int leftFootBone, int leftToeBone, int rightFootBone, int rightToeBone) {}
void CCharacter::addDebugAniToDisplayList(CDisplayList& displayList) {}
