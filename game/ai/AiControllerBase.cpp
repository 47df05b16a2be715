/*
 * Each frame picks a goal, plans toward the current destination and turns the next path point into
 * movement input for the owner. Goal choice and commands meet in the current goal index; while a
 * command runs, the choice by desirability stops. A new destination resets the navigation state;
 * process then plans until the state is arrived and steers while it is en route. Planning,
 * obstacle avoidance, validity checks and debug drawing share one path query. The goals come from
 * setup, so commands have no effect before it has run.
 */
#include "game/ai/AiControllerBase.h"

#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/EditorTools.h"
#include "game/actors/Character.h"
#include "game/ai/AIGlobals.h"
#include "world/NavMesh.h"
#include "world/PortalSet.h"

#include <cmath>
#include <new>

namespace {

// A destination is dropped onto the floor found from this far above to this far below.
const float kFloorRayAbove = 1.0f;
const float kFloorRayBelow = 10.0f;
// The path query's reach from the ends to the mesh.
const float kPathPlacementDistance = 16.0f;
// Path points this close to the start are not steered at.
const float kPathStartSlack = 1.0f;
// A detour found this close to where the character stood is reused.
const float kObstacleReuseDistanceSq = 64.0f * 64.0f;
// A point beyond this on an axis is refused before the path solver sees it.
const float kMaxCoordinate = 32767.0f;
const float kAimReach = 10.0f;
// Up to this turn error the character keeps full forward input; from here to twice this it falls
// to none.
const float kQuarterPi = 0.785398163f;
int sDebugMarkCount = 0;

// The point dropped onto the level's floor below it (the last hit); unchanged without one.
void dropToFloor(CVector& point) {
  // The ray starts above the point so that one slightly below the floor still finds it: y = 5
  // casts from 6 down to -5. Actors are ignored, or a character standing there would count as
  // floor.
  CScratchCollisionInfo query;
  query->setupRay(point + CVector(0.0f, kFloorRayAbove, 0.0f), point - CVector(0.0f, kFloorRayBelow, 0.0f));
  query->m_nPurpose = CCollisionInfo::kQueryFloorRay;
  query->ignoreAllActors();
  if (gPortalSet.collisionDetection(*query) && query->getResultCount() > 0) point.y = query->getResult()->m_vecPoint.y;
}

}  // namespace

const char* CAiControllerBase::pathStatusText(int status) {
  // A status without its own case reads as in route, so a new failure status needs a case here.
  switch (status) {
    case -1: return "Not Tried";
    case eSolveOk: return "Complete";
    case eSolveNoSolution: return "Failure No Solution";
    case eSolveNoStart: return "Failure Start";
    case eSolveNoGoal: return "Failure Goal";
    case eSolveNoStartNoGoal: return "Failure Both";
    case eSolveDifferentComponents: return "Failure Component";
    default: return "In Route";
  }
}

// The navigation state starts as arrived, so until a destination is set process keeps the owner
// standing. The owner is pointed to, not owned, and may be null.
CAiControllerBase::CAiControllerBase(CCharacter* owner) : m_poOwner(owner) {}

// The goals belong to this controller. Called from a destructor, the virtual removeAllGoals runs
// this class's version, not an override.
CAiControllerBase::~CAiControllerBase() { removeAllGoals(); }

// ---- Goals ----

CAIGoal* CAiControllerBase::createNewGoal(int type) {
  // Allocation does not throw: null means no memory or an unknown type, and setup skips it.
  switch (type) {
    case eGoalType_Idle: return new (std::nothrow) CIdleGoal(this);
    case eGoalType_FollowActor: return new (std::nothrow) CFollowActorGoal(this);
    case eGoalType_GoToPoint: return new (std::nothrow) CGoToPointGoal(this);
    case eGoalType_Patrol: return new (std::nothrow) CPatrolGoal(this);
    default:
      REDTEXT("AI", "CAiControllerBase::createNewGoal - invalid goal type %d.\n", type);
      return nullptr;
  }
}

void CAiControllerBase::insertGoal(CAIGoal* goal) {
  if (m_nGoalCount >= kMaxGoals) GTFO("Attempt to grow array beyond max allowed allocation size of %d", kMaxGoals);
  // The list runs from high to low priority, and a goal goes behind its equals: with priorities 5,
  // 3, 3, 1 a new 3 lands at index 3 and the 1 moves to index 4.
  int at = 0;
  while (at < m_nGoalCount && m_apoGoals[at]->getPriority() >= goal->getPriority()) ++at;
  for (int i = m_nGoalCount; i > at; --i) m_apoGoals[i] = m_apoGoals[i - 1];
  m_apoGoals[at] = goal;
  ++m_nGoalCount;
}

CAIGoal* CAiControllerBase::findGoal(int type) const {
  for (int i = 0; i < m_nGoalCount; ++i)
    if (m_apoGoals[i]->getType() == type) return m_apoGoals[i];
  return nullptr;
}

bool CAiControllerBase::setup() {
  m_nCommandState = eCommandNone;
  // Idle is inserted first, so it ends up last just when its priority is below that of the others;
  // equals would queue behind it. The current goal set below and slamToIdleGoal both rely on the
  // last slot being idle.
  static const int kOrder[] = {eGoalType_Idle, eGoalType_FollowActor, eGoalType_GoToPoint, eGoalType_Patrol};
  for (int type : kOrder) {
    // Lets setup run again without adding duplicates.
    if (findGoal(type)) continue;
    if (CAIGoal* goal = createNewGoal(type)) insertGoal(goal);
  }
  m_nCurrentGoal = m_nGoalCount - 1;
  return true;
}

void CAiControllerBase::removeAllGoals() {
  // The goals are deleted without a call to leave. Count and index must be reset with them, since
  // getGoal checks these before it hands out a pointer.
  for (int i = 0; i < m_nGoalCount; ++i) delete m_apoGoals[i];
  m_nGoalCount = 0;
  m_nCurrentGoal = -1;
  m_nCommandState = eCommandNone;
}

bool CAiControllerBase::isInGoal(int goalType) const {
  const CAIGoal* goal = getCurrentGoal();
  return goal && goal->getType() == goalType;
}

void CAiControllerBase::switchToGoal(int index) {
  // The old goal leaves while it is still current and the new one enters once it is. Switching to
  // the goal already running leaves and re-enters it.
  if (CAIGoal* old = getCurrentGoal()) old->leave();
  m_nCurrentGoal = index;
  if (CAIGoal* goal = getCurrentGoal()) goal->enter();
}

void CAiControllerBase::processGoals(float dt) {
  if (m_nCommandState == eCommandNone) {
    int best = -1;
    // A goal must want more than zero, and a tie goes to the one earlier in the list: desires 0.4,
    // 0.7, 0.7 pick index 1. When none wants to run, the current goal stays.
    float bestDesire = 0.0f;
    for (int i = 0; i < m_nGoalCount; ++i) {
      const float desire = m_apoGoals[i]->getDesirability();
      if (desire > bestDesire) {
        best = i;
        bestDesire = desire;
      }
    }
    if (best >= 0 && best != m_nCurrentGoal) switchToGoal(best);
  }
  if (CAIGoal* goal = getCurrentGoal()) goal->process(dt);
}

// ---- Commands ----

void CAiControllerBase::setCommand(const SAiCommand& command) {
  m_command = command;
  const int level = command.bForced ? eCommandForced : eCommandRunning;
  // A forced command holds against ordinary ones: they change nothing, not even the data
  // of the goal it runs.
  if (level < m_nCommandState) return;
  // The command kind is matched against the goals' type numbers, so the values of the two enums
  // must agree. A kind with no goal leaves the running goal as it is.
  int index = -1;
  for (int i = 0; i < m_nGoalCount; ++i)
    if (m_apoGoals[i]->getType() == command.nKind) index = i;
  if (index < 0) return;
  // The old goal leaves before the new data goes in: leaving the go-to-point goal clears
  // its target, and a second command to it must walk to its own point.
  if (CAIGoal* old = getCurrentGoal()) old->leave();
  CAIGoal* goal = m_apoGoals[index];
  if (command.nKind == SAiCommand::eFollowActor) {
    CFollowActorGoal* follow = static_cast<CFollowActorGoal*>(goal);
    follow->m_hActor = CEntityHandle<CActor>(command.poActor);
    follow->m_fOffsetX = command.fOffsetX;
    follow->m_fOffsetZ = command.fOffsetZ;
    follow->m_bStayInPlace = command.bStayInPlace;
  } else if (command.nKind == SAiCommand::eGoToPoint) {
    CGoToPointGoal* go = static_cast<CGoToPointGoal*>(goal);
    go->m_hTarget = CEntityHandle<CActor>(command.poActor);
    if (command.poActor) {
      go->m_vecPoint = command.poActor->getWorldPosition();
      go->m_oHeading = command.poActor->getOrientation();
    } else {
      go->m_vecPoint = command.vecDest;
      go->m_oHeading = CEulerAngles(command.vecOrient.x, command.vecOrient.y, command.vecOrient.z);
    }
    go->m_fArrivalTolerance = command.fAtDestTol;
    go->m_fHeadingTolerance = command.fFacingTol;
    go->m_fNearDistance = command.fRunDistTol;
  }
  // The old goal has already left above, and switchToGoal would make it leave again. The goal's
  // data must be in place before enter runs.
  m_nCurrentGoal = index;
  goal->enter();
  m_nCommandState = level;
}

void CAiControllerBase::clearCommand(bool bForce, const char* caller) {
  // Unless a forced command holds, this idles even when no command runs, so it also ends a goal
  // picked by desirability.
  if (m_nCommandState == eCommandForced && !bForce) return;
  slamToIdleGoal(caller);
}

void CAiControllerBase::slamToIdleGoal(const char* caller) {
  // The goals stay in the list, and with the state cleared the next processGoals may pick another
  // one at once.
  m_nCommandState = eCommandNone;
  m_command = SAiCommand();
  if (m_nGoalCount > 0) switchToGoal(m_nGoalCount - 1);
}

bool CAiControllerBase::setFollowActor(CActor* actor) {
  CFollowActorGoal* follow = static_cast<CFollowActorGoal*>(findGoal(eGoalType_FollowActor));
  if (!follow) return false;
  // Changes the target without switching to the goal; goal choice or a command still decides
  // whether it runs.
  follow->m_hActor = CEntityHandle<CActor>(actor);
  return true;
}

CActor* CAiControllerBase::getFollowActor() const {
  const CFollowActorGoal* follow = static_cast<const CFollowActorGoal*>(findGoal(eGoalType_FollowActor));
  return follow ? follow->m_hActor.ptr() : nullptr;
}

bool CAiControllerBase::setupPatrolRoute(const char* route) {
  CPatrolGoal* patrol = static_cast<CPatrolGoal*>(findGoal(eGoalType_Patrol));
  return patrol && patrol->setupRoute(route);
}

// ---- Destinations ----

void CAiControllerBase::setDesiredDestination(const CVector& point) {
  m_vecDestination = point;
  // Takes navigation out of the arrived state, in which processNavigation does nothing. A detour
  // solved for the old destination must not be reused, hence the flag below.
  m_nNavState = eNavNewDestination;
  m_bObstacleResolve = true;
}

void CAiControllerBase::passNearPoint(const CVector& point, float tolerance, bool bRun, const char* label) {
  setDesiredDestination(point);
  m_fTolerance = tolerance;
  dropToFloor(m_vecDestination);
}

void CAiControllerBase::stop(const char* reason) {
  if (!m_poOwner) return;
  // The arrived state below is what halts planning; the next process then zeroes the move request.
  m_vecDestination = m_poOwner->getWorldPosition();
  m_fTolerance = 1.0f;
  m_nNavState = eNavArrived;
  dropToFloor(m_vecDestination);
}

bool CAiControllerBase::atDest() const {
  if (m_nNavState == eNavArrived) return true;
  // Before navigation has run for a new destination, being within the tolerance is not yet enough.
  return m_nNavState == eNavNewDestination && m_poOwner && m_vecDestination == m_poOwner->getWorldPosition();
}

bool CAiControllerBase::determinePathFindValidity(const CVector& point, bool bFlight) {
  if (!m_poOwner || !gNavMesh) return false;
  // Written as a negated range test so that a NaN coordinate, which fails the comparison, is
  // refused as well.
  if (!(std::fabs(point.x) <= kMaxCoordinate && std::fabs(point.y) <= kMaxCoordinate &&
        std::fabs(point.z) <= kMaxCoordinate))
    return false;
  // This solves in the member query, so the path stored there leads to this point until
  // processNavMesh fills it again.
  m_oPathQuery.setDefaults();
  m_oPathQuery.m_vecStart = m_poOwner->getWorldPosition();
  m_oPathQuery.m_vecGoal = point;
  m_oPathQuery.m_oPlacement.m_fSearchDistance = 0.0f;
  m_oPathQuery.m_oPlacement.m_bAltitudeMode = bFlight;
  gNavMesh->solve(&m_oPathQuery);
  return m_oPathQuery.m_eStatus == eSolveOk;
}

float CAiControllerBase::getPathLength(const CVector& from, const CVector& to) {
  if (!gNavMesh) return -1.0f;
  // A query of its own leaves the path being walked untouched.
  SNavMeshPathQuery query;
  query.m_vecStart = from;
  query.m_vecGoal = to;
  query.m_fDesiredRadius = 0.0f;
  query.m_fMinimumRadius = 0.0f;
  gNavMesh->solve(&query);
  return query.m_eStatus == eSolveOk ? query.computePathLength() : -1.0f;
}

void CAiControllerBase::setActorToFace(CActor* actor) {
  m_hFaceActor = CEntityHandle<CActor>(actor);
  m_bLookAtValid = actor != nullptr;
  // Noted once: when the handle no longer yields the actor, getWLookAtPos falls back to where it
  // stood at this call.
  if (actor) m_vecLookAt = actor->getWorldPosition();
}

bool CAiControllerBase::getWLookAtPos(CVector& out) const {
  if (CActor* actor = m_hFaceActor.ptr()) {
    out = actor->getWorldPosition();
    return true;
  }
  out = m_bLookAtValid ? m_vecLookAt : CVector(0.0f, 0.0f, 0.0f);
  return m_bLookAtValid;
}

CVector CAiControllerBase::getWDesiredAimPoint() const {
  if (!m_poOwner) return CVector(0.0f, 0.0f, 0.0f);
  return m_poOwner->getEyeWPos() + m_poOwner->getIAimDir() * kAimReach;
}

// ---- The frame ----

void CAiControllerBase::updateTimers(float dt) {
  for (int i = 0; i < m_nGoalCount; ++i) m_apoGoals[i]->updateTimers(dt);
  // With suspend(1, 0.5) and steps of 0.25 the timer reads 0.25, then 0, and the second call lifts
  // the suspension.
  m_fSuspendTimer = std::max(0.0f, m_fSuspendTimer - dt);
  if (m_nSuspended == 1 && m_fSuspendTimer <= 0.0f) m_nSuspended = 0;
}

void CAiControllerBase::process(float dt) {
  // While suspended it returns before touching the owner, whose last move request stays as it was.
  if (m_nSuspended != 0 || !m_poOwner) return;
  if (!m_bScriptControl) processGoals(dt);
  processNavigation(dt);
  // Tested after navigation, whose outcome this frame decides between steering and standing.
  if (m_nNavState == eNavEnRoute) {
    computeMovementFromPathFind(dt, (m_poOwner->m_nMoveState & CCharacter::kMoveStrafe) != 0);
  } else {
    m_vecDesiredVelocity = CVector(0.0f, 0.0f, 0.0f);
    m_poOwner->m_vecMoveRequest = CVector(0.0f, 0.0f, 0.0f);
    m_poOwner->filterWalkRunPct(dt);
  }
  if (sGVarRenderNavMeshPath) addDebugNavigationToDisplayList();
  if (sGVarRenderFullObstacleAvoidance) m_oObstacleAvoid.addDebugToDisplayList();
}

void CAiControllerBase::processNavigation(float dt) {
  if (!m_poOwner || m_nNavState == eNavArrived) return;
  switch (m_nNavMode) {
    // Straight at the destination, without mesh or obstacles. Squares are compared: with a
    // tolerance of 3, a squared distance of 8 has arrived and 10 is en route.
    case eNavModeDirect: {
      m_vecIntermediate = m_vecDestination;
      const float distanceSq = m_poOwner->getWorldPosition().distanceSqTo(m_vecDestination);
      m_nNavState = distanceSq <= m_fTolerance * m_fTolerance ? eNavArrived : eNavEnRoute;
      break;
    }
    case eNavModeStay: break;
    default: processNavMeshNavigation(); break;
  }
}

void CAiControllerBase::processNavMeshNavigation() {
  const float length = getPathLength(m_poOwner->getWorldPosition(), m_vecDestination);
  // The -1 for no path must be ruled out, since it would pass for a length within the tolerance.
  // Length along the mesh counts, so a point just behind a wall is not taken as reached.
  if (length != -1.0f && length <= m_fTolerance) {
    m_vecIntermediate = m_vecDestination;
    if (m_nNavState != eNavArrived) {
      if (CAIGoal* goal = getCurrentGoal()) goal->notifyDestinationReached();
    }
    m_nNavState = eNavArrived;
    return;
  }
  CVector steer;
  const int state = processNavMesh(steer);
  if (state == eNavPathFailure) {
    // The character stands; the query runs again next frame.
    m_nNavState = eNavPathFailure;
    return;
  }
  m_vecIntermediate = steer;
  m_nNavState = state == eNavArrived ? eNavArrived : eNavEnRoute;
}

int CAiControllerBase::processNavMesh(CVector& steer) {
  SNavMeshPathQuery& query = m_oPathQuery;
  query.setDefaults();
  // Emptied so that a return without a mesh leaves no old path to draw.
  query.m_nPathCount = 0;
  query.m_vecStart = m_poOwner->getWorldPosition();
  query.m_vecGoal = m_vecDestination;
  query.m_oPlacement.m_fSearchDistance = kPathPlacementDistance;
  const float radius = m_poOwner->getCollisionRadius();
  query.m_fMinimumRadius = radius;
  // Asks for half a radius of spare room: a radius of 2 wants 3 and accepts 2.
  query.m_fDesiredRadius = 1.5f * radius;
  // The A* over polygons: the precomputed walk knows only its targets' slots.
  query.m_nMethod = 0;
  dropToFloor(query.m_vecStart);
  if (!gNavMesh) {
    query.m_eStatus = eSolveNoSolution;
    return eNavPathFailure;
  }
  gNavMesh->solve(&query);
  if (query.m_eStatus != eSolveOk) return eNavPathFailure;
  if (query.m_nPathCount >= 2 && query.m_avecPath[0] == query.m_avecPath[1]) {
    steer = m_vecDestination;
    return eNavArrived;
  }
  // The steps below read point 1, so a shorter path becomes the straight line to the destination.
  if (query.m_nPathCount < 2) {
    query.m_avecPath[0] = m_poOwner->getWorldPosition();
    query.m_avecPath[1] = m_vecDestination;
    query.m_nPathCount = 2;
  }
  smoothPathStart();
  steer = query.m_avecPath[1];
  calcObstacleAvoidanceOffset(steer);
  return eNavEnRoute;
}

void CAiControllerBase::smoothPathStart() {
  SNavMeshPathQuery& query = m_oPathQuery;
  const CVector start = query.m_avecPath[0];
  // The last point is not tested, so the path keeps its end. In a path of 5 whose points 1 and 2
  // lie within a foot of the start, i stops at 3, dropped is 2, points 3 and 4 move to 1 and 2,
  // and the count becomes 3.
  for (int i = 1; i <= query.m_nPathCount - 2; ++i) {
    if (query.m_avecPath[i].distanceSqTo(start) <= kPathStartSlack * kPathStartSlack) continue;
    const int dropped = i - 1;
    for (int j = i; j < query.m_nPathCount; ++j) query.m_avecPath[j - dropped] = query.m_avecPath[j];
    query.m_nPathCount -= dropped;
    return;
  }
}

void CAiControllerBase::calcObstacleAvoidanceOffset(CVector& steer) {
  CObstacleAvoid::SObstacleAvoidInput input;
  CObstacleAvoid::SObstacleAvoidOutput output;
  input.reset();
  output.reset();
  const CVector position = m_poOwner->getWorldPosition();
  // The last solution serves again while the character is within 64 feet of where it was found,
  // the solver still has a next point and no fresh solve was asked for.
  const bool bReuse = position.distanceSqTo(m_vecObstacleSolvePos) <= kObstacleReuseDistanceSq &&
                      m_oObstacleAvoid.getNextDestination(output) && !m_bObstacleResolve;
  if (!bReuse) {
    input.poPath = &m_oPathQuery;
    input.poOwner = m_poOwner;
    input.fRadius = m_poOwner->getCollisionRadius();
    input.fGoalRadius = m_fTolerance;
    m_oObstacleAvoid.solve(input, output);
    m_vecObstacleSolvePos = position;
    m_bObstacleResolve = false;
    if (sGVarRenderNavMeshPath || sGVarRenderFullObstacleAvoidance) {
      // The product wraps at 32 bits and its upper 24 bits go under a top byte of ff, so
      // successive solves differ in colour: mark 1 gives 0xff9e3779.
      const uint32_t colour = 0xff000000u | (static_cast<uint32_t>(++sDebugMarkCount) * 2654435761u >> 8);
      gEd.queueSphere(output.vecDestination, 0.25f, 4, colour, 30, m_poOwner->getName());
    }
  }
  // steer comes in as the next path point. A failed solve keeps it and asks for another solve next
  // time.
  switch (output.nState) {
    case CObstacleAvoid::eState_NoDetour:
    case CObstacleAvoid::eState_CostlyEnd: steer = output.vecDestination; break;
    case CObstacleAvoid::eState_NoSolution: m_bObstacleResolve = true; break;
    default:
      // The detour was written into the path: its next point leads round the obstacle.
      if (m_oPathQuery.m_nPathCount >= 2) steer = m_oPathQuery.m_avecPath[1];
      break;
  }
}

void CAiControllerBase::computeMovementFromPathFind(float dt, bool bStrafe) {
  CCharacter& c = *m_poOwner;
  // In the character's own frame x is sideways and z is ahead; height is dropped so that it does
  // not count as distance.
  CVector local = c.getOrientationMatrix().xformI2B(m_vecIntermediate - c.getWorldPosition());
  local.y = 0.0f;
  const float distance = local.length();
  float speed = 1.0f;
  if (bStrafe) {
    if (distance > 0.0f) c.m_vecMoveRequest = CVector(local.x / distance, 0.0f, local.z / distance);
  } else {
    const float allowance = c.m_fTurnAllowance;
    // The allowance is spent once and must be granted again before the next turn. Without one the
    // error below stays huge and both inputs come out zero.
    c.m_fTurnAllowance = 0.0f;
    float error = 1e30f;
    float turnInput = 0.0f;
    if (allowance > 0.0f) {
      // atan2(x, z) is zero straight ahead. With the point 1 radian off and an allowance of 0.1,
      // the turn is 0.1, the turn input 1 and the error 0.1.
      const float clamped = limit(wrapPi(std::atan2(local.x, local.z)), -allowance, allowance);
      c.m_fDeltaHeading = clamped;
      turnInput = clamped / allowance;
      error = std::fabs(clamped);
    }
    // Full up to 45 degrees, none beyond 90, linear between: an error of 67.5 degrees gives 0.5.
    speed = error < kQuarterPi ? 1.0f : (error > kHalfPi ? 0.0f : 1.0f - (error - kQuarterPi) / kQuarterPi);
    c.m_vecMoveRequest = CVector(turnInput, 0.0f, speed);
  }
  c.filterWalkRunPct(dt);
  // Just the length of the wanted velocity is used; the direction comes from the intermediate
  // point. It is cleared after reading, so it has to be set again for the next frame.
  const float wanted = m_vecDesiredVelocity.length();
  m_vecDesiredVelocity = CVector(0.0f, 0.0f, 0.0f);
  if (wanted > 0.0f && distance > 0.0f) {
    // Caps the vector at the wanted length: 2 wanted over a distance of 8 scales by 0.25, while a
    // distance of 1 stays 1.
    if (distance > wanted) local *= wanted / distance;
    c.setMovementVelocity(c.getMovementVelocity() + c.getOrientationMatrix().xformB2I(local * speed));
  }
}

// ---- Debugging ----

void CAiControllerBase::addDebugToDisplayList() {
  if (CAIGoal* goal = getCurrentGoal()) goal->addDebugToDisplayList();
  addDebugNavigationToDisplayList();
}

void CAiControllerBase::addDebugNavigationToDisplayList() {
  if (!m_poOwner) return;
  const char* name = m_poOwner->getName();
  // A line needs the point before it, hence the start at 1; an empty path draws nothing.
  for (int i = 1; i < m_oPathQuery.m_nPathCount; ++i)
    gEd.queueLine(m_oPathQuery.m_avecPath[i - 1], m_oPathQuery.m_avecPath[i], 0xff00ffffu, 1, name);
  gEd.queueSphere(m_vecIntermediate, 0.25f, 4, 0xffffff00u, 1, name);
  gEd.queueSphere(m_vecDestination, 0.5f, 4, 0xff00ff00u, 1, name);
}
