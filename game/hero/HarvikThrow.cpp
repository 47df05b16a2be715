// The hero's side of the shield throw: where it goes (the aimed throw's first mark, the
// pointer's aim point, or the best shield target ahead), the pointer's ray that finds the
// aim point and the cursor target and marks targets during the aimed throw, the throw and
// aimed-throw states, and the cursor as the level scripts read it. The flight itself, the
// hits and the return are the shield's.
#include "game/hero/Harvik.h"

#include "actors/Barrier.h"
#include "collision/CollisionInfo.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "framework/LocalTimeFactor.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/props/Pickup.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "game/weapons/WeaponBase.h"
#include "platform/input/Controller.h"
#include "platform/sound/HSound.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

// The pointer's ray runs from this depth in front of the view to this one.
const float kCursorRayNear = 2.0f;
const float kCursorRayFar = 150.0f;
const int kCursorRayResults = 40;
// The shield target pick looks this far for at most this many targets.
const float kShieldTargetRadius = 100.0f;
const int kShieldTargetMax = 100;
// A target nearer than this, or this far above or below, is not picked.
const float kShieldTargetMinDistance = 2.0f;
const float kShieldTargetMaxHeight = 12.0f;
// The score's angle and distance offsets.
const float kScoreAngleOffset = kPi / 4.0f;
const float kScoreDistanceOffset = 10.0f;
// The aimed throw settles after a quarter second; the hero keeps walking until then and
// his heading follows the camera for two seconds.
const float kAimedThrowSettle = 0.25f;
const float kAimedThrowHeadingFollow = 2.0f;
const float kAimedThrowPlatformTurn = 0.5f;
const float kAimPitchBase = -0.50105435f;
// The aim's rates: the pointer pulls the vertical aim at 4 a second, the stick pushes it
// at 6; the camera turns at 8 radians a second at full pointer.
const float kVerticalAimPointerRate = 4.0f;
const float kVerticalAimStickRate = 6.0f;
const float kVerticalAimStickThreshold = 0.2f;
const float kAimTurnThreshold = 0.5f;
const float kAimTurnRate = 8.0f;
const float kAimPitchRange = 40.0f;
// The attack descriptions the HUD shows for a throw.
const int kMoveDescriptionThrow = 2;
const int kMoveDescriptionQuickThrow = 3;

void sendThrowHudEvent(EFlashEventType type, int value = 0, void* object = nullptr) {
  if (gHud == nullptr) return;
  FlashEvent event(type);
  event.nValue1 = value;
  event.pObject1 = object;
  gHud->vHandleEvent(event);
}

bool bShieldTargetCallback(CActorBase* poActor) {
  const CActor* actor = dynamic_cast<CActor*>(poActor);
  return actor != nullptr && actor->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget);
}

// Where a throw at the actor aims: a weapon's own position, anything else's bounds centre.
CVector vecThrowAimPoint(CActor* poTarget) {
  return dynamic_cast<CWeaponBase*>(poTarget) ? poTarget->getWorldPosition() : poTarget->getBoundsCenter();
}

float fClampUnit(float f) { return f < -1.0f ? -1.0f : (f > 1.0f ? 1.0f : f); }

}  // namespace

// ---- The pure choices --------------------------------------------------------------------------

bool CHarvik::bShieldCandidateInReach(float fAngle, float fHalfCone, float fDistance, float fHeightDifference) {
  return std::fabs(fAngle) < fHalfCone && fDistance > kShieldTargetMinDistance &&
         std::fabs(fHeightDifference) < kShieldTargetMaxHeight;
}

bool CHarvik::bBetterShieldCandidate(const SShieldCandidate& candidate, const SShieldCandidate& best) {
  const float fScore = ((kScoreAngleOffset + candidate.fAngle) / (kScoreAngleOffset + best.fAngle)) *
                       ((kScoreDistanceOffset + candidate.fDistance) / (kScoreDistanceOffset + best.fDistance));
  return fScore < 1.0f;
}

const char* CHarvik::szThrowAnimation(float fRelativeHeading, bool bRunning) {
  static const char* const kStanding[] = {"atk_shieldthrow_01", "atk_shieldthrow_back", "atk_shieldthrow_left",
                                          "atk_shieldthrow_right"};
  static const char* const kRunning[] = {"run_atk_shieldthrow_01", "run_atk_shieldthrow_back",
                                         "run_atk_shieldthrow_left", "run_atk_shieldthrow_right"};
  const float a = wrapPi(fRelativeHeading);
  int side = 3;
  if (std::fabs(a) < kPi / 4.0f)
    side = 0;
  else if (std::fabs(a) > 3.0f * kPi / 4.0f)
    side = 1;
  else if (a > 0.0f)
    side = 2;
  return bRunning ? kRunning[side] : kStanding[side];
}

// ---- Direction and target ----------------------------------------------------------------------

CActor* CHarvik::poPickShieldTarget(bool bDeflect, const CVector* poDirection, const CActor* poIgnore) {
  CShield* shield = poGetShield();
  if (shield == nullptr) return nullptr;
  const CVector here = getWorldPosition();
  CActorBase* found[kShieldTargetMax];
  const int count = gPortalSet.findActorsInVicinity(here, kShieldTargetRadius, found, kShieldTargetMax, 0xFFFFFFFFu,
                                                    &bShieldTargetCallback);
  float fReference = getOrientation().heading;
  const bool bStickPushed = m_fStickMagnitude > sGVar_fControllerDeadZone;
  if (poDirection != nullptr)
    fReference = delta2Orient(*poDirection).heading;
  else if (bStickPushed)
    fReference = bDeflect ? m_fBlockHeading : m_fStickHeading;
  const float fHalfCone = (bDeflect ? sGVar_fDeflectAngleThreshold : sGVar_fThrowAngleThreshold) * 0.5f * kPi / 180.0f;
  CActor* best = nullptr;
  SShieldCandidate bestScore;
  for (int i = 0; i < count; ++i) {
    CActor* actor = dynamic_cast<CActor*>(found[i]);
    if (actor == nullptr || actor == this || actor == poIgnore) continue;
    vAddPossibleTarget(actor, false);
    const CVector toActor = actor->getWorldPosition() - here;
    SShieldCandidate candidate;
    candidate.fAngle = std::fabs(wrapPi(delta2Orient(toActor).heading - fReference));
    candidate.fDistance = toActor.length();
    if (!bShieldCandidateInReach(candidate.fAngle, fHalfCone, candidate.fDistance, toActor.y)) continue;
    if (!canSeeActor(actor, 360.0f, 0.0f)) continue;
    if (best == nullptr || bBetterShieldCandidate(candidate, bestScore)) {
      best = actor;
      bestScore = candidate;
    }
  }
  return best;
}

void CHarvik::vCalculateThrowDirection() {
  CShield* shield = poGetShield();
  if (shield == nullptr) return;
  m_ePendingMoveDescription = g_bQuickThrow ? kMoveDescriptionQuickThrow : kMoveDescriptionThrow;
  CVector direction = getOrientationMatrix().getBodyZAxisInInertialSpace();
  CActor* firstMark = shield->nGetMarkedCount() > 0 ? shield->poGetMarkedTarget(0) : nullptr;
  if (!g_bQuickThrow && firstMark != nullptr) {
    direction = vecThrowAimPoint(firstMark) - shield->getWorldPosition();
  } else if (m_bAimPointValid || !g_bQuickThrow) {
    direction = m_vecAimPoint - shield->getWorldPosition();
  } else if (CActor* target = poPickShieldTarget(false, nullptr)) {
    direction = vecThrowAimPoint(target) - shield->getWorldPosition();
  }
  if (direction.lengthSq() > 0.0f) direction.normalize();
  m_vecThrowDirection = direction;
}

void CHarvik::vReleaseShield() {
  vCalculateThrowDirection();
  if (CShield* shield = poGetShield()) {
    shield->detachMe();
    shield->vThrow(m_vecThrowDirection);
  }
}

// ---- The pointer -------------------------------------------------------------------------------

float CHarvik::fGetViewWidth() { return gMainView ? gMainView->m_afWindow[2] - gMainView->m_afWindow[0] : 0.0f; }

float CHarvik::fGetViewHeight() { return gMainView ? gMainView->m_afWindow[3] - gMainView->m_afWindow[1] : 0.0f; }

CVector CHarvik::vecGetCursorScreenPos() {
  if (poGetPhysicalController() == nullptr) return CVector(0.0f, 0.0f, 0.0f);
  const float fHalfWidth = 0.5f * fGetViewWidth();
  const float fHalfHeight = 0.5f * fGetViewHeight();
  CVector cursor(fHalfWidth, fHalfHeight, 0.0f);
  if (m_bAimPointValid) {
    cursor.x += fHalfWidth * getAxisValue(eControlCameraH);
    cursor.y += fHalfHeight * getAxisValue(eControlCameraP);
  }
  return cursor;
}

bool CHarvik::bIsCursorOnScreen(float fBorder) {
  const float fWidth = gOverlay ? gOverlay->m_fWinWidth : 0.0f;
  const float fHeight = gOverlay ? gOverlay->m_fWinHeight : 0.0f;
  const CVector cursor = vecGetCursorScreenPos();
  return fBorder <= cursor.x && cursor.x <= fWidth - fBorder && fBorder <= cursor.y && cursor.y <= fHeight - fBorder;
}

void CHarvik::vScanForShieldTargets(float /*dt*/) {
  m_hCursorTarget = CEntityHandle<CActor>();
  m_bAimPointValid = m_bPointerValid;
  if (gMainView == nullptr) return;
  const CVector cursor = vecGetCursorScreenPos();
  const CVector nearPoint = gMainView->vecScreenToWorld(cursor.x, cursor.y, kCursorRayNear);
  const CVector farPoint = gMainView->vecScreenToWorld(cursor.x, cursor.y, kCursorRayFar);
  m_vecAimPoint = farPoint;

  SCollisionResult results[kCursorRayResults];
  CCollisionInfo ray;
  ray.setDefaults();
  ray.setupRay(nearPoint, farPoint);
  ray.setResultList(results, 0, kCursorRayResults);
  ray.m_bKeepBest = true;
  ray.ignoreActor(this);
  CShield* shield = poGetShield();
  if (shield) ray.ignoreActor(shield);
  gPortalSet.collisionDetection(ray);
  const int count = ray.getResultCount();
  ray.setResultList(nullptr, 0, 0);
  CShield::vSortResults(results, count);

  const bool bMarking = shield != nullptr && bGamepadControlled() && bInState(S_SHIELDFOCUS) && !g_bQuickThrow;
  bool bAimSet = false;
  for (int i = 0; i < count; ++i) {
    CActor* actor = results[i].m_context.m_entity.m_poActor;
    // A barrier lets the pointer through to what stands behind it.
    if (dynamic_cast<CBarrier*>(actor)) continue;
    if (!bAimSet) {
      m_vecAimPoint = results[i].m_vecPoint;
      bAimSet = true;
    }
    // A wall (or anything else that is not a target) ends the ray: what stands behind it
    // is not pointed at.
    if (actor == nullptr || !actor->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget)) break;
    if (m_hCursorTarget.ptr() == nullptr) m_hCursorTarget = CEntityHandle<CActor>(actor);
    if (!bMarking || !canSeeActor(actor, 360.0f, 0.0f)) continue;
    const int slot = shield->nAddTarget(actor);
    if (slot < 0) continue;
    vFocus_Adjust(-1, false);
    sendThrowHudEvent(eFlashEvent_ShieldTargetAdded, slot, actor);
  }
}

// ---- S_THROW -----------------------------------------------------------------------------------

void CHarvik::setupStateThrow() {
  m_bRunningThrow = false;
  CShield* shield = poGetShield();
  if (shield == nullptr) {
    vFinishState();
    return;
  }
  vCalculateThrowDirection();
  shield->bSetAttachMode(CShield::c_eAttachMode_RightArm);
  const char* szAnimation = "atk_shieldthrow_01";
  float fBlend = 0.1f;
  if (m_poSM == nullptr || m_poSM->m_ePreviousState != S_ROLLFORWARD) {
    const float fThrowHeading = delta2Orient(m_vecThrowDirection).heading;
    m_bRunningThrow = m_nJoystickState == 3;
    szAnimation = szThrowAnimation(m_fDesiredHeading - fThrowHeading, m_bRunningThrow);
    fBlend = 0.0f;
  }
  // Without its animation nothing would ever give the throw signal: the shield goes at once.
  if (!m_modelInstance.bAnimation_PlayByName(szAnimation, 0, true, fBlend, 0.0f, true, 1.0f, -1)) vReleaseShield();
}

void CHarvik::processStateThrow(float /*dt*/) {
  m_bGroundAheadWalkable = bOKToWalkForward();
  const bool bKeepRunning = m_bRunningThrow && m_nJoystickState == 3 && m_bGroundAheadWalkable;
  m_fMoveSpeed = bKeepRunning ? fGetTweak_Gamepad_SpeedRun() : 0.0f;
  if (m_modelInstance.bAnimation_InRange("d", 0)) {
    const bool bStickLeaves = m_bRunningThrow ? m_nJoystickState == 1 : m_nJoystickState == 3;
    if (bStickLeaves || !isOnGround() || m_bBlockHeld) {
      vFinishState();
      return;
    }
  }
  vFinishAtEnd();
}

// ---- S_SHIELDFOCUS -----------------------------------------------------------------------------

void CHarvik::setupStateShieldFocus() {
  m_fAimedThrowTimer = 0.0f;
  g_bQuickThrow = true;
  m_bAimedThrowConfirmed = false;
  sendThrowHudEvent(eFlashEvent_QuickThrowStart);
}

void CHarvik::processStateShieldFocus(float dt) {
  if (!bControlsLive()) {
    vFinishState();
    return;
  }
  const float fBefore = m_fAimedThrowTimer;
  m_fAimedThrowTimer += dt;
  if (fBefore < kAimedThrowSettle && m_fAimedThrowTimer >= kAimedThrowSettle) {
    m_bShieldFocusRequested = false;
    if (!m_bShieldFocus) {
      m_bShieldFocus = true;
      poPickShieldTarget(false, nullptr);
    }
    g_bQuickThrow = false;
    vAttachShield(CShield::c_eAttachMode_LeftArm);
    vPlayStateAnimation("idle_shieldthrow_01", 0.1f);
    // The aim holds its slow motion until it ends, whatever the moves' ranges ask.
    vSlowMotion_StartLocked(sGVar_fSlowMotion_ShieldFocus);
    if (gMainView) {
      gMainView->vOverride_Set(eGameViewOverride_ShieldFocus);
      // The page's own pitch (set or not) is kept and given back when the aim ends.
      m_fSavedFocusPitch = CGameView::sGVar_aoGameViewOverride[eGameViewOverride_ShieldFocus].m_fPitch;
      m_bSavedFocusPitch = true;
      m_fAimHeading = gMainView->m_oAngles.heading;
    }
    m_fAimPitchBase = kAimPitchBase;
    m_fCameraTargetHeading = m_fAimHeading;
  }
  m_bHeadingFromCamera = m_fAimedThrowTimer < kAimedThrowHeadingFollow;

  // The vertical aim follows the pointer, or the stick pushes it.
  const float fRealDt = gGameBase ? gGameBase->m_fDt : dt;
  if (m_bPointerValid) {
    m_fVerticalAim = fGoTowards(m_fVerticalAim, getAxisValue(eControlCameraP), kVerticalAimPointerRate * fRealDt);
  } else {
    const float fStick = getAxisValue(eControlCharacterZ);
    if (std::fabs(fStick) > kVerticalAimStickThreshold) m_fVerticalAim += kVerticalAimStickRate * fStick * dt;
  }
  m_fVerticalAim = fClampUnit(m_fVerticalAim);
  m_fMoveSpeed = m_fAimedThrowTimer < kAimedThrowSettle ? fGetTweak_Gamepad_SpeedRun() : 0.0f;

  const float fTurn = getAxisValue(eControlCameraH);
  if (std::fabs(fTurn) > kAimTurnThreshold) m_fAimHeading = wrapPi(m_fAimHeading + kAimTurnRate * fTurn * dt);
  if (m_fAimedThrowTimer < kAimedThrowPlatformTurn && m_bFocusOnPlatformThisFrame)
    m_fAimHeading = m_fFocusPlatformHeading;

  g_fShieldFocusPitchOffset = kAimPitchRange * m_fVerticalAim;
  if (m_fAimedThrowTimer >= kAimedThrowSettle && gMainView)
    gMainView->vOverride_SetPitch(m_fAimPitchBase + g_fShieldFocusPitchOffset);
}

void CHarvik::exitStateShieldFocus() {
  m_bShieldFocus = false;
  m_bHeadingFromCamera = false;
  if (m_bSavedFocusPitch) CGameView::sGVar_aoGameViewOverride[eGameViewOverride_ShieldFocus].m_fPitch = m_fSavedFocusPitch;
  if (gMainView && gMainView->m_eCurrentOverride == eGameViewOverride_ShieldFocus)
    gMainView->vOverride_Set(eGameViewOverride_None);
  m_bSavedFocusPitch = false;
  g_fShieldFocusPitchOffset = 0.0f;
  vSlowMotion_Deactivate();
  sendThrowHudEvent(eFlashEvent_QuickThrowEnd);
}

void CHarvik::vCancelAimedThrow() {
  m_bAimedThrowConfirmed = true;
  CShield* shield = poGetShield();
  const int marked = shield ? shield->nGetMarkedCount() : 0;
  if (shield) shield->vClearTargets();
  vFocus_Adjust(marked, false);
  if (m_poSM) m_poSM->s(S_RESTARTMOTION);
}

// ---- Script helpers ----------------------------------------------------------------------------

void CHarvik::vGatherSpawnedPickups() {
  if (gGameBase == nullptr) return;
  const CEntityHandle<CHarvik> self(this);
  for (CActor* actor = gGameBase->m_pFirstActor; actor != nullptr; actor = actor->getNextActor())
    if (CPickup* pickup = dynamic_cast<CPickup*>(actor)) pickup->vForceSuck(self);
}

void CHarvik::vSetShieldStuck(CActor* poWayPoint) {
  CShield* shield = poGetShield();
  if (poWayPoint == nullptr || shield == nullptr) return;
  shield->vWarpToStuckPos(poWayPoint->getWorldPosition(), poWayPoint->getOrientation());
}
