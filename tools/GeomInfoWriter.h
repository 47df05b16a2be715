// Writes geom description records (72 bytes, the form physics definition files embed for
// each collision part): kind, offset, size, rotation row by row, ground type, material.
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>

struct SGeomInfoDesc {
  int32_t kind = 1;  // box
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float size[3] = {1.0f, 1.0f, 1.0f};
  float rotation[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  int32_t groundType = 0;
  int32_t material = 0;
};

// Appends one record to out (for writers of files that embed it).
void putGeomInfo(CBinaryWriter& out, const SGeomInfoDesc& desc);
// One record alone.
Bytes writeGeomInfo(const SGeomInfoDesc& desc);
