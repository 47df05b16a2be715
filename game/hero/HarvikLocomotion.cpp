// The hero's ground movement: standing with its stances, walking and running (also behind
// the shield), stopping at ledges, falling, landing and dying. Each state's frame sets the
// forward speed that the combat character applies along the desired heading; the stick
// chooses the heading.
#include "game/hero/Harvik.h"

#include "collision/ScratchCollisionInfo.h"
#include "game/ai/EnemyQueue.h"
#include "game/flow/Game.h"
#include "game/flow/GameGlobals.h"
#include "game/flow/GameView.h"
#include "game/flow/SaveGame.h"
#include "game/props/VexlerChallenge.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

// How far ahead of the hero the floor and the way are probed.
const float kHarvikProbeAhead = 2.0f;
// The deepest drop the hero walks down without stopping at the ledge.
const float kHarvikWalkableDrop = 7.0f;
// The way ahead is probed this high above the hero's feet.
const float kHarvikClearRayRise = 3.0f;
// The hero leaves the ground for a fall only this far above the floor.
const float kHarvikFallHeight = 2.0f;
// A landing faster than this (feet per second, downward) is a hard one.
const float kHarvikHardLandingSpeed = 80.0f;
// Seconds of standing still with the calm stance before the occasional idle.
const float kHarvikOccasionalIdleTime = 30.0f;
// Seconds of walking after which the next idle is calm, and of running after which it
// starts with the stop.
const float kHarvikWalkStanceTime = 0.1f;
const float kHarvikRunStanceTime = 0.5f;
// The falling states take an early jump press for this long.
const float kHarvikLateJumpTime = 0.3f;
// Extra downward speed per second while falling, on top of the body's gravity.
const float kHarvikFallDrag = 16.0f;
// After a teeter that timed out, seconds before the next may start.
const float kHarvikTeeterCooldown = 0.5f;
// The strength of a landing on an actor.
const float kHarvikLandingDamage = 100.0f;

// The world direction a stick heading points along.
CVector harvikHeadingDirection(float fHeading) { return CVector(std::sin(fHeading), 0.0f, std::cos(fHeading)); }

}  // namespace

// ---- Probes ------------------------------------------------------------------------------------

bool CHarvik::bOKToWalkForward() {
  if (m_bOnTightrope || m_fTeeterCooldown > 0.0f) return true;
  if (m_fStickMagnitude < sGVar_fControllerDeadZone && !bInState(S_ATTACK)) return true;
  if (!isOnGround()) return true;
  const CVector position = getWorldPosition();
  const CVector probe = position + harvikHeadingDirection(m_fStickHeading) * kHarvikProbeAhead;
  const float floor = getFloorHeight(probe, nullptr, &m_vecFloorNormal, nullptr);
  return position.y - floor <= kHarvikWalkableDrop;
}

bool CHarvik::bClearInFront() {
  if (m_nJoystickState == 1) return true;
  const CVector start = getWorldPosition() + CVector(0.0f, kHarvikClearRayRise, 0.0f);
  CScratchCollisionInfo query;
  query->setDefaults();
  query->setupRay(start, start + harvikHeadingDirection(m_fStickHeading) * kHarvikProbeAhead);
  query->ignoreActor(this);
  query->ignoreActorType("CShield");
  return !gPortalSet.collisionDetection(*query);
}

bool CHarvik::bHighEnoughToFall(float fHeightAboveFloor) { return fHeightAboveFloor > kHarvikFallHeight; }

bool CHarvik::bHardLanding(float fVerticalSpeed) { return fVerticalSpeed > kHarvikHardLandingSpeed; }

void CHarvik::vTeeterRule() {
  if (m_bGroundAheadWalkable || m_fTeeterCooldown > 0.0f) return;
  if (bClearInFront() && isOnGround()) bProcessEvent(E_TEETER, this);
}

// ---- Standing ----------------------------------------------------------------------------------

const char* CHarvik::szIdleAnimation(int nStance) {
  switch (nStance) {
    case 1: return "idle_aggressive_01";
    case 2: return "idle_aggressive_02";
    case 3: return "run_forward_stop";
    default: return "idle_combat_01";
  }
}

int CHarvik::nNextIdleStance(int nStance, bool bEngaged, bool bAlwaysCombatIdle) {
  int next = nStance;
  if (nStance == 1 || nStance == 2) next = bEngaged ? nStance : 0;
  else if (nStance == 3) next = bEngaged ? 1 : 0;
  else if (nStance == 0 && bEngaged) next = 1;
  if (next == 0 && bAlwaysCombatIdle) next = 1;
  return next;
}

void CHarvik::vPlayIdleAnimation() {
  if (m_bOnTightrope)
    vPlayStateAnimation("idle_tightrope", 0.1f);
  else
    vPlayStateAnimation(szIdleAnimation(m_nIdleStance), m_nIdleStance == 3 ? 0.1f : 0.3f);
}

void CHarvik::processStateIdle(float dt) {
  const bool bEngaged = m_bAlwaysUseCombatIdle || (m_poEnemyQueue && m_poEnemyQueue->nGetCount() > 0);
  if (m_poSM->m_fTimeInState > kHarvikOccasionalIdleTime && bGamepadAllowed() && m_nIdleStance == 0 &&
      !m_bOnTightrope)
    bProcessEvent(E_OCCASIONAL, this);
  if (bInState(S_IDLE) && !m_modelInstance.bAnimation_LoopingCurrent(0) &&
      m_modelInstance.bAnimation_Complete(0, false)) {
    m_nIdleStance = nNextIdleStance(m_nIdleStance, bEngaged, m_bAlwaysUseCombatIdle);
    vPlayIdleAnimation();
  }
  m_fMoveSpeed = 0.0f;
  if (m_fHealth <= 0.0f) bProcessEvent(E_DIE, this);
}

// ---- Walking and running -----------------------------------------------------------------------

float CHarvik::fGroundSpeed(float fSpeed) {
  m_bGroundAheadWalkable = bOKToWalkForward();
  return m_bGroundAheadWalkable || m_bOnTightrope ? fSpeed : 0.0f;
}

float CHarvik::fRunSpeed() {
  // A push slows the run to a quarter.
  const float speed = fGetTweak_Gamepad_SpeedRun();
  return m_fPush > 0.0f ? speed * 0.25f : speed;
}

void CHarvik::processStateWalk(float dt) {
  if (m_poSM->m_fTimeInState > kHarvikWalkStanceTime) m_nIdleStance = 0;
  if (m_bOnTightrope) vPlayStateAnimation("walk_tightrope", 0.1f, false);
  m_fMoveSpeed = fGroundSpeed(fGetTweak_Gamepad_SpeedWalk());
  // A dying hero has left the state: the teeter's event is refused then.
  if (m_fHealth <= 0.0f) bProcessEvent(E_DIE, this);
  vTeeterRule();
}

void CHarvik::processStateRun(float dt) {
  if (m_poSM->m_fTimeInState > kHarvikRunStanceTime) m_nIdleStance = 3;
  if (m_bOnTightrope) vPlayStateAnimation("run_tightrope", 0.1f, false);
  m_bCameFromLeap = false;
  m_fMoveSpeed = fGroundSpeed(fRunSpeed());
  if (m_fHealth <= 0.0f) bProcessEvent(E_DIE, this);
  vTeeterRule();
}

void CHarvik::processStateWalkBlock(float dt) {
  m_fMoveSpeed = fGroundSpeed(fGetTweak_Gamepad_SpeedWalk());
  vTeeterRule();
  if (m_fHealth <= 0.0f) bProcessEvent(E_DIE, this);
}

void CHarvik::processStateRunBlock(float dt) {
  m_fMoveSpeed = fGroundSpeed(fRunSpeed());
  vTeeterRule();
  if (m_fHealth <= 0.0f) bProcessEvent(E_DIE, this);
}

// ---- Ledges and falls --------------------------------------------------------------------------

void CHarvik::processStateTeeter(float dt) {
  m_fMoveSpeed = 0.0f;
  m_fTeeterTimer += dt;
  m_bGroundAheadWalkable = bOKToWalkForward();
  if (m_fStickMagnitude < sGVar_fControllerDeadZone || m_bGroundAheadWalkable) {
    m_fTeeterCooldown = 0.0f;
    vFinishState();
  } else if (m_fTeeterTimer > sGVar_fMaxTeeterTime) {
    // Held against the ledge: let him walk off it for a while.
    m_fTeeterCooldown = kHarvikTeeterCooldown;
    vFinishState();
  }
}

void CHarvik::processStateFall(float dt, bool bLateJump) {
  m_fFallTimer += dt;
  m_fJumpVelocityY += kHarvikFallDrag * dt;
  m_fMoveSpeed = fGetTweak_Gamepad_SpeedRun();
  if (bLateJump && m_fFallTimer < kHarvikLateJumpTime && bGamepadJustPressed(eControlAction))
    bProcessEvent(E_ACTION, this);
  if (isOnGround()) bProcessEvent(E_LAND, this);
}

// ---- Landing -----------------------------------------------------------------------------------

const char* CHarvik::szLandingAnimation(bool bTightrope, bool bCameFromLeap, float fVerticalSpeed, int nJoystick) {
  if (bTightrope) return "jump_land_tightrope";
  if (bCameFromLeap) return "jump_land_idle";
  if (bHardLanding(fVerticalSpeed)) return "jump_land_epic_01";
  switch (nJoystick) {
    case 2: return "jump_land_walk";
    case 3: return "jump_land_run";
    default: return "jump_land_idle";
  }
}

void CHarvik::setupStateJumpLand() {
  if (CActor* landedOn = m_poLandedOn) {
    SDamageInfo damage;
    damage.damageType = eDeathGeneric;
    damage.strength = kHarvikLandingDamage;
    damage.wSourceOfDamage = getWorldPosition();
    damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagValid] = 1;
    landedOn->getHurt(damage);
  }
  vPlayStateAnimation(szLandingAnimation(m_bOnTightrope, m_bCameFromLeap, m_fJumpVelocityY, m_nJoystickState), 0.0f);
  if (m_bOnTightrope) {
    m_bCameFromLeap = true;
  } else if (!m_bCameFromLeap && bHardLanding(m_fJumpVelocityY)) {
    m_bCameFromLeap = true;
    if (m_poView)
      m_poView->shakeCamera(sGVar_fCameraShake_Hurt_Strength, sGVar_fCameraShake_Hurt_Duration,
                            sGVar_fCameraShake_Hurt_RampUpTime, sGVar_fCameraShake_Hurt_RampDownTime);
  }
}

void CHarvik::processStateJumpLand(float dt) {
  if (m_bCameFromLeap)
    m_fMoveSpeed = 0.0f;
  else
    m_fMoveSpeed = fGroundSpeed(fGetTweak_Gamepad_SpeedRun());
  if (m_modelInstance.bAnimation_InRange("g", 0)) {
    if (m_hComboTarget.ptr())
      bProcessEvent(E_ATTACK, this);
    else if (bHasQueuedJump())
      vPrepareForJump(true);
  }
  if (!bInState(S_JUMPLAND) || !(m_bStateAnimationMissing || m_modelInstance.bAnimation_Complete(0, false))) return;
  if (bHasQueuedJump())
    bProcessEvent(E_JUMP, this);
  else
    vFinishState();
}

// ---- Hurt and death ----------------------------------------------------------------------------

void CHarvik::setupStateHurt() {
  m_nComboCount = 0;
  m_nIdleStance = 1;
  const char* animation = "dmg_heavy_body_01";
  switch (m_nHurtDirection) {
    case 1: animation = "dmg_heavy_left_01"; break;
    case 2: animation = "dmg_heavy_back_01"; break;
    case 3: animation = "dmg_heavy_right_01"; break;
    default: break;
  }
  vPlayStateAnimation(animation, 0.0f);
  m_fMoveSpeed = 3.0f;
}

void CHarvik::setupStateDead() {
  m_eSavedPhysicsMode = getPhysicsMode();
  vHealth_Adjust(-m_fHealth);
  m_fDeathFadeDelay = std::fmax(sGVar_fDead_PreFadeTime, 0.0f);
  m_fDeathFadeTimer = std::fmax(sGVar_fDead_FadeOutTime, 0.0f);
}

void CHarvik::processStateDead(float dt) {
  if (CVexlerChallenge::bChallengeActive()) {
    CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroDead);
    return;
  }
  // Each timer runs while it is 0 or more, so a time of 0 still ends the wait once: a fade
  // that never started or a reload that never came would leave the dead hero lying forever.
  if (m_fDeathFadeDelay >= 0.0f) {
    m_fDeathFadeDelay -= dt;
    if (m_fDeathFadeDelay < 0.0f)
      fade(sGVar_fDead_FadeA, sGVar_fDead_FadeR, sGVar_fDead_FadeG, sGVar_fDead_FadeB,
           std::fmax(m_fDeathFadeTimer, 0.0f));
    return;
  }
  if (m_fDeathFadeTimer >= 0.0f) {
    m_fDeathFadeTimer -= dt;
    if (m_fDeathFadeTimer < 0.0f) {
      setPhysicsMode(ePhysicsLocked);
      vKillShield();
      if (gSaveGameManager) gSaveGameManager->loadCheckPoint();
    }
  }
}

void CHarvik::exitStateDead() {
  if (m_bShieldEnabled) vResetShieldForUse();
  setPhysicsMode(static_cast<EPhysicsMode>(m_eSavedPhysicsMode));
  vHealth_Adjust(fGetHealthMax());
  m_nFocusUsable = m_nFocusMax;
}
