// The hero's controls and camera: the remote and nunchuk become events of his state
// machine, a few control states the states read, the point the camera looks at, whether
// the camera turns behind him, and which camera override and music play.
#include "game/hero/Harvik.h"

#include "actors/CameraPathActor.h"
#include "core/math/MathUtil.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/LinePath.h"
#include "game/ai/EnemyQueue.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/props/AnimatedSwitch.h"
#include "game/props/MountableActor.h"
#include "game/props/MultiStateSwitch.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "platform/sound/SoundGlobals.h"

#include <cmath>
#include <initializer_list>

namespace {

// The stick leans the body this far (20 degrees) on walls and poles.
const float kLeanAngle = 0.3490658f;
// A swing of the remote harder than this throws the shield.
const float kQuickThrowAcceleration = 2.0f;
// Enemies that leave the queue keep the combat camera and the fight music this long.
const float kCombatCameraHold = 2.5f;
// The camera stick keeps the camera where the player turned it this long.
const float kCameraUntouchedDelay = 2.0f;
// Used when the view attaches to or leaves the animation's camera tag, in vCalculateViewPos.
const float kViewTransitionTime = 0.25f;
// The camera looks at the followed camera path at most this far from the hero.
const float kCamPathPull = 50.0f;

bool bInAnyState(const CBCCharacter& character, std::initializer_list<EState> states) {
  for (EState state : states)
    if (character.bInState(state)) return true;
  return false;
}

// The override of a page variant 1 to 3 (anything else reads as the first).
int variantOverride(int nVariant, int eFirst) { return eFirst + (nVariant == 2 ? 1 : nVariant == 3 ? 2 : 0); }

bool bPairedWithMountableGun(CBCCharacter& hero) {
  const CGameModelInstance& model = hero.m_modelInstance;
  // A partner that is null or of another type fails the cast, so pairing with an enemy or a switch
  // gives false.
  return model.bSync_IsSyncing() && dynamic_cast<CMountableActor*>(model.poSync_GetOtherActor()) != nullptr;
}

// The override the main view is in now: a set one, else its default.
int eMainViewOverride() {
  if (!gMainView) return eGameViewOverride_None;
  // A negative current override means none is set.
  return gMainView->m_eCurrentOverride >= 0 ? gMainView->m_eCurrentOverride : gMainView->m_eDefaultOverride;
}

}  // namespace

// ---- The pure choices ----------------------------------------------------------------------------

int CHarvik::nJoystickStateFor(float fStickMagnitude, bool bOnRailOrZipLine) {
  // Rails and zip lines read as a full push, so a hero with a released stick does not count as
  // idle there. Otherwise the result is 3 for run, 2 for walk and 1 for idle; a magnitude exactly
  // on a threshold gets the lower state.
  if (bOnRailOrZipLine) return 3;
  if (fStickMagnitude > sGVar_fGamepad_AnalogRun) return 3;
  if (fStickMagnitude > sGVar_fGamepad_AnalogWalk) return 2;
  return 1;
}

// The first match wins, so the order is the priority. The timer and music mode carry over between
// calls: the early returns for guns, climbs, poles, slides and tightropes leave both as they were,
// so a fight's music and remaining hold survive a short climb.
int CHarvik::eChooseCameraOverride(const SCameraSituation& s, float dt, float& fCombatCameraTimer, int& nMusicMode) {
  const EState state = s.eState;
  if (s.bMountedSync || state == S_WEAPONIZE) return eGameViewOverride_Mounted;
  if ((s.nJumpTargetFlags & c_mGameActorFlag_ShieldClimb) || state == S_SHIELDCLIMB)
    return eGameViewOverride_ShieldClimb;
  if ((s.nJumpTargetFlags & c_mGameActorFlag_PoleSwing) || state == S_POLESWING || state == S_POLESWINGREVERSE)
    return eGameViewOverride_PoleSwing;
  if (state == S_ZIPLINE || state == S_ZIPLINELAND) return eGameViewOverride_Zipline;
  if (state == S_RAILSLIDE) return eGameViewOverride_RailSlide;
  if (s.bOnTightrope) return eGameViewOverride_TightRope;
  // Sets its own music mode but returns before the combat timer, which stays frozen in platforming
  // mode.
  if (s.bPlatformingMode) {
    nMusicMode = 2;
    return variantOverride(s.nPlatformingVariant, eGameViewOverride_Platforming1);
  }
  // Refilled while enemies are queued, then run down: at 1/30 s a frame the combat view outlasts
  // the last enemy by about 75 frames.
  if (s.bEnemiesQueued)
    fCombatCameraTimer = kCombatCameraHold;
  else if (fCombatCameraTimer > 0.0f)
    fCombatCameraTimer = std::fmax(fCombatCameraTimer - dt, 0.0f);
  // The "never" flag beats both the timer and the "always" flag. The timer has already been
  // updated, so it goes on running underneath.
  if ((fCombatCameraTimer > 0.0f || s.bAlwaysCombatCamera) && !s.bNeverCombatCamera) {
    nMusicMode = 1;
    return variantOverride(s.nCombatVariant, eGameViewOverride_Combat1);
  }
  nMusicMode = 0;
  return variantOverride(s.nExplorationVariant, eGameViewOverride_Exploration1);
}

const char* CHarvik::szMusicSwitchState(int nMusicMode) {
  if (nMusicMode == 0) return "Explore";
  if (nMusicMode == 1) return "Fight";
  // Platforming, mode 2, has no switch state; the caller sets nothing on null and the music
  // already playing stays.
  return nullptr;
}

// ---- Control states ------------------------------------------------------------------------------

bool CHarvik::bControlsLive() {
  // Also stores the answer in m_bControlsLive, which is why it is not const. An animation inside
  // its "p" range takes the controls away.
  m_bControlsLive = bGamepadControlled() && bGamepadAllowed() && !m_modelInstance.bAnimation_InRange("p", 0);
  return m_bControlsLive;
}

bool CHarvik::bShieldCarried() const {
  const CShield* shield = poGetShield();
  return shield && shield->eGetState() == c_eShieldState_Carried;
}

CActor* CHarvik::poHeldBeforeEyes() { return bShieldCarried() ? poGetShield() : nullptr; }

bool CHarvik::bShieldReady() const {
  // Differs from bShieldCarried: this asks whether the shield can be used, that one whether its
  // state is carried.
  const CShield* shield = poGetShield();
  return shield && shield->bUseable();
}

void CHarvik::vUpdateJoystickState(float fStickMagnitude) {
  m_nJoystickState = 1;
  // Saved before the new value is read; vGamepadUpdate compares the two to send the block and
  // unblock events.
  m_bWasBlocking = m_bBlockHeld;
  m_bBlockHeld = bShieldReady() && bGamepadIsPressed(eControlBlock);
  // Takes the block input before the next step may cancel it, so m_bLeaveInput still shows the
  // press during attacks, syncs and rolls.
  m_bLeaveInput = m_bBlockHeld;
  // Dropping the block here makes vGamepadUpdate see a release, so E_UNBLOCK can follow even with
  // the button still down.
  if (bInAnyState(*this, {S_ATTACK, S_COUNTERATTACK, S_SYNC, S_ROLLFORWARD, S_SONICCANNON})) m_bBlockHeld = false;
  const bool bOnRailOrZipLine = m_bOnTightrope && m_poLinePath && (m_poLinePath->m_bRailSlide || m_poLinePath->m_bZipLine);
  m_nJoystickState = nJoystickStateFor(fStickMagnitude, bOnRailOrZipLine);
}

// Picks the state he should move into, in order of priority: rail, zip line, fall, then the stick.
// The first three return at once, so a blocking hero gets E_BLOCK just when he is on foot.
void CHarvik::vSendMotionEvent() {
  // A script may send him here after the path he rode was deleted.
  const bool bOnLinePath = m_bOnTightrope && poNearestLinePath();
  if (bOnLinePath && m_poLinePath->m_bRailSlide) {
    bProcessEvent(E_RAILSLIDE, nullptr);
    return;
  }
  if (bOnLinePath && m_poLinePath->m_bZipLine) {
    bProcessEvent(E_ZIPLINE, nullptr);
    return;
  }
  if (!isOnGround()) {
    const CVector position = getWorldPosition();
    // Measures the floor afresh instead of using the height from the last body update. A drop too
    // small to count as a fall goes on to the stick's motion.
    if (bHighEnoughToFall(position.y - getFloorHeight(position, nullptr, nullptr, nullptr))) {
      bProcessEvent(E_FALL, nullptr);
      return;
    }
  }
  const EEvent motion = m_nJoystickState == 3 ? E_RUN : m_nJoystickState == 2 ? E_WALK : E_IDLE;
  bProcessEvent(motion, nullptr);
  // Sent after the motion event, so the block starts from the walking, running or idle state just
  // requested.
  if (m_bBlockHeld) bProcessEvent(E_BLOCK, nullptr);
}

// ---- The frame's controls --------------------------------------------------------------------------

void CHarvik::vGamepadUpdate(float dt) {
  // Runs in a fixed order: pointer, quick throw, base update, then buttons, lean, shield and
  // camera. A dead hero skips it all, while controls that are not live stop it after the camera
  // stick has been noted.
  if (bInState(S_DIE)) return;
  const SController* pad = poGetPhysicalController();
  m_bPointerValid = pad && pad->m_nPointerValid;

  // A flick of the remote throws the shield at once.
  const SControlInstance* controls = poGetControlInstance();
  if (controls && bControlsLive() && m_bShieldEnabled && bShieldCarried() &&
      controls->getGestureAcceleration() > kQuickThrowAcceleration) {
    // Set before the event so that its handling can tell a flick from a throw by button.
    g_bQuickThrow = true;
    bProcessEvent(E_THROW, nullptr);
  }

  CBCCharacter::vGamepadUpdate(dt);
  // Any real camera stick movement restarts the delay that bAlignCamera waits out before turning
  // the view by itself.
  if (m_fCameraStickMagnitude > sGVar_fControllerDeadZone) m_fCameraUntouchedTimer = 0.0f;
  if (!bControlsLive()) return;

  // A negative value means no forced camera, and both buttons ignore it. Stepping down from 0
  // gives -1, which ends the forcing; the buttons cannot start it again.
  if (bGamepadJustPressed(eControlDebugAnimationNext) && sGVar_nDebugCameraOverrides >= 0)
    ++sGVar_nDebugCameraOverrides;
  if (bGamepadJustPressed(eControlDebugAnimationPrevious) && sGVar_nDebugCameraOverrides >= 0)
    --sGVar_nDebugCameraOverrides;

  // A press used on a target ends the frame's input, so the same button does not also act, attack
  // or throw. While rolling, targets are not tested.
  if (!bInState(S_ROLLFORWARD) && bActionTargetButtons()) return;

  if (bGamepadJustPressed(eControlAction)) bProcessEvent(E_ACTION, nullptr);
  if (bGamepadJustPressed(eControlAttack)) bProcessEvent(E_ATTACK, nullptr);

  const float fStickX = m_vecMoveRequest.x;
  const float fStickZ = m_vecMoveRequest.z;
  // With the stick at half or less the last answer is kept, so letting go does not flip the
  // camera's auto centring.
  if (m_bPlatformingMode)
    m_bSidewaysStick = true;
  else if (m_fStickMagnitude > 0.5f)
    m_bSidewaysStick = std::fabs(fStickX) > std::fabs(fStickZ);

  if (bInAnyState(*this, {S_SHIELDCLIMB, S_POLESWING, S_POLESWINGREVERSE})) {
    // Each call closes a tenth of the gap. From upright with full stick the lean goes to 2
    // degrees, then 3.8, nearing 20. Off walls and poles it loses half its X and 30% of its Z per
    // call.
    m_fLeanX += 0.1f * (kLeanAngle * fStickX - m_fLeanX);
    m_fLeanZ += 0.1f * (kLeanAngle * fStickZ - m_fLeanZ);
  } else {
    m_fLeanX -= 0.5f * m_fLeanX;
    m_fLeanZ -= 0.3f * m_fLeanZ;
  }

  vShieldButtons();
  vCameraLookAtTimer(dt);
  if (bAlignCamera()) vAlignCamera(dt);

  // Events go out on changes alone, so holding the button does not send E_BLOCK again.
  if (m_bBlockHeld && !m_bWasBlocking) bProcessEvent(E_BLOCK, nullptr);
  else if (!m_bBlockHeld && m_bWasBlocking) bProcessEvent(E_UNBLOCK, nullptr);
}

void CHarvik::vShieldButtons() {
  CShield* shield = poGetShield();
  // A shield that exists but cannot be used is called back by the focus button, and the other
  // shield buttons do nothing. Having no shield at all falls through to the next test.
  if (shield && !bShieldReady()) {
    if (bGamepadJustPressed(eControlShieldFocus)) shield->vReturn();
    return;
  }
  if (!bShieldReady()) return;
  // A new throw press clears the confirmed mark before the tests below read it. While the mark is
  // set, holding focus does not start focusing again and releasing the throw button does not throw
  // a second time.
  if (bGamepadJustPressed(eControlThrow1)) m_bAimedThrowConfirmed = false;
  if (bGamepadJustPressed(eControlShieldFocus))
    bProcessEvent(E_SHIELD_FOCUS, nullptr);
  else if (bGamepadIsPressed(eControlShieldFocus) && !bInState(S_SHIELDFOCUS) && !m_bAimedThrowConfirmed)
    bProcessEvent(E_SHIELD_FOCUS, nullptr);
  else if (bGamepadJustReleased(eControlThrow1) && !m_bAimedThrowConfirmed)
    bProcessEvent(E_THROW, nullptr);
}

// Returns true when a press was used, which makes vGamepadUpdate skip its remaining work.
// bActionTargetPressed is tried first; the casts below handle guns and switches it did not take.
bool CHarvik::bActionTargetButtons() {
  // A slot's number is the physical button that uses it.
  for (int nButton = 0; nButton < kActionTargetCount; ++nButton) {
    CActor* actor = m_aoActionTarget[nButton].hActor.ptr();
    if (!actor || !bGamepadJustPressed_Physical(nButton)) continue;
    if (bActionTargetPressed(actor)) return true;
    if (CMountableActor* gun = dynamic_cast<CMountableActor*>(actor)) {
      gun->vActivate(this);
      if (CShield* shield = poGetShield()) shield->bSetAttachMode(CShield::c_eAttachMode_Back);
      bProcessEvent(E_SYNC, actor);
      // Turns the camera to the gun's heading. vAlignCamera leaves this heading alone while he is
      // paired with the gun, unless a look-at or jump target decides it.
      m_fCameraTargetHeading = gun->getOrientation().heading;
      m_fCameraPendingTurn = 0.0f;
      if (m_poView) {
        m_poView->vOverride_Set(eGameViewOverride_Mounted);
        m_poView->vOverride_SetFocusPos(true, gun->getWorldPosition());
      }
      return true;
    }
    if (CAnimatedSwitch* animated = dynamic_cast<CAnimatedSwitch*>(actor)) {
      // A switch that is not ready does not use up the press, so the button can still do its
      // normal job this frame.
      if (!animated->bCanSync()) continue;
      animated->vTransition();
      bProcessEvent(E_SYNC, actor);
      return true;
    }
    if (CMultiStateSwitch* multi = dynamic_cast<CMultiStateSwitch*>(actor)) {
      if (!multi->bCanSync()) continue;
      multi->transition();
      bProcessEvent(E_SYNC, actor);
      return true;
    }
  }
  return false;
}

// ---- The camera --------------------------------------------------------------------------------------

void CHarvik::vSetCamLookAt(CActor* poActor, bool bFaceOn, float fTime, float fTurnRate) {
  m_hCamLookAtActor = CEntityHandle<CActor>(poActor);
  m_bCamLookAtFaceOn = bFaceOn;
  // A time of 0 with an actor means no time limit, because vCameraLookAtTimer ignores timers at or
  // below 0; the look-at then lasts until it is set again.
  m_fCamLookAtTime = poActor ? fTime : 0.0f;
  m_fCamLookAtTurnRate = fTurnRate;
}

void CHarvik::vCameraLookAtTimer(float dt) {
  if (m_fCamLookAtTime <= 0.0f) return;
  m_fCamLookAtTime -= dt;
  // Passed once, on the frame the time runs out. The hero's handle and the main view's target are
  // cleared together so neither keeps looking at the old actor.
  if (m_fCamLookAtTime > 0.0f) return;
  m_fCamLookAtTime = 0.0f;
  m_hCamLookAtActor = CEntityHandle<CActor>();
  if (gMainView) gMainView->setCamTargetActor(nullptr, false, 0.0f, false, 0.0f, 0.0f, 0.0f);
}

// The tests are ordered by priority. Shield focus refuses, guns and the weaponize view insist, and
// a recently touched camera stick refuses next. So even zip lines, look-at actors and the centre
// button wait out the 2 seconds, unless he is on a wall or pole.
bool CHarvik::bAlignCamera() {
  bool bAlign = sGVarCurrent_bAutoAutoCenter && m_bSidewaysStick;
  const bool bOnWallOrPole = bInAnyState(*this, {S_SHIELDCLIMB, S_POLESWING, S_POLESWINGREVERSE});
  const CActor* jumpTarget = m_hJumpTarget.ptr();
  const bool bJumpAlign = jumpTarget &&
                          jumpTarget->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb | c_mGameActorFlag_PoleSwing) &&
                          !jumpTarget->bGetGameActorFlag(c_mGameActorFlag_NoCameraAlign);
  const int eOverride = eMainViewOverride();
  if (bInState(S_SHIELDFOCUS)) return false;
  if (eOverride == eGameViewOverride_Weaponize || eOverride == eGameViewOverride_Mounted) return true;
  if (m_fCameraUntouchedTimer < kCameraUntouchedDelay && !bOnWallOrPole) return false;
  if (m_hCamLookAtActor.ptr() && !bInAnyState(*this, {S_SHIELDCLIMB, S_JUMPTOSHIELDCLIMB, S_SHIELDFOCUS})) return true;
  if (bInAnyState(*this, {S_ZIPLINE, S_ZIPLINELAND, S_RAILSLIDE})) return true;
  if (bJumpAlign) return true;
  if (bGamepadIsPressed(eControlCenterView) || bGamepadJustPressed(eControlView180)) return true;
  // Blocking stops just the automatic centring below; the cases above have already returned.
  if (m_bBlockHeld) return false;
  return bAlign;
}

void CHarvik::vAlignCamera(float dt) {
  const CActor* lookAt = m_hCamLookAtActor.ptr();
  const CActor* jumpTarget = m_hJumpTarget.ptr();
  if (lookAt && !bInAnyState(*this, {S_SHIELDCLIMB, S_JUMPTOSHIELDCLIMB, S_SHIELDFOCUS})) {
    float fHeading = delta2Orient(lookAt->getWorldPosition() - getWorldPosition()).heading;
    // Without face-on the camera takes the opposite heading, half a turn round.
    if (!m_bCamLookAtFaceOn) fHeading = wrapPi(fHeading + kPi);
    if (m_fCamLookAtTurnRate != 0.0f)
      fHeading = fGoTowardsAngle(m_fCameraHeading, fHeading, m_fCamLookAtTurnRate * (kPi / 180.0f) * dt);
    m_fCameraTargetHeading = fHeading;
  } else if (jumpTarget && jumpTarget->bGetGameActorFlag(c_mGameActorFlag_PoleSwing)) {
    // A quarter turn from the pole's heading, while a climbing wall below uses its own heading
    // unchanged.
    m_fCameraTargetHeading = jumpTarget->getOrientation().heading + 0.5f * kPi;
  } else if (jumpTarget && jumpTarget->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb)) {
    m_fCameraTargetHeading = jumpTarget->getOrientation().heading;
  } else if (bGamepadJustPressed(eControlView180)) {
    m_fCameraTargetHeading = wrapPi(m_fCameraHeading + kPi);
  } else if (!bPairedWithMountableGun(*this)) {
    // The usual case: the camera settles behind the way he wants to face. With a mounted gun the
    // heading set at mounting stays.
    m_fCameraTargetHeading = m_fDesiredHeading;
  }
  m_fCameraPendingTurn = 0.0f;
}

void CHarvik::vUpdateCameraOverrideAndMusic(float dt) {
  SCameraSituation situation;
  // Without a state machine he counts as idle, so the choice falls to the flags and the timer.
  situation.eState = m_poSM ? m_poSM->m_eCurrentState : S_IDLE;
  situation.bMountedSync = bPairedWithMountableGun(*this);
  const CActor* jumpTarget = m_hJumpTarget.ptr();
  situation.nJumpTargetFlags = jumpTarget ? jumpTarget->getGameActorFlags() : 0u;
  situation.bOnTightrope = m_bOnTightrope;
  situation.bPlatformingMode = m_bPlatformingMode;
  situation.bEnemiesQueued = m_poEnemyQueue && m_poEnemyQueue->nGetCount() > 0;
  situation.bAlwaysCombatCamera = m_bAlwaysUseCombatCamera;
  situation.bNeverCombatCamera = m_bNeverUseCombatCamera;
  if (gMainView) {
    situation.nPlatformingVariant = gMainView->m_nPlatformingIndex;
    situation.nCombatVariant = gMainView->m_nCombatIndex;
    situation.nExplorationVariant = gMainView->m_nExplorationIndex;
  }
  // Runs even when a debug override replaces its result, so the combat timer and music mode keep
  // moving.
  int eOverride = eChooseCameraOverride(situation, dt, m_fCombatCameraTimer, m_nMusicMode);
  const int eForced = sGVar_nDebugCameraOverrides;
  // The range is checked before the name is looked up, and a number without a name leaves the
  // chosen override in place.
  const char* szForced = eForced >= 0 && eForced <= eGameViewOverride_Mounted ? CGameView::szOverrideName(eForced)
                                                                            : nullptr;
  if (szForced) {
    eOverride = eForced;
    gEd.queueText2D(szForced, 30, 30, 0xffffffffu, 1, "HarvikCameraOverride");
  }
  if (gMainView) gMainView->vOverride_SetToDefault(eOverride);
  if (m_nMusicMode != m_nLastMusicMode) {
    if (const char* szState = szMusicSwitchState(m_nMusicMode)) setMusicSwitch("Music", szState);
  }
}

// Picks the look point from the first source that applies: the animation's camera tag, the
// attack's look-at tag, a directional camera path, or the hero himself. Smoothing of the height
// follows.
void CHarvik::vCalculateViewPos(float dt) {
  const bool bWasAttached = m_bAttachedView;
  m_bAttachedView = false;
  const CVector position = getWorldPosition();
  const float fFrameTime = gGameBase ? gGameBase->m_fDt : dt;
  CVector tag;
  if (m_modelInstance.bAnimation_InRange("k", 0) && m_modelInstance.bTag_GetWorldPos("cam_attach", tag)) {
    m_vecViewAnchor = tag;
    m_vecCameraLookPos = tag;
    m_modelInstance.bTag_GetWorldOrient("cam_attach", m_oViewTagOrient);
    m_bAttachedView = true;
  } else if (bInState(S_ATTACK) && m_bAttackLookAtTag && m_modelInstance.bTag_GetWorldPos("lookat", tag)) {
    m_vecViewAnchor = tag - CVector(0.0f, 4.0f, 0.0f);
    // Grows to 1 over a second, sliding the look point from the hero to the anchor instead of
    // jumping there.
    m_fViewBlend = std::fmin(m_fViewBlend + fFrameTime, 1.0f);
    m_vecCameraLookPos = position + (m_vecViewAnchor - position) * m_fViewBlend;
  } else if (m_poDirectionalCamPath && !bInState(S_SHIELDFOCUS)) {
    const float t = m_poDirectionalCamPath->findClosestTimeToPoint(position, nullptr, nullptr, 0.01f);
    const CVector onPath = m_poDirectionalCamPath->getWPosForTime(t);
    // The path's heading at the nearest point is handed on as an aim offset; the look point takes
    // x and z from the path but keeps the hero's height.
    m_vecAimOffsets.y = m_poDirectionalCamPath->getWOrientForTime(t).heading;
    m_vecCameraLookPos = vecGoTowards(CVector(onPath.x, position.y, onPath.z), position, kCamPathPull, nullptr);
  } else {
    // The old anchor is kept while the blend fades, so the view glides back to the hero after an
    // attack.
    m_fViewBlend = std::fmax(m_fViewBlend - fFrameTime, 0.0f);
    m_vecCameraLookPos = position + (m_vecViewAnchor - position) * m_fViewBlend;
  }
  // Covers both attaching and letting go, since either would otherwise cut from one view to the
  // other.
  if (bWasAttached != m_bAttachedView && gMainView) gMainView->StartTransition(kViewTransitionTime, false);
  if (m_bAttackLookAtTag) return;
  // The smoothed height gains weight as the anchor loses it: at a blend of 0.8 it counts 0.2, at 1
  // nothing, and from 0.5 down it counts half.
  if (m_fViewBlend > 0.0f)
    m_vecCameraLookPos.y = fLerp(m_vecCameraLookPos.y, m_fSmoothedHeight, std::fmin(0.5f, 1.0f - m_fViewBlend));
  else
    m_vecCameraLookPos.y = fLerp(position.y, m_fSmoothedHeight, 0.5f);
}
