// The goal-driven controller of a character that drives itself this way: it keeps a list of
// goals (idle, follow an actor, go to a point, patrol), runs the most desirable one unless
// a script command holds it, and walks the character to its destination over the
// navigation mesh, around obstacles that stand on the way (CObstacleAvoid).
//
// The character that owns it creates it in its set-up, forwards its script commands to it
// and asks it where to look and aim. Per frame the owner calls updateTimers and process;
// the controller then leaves its steering in the owner's move request, turn and movement
// velocity.
#pragma once

#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/ai/AIGoal.h"
#include "game/ai/ObstacleAvoid.h"
#include "world/NavMeshPathQuery.h"

class CActor;
class CCharacter;

// A command the script gives a character's AI.
struct SAiCommand {
  enum EKind { eIdle = 0, eFollowActor = 1, eGoToPoint = 2 };
  int nKind = eIdle;
  // A forced command holds until a forced clear.
  bool bForced = false;
  bool bCanAttack = false;
  int nSquad = -1;
  bool bFromScript = false;
  // Follow: the actor followed. Go to point: the target actor, whose position and
  // orientation replace the point and heading.
  CActor* poActor = nullptr;
  float fOffsetX = 0.0f;
  float fOffsetZ = 0.0f;
  bool bStayInPlace = false;
  int nPosture = 0;
  bool bRun = false;
  float fAtDestTol = 3.0f;
  float fRunDistTol = 1e30f;  // the near distance: closer than this the character walks
  float fFacingTol = 1e30f;   // radians; 1e30 or more: any heading
  CVector vecDest = CVector(0.0f, 0.0f, 0.0f);
  CVector vecOrient = CVector(0.0f, 0.0f, 0.0f);  // pitch, heading, bank in radians
};

class CAiControllerBase {
 public:
  typedef SAiCommand SCommand;

  static constexpr int kMaxGoals = 16;
  enum ECommandState { eCommandNone = 0, eCommandRunning = 1, eCommandForced = 2 };
  enum ENavState { eNavNewDestination = 0, eNavArrived = 1, eNavEnRoute = 2, eNavPathFailure = 4 };
  enum ENavMode { eNavModeNavMesh = 0, eNavModeDirect = 1, eNavModeStay = 2 };

  explicit CAiControllerBase(CCharacter* owner = nullptr);
  virtual ~CAiControllerBase();
  CAiControllerBase(const CAiControllerBase&) = delete;
  CAiControllerBase& operator=(const CAiControllerBase&) = delete;

  // Clears the command and makes sure one goal of each type exists (Idle last); the
  // current goal becomes Idle, which is not entered.
  virtual bool setup();
  // The frame: goal choice (unless the goals are suspended), navigation and steering.
  virtual void process(float dt);
  virtual void updateTimers(float dt);
  virtual void addDebugToDisplayList();
  virtual void addDebugNavigationToDisplayList();
  // Fills the command's goal and switches to it, unless a command of a higher level (a
  // forced one) runs; a lower one is ignored.
  virtual void setCommand(const SAiCommand& command);
  // A new goal of that type; another type is reported and gives none.
  virtual CAIGoal* createNewGoal(int type);
  virtual void processNavigation(float dt);
  virtual bool canStrafe() { return true; }
  // The new destination; the obstacle solver solves afresh.
  virtual void setDesiredDestination(const CVector& point);
  // Arrived, or a new destination where the character already stands exactly.
  virtual bool atDest() const;
  // Whether the navigation mesh has a path from the character to the point (false beyond
  // 32767 feet on any axis); the flag asks for a flyer's path.
  virtual bool determinePathFindValidity(const CVector& point, bool bFlight);
  virtual void setActorToFace(CActor* actor);
  // Steers the character at the intermediate point: sideways and forward inputs while
  // strafing, otherwise a turn within its allowance and forward input that falls off as
  // the heading error grows.
  virtual void computeMovementFromPathFind(float dt, bool bStrafe);
  virtual float getSightRange() { return m_fSightRange; }
  virtual float getHorConstraint() { return m_fHorConstraint; }
  // Way points whose names match the route's pattern; false when there are none or no
  // patrol goal.
  virtual bool setupPatrolRoute(const char* route);

  // Drops every goal and starts idling; the text names the caller.
  virtual void slamToIdleGoal(const char* caller);
  // Ends the command and idles, unless a forced command runs and the clear is not forced.
  virtual void clearCommand(bool bForce, const char* caller);
  virtual bool setFollowActor(CActor* actor);
  virtual void removeAllGoals();
  // Sends the character to pass within the tolerance of the point, dropped onto the floor.
  virtual void passNearPoint(const CVector& point, float tolerance, bool bRun, const char* label);
  // The character stops where it stands.
  virtual void stop(const char* reason);
  virtual bool isInGoal(int goalType) const;
  // The point the AI wants the character to look at; none (false, zero) until one is set.
  virtual bool getWLookAtPos(CVector& out) const;
  // The world point the AI wants the character's weapon aimed at; none (false) while it
  // has no target.
  virtual bool getDesiredAimPoint(CVector& out) const { return false; }
  // Where the character aims: 10 feet along its aim direction while it has no target.
  CVector getWDesiredAimPoint() const;
  // The navigation-mesh length of the path between the points; -1 when there is none.
  float getPathLength(const CVector& from, const CVector& to);

  // ---- Reading the state ----
  const SAiCommand& getCommand() const { return m_command; }
  CActor* getFollowActor() const;
  CCharacter* getOwner() const { return m_poOwner; }
  int getGoalCount() const { return m_nGoalCount; }
  CAIGoal* getGoal(int index) const { return index >= 0 && index < m_nGoalCount ? m_apoGoals[index] : nullptr; }
  CAIGoal* getCurrentGoal() const { return getGoal(m_nCurrentGoal); }
  CAIGoal* findGoal(int type) const;
  int getCommandState() const { return m_nCommandState; }
  // A command that reached its end: goal choice runs again.
  void clearCommandState() { m_nCommandState = eCommandNone; }
  int getNavigationState() const { return m_nNavState; }
  int getNavigationMode() const { return m_nNavMode; }
  void setNavigationMode(int mode) { m_nNavMode = mode; }
  const CVector& getDestination() const { return m_vecDestination; }
  float getTolerance() const { return m_fTolerance; }
  const CVector& getIntermediatePoint() const { return m_vecIntermediate; }
  const SNavMeshPathQuery& getPathQuery() const { return m_oPathQuery; }
  // The debug text of the last path status.
  static const char* pathStatusText(int status);
  CObstacleAvoid& getObstacleSolver() { return m_oObstacleAvoid; }
  // Raised when something pushed the character: the obstacle grid solves afresh.
  void requestObstacleResolve() { m_bObstacleResolve = true; }
  bool isObstacleResolveRequested() const { return m_bObstacleResolve; }
  // A flag of 1 ends when the timer runs out; any other non-zero flag holds.
  void suspend(int flag, float seconds) {
    m_nSuspended = flag;
    m_fSuspendTimer = seconds;
  }
  // The velocity the character wants this frame; the steering turns it toward the
  // intermediate point and hands it to the character as its movement velocity.
  void setDesiredVelocity(const CVector& velocity) { m_vecDesiredVelocity = velocity; }

  // Set while a script drives the character's goals: goal choice and goal processing stop
  // and only navigation runs.
  bool m_bScriptControl = false;
  // Set when the character has got up from a ragdoll fall.
  bool m_bGetUp = false;

 protected:
  SNavMeshPathQuery& pathQuery() { return m_oPathQuery; }
  void smoothPathStart();
  void processGoals(float dt);
  void processNavMeshNavigation();
  // A fresh path from the character to the destination: the new navigation state and the
  // point to steer at.
  int processNavMesh(CVector& steer);
  void calcObstacleAvoidanceOffset(CVector& steer);
  void switchToGoal(int index);
  void insertGoal(CAIGoal* goal);

 private:
  CCharacter* m_poOwner;
  SAiCommand m_command;
  CAIGoal* m_apoGoals[kMaxGoals] = {};
  int m_nGoalCount = 0;
  int m_nCurrentGoal = -1;
  int m_nCommandState = eCommandNone;
  CVector m_vecDestination = CVector(0.0f, 0.0f, 0.0f);
  float m_fTolerance = 1.0f;
  int m_nNavState = eNavArrived;
  int m_nNavMode = eNavModeNavMesh;
  CVector m_vecIntermediate = CVector(0.0f, 0.0f, 0.0f);
  SNavMeshPathQuery m_oPathQuery;
  CVector m_vecLookAt = CVector(0.0f, 0.0f, 0.0f);
  bool m_bLookAtValid = false;
  CEntityHandle<CActor> m_hFaceActor;
  CObstacleAvoid m_oObstacleAvoid;
  CVector m_vecObstacleSolvePos = CVector(0.0f, 0.0f, 0.0f);
  bool m_bObstacleResolve = true;
  int m_nSuspended = 0;
  float m_fSuspendTimer = 0.0f;
  float m_fSightRange = 50.0f;
  float m_fHorConstraint = 45.0f;
  CVector m_vecDesiredVelocity = CVector(0.0f, 0.0f, 0.0f);
};
