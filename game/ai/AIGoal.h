// The goals of the AI controller: each says how much it wants to run (its desirability),
// what it does on entering and leaving, and what it does every frame while it runs.
#pragma once

#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "world/NavMeshPathQuery.h"

#include <cstdint>

class CActor;
class CAiControllerBase;
class CCharacter;

enum EGoalType { eGoalType_Idle = 0, eGoalType_FollowActor = 1, eGoalType_GoToPoint = 2, eGoalType_Patrol = 3 };

class CAIGoal {
 public:
  CAIGoal(EGoalType type, CAiControllerBase* controller) : m_eType(type), m_poController(controller) {}
  virtual ~CAIGoal() {}
  // Above 0 the goal may win; the highest wins.
  virtual float getDesirability() { return 0.0f; }
  virtual void enter() {}
  virtual void leave() {}
  virtual void process(float dt) {}
  virtual void updateTimers(float dt) {}
  virtual void notifyPathfindFailed(ESolveStatus status) {}
  virtual void notifyDestinationReached() {}
  virtual void addDebugToDisplayList() {}
  virtual const char* getName() const { return "BASECLASS"; }
  virtual uint32_t getPropertyColor() const { return 0xffffffffu; }
  // Orders the controller's goal list; the list runs from high to low.
  virtual float getPriority() const { return 0.0f; }
  virtual bool allowedToConverse() const { return false; }
  virtual bool allowedToAmbientLookAt() const { return false; }

  EGoalType getType() const { return m_eType; }

 protected:
  CCharacter* owner() const;

  EGoalType m_eType;
  CAiControllerBase* m_poController;
};

class CIdleGoal : public CAIGoal {
 public:
  explicit CIdleGoal(CAiControllerBase* controller) : CAIGoal(eGoalType_Idle, controller) {}
  float getDesirability() override { return 1.0f; }
  // Stays where it stands.
  void enter() override;
  void leave() override;
  void updateTimers(float dt) override;
  const char* getName() const override { return "Idle"; }
  uint32_t getPropertyColor() const override { return 0xff808080u; }
  float getPriority() const override { return 1.0f; }
  bool allowedToConverse() const override { return true; }
  bool allowedToAmbientLookAt() const override { return true; }

  float m_fWaitTimer = 0.0f;
};

class CFollowActorGoal : public CAIGoal {
 public:
  explicit CFollowActorGoal(CAiControllerBase* controller) : CAIGoal(eGoalType_FollowActor, controller) {}
  float getDesirability() override { return m_hActor.ptr() ? 3.0f : 0.0f; }
  // Walks to the followed actor's offset point, moved onto the navigation mesh.
  void process(float dt) override;
  const char* getName() const override { return "Follow Actor"; }
  uint32_t getPropertyColor() const override { return 0xff00ff00u; }
  float getPriority() const override { return 3.0f; }
  bool allowedToAmbientLookAt() const override { return true; }

  CEntityHandle<CActor> m_hActor;
  float m_fOffsetX = 0.0f;  // sideways, in the followed actor's frame
  float m_fOffsetZ = 0.0f;  // forward
  bool m_bStayInPlace = false;
};

class CGoToPointGoal : public CAIGoal {
 public:
  explicit CGoToPointGoal(CAiControllerBase* controller) : CAIGoal(eGoalType_GoToPoint, controller) {}
  float getDesirability() override { return m_hTarget.ptr() || m_bActive ? 3.0f : 0.0f; }
  void enter() override;
  void leave() override;
  // Walks there, turns to the heading, and tells the character's script of the arrival.
  void process(float dt) override;
  void notifyPathfindFailed(ESolveStatus status) override {}
  const char* getName() const override { return "Go To Point"; }
  uint32_t getPropertyColor() const override { return 0xff0000ffu; }
  float getPriority() const override { return 3.0f; }

  CEntityHandle<CActor> m_hTarget;
  CVector m_vecPoint = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oHeading = CEulerAngles(0.0f, 0.0f, 0.0f);
  float m_fArrivalTolerance = 1.0f;
  float m_fHeadingTolerance = 1e30f;  // radians; 1e30 or more: any heading
  float m_fNearDistance = 0.0f;
  bool m_bActive = false;
};

class CPatrolGoal : public CAIGoal {
 public:
  static const int kMaxPoints = 10;
  enum EState { eNoPoint = 0, eEnRoute = 1, eAtPoint = 2 };

  explicit CPatrolGoal(CAiControllerBase* controller) : CAIGoal(eGoalType_Patrol, controller) {}
  float getDesirability() override { return m_nPointCount > 0 ? 1.2f : 0.0f; }
  void enter() override;
  void process(float dt) override;
  void updateTimers(float dt) override;
  const char* getName() const override { return "Patrol"; }
  uint32_t getPropertyColor() const override { return 0xffffff00u; }
  float getPriority() const override { return 1.2f; }
  bool allowedToAmbientLookAt() const override { return true; }
  // Moves on to the next way point (after the last, the first) and walks there.
  virtual void getNextPointToWalkTo();
  // Gathers the level's way points whose names match the route's pattern, at most 10,
  // sorted by name; false when none match.
  bool setupRoute(const char* routeName);

  DynamicString m_szRouteName;
  CEntityHandle<CActor> m_ahPoints[kMaxPoints];
  int m_nPointIndex = 0;
  int m_nPointCount = 0;
  float m_fWaitTimer = 0.0f;
  float m_fTolerance = 1.0f;
  int m_nState = eNoPoint;
};
