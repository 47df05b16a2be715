// What a combat character's animation signals mean in combat, the splash of its footsteps
// in water, its voice-over, its side of a paired animation (with the master's capsule that
// keeps the world out from between the pair) and the knock-back that flies it to a point.
#include "game/actors/BCCharacter.h"

#include "anim/Skeleton.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/UserDataList.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "core/math/XForm.h"
#include "framework/EditorTools.h"
#include "game/ai/AICharacter.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/OverlayGlobals.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstdio>

namespace {

const char kSignalsCharacterChannel[] = "character";
const char kSignalsGeneralChannel[] = "general";
const char kSignalsSoundChannel[] = "sound";
const char kSignalsSplashEffect[] = "Characters\\Harvik\\Splash.lxa";

// The combat signal ids.
enum {
  kSignal700 = 700,
  kSignalMeleeRightHand = 810,
  kSignalMeleeLeftHand = 811,
  kSignalMeleeRightFoot = 812,
  kSignalMeleeLeftFoot = 813,
  kSignalMeleeBody = 814,
  kSignalKnockBackLanding = 816,
  kSignalAwarenessSound = 818,
  kSignalThrow = 850,
  kSignalVoiceOver = 862,
  kSignalTurnRateValue = 869,
  // These ids run without a gap, so an id minus kSignalTurnRateFirst is its index in
  // kSignalTurnRates. A new id in the range needs a new rate at the same place in the table.
  kSignalTurnRateFirst = 870,
  kSignalTurnRateLast = 882,
};

// The turn-rate scales of the keyed signals 870 to 882.
const float kSignalTurnRates[kSignalTurnRateLast - kSignalTurnRateFirst + 1] = {
    0.0f, 0.1f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.75f, 0.8f, 0.9f, 1.0f};

const int kSplashGroundType = 26;
const int kFootstepBoneLimit = 200;
const float kKnockBackHalfGravity = 16.0f;  // half of 32 ft/s²
const int kKnockBackDebugDetail = 4;
const float kSyncGeomMinRadius = 1.5f;
const float kSyncGeomGrowSpeed = 20.0f;
const float kSyncWallPush = -20.0f;
const int kSyncGeomMaterial = 9;

// An item stored without a name carries the hash of the empty name.
bool bSignalsUnnamed(const CUserDataItem& item) {
  static const uint32_t kUnnamedHash = computeStringHashIgnoreCase("", 0);
  return item.m_nNameHash == kUnnamedHash;
}

}  // namespace

// ---- Signals ----------------------------------------------------------------------------------

void CBCCharacter::processAnimationSignal(const SAnimationEvent* event) {
  // A null event, or one whose m_kind is not 0, is dropped before m_index is read as a signal id,
  // and the base class does not see it either.
  if (!event || event->m_kind != 0) return;
  const int id = event->m_index;
  switch (id) {
    case kSignal700: m_bSignal700 = true; return;
    case kSignalMeleeRightHand: vMelee(eWeaponLocation_RightHand); return;
    case kSignalMeleeLeftHand: vMelee(eWeaponLocation_LeftHand); return;
    case kSignalMeleeRightFoot: vMelee(eWeaponLocation_RightFoot); return;
    case kSignalMeleeLeftFoot: vMelee(eWeaponLocation_LeftFoot); return;
    case kSignalMeleeBody: {
      // vMelee runs before the bone lookup, so a model without the bone still gets this call and
      // loses only the damage that starts from the hand.
      vMelee(eWeaponLocation_Body);
      const CSkeleton* skeleton = m_modelInstance.hasSkeleton() ? m_modelInstance.getSkeletonPtr() : nullptr;
      const int bone = skeleton ? skeleton->findBoneByName("d_r_hand") : -1;
      // A model without the hand bone has nowhere to strike from.
      if (bone < 0)
        REDTEXT(kSignalsCharacterChannel, "CBCCharacter::processAnimationSignal: %s has no bone d_r_hand\n", getName());
      else
        vDoMeleeDamage(bone, nullptr, m_fMeleeRadius, true);
      return;
    }
    case kSignalAwarenessSound: vAwareness_ProcessAnimationSignal_Sound(event); return;
    case kSignalThrow: bProcessEvent(E_THROW, nullptr); return;
    case kSignalVoiceOver: vVoiceOver_ProcessSignal(event); return;
    case kSignalTurnRateValue:
      // A character with a melee target keeps its current turn-rate scale. The keyed signals below
      // follow the same rule.
      if (!m_poMeleeTarget) event->m_userData.getFloat("value", &m_fTurnRateScale);
      return;
    default: break;
  }
  // The range check keeps the table index within 0 to 12. Signal 873, for example, gives index 3
  // and a scale of 0.25.
  if (id >= kSignalTurnRateFirst && id <= kSignalTurnRateLast) {
    if (!m_poMeleeTarget) m_fTurnRateScale = kSignalTurnRates[id - kSignalTurnRateFirst];
    return;
  }
  // Only ids not handled above reach the base class, because each handled case returns first.
  CCharacter::processAnimationSignal(event);
}

bool CBCCharacter::playFootstep(int signal, int bone) {
  int splashBone = bone;
  // The unsigned comparison rejects negative bones as well as those from 200 up, since -1 becomes
  // a very large number. Only the splash falls back to bone 0; the base class still receives the
  // bone as it was passed.
  if (static_cast<unsigned int>(bone) >= static_cast<unsigned int>(kFootstepBoneLimit)) {
    REDTEXT(kSignalsCharacterChannel, "CBCCharacter::playFootstep: bone %d OOB\n", bone);
    splashBone = 0;
  }
  if (getGroundTypeForFootstepSfx() == kSplashGroundType && *m_modelInstance.getModelName())
    vVFXPlayAndForget(kSignalsSplashEffect, m_modelInstance.vecBone_GetPos(splashBone),
                      m_modelInstance.oBone_GetOrient(splashBone, CGameModelInstance::eAxisPBH));
  return CCharacter::playFootstep(signal, bone);
}

// ---- Voice-over -------------------------------------------------------------------------------

bool CBCCharacter::bVoiceOver_Cache(SVoiceOver* paoVoiceOver, int nCount, String& error, CStrList& warnings) {
  if (!paoVoiceOver) {
    error = "CBCCharacter::bVoiceOver_Cache: paoVoiceOver NULL\n";
    return false;
  }
  // Loading stops at the first bad row. Rows before it keep their loaded sounds, and rows after it
  // are not touched. A count of zero succeeds without doing anything.
  for (int i = 0; i < nCount; ++i) {
    SVoiceOver& row = paoVoiceOver[i];
    // The old sound is released before the row is checked, so a row that fails does not keep a
    // sound from an earlier load.
    row.hSound.release();
    if (static_cast<uint32_t>(row.eVoiceOver) >= static_cast<uint32_t>(eVoiceOver_Count)) {
      error.printf("CBCCharacter::bVoiceOver_Cache: index %d enum OOB (%d)\n", i, static_cast<int>(row.eVoiceOver));
      return false;
    }
    if (!row.szSoundName || !*row.szSoundName) {
      error.printf("CBCCharacter::bVoiceOver_Cache: index %d name NULL\n", i);
      return false;
    }
    if (!row.hSound.cache(row.szSoundName, true)) {
      error.printf("CBCCharacter::bVoiceOver_Cache: index %d failed caching\n", i);
      return false;
    }
  }
  return true;
}

void CBCCharacter::vVoiceOver_Play(EVoiceOver eVoiceOver) {
  if (static_cast<uint32_t>(eVoiceOver) >= static_cast<uint32_t>(eVoiceOver_Count)) {
    REDTEXT(kSignalsCharacterChannel, "CBCCharacter::nVoiceOver_GetIndex(%d): eVoiceOver OOB\n",
            static_cast<int>(eVoiceOver));
    return;
  }
  if (!m_paoVoiceOver) return;
  const SVoiceOver* row = nullptr;
  // The first usable row for the line wins. A row with no chance or no loaded sound is passed
  // over, so a later row for the same line can take its place.
  for (int i = 0; i < m_nVoiceOverCount && !row; ++i) {
    const SVoiceOver& candidate = m_paoVoiceOver[i];
    if (candidate.eVoiceOver == eVoiceOver && candidate.fChance > 0.0f && candidate.hSound) row = &candidate;
  }
  if (!row) return;
  // There is one draw, for the row that was found. When it fails nothing plays, and no later row
  // for the same line is tried.
  if (fRandUnit() < row->fChance) vSoundKillAndPlay(m_hVoiceOverSound, row->hSound);
}

void CBCCharacter::vVoiceOver_ProcessSignal(const SAnimationEvent* poAnimationEvent) {
  if (!poAnimationEvent || poAnimationEvent->m_kind != 0) return;
  const CUserDataList& data = poAnimationEvent->m_userData;
  int count = 0;
  // The choice takes two passes: this one counts the unnamed items, which are the candidate lines,
  // and the second walks to the one drawn. Named items are parameters of the signal and must be
  // skipped in both passes, or the count and the pick would disagree.
  for (int i = 0; i < data.n(); ++i) {
    if (!bSignalsUnnamed(data[i])) continue;
    // An empty line among the candidates silences the whole signal.
    if (data[i].getAsString().isEmpty()) return;
    ++count;
  }
  // This check has to come before the draw, which takes a remainder by count and would otherwise
  // divide by zero.
  if (count == 0) {
    REDTEXT(kSignalsSoundChannel, "%s:CBCCharacter::vVoiceOver_ProcessSignal: no VO strings", getName());
    return;
  }
  // The pick is a position among the unnamed items, not an index into data. With three candidates,
  // a draw of 7 gives 7 % 3 = 1, the second unnamed item.
  const int pick = static_cast<int>(randomDraw() % static_cast<uint32_t>(count));
  int seen = 0;
  const CUserDataItem* chosen = nullptr;
  for (int i = 0; i < data.n() && !chosen; ++i) {
    if (!bSignalsUnnamed(data[i])) continue;
    if (seen++ == pick) chosen = &data[i];
  }
  if (!chosen) {
    REDTEXT(kSignalsSoundChannel, "%s:CBCCharacter::vVoiceOver_ProcessSignal: failed to choose random VO", getName());
    return;
  }
  const FastString line = chosen->getAsString();
  if (line.isEmpty()) return;
  const CDialogDatabaseEntry* entry = OstrelVirtualMachine::findDialogEntryByTag(line);
  if (!entry) {
    REDTEXT(kSignalsSoundChannel, "%s:CBCCharacter::vVoiceOver_ProcessSignal: invalid entry '%s'", getName(),
            static_cast<const char*>(line));
    return;
  }
  int icon = 0;
  int always = 0;
  data.getInt("icon", &icon);
  data.getInt("always", &always);
  addSubtitleWithAudio(icon, entry, this, always != 0, 0.0f, 0);
}

// ---- Paired animations ------------------------------------------------------------------------

void CBCCharacter::vSync_StartAsSlave() {
  // The mode must be saved before it is changed to locked, because vSync_StopAsSlave restores it
  // from here. Each start therefore needs its stop before the next start, or the locked mode
  // itself would be saved.
  m_eSavedPhysicsMode = m_ePhysicsMode;
  setPhysicsMode(ePhysicsLocked);
  disableCharacterCollision(true);
  if (m_poBody) BodyDisable(m_poBody);
}

void CBCCharacter::vSync_StopAsSlave() {
  setPhysicsMode(static_cast<EPhysicsMode>(m_eSavedPhysicsMode));
  disableCharacterCollision(false);
}

void CBCCharacter::vSync_StartAsMaster() {
  // The cast gives null when there is no other actor or it is not a CCharacter. No capsule is made
  // then, and vMasterSyncGeomUpdate does nothing.
  m_poSyncPartner = dynamic_cast<CCharacter*>(m_modelInstance.poSync_GetOtherActor());
  if (m_poSyncPartner) vCreateMasterSyncGeom();
}

void CBCCharacter::vSync_StopAsMaster() {
  m_poSyncPartner = nullptr;
  destroyMasterSyncGeom();
}

void CBCCharacter::vCreateMasterSyncGeom() {
  // An existing capsule is kept, so a repeated call does not create a second one.
  if (m_poMasterSyncGeom || !m_poSyncPartner || !gPhysics || !gPhysics->m_poSpace) return;
  // The radius never falls below 1.5: a partner of radius 1 still gets 1.5. The length starts at
  // the master's own radius, and vMasterSyncGeomUpdate stretches it towards the partner.
  const float radius = std::fmax(m_poSyncPartner->getCollisionRadius(), kSyncGeomMinRadius);
  m_poMasterSyncGeom = CreateCapsule(gPhysics->m_poSpace, radius, getCollisionRadius());
  if (const dxGeom* shape = m_apGeom[0]) {
    // The capsule's category comes from the collide bits of the character's first geom, not from
    // that geom's own category.
    GeomSetCategoryBits(m_poMasterSyncGeom, GeomGetCollideBits(shape));
  } else {
    REDTEXT(kSignalsCharacterChannel, "CBCCharacter::vCreateMasterSyncGeom: geom NULL\n");
    GeomSetCategoryBits(m_poMasterSyncGeom, 0);
  }
  GeomSetMaterial(m_poMasterSyncGeom, static_cast<EGeomMaterial>(kSyncGeomMaterial));
  // Hits on the capsule are the hero's whenever he is one of the pair.
  CActor* owner = this;
  CActor* master = m_modelInstance.poSync_GetMasterActor();
  CActor* slave = m_modelInstance.poSync_GetSlaveActor();
  if (dynamic_cast<CHarvik*>(master))
    owner = master;
  else if (dynamic_cast<CHarvik*>(slave))
    owner = slave;
  GeomSetActor(m_poMasterSyncGeom, owner);
  // The transform lets the capsule sit at an offset from the body. vMasterSyncGeomUpdate sets its
  // rotation and position in the body's space.
  GeomCreateTransform(m_poMasterSyncGeom, nullptr, nullptr);
  if (m_poBody) GeomSetBody(m_poMasterSyncGeom, m_poBody);
}

void CBCCharacter::vMasterSyncGeomUpdate(float dt) {
  if (!m_poMasterSyncGeom || !m_poSyncPartner) return;
  const CVector position = getWorldPosition();
  CVector kept = position;
  const CBlendChannel* channel = m_modelInstance.poAnimation_GetBlendChannel(0);
  const float frame = channel ? channel->m_frame : 0.0f;
  CXForm predicted;
  CEulerAngles angles = getOrientation();
  angles.heading += quat2euler_L2P(m_modelInstance.m_canceledRotation).heading;
  // The partner is placed relative to where the master is about to be: the pending animation
  // movement is turned into world space and added to the position, and the pending heading is
  // added to the angles.
  predicted.setupLocalToParent(position + getOrientationMatrix().xformB2I(m_modelInstance.m_canceledMovement), angles);
  // The partner's position is worked out one and two frames ahead, and the one farther from the
  // master is kept. At distances of 3 and 4, the second is used. A frame without a sync tag is
  // skipped; if neither gives a position away from the master, the capsule stays as it was.
  for (int ahead = 1; ahead <= 2; ++ahead) {
    CXForm tagToBody;
    if (!m_modelInstance.bSync_GetSyncTagToBodyMatrixAtFrame(tagToBody, frame + static_cast<float>(ahead))) continue;
    const CVector partner = (tagToBody * predicted).extractTrans();
    if ((partner - position).lengthSq() > (kept - position).lengthSq()) kept = partner;
  }
  const CVector d = kept - position;
  if (d.lengthSq() == 0.0f) return;

  const float partnerRadius = m_poSyncPartner->getCollisionRadius();
  float radius = 0.0f;
  float length = 0.0f;
  GeomCapsuleGetParams(m_poMasterSyncGeom, &radius, &length);
  // Adding the partner's radius makes the capsule reach past the partner's centre. The length then
  // changes at a limited speed: from 2 towards 4 + 1 = 5, a step of 0.05 s allows 20 * 0.05 = 1,
  // giving 3.
  const float target = std::fmax(d.length() + partnerRadius, partnerRadius);
  length = fGoTowards(length, target, kSyncGeomGrowSpeed * dt);
  GeomCapsuleSetParams(m_poMasterSyncGeom, radius, length);

  // The height difference is dropped so that the capsule lies level, and the direction is taken
  // into body space because the transform is relative to the body.
  CVector direction = getOrientationMatrix().xformI2B(CVector(d.x, 0.0f, d.z));
  direction.normalize();
  CMatrix rotation;
  rotation.identity();
  // With the partner straight above or below there is no horizontal direction to look in, so the
  // identity rotation stays.
  if (direction.x * direction.x + direction.z * direction.z >= 0.0001f * 0.0001f)
    rotation.setupToLookInDirection(direction);
  float R[12];
  matrixToBodyRotation(rotation, R);
  GeomSetTransformRotation(m_poMasterSyncGeom, R);
  // Shifting the centre by half the length keeps one end at the master while the other reaches for
  // the partner. A length of 5 puts the centre 2.5 away.
  const CVector offset = direction * (0.5f * length);
  GeomSetTransformPosition(m_poMasterSyncGeom, offset.x, offset.y, offset.z);

  // A wall between the pair pushes the master back.
  const CVector from = getBoundsCenter();
  // The sweep runs level at the height of the master's bounds centre. Both partners and other
  // characters are ignored below, so that neither member of the pair counts as the wall.
  const CVector sweep = CVector(kept.x, from.y, kept.z) - from;
  CScratchCollisionInfo query;
  query->setDefaults();
  query->m_nPurpose = 0;
  query->ignoreActorType("CCharacter");
  query->ignoreActorAndChildren(this);
  query->ignoreActorAndChildren(m_poSyncPartner);
  query->setupMovingSphere(from, 1.0f, sweep);
  if (gPortalSet.collisionDetection(*query) && query->getResultCount() > 0) {
    // The push grows with the part of the sweep that is blocked, and the negative constant turns
    // it away from the wall. A sweep of 4 hit at 0.25 gives 4 * 0.75 * -20 = -60.
    const CVector push = sweep * ((1.0f - query->m_fT) * kSyncWallPush);
    m_vecExtraVelocity += push;
    // In locked mode the push is also applied directly as a displacement, velocity times dt.
    if (m_ePhysicsMode == ePhysicsLocked) m_vecWorldDisp += push * dt;
  }
}

// ---- Knock-back to a point --------------------------------------------------------------------

void CBCCharacter::vSetKnockBackAnim(const char* szAnimation) {
  // The name is kept in the character: a script's string does not outlive the call.
  if (!szAnimation) {
    m_szKnockBackAnim = nullptr;
    return;
  }
  // A name longer than the buffer is cut off, but the result is always terminated.
  snprintf(m_acKnockBackAnim, sizeof m_acKnockBackAnim, "%s", szAnimation);
  m_szKnockBackAnim = m_acKnockBackAnim;
}

void CBCCharacter::vKnockBackToPointWithAnim(CActor* poTarget, const char* szAnimation) {
  if (!poTarget) {
    REDTEXT(kSignalsGeneralChannel, "CBCCharacter::vKnockBackToPointWithAnim() NULL actor!");
    return;
  }
  const CSkeleton* skeleton = m_modelInstance.hasSkeleton() ? m_modelInstance.getSkeletonPtr() : nullptr;
  // The animation is checked before anything is stored, so a rejected call leaves the previous
  // point and name in place.
  if (!szAnimation || !skeleton || skeleton->findAnimationByName(szAnimation) < 0) {
    REDTEXT(kSignalsGeneralChannel, "CBCCharacter::vKnockBackToPointWithAnim() Anim %s not found!",
            szAnimation ? szAnimation : "(null)");
    return;
  }
  // The point and the name must be set before the event is sent, because
  // setupStateKnockbackToPoint reads both.
  m_vecKnockBackPoint = poTarget->getWorldPosition();
  vSetKnockBackAnim(szAnimation);
  const EState before = m_poSM ? m_poSM->m_eCurrentState : S_INVALID;
  bProcessEvent(E_KNOCKBACKTOPOINT, nullptr);
  const EState after = m_poSM ? m_poSM->m_eCurrentState : S_INVALID;
  // An unchanged state means the event was not taken up, unless the character was already being
  // knocked back to a point. Without a state machine both values are S_INVALID, so the message
  // appears then too.
  if (after == before && before != S_KNOCKBACKTOPOINT)
    REDTEXT(kSignalsGeneralChannel, "CBCCharacter::vKnockBackToPointWithAnim() State didn't change! Current state %d ",
            static_cast<int>(after));
}

void CBCCharacter::setupStateKnockbackToPoint() {
  const char* name = m_szKnockBackAnim;
  if (!name || !m_modelInstance.bAnimation_PlayByName(name, 0, true, 0.2f, 0.0f, true, 1.0f, -2)) {
    REDTEXT(kSignalsCharacterChannel, "CBCCharacter::setupStateKnockbackToPoint: bAnimation_PlayOnceByName(%s) failed\n",
            name ? name : "(null)");
    bProcessEvent(E_ANIM_OVER, nullptr);
    return;
  }
  const CVector start = getWorldPosition();
  // This vector points from the target to the character, so the character faces away from the
  // point and flies backwards. Clearing y keeps it upright.
  CVector away = start - m_vecKnockBackPoint;
  away.y = 0.0f;
  CMatrix facing;
  facing.genMatrix(delta2Orient(away));
  vWarpCharacter(start, facing, true);
  m_vecKnockBackStart = start;

  CVector across = m_vecKnockBackPoint - start;
  across.y = 0.0f;
  const float distance = across.length();
  const float height = m_vecKnockBackPoint.y - start.y;
  // The flight lasts until the landing signal, with frames counted at 30 per second: a signal at
  // frame 24 gives 0.8 s. Without a usable signal the end of the animation is taken instead.
  float time = m_modelInstance.fAnimation_GetSignalFrameByName(name, kSignalKnockBackLanding, 0, 0) / 30.0f;
  if (!(time > 0.0f)) {
    const CSkeletalAnimation* animation = m_modelInstance.poAnimation_GetAnimationByName(name);
    time = animation ? animation->getEndFrame() / 30.0f : 0.0f;
  }
  m_fMoveSpeed = 0.0f;
  m_fTurnRateScale = 0.0f;
  // An animation that gives no flight time lands at once on the point.
  if (!(time > 0.0f)) {
    m_vecKnockBackVelocity = kZeroVector;
    vWarpCharacter(m_vecKnockBackPoint, facing, true);
    setPhysicsMode(ePhysicsMotor);
    return;
  }
  // When the point is straight above or below, the distance is zero, so the division is skipped
  // and the horizontal velocity stays zero.
  if (distance > 0.0f) across = across * (1.0f / distance);
  m_vecKnockBackVelocity = across * (distance / time);
  // This solves height = v * t - 16 * t² for v. For a rise of 4 in 1 s the speed is 20, and 20 -
  // 16 = 4 at landing.
  m_vecKnockBackVelocity.y = (height + kKnockBackHalfGravity * time * time) / time;
  // Locked mode marks the flight as under way: processStateKnockbackToPoint moves the character
  // only in this mode.
  setPhysicsMode(ePhysicsLocked);
}

void CBCCharacter::processStateKnockbackToPoint(float dt) {
  if (m_ePhysicsMode == ePhysicsLocked) {
    const CVector position = getWorldPosition();
    // The velocity is lowered first, so half the gravity step is added back in y to follow the
    // exact parabola. From 20 with dt 0.1 it becomes 16.8, and the rise is 1.68 + 0.16 = 1.84, the
    // same as 2 - 0.16.
    m_vecKnockBackVelocity.y -= 2.0f * kKnockBackHalfGravity * dt;
    CVector next(position.x + m_vecKnockBackVelocity.x * dt,
                 position.y + m_vecKnockBackVelocity.y * dt + kKnockBackHalfGravity * dt * dt,
                 position.z + m_vecKnockBackVelocity.z * dt);
    const CVector& point = m_vecKnockBackPoint;
    // This is the horizontal dot product of start-to-point and next-to-point, which turns negative
    // once the point is passed. With the start at 0, the point at 10 and next at 10.5, it is 10 *
    // -0.5 = -5, and x and z are held at the point.
    const float overshoot = (point.x - m_vecKnockBackStart.x) * (point.x - next.x) +
                            (point.z - m_vecKnockBackStart.z) * (point.z - next.z);
    if (overshoot < 0.0f) {
      next.x = point.x;
      next.z = point.z;
    }
    bool bLanded = false;
    // Landing counts only on the way down. On the way up to a higher point the character is also
    // below it, and would otherwise snap there on the first step.
    if (m_vecKnockBackVelocity.y <= 0.0f && next.y <= point.y) {
      next.y = point.y;
      bLanded = true;
    }
    CMatrix orientation;
    orientation.genMatrix(getOrientation());
    vWarpCharacter(next, orientation, true);
    // The animation's own movement and rotation are discarded so that they do not add to the
    // flight.
    m_modelInstance.m_canceledMovement = kZeroVector;
    m_modelInstance.m_canceledRotation.identity();
    // Leaving locked mode ends the flight, so later calls skip the block above and only wait for
    // the animation.
    if (bLanded) setPhysicsMode(ePhysicsMotor);
    if (sGVar_bDebugKnockBackToPoint) {
      // The point, the line still to fly, and a trail of where the flight has been.
      gEd.queueSphere(point, 0.5f, kKnockBackDebugDetail, CAICharacter::nDebugGetColor_Extra(), 1, nullptr);
      gEd.queueCylinder(next, point, 0.2f, CAICharacter::nDebugGetColor_Failure(), 1, nullptr);
      gEd.queueSphere(next, 0.2f, kKnockBackDebugDetail, CAICharacter::nDebugGetColor_Success(), 60, nullptr);
    }
  }
  // The state ends when the animation is complete, not at the landing.
  if (*m_modelInstance.getModelName() && m_modelInstance.bAnimation_Complete(0, true))
    bProcessEvent(E_ANIM_OVER, nullptr);
}

// The motor mode is set here as well, because the state can be left before the landing has done
// it.
void CBCCharacter::exitStateKnockbackToPoint() { setPhysicsMode(ePhysicsMotor); }
