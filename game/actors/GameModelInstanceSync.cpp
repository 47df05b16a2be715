// Paired animations: the master plays its animation freely; the slave follows the master's
// frame and is drawn from where it stood onto the master's "sync" tag during the lead-in
// (the frames before the master's "sync" range), then held on the tag while the range
// lasts.
#include "anim/SkeletalAnimation.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/Skeleton.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"

namespace {

const char* const kSyncName = "sync";

// Heading of a direction in the ground plane, in radians. Differences between two of these are
// passed through wrapPi by the callers, because the raw difference can exceed half a turn.
float syncHeadingOf(const CVector& direction) { return delta2Orient(direction).heading; }

// The skeleton's "sync" range id, 0 when it has none.
int syncRangeId(const CSkeleton* skeleton) { return skeleton ? skeleton->findRangeByName(kSyncName) : 0; }

// The actor's instance with a skeleton bound, or null.
CGameModelInstance* syncInstanceOf(CActor* actor) {
  CGameModelInstance* instance = actor ? actor->poGetGameModelInstance() : nullptr;
  return instance;
}

// The animation's index in the instance's skeleton, -1 for a null name or one it lacks.
int syncAnimationIndex(const CGameModelInstance* instance, const char* name) {
  // The skeleton test comes first because the next line dereferences getSkeletonPtr. The found
  // index is also checked against the animation count, so callers may take a result of 0 or more
  // as a valid index.
  if (!instance || !name || !instance->hasSkeleton()) return -1;
  const int index = instance->getSkeletonPtr()->findAnimationByName(name);
  return index >= 0 && index < instance->getSkeletonPtr()->getAnimationCount() ? index : -1;
}

// The first "sync" range record of the instance's animation, or null.
const SAnimationRange* syncRangeOfAnimation(const CGameModelInstance* instance, int animation) {
  const CSkeletalAnimation* anim = instance ? instance->poAnimation_GetAnimationByIndex(animation) : nullptr;
  if (!anim) return nullptr;
  const int id = syncRangeId(instance->getSkeletonPtr());
  // An id of 0 means the skeleton has no such range. A master animation without it can still be
  // paired, but fSync_GetAlignPercent then reports 1 and there is no lead-in.
  if (id <= 0) return nullptr;
  return instance->poAnimation_GetRangeByAnimationIndex(id, animation, 0);
}

}  // namespace

// Puts this half's flags and offsets back to rest without telling the partner or running
// callbacks, unlike vSync_Stop, which ends a running pair.
void CGameModelInstance::clearSyncState() {
  m_bSync_Syncing = false;
  m_bSync_Master = false;
  m_fSync_InitialDistance = 0.0f;
  m_fSync_InitialHeadingOffset = 0.0f;
  m_bSync_FaceSlave = false;
  m_bSync_RangeReached = false;
  m_nSync_SavedPriority = 0;
}

// ---- Partners -----------------------------------------------------------------------------

CActor* CGameModelInstance::poSync_GetMasterActor() const {
  // Null outside a sync, whatever the handle still holds. vSync_Stop and vSync_AbortSync depend on
  // this getter, so they must look the actors up while the flag is still set.
  if (!m_bSync_Syncing) return nullptr;
  return m_bSync_Master ? m_hActor_This.ptr() : m_hSync_Other.ptr();
}

CActor* CGameModelInstance::poSync_GetSlaveActor() const {
  if (!m_bSync_Syncing) return nullptr;
  return m_bSync_Master ? m_hSync_Other.ptr() : m_hActor_This.ptr();
}

CActor* CGameModelInstance::poSync_GetOtherActor() const { return m_bSync_Syncing ? m_hSync_Other.ptr() : nullptr; }

// Works from either half: the master returns itself, the slave goes through its partner handle.
// m_bSync_Syncing is not tested, and the result is null once the master actor is gone, so callers
// check it.
CGameModelInstance* CGameModelInstance::masterInstance() const {
  if (m_bSync_Master) return const_cast<CGameModelInstance*>(this);
  return syncInstanceOf(m_hSync_Other.ptr());
}

// The range belongs to whatever channel 0 of the master plays now, not to the animation given at
// the start, so it changes or turns null when the master switches animation.
const SAnimationRange* CGameModelInstance::masterSyncRange() const {
  const CGameModelInstance* master = masterInstance();
  if (!master || master->validChannel(0) < 0) return nullptr;
  return syncRangeOfAnimation(master, master->getChannel(0).m_animation);
}

CXForm CGameModelInstance::syncTagToWorld() const {
  CXForm world;
  world.identity();
  const CActor* actor = m_hActor_This.ptr();
  if (!actor) return world;
  CXForm bodyToWorld;
  bodyToWorld.setupLocalToParent(actor->getWorldPosition(), actor->getOrientationMatrix());
  CXForm tag;
  // The tag is relative to the body and the body to the world, so the tag goes first in the
  // product. Without a model or the tag, the body's own placement is used and the slave is drawn
  // to the master's origin.
  if (getModelPtr() && getTagToBodyMatrix(kSyncName, &tag, nullptr, -1)) return tag * bodyToWorld;
  return bodyToWorld;
}

// ---- Starting -----------------------------------------------------------------------------

bool CGameModelInstance::bSync_Start(CActor* poActorA, CActor* poActorB, const char* szAnimationA,
                                     const char* szAnimationB, bool bFaceSlave) {
  // All checks run before anything is changed, so a refused start leaves both actors, and any sync
  // they are in, untouched. These copies serve the log calls, where a null must not reach %s; the
  // lookups below get the original pointers.
  const char* nameA = szAnimationA ? szAnimationA : "";
  const char* nameB = szAnimationB ? szAnimationB : "";
  if (!poActorA) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "CGameModelInstance::bSync_Start(%s, %s): poActorA NULL\n", nameA, nameB);
    return false;
  }
  if (!poActorB) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "CGameModelInstance::bSync_Start(%s, %s): poActorB NULL\n", nameA, nameB);
    return false;
  }
  CGameModelInstance* instanceA = syncInstanceOf(poActorA);
  CGameModelInstance* instanceB = syncInstanceOf(poActorB);
  if (!instanceA) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bSync_Start(%s, %s): actor A model NULL\n",
            poActorA->getName(), nameA, nameB);
    return false;
  }
  if (!instanceB) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bSync_Start(%s, %s): actor B model NULL\n",
            poActorB->getName(), nameA, nameB);
    return false;
  }
  const int animationA = syncAnimationIndex(instanceA, szAnimationA);
  if (animationA < 0) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bSync_Start(%s, %s): invalid animation A\n",
            poActorA->getName(), nameA, nameB);
    return false;
  }
  const int animationB = syncAnimationIndex(instanceB, szAnimationB);
  if (animationB < 0) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bSync_Start(%s, %s): invalid animation B\n",
            poActorB->getName(), nameA, nameB);
    return false;
  }
  // One instance cannot be both halves of a pair.
  if (instanceA == instanceB) return false;

  // The master is the side whose animation has the range, with A winning when both or neither have
  // it. If only B's animation has it, both operands are false, so B leads and A follows.
  const bool bMasterIsA = syncRangeOfAnimation(instanceA, animationA) || !syncRangeOfAnimation(instanceB, animationB);
  CActor* master = bMasterIsA ? poActorA : poActorB;
  CActor* slave = bMasterIsA ? poActorB : poActorA;
  CGameModelInstance* masterInstance = bMasterIsA ? instanceA : instanceB;
  CGameModelInstance* slaveInstance = bMasterIsA ? instanceB : instanceA;
  if (!master->bSync_CanStartAsMaster() || !slave->bSync_CanStartAsSlave()) return false;

  // Earlier pairs are ended first, so their priorities are restored and their callbacks run before
  // new state is written. If the two are already paired with each other, the first stop ends both
  // halves and the second test fails.
  if (masterInstance->bSync_IsSyncing()) masterInstance->vSync_Stop();
  if (slaveInstance->bSync_IsSyncing()) slaveInstance->vSync_Stop();
  // The master must start first: the slave's start measures its distance through the master's
  // instance and reads m_bSync_FaceSlave from it.
  masterInstance->vSync_StartAsMaster(slave, bMasterIsA ? animationA : animationB, bFaceSlave);
  slaveInstance->vSync_StartAsSlave(master, bMasterIsA ? animationB : animationA);
  return true;
}

void CGameModelInstance::vSync_StartAsMaster(CActor* poSlave, int nAnimation, bool bFaceSlave) {
  m_bSync_Syncing = true;
  m_bSync_Master = true;
  m_hSync_Other = poSlave;
  m_bSync_FaceSlave = bFaceSlave;
  m_bSync_RangeReached = false;
  m_fSync_InitialHeadingOffset = 0.0f;

  CActor* actor = m_hActor_This.ptr();
  const SAnimationRange* range = syncRangeOfAnimation(this, nAnimation);
  CXForm tag;
  // The offset is the angle, seen from the master, between the tag at the range's first frame and
  // the slave: a slave at 30 degrees and a tag at 10 give 20. vSync_ProcessAsMaster unwinds it
  // over the lead-in. If an input is missing it stays at the 0 set above.
  if (actor && poSlave && range &&
      getTagToBodyMatrixForAnimation(kSyncName, &tag, nAnimation, range->m_start, false, &getVarContext())) {
    CXForm bodyToWorld;
    bodyToWorld.setupLocalToParent(actor->getWorldPosition(), actor->getOrientationMatrix());
    const CVector master = actor->getWorldPosition();
    const CVector tagWorld = (tag * bodyToWorld).extractTrans();
    m_fSync_InitialHeadingOffset =
        wrapPi(syncHeadingOf(poSlave->getWorldPosition() - master) - syncHeadingOf(tagWorld - master));
  }
  bAnimation_PlayByIndex(nAnimation, 0, true, 0.0f, 0.0f, 1.0f, -1);
  if (actor) actor->vSync_StartAsMaster();
}

void CGameModelInstance::vSync_StartAsSlave(CActor* poMaster, int nAnimation) {
  m_bSync_Syncing = true;
  m_bSync_Master = false;
  m_hSync_Other = poMaster;
  m_bSync_FaceSlave = true;
  m_bSync_RangeReached = false;

  CActor* actor = m_hActor_This.ptr();
  CVector desired;
  CEulerAngles desiredAngles(0.0f, 0.0f, 0.0f);
  vSync_GetTagInfoDesired(desired, desiredAngles);
  if (actor) {
    // What the slave still has to close at the start. With a desired heading of 90 degrees and a
    // current one of 60 the offset is 30; vSync_ProcessAsSlave subtracts a shrinking share of it,
    // so the slave begins at 60 and ends at 90.
    m_fSync_InitialDistance = (actor->getWorldPosition() - desired).length();
    m_fSync_InitialHeadingOffset = wrapPi(desiredAngles.heading - actor->getOrientation().heading);
  }
  bAnimation_PlayByIndex(nAnimation, 0, true, 0.0f, 0.0f, 1.0f, -1);
  if (actor) {
    // Saved before it is overwritten, and given back by vSync_Stop. bSync_Start ends an earlier
    // sync first, so this holds the actor's own priority and not one set by a previous pair.
    m_nSync_SavedPriority = actor->getProcessPriority();
    // Behind the master in every frame, so it reads the master's frame after its step.
    actor->setProcessPriority((poMaster ? poMaster->getProcessPriority() : m_nSync_SavedPriority) + 1);
    actor->vSync_StartAsSlave();
  }
}

// ---- Tag placements -----------------------------------------------------------------------

void CGameModelInstance::vSync_GetTagInfoCurrent(CVector& pos, CEulerAngles& angles) const {
  // Without a master model or actor the slave's own placement is returned, which makes it stay
  // where it is. If there is no slave either, the outputs keep the caller's values, so callers
  // pass in zeroed angles.
  const CGameModelInstance* master = masterInstance();
  if (master && master->getModelPtr() && master->m_hActor_This.ptr()) {
    const CXForm world = master->syncTagToWorld();
    pos = world.extractTrans();
    angles = world.extractPBH_L2P();
    return;
  }
  if (master && master->getModelPtr())
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bTag_GetTagToWorldMatrix(%s): m_hActor_This NULL\n", "",
            kSyncName);
  if (const CActor* slave = poSync_GetSlaveActor()) {
    pos = slave->getWorldPosition();
    angles = slave->getOrientation();
  }
}

// With face-slave on, swings the tag's placement about the master onto the line to the slave,
// keeping the tag's distance. A tag 3 units out at heading 0 and a slave 5 units out at 90 degrees
// give a point 3 units out at 90, with 90 added to the heading. Otherwise the current placement is
// the result.
void CGameModelInstance::vSync_GetTagInfoDesired(CVector& pos, CEulerAngles& angles) const {
  vSync_GetTagInfoCurrent(pos, angles);
  const CGameModelInstance* master = masterInstance();
  if (!master || !master->m_bSync_FaceSlave || !master->getModelPtr()) return;
  const CActor* masterActor = master->m_hActor_This.ptr();
  const CActor* slaveActor = poSync_GetSlaveActor();
  if (!masterActor) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bGetTagPos(%s): m_hActor_This NULL\n", "", kSyncName);
    return;
  }
  if (!slaveActor) return;
  const CVector tag = master->syncTagToWorld().extractTrans();
  const CVector m = masterActor->getWorldPosition();
  CVector toSlave = slaveActor->getWorldPosition() - m;
  const float r = (tag - m).length();
  const float turn = wrapPi(syncHeadingOf(toSlave) - syncHeadingOf(tag - m));
  toSlave.normalize();
  pos = m + toSlave * r;
  angles.heading += turn;
}

bool CGameModelInstance::bSync_GetSyncTagToBodyMatrixAtFrame(CXForm& out, float frame) const {
  out.identity();
  const CSkeletalAnimation* anim = channelAnimation(0);
  if (!anim || !getModelPtr()) return false;
  const float end = anim->getEndFrame();
  // The upper bound is applied first, so 0 wins if the end frame were negative.
  if (frame > end) frame = end;
  if (frame < 0.0f) frame = 0.0f;
  if (getTagToBodyMatrixForAnimation(kSyncName, &out, getChannel(0).m_animation, frame, false, &getVarContext()))
    return true;
  // On failure the caller gets the identity, whatever the lookup wrote into the matrix.
  out.identity();
  return false;
}

// ---- Queries ------------------------------------------------------------------------------

float CGameModelInstance::fSync_GetAlignPercent() const {
  // Once the range is reached the lead-in is finished, even if the frame later moves elsewhere.
  if (m_bSync_RangeReached) return 1.0f;
  const SAnimationRange* range = masterSyncRange();
  if (!range || range->m_start <= 0.0f) return 1.0f;
  const float frame = channelFrame(0);
  if (frame <= 0.0f) return 0.0f;
  // The share of the lead-in already played: frame 5 with a range starting at 20 gives 0.25. The
  // returns above keep a start of 0 out of this division. A slave can use its own frame here
  // because vSync_ProcessAsSlave has copied the master's into it.
  const float percent = frame / range->m_start;
  return percent < 1.0f ? percent : 1.0f;
}

bool CGameModelInstance::bSync_RangeOver() const {
  // A range not yet reached cannot be over. After that, a lost master or range counts as over, so
  // the slave is let go. A frame before the start counts too, which covers a master whose
  // animation has gone back to its beginning.
  if (!m_bSync_RangeReached) return false;
  const CGameModelInstance* master = masterInstance();
  if (!poSync_GetMasterActor() || !master) return true;
  const SAnimationRange* range = masterSyncRange();
  if (!range) return true;
  const float frame = master->channelFrame(0);
  return frame < range->m_start || frame > range->m_end;
}

bool CGameModelInstance::bSync_CouldBeMaster(CActor* poActor, const char* szAnimation) {
  const CGameModelInstance* instance = syncInstanceOf(poActor);
  const int animation = syncAnimationIndex(instance, szAnimation);
  // An index of 0 or more implies a non-null actor, so the last call in the chain can dereference
  // poActor.
  return animation >= 0 && syncRangeOfAnimation(instance, animation) && poActor->bSync_CanStartAsMaster();
}

CActor* CGameModelInstance::poSync_DetermineMasterActor(CActor* poActorA, CActor* poActorB, const char* szAnimationA,
                                                        const char* szAnimationB) {
  // A is preferred when both qualify. Unlike bSync_Start, which falls back to A, this gives null
  // when neither side has both the range and the actor's permission.
  if (bSync_CouldBeMaster(poActorA, szAnimationA)) return poActorA;
  if (bSync_CouldBeMaster(poActorB, szAnimationB)) return poActorB;
  return nullptr;
}

// ---- Frames -------------------------------------------------------------------------------

void CGameModelInstance::vSync_ProcessAsMaster(float) {
  CActor* actor = m_hActor_This.ptr();
  if (!actor) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::vSync_ProcessAsMaster: m_hActor_This NULL\n", "");
    return;
  }
  CActor* slave = m_hSync_Other.ptr();
  if (!slave) {
    vSync_Stop();
    return;
  }
  if (m_bSync_RangeReached) return;
  const SAnimationRange* range = masterSyncRange();
  const float frame = channelFrame(0);
  // Without a range the pair counts as locked at once. The slave's flag is set directly, so the
  // slave, which runs after the master, uses the current tag in this same frame. Control then
  // falls through for a last turn with an align of 1.
  if (!range || (range->m_start <= frame && frame <= range->m_end)) {
    m_bSync_RangeReached = true;
    if (CGameModelInstance* slaveInstance = syncInstanceOf(slave)) slaveInstance->m_bSync_RangeReached = true;
  }
  if (!m_bSync_FaceSlave) return;

  const CVector m = actor->getWorldPosition();
  const CVector tag = syncTagToWorld().extractTrans();
  CVector desired;
  CEulerAngles desiredAngles(0.0f, 0.0f, 0.0f);
  vSync_GetTagInfoDesired(desired, desiredAngles);
  const float align = fSync_GetAlignPercent();
  // The tag's bearing relative to the master's own heading. With the master at 0, the tag at 10
  // and the slave at 30 degrees, the offset is 20: align 0 gives 30 - 10 - 20 = 0, the heading it
  // had, and align 1 gives 20, which points the tag at the slave.
  const float relative = wrapPi(syncHeadingOf(tag - m) - actor->getOrientation().heading);
  const float heading = syncHeadingOf(desired - m) - relative - (1.0f - align) * m_fSync_InitialHeadingOffset;
  actor->warpToEulerAngles(m, CEulerAngles(0.0f, heading, 0.0f));
}

void CGameModelInstance::vSync_ProcessAsSlave(float) {
  CActor* actor = m_hActor_This.ptr();
  if (!actor) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::vSync_ProcessAsSlave: m_hActor_This NULL\n", "");
    return;
  }
  const CGameModelInstance* master = masterInstance();
  if (!m_hSync_Other.ptr() || !master) {
    // The partners are notified first, since vSync_Stop clears the state through which
    // vSync_AbortSync finds them.
    vSync_AbortSync();
    vSync_Stop();
    return;
  }
  const float masterFrame = master->channelFrame(0);
  const float endFrame = fAnimation_GetEndFrameCurrent(0);
  const CSkeletalAnimation* anim = channelAnimation(0);
  if (anim) {
    CBlendChannel& channel = getChannel(0);
    const float previous = channel.m_frame;
    // The slave has no playback of its own: it shows the master's frame, held at its own last
    // frame. The tween blend is zeroed so that an older pose is not mixed in.
    const float target = masterFrame < endFrame ? masterFrame : endFrame;
    channel.m_frame = target;
    channel.m_tweenBlend = 0.0f;
    int next = 0;
    while (next < anim->getEventCount() && anim->getEvent(next).m_frame <= target) ++next;
    channel.m_nextEvent = next;
    // The slave's own signals still fire although its frames are set from outside.
    for (int i = 0; i < anim->getEventCount(); ++i) {
      // Open at the old frame and closed at the new one, so an event fires once: going from 4 to 6
      // fires those at 5 and 6, not the one at 4. This comes before the stop checks below, so the
      // last signals still go out.
      const SAnimationEvent& event = anim->getEvent(i);
      if (event.m_frame > previous && event.m_frame <= masterFrame) actor->animationEventHandler(&event);
    }
  }
  if (masterFrame > endFrame) {
    vSync_Stop();
    return;
  }
  if (m_bSync_RangeReached && bSync_RangeOver()) {
    vSync_Stop();
    return;
  }
  CVector target;
  CEulerAngles targetAngles(0.0f, 0.0f, 0.0f);
  if (m_bSync_RangeReached)
    vSync_GetTagInfoCurrent(target, targetAngles);
  else
    vSync_GetTagInfoDesired(target, targetAngles);
  // The share still to close. With 4 units at the start and an align of 0.75, vecGoTowards is
  // given the target and a distance of 1. The heading lags by the same share, and at align 1 both
  // terms vanish and the slave sits on the tag.
  const float k = 1.0f - fSync_GetAlignPercent();
  const CVector position = CActor::vecGoTowards(target, actor->getWorldPosition(), k * m_fSync_InitialDistance, nullptr);
  targetAngles.heading -= k * m_fSync_InitialHeadingOffset;
  actor->warpToEulerAngles(position, targetAngles);
}

// ---- Ending -------------------------------------------------------------------------------

void CGameModelInstance::vSync_Stop() {
  // Both actors are taken before a flag changes, because the getters return null once this half
  // has stopped syncing.
  CActor* master = poSync_GetMasterActor();
  CActor* slave = poSync_GetSlaveActor();
  if (CGameModelInstance* instance = syncInstanceOf(master)) {
    if (instance->m_bSync_Syncing) {
      // The flags go down before the callback, so a callback that stops the sync again finds
      // nothing left to end on this half.
      instance->m_bSync_Syncing = false;
      instance->m_bSync_Master = false;
      instance->m_hSync_Other = nullptr;
      master->vSync_StopAsMaster();
    }
  }
  if (CGameModelInstance* instance = syncInstanceOf(slave)) {
    if (instance->m_bSync_Syncing) {
      instance->m_bSync_Syncing = false;
      instance->m_hSync_Other = nullptr;
      slave->setProcessPriority(instance->m_nSync_SavedPriority);
      // The slave took over the tag's pitch and bank while it was held; it keeps its heading and
      // stands upright again.
      const CEulerAngles upright(0.0f, slave->getOrientation().heading, 0.0f);
      slave->setPosEulerAngles(nullptr, &upright);
      slave->vSync_StopAsSlave();
    }
  }
  // A partner already gone leaves this instance's half to end here.
  m_bSync_Syncing = false;
  m_bSync_Master = false;
  m_hSync_Other = nullptr;
}

// Only notifies. The pair is still running afterwards, so the caller follows with vSync_Stop.
void CGameModelInstance::vSync_AbortSync() {
  if (CActor* master = poSync_GetMasterActor()) master->vSync_Aborted();
  if (CActor* slave = poSync_GetSlaveActor()) slave->vSync_Aborted();
}
