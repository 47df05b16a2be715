// Writes the saved record of the disc boss: her phase (int32) and her health (float), then
// the AI character's record (the combat character's enabled byte and the done byte),
// little-endian, no gaps.
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>

struct SSyrelleSkorvaStateDesc {
  int32_t phase = 0;  // -1 to 20 load; anything else is refused
  float health = 1000.0f;
  uint8_t enabled = 1;
  uint8_t done = 0;
  // When set, only this many bytes of the record are written (tests cut it short).
  int truncateTo = -1;
};

Bytes writeSyrelleSkorvaState(const SSyrelleSkorvaStateDesc& desc);
