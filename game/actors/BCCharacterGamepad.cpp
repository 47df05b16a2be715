// The combat character driven by a controller: the controller table, the button and axis
// queries, the per-frame gamepad update with its axis interpretation, the camera look-at
// position, the direction classes of a point, the floor probe and the angle steps.
#include "game/actors/BCCharacter.h"

#include "actors/CameraPathActor.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "framework/GameBase.h"
#include "game/actors/LinePath.h"
#include "game/ai/EnemyQueue.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/hero/Harvik.h"
#include "game/props/VexlerChallenge.h"
#include "physics/core/MathAndRotation.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <cmath>

namespace {

const char kGamepadChannel[] = "character";
const float kGamepadProbeRise = 4.0f;
// Measured from the raised start, so the probe reaches 10 units below the point it was asked
// about.
const float kGamepadProbeLength = 14.0f;

bool bGamepadInState(const CBCCharacter& character, std::initializer_list<EState> states) {
  for (EState state : states)
    if (character.bInState(state)) return true;
  return false;
}

bool bGamepadControlEnabled(int eControl) {
  // The range test comes first and shields the table from an index outside it; an unknown control
  // counts as disabled.
  return eControl >= 0 && eControl < CGame::kLogicalControlCount && gGame.m_abLogicalControlEnabled[eControl];
}

bool bGamepadFinite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---- The controller table and the queries ------------------------------------------------------

bool CBCCharacter::bGamepadControlled() const {
  // Having a player index is not enough: the table slot for that index must also name this
  // character. The index is checked before the table is read.
  return m_nLocalPlayerIndex >= 0 && m_nLocalPlayerIndex < kGamepadCount &&
         s_aoGamepadCharacter[m_nLocalPlayerIndex].poCharacter == this;
}

bool CBCCharacter::bGamepadTakeControl() {
  if (m_nLocalPlayerIndex < 0 || m_nLocalPlayerIndex >= kGamepadCount) return false;
  // Replaces whoever held the slot without asking. The cycling step below is the one that insists
  // on an empty slot.
  s_aoGamepadCharacter[m_nLocalPlayerIndex].poCharacter = this;
  if (m_poView) m_poView->reset(this);
  return true;
}

// Claims the player's slot when it is empty and this character is alive, so a living character
// with a valid index picks up control by itself.
void CBCCharacter::vGamepadUpdateCharacterCycling() {
  if (bGamepadControlled()) return;
  if (m_nLocalPlayerIndex < 0 || m_nLocalPlayerIndex >= kGamepadCount) return;
  if (s_aoGamepadCharacter[m_nLocalPlayerIndex].poCharacter || !bAlive()) return;
  bGamepadTakeControl();
}

// Null means no input at all. The queries below turn that into "not pressed" or an axis value of
// zero, so their callers need no check of their own.
SControlInstance* CBCCharacter::poGetControlInstance() {
  if (!bGamepadAllowed() || m_nLocalPlayerIndex < 0 || m_nLocalPlayerIndex >= kGamepadCount) return nullptr;
  return gGameBase->getControlInstance(m_nLocalPlayerIndex);
}

// Goes from the player index to the control instance and from there to the device it is bound to.
// The two numbers may differ, and an unbound or out-of-range device gives null.
SController* CBCCharacter::poGetPhysicalController() {
  const SControlInstance* instance = poGetControlInstance();
  if (!instance || instance->m_nController < 0 || instance->m_nController >= kMaxControllers) return nullptr;
  return &gController[instance->m_nController];
}

// A control switched off in gGame reads as not pressed, even while the player holds it. The other
// logical queries follow the same rule.
bool CBCCharacter::bGamepadIsPressed(int eControl) {
  const SControlInstance* instance = poGetControlInstance();
  return instance && bGamepadControlEnabled(eControl) && instance->isPressed(eControl);
}

bool CBCCharacter::bGamepadJustPressed(int eControl) {
  const SControlInstance* instance = poGetControlInstance();
  return instance && bGamepadControlEnabled(eControl) && instance->justPressed(eControl);
}

bool CBCCharacter::bGamepadJustReleased(int eControl) {
  const SControlInstance* instance = poGetControlInstance();
  return instance && bGamepadControlEnabled(eControl) && instance->justReleased(eControl);
}

float CBCCharacter::getAxisValue(int eControl) {
  const SControlInstance* instance = poGetControlInstance();
  if (!instance || !bGamepadControlEnabled(eControl)) return 0.0f;
  return instance->getControlState(eControl);
}

bool CBCCharacter::bGamepadJustPressed_Physical(int nPhysicalControl) {
  // A negative button would index before the bank: refused like one past its end.
  if (nPhysicalControl < 0 || nPhysicalControl >= kControllerButtons) {
    REDTEXT(kGamepadChannel, "CBCCharacter::bGamepadJustPressed_Physical(%d): nPhysicalControl OOB\n",
            nPhysicalControl);
    return false;
  }
  // Reads the device itself, so the switches for logical controls do not apply here. The press
  // counts in the frame where the button is down now and was up before.
  const SController* pad = poGetPhysicalController();
  return pad && pad->m_nButtons[nPhysicalControl] && !pad->m_nPrevButtons[nPhysicalControl];
}

// ---- The frame's update ------------------------------------------------------------------------

void CBCCharacter::vGamepadUpdate(float dt) {
  // Done before the control test, so a character that takes over an empty slot is already driven
  // in this same frame.
  vGamepadUpdateCharacterCycling();
  m_nJoystickState = 1;
  const bool bControlled = bGamepadControlled();
  if (m_poView && bControlled) {
    // Must come first: it fills m_vecMoveRequest, from which the stick's size and angle are worked
    // out below. It still sees the camera heading of the previous update.
    interpretAxes(dt);
    const float h = getAxisValue(eControlCameraH);
    const float p = getAxisValue(eControlCameraP);
    m_fCameraStickMagnitude = std::sqrt(h * h + p * p);
    m_fCameraStickAngle = std::atan2(-h, -p);

    m_fStickMagnitude = std::sqrt(m_vecMoveRequest.x * m_vecMoveRequest.x + m_vecMoveRequest.z * m_vecMoveRequest.z);
    vUpdateJoystickState(m_fStickMagnitude);
    m_fCameraHeading = m_poView->m_oAngles.heading;
    // Together with the subtraction from the camera heading below, a stick pushed fully to +x
    // gives an angle of -90 degrees and so a heading 90 degrees above the camera's.
    m_fStickAngle = std::atan2(-m_vecMoveRequest.x, m_vecMoveRequest.z);
    if (!(isTouchingFloor() || isOnTopOfAnotherGeom()) && m_ePhysicsMode != ePhysicsMotor) m_fJumpVelocityY = 0.0f;

    if (m_bHeadingFromCamera) {
      m_fDesiredHeading = m_fCameraHeading;
    } else if (m_fStickMagnitude > CHarvik::sGVar_fControllerDeadZone && !bInState(S_POLESWINGREVERSE)) {
      // The stick is read relative to the camera. On a tightrope the heading is remembered but
      // does not become the desired one, so the stick cannot turn the body off the rope.
      m_fStickHeading = wrapPi(m_fCameraHeading - m_fStickAngle);
      if (!m_bOnTightrope) m_fDesiredHeading = m_fStickHeading;
    } else {
      // Inside the dead zone the speed drops to zero, while the desired heading keeps its last
      // value and the body does not swing back.
      m_fStickMagnitude = 0.0f;
    }
    // Built to carry the desired angles into the finite check further down, where a bad heading
    // shows up in the matrix's axis.
    CMatrix stickFrame;
    stickFrame.genMatrix(CEulerAngles(m_fDesiredPitch, m_fDesiredHeading, 0.0f));

    const CVector forward = vecGetForward();
    // The move follows the way the body faces, and the stick sets just its speed; the turn toward
    // the stick comes from rotateToAlign at the end.
    CVector move = forward * (m_fStickMagnitude * m_fMoveSpeed);
    // These states carry the character on at full speed whatever the stick says, even when it is
    // released.
    if (bGamepadInState(*this, {S_ZIPLINE, S_RAILSLIDE, S_ZIPLINELAND, S_ROLLFORWARD, S_JUMPTOPOLESWING}))
      move = forward * m_fMoveSpeed;
    // From here on, move is the velocity added to the character and step is the direction used for
    // facing. The target cases below replace them separately.
    CVector step = move * dt;
    bool bNoTurn = false;

    const CVector position = getWorldPosition();
    if (m_poMeleeTarget) {
      // A melee target overrides the stick: the character heads for it on the level at full move
      // speed, and other extra velocity is dropped so that it does not add to the approach.
      step = m_poMeleeTarget->getWorldPosition() - position;
      step.y = 0.0f;
      move = step;
      move.normalize();
      move = move * m_fMoveSpeed;
      m_vecExtraVelocity = kZeroVector;
      // The master of a synchronised animation keeps its animation's movement and gets an
      // unlimited motor force to hold it. Otherwise that movement is cleared, since the approach
      // replaces it.
      if (m_modelInstance.bSync_IsSyncingAsMaster()) {
        m_fMotorForceScaleXZ = dInfinity();
      } else {
        m_vecWorldDisp = kZeroVector;
        m_modelInstance.m_canceledMovement.x = 0.0f;
        m_modelInstance.m_canceledMovement.z = 0.0f;
      }
    } else if (m_poCounterTarget) {
      // A counter target changes the facing but leaves the stick's move as it was.
      step = m_poCounterTarget->getWorldPosition() - position;
    }

    CLinePath* actionPath = m_poActionTarget ? dynamic_cast<CLinePath*>(m_poActionTarget) : nullptr;
    // Runs after the melee case, so an action target wins over it for both move and step. Line
    // paths aim at their stored point and poles at a place beside them; the rest use the target's
    // position.
    if (m_poActionTarget) {
      CVector aim = m_poActionTarget->getWorldPosition();
      if (actionPath)
        aim = m_vecLinePathPoint;
      else if (m_poActionTarget->bGetGameActorFlag(c_mGameActorFlag_PoleSwing))
        aim = aim - m_poActionTarget->getOrientationMatrix().getBodyXAxisInInertialSpace() * CHarvik::sgVar_fPoleOffset;
      CVector d = aim - position;
      d.y = 0.0f;
      const bool bOther = !actionPath && !m_poActionTarget->bGetGameActorFlag(c_mGameActorFlag_PoleSwing) &&
                          !m_poActionTarget->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb);
      // Close to its mark a leap stops turning the body, but its move still heads for the
      // mark: turned by the leap's heading offset it would carry the hero past or away.
      if (bOther && d.lengthSq() < 16.0f) bNoTurn = true;
      // Near enough on both axes counts as there. Stopping also avoids normalising a vector of
      // almost no length, whose direction would mean little.
      if (std::fabs(d.x) < 0.1f && std::fabs(d.z) < 0.01f) {
        move = kZeroVector;
      } else {
        move = d;
        move.normalize();
        move = move * m_fMoveSpeed;
      }
      m_modelInstance.m_canceledMovement.x = 0.0f;
      m_modelInstance.m_canceledMovement.z = 0.0f;
      m_vecWorldDisp = kZeroVector;
      m_vecExtraVelocity = kZeroVector;
      step = d;
    }

    // A stick that read NaN or infinity leaves this frame's input out altogether.
    if (!bGamepadFinite(stickFrame.getBodyZAxisInInertialSpace())) return;

    // The target cases cleared the extra velocity beforehand, so there this sum is the steering
    // move alone, while under free control it adds to what is already present.
    m_vecExtraVelocity += move;
    if (move.lengthSq() != 0.0f) CVexlerChallenge::vPostEvent(c_eCombatModifier_Move);

    // The speed is in degrees per second and the allowance in radians for this frame. At 360
    // degrees, a scale of 1 and a frame of 0.05 seconds it is 18 degrees, about 0.314.
    m_fTurnAllowance = m_fTurnRateScale * dt * sGVar_fGamepad_TurnSpeedDegrees * (kPi / 180.0f);
    // The order gives the priority: these states may turn again even near a leap's mark, but the
    // hurt, knockdown and get-up checks after it have the last word.
    if (bGamepadInState(*this, {S_POLESWINGREVERSE, S_IDLEBLOCK, S_TEETER})) bNoTurn = false;
    if (bGamepadInState(*this, {S_HURT, S_KNOCKDOWN})) {
      m_fMotorForceScaleXZ = 3.0f;
      bNoTurn = true;
    }
    if (bInState(S_GETUP)) bNoTurn = true;
    if (!bAlive()) m_fTurnAllowance = 0.0f;

    // The heading change the animation asked for but did not apply itself. Each branch below adds
    // it in its own way.
    const float r = quat2euler_L2P(m_modelInstance.m_canceledRotation).heading;
    CEulerAngles o = getOrientation();
    const bool bPoleReverse = bInState(S_POLESWINGREVERSE);
    if (m_modelInstance.bSync_IsSyncing() && bGamepadInState(*this, {S_ATTACK, S_SYNC, S_COUNTERATTACK})) {
      // Half a turn is the largest difference two wrapped headings can have, so during a
      // synchronised move the allowance covers any correction in one frame.
      m_fTurnAllowance = kPi;
      o.heading += r;
    } else if (m_poMeleeTarget || m_poCounterTarget || actionPath) {
      // Faces the target, then adds the animation's turns gathered so far, so that a spin in the
      // animation is kept while the target moves.
      o = delta2Orient(step);
      m_fAnimHeadingOffset += r;
      o.heading += m_fAnimHeadingOffset;
      m_fDesiredHeading = o.heading;
    } else if (m_poActionTarget && m_poActionTarget->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb)) {
      // On a shield climb the body takes the target's own orientation. The animation's turn is
      // still gathered but not added, and the allowance is half a turn per second.
      o = m_poActionTarget->getOrientation();
      m_fAnimHeadingOffset += r;
      m_fDesiredHeading = o.heading;
      m_fTurnAllowance = kPi * dt;
    } else if (m_poActionTarget && m_poActionTarget->bGetGameActorFlag(c_mGameActorFlag_PoleSwing) && !bPoleReverse) {
      if (step.length() < 4.0f) {
        o = m_poActionTarget->getOrientation();
        // A pole can be held from either side, so the nearer of its two directions is used. With
        // the pole at 170 degrees and the body at 0, the difference exceeds 90 and the heading
        // becomes -10.
        if (std::fabs(wrapPi(o.heading - getOrientation().heading)) > 0.5f * kPi) o.heading = wrapPi(o.heading + kPi);
      } else {
        o = delta2Orient(step);
      }
      m_fAnimHeadingOffset += r;
      m_fDesiredHeading = o.heading;
      m_fTurnAllowance = kPi * dt;
    } else if (m_poActionTarget && !bPoleReverse) {
      if (bNoTurn) {
        o = delta2Orient(forward);
        m_fAnimHeadingOffset += r;
      } else {
        o = delta2Orient(step);
        m_fAnimHeadingOffset += r;
        o.heading += m_fAnimHeadingOffset;
      }
      m_fDesiredHeading = o.heading;
    } else {
      if (!bPoleReverse) o = delta2Orient(step);
      m_fDesiredHeading += r;
      // Cleared once its heading has been added to the desired one. Left in place, the same turn
      // would be counted again.
      m_modelInstance.m_canceledRotation.identity();
      o.heading = m_fDesiredHeading;
    }
    if (!bNoTurn) rotateToAlign(o);
  }
  // Gravity is added here just for a character in the air without a controller; one that is driven
  // skips this call.
  if (!bControlled && !isOnGround()) addGravity(dt, 4.0f);
  // The motion event is sent when the joystick state changes, not on each frame, so the previous
  // state must be stored after this test.
  if (m_nJoystickState != m_nPrevJoystickState) vSendMotionEvent();
  m_nPrevJoystickState = m_nJoystickState;
  m_bGamepadControlLost = false;
}

bool CBCCharacter::bStickSteersCamera(float x, float z, bool bEnemiesQueued) {
  // With enemies waiting to attack the hero, only a stick held well to the side turns the
  // camera: pushing on toward them must not swing it away.
  if (bEnemiesQueued) return std::fabs(x) > 0.5f && std::fabs(z) <= 0.5f;
  return std::fabs(x) > 0.2f || std::fabs(z) >= 0.2f;
}

void CBCCharacter::interpretAxes(float dt) {
  // Cleared before the instance is looked up, so losing the controller stops the request instead
  // of leaving the last push in force.
  m_vecMoveRequest = kZeroVector;
  // The view timers and the aim heading use the game's frame time when there is one, while the
  // pointer ramp and the auto-centre step use the dt passed in.
  const float t = gGameBase ? gGameBase->m_fDt : dt;
  SControlInstance* instance = poGetControlInstance();
  if (instance) {
    m_vecMoveInput = kZeroVector;
    m_vecMoveRequest.x = getAxisValue(eControlCharacterX);
    m_vecMoveRequest.z = -getAxisValue(eControlCharacterZ);
    float h = 0.0f;
    float threshold = 0.2f;
    const SController* pad = poGetPhysicalController();
    const bool bRemote = pad && (pad->m_nDeviceType == kDeviceRemote || pad->m_nDeviceType == kDeviceRemoteNunchuk);
    float& pointerPitch = m_afAnalog[0];
    float& pointerHeading = m_afAnalog[1];
    if (bRemote) {
      if (pad->m_nPointerValid) {
        h = getAxisValue(eControlCameraH);
        threshold = 0.75f;
        // The pointer's influence grows from 0 to 1 in a third of a second, so a pointer that has
        // just come back into view does not jerk the aim.
        m_fPointerRamp = std::fmin(m_fPointerRamp + 3.0f * dt, 1.0f);
        const float p = getAxisValue(eControlCameraP);
        if (bInState(S_SHIELDCLIMB)) {
          pointerPitch += 0.15f * (m_fPointerRamp * 0.01f * p - pointerPitch);
          pointerHeading += 0.5f * (0.25f * h * m_fPointerRamp - pointerHeading);
        } else if (bInState(S_SHIELDFOCUS) && !g_bQuickThrow) {
          pointerPitch += 0.15f * (m_fPointerRamp * 0.5f * p - pointerPitch);
          pointerHeading += 0.5f * (0.5f * h * m_fPointerRamp - pointerHeading);
        }
      } else {
        // Without a valid pointer the stick takes its place. The ramp restarts from zero, and the
        // heading offset fades by 5 percent per call instead of snapping back.
        h = getAxisValue(eControlCharacterX);
        m_fPointerRamp = 0.0f;
        pointerPitch -= 0.05f * pointerPitch;
        pointerHeading -= 0.05f * pointerHeading;
      }
      pointerPitch = 0.0f;
    } else {
      h = getAxisValue(eControlCameraH);
      m_vecMoveInput.x = 0.0f;
      m_vecMoveInput.y = 0.0f;
      m_fPointerRamp = 1.0f;
    }

    const float x = getAxisValue(eControlCharacterX);
    const float z = getAxisValue(eControlCharacterZ);
    const CHarvik* hero = dynamic_cast<const CHarvik*>(this);
    const bool bEnemiesQueued = hero && hero->m_poEnemyQueue && hero->m_poEnemyQueue->nGetCount() > 0;
    const bool bSteer = bStickSteersCamera(x, z, bEnemiesQueued);
    if (bSteer && bGamepadInState(*this, {S_WALK, S_RUN, S_WALKBLOCK, S_RUNBLOCK, S_JUMPLAND}))
      m_vecMoveInput.y = sGVar_fFollowCamSpeed * x;

    // The time since the last d-pad view press: the ortho snap and the auto-centre wait
    // for it to grow.
    m_fViewInputTime += t;
    g_bOrthoSnapCamera = !(m_fViewInputTime < 2.0f);
    // The d-pad overwrites a turn set by the stick just above. Shield focus, further down, can
    // overwrite both, so the last writer of this value wins.
    if (bGamepadIsPressed(eControlViewLeft)) {
      m_fViewInputTime = 0.0f;
      m_vecMoveInput.y = -sGVar_fDPADFollowCamSpeed;
    } else if (bGamepadIsPressed(eControlViewRight)) {
      m_vecMoveInput.y = sGVar_fDPADFollowCamSpeed;
      m_fViewInputTime = 0.0f;
    }
    if (gPortalSet.findRoomForPoint(getWorldPosition()) >= 0) {
      // Rooms carry no ortho-snap flag in this build's level data: every room is plain.
      m_bInOrthoSnapRoom = false;
      g_bOrthoSnapCamera = false;
    }
    // Limited to one unit either way before it scales the camera speed, so a larger reading cannot
    // turn the camera faster than the full setting.
    h = limit(h, -1.0f, 1.0f);
    if (std::fabs(h) > threshold && bInState(S_SHIELDFOCUS)) m_vecMoveInput.y = 0.5f * h * sGVar_fFollowCamSpeed;
  }

  m_vecAimOffsets.x = 0.5f * m_vecMoveInput.x;
  // The heading offset is summed over time: an input of 1 held for a second adds half a turn. The
  // x offset above it is set afresh each frame.
  m_vecAimOffsets.y += kPi * m_vecMoveInput.y * t;
  m_fAutoCenterTimer += t;
  // An auto-centre request holds while it is younger than the delay, once the player has
  // left the camera alone that long: the camera's heading request then turns toward it at
  // the auto-centre speed. (Taken the other way round, an old request would hold the camera
  // on its heading for good, against the stick.)
  if (m_fAutoCenterTimer < sGVar_fAutoCenterDelay && m_fViewInputTime >= sGVar_fAutoCenterDelay) {
    const float step = std::fabs(sGVar_fAutoCenterSpeed * (kPi / 180.0f) * dt);
    m_fCameraTargetHeading = fGoTowardsAngle(m_fCameraTargetHeading, m_fAutoCenterHeading, step);
    m_vecAimOffsets.y = m_fCameraTargetHeading;
  } else {
    // While no auto-centre is running, the target follows the camera, so that the next one starts
    // from where the camera really points.
    m_fCameraTargetHeading = m_fCameraHeading;
  }
}

void CBCCharacter::vCalculateViewPos(float dt) {
  const CVector position = getWorldPosition();
  if (!m_poDirectionalCamPath) {
    // Without a camera path the camera looks straight at the character and the aim offsets stay as
    // interpretAxes left them.
    m_vecCameraLookPos = position;
    return;
  }
  const float t = m_poDirectionalCamPath->findClosestTimeToPoint(position, nullptr, nullptr, 0.01f);
  const CVector q = m_poDirectionalCamPath->getWPosForTime(t);
  // The path dictates the heading here and replaces the one summed from the player's input.
  m_vecAimOffsets.y = m_poDirectionalCamPath->getWOrientForTime(t).heading;
  // The path point is brought to the character's own height, so the look-at position stays level
  // with the character however high the path runs.
  m_vecCameraLookPos = vecGoTowards(CVector(q.x, position.y, q.z), position, 30.0f, nullptr);
}

// ---- Where things lie ----------------------------------------------------------------------------

CBCCharacter::EHeading CBCCharacter::eGetHeading(CVector point) {
  const CVector d = point - getWorldPosition();
  const CMatrix& m = getOrientationMatrix();
  const float f = d.dotProduct(m.getBodyZAxisInInertialSpace());
  const float s = d.dotProduct(m.getBodyXAxisInInertialSpace());
  if (std::fabs(f) >= std::fabs(s)) return f >= 0.0f ? eHeading_Front : eHeading_Back;
  return s >= 0.0f ? eHeading_Right : eHeading_Left;
}

// The same choice between the body's up and side axes. How far the point lies ahead or behind
// plays no part, and a tie goes to up or down.
CBCCharacter::EHeading CBCCharacter::eGetHeadingUpDown(CVector point) {
  const CVector d = point - getWorldPosition();
  const CMatrix& m = getOrientationMatrix();
  const float u = d.dotProduct(m.getBodyYAxisInInertialSpace());
  const float s = d.dotProduct(m.getBodyXAxisInInertialSpace());
  if (std::fabs(u) >= std::fabs(s)) return u >= 0.0f ? eHeading_Up : eHeading_Down;
  return s >= 0.0f ? eHeading_Right : eHeading_Left;
}

bool CBCCharacter::isOnLinePath() {
  if (!m_poLinePath) return false;
  const CVector position = getWorldPosition();
  const float dy = m_vecLinePathAttach.y - position.y;
  // Height has its own limit of 1.5 units, apart from the level distance below, which must be
  // under 4 since 16 is its square.
  if (!(dy > -1.5f && dy < 1.5f)) return false;
  const float dx = m_vecLinePathAttach.x - position.x;
  const float dz = m_vecLinePathAttach.z - position.z;
  return dx * dx + dz * dz < 16.0f;
}

float CBCCharacter::getFloorHeight(CVector point, CActor** hitActor, CVector* normal, int* groundType) {
  CScratchCollisionInfo query;
  query->setDefaults();
  query->ignoreActor(this);
  // Shields are skipped so that one lying or flying under the point is not taken for the floor;
  // this character itself is skipped too.
  query->ignoreActorType("CShield");
  // Starting above the point lets the ray find a floor that lies slightly higher than it, such as
  // a step.
  const CVector start = point + CVector(0.0f, kGamepadProbeRise, 0.0f);
  query->setupRay(start, start + CVector(0.0f, -kGamepadProbeLength, 0.0f));
  if (gPortalSet.collisionDetection(*query) && query->getResultCount() > 0) {
    const SCollisionResult& hit = *query->getResult();
    if (normal) *normal = hit.m_vecNormal;
    if (hitActor) *hitActor = hit.m_context.m_entity.m_poActor;
    if (groundType) *groundType = hit.m_context.m_nSurface;
    // The hit is a fraction of the ray's length. For a point at height 10 the ray starts at 14,
    // and a hit at 0.5 puts the floor at 14 - 7 = 7.
    return start.y - kGamepadProbeLength * query->m_fT;
  }
  // Without a hit the ground type becomes 1, but hitActor and normal are left untouched, so
  // callers must set them beforehand. The height returned is the end of the ray, 10 below the
  // point, and does not by itself show that no floor was found.
  if (groundType) *groundType = 1;
  return start.y - kGamepadProbeLength;
}
