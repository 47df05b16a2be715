// Writes ".tex" texture files: the version, the asset build dependency list (16 bytes,
// then per dependency a name, its zero and 16 bytes, then a zero byte and zeros up to a
// multiple of 4), the 28-byte format record (type, width, height, transparency, further
// mip levels, a float and a word, little-endian) and the payload as given.
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct STextureFileDesc {
  uint32_t version = 7;
  std::vector<std::string> dependencies;
  int type = 17;
  int width = 8;
  int height = 8;
  int transparency = 0;
  int mipCount = 0;
  float carriedFloat = 0.0f;
  uint32_t carriedWord = 0;
  Bytes payload;
};

Bytes writeTextureFile(const STextureFileDesc& desc);

// The payload the loader or the back end reads for the description's type, size and mip
// levels (0 for a type without a payload), as the file must store it.
int64_t textureFilePayloadBytes(int type, int width, int height, int mipCount);

// A description with a payload of that length whose bytes are 0, 1, 2, ... (mod 251).
STextureFileDesc patternTextureFile(int type, int width, int height, int mipCount);
