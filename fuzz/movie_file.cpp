// Movie files of the video kit, from the disc: the header, the frame records and their
// sound. A movie that opens is decoded frame by frame to its end with its sound going out.
#include "fuzz/ScratchFolder.h"
#include "kits/video/MovieKit.h"
#include "sdk/dvd/DVDHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const uint32_t kMovieFuzzFrameLimit = 64;

void writeMovieFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

bool movieFuzzOpen(uint32_t, uint32_t) { return true; }
void movieFuzzSubmit(const int16_t* samples, uint32_t count, uint32_t channels) {
  volatile int32_t sum = 0;
  for (uint32_t i = 0; i < count * channels; ++i) sum = sum + samples[i];
}
void movieFuzzClose() {}
const SMovieSoundOutput kMovieFuzzOutput = {movieFuzzOpen, movieFuzzSubmit, movieFuzzClose};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SScratchFolder s_disc("/tmp/movie_fuzz.");
  writeMovieFuzzFile(s_disc.path + "/m.bik", data, size);
  DVDHostSetRoot(s_disc.path.c_str());
  MovieSetSoundSystem(&kMovieFuzzOutput, nullptr, nullptr);
  const uint32_t track = 0;
  MovieSetSoundTrack(1, &track);
  HMOVIE movie = MovieOpen("/m.bik", 0);
  if (movie) {
    SMovieTextureSet set = {};
    MovieGetFrameBuffersInfo(movie, &set.FrameBuffers);
    if (MovieCreateTextures(&set)) {
      MovieRegisterFrameBuffers(movie, &set.FrameBuffers);
      for (uint32_t i = 0; i < movie->Frames && i < kMovieFuzzFrameLimit; ++i) {
        MovieDoFrame(movie);
        MovieNextFrame(movie);
      }
    }
    MovieClose(movie);
    MovieFreeTextures(&set);
  }
  MovieSetSoundSystem(nullptr, nullptr, nullptr);
  return 0;
}
