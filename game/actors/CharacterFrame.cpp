// The character's frame: the order of work in process and processAutonomy, the posing
// passes, the display list, aiming, the named animation ranges and the queries on them,
// animation requests, turning, the countdown timers and spawning again.
#include "game/actors/Character.h"

#include "anim/BlendChannel.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimation.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/flow/GameView.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/SoftBody.h"
#include "physics/core/JointKinds.h"
#include "physics/core/MathAndRotation.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"

#include <cmath>

// "Show Animation Name" on the "Character" tweak page.
extern bool sGVarDebugShowAnimationName;

namespace {

// The skeleton's range names, in the order of the character's range table.
const char* const kCharacterAniRangeNames[CCharacter::kAniRangeCount] = {
    "standAni",   "turnAni",    "dodgeAni",      "jumpAni",      "NO_GRAVITY",   "noCollision",
    "hurtAni",    "bigHurtAni", "getupAni",      "weaponAni",    "firingAni",    "recoilAni",
    "masterSyncAni", "slaveSyncAni", "lockedTransAni", "noCodeLookAt"};

// Applied to the squared length, so a length may differ from 1 by only about 0.0005.
const float kAimUnitTolerance = 0.001f;
const unsigned int kCharacterDebugTextWhite = 0xFFFFFFFFu;
const float kFrameRagdollHitCooldown = 0.25f;
const float kLookAtBankStart = 0.5235988f;  // 30 degrees
const float kUnsetCharacterHeight = 6.0f;
// Each axis of the motor has its own block of parameters: the maximum force of axis 2 is 2 * 0x100
// + 3 = 0x203.
const int kMotorParamStride = 0x100;
enum { kTurnMotorLoStop = 0, kTurnMotorHiStop = 1, kTurnMotorVel = 2, kTurnMotorFMax = 3, kTurnMotorCFM = 6 };

bool isUnitDirection(const CVector& v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
  return std::fabs(v.lengthSq() - 1.0f) < kAimUnitTolerance;
}

// Stops at zero: 0.1 seconds left and a step of 0.25 give 0, so timers can be tested against zero
// exactly.
float countDown(float value, float dt) { return max(value - dt, 0.0f); }

// Drops from the overlap list every character that no longer overlaps this one (the last
// entry takes the dropped one's place and is tested in its turn).
void refreshCharacterOverlapList(CCharacter& c) {
  if (c.m_bCharacterCollisionOff) {
    c.m_nOverlapCount = 0;
    return;
  }
  int i = 0;
  while (i < c.m_nOverlapCount) {
    if (c.isIntersectingCharacter(c.m_apOverlapping[i])) {
      ++i;
      continue;
    }
    // The index stays put after a removal. With A, B, C and A gone, the list becomes C, B and C is
    // tested next; the order of entries is therefore not kept.
    c.m_apOverlapping[i] = c.m_apOverlapping[--c.m_nOverlapCount];
    c.m_apOverlapping[c.m_nOverlapCount] = nullptr;
  }
}

// The box of a character without an animated model: its collision capsule.
CBoundingBox3D characterCapsuleBox(const CCharacter& c) {
  // The box starts at y = 0 because the character's position is at his feet.
  const float r = c.m_fCapsuleRadius;
  const float h = c.m_fCapsuleHeight > 0.0f ? c.m_fCapsuleHeight : kUnsetCharacterHeight;
  return CBoundingBox3D(CVector(-r, 0.0f, -r), CVector(r, h, r));
}

// The pose's box gives the aim and sight points; the world files the character where its
// capsule reaches as well, since a ray or a sweep is tested against the capsule only once the
// filed sphere lets it through, and a pose standing above the feet would let a shot pass
// through the legs.
void setPoseAndCapsuleBounds(CCharacter& c) {
  const CBoundingBox3D capsule = characterCapsuleBox(c);
  c.setFilingExtraBox(capsule);
  c.setBoundingBox(*c.m_modelInstance.getModelName() ? *c.m_modelInstance.getGoodBoundingBox() : capsule);
}

bool channelInRange(const CGameModelInstance& model, int range, int channel) {
  // A negative range index answers false before the model is asked, so callers can pass a table
  // entry unchecked.
  if (range < 0 || !*model.getModelName()) return false;
  return model.bAnimation_InRange(range, channel);
}

// The overlay channel plays, or still fades out of, an animation inside the range.
bool overlayInRange(const CGameModelInstance& model, int range, int overlay, bool withFadeOut) {
  // Overlay 0 is refused because channel 0 is the base channel, which the callers test for
  // themselves.
  if (overlay <= 0 || overlay >= model.getChannelCount()) return false;
  const CBlendChannel& channel = model.getChannel(overlay);
  if (channel.isActive() && model.bAnimation_InRange(range, overlay)) return true;
  if (!withFadeOut || !(channel.m_tweenBlend > 0.0f) || channel.m_prevAnimation <= 0) return false;
  // The outgoing animation is judged at the frame it was left on, since the range may cover only
  // part of it.
  return model.isInRange(channel.m_prevAnimation, channel.m_prevFrame, range) != nullptr;
}

}  // namespace

// Ends the character's frame: collision first, then the heading change collected by the turning
// methods, then the pose. A turn asked for after this call waits for the next one. Collision is
// skipped for a slave, an attached character and an active soft body.
void CCharacter::process(float dt) {
  if (!m_modelInstance.bSync_IsSyncingAsSlave() && !getAttachParent() && !isSoftBodyActive())
    handleCollisionDetection(dt, !shouldAddGravity());
  applyDeltaHeading();
  if (!isSoftBodyActive() && isEnabled() && m_modelInstance.hasSkeleton()) m_modelInstance.poseToAnimation();
  // The contact results are blanked from here on, so work in this method that needs the floor
  // contact has to stand above this line.
  m_bTouchingFloor = false;
  m_bOnTopOfGeom = false;
  m_fContactNormalY = 0.0f;
  m_hStandingOn = CEntityHandle<CActor>();
  if (m_bOnPlatform) m_fOnPlatformTime += dt;
  if (sGVarDebugShowAnimationName) {
    const CVector above = m_vecWorldPosition + CVector(0.0f, m_fCapsuleHeight, 0.0f);
    gEd.queueText3D(m_modelInstance.szAnimation_GetAnimationCurrent(0), above, kCharacterDebugTextWhite, 1, getName());
  }
}

// Opens the frame's decisions by clearing last frame's requests, then settles death, overlaps and
// ragdoll hits before the simulation and animation advance. Code that fills in the move request or
// motor scales must run after the resets here, or its values are lost.
void CCharacter::processAutonomy(float dt) {
  m_modelInstance.m_canceledMovement = kZeroVector;
  m_modelInstance.m_canceledRotation = CQuat(1.0f, 0.0f, 0.0f, 0.0f);
  m_vecWorldDisp = kZeroVector;
  m_fMotorForceScaleY = 1.0f;
  m_fMotorForceScaleXZ = 1.0f;
  invalidateFloorHeight();
  m_bSkipVelocityUpdate = false;
  m_vecMoveRequest = kZeroVector;
  m_vecMoveInput = kZeroVector;
  // The old state has to be saved before the next line clears it, or a change of movement could
  // not be noticed.
  m_nPrevMoveState = m_nMoveState;
  m_nMoveState = 0;
  shouldIDieNow();
  refreshCharacterOverlapList(*this);
  if (m_bRagdollHitPending) {
    processSoftBodyCollisionDamage();
    m_bRagdollHitPending = false;
    // The timers run down later in this same call, so with a step of 0.05 the cooldown already
    // stands at 0.2 when the call returns.
    m_fRagdollHitCooldown = kFrameRagdollHitCooldown;
  }
  if (m_bRagdollRequest && m_poSoftBodySim) {
    if (m_vecRagdollImpulse.lengthSq() != 0.0f) startSoftBodySim(&m_vecRagdollImpulse, nullptr, -1);
    startSoftBodySim(&m_vecRagdollPoint, &m_vecRagdollDir, -1);
  }
  // Copied before simUpdate and stored after it, so the last position and orientation describe the
  // character before the step, even if simUpdate moves him.
  const CVector pos = m_vecWorldPosition;
  const CEulerAngles orient = m_oOrientation;
  if (shouldUpdateSimFromLastFrame()) simUpdate();
  m_vecLastPos = pos;
  m_oLastOrient = orient;
  // The step is scaled by the animation speed: 0.04 seconds at speed 0.5 advance the animation by
  // 0.02. An active soft body is not animated at all.
  if (!isSoftBodyActive()) advanceAnimation(dt * getSpeedForAdvanceAnimation());
  updateTimers(dt);
  m_bDrawnThisFrame = false;
}

void CCharacter::processInterpolation(float dt) {
  // The current pose becomes the last one before the base class interpolates; the other way round,
  // the previous pose would be lost.
  m_vecLastPos = m_vecWorldPosition;
  m_oLastOrient = m_oOrientation;
  CCharacterBase::processInterpolation(dt);
}

// Corrects the look-at bone after the pose is made. The bone's rotation is split into heading,
// pitch and bank, each is moved towards its target by the look-at weight, and the result is
// written back. A weight of 0 keeps the animated angles and 1 reaches the target.
void CCharacter::processPresentationPostPose(float dt) {
  const int bone = m_nLookAtBone;
  if (bone >= 0 && bone < m_modelInstance.getBoneCount()) {
    m_modelInstance.applyLookAt();
    CMatrix m;
    m.fromQuatL2P(m_modelInstance.getBoneOrientInParentBoneSpace(bone));
    CEulerAngles e = m.extractPBH();
    const float w = m_fLookAtWeight;
    const float target = m_fLookAtTargetHeading;
    float bank = 0.0f;
    if (target > kLookAtBankStart) {
      // The bone tilts by a tenth of the heading beyond 30 degrees: a target of 0.7236 radians
      // gives a bank of about 0.02. Within 30 degrees either way the bank target is zero.
      bank = (target - kLookAtBankStart) / 10.0f;
    } else if (target < -kLookAtBankStart) {
      bank = (target + kLookAtBankStart) / 10.0f;
    }
    // Wrapping the difference takes the short way round. From 3.0 to -3.0 the raw difference is
    // -6.0 but the wrapped one is about 0.283, so half weight gives about 3.14 instead of 0.
    e.heading += w * wrapPi(target - e.heading);
    e.pitch += w * wrapPi(m_fLookAtTargetPitch - e.pitch);
    e.bank += w * wrapPi(bank - e.bank);
    m.genMatrix(e);
    CQuat q;
    m.toQuatL2P(q);
    m_modelInstance.setBoneOrientInParentBoneSpace(bone, q);
  }
  // The bounds are set after the look-at has changed the bone, and also when there is no look-at
  // bone.
  setPoseAndCapsuleBounds(*this);
  m_fTalkTimeLeft = countDown(m_fTalkTimeLeft, dt);
}

void CCharacter::processViewDependent(float dt) {
  // Without a view the last view direction is kept.
  if (!m_poView) return;
  const CEulerAngles& a = m_poView->m_oAngles;
  // Zero heading and pitch give (0, 0, 1). Positive pitch looks down: 30 degrees make y -0.5 and
  // shorten the horizontal part to about 0.87.
  m_vecViewDir = CVector(std::sin(a.heading) * std::cos(a.pitch), -std::sin(a.pitch),
                         std::cos(a.heading) * std::cos(a.pitch));
}

// The model goes on as its opaque pass (casting the character's shadow when it casts one)
// and its translucent pass; not in the list of the view that looks out of his own eyes.
CDisplayListNode* CCharacter::addToDisplayList(CDisplayList& displayList) {
  if (!*m_modelInstance.getModelName()) return nullptr;
  if (bSeenFromInside(displayList)) return nullptr;
  // Must be paired with instanceRestore below, so both early returns come before it. A new return
  // between the two would leave the list in this character's space.
  instance(displayList);
  CDisplayListNode* node = addDfmInstanceToDisplayListNoTrivialReject(displayList, &m_modelInstance, this,
                                                                      setupModelChainData, nullptr, nullptr);
  // The frame number is recorded only when a node was really added, so a rejected model does not
  // count as visible.
  if (node) setLastVisibleFrame(gFrameNumber);
  displayList.instanceRestore();
  return node;
}

bool CCharacter::bSeenFromInside(const CDisplayList& displayList) const {
  // Only the list of the character's own view qualifies; he is still added to the lists of other
  // views.
  return m_poView && displayList.m_poView == m_poView && m_poView->bSeesThroughEyesOf(this);
}

void CCharacter::addCrystalPartsToDisplayList(CDisplayList& displayList) {
  if (!*m_modelInstance.getModelName()) return;
  addDfmInstanceToDisplayList(displayList, &m_modelInstance, this, setupModelChainData, nullptr, nullptr, -1);
}

void CCharacter::prepareRender(bool bVisible) { m_modelInstance.prepareRender(bVisible); }

void CCharacter::setMipDemand(EMipDemand demand) { m_modelInstance.setMipDemand(demand); }

// ---- Aiming ----

void CCharacter::setAimDir(const CVector& direction, const char*) {
  // A direction that is not of unit length is replaced by straight ahead rather than normalised:
  // (0, 0, 2) becomes (0, 0, 1), but so does (3, 0, 0).
  m_vecAimDir = isUnitDirection(direction) ? direction : CVector(0.0f, 0.0f, 1.0f);
}

CVector CCharacter::getIAimDir() const {
  // Tested again on reading, so callers get a unit vector even if the member holds something
  // setAimDir did not store.
  return isUnitDirection(m_vecAimDir) ? m_vecAimDir : CVector(0.0f, 0.0f, 1.0f);
}

// ---- Named ranges ----

void CCharacter::findAniRanges() {
  // The indices belong to the model held now, so the lookup has to be repeated when the model
  // changes, before the range queries below are used.
  for (int i = 0; i < kAniRangeCount; ++i) m_anAniRange[i] = m_modelInstance.nAnimation_GetRange(kCharacterAniRangeNames[i]);
}

bool CCharacter::isDodging() const { return channelInRange(m_modelInstance, m_anAniRange[eRangeDodge], 0); }
bool CCharacter::isJumping() const { return channelInRange(m_modelInstance, m_anAniRange[eRangeJump], 0); }
bool CCharacter::isPlayingTurnAni() const { return channelInRange(m_modelInstance, m_anAniRange[eRangeTurn], 0); }
bool CCharacter::isPlayingBigHurtAni() const {
  return channelInRange(m_modelInstance, m_anAniRange[eRangeBigHurt], 0);
}
bool CCharacter::isPlayingGetUpAni() const { return channelInRange(m_modelInstance, m_anAniRange[eRangeGetup], 0); }
bool CCharacter::isPlayingLockedTransAni() const {
  return channelInRange(m_modelInstance, m_anAniRange[eRangeLockedTrans], 0);
}

// The base channel is asked first and the overlay second. An overlay that is only fading out no
// longer counts as hurt, unlike in isPlayingWeaponHandlingAni, where the fade still counts.
bool CCharacter::isPlayingHurtAni() const {
  const int range = m_anAniRange[eRangeHurt];
  if (channelInRange(m_modelInstance, range, 0)) return true;
  return range >= 0 && *m_modelInstance.getModelName() &&
         overlayInRange(m_modelInstance, range, m_nOverlayChannel, false);
}

bool CCharacter::isPlayingWeaponHandlingAni() const {
  const int range = m_anAniRange[eRangeWeapon];
  if (channelInRange(m_modelInstance, range, 0)) return true;
  return range >= 0 && *m_modelInstance.getModelName() &&
         overlayInRange(m_modelInstance, range, m_nOverlayChannel, true);
}

// ---- Animation requests ----

void CCharacter::setAnimation(int animation, float entryFrame, float tween, int channel) {
  CAnimInfo request;
  // A negative index asks for animation 1 here, while the overload that takes a request ignores a
  // negative index.
  request.m_animation = animation < 0 ? 1 : animation;
  request.m_entryFrame = entryFrame;
  request.m_tweenTime = tween;
  request.m_channel = channel;
  setAnimation(request);
}

void CCharacter::setAnimation(CAnimInfo& request) {
  if (request.m_animation < 0 || !*m_modelInstance.getModelName()) return;
  m_modelInstance.setAnimation(request);
}

void CCharacter::selectAnimation(int animation, int channel) {
  if (animation < 0) animation = 1;
  // An animation already current on the channel is left running; setAnimation would send the
  // request to the model regardless.
  if (m_modelInstance.nAnimation_GetAnimationIndexCurrent(channel) == animation) return;
  setAnimation(animation, 0.0f, -1.0f, channel);
}

void CCharacter::selectAnimation(CAnimInfo& request) {
  // The replacement is written into the caller's request, so the caller sees 1 afterwards.
  if (request.m_animation < 0) request.m_animation = 1;
  if (m_modelInstance.nAnimation_GetAnimationIndexCurrent(request.m_channel) == request.m_animation) return;
  setAnimation(request);
}

// ---- Turning ----

bool CCharacter::rotateToFace(const CVector& target, float tolerance) {
  if (!(m_fTurnAllowance > 0.0f)) return false;
  const CVector local = m_orientationMatrix.xformI2B(target - m_vecWorldPosition);
  // In body space z points ahead, so a target at (1, 0, 1) lies pi/4 to the side, and one straight
  // ahead gives 0.
  const float h = std::atan2(local.x, local.z);
  m_fDeltaHeading = clampAngularDisplacement(h, m_fTurnAllowance);
  m_fTurnAllowance = 0.0f;
  // Judged on the full angle before clamping. With 0.5 to turn, an allowance of 0.1 and a
  // tolerance of 0.05, the answer is false although a turn of 0.1 was requested.
  return std::fabs(h) <= tolerance;
}

void CCharacter::rotateToAlign(const CEulerAngles& target) {
  if (!(m_fTurnAllowance > 0.0f)) return;
  const float d = limit(wrapPi(wrapPi(target.heading) - m_oOrientation.heading), -m_fTurnAllowance, m_fTurnAllowance);
  m_fDeltaHeading = d;
  // Reports the turn as a share of the allowance: 0.05 out of 0.1 gives 0.5. The division needs
  // the allowance, so it is cleared only afterwards.
  m_vecMoveRequest.x = limit(d / m_fTurnAllowance, -1.0f, 1.0f);
  m_fTurnAllowance = 0.0f;
}

void CCharacter::rotateToAlign(const CEulerAngles& target, float allowance) {
  m_fTurnAllowance = allowance;
  rotateToAlign(target);
}

void CCharacter::applyDeltaHeading() {
  m_fDeltaHeading += m_fDeltaHeadingExtra;
  m_fDeltaHeadingExtra = 0.0f;
  // A locked or bodiless character has no physics to turn him, so his angles are set directly;
  // otherwise the heading change is handed to the angular motor.
  if (m_ePhysicsMode == ePhysicsLocked || !m_poBody) {
    if (m_fDeltaHeading != 0.0f) {
      const CEulerAngles turned(m_oOrientation.pitch, m_oOrientation.heading + m_fDeltaHeading, m_oOrientation.bank);
      setPosEulerAngles(nullptr, &turned);
      m_fDeltaHeading = 0.0f;
    }
    return;
  }
  if (m_poAngularMotor) {
    const float infinity = dInfinity();
    const float scalar = gPhysics ? gPhysics->getImpulseScalar() : 1.0f;
    // The motor's first axis is the body's up axis (see createBody): the heading turns about
    // it, and the other two stay locked so the character never tips over.
    const float turn = JointGetAMotorParam(m_poAngularMotor, kTurnMotorVel);
    // The scalar turns a heading change for the frame into a motor speed: 0.02 radians with a
    // scalar of 60 adds 1.2.
    JointSetAMotorParam(m_poAngularMotor, kTurnMotorVel, turn + m_fDeltaHeading * scalar);
    JointSetAMotorParam(m_poAngularMotor, kTurnMotorFMax, 10000.0f);
    // Infinite stops lift the limits from the heading axis, so the character can turn round any
    // number of times.
    JointSetAMotorParam(m_poAngularMotor, kTurnMotorLoStop, -infinity);
    JointSetAMotorParam(m_poAngularMotor, kTurnMotorHiStop, infinity);
    for (int axis = 1; axis < 3; ++axis) {
      const int base = axis * kMotorParamStride;
      JointSetAMotorParam(m_poAngularMotor, base + kTurnMotorVel, 0.0f);
      JointSetAMotorParam(m_poAngularMotor, base + kTurnMotorFMax, 0.0f);
      // Both stops at the same angle leave the axis no room to move, so it needs no motor force.
      JointSetAMotorParam(m_poAngularMotor, base + kTurnMotorLoStop, 0.0f);
      JointSetAMotorParam(m_poAngularMotor, base + kTurnMotorHiStop, 0.0f);
    }
    for (int axis = 0; axis < 3; ++axis) JointSetAMotorParam(m_poAngularMotor, axis * kMotorParamStride + kTurnMotorCFM, 0.0f);
  }
  // The change is used up here; left standing, it would be applied again next frame.
  m_fDeltaHeading = 0.0f;
}

CVector CCharacter::getInertialVelocity() {
  // An attached character moves with his parent, so the question is passed up the chain before his
  // own body is considered.
  if (getAttachParent()) return getAttachParent()->getInertialVelocity();
  if (m_poBody) {
    const float* v = BodyGetLinearVel(m_poBody);
    return CVector(v[0], v[1], v[2]);
  }
  return kZeroVector;
}

// ---- Timers and spawning ----

void CCharacter::updateTimers(float dt) {
  m_fNavTimer = countDown(m_fNavTimer, dt);
  m_fRagdollAnimTime = countDown(m_fRagdollAnimTime, dt);
  m_fRagdollStillTimer = countDown(m_fRagdollStillTimer, dt);
  for (SVoiceSituation& situation : m_aVoiceSituation) situation.fTimer = countDown(situation.fTimer, dt);
  // A timer at -1 or below is left alone, since countDown would raise it to 0 and lose the
  // difference between unset and run out.
  if (m_fFollowPathTimer > -1.0f) m_fFollowPathTimer = countDown(m_fFollowPathTimer, dt);
  m_fRagdollHitCooldown = countDown(m_fRagdollHitCooldown, dt);
}

bool CCharacter::canSpawn() {
  if (spawnType == 0) return false;
  return !(gGameBase && gGameBase->isHero(this));
}

// Puts the character back into his starting state, leaving the given position and angles unused.
// Initialisation comes first, so the speed scale, look-at flag and spawn type set below it
// override whatever init leaves in them.
void CCharacter::spawn(const CVector&, const CEulerAngles&) {
  if (CActorBase* parent = getAttachParent()) parent->attachActor(this);
  init();
  callEventCommandPassingThis(aiInitEvent);
  CStrList warnings;
  verifyCollisionSetup(warnings);
  setPoseAndCapsuleBounds(*this);
  m_fAnimSpeedScale = 1.0f;
  m_bLookAtEnabled = true;
  disableCharacterCollision(true);
  disableCharacterCollision(false);
  deathEvent.setData("");
  // From here on canSpawn no longer refuses this character on account of his spawn type.
  spawnType = 1;
  // The soft body is stopped before the opening animation is set, because an active one keeps
  // processAutonomy from advancing animation.
  if (m_poSoftBodySim) m_poSoftBodySim->stopSBS();
  setAnimation(getAni(1), 0.0f, -1.0f, 0);
  if (m_poVariant && *m_modelInstance.getModelName()) {
    DynamicString error;
    m_poVariant->setupModelInstance(&m_modelInstance, error);
  }
}
