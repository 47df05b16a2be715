// The hero as owner of his machine: what each state does on entry, every frame and on exit,
// the owner's events of the machine's table, and the finish rule by which states end.
#include "game/hero/Harvik.h"

#include "game/actors/Actor.h"
#include "game/flow/GameView.h"
#include "game/props/MountableActor.h"

#include <cmath>

namespace {

// The jump's take-off and its peak (vertical speeds, positive downward).
const float kHarvikTakeOffSpeed = -13.0f;
// Vertical speed is negative on the way up, so S_JUMPASCEND ends once the speed has risen from -13
// to -2, shortly before the true top of the arc.
const float kHarvikPeakSpeed = -2.0f;
const float kHarvikTakeOffForwardSpeed = 20.0f;
const float kHarvikDescendForwardSpeed = 10.0f;
// Falling starts with this downward speed.
const float kHarvikFallStartSpeed = 50.0f;

// S_IDLEBLOCK takes the default branch, as would a state that is not a block.
const char* szBlockAnimation(EState eState) {
  switch (eState) {
    case S_WALKBLOCK: return "WalkingBlock";
    case S_RUNBLOCK: return "RunBlock";
    case S_IDLEBLOCKDEFLECT: return "block_idle_hit";
    default: return "IdleBlock";
  }
}

}  // namespace

// ---- The finish rule ---------------------------------------------------------------------------

void CHarvik::vFinishState() {
  // The queued event is taken out before it is sent: one the state accepts without leaving
  // would otherwise be sent again every frame and the state would never end.
  const int queued = m_eQueuedEvent;
  // -1 means that no event is queued.
  m_eQueuedEvent = -1;
  // A queued event that is refused falls through to E_ANIM_OVER, so the state still gets its
  // normal ending.
  if (queued >= 0 && bProcessEvent(static_cast<EEvent>(queued), this)) return;
  bProcessEvent(E_ANIM_OVER, this);
}

// Meant to be called every frame from vProcessState: it does nothing until the animation on
// channel 0 is complete, then applies the finish rule.
void CHarvik::vFinishAtEnd() {
  if (m_modelInstance.bAnimation_Complete(0, false)) vFinishState();
}

void CHarvik::vPlayStateAnimation(const char* szName, float fTween, bool bRestart, float fStartFrame, float fSpeed) {
  m_modelInstance.bAnimation_PlayByName(szName, 0, bRestart, fTween, fStartFrame, true, fSpeed, -1);
}

// The counter target is kept both as a handle and as a raw pointer, and the two are cleared
// together so that the pointer does not outlive the handle.
void CHarvik::vClearStateTargets() {
  vSetMeleeTarget(nullptr);
  m_hCounterTarget = CEntityHandle<CActor>();
  m_poCounterTarget = nullptr;
  m_hJumpTarget = CEntityHandle<CActor>();
}

void CHarvik::vAttachShield(int nMode) {
  if (CShield* shield = poGetShield()) shield->bSetAttachMode(nMode);
}

// The shield is detached from its owner and disabled, not destroyed here. The handle is cleared
// last, because poGetShield is needed to reach the shield first; without a shield only the handle
// is reset.
void CHarvik::vKillShield() {
  if (CShield* shield = poGetShield()) {
    shield->vSetOwner(nullptr);
    if (gGameBase) gGameBase->enableActor(shield, false);
  }
  m_hShield = CEntityHandle<CShield>();
}

// ---- The owner's hooks -------------------------------------------------------------------------

void CHarvik::vPreSetupState() {
  CBCCharacter::vPreSetupState();
  // A queued event belongs to the state in which it was queued. Clearing it here keeps a leftover
  // press from ending the new state with the wrong event.
  m_eQueuedEvent = -1;
  // Every state (and every chained hit) starts a new swing.
  m_bHitCharacterThisSwing = false;
  m_bHitTargetThisSwing = false;
  m_bHitOtherThisSwing = false;
}

// Entry work for the state the machine has just made current. Some cases send an event or finish
// the state from inside this call, so the current state may already be another one when it
// returns; code added after the switch must not assume otherwise.
void CHarvik::vSetupState() {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_RESTARTMOTION:
      vSendMotionEvent();
      break;
    case S_IDLE:
      vClearStateTargets();
      // Only the neutral stance 0 is raised to 1; a stance set by an earlier state, such as 2
      // after a knockdown, is kept.
      if (m_bAlwaysUseCombatIdle && m_nIdleStance == 0) m_nIdleStance = 1;
      vPlayIdleAnimation();
      break;
    case S_OCCASIONAL:
      vClearStateTargets();
      vPlayStateAnimation("idle_occasional_01", 0.3f);
      break;
    case S_WALK:
      vClearStateTargets();
      vAttachShield(1);
      vPlayStateAnimation(m_bOnTightrope ? "walk_tightrope" : "walk_forward_01", 0.1f);
      break;
    case S_RUN:
      vClearStateTargets();
      vAttachShield(1);
      vPlayStateAnimation(m_bOnTightrope ? "run_tightrope" : "run_forward_01", 0.1f);
      break;
    case S_ATTACK:
      setupStateAttack();
      break;
    case S_COUNTERATTACK:
      setupStateCounterAttack();
      break;
    case S_WEAPONIZE:
      setupStateWeaponize();
      break;
    case S_WEAPONIZE_THROW:
      setupStateWeaponizeThrow();
      break;
    case S_IDLEBLOCK:
    case S_WALKBLOCK:
    case S_RUNBLOCK:
    case S_IDLEBLOCKDEFLECT:
      vAttachShield(1);
      // The raised shield covers more of him.
      if (CShield* shield = poGetShield()) shield->vSetBlockingBox();
      vPlayStateAnimation(szBlockAnimation(m_poSM->m_eCurrentState), 0.1f);
      break;
    case S_SYNC:
      m_fMoveSpeed = 0.0f;
      break;
    case S_PREPAREFORJUMP:
      // A leap that did not start sends the hero back to his motion.
      vPrepareForJump(true);
      // vPrepareForJump reports success by changing state. Still being in S_PREPAREFORJUMP
      // therefore means that no leap began, and without the reset he would stay here, as this
      // state has no per-frame work.
      if (bInState(S_PREPAREFORJUMP)) bProcessEvent(E_RESET, this);
      break;
    case S_JUMPTAKEOFF: {
      static const char* const kTakeOff[] = {"jump_takeoff_idle", "jump_takeoff_walk", "jump_takeoff_run"};
      // Joystick states 1 to 3 pick the idle, walk and run take-offs, and a value outside that
      // range counts as 1. State 3 reads index 2, "jump_takeoff_run"; state 0 becomes 1 and reads
      // index 0.
      const int joystick = m_nJoystickState >= 1 && m_nJoystickState <= 3 ? m_nJoystickState : 1;
      vAttachShield(3);
      vPlayStateAnimation(kTakeOff[joystick - 1], 0.2f);
      m_fJumpVelocityY = kHarvikTakeOffSpeed;
      break;
    }
    case S_JUMPASCEND:
      vPlayStateAnimation("jump_air_up", 0.2f);
      break;
    case S_JUMPDESCEND:
      vPlayStateAnimation("jump_air", 0.1f);
      break;
    case S_JUMPLAND:
      setupStateJumpLand();
      break;
    case S_JUMPFROMPOLESWING:
      setupStateJumpFromPoleSwing();
      break;
    // Traversal (HarvikTraversal.cpp).
    case S_ROLLFORWARD:
      setupStateRollForward();
      break;
    case S_JUMPTOSHIELDCLIMB:
      setupStateJumpToShieldClimb();
      break;
    case S_SHIELDCLIMB:
      setupStateShieldClimb();
      break;
    case S_JUMPTOPOLESWING:
      setupStateJumpToPoleSwing();
      break;
    case S_POLESWING:
      setupStatePoleSwing("poleswing_idle");
      break;
    case S_POLESWINGREVERSE:
      setupStatePoleSwing("poleswing_turn180_01");
      break;
    case S_RAILSLIDE:
      setupStateRailSlide();
      break;
    case S_ZIPLINE:
      setupStateZipLine();
      break;
    case S_TEETER:
      m_nIdleStance = 0;
      m_fTeeterTimer = 0.0f;
      vPlayStateAnimation("idle_teeter_01", 0.15f);
      break;
    case S_FALL:
      // The fall does not build up from rest: it begins at the full 50 downward. S_ZIPFALL below
      // leaves the vertical speed as it finds it.
      m_fJumpVelocityY = kHarvikFallStartSpeed;
      m_fFallTimer = 0.0f;
      vPlayStateAnimation("jump_air", 0.25f);
      break;
    case S_ZIPFALL:
      // He has left the line, so both the tightrope flag and the path go; otherwise walk and run
      // would still pick their tightrope animations after he lands.
      m_bOnTightrope = false;
      m_poLinePath = nullptr;
      m_fFallTimer = 0.0f;
      m_bCameFromLeap = false;
      vPlayStateAnimation("zipline_jump", 0.25f);
      break;
    case S_HURT:
      setupStateHurt();
      break;
    case S_ELECTROCUTE:
      m_fMoveSpeed = 0.0f;
      vFaceLastAttacker();
      vPlayStateAnimation("dmg_electric_01", 0.2f);
      break;
    case S_KNOCKDOWN:
    case S_KNOCKBACK:
      vPlayStateAnimation(
          m_poSM->m_eCurrentState == S_KNOCKDOWN ? "dmg_knockdown_front_01" : "dmg_heavy_head_01", 0.0f);
      // The stance outlasts this state, so the next idle starts from 2 unless something resets it.
      m_nIdleStance = 2;
      vFaceLastAttacker();
      m_fMoveSpeed = 0.0f;
      vAttachShield(1);
      break;
    case S_GROUND:
      // This state has no animation and is left during its own entry: a dead hero goes on through
      // E_DEAD, a living one through the finish rule, which honours a queued event first.
      if (!bAlive())
        bProcessEvent(E_DEAD, this);
      else
        vFinishState();
      break;
    case S_GETUP:
      vPlayStateAnimation("getup_01", 0.0f);
      vAttachShield(1);
      break;
    case S_DIE:
      // Takes off exactly the health that remains, so 35 points give an adjustment of -35, however
      // he came to this state.
      vHealth_Adjust(-m_fHealth);
      m_fMoveSpeed = 0.0f;
      // With hurt type 0 there is no death animation to wait for, so the state finishes at once.
      // The break matters: playing the animation after vFinishState would disturb the state that
      // follows.
      if (m_eLastHurtType == 0) {
        vFinishState();
        break;
      }
      vPlayStateAnimation(m_eLastHurtType == eDamageElectrocute ? "death_electric_01" : "death_01", 0.2f);
      break;
    case S_DEAD:
      setupStateDead();
      break;
    case S_ZIPLINELAND:
      vAttachShield(1);
      // Speed is set once on entry and the per-frame case only waits for the animation, so he
      // keeps running through the landing.
      m_fMoveSpeed = fGetTweak_Gamepad_SpeedRun();
      vPlayStateAnimation("jump_land_zipline", 0.05f);
      break;
    case S_KNOCKBACKTOPOINT:
      setupStateKnockbackToPoint();
      break;
    case S_THROW:
      setupStateThrow();
      break;
    case S_SHIELDFOCUS:
      setupStateShieldFocus();
      break;
    // The beam struggle and the cannon (HarvikMiniGame.cpp, HarvikSonicCannon.cpp).
    case S_VEXLERGAME:
      setupStateVexlerGame();
      break;
    case S_SONICCANNON:
      setupStateSonicCannon();
      break;
    case S_CATCH:
      // The kind of catch is fixed on entry. processStateCatch compares it with the current stick
      // to see whether the player has changed his mind.
      m_bRunningCatch = m_nJoystickState == 3;
      vPlayStateAnimation(m_bRunningCatch ? "run_atk_shieldcatch" : "atk_shieldcatch", 0.0f, true, 2.0f, 1.5f);
      break;
    default:
      break;
  }
}

// Per-frame work for the current state. Cases that only set speed, such as S_IDLEBLOCK, have no
// ending of their own and wait for an event from elsewhere; those calling vFinishAtEnd end with
// their animation.
void CHarvik::vProcessState(float dt) {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_IDLE:
      processStateIdle(dt);
      break;
    case S_OCCASIONAL:
      m_fMoveSpeed = 0.0f;
      vFinishAtEnd();
      break;
    case S_WALK:
      processStateWalk(dt);
      break;
    case S_RUN:
      processStateRun(dt);
      break;
    case S_IDLEBLOCK:
      m_fMoveSpeed = 0.0f;
      break;
    case S_WALKBLOCK:
      processStateWalkBlock(dt);
      break;
    case S_RUNBLOCK:
      processStateRunBlock(dt);
      break;
    case S_IDLEBLOCKDEFLECT:
      m_fMoveSpeed = 0.0f;
      vFinishAtEnd();
      break;
    case S_ATTACK:
      processStateAttack(dt);
      break;
    case S_SYNC:
      processStateSync(dt);
      break;
    case S_WEAPONIZE:
      processStateWeaponize(dt);
      break;
    case S_WEAPONIZE_THROW:
      processStateWeaponizeThrow(dt);
      break;
    case S_COUNTERATTACK: {
      // The raw pointer is refreshed from the handle each frame, so an enemy that has gone reads
      // as null and ends the counter.
      m_poCounterTarget = m_hCounterTarget.ptr();
      // The countered enemy is asked: it knows whether the counter still holds it.
      CBCCharacter* countered = dynamic_cast<CBCCharacter*>(m_poCounterTarget);
      // The order matters: losing the enemy ends the counter at once, while player input ends it
      // early only inside the 'd' range and with no combo target waiting. Failing both, it runs to
      // the end of the animation, standing still.
      if (countered == nullptr || !countered->bBeingCountered())
        vFinishState();
      else if (m_hComboTarget.ptr() == nullptr && m_modelInstance.bAnimation_InRange("d", 0) && bLeaveAttackInput())
        vFinishState();
      else if (m_modelInstance.bAnimation_Complete(0, false))
        vFinishState();
      else
        m_fMoveSpeed = 0.0f;
      break;
    }
    case S_JUMPTAKEOFF:
      m_fMoveSpeed = kHarvikTakeOffForwardSpeed;
      vFinishAtEnd();
      break;
    case S_JUMPASCEND:
      // The rise ends by speed, not by animation: -5 is still below -2 and keeps him rising, while
      // -1.5 sends E_PEAK.
      if (m_fJumpVelocityY >= kHarvikPeakSpeed) bProcessEvent(E_PEAK, this);
      break;
    case S_JUMPDESCEND:
      m_fMoveSpeed = kHarvikDescendForwardSpeed;
      if (isOnGround()) bProcessEvent(E_LAND, this);
      break;
    case S_JUMPLAND:
      processStateJumpLand(dt);
      break;
    case S_JUMPFROMPOLESWING:
    // These states share one rule: whatever speed and heading their entry set stays untouched here
    // until the animation is complete.
    case S_HURT:
    case S_ELECTROCUTE:
    case S_KNOCKDOWN:
    case S_KNOCKBACK:
    case S_GETUP:
    case S_DIE:
    case S_ZIPLINELAND:
      vFinishAtEnd();
      break;
    case S_TEETER:
      processStateTeeter(dt);
      break;
    case S_FALL:
      // The flag is the only difference between the two falls here: true for S_FALL, false for
      // S_ZIPFALL.
      processStateFall(dt, true);
      break;
    case S_ZIPFALL:
      processStateFall(dt, false);
      break;
    case S_DEAD:
      processStateDead(dt);
      break;
    case S_KNOCKBACKTOPOINT:
      processStateKnockbackToPoint(dt);
      break;
    case S_CATCH:
      processStateCatch();
      break;
    // Traversal (HarvikTraversal.cpp).
    case S_ROLLFORWARD:
      processStateRollForward(dt);
      break;
    case S_JUMPTOSHIELDCLIMB:
      processStateJumpToShieldClimb(dt);
      break;
    case S_SHIELDCLIMB:
      processStateShieldClimb(dt);
      break;
    case S_JUMPTOPOLESWING:
      processStateJumpToPoleSwing(dt);
      break;
    case S_POLESWING:
    case S_POLESWINGREVERSE:
      processStatePoleSwing(dt);
      break;
    case S_RAILSLIDE:
    case S_ZIPLINE:
      processStateLinePath(dt);
      break;
    case S_THROW:
      processStateThrow(dt);
      break;
    case S_SHIELDFOCUS:
      processStateShieldFocus(dt);
      break;
    case S_SONICCANNON:
      processStateSonicCannon(dt);
      break;
    case S_VEXLERGAME:
      processStateVexlerGame(dt);
      break;
    default:
      break;
  }
}

// Undoes what entry set up. It runs while m_eCurrentState still names the state being left and
// m_eNextState the one to come, which vPairedMoveCutOff relies on.
void CHarvik::vExitState() {
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_ATTACK:
      exitStateAttack();
      break;
    case S_IDLEBLOCK:
    case S_WALKBLOCK:
    case S_RUNBLOCK:
    case S_IDLEBLOCKDEFLECT:
      // Counterpart of vSetBlockingBox on entry. A change from one block to another passes through
      // here too, and the new block's entry raises the box again.
      if (CShield* shield = poGetShield()) shield->vSetNormalBox();
      break;
    case S_COUNTERATTACK:
      // Collision is switched back on by adding its bit, which leaves the shield's other flags as
      // they are.
      if (CShield* shield = poGetShield()) shield->setActorFlags(shield->getActorFlags() | kFlagCollides);
      vSetMeleeTarget(nullptr);
      m_hComboTarget = CEntityHandle<CActor>();
      m_hCounterTarget = CEntityHandle<CActor>();
      m_poCounterTarget = nullptr;
      // The paired move may have turned him. Taking his present heading as the desired one keeps
      // him from swinging back to the old direction afterwards.
      m_fDesiredHeading = getOrientation().heading;
      m_fComboTimer = 0.0f;
      vPairedMoveCutOff();
      break;
    case S_ROLLFORWARD:
      // A roll toward a jump target ends a leap; a wall to climb stays the target.
      if (CActor* target = m_hJumpTarget.ptr()) {
        m_bCameFromLeap = true;
        // The target must survive for a wall, because the climb that follows still needs it; a
        // target of another kind is used up by the roll.
        if (!target->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb)) m_hJumpTarget = CEntityHandle<CActor>();
      }
      break;
    case S_SYNC:
      if (gMainView) gMainView->vOverride_Set(eGameViewOverride_None);
      // The mount is found through the sync pair, so this has to come before vPairedMoveCutOff,
      // which ends the pair.
      if (CMountableActor* mount = dynamic_cast<CMountableActor*>(m_modelInstance.poSync_GetOtherActor()))
        mount->vDeactivate();
      vPairedMoveCutOff();
      break;
    case S_WEAPONIZE:
    case S_WEAPONIZE_THROW:
      if (gMainView) gMainView->vOverride_Set(eGameViewOverride_None);
      vPairedMoveCutOff();
      break;
    case S_DEAD:
      exitStateDead();
      break;
    case S_SONICCANNON:
      exitStateSonicCannon();
      break;
    case S_VEXLERGAME:
      exitStateVexlerGame();
      break;
    case S_SHIELDFOCUS:
      exitStateShieldFocus();
      break;
    case S_KNOCKBACKTOPOINT:
      exitStateKnockbackToPoint();
      break;
    case S_RAILSLIDE:
      exitStateRailSlide();
      break;
    case S_ZIPLINE:
      exitStateZipLine();
      break;
    default:
      break;
  }
}

// The owner's side of the machine's table: an event listed there as custom does its work here,
// often only under an extra condition such as an animation range. A case may change state directly
// through m_poSM.
bool CHarvik::bCustomEvent(EEvent event) {
  switch (event) {
    case E_SHIELD_FOCUS:
      // Inside the attack's 'd' range the aim may start.
      if (m_modelInstance.bAnimation_InRange("d", 0) && m_poSM) m_poSM->s(S_SHIELDFOCUS);
      break;
    case E_HURT:
      // A hit lands unless the attack carries him through it.
      if (bInState(S_ATTACK) && m_eAttackType != kAttackJumpDown && m_eAttackType != kAttackTraversal && m_poSM)
        m_poSM->s(S_HURT);
      break;
    case E_THROW:
      vReleaseShield();
      break;
    case E_ATTACK:
      // Attack (and pause) call the aimed throw off; from a rail slide he attacks off it.
      if (bInState(S_SHIELDFOCUS)) vCancelAimedThrow();
      if (bInState(S_RAILSLIDE)) vRailSlideAttack();
      break;
    case E_COMBO_QUEUE:
      vAttemptCombo();
      break;
    case E_ACTION:
      vPrepareForJump(true);
      break;
    case E_ACTION_RANGE:
      // Unlike E_ACTION, the leap is tried only inside the 'd' or 'g' range; a press outside them
      // is dropped, not queued.
      if (m_modelInstance.bAnimation_InRange("d", 0) || m_modelInstance.bAnimation_InRange("g", 0))
        vPrepareForJump(true);
      break;
    case E_ANIM_OVER:
      vRollOver();
      break;
    case E_QUEUE_ACTION:
      vQueueLeap();
      break;
    case E_ELECTROCUTE:
      m_nIdleStance = 0;
      break;
    default:
      break;
  }
  // The result is true even when a condition refused the event or no case matched, so a caller
  // cannot learn from it whether anything happened.
  return true;
}

// ---- Helpers of the states ---------------------------------------------------------------------

void CHarvik::processStateCatch() {
  // Inside the 'd' range the catch may be cut short when the stick contradicts it: a running catch
  // ends at state 1, a standing one at state 3. State 2 cancels neither, and they play to the end.
  const bool inRange = m_modelInstance.bAnimation_InRange("d", 0);
  if (inRange && ((m_bRunningCatch && m_nJoystickState == 1) || (!m_bRunningCatch && m_nJoystickState == 3))) {
    vFinishState();
    return;
  }
  vFinishAtEnd();
}

void CHarvik::vFaceLastAttacker() {
  if (CActor* attacker = m_hLastAttacker.ptr()) vFaceActor(attacker);
}

// Called from the exits of paired moves. An interruption by damage is passed on to the partner,
// who would otherwise go on playing a half of the move that has lost its other side; a normal
// ending just stops the sync.
void CHarvik::vPairedMoveCutOff() {
  // Exits call this without knowing whether a pair was ever formed, so having none is an ordinary
  // case.
  if (!m_modelInstance.bSync_IsSyncing()) return;
  const EState next = m_poSM ? m_poSM->m_eNextState : S_INVALID;
  const bool bHurtNext =
      next == S_DIE || next == S_ELECTROCUTE || next == S_HURT || next == S_KNOCKBACK || next == S_KNOCKDOWN;
  // Once the sync range is over the partner is left to finish alone, even if the hero is hurt.
  if (bHurtNext && !m_modelInstance.bSync_RangeOver()) {
    // The partner leaves the pair too: a hit of no strength from the hero.
    if (CBCCharacter* partner = dynamic_cast<CBCCharacter*>(m_modelInstance.poSync_GetOtherActor())) {
      // The partner gets the hero's own last hurt type, so the reaction matches what broke the
      // pair, and strength 0 keeps the hit from adding damage of its own.
      SDamageInfo damage;
      damage.damageType = m_eLastHurtType;
      damage.strength = 0.0f;
      damage.setWhoFired(this);
      damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagValid] = 1;
      partner->getHurt(damage);
    }
  }
  // Stopping comes last, because the partner above is looked up through the pair.
  m_modelInstance.vSync_Stop();
}
