/*
 * Storage for the static search state: both pointers start null and the counts at zero.
 */
#include "world/OABase.h"

// Indexed by EVoxelNeighbour together with the Z table: kBackRight, 3, steps by (1, -1).
const int COABase::kNeighbourStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int COABase::kNeighbourStepZ[8] = {1, 1, 0, -1, -1, -1, 0, 1};

CVoxelGrid* COABase::sActiveInstance = nullptr;
CObsAvoidQuery* COABase::sActiveOAQuery = nullptr;
int16_t COABase::heapVoxels[kVoxelCount];
int16_t COABase::numVoxelsOnHeap = 0;
int16_t COABase::collPathVoxels[kMaxPathVoxels];
int16_t COABase::numVoxelsInPath = 0;
CVector COABase::collPathHops[kMaxPathVoxels];
int16_t COABase::collHopIndexes[kMaxPathVoxels];
int16_t COABase::numHopsInPath = 0;
CActorBase* COABase::collActors[kMaxActors];
int16_t COABase::numActors = 0;
