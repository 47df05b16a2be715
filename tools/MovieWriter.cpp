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
    const uint32_t count = movie.channels > 0 ? static_cast<uint32_t>(frame.samples.size()) / movie.channels : 0;
    out.put32(count);
    for (uint32_t i = 0; i < count * movie.channels; ++i) out.put16(static_cast<uint16_t>(frame.samples[i]));
  }
  return out.bytes();
}
