// A path query on the navigation mesh and its answer: the caller fills the ends, the
// terrain mask and mode (in the placement) and the radius, calls CNavMesh::solve, and reads
// the status, the points and the polys. Every call overwrites the results.
#pragma once

#include "core/Array.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Vector.h"
#include "world/NavMesh.h"

enum ESolveStatus {
  eSolveOk = 0,              // the path is valid
  eSolveNoSolution = 1,      // search exhausted, path not buildable, or unknown method
  eSolveNoStart = 2,         // the start is not on the mesh
  eSolveNoGoal = 3,          // the goal is not on the mesh
  eSolveNoStartNoGoal = 4,   // neither is
  eSolveDifferentComponents = 5,
  eSolveTargetUnavailable = 6  // precomputed method: the target is not available
};

const int kNavMaxPathPoints = 64;
const int kNavMaxForbiddenTransitions = 16;

struct SNavForbiddenTransition {
  int m_nFromPart;
  int m_nToPart;
};

struct SNavMeshPathQuery {
  static float defaultDesiredRadius;  // 4.0
  static float defaultMinimumRadius;  // 2.0

  int m_nMethod;  // 0 A* over polys, 1 precomputed next-hop walk
  bool m_bStatusOnly;
  CVector m_vecStart;
  CVector m_vecGoal;
  // Places both ends; its terrain mask and mode are those of the whole search.
  SFindClosestPolyInfo m_oPlacement;
  float m_fDesiredRadius;  // clearance from portal ends and outer edges; 0 for a bare path
  float m_fMinimumRadius;  // kept for the caller
  float m_fMaxDistance;    // precomputed method
  int m_nTargetSlot;       // precomputed method
  SNavForbiddenTransition m_aoForbidden[kNavMaxForbiddenTransitions];  // in the direction of travel
  int m_nForbiddenCount;
  ESolveStatus m_eStatus;
  CVector m_avecPath[kNavMaxPathPoints];
  int m_nPathCount;
  SNavPoly* m_apoPolys[kNavMaxPathPoints];
  int m_nPolyCount;
  CVector m_avecPortals[kNavMaxPathPoints][2];  // between polys i and i + 1, in poly i's edge order
  CVector m_vecProjectedStart;
  CVector m_vecProjectedGoal;

  SNavMeshPathQuery() { setDefaults(); }
  void setDefaults();
  // Straight distances between consecutive points; 0 for fewer than two.
  float computePathLength() const;
};

struct STerminalEdge {
  CVector m_vecStart;
  CVector m_vecEnd;
};

struct STerminalEdgeQuery {
  CBoundingBox3D m_oBox;
  float m_fRadius;
  int m_nTerrainMask;
  bool m_bFlag;  // always false
  Array<STerminalEdge> m_aoEdges;
};

// Relaxation tuning: feet between samples and rounds.
extern float fineStep;
extern int spIterations;
