// Writes the saved record of a line trap (before its actor's record, which is empty for
// the game's actors): the state word and the starting position's three floats,
// little-endian, no gaps, as the props write their fields.
#pragma once
#include "tools/BinaryWriter.h"

#include <array>
#include <cstdint>

struct SLineTrapStateDesc {
  int32_t state = 0;  // 0 idle, 1 winding up, 2 in flight, 3 spent
  std::array<float, 3> originalPos = {{0, 0, 0}};
};

Bytes writeLineTrapState(const SLineTrapStateDesc& desc);
