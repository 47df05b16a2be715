// The frame of a shot: steering (acceleration and the missiles' three-phase homing), one
// ray along the frame's motion, and the hit rules walked over its results nearest first.
#include "game/weapons/ShotBase.h"

#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/actors/BCCharacter.h"
#include "game/ai/Awareness.h"
#include "game/flow/SM.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/weapons/WeaponBase.h"
#include "physics/Physics.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

// Multiplies degrees into radians: the turn rates and the reflection spread are kept in degrees,
// while the angle steps and perturbVector take radians.
const float kShotFlightDegToRad = 0.017453292f;
const int kShotQueryPurpose = 5;
const float kShotBankRate = 5.0f;          // radians per second: a homing missile rolls
const float kShotImpulseMassLbs = 30.0f;  // the push of a hit is that of a 30 lb body
const float kShotReflectSpread = 1.0f;    // degrees

// The unit vector along v, or zero for a zero v, where dividing by the length would fail. Callers
// can therefore scale the result at once and test it with bShotZero afterwards.
CVector shotUnitOrZero(const CVector& v) {
  const float l = v.length();
  return l > 0.0f ? v * (1.0f / l) : CVector(0.0f, 0.0f, 0.0f);
}

bool bShotZero(const CVector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

}  // namespace

float CShotBase::fGoTowardsAng(float from, float to, float step) {
  const float s = std::fabs(step);
  // A half turn reaches any angle, so a step this large needs no direction.
  if (s >= kPi) return to;
  const float d = wrapPi(to - from);
  if (d >= s) return from + s;
  if (d <= -s) return from - s;
  return to;
}

bool CShotBase::collisionResultCmpFunc(const SCollisionResult* a, const SCollisionResult* b) {
  return a->m_fT < b->m_fT;
}

void CShotBase::vSortResults(const SCollisionResult** results, int count) {
  // Insertion: stable, allocation-free, and never more than kMaxFrameHits entries.
  for (int i = 1; i < count; ++i) {
    const SCollisionResult* entry = results[i];
    int j = i;
    // Shifts farther entries up until the new one fits. The strict comparison stops at an equal
    // fraction, which is what keeps equal hits in their order.
    for (; j > 0 && collisionResultCmpFunc(entry, results[j - 1]); --j) results[j] = results[j - 1];
    results[j] = entry;
  }
}

// Each blend fraction is the age over that phase's end time, counted from launch and not from the
// phase's start. With end times 1 and 2 and speeds 90 and 180, an age of 0.5 gives 45 and an age
// of 1.5 gives 90 + 90 * 0.75 = 157.5. An end time of zero skips its phase for any age from zero
// up, so nothing is divided by zero.
float CShotBase::fGetTurnRate(float t) const {
  if (t < m_fTurnTimeInitial) return lerp(0.0f, m_fTurnSpeedInitial, t / m_fTurnTimeInitial);
  if (t < m_fTurnTimeMid) return lerp(m_fTurnSpeedInitial, m_fTurnSpeedMid, t / m_fTurnTimeMid);
  if (t < m_fTurnTimeFinal) return lerp(m_fTurnSpeedMid, m_fTurnSpeedFinal, t / m_fTurnTimeFinal);
  return m_fTurnSpeedFinal;
}

void CShotBase::setupCollisionInfo(CCollisionInfo& query) {
  // The defaults go in first so that the settings below stand.
  query.setDefaults();
  query.m_bAnyHit = false;
  query.m_nPurpose = kShotQueryPurpose;
  // Both handles are emptied in the frame after a bounce, so from then on a reflected shot can hit
  // the one who fired it.
  query.ignoreActor(m_hShooter.ptr());
  query.ignoreActor(m_hWeapon.ptr());
  query.ignoreActorType("CShotBase");
  query.m_poSourceActor = this;
}

// ---- The guaranteed target --------------------------------------------------------------------

CVector CShotBase::vecGetGuaranteedTargetPos() {
  CActor* target = m_hActor_GuaranteedTarget.ptr();
  // Without a target the shot's own position is the answer, with a log line. The callers here
  // check the handle before they ask.
  if (target == nullptr) {
    REDTEXT("General", "CShotBase::vecGetGuaranteedTargetPos: m_hActor_GuaranteedTarget NULL\n");
    return getWorldPosition();
  }
  return target->getWorldPosition() + CVector(0.0f, m_fGuaranteedTargetHeight, 0.0f);
}

void CShotBase::vSetGuaranteedTarget(CActor* actor, float height) {
  m_hActor_GuaranteedTarget = CEntityHandle<CActor>(actor);
  m_fGuaranteedTargetHeight = height;
  vUpdateGuaranteedTargetTracking();
}

// Snaps the shot's orientation, velocity and acceleration onto the line to the target, keeping
// both lengths. There is no turn rate here, unlike the homing in process, so a moving target is
// followed exactly from frame to frame.
void CShotBase::vUpdateGuaranteedTargetTracking() {
  CActor* target = m_hActor_GuaranteedTarget.ptr();
  if (target == nullptr) return;
  // A disabled target is given up; with the handle empty, process goes back to sweeping its ray
  // and to dying when the life runs out.
  if (!target->isEnabled()) {
    m_hActor_GuaranteedTarget = CEntityHandle<CActor>();
    return;
  }
  const CEulerAngles angles = delta2Orient(vecGetGuaranteedTargetPos() - getWorldPosition());
  setPosEulerAngles(nullptr, &angles);
  const CVector direction = orient2Delta(angles);
  m_vecVelocity = direction * m_vecVelocity.length();
  m_vecAcceleration = direction * m_vecAcceleration.length();
}

void CShotBase::vCheckMuzzleCollision(const CVector& start, const CVector& motion, float radius) {
  CScratchCollisionInfo query;
  setupCollisionInfo(*query);
  query->setupMovingSphere(start, radius, motion);
  gPortalSet.collisionDetection(*query);
  if (query->getResultCount() <= 0) return;
  const SCollisionResult* result = query->getResult();
  CActor* actor = result->m_context.m_entity.m_poActor;
  if (actor == nullptr) return;
  // The shot moves to the contact before the tracking below, which measures its direction from the
  // shot's position.
  setPos(&result->m_vecPoint, nullptr);
  m_hActor_GuaranteedTarget = CEntityHandle<CActor>(actor);
  // Aims at the middle of the actor's bounds: with the position at y 10 and the centre at y 13 the
  // height is 3, which vecGetGuaranteedTargetPos adds back each time the actor moves.
  m_fGuaranteedTargetHeight = actor->getBoundsCenter().y - actor->getWorldPosition().y;
  vUpdateGuaranteedTargetTracking();
  // Makes the next process call deliver the hit whatever the distance still to go.
  m_bMuzzleHit = true;
}

// ---- Shield reflection ------------------------------------------------------------------------

CVector CShotBase::vGetShieldReflectionVec(const CVector& velocity, const CVector& shieldDirection) {
  const float speed = velocity.length();
  CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  CVector answer(0.0f, 0.0f, 0.0f);
  bool bPerturb = true;
  if (hero != nullptr && hero->bIsBlocking()) {
    // A raised shield sends the shot where he aims it.
    CVector point;
    switch (hero->eGetDeflectAim(point, this)) {
      case CHarvik::eDeflectAim_Target:
        answer = shotUnitOrZero(point - getWorldPosition()) * speed;
        // A shot sent at a chosen target goes exactly there; the other aims get the small random
        // spread below.
        bPerturb = false;
        break;
      case CHarvik::eDeflectAim_Pointer: {
        CVector level = point - getWorldPosition();
        // The pointer gives a heading alone: the height is dropped so that the shot flies level.
        level.y = 0.0f;
        answer = shotUnitOrZero(level) * speed;
        break;
      }
      case CHarvik::eDeflectAim_None:
        answer = shotUnitOrZero(hero->vecGetForward()) * speed;
        break;
    }
  } else {
    // A shield that is not raised bounces the shot flat off its face: mirrored on its up
    // axis, kept level.
    CActor* shield = hero != nullptr ? hero->poGetShield() : nullptr;
    // eShieldBounce stores m_hLastShield before it calls here, so the shield just met can stand in
    // when the hero has none to give.
    if (shield == nullptr) shield = m_hLastShield.ptr();
    const CVector normal = shotUnitOrZero(shield != nullptr ? shield->vecGetUpward() : shieldDirection);
    if (!bShotZero(normal)) {
      CVector flat = reflect(velocity, normal);
      flat.y = 0.0f;
      answer = shotUnitOrZero(flat) * speed;
    }
  }
  if (bPerturb && !bShotZero(answer)) answer = perturbVector(answer, kShotReflectSpread * kShotFlightDegToRad);
  // Reached when an aim point coincides with the shot, or when the mirrored velocity has no level
  // part left.
  if (bShotZero(answer)) answer = shotUnitOrZero(shieldDirection) * m_fSpeed;
  return answer;
}

// ---- The frame --------------------------------------------------------------------------------

void CShotBase::process(float dt) {
  // Once turned, the shot belongs to nobody: its damage names no weapon or shooter, its sweep
  // ignores neither, and no actor counts as a teammate. This waits for the frame after the bounce,
  // so the strike noted in the bounce frame still credits both.
  if (m_nReflections >= 1) {
    m_hWeapon = CEntityHandle<CActor>();
    m_hShooter = CEntityHandle<CActor>();
  }
  CActor* target = m_hTarget.ptr();
  if (target != nullptr && !target->isEnabled()) {
    m_hTarget = CEntityHandle<CActor>();
    target = nullptr;
  }
  m_fLifeRemaining -= dt;
  vUpdateGuaranteedTargetTracking();

  SFrame frame;
  frame.vecP0 = getWorldPosition();
  frame.vecP1 = frame.vecP0;
  frame.mOrientation = getOrientationMatrix();
  frame.szEffect = nullptr;
  // The age at the end of this frame: a life time of 5 with 4.98 left gives 0.02. It drives the
  // homing, the turn rate and the start of the acceleration, which is why vPullBackHomingAge can
  // change all three through m_fLifeTime.
  const float t = m_fLifeTime - m_fLifeRemaining;

  // Pitch and heading turn separately, each by at most the turn rate times dt, and the speed is
  // kept while the direction changes. A homing missile still waiting, or without a target, takes
  // the branch below and flies on along its velocity.
  if (m_nShotType == eShotType_Homing && t > m_fTurnWaitTime && target != nullptr) {
    const float speed = m_vecVelocity.length();
    const CVector aim = target->getWorldPosition() + m_vecTargetOffset;
    const CEulerAngles wanted = delta2Orient(aim - getWorldPosition());
    const CEulerAngles current = getOrientation();
    const float step = fGetTurnRate(t) * kShotFlightDegToRad * dt;
    const CEulerAngles turned(wrapPi(fGoTowardsAng(current.pitch, wanted.pitch, step)),
                              wrapPi(fGoTowardsAng(current.heading, wanted.heading, step)),
                              wrapPi(current.bank + kShotBankRate * dt));
    frame.mOrientation.genMatrix(turned);
    const CVector direction = orient2Delta(turned);
    m_vecVelocity = direction * speed;
    m_vecAcceleration = direction * m_fAcceleration;
  } else if (m_vecVelocity.length() > 0.0f) {
    CVector direction = m_vecVelocity;
    direction.normalize();
    frame.mOrientation.setupToLookInDirection(direction);
  }

  const CVector newVelocity = t > m_fTimeTillAccel ? m_vecVelocity + m_vecAcceleration * dt : m_vecVelocity;
  // Moves by the mean of the old and new velocity, exact for constant acceleration: 100 feet per
  // second with an acceleration of 50 over 0.1 seconds ends at 105 and covers 10.25 feet. The
  // speed limit is applied later and so first shows in the next frame's motion.
  frame.vecP1 = frame.vecP0 + (newVelocity + m_vecVelocity) * (0.5f * dt);

  SDamageInfo& damage = frame.oDamage;
  damage.damageType = m_nShotType == eShotType_Rocket   ? eDamageKnockdown
                      : m_nShotType == eShotType_Homing ? eDamageHeavy
                                                        : m_eDamageType;
  damage.strength = m_fDamage;
  damage.continuousStrength = 0.0f;
  damage.wSourceOfDamage = m_vecLaunchPos;
  damage.setWeapon(m_hWeapon.ptr());
  damage.setWhoFired(m_hShooter.ptr());
  damage.damageWhoFired = 0;
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagResponse] = 1;
  if (gPhysics != nullptr)
    damage.collisionNotify.m_fInvEffectiveMass =
        gPhysics->getImpulseScalar2() / CPhysics::convertLbsToMass(kShotImpulseMassLbs);
  damage.collisionNotify.m_partner.m_poActor = this;
  // The hook runs before the guaranteed hit and before the walk, so its changes reach both.
  vOverrideDamageInfo(damage);

  if (CActor* guaranteed = m_hActor_GuaranteedTarget.ptr()) {
    const CVector goal = vecGetGuaranteedTargetPos();
    const CVector here = getWorldPosition();
    // The target counts as reached when this frame's motion is longer than the distance to it.
    // Squared lengths compare the same way and save the roots.
    if (m_bMuzzleHit || (frame.vecP1 - here).lengthSq() > (goal - here).lengthSq()) {
      frame.vecP1 = goal;
      // Set before the victim is hurt, because vHurtVictim may replace it with the victim's own
      // effect.
      frame.szEffect = m_szImpactVFX;
      if (guaranteed->isEnabled()) vHurtVictim(guaranteed, nullptr, frame);
      vNoteStrike(this, m_hWeapon.ptr(), m_hShooter.ptr());
      m_hActor_GuaranteedTarget = CEntityHandle<CActor>();
      m_fLifeRemaining = 0.0f;
      // The flight ends with the hit: no sweep after it (it would hand the victim the same
      // record again) and one death only (a second would park the shot twice).
      m_vecVelocity = newVelocity;
      setPos(&frame.vecP1, &frame.mOrientation);
      if (frame.szEffect != nullptr) vVFXPlayAndForget(frame.szEffect, getWorldPosition(), getOrientation());
      vDie();
      return;
    }
  }

  m_vecVelocity = newVelocity;
  // The bounces send the shot off at this unclamped speed. With a limit of 100, a shot at 125 is
  // scaled by 0.8 here, yet leaves a bounce at 125 and is clamped again in the next frame.
  frame.fSpeedBeforeClamp = m_vecVelocity.length();
  if (frame.fSpeedBeforeClamp >= m_fMaxSpeed && frame.fSpeedBeforeClamp > 0.0f)
    m_vecVelocity = m_vecVelocity * (m_fMaxSpeed / frame.fSpeedBeforeClamp);
  damage.collisionNotify.m_vecPointVelocity = m_vecVelocity;

  // While a guaranteed target is held there is no sweep, so nothing on the way stops the shot.
  if (m_bCollide && m_hActor_GuaranteedTarget.ptr() == nullptr) {
    CScratchCollisionInfo query;
    setupCollisionInfo(*query);
    query->setupRay(frame.vecP0, frame.vecP1);
    SCollisionResult results[kMaxFrameHits];
    query->setResultList(results, 0, kMaxFrameHits);
    query->m_bKeepBest = true;
    gPortalSet.collisionDetection(*query);
    const int count = query->getResultCount();
    if (count > 0) {
      const SCollisionResult* sorted[kMaxFrameHits];
      // The walk works on pointers, so sorting moves no result records.
      for (int i = 0; i < count; ++i) sorted[i] = &results[i];
      vSortResults(sorted, count);
      vWalkHits(sorted, count, frame);
    }
    // Takes the local array away from the query before it goes out of scope, as the query object
    // outlives it.
    query->setResultList(nullptr, 0, 0);
  }
  // A shot's job is to strike an actor (the hero's shield is his); the gun that fired it and
  // the one who fired it share the hit.
  if (frame.bStruck) vNoteStrike(this, m_hWeapon.ptr(), m_hShooter.ptr());

  // The hit rules have moved vecP1 back to the contact by now, so the shot stops there and not at
  // the end of its motion. The effect below is played at this new position, and vDie comes last
  // because it ends the flight.
  setPos(&frame.vecP1, &frame.mOrientation);
  if (frame.szEffect != nullptr) vVFXPlayAndForget(frame.szEffect, getWorldPosition(), getOrientation());
  // A shot on its way to a guaranteed target outlives its life time; it ends with the hit, or once
  // the target is dropped.
  if (m_fLifeRemaining <= 0.0f && m_hActor_GuaranteedTarget.ptr() == nullptr) vDie();
}

// ---- The hit rules ----------------------------------------------------------------------------

void CShotBase::vWalkHits(const SCollisionResult** results, int count, SFrame& frame) {
  CActor* hero = gHeroList[0];
  for (int i = 0; i < count; ++i) {
    const SCollisionResult& result = *results[i];
    CActor* actor = result.m_context.m_entity.m_poActor;
    // The weapon decides who is a teammate, and the shooter does when the weapon is gone. With
    // neither, nobody is.
    CActor* judge = m_hWeapon.ptr() != nullptr ? m_hWeapon.ptr() : m_hShooter.ptr();
    const bool bTeammate = actor != nullptr && judge != nullptr && judge->bIsTeammate(actor);
    if (m_nShotType == eShotType_Rocket && !bTeammate && actor != nullptr && actor != m_hWeapon.ptr() &&
        actor != m_hShooter.ptr() && actor != this)
      eRocketRule(result, frame);
    EHitOutcome outcome;
    // The order matters: the shield is recognised before the hero, and both before the surface
    // type, so neither is handled as a plain reflective surface.
    if (bIsHeroShield(actor))
      outcome = eShieldRule(result, actor, frame);
    else if (actor != nullptr && actor == hero)
      outcome = eHeroRule(result, hero, frame);
    else if (result.m_context.m_nSurface == kGroundReflective)
      outcome = eReflectiveRule(result, frame);
    else
      outcome = eOtherRule(result, bTeammate, frame);
    // The latch set by a shield bounce survives a result that was merely passed through, and is
    // released once a rule has dealt with another surface.
    if (outcome == eHit_EndOfResult) m_bShieldContact = false;
    // After a bounce the remaining hits lie on the old path and no longer apply.
    if (outcome == eHit_Leave || m_fLifeRemaining <= 0.0f) break;
  }
  // A rocket or homing missile that ends here shows its impact effect, whichever effect the rules
  // had chosen.
  if (m_fLifeRemaining <= 0.0f && (m_nShotType == eShotType_Rocket || m_nShotType == eShotType_Homing))
    frame.szEffect = m_szImpactVFX;
}

void CShotBase::vHurtVictim(CActor* victim, const SCollisionResult* result, SFrame& frame) {
  if (result != nullptr) frame.oDamage.collisionNotify.setResult(*result);
  // Cleared before the call and read after it, so an effect stored by an earlier victim cannot
  // leak into this hit.
  m_szImpactVFXOverride = nullptr;
  victim->getHurt(frame.oDamage);
  if (m_szImpactVFXOverride != nullptr) frame.szEffect = m_szImpactVFXOverride;
}

CShotBase::EHitOutcome CShotBase::eRocketRule(const SCollisionResult& result, SFrame& frame) {
  CActor* victim = result.m_context.m_entity.m_poActor;
  // A usable shield takes the rocket for the hero who carries it.
  const CShield* shield = dynamic_cast<const CShield*>(victim);
  if (shield != nullptr && shield->bUseable() && gHeroList[0] != nullptr) victim = gHeroList[0];
  frame.bStruck = true;
  frame.szEffect = m_szImpactVFX;
  frame.vecP1 = result.m_vecPoint;
  vPlayImpactSound(result.m_context.m_nSurface, frame.vecP1);
  vBroadcastHit(frame.vecP1);
  m_fLifeRemaining = 0.0f;
  frame.oDamage.collisionNotify.setResult(result);
  victim->getHurt(frame.oDamage);
  return eHit_EndCheck;
}

// Uses the velocity of the incoming shot, so it must run before a bounce changes it. The push is
// level; a shot falling straight down gives a zero push, but the event is still sent.
void CShotBase::vPushHero(CActor* hero) {
  CVector push = m_vecVelocity;
  push.y = 0.0f;
  if (push.length() > 0.0f) push.normalize();
  if (CBCCharacter* fighter = dynamic_cast<CBCCharacter*>(hero)) {
    fighter->vPush(push * m_fPushVelocity, m_fPushTime);
    fighter->bProcessEvent(E_DEFLECT, this);
  } else if (CHarvik* harvik = dynamic_cast<CHarvik*>(hero)) {
    harvik->bProcessEvent(E_DEFLECT, this);
  }
}

void CShotBase::vBounce(const CVector& direction, float speed, SFrame& frame) {
  CVector unit = direction;
  if (unit.length() > 0.0f) unit.normalize();
  m_vecVelocity = unit;
  frame.mOrientation.setupToLookInDirection(unit);
  m_vecVelocity = m_vecVelocity * speed;
  // The acceleration is re-aimed as well, or it would pull the shot back toward its old course.
  m_vecAcceleration = unit * m_fAcceleration;
  if (m_szTrailVFX != nullptr) vRestartTrail();
}

// Lowers the age and leaves the life left alone: with a life time of 10, 4 left and a wait of 1,
// the life time becomes 5 and the age drops from 6 to 1. The min keeps a missile that is younger
// than the wait time at its age.
void CShotBase::vPullBackHomingAge() {
  if (m_nShotType == eShotType_Homing) m_fLifeTime = min(m_fLifeTime, m_fLifeRemaining + m_fTurnWaitTime);
}

CShotBase::EHitOutcome CShotBase::eShieldRule(const SCollisionResult& result, CActor* shield, SFrame& frame) {
  // The shot leaves a bounce from the contact point, where the next sweep can meet the same shield
  // again; the latch keeps that from counting as a second hit.
  if (m_bShieldContact) return eHit_EndCheck;
  frame.bStruck = true;
  // The shield met the shot: it stops it or turns it aside.
  shield->vNoteAct(eActBlocked);
  CActor* hero = gHeroList[0];
  if (hero != nullptr) vPushHero(hero);
  frame.szEffect = m_szShieldImpactVFX;
  frame.vecP1 = result.m_vecPoint;
  if (!bMayBounce() || hero == nullptr) {
    m_fLifeRemaining = 0.0f;
    return eHit_EndCheck;
  }
  return eShieldBounce(shield, frame);
}

// Callers check bMayBounce first; this counts the bounce without testing the limit. The shield may
// be null when the hero rule calls, and the direction is then left to vGetShieldReflectionVec.
CShotBase::EHitOutcome CShotBase::eShieldBounce(CActor* shield, SFrame& frame) {
  ++m_nReflections;
  m_hLastShield = CEntityHandle<CActor>(shield);
  const CVector shieldDirection = shield != nullptr ? shield->vecGetForward() : CVector(0.0f, 0.0f, 0.0f);
  vBounce(vGetShieldReflectionVec(m_vecVelocity, shieldDirection), frame.fSpeedBeforeClamp, frame);
  m_bShieldContact = true;
  if (m_hShieldHitSound) m_hShieldHitSound.start(frame.vecP1);
  vPullBackHomingAge();
  vShieldReflected();
  return eHit_Leave;
}

CShotBase::EHitOutcome CShotBase::eHeroRule(const SCollisionResult& result, CActor* hero, SFrame& frame) {
  if (m_bShieldContact) return eHit_EndCheck;
  frame.bStruck = true;
  vPushHero(hero);
  frame.vecP1 = result.m_vecPoint;
  // A raised shield facing where the shot came from (its launch, or its last bounce)
  // turns it back.
  CHarvik* harvik = dynamic_cast<CHarvik*>(hero);
  // After a bounce the launch point no longer tells where the shot came from, so the start of this
  // frame's motion is used.
  const CVector& from = m_nReflections == 0 ? m_vecStartPos : frame.vecP0;
  if (harvik != nullptr && harvik->bIsBlocking() && harvik->bCanReflect(from)) {
    if (CActor* shield = harvik->poGetShield()) shield->vNoteAct(eActBlocked);
    frame.szEffect = m_szShieldImpactVFX;
    if (!bMayBounce()) {
      m_fLifeRemaining = 0.0f;
      vShieldReflected();
      return eHit_EndCheck;
    }
    return eShieldBounce(harvik->poGetShield(), frame);
  }
  frame.szEffect = m_szImpactVFX;
  vHurtVictim(hero, &result, frame);
  if (CWeaponBase* weapon = dynamic_cast<CWeaponBase*>(m_hWeapon.ptr())) weapon->vNoteHeroWounded();
  if (m_hShieldMissSound) m_hShieldMissSound.start(getWorldPosition());
  // With the latch set and the life at zero, this shot cannot hurt the hero a second time.
  m_bShieldContact = true;
  m_fLifeRemaining = 0.0f;
  return eHit_EndCheck;
}

CShotBase::EHitOutcome CShotBase::eReflectiveRule(const SCollisionResult& result, SFrame& frame) {
  CActor* actor = result.m_context.m_entity.m_poActor;
  const SCollisionContext& face = result.m_context;
  // The surface that turned it last does not turn it again at once: the shot leaves it from
  // the contact, where the next sweep can meet it again. Another surface turns it.
  const bool bSameWorldFace = m_bLastReflectorWorld && face.m_entity.m_nIndex1 == m_nLastReflectorRoom &&
                              face.m_entity.m_nIndex2 == m_nLastReflectorPart && face.m_poNode == m_poLastReflectorNode &&
                              face.m_nTriangleIndex == m_nLastReflectorTriangle;
  // An actor is compared by its handle, a world face by all four of its stored keys. The effect
  // and the end point stay untouched when the shot passes.
  if (actor != nullptr ? actor == m_hLastReflector.ptr() : bSameWorldFace) return eHit_EndCheck;
  // A hit is on an actor: a surface of the world turns the shot without its striking.
  if (actor != nullptr) frame.bStruck = true;
  frame.szEffect = m_szReflectVFX;
  frame.vecP1 = result.m_vecPoint;
  // Shield bounces count toward the same limit, and the laser's exception in bMayBounce does not
  // apply here. With a limit of 2 the shot turns twice and ends at the third surface.
  if (m_nReflections >= m_nMaxReflections) {
    m_fLifeRemaining = 0.0f;
    return eHit_EndOfResult;
  }
  ++m_nReflections;
  // The surface that turned the shot aside stopped it on its way.
  if (actor != nullptr) actor->vNoteAct(eActBlocked);
  m_hLastReflector = CEntityHandle<CActor>(actor);
  // Either kind of reflector replaces the other: after a bounce off an actor the stored world face
  // no longer matches, and may turn the shot again.
  m_bLastReflectorWorld = actor == nullptr;
  m_nLastReflectorRoom = face.m_entity.m_nIndex1;
  m_nLastReflectorPart = face.m_entity.m_nIndex2;
  m_poLastReflectorNode = face.m_poNode;
  m_nLastReflectorTriangle = face.m_nTriangleIndex;
  CVector direction = perturbVector(reflect(m_vecVelocity, result.m_vecNormal), kShotReflectSpread * kShotFlightDegToRad);
  vBounce(direction, frame.fSpeedBeforeClamp, frame);
  vPullBackHomingAge();
  // The new course may lead to the shield or the hero, so they can be met again.
  m_bShieldContact = false;
  return eHit_Leave;
}

CShotBase::EHitOutcome CShotBase::eOtherRule(const SCollisionResult& result, bool bTeammate, SFrame& frame) {
  CActor* actor = result.m_context.m_entity.m_poActor;
  // A rocket flies through itself, its weapon and its shooter without an effect.
  if (m_nShotType == eShotType_Rocket &&
      (actor == this || (actor != nullptr && (actor == m_hWeapon.ptr() || actor == m_hShooter.ptr()))))
    return eHit_EndCheck;
  frame.szEffect = m_szImpactVFX;
  // A teammate lets the shot pass unharmed, and the effect is cleared so that none is played for
  // him.
  if (actor != nullptr && bTeammate) {
    frame.szEffect = nullptr;
    return eHit_EndCheck;
  }
  // Stopped by the world, the shot ends without a hit: what it is for is an actor struck.
  if (actor != nullptr) {
    frame.bStruck = true;
    vHurtVictim(actor, &result, frame);
  }
  // Whatever else is met ends the flight at the contact, whether or not it was an actor.
  m_fLifeRemaining = 0.0f;
  frame.vecP1 = result.m_vecPoint;
  vPlayImpactSound(result.m_context.m_nSurface, frame.vecP1);
  vBroadcastHit(frame.vecP1);
  return eHit_EndOfResult;
}

void CShotBase::vBroadcastHit(const CVector& position) {
  CAwareness::vSoundBroadcast(CAwarenessDefs::c_szSound_ShotHit, position, CAwarenessDefs::sGVar_fSoundRadiusShotHit,
                              gHeroList[0]);
}

bool CShotBase::bMayBounce() const {
  if (m_nShotType == eShotType_Laser && CShield::bUpgradeOwned(CShield::kUpgradeShieldEnergyDeflection)) return true;
  // The limit counts bounces already made, so a limit of 0 allows none and a limit of 1 allows the
  // first.
  return m_nReflections < m_nMaxReflections;
}
