// Movie files for the video kit stand-in (format in kits/video/MovieFormat.h).
#pragma once

#include "tools/BinaryWriter.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

struct SMovieFrameDesc {
  uint32_t colour;               // ARGB of every pixel
  std::vector<int16_t> samples;  // channel-interleaved; empty without a track
};

struct SMovieDesc {
  uint32_t width = 64;
  uint32_t height = 48;
  uint32_t frameRate = 30;
  uint32_t frameRateDiv = 1;
  uint32_t sampleRate = 0;  // 0: no sound track
  uint32_t channels = 0;
  std::vector<SMovieFrameDesc> frames;
};

// Frames of the colours 0xFF000000 + index + 1, each with samplesPerFrame samples per
// channel when the movie has a track (sample value: frame index * 100 + channel).
SMovieDesc makeMovieDesc(uint32_t frameCount, uint32_t samplesPerFrame = 0, uint32_t channels = 0);
// The file as described; nothing is checked, so tests can write broken ones too.
Bytes writeMovie(const SMovieDesc& movie);
// One line of a readable movie description (the sample disc's "<name>.bik.txt"), the
// keyword and the rest of its words; false when the keyword is unknown or its words do not
// read. Frames carry no sound.
//   size <width> <height> (1 to 1024) | rate <frames per second> |
//   hold <frames> <AARRGGBB> (frames of one colour) |
//   fade <frames> <from AARRGGBB> <to AARRGGBB> (each channel moves evenly, truncated; the
//   last frame is the "to" colour)
bool readMovieDescriptionLine(std::istringstream& words, const std::string& keyword, SMovieDesc& movie);
