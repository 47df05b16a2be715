// Local obstacle avoidance on a character's navigation-mesh path. A 32 x 32 grid of square
// cells (twice the character's radius wide) is laid around the character: the cells that
// stand on its part of the navigation mesh are walkable, those covered by obstacle actors
// are blocked. When the path's straight segments stay on walkable cells the path stays;
// otherwise an A* search over the grid rewrites it through the free cells.
//
// This is not the world's steering grid (world/ObstacleAvoidance.h), which turns a voxel
// layer toward the walking direction and answers one steering point: this one works on the
// navigation-mesh path itself and may rewrite it. They share only the open list's heap.
//
// Main thread only: the open list, the flood-fill queue and the search nodes are shared by
// every solver, one query at a time.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"

#include <cstdint>

class CActor;
class CCharacter;
class CNavMesh;
struct SNavMeshPathQuery;

class CObstacleAvoid {
 public:
  enum EState {
    eState_NoDetour = 0,     // the path stays; steer at the destination
    eState_CostlyEnd = 1,    // the reused detour ends in a cell covered by an obstacle
    eState_NoSolution = 2,   // no way through the free cells
    eState_DetourWritten = 3 // the path was rewritten around obstacles
  };

  static constexpr int kGridSide = 32;
  static constexpr int kCellCount = kGridSide * kGridSide;
  // Only these cells (in both directions) are searched; the rim gives the flood fill and
  // the blocking of cells next to holes room to work.
  static constexpr int kFirstUsable = 2;
  static constexpr int kLastUsable = 29;
  static constexpr int kMaxObstacles = 200;
  // Cell codes.
  static constexpr uint8_t kCellUnvisited = 0xFF;
  static constexpr uint8_t kCellWalkable = 0xEE;
  static constexpr uint8_t kCellBlocked = 0x88;
  // The search's neighbours in cell index: four sides, then four diagonals.
  static const int kOffset[8];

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

  // Registers for the navigation mesh's run-time changes; the destructor unregisters.
  CObstacleAvoid();
  virtual ~CObstacleAvoid();
  CObstacleAvoid(const CObstacleAvoid&) = delete;
  CObstacleAvoid& operator=(const CObstacleAvoid&) = delete;

  // The whole query. The caller reads the state and, for a detour, follows the rewritten
  // path's points in order. A detour holds at most the path's 64 points: a longer chain of
  // cells is cut there.
  virtual void solve(const SObstacleAvoidInput& input, SObstacleAvoidOutput& output);
  // Places the grid around the point (which then lies in cell 16, 16); a new origin marks
  // every cell unvisited.
  void setup(const CVector& centre);
  // A* from the start cell to the goal cell; answers the output's state (3 when a chain was
  // found, to the goal or to the best cell near it; 2 when none).
  int search(int startColumn, int startRow, int goalColumn, int goalRow, const SObstacleAvoidInput& input,
             SObstacleAvoidOutput& output);
  // For a caller that reuses the last detour: true while it still holds, with its end as
  // the destination; false when the caller must solve again.
  bool getNextDestination(SObstacleAvoidOutput& output);
  // The walkable map (reused while the grid stays put), then the obstacles blocked on it.
  void putObstaclesOnGrid(int startColumn, int startRow);
  // Steps the segment from the cell to the next one it enters, with the point where it
  // crosses into it; false once the segment ends in the cell.
  bool nextVoxelOnLineSeg(int column, int row, const CVector& from, const CVector& to, int& nextColumn,
                          int& nextRow, CVector& crossing) const;
  // The navigation mesh changed at run time: the look-up cache and the walkable map go.
  static void navMeshChangedCallback(void* context);
  // Queues the grid's cells and the last chain as debug shapes for one frame.
  void addDebugToDisplayList() const;

  // ---- Reading the grid ----
  float getCellSize() const { return 2.0f * m_fRadius; }
  const CVector& getCorner() const { return m_vecCorner; }
  uint8_t getCellCode(int column, int row) const { return m_anCode[cellIndex(column, row)]; }
  float getCellCost(int column, int row) const { return m_afCost[cellIndex(column, row)]; }
  float getCellHeight(int column, int row) const { return m_afHeight[cellIndex(column, row)]; }
  CActor* getCellBlocker(int column, int row) const;
  CVector getCellCentre(int column, int row) const;
  // The cell under the point; false when it lies outside the usable cells.
  bool findCell(const CVector& point, int& column, int& row) const;
  int getObstacleCount() const { return m_nObstacleCount; }
  int getCacheEntryCount() const;

  static int cellIndex(int column, int row) { return column + kGridSide * row; }
  static bool isUsable(int column, int row) {
    return column >= kFirstUsable && column <= kLastUsable && row >= kFirstUsable && row <= kLastUsable;
  }

 private:
  struct SObstacle {
    CEntityHandle<CActor> hActor;
    CVector vecPosition;
    CEulerAngles oOrientation;
    bool bCharacter;
  };
  struct SLookup {
    int32_t nWorldColumn;
    int32_t nWorldRow;
    int32_t nComponent;
    float fQueryHeight;
    float fHeight;
    bool bUsed;
    bool bFound;
  };

  // The navigation-mesh height under the cell centre near the given height; false when no
  // polygon of the component lies there.
  bool lookUpHeight(int column, int row, float height, float& found);
  void floodFill(int startColumn, int startRow);
  void blockObstacles();
  void blockObstacle(CActor* actor, int obstacle);
  // Rewrites the path as the chain's cell centres, start first, at most 64 points.
  void writeChain(SNavMeshPathQuery& path) const;
  void forgetWalkableMap();
  void emptyCache();

  float m_fRadius = 1.5f;
  CCharacter* m_poOwner = nullptr;
  int m_nComponent = -1;
  int m_nTerrainMask = 1;
  int m_nOriginColumn = 0;
  int m_nOriginRow = 0;
  bool m_bPlaced = false;
  CVector m_vecCorner = CVector(0.0f, 0.0f, 0.0f);
  float m_fGridHeight = 0.0f;
  // What the saved walkable map was built for.
  bool m_bMapSaved = false;
  int m_nMapColumn = 0;
  int m_nMapRow = 0;
  float m_fMapHeight = 0.0f;
  int m_nMapComponent = -1;
  float m_fMapRadius = 0.0f;
  const CNavMesh* m_poMapMesh = nullptr;

  uint8_t m_anCode[kCellCount];
  uint8_t m_anSavedCode[kCellCount];
  float m_afHeight[kCellCount];
  float m_afSavedHeight[kCellCount];
  float m_afCost[kCellCount];
  int16_t m_anBlocker[kCellCount];  // index into the obstacles, -1 none

  SObstacle m_aoObstacles[kMaxObstacles];
  int m_nObstacleCount = 0;

  SLookup m_aoCache[kCellCount];
  const CNavMesh* m_poCacheMesh = nullptr;
  bool m_bCallbackRegistered = false;

  // The last search: whether one ran, whether it found a chain, and the chain's cells
  // (start first) with its end's cost.
  bool m_bSearched = false;
  bool m_bChainFound = false;
  int m_nGoalCell = -1;
  CVector m_vecGoal = CVector(0.0f, 0.0f, 0.0f);
  int16_t m_anChain[kCellCount];
  int m_nChainCount = 0;
  float m_fChainEndCost = 0.0f;
};
