// The state shared by the voxel grid and the obstacle avoidance manager while one steering
// answer is worked out: the grid and query in use, the search's open list, the path and its
// way points, and the actors gathered around the character. Everything is static: there is
// one grid and one solve at a time, on the main thread.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

class CActorBase;
class CObsAvoidQuery;
class CVoxelGrid;

// The voxel grid is 32 x 32 voxels of one foot.
const int kVoxelGridSide = 32;
const int kVoxelCount = kVoxelGridSide * kVoxelGridSide;
// The height of a character's centre above its position.
inline constexpr CVector kAIDefCharacterCenter(0.0f, 3.0f, 0.0f);
// A point meaning "not set".
inline constexpr CVector vmax(2147483648.0f, 2147483648.0f, 2147483648.0f);

class COABase {
 public:
  // The direction from one voxel to an adjacent one, x right and z forward in the grid's
  // frame; odd values are diagonal steps.
  enum EVoxelNeighbour {
    kNotAdjacent = -1,
    kForward = 0,
    kForwardRight = 1,
    kRight = 2,
    kBackRight = 3,
    kBack = 4,
    kBackLeft = 5,
    kLeft = 6,
    kForwardLeft = 7,
  };
  static const int kNeighbourStepX[8];
  static const int kNeighbourStepZ[8];

  static constexpr int kMaxPathVoxels = 32;
  static constexpr int kMaxActors = 32;

  static CVoxelGrid* sActiveInstance;
  static CObsAvoidQuery* sActiveOAQuery;
  // The search's open list (a binary heap of voxel indices), afterwards the path as a
  // stack. It holds every voxel of the grid, so no search can overflow it.
  static int16_t heapVoxels[kVoxelCount];
  static int16_t numVoxelsOnHeap;
  // The voxel path of the last search, start first.
  static int16_t collPathVoxels[kMaxPathVoxels];
  static int16_t numVoxelsInPath;
  // Way points in the world, each with its position in collPathVoxels.
  static CVector collPathHops[kMaxPathVoxels];
  static int16_t collHopIndexes[kMaxPathVoxels];
  static int16_t numHopsInPath;
  // The actors gathered around the character.
  static CActorBase* collActors[kMaxActors];
  static int16_t numActors;
};
