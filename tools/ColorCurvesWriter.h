// Writes colour-curve files and package chunk data: ".ccb" (version, then 16 tables of
// 256 bytes) and ".cchdrb" (version, then 16 tables of 1024 16-bit entries, each high
// byte first). Tables go in the order (in, out) = (0,0), (0,1), ... (3,3).
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>
#include <vector>

// entries: 4096 values (fewer writes a short file).
Bytes writeColorCurveFile(const std::vector<uint8_t>& entries, uint32_t version = 1);
// entries: 16384 values (fewer writes a short file).
Bytes writeColorCurveHDRFile(const std::vector<uint16_t>& entries, uint32_t version = 1);
