// Writes the triangle tree record of a room or a collision mesh: version 4, the node
// memory size and leaf count, then the nodes depth first (box, interior flag, children or
// the leaf's vertices and face words). The builder splits the triangles at the median of
// their centres along the longest axis until every leaf holds at most 16 faces over at
// most 32 vertices. All numbers little-endian.
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>
#include <vector>

struct SBvtTriDesc {
  float corners[3][3];
  uint32_t flags = 0x3F;  // edge and corner flags, bits 0 to 5
  int part = 0;           // the room's collision part, 0 to 2047
};

struct SBvtTreeDesc {
  std::vector<SBvtTriDesc> tris;
  int maxFacesPerLeaf = 16;
  int memorySizeOverride = -1;  // written in place of the computed size when 0 or more
  int leafCountOverride = -1;   // written in place of the computed count when 0 or more
};

// The face word of corners c0, c1, c2 with the flags and the part.
uint32_t bvtFaceWord(int c0, int c1, int c2, uint32_t flags, int part);
// The record; no triangles give the 8-byte empty record.
Bytes writeBoundingVolumeTree(const SBvtTreeDesc& desc);
// The node memory size the record states for the triangles (36 per node, 20 + 12 V + 4 F
// per leaf) and its leaf count.
void measureBoundingVolumeTree(const SBvtTreeDesc& desc, int* memorySize, int* leafCount);
