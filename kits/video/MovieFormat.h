// The movie file the video kit stand-in plays (little-endian):
//   "VKM1"                     4 bytes
//   version                    32 bits, kMovieVersion
//   width, height              32 bits each, 1 to kMovieMaxSide pixels
//   frame count                32 bits, 1 to kMovieMaxFrames
//   frame rate, rate divisor   32 bits each, not 0 (frames per second = rate / divisor)
//   sound track count          32 bits, 0 or 1
//   sample rate, channels      32 bits each (with a track: 8,000 to 96,000 Hz, 1 to
//                              kMovieMaxChannels; both 0 without one)
//   per frame: colour          32 bits, ARGB: every pixel of the frame
//              sample count    32 bits, samples per channel, at most kMovieMaxFrameSamples
//                              (0 without a track)
//              samples         16-bit signed, channel-interleaved, sample count x channels
// Nothing may follow the last frame. A frame is one colour so that a test can tell from
// any pixel which frame was decoded.
#pragma once

#include <cstdint>

const char kMovieMagic[4] = {'V', 'K', 'M', '1'};
const uint32_t kMovieVersion = 1;
const uint32_t kMovieHeaderSize = 40;
const uint32_t kMovieFrameHeaderSize = 8;
// Frames become graphics-processor textures, which take at most 1024 texels a side.
const uint32_t kMovieMaxSide = 1024;
const uint32_t kMovieMaxFrames = 1u << 20;
const uint32_t kMovieMaxChannels = 8;
const uint32_t kMovieMaxFrameSamples = 48000;
const uint32_t kMovieMinSampleRate = 8000;
const uint32_t kMovieMaxSampleRate = 96000;
