// The AI character's states: what it does on entering, in and on leaving each state of
// its machine (the standard table is SM_Character, SMTables.cpp). Animations are asked for
// by the class-independent enumeration each class maps to its own names.
#include "game/ai/AICharacter.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/flow/PersistentData.h"
#include "game/ai/EnemyQueue.h"
#include "game/props/Pickup.h"
#include "game/props/VexlerChallenge.h"
#include "game/actors/ScriptedPath.h"
#include "game/ai/Awareness.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/MeleeWeapons.h"
#include "collision/ScratchCollisionInfo.h"
#include "physics/core/CollisionKernel.h"
#include "render/Mini3D.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

const char kAIStateChannel[] = "AI";
// The body geom's collide bit of characters.
const unsigned kCollideBitCharacters = 0x10u;
// The enraged run's probes: the floor this far ahead, a sphere this wide at the forearm.
const float kEnragedFloorProbeAhead = 2.0f;
const float kEnragedArmRadius = 1.5f;
const int kEnragedPurposeFloor = 8;
// The probes as drawn for tuning: green for a floor found or an arm that met nothing, red
// for a missing floor or an arm that met something.
const unsigned int kEnragedProbeClearColor = 0xff00ff00u;
const unsigned int kEnragedProbeBlockedColor = 0xffff0000u;
const int kEnragedProbeSphereDetail = 4;
// Shared by bFallVelocity, which solves the flight, and vStateProcess_Fall, which steps it. Both
// must use the same gravity, or the solved horizontal speed no longer brings the character down on
// his waypoint.
const float kGravity = 32.0f;
// Spin of the stun stars: 300 degrees a second.
const float kStunSpinPerSecond = 0.10472f * 50.0f;

// Animation enumeration values the base class plays.
enum EAIAnimation {
  eAnim_CombatIdle = 0,
  eAnim_Alert = 1,
  eAnim_AlertSecondary = 2,
  eAnim_Blocked = 11,
  eAnim_Run = 16,
  eAnim_Cower = 27,
  eAnim_Death = 29,
  eAnim_DeathElectric = 30,
  eAnim_DeathGround = 31,
  eAnim_DeathCounterA = 32,
  eAnim_DeathCounterB = 33,
  eAnim_EnrageShout = 38,
  eAnim_EnragedReact = 39,
  eAnim_EnragedRun = 40,
  eAnim_EnragedAttack = 41,
  eAnim_EnragedBlocked = 42,
  eAnim_FallStart = 43,
  eAnim_FallLoop = 44,
  eAnim_FallEnd = 45,
  eAnim_GetUp = 55,
  eAnim_GetUpAfterCounter = 56,
  eAnim_Ground = 61,
  eAnim_CounterGround = 62,
  eAnim_StompStart = 63,
  eAnim_StompLoop = 64,
  eAnim_StompDeath = 65,
  eAnim_StompSurvive = 66,
  eAnim_IdleCombat = 77,
  eAnim_IdleCasual = 87,
  eAnim_Knockdown = 88,
  eAnim_Melee = 90,
  eAnim_MeleeEnraged = 91,
  eAnim_Occasional1 = 93,
  eAnim_Occasional2 = 94,
  eAnim_ShootStart = 98,
  eAnim_ShootLoop = 99,
  eAnim_ShootEnd = 100,
  eAnim_WalkBack = 104,
  eAnim_WalkLeft = 106,
  eAnim_WalkRight = 108,
  eAnim_Stunned = 113,
  eAnim_StunnedIdle = 114,
  eAnim_StunEnd = 115,
  eAnim_TurnNegative = 123,
  eAnim_TurnPositive = 124,
};

}  // namespace

// ---- Helpers -----------------------------------------------------------------------------------

bool CAICharacter::bPlay(int eAnimation, bool bForce) {
  // The closing -2 asks for one run that then holds, which is what the states that wait on
  // bAnimationComplete need. The result tells whether the animation could be played, and several
  // setups use it to choose a fallback.
  return m_modelInstance.bAnimation_PlayByEnum(eAnimation, 0, bForce, 0.2f, 0.0f, true, 1.0f, -2);
}

// The same request with -3, which repeats. A state that loops needs another way to end, such as a
// timer, a chase or a lost target.
bool CAICharacter::bLoop(int eAnimation, bool bForce) {
  return m_modelInstance.bAnimation_PlayByEnum(eAnimation, 0, bForce, 0.2f, 0.0f, true, 1.0f, -3);
}

bool CAICharacter::bAnimationComplete() { return m_modelInstance.bAnimation_Complete(0, false); }

// A character without a lookup table has none of the enumerated animations, so the model is not
// asked at all. Setups use this to choose between variants before they play one.
bool CAICharacter::bModelHas(int eAnimation) {
  return m_paoAnimationLookup && m_modelInstance.nAnimation_GetAnimationIndexByEnum(eAnimation) >= 0;
}

// The page's turn speed scaled for this character. The chases set up below are given the unscaled
// page value instead, so m_fTurnRateScale acts on the turns made directly by the states.
float CAICharacter::fTurnRate() const { return fGetTweak_TurnSpeedMax() * m_fTurnRateScale; }

// Does nothing without a target, or when the target is the character himself, since there is then
// no direction to turn to. States can therefore call it every frame without checking.
void CAICharacter::vTurnTowardTarget(float dt) {
  CActor* target = m_hTargetActor.ptr();
  if (target && target != this) vTurnTowardActor(target, fTurnRate(), dt);
}

// Finds the velocity that carries a body from one point to the other under kGravity, given its
// starting vertical speed. Height gives the flight time, and the horizontal distance is spread
// over that time. With speed 0 and a target 16 lower, the discriminant is 1024, its root 32 and
// the time 1 second, so a target 10 away needs a horizontal speed of 10. On failure velocity is
// left untouched.
bool CAICharacter::bFallVelocity(const CVector& from, const CVector& to, float fInitialSpeedY, CVector& velocity) {
  const float v = fInitialSpeedY;
  const float h = to.y - from.y;
  const float discriminant = v * v - 4.0f * kGravity * 0.5f * h;
  // Negative when the target lies higher than the starting speed can climb: at speed 16 the limit
  // is 256 / 64 = 4 units up. Written as a negated test so that a NaN is refused too.
  if (!(discriminant >= 0.0f)) return false;
  const float root = std::sqrt(discriminant);
  // The larger root is the later crossing of the target's height, so a target above the start is
  // met on the way down, which is when vStateProcess_Fall accepts a landing.
  float t = (v + root) / kGravity;
  if (t < 0.0f) t = (v - root) / kGravity;
  // A flight of no time has no horizontal speed to give: the target is not reachable.
  if (!(t > 1.0e-4f)) return false;
  CVector flat(to.x - from.x, 0.0f, to.z - from.z);
  const float distance = flat.length();
  // A target straight above or below has no horizontal direction. The test keeps the normalising
  // division from dividing by zero and gives a purely vertical flight.
  velocity = distance > 0.0f ? flat * (1.0f / distance) * (distance / t) : CVector(0.0f, 0.0f, 0.0f);
  velocity.y = v;
  return true;
}

// Moves the key one step and settles what happens at either end by path type: 0 wraps round, 1
// completes, 2 turns back and 3 restarts after the last key. Both references are written. On
// Restart or Complete nKey is left outside the path, so the caller must use it only after
// ePathStep_Next.
CAICharacter::EPathStep CAICharacter::eStepPathKey(int nPathType, int nKeys, int& nKey, int& nDirection) {
  nKey += nDirection;
  if (nKey >= nKeys) {
    switch (nPathType) {
      case 0:
        nKey = 0;
        return ePathStep_Next;
      case 2:
        nDirection = -1;
        // Turning back skips the end key just visited: with 4 keys, stepping from 3 gives 4, which
        // becomes key 2 with direction -1. The max keeps a path of one key on key 0 instead of -1.
        nKey = max(0, nKeys - 2);
        return ePathStep_Next;
      case 3:
        return ePathStep_Restart;
      case 1:
        return ePathStep_Complete;
      default:
        break;
    }
  } else if (nKey < 0) {
    switch (nPathType) {
      case 0:
        nKey = nKeys - 1;
        return ePathStep_Next;
      case 2:
        nDirection = 1;
        // The mirror of the turn at the far end: stepping back from key 0 goes on to key 1, or
        // stays on key 0 when the path has no other.
        nKey = min(1, nKeys - 1);
        return ePathStep_Next;
      case 1:
        return ePathStep_Complete;
      default:
        break;
    }
  } else {
    return ePathStep_Next;
  }
  // Reached by an unknown type, and by type 3 when it is walked backwards past key 0. Completing
  // ends the walk instead of handing back a key outside the path.
  REDTEXT(kAIStateChannel, "CAICharacter::vNextNode: unhandled m_ePathType %d\n", nPathType);
  return ePathStep_Complete;
}

// ---- Dispatch ------------------------------------------------------------------------------------

void CAICharacter::vSetupState() {
  // Entry work for the machine's current state; vProcessState does the work of each frame and
  // vExitState undoes what must not outlive the state. Entry code may itself send an event, for
  // example E_DONE when there is nothing to do, so such branches stop right after it.
  if (!m_poSM) return;
  switch (m_poSM->m_eCurrentState) {
    case S_START: {
      if (!m_oEventCommand_Setup.getData().isEmpty()) {
        // The script may destroy the character: it is asked about through a handle taken
        // before the call, never read after it is gone.
        CEntityHandle<CActor> hSelf(this);
        callEventCommandPassingThis(m_oEventCommand_Setup);
        if (!hSelf.ptr()) return;
      }
      // The enter waypoint becomes the pending destination, which vStateSetup_ControlMethod turns
      // into E_GOTO.
      if (m_poGoTo_EnterWaypoint.ptr()) m_hActor_GoTo = m_poGoTo_EnterWaypoint;
      break;
    }
    case S_CONTROLMETHOD:
      vStateSetup_ControlMethod();
      break;
    case S_AI:
      vStateSetup_AI();
      break;
    case S_CINEMA:
      if (m_nIdleOverride >= 0)
        m_modelInstance.bAnimation_PlayByIndex(m_nIdleOverride, 0, false, 0.2f, 0.0f, 1.0f, -3);
      else
        bLoop(nGetActiveBrain() == kBrainPassive ? eAnim_IdleCasual : eAnim_IdleCombat);
      break;
    case S_DONE:
      vDisable(false);
      if (gGameBase) gGameBase->enableActor(this, false);
      m_actorFlags &= ~(kFlagListedForRendering | kFlagMayProcess);
      // Only actors flagged dynamic are handed to the recycler. Others stay in place, disabled and
      // with their rendering and processing flags cleared.
      if ((m_actorFlags & kFlagDynamic) && gGameBase) gGameBase->addActorToTransientRecycler(this);
      break;
    case S_AI_IDLE:
      // A minimum plus a random share of the variance, so a group does not leave idle together:
      // minimum 2, variance 3 and a draw of 0.5 give 3.5 seconds.
      m_fStateTimer = fGetTweak_Idle_TimeMin() + fRandUnit() * fGetTweak_Idle_TimeVariance();
      // A scripted character without a lookup table keeps whatever animation he has, idle override
      // included. The timer set above does not matter to him, as the processing of this state
      // skips scripted characters.
      if (bIsScripted() && !m_paoAnimationLookup) break;
      if (m_nIdleOverride >= 0)
        m_modelInstance.bAnimation_PlayByIndex(m_nIdleOverride, 0, false, 0.2f, 0.0f, 1.0f, -3);
      else if (nGetActiveBrain() == kBrainPassive && bModelHas(eAnim_IdleCasual))
        bLoop(eAnim_IdleCasual);
      else if (bModelHas(eAnim_IdleCombat))
        bLoop(eAnim_IdleCombat);
      break;
    case S_AI_OCCASIONAL: {
      // With both variants one is drawn at random, with one of them it is used, and with neither
      // the combat idle is played once, so that its completion still ends the state.
      const bool b93 = bModelHas(eAnim_Occasional1), b94 = bModelHas(eAnim_Occasional2);
      int e = eAnim_CombatIdle;
      if (b93 && b94)
        e = (randomDraw() & 1) ? eAnim_Occasional2 : eAnim_Occasional1;
      else if (b93 || b94)
        e = b93 ? eAnim_Occasional1 : eAnim_Occasional2;
      bPlay(e, false);
      break;
    }
    case S_AI_ALERT:
      bPlay(eAnim_Alert, false);
      vVoiceOver_Play(eVoiceOver_Alert);
      break;
    case S_AI_ALERT_SECONDARY:
      m_fStateTimer = sGVar_oPage.fAlert_ReactTimeMin + fRandUnit() * sGVar_oPage.fAlert_ReactTimeVariance;
      bLoop(eAnim_IdleCombat);
      vVoiceOver_Play(eVoiceOver_AlertSecondary);
      break;
    case S_AI_TAUNT:
    case S_TAUNT:
      bPlay(m_eTauntAnimation);
      vVoiceOver_Play(eVoiceOver_Taunt);
      break;
    case S_COWER:
      // The sender of the event becomes what he cowers from. Processing keeps him here until this
      // handle no longer resolves.
      m_hTargetActor = m_hEventActor;
      bLoop(eAnim_Cower, true);
      vVoiceOver_Play(eVoiceOver_Cower);
      break;
    case S_BLOCKED:
      bPlay(eAnim_Blocked);
      break;
    case S_AI_AIM:
      m_fStateTimer = fGetTweak_Aim_Time();
      break;
    case S_SHOOT:
    case S_AI_SHOOT:
      vStateSetup_Shoot();
      break;
    case S_AI_CHASEPOS: {
      CVector goal;
      if (!bAwarenessRecentPos(goal)) {
        REDTEXT(kAIStateChannel, "CAICharacter::vStateSetup_AI_ChasePos: no target pos\n");
        bProcessEvent(E_DONE, nullptr);
        break;
      }
      // This chase runs to a remembered position rather than to an actor, so the goal is set in
      // place of a target handle.
      SChaseInfo chase;
      chase.bUseGoal = true;
      chase.vecGoal = goal;
      chase.fSpeedScale = fGetTweak_MeleeChase_SpeedScalar();
      chase.fTurnRate = fGetTweak_TurnSpeedMax();
      const float reach = fGetTweak_Stalk_DistanceNodeSuccess();
      // The chase takes its arrival distance squared, so a reach of 3 is stored as 9. The other
      // chases here do the same.
      chase.fArrivalRadiusSq = reach * reach;
      chase.fRepathInterval = sGVar_oPage.fPath_RecalculateTimer;
      // A start that fails sends no event here, unlike the missing position above. The state then
      // ends in vProcessState, when the chase reports its end or the awareness level is no longer
      // 1.
      if (!bMotionSetup_Chase(chase)) {
        const CVector& p = getWorldPosition();
        REDTEXT(kAIStateChannel,
                "CAICharacter::vStateSetup_AI_ChasePos:: Failed to path to start (%.2f, %.2f, %.2f) goal (%.2f, %.2f, "
                "%.2f)",
                p.x, p.y, p.z, goal.x, goal.y, goal.z);
      } else if (!m_oChaseInfo.bArrived) {
        // Skipped when he already stands within the arrival radius, so he does not begin to run on
        // the spot.
        bLoop(eAnim_Run);
      }
      break;
    }
    case S_AI_STALKFORWARD: {
      SChaseInfo chase;
      chase.hTarget = m_hTargetActor;
      chase.fSpeedScale = fGetTweak_Stalk_SpeedScalarForward();
      chase.fTurnRate = fGetTweak_TurnSpeedMax();
      // Drawn between two squared distances, so stalkers stop at different ranges. With near 16
      // and far 100, a draw of 58 stops him about 7.6 units from the target.
      chase.fArrivalRadiusSq =
          fRand(fGetTweak_Stalk_DistanceSquaredNear(), fGetTweak_Stalk_DistanceSquaredFar());
      chase.fTimeout = fGetTweak_Stalk_TimeForward();
      chase.fRepathInterval = sGVar_oPage.fPath_RecalculateTimer;
      chase.fSpare = 5.0f;
      if (bMotionSetup_Chase(chase) && !m_oChaseInfo.bArrived) bLoop(eAnim_Run);
      break;
    }
    case S_AI_STALKBACK:
      bPlay(eAnim_WalkBack, false);
      break;
    case S_AI_STALKLEFT:
      bPlay(eAnim_WalkLeft, false);
      break;
    case S_AI_STALKRIGHT:
      bPlay(eAnim_WalkRight, false);
      break;
    // When the turn is being passed, bEnemyQueueBatonPass has set the passer for the length of its
    // event. The passer's hold is released first, then the handle is cleared so that a later chase
    // releases nobody, and then this character takes the baton.
    case S_MELEECHASE: {
      if (CActor* passer = m_hActor_BatonPasser.ptr())
        if (CEnemyQueue* queue = poGetEnemyQueue()) queue->vBatonRelease(passer);
      m_hActor_BatonPasser = CEntityHandle<CActor>();
      vEnemyQueueBatonTake();
      SChaseInfo chase;
      chase.hTarget = m_hTargetActor;
      chase.fSpeedScale = fGetTweak_MeleeChase_SpeedScalar();
      chase.fTurnRate = fGetTweak_TurnSpeedMax();
      const float reach = fGetTweak_MeleeChase_Distance();
      chase.fArrivalRadiusSq = reach * reach;
      chase.fTimeout = sGVar_oPage.fMeleeChase_Time;
      chase.fRepathInterval = sGVar_oPage.fPath_RecalculateTimer;
      if (bMotionSetup_Chase(chase)) {
        if (!m_oChaseInfo.bArrived) bLoop(eAnim_Run);
        m_fBatonPassTimer = sGVar_oPage.fMeleeChase_TimeBatonPass;
      }
      break;
    }
    case S_GOTO:
      vStateSetup_GoTo();
      break;
    case S_MELEE:
      vStateSetup_Melee();
      break;
    case S_COUNTERED:
      vStateSetup_Countered();
      break;
    case S_AI_ENRAGE:
      bPlay(eAnim_EnrageShout);
      vVoiceOver_Play(eVoiceOver_Enrage);
      // Cleared on entry so that a shout left over from earlier is not acted on in the first
      // frame, before this animation has reached its own.
      m_bShout = false;
      break;
    case S_ENRAGED:
      // The run has two stages: while this is set he steers at his target, and once it is cleared
      // he holds his line for a set distance.
      m_bRunTracking = true;
      // Only the run's own hit ends it in the enraged attack: a blow landed before the rage
      // (the one before a knock-down it gets up charging from) must not end it at once.
      m_mBehaviour &= ~(kBehaviourBlocked | kBehaviourLandedHit);
      m_bShout = false;
      bPlay(eAnim_EnragedReact);
      vVoiceOver_Play(eVoiceOver_Enraged);
      // The rage goes for the first hero whatever the target was before. With no hero the old
      // target stands.
      if (gHeroList[0]) {
        bAwarenessForceTrack(gHeroList[0]);
        m_hTargetActor = CEntityHandle<CActor>(gHeroList[0]);
      }
      break;
    case S_HURT:
      vStateSetup_Hurt();
      break;
    case S_KNOCKDOWN:
      // A stun that was still running is dropped. Otherwise vStateSetup_ControlMethod would see
      // time left on it and ask for the stun idle once he is up again.
      m_fStunTimer = 0.0f;
      vFaceKnockdownInstigator();
      bPlay(eAnim_Knockdown);
      vVoiceOver_Play(eVoiceOver_Knockdown);
      break;
    case S_GROUND:
      vStateSetup_Ground();
      break;
    case S_GETUP:
      m_fStunTimer = 0.0f;
      // Which ground animation is still playing decides how he gets up, so it has to be asked
      // before the new animation replaces it.
      bPlay(m_modelInstance.bAnimation_PlayingByEnum(eAnim_CounterGround, 0) ? eAnim_GetUpAfterCounter : eAnim_GetUp);
      break;
    case S_STUN:
      vStateSetup_Stun();
      break;
    case S_STUNIDLE:
      // Entered with no stun time left, the state ends at once instead of starting a loop.
      if (m_fStunTimer <= 0.0f)
        bProcessEvent(E_DONE, nullptr);
      else
        bLoop(eAnim_StunnedIdle, true);
      break;
    case S_STUNEND:
      // A model without this animation would leave nothing to wait for, so the state reports
      // itself done right away.
      if (!m_modelInstance.bAnimation_PlayByEnum(eAnim_StunEnd, 0, true, 0.0f, 0.0f, false, 1.0f, -2))
        bProcessEvent(E_DONE, nullptr);
      break;
    case S_GROUNDGAME:
      vStateSetup_GroundGame();
      break;
    case S_FALL:
      vStateSetup_Fall();
      break;
    case S_KNOCKBACKTOPOINT:
      setupStateKnockbackToPoint();
      break;
    case S_WEAPONIZE:
    case S_WEAPONIZE_THROW: {
      const bool bThrow = m_poSM->m_eCurrentState == S_WEAPONIZE_THROW;
      // The event's sender must be a CBCCharacter, since he plays the other half. He becomes the
      // target and is then sent the matching event with this character as its sender.
      CBCCharacter* holder = dynamic_cast<CBCCharacter*>(m_hEventActor.ptr());
      if (!holder) {
        REDTEXT(kAIStateChannel, "CAICharacter::vStateSetup_Weaponize: m_hActor_EventSender NULL");
        bProcessEvent(E_DONE, nullptr);
        break;
      }
      vVoiceOver_Play(bThrow ? eVoiceOver_WeaponizeThrow : eVoiceOver_Weaponize);
      m_hTargetActor = CEntityHandle<CActor>(holder);
      holder->bProcessEvent(bThrow ? E_WEAPONIZE_THROW : E_WEAPONIZE, this);
      break;
    }
    case S_SYNCKILL:
      // The killer is kept in a handle of his own because bSyncKillerAttacking asks about him on
      // later frames, well after this event.
      m_hSyncKiller = m_hEventActor;
      vStateSetup_SyncKill();
      break;
    case S_DIE:
      vStateSetup_Die();
      break;
    case S_DEAD:
      vStateSetup_Dead();
      break;
    default:
      break;
  }
}

void CAICharacter::vProcessState(float dt) {
  if (!m_poSM) return;
  // Read once, since an event sent below may change the machine's state. Cases that share code go
  // on comparing with the state the frame began in.
  const EState state = m_poSM->m_eCurrentState;
  switch (state) {
    case S_AI:
      REDTEXT(kAIStateChannel, "CAICharacter::vStateProcess_AI: missing default action?\n");
      break;
    case S_CINEMA:
      // The same condition, the other way round, that makes vStateSetup_ControlMethod ask for this
      // state. Until it holds, the idle is started again whenever it completes.
      if (bAlive() && bGamepadAllowed()) {
        bProcessEvent(E_DONE, nullptr);
      } else if (bAnimationComplete()) {
        if (m_nIdleOverride >= 0)
          m_modelInstance.bAnimation_PlayByIndex(m_nIdleOverride, 0, true, 0.2f, 0.0f, 1.0f, -3);
        else
          bLoop(nGetActiveBrain() == kBrainPassive ? eAnim_IdleCasual : eAnim_IdleCombat, true);
      }
      break;
    case S_AI_IDLE:
      if (bIsScripted()) break;
      m_fStateTimer -= dt;
      // A passive character also leaves his idle as soon as he notices something. With any other
      // brain the timer alone ends it.
      if (m_fStateTimer <= 0.0f || (nGetActiveBrain() == kBrainPassive && nAwarenessLevel() > 0))
        bProcessEvent(E_DONE, nullptr);
      break;
    case S_AI_OCCASIONAL:
      if (bAnimationComplete() || (nGetActiveBrain() == kBrainPassive && nAwarenessLevel() > 0))
        bProcessEvent(E_DONE, nullptr);
      break;
    case S_AI_ALERT: {
      CActor* target = m_hTargetActor.ptr();
      CVector recent;
      // Without a target, or with himself as the target, he faces the last place he was made aware
      // of, if there is one.
      if (target && target != this)
        vTurnTowardActor(target, fTurnRate(), dt);
      else if (bAwarenessRecentPos(recent))
        vTurnTowardPos(recent, fTurnRate(), dt);
      if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
      break;
    }
    case S_AI_ALERT_SECONDARY:
      // The timer's sign tells the two stages apart. While it is not negative he waits; the frame
      // that takes it below zero plays the reaction, and later frames turn him and wait for it to
      // complete. With 0.01 left, a frame of 0.03 leaves -0.02 and starts the reaction.
      if (m_fStateTimer >= 0.0f) {
        m_fStateTimer -= dt;
        if (m_fStateTimer < 0.0f) bPlay(eAnim_AlertSecondary, false);
      } else {
        vTurnTowardTarget(dt);
        if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
      }
      break;
    case S_AI_TAUNT:
    case S_TAUNT:
    case S_AI_STALKBACK:
    case S_AI_STALKLEFT:
    case S_AI_STALKRIGHT: {
      vTurnTowardTarget(dt);
      // The movement that comes with the animation is scaled, not replaced: with a side scalar of
      // 0.5 a step of 0.2 becomes 0.1. Taunts share this case but keep their movement as it is.
      if (state == S_AI_STALKBACK || state == S_AI_STALKLEFT || state == S_AI_STALKRIGHT)
        m_modelInstance.m_canceledMovement *=
            state == S_AI_STALKBACK ? fGetTweak_Stalk_SpeedScalarBackward() : fGetTweak_Stalk_SpeedScalarSide();
      if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
      break;
    }
    case S_COWER:
      if (!m_hTargetActor.ptr())
        bProcessEvent(E_DONE, nullptr);
      else
        vTurnTowardTarget(dt);
      break;
    case S_BLOCKED:
    case S_HURT:
    case S_KNOCKDOWN:
    case S_GETUP:
    case S_STUNEND:
      if (state == S_HURT) {
        vStateProcess_Hurt(dt);
        break;
      }
      if (state == S_GETUP) {
        vStateProcess_GetUp(dt);
        break;
      }
      if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
      break;
    case S_AI_AIM: {
      CActor* target = m_hTargetActor.ptr();
      if (!target) {
        bProcessEvent(E_DONE, nullptr);
        break;
      }
      vTurnTowardActor(target, fTurnRate(), dt);
      // In the character's own frame the heading is the angle off straight ahead. A target 1 to
      // the side and 10 in front gives about 0.0997 radians, or 5.7 degrees, so a tolerance of 6
      // degrees accepts it and one of 5 does not.
      const CVector local = getOrientationMatrix().xformI2B(target->getWorldPosition() - getWorldPosition());
      const float heading = std::atan2(local.x, local.z);
      if (std::fabs(heading) <= sGVar_oPage.fAim_AngleDesired * 0.0174533f) {
        bProcessEvent(E_DONE, nullptr);
        break;
      }
      // The side of the target picks the animation only; the turn itself is made above. A model
      // that lacks the animation for that side shows the combat idle while it turns.
      if (bModelHas(eAnim_TurnPositive) && heading > 0.0f)
        bLoop(eAnim_TurnPositive);
      else if (bModelHas(eAnim_TurnNegative) && heading < 0.0f)
        bLoop(eAnim_TurnNegative);
      else
        bLoop(eAnim_CombatIdle);
      // The time allowed for lining up. When it runs out the state sends the same E_DONE as a
      // finished aim, so what follows must not assume he faces the target exactly.
      m_fStateTimer -= dt;
      if (m_fStateTimer <= 0.0f) bProcessEvent(E_DONE, nullptr);
      break;
    }
    case S_SHOOT:
    case S_AI_SHOOT:
      vStateProcess_Shoot(dt);
      break;
    case S_AI_CHASEPOS:
      // Searching a remembered position makes sense only at awareness level 1. Any change of
      // level, up or down, ends it even if he is still on his way.
      if (bMotionProcess_Chase(dt) || nAwarenessLevel() != 1) bProcessEvent(E_DONE, nullptr);
      break;
    case S_AI_STALKFORWARD:
      if (bMotionProcess_Chase(dt)) bProcessEvent(E_DONE, nullptr);
      break;
    case S_GOTO:
      vStateProcess_GoTo(dt);
      break;
    case S_MELEECHASE: {
      m_fBatonPassTimer -= dt;
      // The chase moves first and the reach is tested afterwards, ahead of the chase's own end. A
      // chase that times out or arrives within reach therefore still leads to the attack, and
      // E_DONE is sent only when it ended out of reach.
      const bool bEnded = bMotionProcess_Chase(dt);
      CActor* target = m_hTargetActor.ptr();
      const float reach = fGetTweak_MeleeChase_Distance();
      if (target && (target->getWorldPosition() - getWorldPosition()).lengthSq() <= reach * reach)
        bProcessEvent(E_MELEE, nullptr);
      else if (bEnded)
        bProcessEvent(E_DONE, nullptr);
      break;
    }
    case S_MELEE:
      vStateProcess_Melee(dt);
      break;
    case S_COUNTERED:
      vStateProcess_Countered(dt);
      break;
    case S_AI_ENRAGE:
      // Acted on once: the comrade he was facing is told to charge, with this character as the
      // sender. Dropping the target then stops the turning below for the rest of the animation.
      if (m_bShout) {
        m_bShout = false;
        if (CAICharacter* comrade = dynamic_cast<CAICharacter*>(m_hTargetActor.ptr()))
          comrade->bProcessEvent(E_ENRAGED, this);
        m_hTargetActor = CEntityHandle<CActor>();
      }
      if (bAnimationComplete())
        bProcessEvent(E_DONE, nullptr);
      else
        vTurnTowardTarget(dt);
      break;
    case S_ENRAGED: {
      // The rage itself starts at the shout and not on entering the state, so being interrupted
      // earlier leaves the enraged flag unset.
      if (m_bShout) {
        m_bShout = false;
        m_mBehaviour |= kBehaviourEnraged;
        vVFXKillAndPlay_Bone(m_nVFX_Rage, m_szVFX_Rage, m_szBone_Rage);
      }
      // The playing animation is the state's inner step: the reaction leads to the run, and the
      // run to either the attack or the blocked animation. Any other animation falls to the last
      // branch, which ends the state.
      const int current = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
      if (current == eAnim_EnragedReact) {
        if (bAnimationComplete()) {
          m_modelInstance.bAnimation_PlayByEnum(eAnim_EnragedRun, 0, true, 0.2f, 0.0f, true,
                                               sGVar_oPage.fEnraged_RunSpeedScalar, -3);
          // The run passes through characters.
          vBodyGeomCollidesWithCharacters(false);
        } else {
          vTurnTowardTarget(dt);
        }
      } else if (current == eAnim_EnragedRun) {
        // A landed hit outranks a block, and both outrank the probes, which run only when neither
        // flag is set. A value of -1 means the run goes on.
        int next = -1;
        if (m_mBehaviour & kBehaviourLandedHit)
          next = eAnim_EnragedAttack;
        else if (m_mBehaviour & kBehaviourBlocked)
          next = eAnim_EnragedBlocked;
        else
          next = eEnragedRunBlocker();
        if (next >= 0) {
          // The rage ends together with the run, whichever way the run was stopped.
          m_mBehaviour &= ~kBehaviourEnraged;
          if (!m_modelInstance.bAnimation_PlayByEnum(next, 0, true, 0.2f, 0.0f, false, 1.0f, -2)) {
            // The model lacks the follow-up, so he is sent to the hurt state instead. With the
            // last attacker cleared, vStateSetup_Hurt looks for no direction and passes -1 as the
            // reaction.
            m_hLastAttacker = CEntityHandle<CActor>();
            bProcessEvent(E_HURT, nullptr);
          }
        } else if (m_bRunTracking) {
          CActor* target = m_hTargetActor.ptr();
          const float stop = sGVar_oPage.fEnraged_DistDisableTurn;
          // He steers until the target is within the stopping distance, or is gone, and then fixes
          // his heading. With a distance of 10, a target at 9 (81 against 100) ends the steering,
          // so a hero who steps aside late can be run past.
          if (target && (target->getWorldPosition() - getWorldPosition()).lengthSq() > stop * stop) {
            vTurnTowardActor(target, sGVar_oPage.fEnraged_RunTurnRate, dt);
          } else {
            m_vecRunAnchor = getWorldPosition();
            m_bRunTracking = false;
          }
        } else {
          // Measured from where the steering stopped and not from the start of the run. With a
          // distance of 20 the run ends once the squared distance from the anchor reaches 400.
          const float run = sGVar_oPage.fEnraged_DistToRunAfterTrack;
          if ((getWorldPosition() - m_vecRunAnchor).lengthSq() >= run * run) bProcessEvent(E_DONE, nullptr);
        }
      } else if (current == eAnim_EnragedAttack) {
        if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
      } else if (current == eAnim_EnragedBlocked) {
        vUpdateStunVFX(dt);
        // Having run into something he goes to the ground rather than finishing normally, with the
        // stun effect shown meanwhile.
        if (bAnimationComplete()) bProcessEvent(E_GROUND, nullptr);
      } else {
        bProcessEvent(E_DONE, nullptr);
      }
      break;
    }
    case S_GROUND: {
      if (!bAlive()) {
        bProcessEvent(E_DIE, nullptr);
        break;
      }
      vUpdateStunVFX(dt);
      // A reference, so the subtraction lands on the timer that was chosen. While he is the target
      // of a ground game the ordinary ground time stands still, and the other way round;
      // vStateSetup_Ground fills both.
      float& timer = bGroundGameTargeted() ? m_fGroundGameTimer : m_fStateTimer;
      timer -= dt;
      if (timer <= 0.0f) bProcessEvent(E_DONE, nullptr);
      break;
    }
    case S_STUN:
      vUpdateStunVFX(dt);
      if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
      break;
    case S_STUNIDLE:
      vUpdateStunVFX(dt);
      if (m_fStunTimer <= 0.0f) bProcessEvent(E_DONE, nullptr);
      break;
    case S_GROUNDGAME:
      vStateProcess_GroundGame(dt);
      break;
    case S_FALL:
      vStateProcess_Fall(dt);
      break;
    case S_KNOCKBACKTOPOINT:
      processStateKnockbackToPoint(dt);
      break;
    case S_WEAPONIZE:
    case S_WEAPONIZE_THROW:
    case S_SYNCKILL:
      if (bAnimationComplete()) {
        // Health goes to zero before the event is sent, so whatever handles it already finds him
        // dead.
        if (state == S_SYNCKILL) m_fHealth = 0.0f;
        bProcessEvent(state == S_WEAPONIZE_THROW ? eGetStateCompleteEvent_WeaponizeThrow() : E_DONE, nullptr);
      } else if (!m_modelInstance.bSync_IsSyncing()) {
        vApplyCanceledRotation();
        // A kill whose pair never started (or was cut short) ends once its killer has stopped
        // attacking: the animation it holds may loop, and nothing else would end it.
        if (state == S_SYNCKILL && !bSyncKillerAttacking()) {
          m_fHealth = 0.0f;
          bProcessEvent(E_DONE, nullptr);
        }
      }
      break;
    case S_DIE:
      if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
      break;
    case S_DEAD:
      vStateProcess_Dead(dt);
      break;
    default:
      break;
  }
}

void CAICharacter::vExitState() {
  if (!m_poSM) return;
  // Where the machine is heading. The stun states need it to decide whether their effect carries
  // on.
  const EState next = m_poSM->m_eNextState;
  switch (m_poSM->m_eCurrentState) {
    case S_BLOCKED:
      m_mBehaviour &= ~kBehaviourBlocked;
      break;
    case S_MELEECHASE:
      // The target is kept, because the attack that may follow needs it. vStateSetup_Melee takes
      // the baton again.
      if (bEnemyQueueIsBatonHolder()) vEnemyQueueBatonRelease(false);
      break;
    case S_MELEE:
      vStateExit_Melee();
      break;
    case S_COUNTERED:
      vStateExit_Countered();
      break;
    case S_ENRAGED:
      // Undoes the change made when the run began. Doing it on exit covers every way out of the
      // state, interruptions included.
      vBodyGeomCollidesWithCharacters(true);
      m_mBehaviour &= ~(kBehaviourBlocked | kBehaviourLandedHit | kBehaviourEnraged);
      break;
    case S_SHOOT:
    case S_AI_SHOOT:
      vStateExit_Shoot();
      break;
    case S_GOTO:
      vStateExit_GoTo();
      break;
    case S_GROUND:
    case S_STUNEND:
      vVFXKill(m_nVFX_Stun);
      break;
    case S_GETUP:
      m_bGroundGameTargeted = false;
      break;
    case S_STUN:
      // The stars run through stun, stun idle and stun end as one effect. Each step kills them
      // only when the next state does not carry them on, and leaving the stun end kills them
      // regardless.
      if (next != S_STUNIDLE) vVFXKill(m_nVFX_Stun);
      break;
    case S_STUNIDLE:
      vStateExit_StunIdle();
      break;
    case S_GROUNDGAME:
      vStateExit_GroundGame();
      break;
    case S_FALL:
      // A fall to a waypoint locks the physics while the position is stepped by hand, so control
      // goes back to the motor however the fall ended.
      setPhysicsMode(ePhysicsMotor);
      break;
    case S_KNOCKBACKTOPOINT:
      exitStateKnockbackToPoint();
      break;
    case S_WEAPONIZE:
    case S_WEAPONIZE_THROW:
      m_modelInstance.vSync_Stop();
      break;
    case S_SYNCKILL:
      vStateExit_SyncKill();
      break;
    default:
      break;
  }
}

// ---- Start and control ---------------------------------------------------------------------------

void CAICharacter::vStateSetup_ControlMethod() {
  // An order of priority: dead, stunned, sent somewhere, held by a cinema, and last the
  // character's own behaviour. A request the machine does not take falls through to the next test,
  // and E_AI is sent when none was taken. Moving the stun below the destination would let a
  // stunned character walk off.
  if (!bAlive() && bProcessEventKeepingState(E_DIE, nullptr)) return;
  if (m_fStunTimer > 0.0f && bProcessEventKeepingState(E_STUNIDLE, nullptr)) return;
  if (m_hActor_GoTo.ptr() && bProcessEventKeepingState(E_GOTO, nullptr)) return;
  if (!(bAlive() && bGamepadAllowed()) && bProcessEventKeepingState(E_CINEMA, nullptr)) return;
  bProcessEvent(E_AI, nullptr);
}

// ---- Aim and shoot ---------------------------------------------------------------------------------

void CAICharacter::vStateSetup_Shoot() {
  bPlay(eAnim_ShootStart);
  // Counted down only while the loop animation plays, so the time spent on the start and end
  // animations comes on top.
  m_fStateTimer = fGetTweak_Shoot_LoopTime();
  m_fAimPitch = fGetTweak_Shoot_PitchOffset();
}

void CAICharacter::vStateProcess_Shoot(float dt) {
  vTurnTowardTarget(dt);
  const int current = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
  // Start leads to loop and loop to end. A model without a loop goes straight to the end, and one
  // with neither finishes here. An unexpected animation is reported and also finishes, so the
  // state cannot hang on it.
  if (m_modelInstance.bAnimation_Complete(0, false)) {
    if (current == eAnim_ShootStart) {
      if (!m_modelInstance.bAnimation_PlayByEnum(eAnim_ShootLoop, 0, true, 0.0f, 0.0f, false, 1.0f, -3) &&
          !m_modelInstance.bAnimation_PlayByEnum(eAnim_ShootEnd, 0, true, 0.0f, 0.0f, false, 1.0f, -2)) {
        bProcessEvent(E_DONE, nullptr);
        return;
      }
    } else if (current == eAnim_ShootEnd) {
      bProcessEvent(E_DONE, nullptr);
      return;
    } else if (current != eAnim_ShootLoop) {
      REDTEXT(kAIStateChannel, "CAICharacter::vStateProcess_Shoot: animation not looping\n");
      bProcessEvent(E_DONE, nullptr);
      return;
    }
  }
  if (m_modelInstance.bAnimation_PlayingByEnum(eAnim_ShootLoop, 0)) {
    m_fStateTimer -= dt;
    // When the loop time is up the end animation takes over, and from the next frame this block is
    // skipped because the loop no longer plays. Without an end animation the state is done at
    // once.
    if (m_fStateTimer <= 0.0f &&
        !m_modelInstance.bAnimation_PlayByEnum(eAnim_ShootEnd, 0, true, 0.0f, 0.0f, false, 1.0f, -2)) {
      bProcessEvent(E_DONE, nullptr);
      return;
    }
  }
  // In degrees, worked out afresh each frame. A target 3 up and 4 away is at about 36.9; an offset
  // of 2 makes it 38.9, and a maximum of 30 then cuts it to 30. With the target gone the offset
  // alone remains, still held to the page's limits.
  float pitch = fGetTweak_Shoot_PitchOffset();
  if (CActor* target = m_hTargetActor.ptr()) {
    const CVector local = getOrientationMatrix().xformI2B(target->getWorldPosition() - getWorldPosition());
    const float flat = std::sqrt(local.x * local.x + local.z * local.z);
    pitch += std::atan2(local.y, flat) * 57.29578f;
  }
  m_fAimPitch = limit(pitch, fGetTweak_Shoot_PitchMin(), fGetTweak_Shoot_PitchMax());
  m_modelInstance.vAnimation_SetValueByName("pitch", m_fAimPitch);
}

// ---- Melee and counters ------------------------------------------------------------------------------

void CAICharacter::vStateSetup_Melee() {
  // A character under gamepad control attacks at will and takes no turn from the queue.
  if (!bGamepadControlled()) vEnemyQueueBatonTake();
  // Leftovers of an earlier attack are cleared before the new one plays. An old landed hit would
  // otherwise take away the rage on the first processed frame.
  m_nCombatFlags &= ~kCombatFlagCounterable;
  m_mBehaviour &= ~kBehaviourLandedHit;
  m_bCounterWindowOpened = false;
  bPlay((m_mBehaviour & kBehaviourEnraged) ? eAnim_MeleeEnraged : eAnim_Melee);
  vVoiceOver_Play(eVoiceOver_Melee);
}

void CAICharacter::vStateProcess_Melee(float dt) {
  vTurnTowardTarget(dt);
  if (bAnimationComplete()) {
    bProcessEvent(E_DONE, nullptr);
    return;
  }
  // The attack can be countered during the animation's "counter" range, or from the first
  // processed frame if it has none. The opened flag lets the window open once per attack, so a
  // counterable flag that has been cleared is not set again by the next frame in the range.
  if (!(m_mBehaviour & kBehaviourNoCounterWindow)) {
    if (m_modelInstance.bAnimation_AfterRange("counter", 0)) {
      m_nCombatFlags &= ~kCombatFlagCounterable;
      vVFXKill(m_nVFX_Counter);
    } else if (!m_bCounterWindowOpened && (m_modelInstance.nAnimation_GetRange("counter") <= 0 ||
                                           m_modelInstance.bAnimation_InRange("counter", 0))) {
      m_bCounterWindowOpened = true;
      m_nCombatFlags |= kCombatFlagCounterable;
    }
  }
  if (m_mBehaviour & kBehaviourLandedHit) m_mBehaviour &= ~kBehaviourEnraged;
}

void CAICharacter::vStateExit_Melee() {
  // Covers interrupted attacks too, so the turn is given back whichever way the attack ends. The
  // target stays.
  if (bEnemyQueueIsBatonHolder()) vEnemyQueueBatonRelease(false);
  // Repeated from the processing because the frame in which the animation completes returns before
  // it gets there. A hit noted that late still has to use up the rage.
  if (m_mBehaviour & kBehaviourLandedHit) m_mBehaviour &= ~kBehaviourEnraged;
  m_nCombatFlags &= ~kCombatFlagCounterable;
  vVFXKill(m_nVFX_Counter);
}

void CAICharacter::vStateProcess_Countered(float dt) {
  // The event sent on completion comes from a method, while most other states send a plain E_DONE.
  // Until then canceled rotation is applied only when no synced pair is playing.
  if (bAnimationComplete())
    bProcessEvent(eGetStateCompleteEvent_Countered(), nullptr);
  else if (!m_modelInstance.bSync_IsSyncing())
    vApplyCanceledRotation();
}

void CAICharacter::vStateExit_Countered() { m_modelInstance.vSync_Stop(); }

// ---- Reactions -------------------------------------------------------------------------------------

void CAICharacter::vStateSetup_Hurt() {
  // Takes the attacker's own reaction number, or -1 without an attacker or when he is no
  // CBCCharacter. A blow from behind swaps 3 and 4 and turns every other value, -1 included, into
  // 0. Facing +z with the attacker 2 behind, the dot product is -2, so 3 becomes 4 and 1 becomes
  // 0.
  int reaction = -1;
  if (CActor* instigator = m_hLastAttacker.ptr()) {
    CBCCharacter* attacker = dynamic_cast<CBCCharacter*>(instigator);
    reaction = attacker ? attacker->m_nHurtReaction : -1;
    CVector toward = instigator->getWorldPosition() - getWorldPosition();
    // Flattened, so an attacker standing higher or lower counts as in front or behind by his place
    // on the ground.
    toward.y = 0.0f;
    if (vecGetForwardXZ().dotProduct(toward) < 0.0f) reaction = reaction == 3 ? 4 : reaction == 4 ? 3 : 0;
  }
  bPlay(eGetAnimation_Hurt(reaction));
}

void CAICharacter::vStateProcess_Hurt(float dt) {
  if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
}

void CAICharacter::vStateProcess_GetUp(float dt) {
  if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
}

void CAICharacter::vStateSetup_Ground() {
  if (!bAlive()) {
    bProcessEvent(E_DIE, nullptr);
    return;
  }
  bLoop(eAnim_Ground, true);
  // For example, a minimum of 2, a variance of 2 and a draw of 0.5 give 3 seconds, and a
  // difficulty scale of 0.5 makes that 1.5. The ground game's own time, set below, is not scaled.
  m_fStateTimer = fGetTweak_Knockdown_GroundTimeMin() + fRandUnit() * fGetTweak_Knockdown_GroundTimeVariance();
  if (gPersistentData) m_fStateTimer *= gPersistentData->fGetTweak_GroundTimeDifficultyScale();
  m_fGroundGameTimer = fGetTweak_GroundGame_GetUpTime();
}

void CAICharacter::vStateSetup_Stun() {
  if (CActor* instigator = m_hLastAttacker.ptr()) vFaceActor(instigator);
  // During a challenge the stun is posted to it as an event, and no focus pickups are scattered.
  if (CVexlerChallenge::bChallengeActive()) {
    CVexlerChallenge::vPostEvent(c_eTokenSpawnType_EnemyStunned, this);
  } else if (nGetTweak_Pickup_Focus_StunCount() > 0) {
    vScatterPickups(c_ePickup_Focus, nGetTweak_Pickup_Focus_StunCount());
  }
  bPlay(eAnim_Stunned);
  vVoiceOver_Play(eVoiceOver_Stun);
  // Set on every entry, so a fresh stun replaces the remaining time instead of adding to it.
  m_fStunTimer = fGetTweak_Stun_Time();
  if (gPersistentData) m_fStunTimer *= gPersistentData->fGetTweak_Stun_Difficulty_Scalar(-1);
}

void CAICharacter::vStateExit_StunIdle() {
  if (m_poSM && m_poSM->m_eNextState != S_STUNEND) vVFXKill(m_nVFX_Stun);
}

void CAICharacter::vUpdateStunVFX(float dt) {
  // The orientation is captured when no effect is held yet, and later frames reuse it. The stars
  // thus spin at their own rate and do not swing round with the body.
  if (!m_nVFX_Stun) {
    m_oStunVFXOrient = getOrientation();
    m_fStunVFXSpin = 0.0f;
  }
  // The spin speed is about 5.24 radians a second, so a frame of 1/60 second adds about 0.087, or
  // 5 degrees. Wrapping keeps the angle small however long the stun lasts.
  m_fStunVFXSpin = wrapPi(m_fStunVFXSpin + kStunSpinPerSecond * dt);
  CVector at = getWorldPosition();
  m_modelInstance.bTag_GetWorldPos("telegraph", at);
  CEulerAngles orient = m_oStunVFXOrient;
  orient.heading = wrapPi(orient.heading + m_fStunVFXSpin);
  // The name is passed only while no effect is held. After that the handle goes in with the new
  // place and orientation.
  vVFXPlay(m_nVFX_Stun, m_nVFX_Stun ? nullptr : m_szVFX_Stun, at, orient);
}

// ---- Ground game -------------------------------------------------------------------------------------

void CAICharacter::vStateSetup_GroundGame() {
  // An empty handle allows one new stomp area per entry, as processing creates one only while none
  // resolves.
  m_hActor_GroundStompArea = CEntityHandle<CActor>();
  m_fStateTimer = fGetTweak_GroundGame_LoopTime();
  // On the ground under a hero's attack he cannot take a turn, so he gives up his place, and with
  // it any claim to the baton.
  vEnemyQueueLeave();
  bool bPlayed = bAlive() && m_modelInstance.bAnimation_PlayByEnum(eAnim_StompSurvive, 0, true, 0.0f, 0.0f, false, 1.0f, -2);
  if (!bPlayed && m_bGroundStompEnabled)
    bPlayed = m_modelInstance.bAnimation_PlayByEnum(eAnim_StompStart, 0, true, 0.0f, 0.0f, false, 1.0f, -2);
  // Without a survival or a stomp start, 64 is a soldier's stomp death: played once, it kills
  // him as it ends, where looped it would wait out the loop time for a death (65) he lacks.
  if (!bPlayed) bPlay(eAnim_StompLoop);
  CVexlerChallenge::vPostEvent(c_eTokenSpawnType_GroundGame, this);
}

void CAICharacter::vStateProcess_GroundGame(float dt) {
  const int current = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
  // A stomper blows up while his stomp loop plays: one area, held until he leaves the state.
  if (m_bGroundStompEnabled && current == eAnim_StompLoop && !m_hActor_GroundStompArea.ptr())
    m_hActor_GroundStompArea = CEntityHandle<CActor>(
        CAreaOfEffect::poCreate("CAreaOfEffect_AdvancedGrunt", this, getWorldPosition(), getOrientation()));
  if (current == eAnim_StompSurvive) {
    if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
  } else if (current == eAnim_StompStart) {
    if (bAnimationComplete()) bLoop(eAnim_StompLoop, true);
  } else if (current == eAnim_StompLoop) {
    // The same animation ends in two ways. Looping, it runs until the loop time is spent and then
    // changes to the stomp death. Played once, its own completion is the death. Both send E_DEAD.
    if (m_modelInstance.bAnimation_LoopingCurrent(0)) {
      m_fStateTimer -= dt;
      if (m_fStateTimer <= 0.0f) {
        bPlay(eAnim_StompDeath);
        bProcessEvent(E_DEAD, nullptr);
      }
    } else if (bAnimationComplete()) {
      bProcessEvent(E_DEAD, nullptr);
    }
  }
}

// Lets go of the handle only; the area itself is not ended here.
void CAICharacter::vStateExit_GroundGame() { m_hActor_GroundStompArea = CEntityHandle<CActor>(); }

// False when the killer is gone or is no CBCCharacter, so a kill that is out of sync ends rather
// than waiting for someone who will not finish it.
bool CAICharacter::bSyncKillerAttacking() const {
  const CBCCharacter* killer = dynamic_cast<const CBCCharacter*>(m_hSyncKiller.ptr());
  return killer != nullptr && killer->bInState(S_ATTACK);
}

void CAICharacter::vStateExit_SyncKill() {
  // Set on every way out, so leaving the state early cannot spare a character whose killing had
  // begun.
  m_fHealth = 0.0f;
  m_modelInstance.vSync_Stop();
}

// ---- Fall ------------------------------------------------------------------------------------------

void CAICharacter::vStateSetup_Fall() {
  // With a waypoint in reach the flight is solved beforehand and stepped by hand with the physics
  // locked. With no waypoint, or one that cannot be reached, the motor lets him drop where he
  // stands.
  m_bFallLanded = false;
  CActor* waypoint = m_hActor_FallWaypoint.ptr();
  EPhysicsMode mode = ePhysicsMotor;
  if (waypoint) {
    m_vecFallTarget = waypoint->getWorldPosition();
    // The enormous rate over a full second turns him to the waypoint in this single call.
    vTurnTowardPos(m_vecFallTarget, 1.0e6f, 1.0f);
    // Out-of-range page values would divide by a flight time of nothing.
    const float speed = limit(sGVar_oPage.fFall_InitialSpeedY, 0.0f, 50.0f);
    if (bFallVelocity(getWorldPosition(), m_vecFallTarget, speed, m_vecFallVelocity)) {
      mode = ePhysicsLocked;
    } else {
      REDTEXT(kAIStateChannel, "CAICharacter::vStateSetup_Fall: %s cannot reach its fall waypoint %s; falling in place\n",
              getName(), waypoint->getName());
      m_vecFallVelocity = CVector(0.0f, 0.0f, 0.0f);
    }
  }
  setPhysicsMode(mode);
  if (!bPlay(eAnim_FallStart)) bLoop(eAnim_FallLoop);
  vVoiceOver_Play(eVoiceOver_Fall);
}

void CAICharacter::vStateProcess_Fall(float dt) {
  const int current = m_modelInstance.eAnimation_GetAnimationEnumCurrent(0);
  const bool bFlying = current == eAnim_FallStart || current == eAnim_FallLoop;
  if (m_ePhysicsMode == ePhysicsLocked && bFlying && !m_bFallLanded) {
    const CVector from = getWorldPosition();
    // The speed at the start of the frame moves the body and half the gravity step is taken off,
    // which follows the solved curve exactly at any frame rate. From rest, two frames of 0.1
    // second fall 0.16 and 0.48, together 0.64, the same as 16 * 0.2 * 0.2.
    const float vy = m_vecFallVelocity.y;
    m_vecFallVelocity.y -= kGravity * dt;
    CVector to = from + CVector(m_vecFallVelocity.x, vy, m_vecFallVelocity.z) * dt;
    to.y -= 0.5f * kGravity * dt * dt;
    // Passing the target horizontally snaps onto it.
    const CVector before(m_vecFallTarget.x - from.x, 0.0f, m_vecFallTarget.z - from.z);
    const CVector after(m_vecFallTarget.x - to.x, 0.0f, m_vecFallTarget.z - to.z);
    // The offsets to the target before and after the step point opposite ways once it has been
    // passed: 1 ahead and then 0.5 behind gives -0.5. When he is already above the target the
    // first offset is zero, so the test holds on every later frame and he drops straight down.
    if (before.dotProduct(after) <= 0.0f) {
      to.x = m_vecFallTarget.x;
      to.z = m_vecFallTarget.z;
    }
    // A landing counts only while he is descending, so passing the target's height on the way up
    // does not end the flight. The height is set to the target's, so a long frame cannot carry him
    // below it.
    if (m_vecFallVelocity.y <= 0.0f && to.y <= m_vecFallTarget.y) {
      to.y = m_vecFallTarget.y;
      m_bFallLanded = true;
    }
    warpToEulerAngles(to, getOrientation());
  }
  if (current == eAnim_FallStart) {
    if (bAnimationComplete()) bLoop(eAnim_FallLoop);
  } else if (current == eAnim_FallLoop) {
    // A solved flight trusts its own landing flag, and a motor fall asks for ground contact. The
    // question is put only in the loop, so a landing during the start animation holds him in place
    // until the loop has begun.
    const bool bLanded = m_ePhysicsMode == ePhysicsLocked ? m_bFallLanded : isOnGround();
    if (bLanded) bPlay(eAnim_FallEnd);
  } else if (current == eAnim_FallEnd) {
    if (bAnimationComplete()) bProcessEvent(E_DONE, nullptr);
  }
}

// ---- Death -----------------------------------------------------------------------------------------

void CAICharacter::vStateSetup_Die() {
  m_fHealth = 0.0f;
  // Out of the queue at once: a dying holder must not keep the others from their turn.
  vEnemyQueueLeave();
  // The state he died in picks the animation. Electrocution is tested first and wins over both the
  // ground and the counter deaths.
  const EState previous = m_poSM ? m_poSM->m_ePreviousState : S_INVALID;
  bool bVoice = true;
  if (m_eLastHurtType == eDamageElectrocute) {
    bPlay(eAnim_DeathElectric);
    bVoice = false;
  } else if (previous == S_GROUND) {
    // Already lying down, he dies without a voice line. If the model has no animation for it, the
    // state is done at once.
    if (!bPlay(eAnim_DeathGround)) bProcessEvent(E_DONE, nullptr);
    bVoice = false;
  } else if (previous == S_CONTROLMETHOD && (bModelHas(eAnim_DeathCounterA) || bModelHas(eAnim_DeathCounterB))) {
    const bool bA = bModelHas(eAnim_DeathCounterA), bB = bModelHas(eAnim_DeathCounterB);
    bPlay(bA && bB ? ((randomDraw() & 1) ? eAnim_DeathCounterB : eAnim_DeathCounterA)
                   : (bA ? eAnim_DeathCounterA : eAnim_DeathCounterB));
  } else if (!bPlay(eAnim_Death)) {
    bProcessEvent(E_DONE, nullptr);
  }
  if (bVoice) vVoiceOver_Play(eVoiceOver_Die);
  if (bRemoveCharacterCollisionOnDeath()) vBodyGeomCollidesWithCharacters(false);
}

// ---- Walking to an actor or along a scripted path --------------------------------------------------

CScriptedPath* CAICharacter::poGetScriptedPath() const { return dynamic_cast<CScriptedPath*>(m_hScriptedPath.ptr()); }

// True only during a walk along a path that forbids awareness, where vStateProcess_GoTo also wipes
// the tracking each frame.
bool CAICharacter::bWalkingPathWithoutAwareness() const {
  const CScriptedPath* path = poGetScriptedPath();
  return path && m_poSM && m_poSM->m_eCurrentState == S_GOTO && !path->bAllowAwareness();
}

// Asked after every path event that runs before more work on the walk, with a handle taken before
// the call. A true result means the caller must return without touching a member, because the
// character may be gone or already busy with another state.
bool CAICharacter::bLeftStateSince(const CEntityHandle<CActor>& hSelf, EState eState) {
  // Read through the handle only: the character itself may be gone.
  const CAICharacter* self = dynamic_cast<const CAICharacter*>(hSelf.ptr());
  return !self || !self->m_poSM || self->m_poSM->m_eCurrentState != eState;
}

void CAICharacter::vGetNodeData(CScriptedPath* poPath, int nKey) {
  // The order matters: entries 0, 1 and 2 are the enter, loop and exit phases, and
  // bPlayNodeAnimation finds them by subtracting eNodePhase_Enter.
  const char* const names[3] = {poPath->szOneShotAnimOnEnter(nKey), poPath->szGetLoopingAnim(nKey),
                                poPath->szOneShotAnimOnExit(nKey)};
  const char* const reports[3] = {
      "CAICharacter::vGetNodeData() Actor %s missing one shot animation %s in dfm %s, for path %s at node %d\n",
      "CAICharacter::vGetNodeData() Actor %s missing looped animation %s in dfm %s, for path %s at node %d\n",
      "CAICharacter::vGetNodeData() Actor %s missing exit animation %s in dfm %s, for path %s at node %d\n"};
  for (int i = 0; i < 3; ++i) {
    // A negative entry means nothing to play in that phase. An empty name is skipped quietly,
    // while a name the skeleton lacks is reported and then treated the same way.
    m_anNodeAnimation[i] = -1;
    if (!names[i] || !*names[i]) continue;
    m_anNodeAnimation[i] = nSkeletonAnimation(names[i]);
    if (m_anNodeAnimation[i] < 0)
      REDTEXT(kAIStateChannel, reports[i], getName(), names[i], m_modelInstance.getModelName(), poPath->getName(), nKey);
  }
  m_fNodeLoopTimer = poPath->fGetLoopingAnimTimer(nKey);
  // The loop ends by its timer alone, so a loop without a positive time is dropped and the node
  // goes on to its exit animation.
  if (m_anNodeAnimation[1] >= 0 && m_fNodeLoopTimer <= 0.0f) {
    REDTEXT(kAIStateChannel, "CAICharacter::vGetNodeData() Actor %s Animation loop timer is <= 0 for path %s at node %d\n",
            getName(), poPath->getName(), nKey);
    m_anNodeAnimation[1] = -1;
  }
}

// A missing movement animation is reported even when nothing is to be played, so bad data shows up
// whether or not he has to move. The ordinary run then stands in for it.
void CAICharacter::vPlayPathMovement(CScriptedPath* poPath, int nKey, bool bPlay, const char* szCaller) {
  const char* name = poPath->szEnterMovementAnim(nKey);
  const int index = nSkeletonAnimation(name);
  if (name && *name && index < 0)
    REDTEXT(kAIStateChannel, "%s Actor %s missing movement animation %s in dfm %s, for path %s at node %d\n", szCaller,
            getName(), name, m_modelInstance.getModelName(), poPath->getName(), nKey);
  if (!bPlay || m_oChaseInfo.bArrived) return;
  if (index >= 0)
    m_modelInstance.bAnimation_PlayByIndex(index, 0, true, 0.2f, 0.0f, 1.0f, -3);
  else
    bLoop(eAnim_Run);
}

void CAICharacter::vStateSetup_GoTo() {
  SChaseInfo chase;
  const float reach = fGetTweak_Stalk_DistanceNodeSuccess();
  chase.fArrivalRadiusSq = reach * reach;
  if (CScriptedPath* walked = poGetScriptedPath()) {
    // Restarting on a path: the one being left hears of it first.
    const CEntityHandle<CActor> hSelf(this);
    walked->bFireLeavePathEvent(this, false);
    if (bLeftStateSince(hSelf, S_GOTO)) return;
    m_hScriptedPath = CEntityHandle<CActor>();
  }
  CScriptedPath* path = dynamic_cast<CScriptedPath*>(m_hActor_GoTo.ptr());
  if (path) {
    // The path moves from the pending destination into m_hScriptedPath. Left in both places, it
    // would make vStateSetup_ControlMethod send him off again after the walk.
    m_hActor_GoTo = CEntityHandle<CActor>();
    if (path->getKeyCount() <= 0) {
      // Nothing to walk: the state ends through its processing.
      REDTEXT(kAIStateChannel, "CAICharacter::vStateSetup_GoTo() Actor %s path %s has no keys\n", getName(),
              path->getName());
      path = nullptr;
    }
  }
  if (path) {
    m_hScriptedPath = CEntityHandle<CActor>(path);
    m_nPathKey = path->nGetInitialKey();
    // Reduced to a single step either way; 0 counts as forward, so the walk cannot stay on one key
    // for want of a direction.
    m_nPathDirection = path->eGetInitialDirection() < 0 ? -1 : 1;
    const CVector key = path->getWKeyPos(m_nPathKey);
    if (path->bSnapToStartKey()) {
      // Only the heading comes from the key. Pitch and bank stay his own.
      const CEulerAngles angles(getOrientation().pitch, path->getWKeyOrient(m_nPathKey).heading, getOrientation().bank);
      warpToEulerAngles(key, angles);
    }
    chase.bUseGoal = true;
    chase.vecGoal = key;
    const float radius = path->fGetKeyRadius(m_nPathKey);
    chase.fArrivalRadiusSq = radius * radius;
  } else {
    chase.hTarget = m_hActor_GoTo;
  }
  m_eNodePhase = eNodePhase_Moving;
  // An actor to walk to becomes the target as well. For a path this handle was emptied above, so
  // the walk has no target.
  m_hTargetActor = m_hActor_GoTo;
  chase.fSpeedScale = fGetTweak_MeleeChase_SpeedScalar();
  chase.fTurnRate = fGetTweak_TurnSpeedMax();
  chase.fRepathInterval = sGVar_oPage.fPath_RecalculateTimer;
  const bool bStarted = bMotionSetup_Chase(chase);
  if (path) {
    vPlayPathMovement(path, m_nPathKey, bStarted, "CAICharacter::vStateSetup_GoTo()");
    vGetNodeData(path, m_nPathKey);
  } else if (bStarted && !m_oChaseInfo.bArrived) {
    bLoop(eAnim_Run);
  }
  // A destination that cannot be reached is dropped, or vStateSetup_ControlMethod would ask for
  // the same hopeless walk again.
  if (!bStarted) m_hActor_GoTo = CEntityHandle<CActor>();
}

// Plays the first animation present from the given phase on and makes that the current phase. With
// entries -1, 12 and 7, starting at enter skips to the loop and plays 12. False means nothing is
// left at this node, and the caller moves on to the next key.
bool CAICharacter::bPlayNodeAnimation(int eFromPhase) {
  for (int phase = eFromPhase; phase <= eNodePhase_Exit; ++phase) {
    const int index = m_anNodeAnimation[phase - eNodePhase_Enter];
    if (index < 0) continue;
    m_eNodePhase = phase;
    // The enter and exit animations run once and hold; the looping one runs out its timer.
    const bool bLoops = phase == eNodePhase_Loop;
    m_modelInstance.bAnimation_PlayByIndex(index, 0, !bLoops, 0.2f, 0.0f, 1.0f, bLoops ? -3 : -2);
    return true;
  }
  return false;
}

void CAICharacter::vStateProcess_GoTo(float dt) {
  CScriptedPath* path = poGetScriptedPath();
  if (!path) {
    if (bMotionProcess_Chase(dt)) bProcessEvent(E_DONE, nullptr);
    return;
  }
  if (path->bAllowAwareness()) {
    // A walk that may be interrupted ends once the character notices something.
    if (nGetActiveBrain() == kBrainPassive && nAwarenessLevel() > 0) {
      bProcessEvent(E_DONE, nullptr);
      return;
    }
  } else if (m_poAwareness) {
    // Done every frame, so nothing he senses can build up into tracking while this path is walked.
    m_poAwareness->vClearAllTracking();
  }
  const int key = m_nPathKey;
  // He turns to the key's orientation while he waits there, but not while moving or during the
  // exit animation. The rate times dt is the angle allowed for this frame.
  if ((m_eNodePhase == eNodePhase_Enter || m_eNodePhase == eNodePhase_Loop) && path->bShouldOrientToKey(key))
    rotateToAlign(path->getWKeyOrient(key), fTurnRate() * dt);
  switch (m_eNodePhase) {
    case eNodePhase_Moving: {
      if (!bMotionProcess_Chase(dt)) return;
      const float radius = path->fGetKeyRadius(key);
      if ((path->getWKeyPos(key) - getWorldPosition()).lengthSq() > radius * radius) {
        // The chase gave up short of the key: the walk is over.
        bProcessEvent(E_DONE, nullptr);
        return;
      }
      const CEntityHandle<CActor> hSelf(this);
      path->vFireArrivedAtEvent(key, this);
      if (bLeftStateSince(hSelf, S_GOTO)) return;
      if (!bPlayNodeAnimation(eNodePhase_Enter)) vNextNode(path);
      return;
    }
    case eNodePhase_Enter: {
      const int index = m_anNodeAnimation[0];
      // Also counts as finished when another animation has taken its place, since the completion
      // he waits for might then not come. The exit phase below uses the same test.
      if (!bAnimationComplete() && m_modelInstance.bAnimation_PlayingByIndex(index, 0)) return;
      m_anNodeAnimation[0] = -1;
      if (!bPlayNodeAnimation(eNodePhase_Loop)) vNextNode(path);
      return;
    }
    case eNodePhase_Loop:
      m_fNodeLoopTimer -= dt;
      if (m_fNodeLoopTimer > 0.0f) return;
      m_anNodeAnimation[1] = -1;
      if (!bPlayNodeAnimation(eNodePhase_Exit)) vNextNode(path);
      return;
    default: {
      const int index = m_anNodeAnimation[2];
      if (!bAnimationComplete() && m_modelInstance.bAnimation_PlayingByIndex(index, 0)) return;
      m_anNodeAnimation[2] = -1;
      vNextNode(path);
      return;
    }
  }
}

void CAICharacter::vNextNode(CScriptedPath* poPath) {
  const CEntityHandle<CActor> hSelf(this);
  poPath->vFireExitEvent(m_nPathKey, this);
  if (bLeftStateSince(hSelf, S_GOTO)) return;
  // Stepped on a copy: m_nPathKey changes only once the chase to the new key has started. The
  // direction is a member and keeps its turn from here on.
  int key = m_nPathKey;
  switch (eStepPathKey(poPath->m_ePathType, poPath->getKeyCount(), key, m_nPathDirection)) {
    case ePathStep_Restart:
      m_hActor_GoTo = CEntityHandle<CActor>(poPath);
      bProcessEvent(E_GOTO, nullptr);
      return;
    case ePathStep_Complete: {
      if (poPath->bForceAwareOfPlayerOnComplete()) {
        m_bMaySurprise = false;
        if (gHeroCount > 0 && gHeroList[0]) bAwarenessForceTrack(gHeroList[0]);
      }
      // If the path reports the event as fired, the handle is cleared, so vStateExit_GoTo does not
      // send a second leave event marked as incomplete.
      const bool bHeard = poPath->bFireLeavePathEvent(this, true);
      // Only his existence is checked here, because the path must be let go even if the script
      // moved him to another state. The state itself is checked before E_DONE is sent.
      if (!hSelf.ptr()) return;
      if (bHeard) m_hScriptedPath = CEntityHandle<CActor>();
      if (!bLeftStateSince(hSelf, S_GOTO)) bProcessEvent(E_DONE, nullptr);
      return;
    }
    default:
      break;
  }
  // Copied from the last chase to keep its turn rate and repath interval. Goal, radius and speed
  // are then replaced with those of the new key.
  SChaseInfo chase = m_oChaseInfo;
  chase.hTarget = CEntityHandle<CActor>();
  chase.bUseGoal = true;
  chase.vecGoal = poPath->getWKeyPos(key);
  const float radius = poPath->fGetKeyRadius(key);
  chase.fArrivalRadiusSq = radius * radius;
  chase.fSpeedScale = poPath->fGetMovementScalar(key);
  if (!bMotionSetup_Chase(chase)) {
    REDTEXT(kAIStateChannel, "CAICharacter::bNextNode() Actor %s get a path to next node for path %s at node %d\n",
            getName(), poPath->getName(), key);
    bProcessEvent(E_DONE, nullptr);
    return;
  }
  m_eNodePhase = eNodePhase_Moving;
  m_nPathKey = key;
  vPlayPathMovement(poPath, key, true, "CAICharacter::bNextNode()");
  vGetNodeData(poPath, key);
}

void CAICharacter::vStateExit_GoTo() {
  // Everything is let go before the script hears of it: its handler may end the character.
  CScriptedPath* walked = poGetScriptedPath();
  m_hScriptedPath = CEntityHandle<CActor>();
  m_hActor_GoTo = CEntityHandle<CActor>();
  // Reset so that neither an old goal nor an arrived flag carries over from this walk.
  m_oChaseInfo = SChaseInfo();
  m_eNodePhase = eNodePhase_Moving;
  if (walked) walked->bFireLeavePathEvent(this, false);
}

// ---- The enraged run and the knock-down ----------------------------------------------------------------

void CAICharacter::vBodyGeomCollidesWithCharacters(bool bCollides) {
  if (!m_poBodyGeom) return;
  // Only the character bit is changed, so whatever else the body collides with stays as it was.
  const unsigned bits = GeomGetCollideBits(m_poBodyGeom);
  GeomSetCollideBits(m_poBodyGeom, bCollides ? (bits | kCollideBitCharacters) : (bits & ~kCollideBitCharacters));
}

// Gives the animation that should end the run, or -1 to keep running. It looks for missing floor
// first and for an obstacle at the arm second, so a ledge stops him without the second probe being
// made.
int CAICharacter::eEnragedRunBlocker() {
  // A floor 2 feet ahead, no deeper than the page allows.
  const CVector position = getWorldPosition();
  const CVector ahead = position + vecGetForwardXZ() * kEnragedFloorProbeAhead;
  const float drop = sGVar_oPage.fEnraged_FloorHeightCheck;
  {
    CScratchCollisionInfo floor;
    floor->setDefaults();
    // The ray starts half a capsule above his position, so rising ground still counts as floor. At
    // height 10, with a capsule of 6 and a page value of 4, it runs from 13 down to 6, and a drop
    // deeper than that stops him.
    const CVector top(ahead.x, position.y + 0.5f * getCapsuleHeight(), ahead.z);
    const CVector bottom(ahead.x, position.y - drop, ahead.z);
    floor->setupRay(top, bottom);
    floor->m_nPurpose = kEnragedPurposeFloor;
    floor->ignoreActor(this);
    floor->ignoreActorType("CShield|CShotBase");
    const bool bFloor = gPortalSet.collisionDetection(*floor);
    if (sGVar_oPage.bEnraged_Debug)
      gEd.queueLine(top, bottom, bFloor ? kEnragedProbeClearColor : kEnragedProbeBlockedColor, 1,
                    "Enraged floor probe");
    if (!bFloor) return eAnim_EnragedBlocked;
  }
  // What the leading arm runs into: walls and things stop the run, heavy enemies too.
  CScratchCollisionInfo arm;
  arm->setDefaults();
  const CVector forearm = m_modelInstance.vecBone_GetPos("d_r_forearm");
  arm->setupSphere(forearm, kEnragedArmRadius);
  arm->ignoreActor(this);
  arm->ignoreActorType("CShield|CShotBase");
  const bool bArm = gPortalSet.collisionDetection(*arm) && arm->getResultCount() > 0;
  if (sGVar_oPage.bEnraged_Debug)
    gEd.queueSphere(forearm, kEnragedArmRadius, kEnragedProbeSphereDetail,
                    bArm ? kEnragedProbeBlockedColor : kEnragedProbeClearColor, 1, "Enraged arm probe");
  if (!bArm) return -1;
  // No actor means he met the world itself, which stops him like any thing that is not a
  // character. Ordinary characters give -1, in keeping with the run passing through them. Only
  // this one result is judged.
  CActor* hit = arm->getResult()->m_context.m_entity.m_poActor;
  if (!hit || !hit->isOfType("CCharacter") || hit->isOfType("CTrumboltZododi|CBerserker|CKolrath"))
    return eAnim_EnragedBlocked;
  return -1;
}

void CAICharacter::vFaceKnockdownInstigator() {
  CActor* instigator = m_hLastAttacker.ptr();
  if (!instigator) return;
  // The weapon of the last hurt tells a comrade's charge from an ordinary blow. For anything else
  // he simply turns to whoever struck him.
  if (!dynamic_cast<CMeleeEnragedFriendly*>(m_hLastHurtWeapon.ptr())) {
    vFaceActor(instigator);
    return;
  }
  // A comrade's enraged run sweeps along its line: face the nearest point of that line.
  const CVector forward = instigator->vecGetForwardXZ();
  CVector offset = getWorldPosition() - instigator->getWorldPosition();
  offset.y = 0.0f;
  // Projects his position onto the attacker's forward line. With the attacker at the origin facing
  // +z and himself at x 2, z 5, the projection is 5, the nearest point is x 0, z 5, and he turns
  // to -x, a heading of -90 degrees.
  const CVector nearest = instigator->getWorldPosition() + forward * offset.dotProduct(forward);
  CVector toward = nearest - getWorldPosition();
  toward.y = 0.0f;
  // Standing exactly on the line gives no direction to face, so he keeps his heading.
  if (!(toward.lengthSq() > 0.0f)) return;
  const CEulerAngles angles(getOrientation().pitch, std::atan2(toward.x, toward.z), getOrientation().bank);
  warpToEulerAngles(getWorldPosition(), angles);
}
