/*
 * Steers a character under four kinds of order: stand still, keep near an actor, go to a point, or
 * walk a loop of way points. A goal hands the controller a destination through passNearPoint and
 * asks atDest on later frames, while move flags and turn requests are written straight onto the
 * character. Following works out its destination afresh in process; going to a point and
 * patrolling remember their progress between frames. A patrol has no desirability until setupRoute
 * has found points.
 */
#include "game/ai/AIGoal.h"

#include "actors/WayPoint.h"
#include "core/CString.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/ai/AiControllerBase.h"
#include "world/NavMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The followed point is moved onto the mesh: a polygon within this distance, searched
// this far.
const float kFollowPolyDistance = 20.0f;
const float kFollowSearchDistance = 50.0f;
const float kFollowEmbedMargin = 0.5f;
// A heading tolerance this large means any heading.
const float kAnyHeading = 1e30f;
// The go-to-point goal turns to face its destination within a degree.
const float kFaceTolerance = 0.01745f;

// Names compare byte by byte, so "P10" sorts before "P2"; a route walks in number order only when
// the digits are padded, as in "P02" and "P10".
bool patrolPointNameSortFunc(const CActor* a, const CActor* b) { return std::strcmp(a->getName(), b->getName()) < 0; }

}  // namespace

CCharacter* CAIGoal::owner() const { return m_poController ? m_poController->getOwner() : nullptr; }

// ---- Idle ----

void CIdleGoal::enter() {
  m_poController->setNavigationMode(CAiControllerBase::eNavModeStay);
  m_poController->stop("CIdleGoal::enter");
}

// Takes back the stay mode that enter set; without this the next goal would inherit it.
void CIdleGoal::leave() {
  m_fWaitTimer = 0.0f;
  m_poController->setNavigationMode(CAiControllerBase::eNavModeNavMesh);
}

// Stops at zero: 0.1 left and a step of 0.25 gives 0, not -0.15.
void CIdleGoal::updateTimers(float dt) { m_fWaitTimer = std::max(0.0f, m_fWaitTimer - dt); }

// ---- Follow an actor ----

void CFollowActorGoal::process(float dt) {
  CActor* followed = m_hActor.ptr();
  CCharacter* character = owner();
  if (!followed || !character) return;
  // The offset turns with the followed actor, so an m_fOffsetZ of -5 stays 5 behind it whichever
  // way it faces.
  CVector point = followed->getWorldPosition() +
                  followed->getOrientationMatrix().xformB2I(CVector(m_fOffsetX, 0.0f, m_fOffsetZ));
  if (gNavMesh) {
    SNavPoly* poly = nullptr;
    CVector closest;
    // The wider search runs only when the near one finds nothing. If both fail, the raw point is
    // used as the destination.
    if (gNavMesh->findClosestPoly(point, kFollowPolyDistance, -1, &poly, &closest, eTerrainLand, false, nullptr,
                                  nullptr, 0.0f) ||
        gNavMesh->findClosestPoly(point, kFollowSearchDistance, -1, &poly, &closest, eTerrainLand, false, nullptr,
                                  nullptr, 0.0f)) {
      if (poly) point = gNavMesh->embedPointInPoly(closest, poly, kFollowEmbedMargin, false);
    }
  }
  // Set again on each call because the followed actor moves. m_bStayInPlace holds back only the
  // move flag, not the destination.
  m_poController->passNearPoint(point, 1.0f, false, "CFollowActorGoal::process");
  if (!m_bStayInPlace) character->m_nMoveState |= CCharacter::kMoveAlongPath;
}

// ---- Go to a point ----

void CGoToPointGoal::enter() {
  m_poController->passNearPoint(m_vecPoint, m_fArrivalTolerance, false, "CGoToPointGoal::enter");
  // getDesirability needs a live target or this flag, so an order to a bare point would lose its
  // claim to run without it.
  if (!m_hTarget.ptr()) m_bActive = true;
}

void CGoToPointGoal::leave() {
  m_hTarget = CEntityHandle<CActor>();
  m_bActive = false;
}

void CGoToPointGoal::process(float dt) {
  CCharacter* character = owner();
  if (!character) return;
  if (m_poController->atDest()) {
    // Wrapping picks the short way round: a wanted heading of 3.0 and a current one of -3.0 differ
    // by 6.0, which wraps to about -0.28.
    const float error = wrapPi(m_oHeading.heading - character->getOrientation().heading);
    if (m_fHeadingTolerance < kAnyHeading && std::fabs(error) > m_fHeadingTolerance) {
      // The turn is held to the allowance, and the request is the share of it used: with 0.1
      // allowed, an error of 0.05 requests 0.5 and an error of 0.3 requests 1. The allowance is
      // then zeroed, so it cannot be spent twice.
      const float allowance = character->m_fTurnAllowance;
      if (allowance > 0.0f) {
        const float turn = clampAngularDisplacement(error, allowance);
        character->m_fDeltaHeading = turn;
        character->m_vecMoveRequest.x = limit(turn / allowance, -1.0f, 1.0f);
        character->m_fTurnAllowance = 0.0f;
      }
    } else {
      // Done: the command ends and the character's script hears of the arrival.
      CActor* target = m_hTarget.ptr();
      // The target was fetched before its handle is emptied, so its name can still go to the
      // script; an order to a bare point sends "bogus".
      m_poController->clearCommandState();
      character->callEventCommandPassingThisAndDestName(character->m_walkEvent, target ? target->getName() : "bogus");
      m_hTarget = CEntityHandle<CActor>();
      m_bActive = false;
      return;
    }
  } else {
    character->m_nMoveState |= CCharacter::kMoveStrafe;
    character->rotateToFace(m_poController->getDestination(), kFaceTolerance);
  }
  // With the default near distance of 0 this is never true, since a squared distance is not below
  // 0.
  if (character->getWorldPosition().distanceSqTo(m_vecPoint) < m_fNearDistance * m_fNearDistance)
    character->m_nMoveState |= CCharacter::kMoveAlongPath;
}

// ---- Patrol ----

void CPatrolGoal::enter() { m_poController->stop("CPatrolGoal::enter"); }

void CPatrolGoal::updateTimers(float dt) { m_fWaitTimer = std::max(0.0f, m_fWaitTimer - dt); }

// Leaving a point takes at least two calls: the first on arrival zeroes the timer and marks the
// point as reached, and a later one moves on once the timer is at 0. A wait set in between holds
// the character there.
void CPatrolGoal::process(float dt) {
  if (CCharacter* character = owner()) character->m_nMoveState |= CCharacter::kMoveAlongPath;
  if (!m_poController->atDest()) return;
  if (m_nState == eEnRoute) {
    m_fWaitTimer = 0.0f;
    m_nState = eAtPoint;
  } else if (m_fWaitTimer <= 0.0f) {
    getNextPointToWalkTo();
  }
}

void CPatrolGoal::getNextPointToWalkTo() {
  if (m_nPointCount <= 0) return;
  // With three points the index runs 0, 1, 2, 0. It advances even when the way point is gone, so
  // the next call tries the one after.
  m_nPointIndex = m_nPointIndex + 1 < m_nPointCount ? m_nPointIndex + 1 : 0;
  CActor* point = m_ahPoints[m_nPointIndex].ptr();
  if (!point) return;
  m_poController->passNearPoint(point->getWorldPosition(), m_fTolerance, false, "CPatrolGoal::getNextPointToWalkTo");
  m_nState = eEnRoute;
}

// The old route is dropped before the checks, so a missing or empty name leaves a goal with no
// desirability.
bool CPatrolGoal::setupRoute(const char* routeName) {
  m_szRouteName = routeName ? routeName : "";
  m_nPointCount = 0;
  m_nPointIndex = 0;
  m_nState = eNoPoint;
  if (!routeName || !*routeName || !gGameBase) return false;
  CActor* found[kMaxPoints];
  int count = 0;
  for (CActor* actor = gGameBase->m_pFirstActor; actor && count < kMaxPoints; actor = actor->getNextActor())
    if (dynamic_cast<CWayPoint*>(actor) && simplePatternMatch(routeName, actor->getName(), false))
      found[count++] = actor;
  std::sort(found, found + count, patrolPointNameSortFunc);
  for (int i = 0; i < count; ++i) m_ahPoints[i] = CEntityHandle<CActor>(found[i]);
  m_nPointCount = count;
  // The walk starts at the first point: the index stands before it.
  m_nPointIndex = count - 1;
  return count > 0;
}
