// Writes ".subb" subtitle sets: the version, the asset build dependency list, the count,
// then per subtitle its 13 texts (each zero-terminated and padded to a multiple of 4
// bytes) and its start and end times. All numbers little-endian.
#pragma once
#include "tools/BinaryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct SSubtitleDesc {
  std::vector<std::string> texts;  // by language number; missing ones are written empty
  float start = 0.0f, end = 0.0f;
};

struct SSubtitleSetDesc {
  int version = 3;
  std::vector<std::string> dependencies;
  std::vector<SSubtitleDesc> subtitles;
  int64_t countOverride = -1;  // its low 32 bits written in place of the number of subtitles when 0 or more
};

Bytes writeSubtitleSet(const SSubtitleSetDesc& desc);
