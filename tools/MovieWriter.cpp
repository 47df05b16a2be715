/*
 * Produces movie files from a description in memory: a header, then each frame as one colour and
 * its sound samples. The description is filled with numbered frames or line by line from text,
 * where hold and fade lines append, so line order is playback order.
 */
#include "tools/MovieWriter.h"

#include "kits/video/MovieFormat.h"

SMovieDesc makeMovieDesc(uint32_t frameCount, uint32_t samplesPerFrame, uint32_t channels) {
  SMovieDesc movie;
  if (channels > 0) {
    movie.sampleRate = 44100;
    movie.channels = channels;
  }
  for (uint32_t i = 0; i < frameCount; ++i) {
    SMovieFrameDesc frame;
    // Adding the index keeps colours distinct past one byte: frame 255 gets 0xFF000100.
    frame.colour = 0xFF000000u + i + 1;
    for (uint32_t s = 0; s < samplesPerFrame && channels > 0; ++s)
      for (uint32_t c = 0; c < channels; ++c) frame.samples.push_back(static_cast<int16_t>(i * 100 + c));
    movie.frames.push_back(frame);
  }
  return movie;
}

Bytes writeMovie(const SMovieDesc& movie) {
  CBinaryWriter out;
  out.putBytes(kMovieMagic, sizeof kMovieMagic);
  out.put32(kMovieVersion);
  out.put32(movie.width);
  out.put32(movie.height);
  out.put32(static_cast<uint32_t>(movie.frames.size()));
  out.put32(movie.frameRate);
  out.put32(movie.frameRateDiv);
  out.put32(movie.channels > 0 ? 1 : 0);
  out.put32(movie.sampleRate);
  out.put32(movie.channels);
  for (const SMovieFrameDesc& frame : movie.frames) {
    out.put32(frame.colour);
    // Counts samples per channel and drops an incomplete last group: five samples on two channels
    // give 2, and four are written. Without channels the count is 0, which also avoids dividing by
    // zero.
    const uint32_t count = movie.channels > 0 ? static_cast<uint32_t>(frame.samples.size()) / movie.channels : 0;
    out.put32(count);
    for (uint32_t i = 0; i < count * movie.channels; ++i) out.put16(static_cast<uint16_t>(frame.samples[i]));
  }
  return out.bytes();
}

namespace {

uint32_t blendMovieColour(uint32_t from, uint32_t to, int step, int steps) {
  uint32_t colour = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((from >> shift) & 0xFF), b = static_cast<int>((to >> shift) & 0xFF);
    // Signed arithmetic lets a channel fall as well as rise: one step of four gives 63 from 0 to
    // 255 and 192 from 255 to 0. The caller ensures steps is positive.
    colour |= static_cast<uint32_t>(a + (b - a) * step / steps) << shift;
  }
  return colour;
}

}  // namespace

bool readMovieDescriptionLine(std::istringstream& words, const std::string& keyword, SMovieDesc& movie) {
  if (keyword == "size")
    return words >> movie.width >> movie.height && movie.width > 0 && movie.height > 0 && movie.width <= 1024 &&
           movie.height <= 1024;
  if (keyword == "rate") return words >> movie.frameRate && movie.frameRate > 0;
  int frames = 0;
  uint32_t from = 0, to = 0;
  if (keyword == "hold") {
    // The frame count must be read before std::hex, which stays set on the stream.
    if (!(words >> frames >> std::hex >> from) || frames <= 0) return false;
    for (int i = 0; i < frames; ++i) movie.frames.push_back({from, {}});
    return true;
  }
  if (keyword == "fade") {
    if (!(words >> frames >> std::hex >> from >> to) || frames <= 0) return false;
    // Starting at 1 means the first frame has already left the starting colour.
    for (int i = 1; i <= frames; ++i) movie.frames.push_back({blendMovieColour(from, to, i, frames), {}});
    return true;
  }
  return false;
}
