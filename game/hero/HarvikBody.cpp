// The hero's body placement, ground test, animation variables and animation signals.
//
// The combat-character base hands over the displacement the animation wants each frame;
// here it becomes a target velocity for the body's linear motor, with gravity carried in
// the vertical speed (positive downward), line paths followed and snapped onto, and the
// landing, falling and line-path events raised.
#include "game/hero/Harvik.h"

#include "anim/AnimationVarDef.h"
#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "anim/SkeletalAnimation.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "framework/LocalTimeFactor.h"
#include "game/actors/CharacterMovement.h"
#include "game/actors/LinePath.h"
#include "game/ai/AICharacter.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/GameView.h"
#include "game/props/VexlerChallenge.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"

#include <cmath>

namespace {

// Added to the downward speed m_fJumpVelocityY as gravity times dt, so a frame of 1/30 s adds
// about 1.07. The vertical force limits in updateBodyForDisp also use it as their constant term.
const float kBodyGravity = 32.0f;
// How far either side of the nearest point the path's direction is sampled (parameter).
const float kBodyPathSampleHalfWidth = 0.6f;
// Per second: how hard the body is pulled onto the line path.
const float kBodyPathSnapGain = 10.0f;
// The downhill angle at which the "Slope" variable reaches its full value of 1.
const float kBodyPiOver4 = 0.78539816339744830962f;

// Animation signals the hero acts on (the kind is the signal's index).
enum EHarvikSignal {
  kHarvikSignalStrike = 816,
  kHarvikSignalPairedHit = 820,
  kHarvikSignalThrow = 850,
  // This value and the next two must stay consecutive: processAnimationSignal turns the distance
  // from this one into the shield's attach mode.
  kHarvikSignalAttachArm = 851,
  kHarvikSignalAttachHoldA = 852,
  kHarvikSignalAttachHoldB = 853,
  kHarvikSignalHop = 854,
  kHarvikSignalPoleLeap = 855,
  kHarvikSignalCameraShake = 856,
};

// Falls back to 1/30 s when there is no game base or its step is zero or negative, because
// updateBodyForDisp divides by the result.
float bodyFrameTime() { return gGameBase && gGameBase->m_fDt > 0.0f ? gGameBase->m_fDt : 1.0f / 30.0f; }

// Heading 0 faces +z and a quarter turn faces +x; y is ignored. bodyHorizontalDirection uses the
// same convention, so the two undo each other for horizontal directions.
float bodyHeadingOf(const CVector& v) { return std::atan2(v.x, v.z); }

CVector bodyHorizontalDirection(float fHeading) { return CVector(std::sin(fHeading), 0.0f, std::cos(fHeading)); }

float bodyClamp(float f, float lo, float hi) { return f < lo ? lo : (f > hi ? hi : f); }

// A null actor gives false, since dynamic_cast of a null pointer is null; the ground test in
// updateBodyForDisp relies on that when he stands on nothing.
bool bodyIsAICharacter(const CActor* actor) { return dynamic_cast<const CAICharacter*>(actor) != nullptr; }

}  // namespace

// ---- The ground ---------------------------------------------------------------------------------

bool CHarvik::isOnGround() {
  // The height and tightrope members are rewritten during updateBodyForDisp, so the answer can
  // change between two calls in the same frame. Heights below the floor are negative and count as
  // ground too.
  return isTouchingFloor() || m_fHeightAboveFloor < 0.5f || isOnTopOfAnotherGeom() || m_bOnTightrope;
}

// ---- Body placement ----------------------------------------------------------------------------

bool CHarvik::bPlacementIgnoresPath(const CVector& velocity, bool bJustSteppedOn) const {
  // A leap off a path must not be pulled back onto it. In these three states, upward motion (a
  // negative m_fJumpVelocityY or a positive velocity.y) lets him leave, except on the frame he
  // steps on, when the path may catch him.
  const bool bLeaving = bInState(S_RAILSLIDE) || bInState(S_ROLLFORWARD) || bInState(S_JUMPTOPOLESWING);
  return bLeaving && (m_fJumpVelocityY < 0.0f || velocity.y > 0.0f) && !bJustSteppedOn;
}

// Builds one target velocity in stages: animation and push, floor, path, gravity, path hold, then
// force limits and motor. Later stages read members set by earlier ones, so the order matters. The
// caller's disp is read but not changed, and without a body nothing happens.
void CHarvik::updateBodyForDisp(CVector& disp) {
  if (!m_poBody) return;
  const float dt = bodyFrameTime();
  BodyEnable(m_poBody);
  BodyInputNextFrame(m_poBody);
  // Copied here before the landing step may slow the body, so the force limits further down still
  // work from the speed he came in with.
  const float* bodyVelocity = BodyGetLinearVel(m_poBody);
  const CVector vecBodyVelocity(bodyVelocity[0], bodyVelocity[1], bodyVelocity[2]);

  // 2: the target velocity and the fading push.
  CVector v = disp * (1.0f / dt) + m_vecExtraVelocity;
  if (m_fPush > 0.0f) {
    v += m_vecPush;
    // Scales by the time left before the timer is reduced, which gives a straight-line fade. With
    // a push of 6, 0.3 s left and dt 0.1, the frames apply 6, 4 and 2. If dt overshoots the time
    // left, the stored vector flips sign, but the timer is then negative and the next frame clears
    // it unused.
    m_vecPush -= m_vecPush * (dt / m_fPush);
    m_fPush -= dt;
  } else {
    m_vecPush = kZeroVector;
    m_fPush = 0.0f;
  }

  // 3-4: the floor, and whether the hero stands on an AI character.
  const CVector position = getWorldPosition();
  const float fFloor = getFloorHeight(position, &m_poLandedOn, &m_vecGroundNormal, &m_nFloorMaterial);
  // Must be set before the isOnGround calls below, which read it.
  m_fHeightAboveFloor = position.y - fFloor;
  // In the air and away from AI characters neither branch runs, so the lock keeps its last value
  // until he reaches ground. The ground test here still sees the previous frame's tightrope flag.
  if (bodyIsAICharacter(m_poLandedOn) || bodyIsAICharacter(m_hStandingOn.ptr()))
    m_bJumpLock = true;
  else if (isOnGround())
    m_bJumpLock = false;

  // 5-7: the line path under the hero, and whether a leap ignores it this frame.
  m_bPrevOnTightrope = m_bOnTightrope;
  m_bOnTightrope = isOnLinePath();
  const bool bJustSteppedOn = m_bOnTightrope && !m_bPrevOnTightrope;
  // These attacks carry him across a path without being held by it or counted as standing on it.
  // Since the flag is stored as false, the first frame after the attack with a path still under
  // him counts as just stepped on.
  if (bInState(S_ATTACK) && (m_eAttackType == kAttackTraversal || m_eAttackType == kAttackJumpDown))
    m_bOnTightrope = false;
  // Drops the vertical part of the animation, extra velocity and push. Vertical speed in these
  // states can then come only from the gravity or path steps below.
  if (bInState(S_POLESWING) || bInState(S_POLESWINGREVERSE)) v.y = 0.0f;
  const bool bIgnorePath = bPlacementIgnoresPath(v, bJustSteppedOn);

  // 8: along the path, toward the side the stick points.
  m_vecPathDirection = kZeroVector;
  bool bFollowingPath = false;
  if (m_bOnTightrope && !bIgnorePath && m_poLinePath) {
    bFollowingPath = true;
    // Samples on both sides smooth the direction over bends. The result points toward increasing
    // path parameter; if both samples coincide it stays zero, and the hold step then leaves only
    // the pull toward the path.
    const CVector a = m_poLinePath->getWPosForTime(m_fNearestLinePathTime - kBodyPathSampleHalfWidth);
    const CVector b = m_poLinePath->getWPosForTime(m_fNearestLinePathTime + kBodyPathSampleHalfWidth);
    const CVector along = b - a;
    const float fLength = along.length();
    if (fLength > 0.0f) m_vecPathDirection = along * (1.0f / fLength);
    if (sGVar_bShowPlatformingSpheres) {
      drawDebugSphere(a, 0.1f);
      drawDebugSphere(b, 0.15f);
    }
    // Slides face the way the path runs, whatever the stick says.
    if (bInState(S_RAILSLIDE) || bInState(S_ZIPLINE) || bInState(S_ZIPLINELAND)) {
      if (fLength > 0.0f) m_fDesiredHeading = bodyHeadingOf(m_vecPathDirection);
    } else {
      // The sign of the dot product picks the way along the path. With a path along +x and the
      // stick at -x the dot is -1, so he faces -x; with the stick square to the path it is 0 and
      // the old heading stays.
      const float fDot = bodyHorizontalDirection(m_fStickHeading).dotProduct(m_vecPathDirection);
      if (fDot != 0.0f) m_fDesiredHeading = bodyHeadingOf(m_vecPathDirection * (fDot > 0.0f ? 1.0f : -1.0f));
    }
  }

  // 9-10: landing, falling and gravity.
  if (isOnGround() && !bIgnorePath) {
    // Sent on every grounded frame on such a path, not just on the first. The events may change
    // his state, and the state tests further down see the new one.
    if (m_bOnTightrope && m_poLinePath) {
      if (m_poLinePath->m_bZipLine)
        bProcessEvent(E_ZIPLINE, nullptr);
      else if (m_poLinePath->m_bRailSlide)
        bProcessEvent(E_RAILSLIDE, nullptr);
    }
    // m_bWasOnGround still holds last frame's answer here, as it is refreshed at the end. The
    // event goes out before the fall speed is cleared, so its handling can still read that speed.
    if (!m_bWasOnGround) bProcessEvent(E_LAND, nullptr);
    m_fJumpVelocityY = 0.0f;
    // The body keeps the fall's speed after the landing clears the vertical speed: it may take
    // him down to the floor, not on through it.
    const float fDownToFloor = -std::fmax(m_fHeightAboveFloor, 0.0f) / dt;
    // At a height of 0.1 with dt 1/30 the limit is -3, so a body falling at -20 is slowed to -3
    // and reaches the floor in that step. Horizontal speed is kept.
    if (!m_bWasOnGround && vecBodyVelocity.y < fDownToFloor)
      BodySetLinearVel(m_poBody, vecBodyVelocity.x, fDownToFloor, vecBodyVelocity.z);
  } else {
    // Sent on the frame he leaves the ground, if the drop is high enough and he is not leaping off
    // a path.
    if (m_bWasOnGround && !bIgnorePath && bHighEnoughToFall(m_fHeightAboveFloor)) bProcessEvent(E_FALL, nullptr);
    // Free physics cancels the animation's velocity as well as the fall, so the motor aims for
    // rest.
    if (m_ePhysicsMode == ePhysicsFree) {
      v = kZeroVector;
      m_fJumpVelocityY = 0.0f;
    } else if (shouldAddGravity()) {
      // A jump starts as a negative value: -20 gives 20 upward and climbs back to 0 after 20 / 32
      // = 0.625 s, from where he falls.
      m_fJumpVelocityY += kBodyGravity * dt;
      v.y -= m_fJumpVelocityY;
      // The landing is found from the height before the step: a step that would carry him
      // past the floor stops on it instead, so that no frame shows him under it.
      if (m_fHeightAboveFloor > 0.0f) v.y = std::fmax(v.y, -m_fHeightAboveFloor / dt);
    } else {
      // Cleared so that no old fall speed returns when gravity applies again.
      m_fJumpVelocityY = 0.0f;
    }
  }

  // 11: held onto the path.
  if (m_bOnTightrope && !bIgnorePath && m_poLinePath) {
    m_fJumpVelocityY = 0.0f;
    // Keeps the part of the velocity that runs along the path, dropping sideways and vertical
    // drift.
    v = m_vecPathDirection * v.dotProduct(m_vecPathDirection);
    // Also removes the part along the ground normal, so that a path touching the floor does not
    // press him into it.
    if (isTouchingFloor()) v -= m_vecGroundNormal * v.dotProduct(m_vecGroundNormal);
    const CVector offset = m_vecLinePathPoint - position;
    // Pulls along the offset's sideways part alone, so the snap neither speeds nor slows his
    // travel. Being 0.2 off the line adds a speed of 2 toward it.
    v += (offset - m_vecPathDirection * offset.dotProduct(m_vecPathDirection)) * kBodyPathSnapGain;
  }

  // 12-13: the extra velocity is spent; the clinging leap holds still.
  m_vecExtraVelocity = kZeroVector;
  if (gTimeFactor) BodySetTimeFactor(m_poBody, gTimeFactor->getRealTimeFactor(eTimeFactorObjectWorld));
  const bool bClinging = bInState(S_JUMPTOSHIELDCLIMB) && m_bClinging;
  // Comes after all other velocity steps so that nothing adds motion back, and before the force
  // limits, which are worked out from v.
  if (bClinging) v = kZeroVector;

  // 14-15: the motor's force limits.
  const float fMass = BodyGetMassValue(m_poBody);
  const float fHorizontalSq = vecBodyVelocity.x * vecBodyVelocity.x + vecBodyVelocity.z * vecBodyVelocity.z;
  // Takes the larger of the current horizontal speed and the target speed, so the motor has force
  // both to reach a speed and to brake from one.
  const float s = std::sqrt(std::fmax(fHorizontalSq, v.lengthSq()));
  float fh = dt * fMass * gCharacterForceScale * s;
  float fv = 0.0f;
  bool bPathForce = false;
  if (bInState(S_JUMPTOPOLESWING) || bInState(S_ROLLFORWARD)) {
    // At v.y = -2 this gives |32 - 120| = 88. The path and climbing branch below uses 30 in place
    // of 60, gets 28 there and is raised to the minimum of 60.
    fv = std::fmax(60.0f, std::fabs(kBodyGravity + 60.0f * v.y));
  } else if ((m_bOnTightrope && !bIgnorePath) || bInState(S_SHIELDCLIMB) || bInState(S_POLESWING) ||
             bInState(S_POLESWINGREVERSE)) {
    bPathForce = true;
    fv = std::fmax(60.0f, std::fabs(kBodyGravity + 30.0f * v.y));
  } else if (std::fabs(v.y) <= 0.1f) {
    // With almost no vertical target, force is used just to stop him rising. The carrier's speed
    // is subtracted so a lift does not count: rising at 2 on a carrier moving at 1.8 leaves 0.2,
    // under the 0.5 threshold, and fv stays 0.
    float e = vecBodyVelocity.y - v.y;
    if (CActorBase* carrier = getRestingOn()) e -= carrier->getInertialVelocity().y;
    if (e > 0.5f) {
      fv = dt * 30.0f * fMass * e;
      const bool bHorizontal = v.x != 0.0f || v.z != 0.0f;
      if (bHorizontal && (isTouchingFloor() || isOnTopOfAnotherGeom())) fv *= 0.25f;
    }
  } else {
    fh *= m_fMotorForceScaleXZ;
    fv = std::fmax(60.0f, std::fabs(kBodyGravity + 30.0f * v.y));
  }
  // Outside paths, climbs and special attack types the horizontal force is held to 0.5, even after
  // the scaling above. The attack type alone is tested, not whether he is in S_ATTACK.
  if (!bFollowingPath && !bClinging && !bPathForce && m_eAttackType == kAttackNormal) fh = std::fmin(fh, 0.5f);

  // 16: upright, facing the heading only.
  const CEulerAngles upright(0.0f, getOrientation().heading, 0.0f);
  // Writes back the position read at the start, so this turns him without moving him: heading
  // stays, pitch and roll go. The body's rotation is taken from the matrix afterwards and so
  // matches.
  setPosEulerAngles(&position, &upright);
  float rotation[12];
  matrixToBodyRotation(getOrientationMatrix(), rotation);
  BodySetRotation(m_poBody, rotation);

  // 17: the motor.
  if (m_poLinearMotor) {
    const float targets[3] = {v.x, v.y, v.z};
    const float forces[3] = {fh, fv, fh};
    const float infinity = dInfinity();
    // The axes are x, y, z, with fv on y. Infinite stops leave position unlimited, so the motor
    // drives speed alone, using at most the given force; a force of 0 leaves that axis to the rest
    // of the physics.
    for (int axis = 0; axis < 3; ++axis) {
      const int base = axis * kMotorAxisStride;
      JointSetLMotorParam(m_poLinearMotor, base + kMotorVel, targets[axis]);
      JointSetLMotorParam(m_poLinearMotor, base + kMotorFMax, forces[axis]);
      JointSetLMotorParam(m_poLinearMotor, base + kMotorLoStop, -infinity);
      JointSetLMotorParam(m_poLinearMotor, base + kMotorHiStop, infinity);
      JointSetLMotorParam(m_poLinearMotor, base + kMotorCFM, 0.0f);
    }
  }
  BodySetAutoDisableTimerToMax(m_poBody);
  m_fLastVerticalForce = fv;
  m_fLastHorizontalForce = fh;

  // 18.
  m_bWasOnGround = isOnGround();
}

// ---- Animation variables -----------------------------------------------------------------------

bool CHarvik::findAnimationVariables(String& error, CStrList& /*warnings*/) {
  const CSkeleton* skeleton = m_modelInstance.hasSkeleton() ? m_modelInstance.getSkeletonPtr() : nullptr;
  // Without a skeleton both pointers become null and "Aim" is reported. When both are missing, the
  // error names just the first.
  m_poAimVar = skeleton ? skeleton->getVariableDefByName("Aim") : nullptr;
  m_poSlopeVar = skeleton ? skeleton->getVariableDefByName("Slope") : nullptr;
  const char* missing = m_poAimVar == nullptr ? "Aim" : (m_poSlopeVar == nullptr ? "Slope" : nullptr);
  if (missing == nullptr) return true;
  error.printf("%s missing animation blending variable %s", getName(), missing);
  return false;
}

// "Aim" is written on each call and falls back to 0 when no branch sets it. "Slope" is written on
// zip lines and rails alone.
void CHarvik::processAnimationVariables(float dt) {
  float fAim = 0.0f;
  if (bInState(S_ZIPLINE) || bInState(S_RAILSLIDE)) {
    // The clamp guards asin against a component rounded past 1. A direction with y = -0.5 points
    // 30 degrees down and gives 0.67; uphill comes out negative and clamps to 0.
    const float fDown = -std::asin(bodyClamp(m_vecPathDirection.y, -1.0f, 1.0f));
    m_modelInstance.vAnimation_SetValueByName("Slope", bodyClamp(fDown / kBodyPiOver4, 0.0f, 1.0f));
  } else if (m_bBlockHeld) {
    if (m_bPointerValid) {
      m_fBlockHeading = bodyHeadingOf(m_vecAimPoint - getWorldPosition());
      // Dividing the wrapped angle by pi maps half a turn to 1, so aiming a quarter turn off the
      // body's heading gives 0.5.
      fAim = wrapPi(m_fBlockHeading - m_fDesiredHeading) / kPi;
    } else {
      m_fBlockHeading = m_fDesiredHeading;
    }
  } else if (isOnLinePath()) {
    fAim = wrapPi(m_fStickHeading - m_fDesiredHeading) / kPi;
  } else if ((bInState(S_SYNC) || bInState(S_SONICCANNON)) && poGetControlInstance() != nullptr) {
    const float fStickX = getAxisValue(eHarvikControlCharacterX);
    // The stick moves a stored aim that stays put when released; full stick goes from centre to
    // the limit in 0.25 s. A valid pointer then replaces it outright.
    if (std::fabs(fStickX) > sGVar_fControllerDeadZone) m_fGunAim += 4.0f * fStickX * dt;
    if (m_bPointerValid) m_fGunAim = getAxisValue(eHarvikControlCameraH);
    m_fGunAim = bodyClamp(m_fGunAim, -1.0f, 1.0f);
    fAim = m_fGunAim;
  }
  m_modelInstance.vAnimation_SetValueByName("Aim", bodyClamp(fAim, -1.0f, 1.0f));
}

// ---- Animation signals -------------------------------------------------------------------------

void CHarvik::processAnimationSignal(const SAnimationEvent* event) {
  // Events of another kind are dropped here and do not reach the base class.
  if (!event || event->m_kind != 0) return;
  switch (event->m_index) {
    // Consumed without effect, so the base class does not get it through the default case.
    case kHarvikSignalStrike: return;
    case kHarvikSignalPairedHit: vPairedHit(event); return;
    case kHarvikSignalThrow:
      vReleaseShield();
      return;
    case kHarvikSignalAttachArm:
    case kHarvikSignalAttachHoldA:
    case kHarvikSignalAttachHoldB:
      // Maps 851, 852 and 853 to attach modes 1, 2 and 3.
      if (CShield* shield = poGetShield()) shield->bSetAttachMode(1 + event->m_index - kHarvikSignalAttachArm);
      return;
    case kHarvikSignalHop:
      // Positive is downward, so this adds 20 to his fall speed; on the ground it is ignored.
      if (!isOnGround()) m_fJumpVelocityY += 20.0f;
      return;
    case kHarvikSignalPoleLeap:
      // The leap waits for this point in the swing: a jump queued earlier is released here, and
      // with none queued the swing goes on.
      if (bInState(S_POLESWING) && (bHasQueuedJump() || m_bQueuedLeap)) vPrepareForJump(true);
      return;
    case kHarvikSignalCameraShake: {
      float fStrength = 1.0f;
      event->m_userData.getFloat("strength", &fStrength);
      if (gMainView)
        gMainView->shakeCamera(fStrength * sGVar_fCameraShake_Hurt_Strength, sGVar_fCameraShake_Hurt_Duration,
                               sGVar_fCameraShake_Hurt_RampUpTime, sGVar_fCameraShake_Hurt_RampDownTime);
      return;
    }
    default: CBCCharacter::processAnimationSignal(event); return;
  }
}

// Lands the hit of a paired animation on the partner; with no partner nothing happens. The
// challenge event and the attack's success are reported before the damage, so both run while the
// partner has yet to take this hit.
void CHarvik::vPairedHit(const SAnimationEvent* event) {
  CActor* other = m_modelInstance.poSync_GetOtherActor();
  if (other == nullptr) return;
  if (bInState(S_COUNTERATTACK))
    CVexlerChallenge::vPostEvent(c_eTokenSpawnType_Counter, other);
  else if (bInState(S_WEAPONIZE))
    CVexlerChallenge::vPostEvent(c_eTokenSpawnType_Weaponize, other);
  else if (bInState(S_WEAPONIZE_THROW))
    CVexlerChallenge::vPostEvent(c_eTokenSpawnType_WeaponizeThrow, other);
  vAttackSuccess(other);
  float fDamage = sGVar_fSync_DamageDefault;
  event->m_userData.getFloat("damage", &fDamage);
  if (m_bInvincible) fDamage *= sGVar_fInvincible_DamageMultiplier;
  SDamageInfo damage;
  damage.damageType = eDamageNone;
  damage.strength = fDamage;
  damage.setWhoFired(this);
  other->getHurt(damage);
}
