// A character's AI controller: goals, commands and path following. Its least form holds
// what the character's script methods and set-up reach through it: the command record,
// the follow actor, the patrol route and the flags the character reads; goals and path
// following join it when the AI is built here.
#pragma once

#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"

class CActor;
class CCharacter;

// A command the script gives a character's AI.
struct SAiCommand {
  enum EKind { eIdle = 0, eFollowActor = 1, eGoToPoint = 2 };
  int nKind = eIdle;
  bool bCanAttack = false;
  int nSquad = -1;
  bool bFromScript = false;
  CActor* poActor = nullptr;
  float fOffsetX = 0.0f;
  float fOffsetZ = 0.0f;
  int nPosture = 0;
  bool bRun = false;
  float fAtDestTol = 3.0f;
  float fRunDistTol = 1e30f;
  float fFacingTol = 1e30f;
  CVector vecDest = CVector(0.0f, 0.0f, 0.0f);
  CVector vecOrient = CVector(0.0f, 0.0f, 0.0f);
};

class CAiControllerBase {
 public:
  explicit CAiControllerBase(CCharacter* owner = nullptr) : m_poOwner(owner) {}
  virtual ~CAiControllerBase() = default;

  virtual bool setup() { return true; }
  virtual void process(float dt) {}
  virtual void updateTimers(float dt) {}
  // Drops every goal and starts idling; the text names the caller.
  virtual void slamToIdleGoal(const char* caller) { m_command = SAiCommand(); }
  virtual void setCommand(const SAiCommand& command) { m_command = command; }
  virtual void setFollowActor(CActor* actor) { m_hFollowActor = CEntityHandle<CActor>(actor); }
  virtual void clearCommand(bool bNow, const char* caller) { m_command = SAiCommand(); }
  virtual void removeAllGoals() {}
  virtual void setupPatrolRoute(const char* route) {}
  // Whether the character may strafe (walk sideways while facing elsewhere); a controller
  // that says no has its character turn toward where it walks.
  virtual bool canStrafe() { return true; }
  // Steers the character to pass within the tolerance of the point; the label names the
  // caller. Its least form only remembers the point, which atDest measures against.
  virtual void passNearPoint(const CVector& point, float tolerance, bool bRun, const char* label);
  // Whether the character stands within the tolerance of the point it was last sent to
  // (horizontally); false before any.
  virtual bool atDest() const;
  // Whether a goal of that type is active; no goal is, until the AI's goals are built.
  virtual bool isInGoal(int goalType) const { return false; }
  // The point the AI wants the character to look at; none (false) until the AI chooses.
  virtual bool getWLookAtPos(CVector& out) const { return false; }
  // The world point the AI wants the character's weapon aimed at; none (false) until the
  // AI chooses targets.
  virtual bool getDesiredAimPoint(CVector& out) const { return false; }

  const SAiCommand& getCommand() const { return m_command; }
  CActor* getFollowActor() const { return m_hFollowActor.ptr(); }
  CCharacter* getOwner() const { return m_poOwner; }

  // Set while a script drives the character instead of the AI.
  bool m_bScriptControl = false;
  // Set when the character has got up from a ragdoll fall.
  bool m_bGetUp = false;

 private:
  CCharacter* m_poOwner;
  SAiCommand m_command;
  CEntityHandle<CActor> m_hFollowActor;
  bool m_bHasPassPoint = false;
  CVector m_vecPassPoint = CVector(0.0f, 0.0f, 0.0f);
  float m_fPassTolerance = 0.0f;
};
