// The voxel grid of local obstacle avoidance: one layer of 32 x 32 voxels of one foot, laid
// on the ground ahead of a character, turned to face its way and tilted to follow the
// floor. Obstacles are drawn into it as occupied voxels (actors' footprints by the manager,
// walls as the trace of steep triangles); an A* search over the voxels finds a detour whose
// turns become way points, and sphere sweeps check that the character can pass them.
//
// In the grid's frame voxel (x, z) has its centre at (x - 15.5, 0, z - 15.5), index
// x + 32 z; the grid covers -16 to 16 in x and z and its y is ignored when finding a point's
// voxel. Marks and search states are stamps, so nothing is cleared between set-ups or
// searches: a mark counts only while its stamp equals the generation of the last set-up.
// Main thread only, one solve at a time (the path arrays live in COABase).
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"
#include "world/OABase.h"

#include <cstdint>

class CActorBase;
struct SCollisionTri;

class CVoxelGrid {
 public:
  struct SVoxel {
    uint16_t nObstacleStamp;
    uint16_t nSearchStamp;  // the open stamp while open, the closed stamp once closed
    int16_t nParent;  // -1 none
    int16_t nHeapSlot;  // -1 off the open list
    float fOccupancy;  // 0 free, 1 blocked
    float fEstimate;
    float fCostSoFar;
    float fHeuristic;
  };
  // Result codes of the steering solve.
  static constexpr int32_t kResultActorsBlock = static_cast<int32_t>(0xA0000000u);
  static constexpr int32_t kResultSubstitute = static_cast<int32_t>(0xC0000000u);
  // Bounds of one solve.
  static constexpr int kMaxAttempts = 5;
  static constexpr int kMaxWorldSweeps = 16;
  static constexpr float kSweepRadius = 1.5f;

  CVoxelGrid() { reset(); }

  // Both transforms to the identity, every voxel and stamp to its start, and the shared
  // path, way point and actor arrays emptied.
  void reset();
  // A fresh set-up: every earlier mark goes stale; the frame is placed at the origin with
  // the heading and the pitch (held to +-pi/4) given, then banked to the floor found under
  // two probes just ahead of the character.
  void setup(const CVector& origin, const CEulerAngles& angles);

  CVector w2b(const CVector& point) const { return point * m_oWorldToGrid; }
  CVector b2w(const CVector& point) const { return point * m_oGridToWorld; }
  CVector getVoxelPosInGridFrame(short voxel) const;
  CVector getVoxelPosInWorldFrame(short voxel) const { return b2w(getVoxelPosInGridFrame(voxel)); }
  // The voxel under a world point, -1 outside the grid (or for a point that is no number).
  short getVoxelForPoint(const CVector& point) const;
  // The point moved onto the grid's area (x and z held to +-15.95 in the grid's frame).
  CVector projectPointOnGrid(const CVector& point) const;
  // The voxel's occupancy, 0 when its mark is stale or the index is outside the grid.
  float getZCostOfVoxel(short voxel) const;
  bool isValidIndexInGrid(short voxel) const { return voxel >= 0 && voxel < kVoxelCount; }
  bool isValidVoxelRelation(COABase::EVoxelNeighbour relation) const { return relation >= 0 && relation <= 7; }
  // The direction from the first voxel to the second, kNotAdjacent unless they touch.
  COABase::EVoxelNeighbour getNeighbouringRelation(short from, short to) const;

  // Marks a steep triangle (normal y within +-0.1) as a wall: samples one foot apart along
  // its longest edge in x-z, from a foot before its first end, each marking its voxel and
  // the eight around it. False, marking nothing, for a triangle that is not steep.
  bool insert(const SCollisionTri& tri);
  // The actor's footprint on the grid's plane: the convex hull in x-z of its bounding box
  // grown by 1.25 feet (and pushed ahead when it moves), clockwise, at most maxCount points
  // and then the first one again. Returns the count with the repeat; 0 when the actor's
  // box or placement is not finite. The array must hold maxCount + 1 points.
  int computeConvexHull(CActorBase* actor, CVector* hull, int maxCount);
  // A* from the start voxel to the target; on success the path (at most 32 voxels, start
  // first) is in COABase::collPathVoxels.
  bool solve(short start, short target);
  // The voxel itself when free; else, when the active query seeks its goal, the freest
  // voxel on the straight line from its start toward its goal within 24 feet (the farthest
  // among equals; with stopEarly the walk ends where the cost rises); -1 when the query
  // does not seek its goal.
  short findSafeVoxelAlongPath(short voxel, bool stopEarly);
  // The steering answer for the active query: the point to steer toward (written to the
  // argument) and the result code: 0, kResultSubstitute when another voxel than the goal's
  // was the target, or, when no way was found, the failed bit with the actors' codes and
  // the start as the point.
  int solve(CVector& point);
  int mapActorToPFQueryResult(const CActorBase* actor) const { return kResultActorsBlock; }

  const SVoxel& getVoxel(short voxel) const { return m_aoVoxels[voxel]; }
  uint16_t getObstacleGeneration() const { return m_nObstacleGeneration; }
  const CEulerAngles& getOrientation() const { return m_oOrientation; }
  // Marks the voxel occupied for the current set-up; nothing outside the grid.
  void markVoxel(int x, int z);

 private:
  void buildTransforms(const CVector& origin);
  bool findFloorUnder(CVector& point) const;
  void advanceSearchStamps();
  // The open list.
  void heapPush(short voxel);
  short heapPop();
  void heapMoveUp(int slot);
  void heapMoveDown(int slot);
  bool heapBefore(short a, short b) const;
  void heapPlace(int slot, short voxel);
  // The open list's order, for the shared slot heap.
  struct SOrder {
    CVoxelGrid* grid;
    bool before(short a, short b) const { return grid->heapBefore(a, b); }
    void place(int slot, short voxel) { grid->heapPlace(slot, voxel); }
  };
  bool isOpen(short voxel) const;
  void storePath(short target);
  // The way points of the path just found; returns the widest one (-1 with fewer than two).
  int placeWayPoints();
  // A sphere sweep of the character from one centre to another: 1 an actor, 2 the world
  // (its triangle marked as a wall), 0 clear.
  int sweepCharacter(const CVector& from, const CVector& to, bool withActors, int* worldSweeps);
  bool shortcutWayPoints(int widest, int* worldSweeps);
  bool verifyWayPoints(int* worldSweeps);

  CXForm m_oWorldToGrid;
  CXForm m_oGridToWorld;
  CEulerAngles m_oOrientation;
  SVoxel m_aoVoxels[kVoxelCount];
  uint16_t m_nObstacleGeneration;
  uint16_t m_nOpenStamp;  // 1 to 0x7FFF
  uint16_t m_nClosedStamp;  // 0x8000 to 0xFFFF
};
