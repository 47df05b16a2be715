// A character's own paired-animation syncing: a slave copies its master's frame, fires
// the events it skipped and stands at the master's "sync" tag; and whether a character
// may be synced at all.
#include "anim/Skeleton.h"
#include "anim/SkeletalAnimation.h"
#include "core/math/XForm.h"
#include "game/actors/Character.h"
#include "physics/SoftBody.h"

namespace {

bool syncChannelInRange(const CGameModelInstance& model, int range) {
  return range >= 0 && *model.getModelName() && model.bAnimation_InRange(range, 0);
}

}  // namespace

float CCharacter::getCurrentFrame() const {
  return m_modelInstance.getChannelCount() > 0 ? m_modelInstance.getChannel(0).m_frame : 0.0f;
}

int CCharacter::resolveAnimationForSyncing(const char* name) {
  if (!name || !m_modelInstance.hasSkeleton()) return -1;
  return m_modelInstance.getSkeletonPtr()->findAnimationByName(name);
}

bool CCharacter::okToSyncMe() {
  if (m_poSyncMaster || m_poSyncSlave) return false;
  if (syncChannelInRange(m_modelInstance, m_anAniRange[eRangeMasterSync]) ||
      syncChannelInRange(m_modelInstance, m_anAniRange[eRangeSlaveSync]))
    return false;
  if (m_poSoftBodySim &&
      (m_poSoftBodySim->isSBSActive() || !m_poSoftBodySim->isSBSAtRest() || m_poSoftBodySim->isTweeningActive()))
    return false;
  return !isPlayingGetUpAni();
}

void CCharacter::syncAnimation(float dt) {
  if (!m_poSyncMaster) {
    // The end of syncing: what the start changed goes back, and the character stands up.
    setPhysicsMode(static_cast<EPhysicsMode>(m_eSyncSavedPhysicsMode));
    disableCharacterCollision(false);
    const CEulerAngles upright(0.0f, m_oOrientation.heading, 0.0f);
    setPosEulerAngles(nullptr, &upright);
    return;
  }
  CCharacter& master = *m_poSyncMaster;
  const float a = getCurrentFrame();
  const float b = master.getCurrentFrame();
  const int animation = m_modelInstance.nAnimation_GetAnimationIndexCurrent(0);
  if (animation >= 0) {
    m_modelInstance.bAnimation_PlayByIndex(animation, 0, true, 0.0f, b);
    if (const CSkeletalAnimation* anim = m_modelInstance.poAnimation_GetAnimationCurrent(0)) {
      for (int i = 0; i < anim->getEventCount(); ++i) {
        const SAnimationEvent& event = anim->getEvent(i);
        if (event.m_frame > a && event.m_frame <= b) animationEventHandler(&event);
      }
    }
  }
  CXForm tagToBody;
  if (master.getTagToBodyMatrix("sync", &tagToBody)) {
    CXForm masterToWorld;
    master.getLocalToWorld(masterToWorld);
    const CXForm tagToWorld = tagToBody * masterToWorld;
    const CVector position = tagToWorld.extractPos_L2P();
    const CEulerAngles angles = tagToWorld.extractPBH_L2P();
    setPosEulerAngles(&position, &angles);
  }
}
