// The character's animation events: signals, sounds and effects keyed to frames, footsteps
// by ground type, the foot and head bones, advancing the animation, the end of a cinematic
// and the character's look-at point.
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimation.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/XForm.h"
#include "framework/GameBase.h"
#include "game/actors/ActorAnimationEvents.h"
#include "game/actors/Character.h"
#include "physics/SoftBody.h"


namespace {

// The footstep that stands in for a ground type the sound banks do not define.
const char* const kFallbackFootstepSoundName = "Play_footstep_co";

const int kSignalFootstepLeft = 1;
const int kSignalFootstepRight = 7;
const int kSignalFootstepLeftAlt = 31;
const int kSignalFootstepRightAlt = 37;
const int kSignalPhysicsLocked = 250;
const int kSignalPhysicsMotor = 251;
const int kSignalPhysicsFree = 252;
const float kFootstepFloorTolerance = 0.25f;
const float kFootstepMaxReachSq = 2500.0f;
const int kGroundTypeNone = 1;     // "no": plays no footstep
const int kGroundTypeDefault = 0;  // "df": sounds as concrete
const int kGroundTypeConcrete = 2;

bool characterStandsOnFloor(CCharacter& c) {
  return std::fabs(c.getWorldPosition().y - c.getFloorHeight()) < kFootstepFloorTolerance;
}

}  // namespace

// ---- The event entry ----

void CCharacter::animationEventHandler(const SAnimationEvent* event) {
  if (!event) return;
  if (event->m_kind == 0)
    processAnimationSignal(event);
  else
    playAnimationAssetEvent(*this, m_modelInstance, *event);
}

void CCharacter::processAnimationSignal(const SAnimationEvent* event) {
  if (!event || event->m_kind != 0) return;
  switch (event->m_index) {
    case kSignalFootstepLeft:
      if (characterStandsOnFloor(*this)) playFootstep(event->m_index, getLeftFootBone());
      break;
    case kSignalFootstepRight:
      if (characterStandsOnFloor(*this)) playFootstep(event->m_index, getRightFootBone());
      break;
    case kSignalPhysicsLocked:
      setPhysicsMode(ePhysicsLocked);
      break;
    case kSignalPhysicsMotor:
      setPhysicsMode(ePhysicsMotor);
      break;
    case kSignalPhysicsFree:
      setPhysicsMode(ePhysicsFree);
      break;
    case kAnimationSignalCameraShake:
      shakeGameViewsForSignal(event->m_userData);
      break;
    default:
      break;
  }
}

void CCharacter::handleFootSteps(int signal, int leftFootBone, int, int rightFootBone, int) {
  int bone;
  if (signal == kSignalFootstepLeft || signal == kSignalFootstepLeftAlt) {
    bone = leftFootBone;
  } else if (signal == kSignalFootstepRight || signal == kSignalFootstepRightAlt) {
    bone = rightFootBone;
  } else {
    return;
  }
  if (characterStandsOnFloor(*this)) playFootstep(signal, bone);
}

bool CCharacter::playFootstep(int, int bone) {
  if (static_cast<unsigned>(bone) >= static_cast<unsigned>(kMaxParts)) bone = 0;
  CVector p = m_vecWorldPosition;
  if (bone < m_modelInstance.getBoneCount()) p = boneWorldPosition(*this, m_modelInstance, bone);
  if ((p - m_vecWorldPosition).lengthSq() > kFootstepMaxReachSq) return false;
  int g = getGroundTypeForFootstepSfx();
  if (g == kGroundTypeNone) return false;
  if (g == kGroundTypeDefault || g < 0 || g >= kFootstepCount) g = kGroundTypeConcrete;
  // A ground type the banks do not define sounds as concrete.
  if (!m_ahFootstep[g].start(p, this)) {
    HSound fallback;
    fallback.cache(kFallbackFootstepSoundName);
    fallback.start(p, this);
  }
  return true;
}

// ---- Bones ----

int CCharacter::getLeftFootBone() { return m_modelInstance.nBone_GetIndex("d_l_foot"); }
int CCharacter::getLeftToeBone() { return m_modelInstance.nBone_GetIndex("d_l_toe"); }
int CCharacter::getRightFootBone() { return m_modelInstance.nBone_GetIndex("d_r_foot"); }
int CCharacter::getRightToeBone() { return m_modelInstance.nBone_GetIndex("d_r_toe"); }
int CCharacter::getHeadBone() { return m_modelInstance.nBone_GetIndex("d_head"); }

// ---- Advancing, cinematics, look-at ----

void CCharacter::advanceAnimation(float dt) {
  if (m_modelInstance.bSync_IsSyncingAsSlave() || !(dt > 0.0f)) return;
  if (!(gGameBase && gGameBase->isHero(this))) m_lookatController.process(dt);
  m_modelInstance.process(dt);
  if (m_modelInstance.hasSkeleton()) m_modelInstance.advance(dt);
}

void CCharacter::beginCinematControl() { CCharacterBase::beginCinematControl(); }

void CCharacter::endCinematControl() {
  if (m_nDeadState != 0 && isEnabled() && m_poSoftBodySim) startSoftBodySim(nullptr, nullptr, -1);
  CCharacterBase::endCinematControl();
}

void CCharacter::onCinematApplied(bool bApplied) {
  CCharacterBase::onCinematApplied(bApplied);
  if (!*m_modelInstance.getModelName()) {
    const float r = m_fCapsuleRadius;
    const float h = m_fCapsuleHeight > 0.0f ? m_fCapsuleHeight : 6.0f;
    setBoundingBox(CBoundingBox3D(CVector(-r, 0.0f, -r), CVector(r, h, r)));
  } else {
    setBoundingBox(*m_modelInstance.getGoodBoundingBox());
  }
  processClothSim(gGameBase ? gGameBase->m_fDt : 0.0f);
}

CVector CCharacter::getLookAtPoint() {
  if (*m_modelInstance.getModelName()) return getEyeWPos();
  const CBoundingBox3D& box = m_localBounds;
  return m_vecWorldPosition + m_orientationMatrix.xformB2I((box.min + box.max) * 0.5f);
}

void CCharacter::addDebugAniToDisplayList(CDisplayList&) {}
