// Who drives a character each frame (the control override), following a camera path with
// the displacement the walk animation provides, go-to-point commands for the AI
// controller, the navigation animation for a wanted movement, the dead state, the arrival
// event, AI nodes, unspawning, the empty save state and the variant-name property.
#include "actors/CameraPathActor.h"
#include "core/Address32.h"
#include "core/CString.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/ai/AINode.h"
#include "game/ai/AiControllerBase.h"
#include "io/text/RWBase.h"
#include "io/text/Writer.h"
#include "script/EventBase.h"
#include "script/OstrelCast.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>

namespace {

// The arrival tolerance at a camera path's end, in feet.
const float kFollowPathMinTolerance = 0.5f;
const float kFollowPathMaxTolerance = 5.0f;
// How close (in path time) to the end the arrival is checked.
const float kFollowPathEndWindow = 1.0f;
const float kFollowPathTimePrecision = 0.01f;
// The longest pull back onto the path, in feet.
const float kFollowPathMaxPull = 5.0f;
// How far ahead the path's velocity is measured, in path time.
const float kFollowPathLookAhead = 0.5f;
// The path speed (feet per second) that asks for a full-speed walk.
const float kFollowPathFullSpeed = 15.0f;
// A player whose AI controller is in this goal is driven by the AI.
const int kAiDrivesPlayerGoal = 2;
// Wanted movement this close to pure sideways turns in place unless strafing.
const float kTurnInPlaceSideways = 0.98f;
const float kTurnInPlaceMinimum = 0.1f;

bool bindsNoFunction(const CEventBase& event) { return event.bindsNoFunction(); }

// The path follower's arrival: the AI controller's word, or the character's own distance
// to the path's end (a controller that stays in place, idling, never says it arrived).
bool followPathArrived(const CCharacter& c, const CVector& end) {
  if (const CAiControllerBase* ai = c.getAiController())
    if (ai->atDest()) return true;
  CVector d = end - c.getWorldPosition();
  d.y = 0.0f;
  return d.lengthSq() <= c.m_fFollowPathTolerance * c.m_fFollowPathTolerance;
}

}  // namespace

// ---- Control override ----

int CCharacter::processControlOverride(float dt) {
  if (getActorFlags() & kFlagCinematControl) return eControlCinematic;
  if (m_nScriptAnimation >= 0) {
    const int current = m_modelInstance.nAnimation_GetAnimationIndexCurrent(0);
    if (current != m_nScriptAnimation) m_nScriptAnimation = m_bScriptAnimUseSkelExit ? current : -1;
    if (m_nScriptAnimation >= 0) {
      m_fDeltaHeading += quat2euler_L2P(m_modelInstance.m_canceledRotation).heading;
      return eControlScriptAnimation;
    }
  }
  if (m_aWalkQueue[0].destActor != 0 && findEntityByReference(m_aWalkQueue[0].destActor)) {
    if (!processCurrentAction(dt) && m_eFollowPathState == eFollowPathWalk) m_nMoveState |= kMoveAlongPath;
    return eControlScriptedAction;
  }
  if (m_hFollowPath.ptr()) return eControlFollowPath;
  if (m_poSyncMaster) return eControlAnimSync;
  if (m_nLocalPlayerIndex >= 0)
    return m_poAiController && m_poAiController->isInGoal(kAiDrivesPlayerGoal) ? eControlAI : eControlPlayer;
  return eControlAI;
}

bool CCharacter::processCurrentAction(float dt) { return getDeadState() != 0; }
bool CCharacter::shouldStrafe() { return (m_nMoveState & kMoveStrafe) != 0; }

// ---- Following a camera path ----

CCameraPathActor* CCharacter::getFollowPath() const { return m_hFollowPath.ptr(); }

bool CCharacter::setFollowSplineInfo(const SScriptWalkInfo& info, bool bShouldWalk) {
  if (info.destActor == 0) {
    m_hFollowPath = CEntityHandle<CCameraPathActor>();
    m_eFollowPathState = eFollowPathStopped;
    return true;
  }
  CCameraPathActor* path = dynamic_cast<CCameraPathActor*>(findEntityByReference(info.destActor));
  m_hFollowPath = CEntityHandle<CCameraPathActor>(path);
  if (!path) return false;
  m_fFollowPathTolerance = limit(info.atDestTol, kFollowPathMinTolerance, kFollowPathMaxTolerance);
  m_pfnReachDest = info.eventFunction;
  m_eFollowPathState = bShouldWalk ? eFollowPathWalk : eFollowPathStand;
  vWarpCharacter(path->getWPosForTime(0.0f), m_orientationMatrix, true);
  return true;
}

bool CCharacter::processFollowSpline(float dt) {
  CCameraPathActor* path = m_hFollowPath.ptr();
  if (!path) return false;
  const float t = path->findClosestTimeToPoint(m_vecWorldPosition, nullptr, nullptr, kFollowPathTimePrecision);
  const float tEnd = path->getTotalTime();
  const CVector end = path->getWPosForTime(tEnd);
  if (m_poAiController)
    m_poAiController->passNearPoint(end, m_fFollowPathTolerance, false, "Character::processFollowSpline");
  if (std::fabs(t - tEnd) <= kFollowPathEndWindow) {
    if (followPathArrived(*this, end)) {
      if (m_pfnReachDest != 0) {
        CEventCommand reached("void <actor>_reachDest(@CCharacter character, String destName)", 8);
        reached.setFunctionAddress(static_cast<int>(m_pfnReachDest));
        callEventCommandPassingThisAndDestName(reached, path->getName());
      }
      m_hFollowPath = CEntityHandle<CCameraPathActor>();
      m_eFollowPathState = eFollowPathStopped;
      return true;
    }
    m_nMoveState |= kMoveAlongPath;
  }
  const CVector at = path->getWPosForTime(t);
  CVector pull = at - m_vecWorldPosition;
  const float pullLength = pull.length();
  if (pullLength > kFollowPathMaxPull) pull *= kFollowPathMaxPull / pullLength;
  const float tAhead = limit(tEnd > t ? t + kFollowPathLookAhead : t - kFollowPathLookAhead, 0.0f, tEnd);
  // No time passed, no path speed: the pull alone steers.
  const CVector velocity = dt > 0.0f ? (path->getWPosForTime(tAhead) - at) * (1.0f / dt) : kZeroVector;
  const float m = min(max(velocity.length() / kFollowPathFullSpeed, 1e-30f), 1.0f);
  m_vecMoveRequest.z = m;
  CVector w = velocity * m + pull;
  w.y = 0.0f;
  CVector local = m_orientationMatrix.xformI2B(w);
  local.y = 0.0f;
  const float animLength = m_modelInstance.m_canceledMovement.length();
  m_modelInstance.m_canceledMovement = kZeroVector;
  float length = local.length();
  if (length > animLength) length = animLength;
  const float heading = limit(wrapPi(std::atan2(local.x, local.z)), -m_fTurnAllowance, m_fTurnAllowance);
  m_fDeltaHeading = heading;
  m_vecWorldDisp = m_orientationMatrix.xformB2I(CVector(length * std::sin(heading), 0.0f, length * std::cos(heading)));
  if (m_eFollowPathState == eFollowPathWalk) m_nMoveState |= kMoveAlongPath;
  return true;
}

// ---- Commands, arrival and AI nodes ----

void CCharacter::setCommandGoToPoint(const SScriptWalkInfo* info, int posture) {
  if (!info) return;
  m_walkEvent.setFunctionAddress(static_cast<int>(info->eventFunction));
  if (!m_poAiController) return;
  SAiCommand command;
  command.nKind = SAiCommand::eGoToPoint;
  command.poActor = dynamic_cast<CActor*>(findEntityByReference(info->destActor));
  command.nPosture = posture;
  command.fAtDestTol = info->atDestTol;
  command.fRunDistTol = info->runDistTol;
  command.fFacingTol = info->facingTolInRadians;
  command.vecDest = info->wDest;
  command.vecOrient = info->orient;
  command.bFromScript = true;
  m_poAiController->setCommand(command);
}

void CCharacter::callEventCommandPassingThisAndDestName(const CEventCommand& command, const char* destName) {
  if (bindsNoFunction(command)) return;
  // Script words hold addresses below 4 GiB, which a stack block is not: the block is a
  // static, and the string slot gives its text back after the call.
  static uint32_t s_anDestNameBlock[2];
  s_anDestNameBlock[0] = pointerToAddress32(this);
  s_anDestNameBlock[1] = 0;
  OstrelVirtualMachine::assignString(&s_anDestNameBlock[1], destName ? destName : "");
  command.call(s_anDestNameBlock, sizeof(s_anDestNameBlock), nullptr);
  OstrelVirtualMachine::releaseString(&s_anDestNameBlock[1]);
}

void CCharacter::releaseNode(bool bNotify) {
  if (!m_poAINode) return;
  CAINode* node = m_poAINode;
  m_poAINode = nullptr;
  m_nAINodeState = 0;
  m_fAINodeTimer = 0.0f;
  if (bNotify) node->completionNotify(this);
  node->release(bNotify);
}

// ---- Navigation animation ----

int CCharacter::animationForControls(ENavigationAnimationSet set, const CVector& wanted) {
  const float x = wanted.x;
  const float z = wanted.z;
  if (x == 0.0f && z == 0.0f) return 0;
  if (!shouldStrafe()) {
    const float length = std::sqrt(x * x + z * z);
    if (std::fabs(x / length) >= kTurnInPlaceSideways) {
      if (std::fabs(x) >= kTurnInPlaceMinimum) return x < 0.0f ? 1 : 2;
      return 0;
    }
  }
  switch (set) {
    case eNavForwardOnly:
      return 3;
    case eNavForwardBack:
      return z < 0.0f ? 7 : 3;
    case eNavFourWay:
      if (std::fabs(x) >= std::fabs(z) && x != 0.0f) return x > 0.0f ? 5 : 9;
      return z < 0.0f ? 7 : 3;
    case eNavEightWay: {
      static const int kEightWay[8] = {5, 4, 3, 10, 9, 8, 7, 6};
      const float a = std::atan2(z, x);
      int index = static_cast<int>(std::floor(8.5f + a * 4.0f / kPi)) % 8;
      if (index < 0) index += 8;
      return kEightWay[index];
    }
  }
  return 0;
}

float CCharacter::getMovementPct() const {
  return min(std::sqrt(m_vecMoveRequest.x * m_vecMoveRequest.x + m_vecMoveRequest.z * m_vecMoveRequest.z), 1.0f);
}

// ---- Life, unspawning and saved state ----

bool CCharacter::shouldIDieNow() { return false; }
void CCharacter::dieNow() {}

void CCharacter::unspawn() {
  if (gGameBase) gGameBase->enableActor(this, false);
}

int CCharacter::getSaveStateSize() { return 0; }
void CCharacter::saveState(COutStream& stream) {}
bool CCharacter::loadState(CInStream& stream, String& error) { return true; }

// ---- Level text ----

bool CCharacter::readPropertyText(const char* tag, CInStream& value, String& error) {
  if (tag && __qev_stricmp(tag, kCharInfoVariantNameProperty) == 0) return CRWBase::readText_String(value, &m_variantName, error);
  return CCharacterBase::readPropertyText(tag, value, error);
}

bool CCharacter::writeText(CWriter& writer, String& error) {
  if (!CCharacterBase::writeText(writer, error)) return false;
  return writer.write_String(kCharInfoVariantNameProperty, &m_variantName, error);
}
