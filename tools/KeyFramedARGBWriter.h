// Writes the binary form of a colour track, as effect files carry it.
#pragma once
#include "tools/BinaryWriter.h"

#include <array>
#include <vector>

struct SKeyFramedARGBWriterDesc {
  int version = 1;
  int type = 1;
  int keyCount = -1;  // -1: the number of keys
  std::vector<std::array<float, 5>> keys;  // time, alpha, red, green, blue
};

Bytes writeKeyFramedARGB(const SKeyFramedARGBWriterDesc& track);
