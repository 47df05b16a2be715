// Local obstacle avoidance on a character's navigation-mesh path: given the solved path,
// it answers whether the path can be walked as it is, or writes a detour around actors
// that stand in the way. Its least form knows no obstacles yet: every query answers "no
// detour needed" and leaves the path alone; the grid search grows here.
#pragma once

#include "core/math/Vector.h"

class CCharacter;
struct SNavMeshPathQuery;

class CObstacleAvoid {
 public:
  enum EState {
    eState_NoDetour = 0,     // the path stays; steer at the destination
    eState_CostlyEnd = 1,    // the reused detour ends in a cell covered by an obstacle
    eState_NoSolution = 2,   // no way through the free cells
    eState_DetourWritten = 3 // the path was rewritten around obstacles
  };

  struct SObstacleAvoidInput {
    SNavMeshPathQuery* poPath = nullptr;  // the solved path, read and possibly rewritten
    CCharacter* poOwner = nullptr;
    float fRadius = 1.5f;
    float fGoalRadius = 0.0f;
    void reset() { *this = SObstacleAvoidInput(); }
  };

  struct SObstacleAvoidOutput {
    int nState = eState_NoDetour;
    void* pReserved = nullptr;
    float fReserved = 0.0f;
    CVector vecDestination = CVector(0.0f, 0.0f, 0.0f);
    void reset() { *this = SObstacleAvoidOutput(); }
  };

  CObstacleAvoid() {}
  virtual ~CObstacleAvoid() {}

  // The whole query. With a path of two or more points the destination is point 1,
  // otherwise the path's only point (or zero without a path).
  virtual void solve(const SObstacleAvoidInput& input, SObstacleAvoidOutput& output);
};
