// Writes ".wdf" water files: the magic, two unused ints, the frame count, the frame size,
// the feet per sample unit, then the frames (each size rows of size signed bytes).
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct SWaterFileDesc {
  std::string magic = "WDF2";
  int frameCount = 1;
  int frameSize = 4;
  float scale = 0.1f;
  std::vector<int8_t> samples;  // written as given (a short list writes a short file)
};

Bytes writeWaterFile(const SWaterFileDesc& desc);
// A description whose sample of frame f, row z, column x is (f * 7 + z * 3 + x) mod 50 - 25.
SWaterFileDesc patternWaterFile(int frameCount, int frameSize);
