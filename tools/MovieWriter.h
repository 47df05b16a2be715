// Movie files for the video kit stand-in (format in kits/video/MovieFormat.h).
#pragma once

#include "tools/BinaryWriter.h"

#include <cstdint>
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
