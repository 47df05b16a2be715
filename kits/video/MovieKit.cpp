/*
 * Plays movies out of memory: MovieOpen reads the whole file in one drive request, checks each
 * frame record and keeps a table of their offsets, so the later calls only look records up.
 * Playback goes through MovieWait, MovieDoFrame, which fills the registered picture and submits
 * the sound, and MovieNextFrame; MovieShouldSkip and MoviePause work on the same clock. A texture
 * set gets its sizes from MovieGetFrameBuffersInfo before MovieCreateTextures gives it memory, and
 * MovieDrawTextures shows its first plane. Settings, the last error, the call record and the test
 * injections sit in one global object that all movies share.
 */
#include "kits/video/MovieKit.h"

#include "kits/KitPixelView.h"
#include "kits/video/MovieFormat.h"
#include "kits/video/MovieKitHost.h"
#include "sdk/dvd/DVD.h"
#include "sdk/gx/GX.h"
#include "sdk/vi/VI.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

const uint32_t kMovieDefaultIOSize = 1u << 20;
// Measured on the host's steady clock, so the limit holds even when the console's clock does not
// move.
const int kMovieReadTimeoutSeconds = 10;
const size_t kMovieMaxRecordLines = 20000;

// One movie's own state behind SMovie::KitState.
struct SMovieKitState {
  uint8_t* m_pData;       // the whole file
  // The file's true length; the block itself is longer, as it is rounded up to 32 bytes.
  uint32_t m_nDataSize;
  uint32_t* m_anFrameOffsets;  // per frame, where its record starts
  uint32_t m_nSampleRate;
  uint32_t m_nChannels;
  bool m_bSound;          // a track is selected and the output took it
  // Kept per movie, so MovieClose closes the output that was opened even if MovieSetSoundSystem
  // has set another since.
  const SMovieSoundOutput* m_poOutput;
  int32_t m_nVolume;
  // Copied at opening, which is why MovieSetIOSize does not touch movies already open.
  uint32_t m_nIOSize;
  bool m_bBackgroundReading;
  SMovieFrameBuffers* m_poBuffers;
  bool m_bClockStarted;
  OSTime m_nStartTicks;   // when frame m_nAdvanced = 0 was due
  // Not the same as FrameNum: it counts on when the movie wraps to frame 1 and when the program
  // seeks, so timing runs on evenly.
  uint32_t m_nAdvanced;   // frames moved on since the clock started
  bool m_bPaused;
  // Holds a useful time only while m_bPaused is set.
  OSTime m_nPausedAt;
};

// State shared by all movies. m_recordMutex guards m_record alone; the other fields are read and
// written without a lock, in keeping with the rule that the kit is called from one thread.
struct SMovieKitGlobals {
  MovieAllocFn m_pAlloc = nullptr;
  MovieFreeFn m_pFree = nullptr;
  const SMovieSoundOutput* m_poOutput = nullptr;
  uint32_t m_nIOSize = kMovieDefaultIOSize;
  // True from the start, so track 0 plays unless MovieSetSoundTrack leaves it out.
  bool m_bTrackSelected = true;
  char m_szError[256] = "";
  int m_nOpen = 0;
  // While set, MovieGetRealtime reports the two values below instead of working them out from the
  // movie.
  bool m_bReadBufferSet = false;
  uint32_t m_nReadBufferSize = 0;
  uint32_t m_nReadBufferUsed = 0;
  // 0 can mean "no failure" because frame numbers start at 1.
  uint32_t m_nFailFrame = 0;
  bool m_bRefuseTextures = false;
  std::mutex m_recordMutex;
  std::deque<std::string> m_record;
};

SMovieKitGlobals& movieKit() {
  static SMovieKitGlobals globals;
  return globals;
}

void movieRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
void movieRecord(const char* format, ...) {
  // Leaving early spares the formatting when nobody asked for records. A line longer than 511
  // characters is cut by vsnprintf, not refused.
  if (!OSHostRecordsKept()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  SMovieKitGlobals& kit = movieKit();
  std::lock_guard<std::mutex> lock(kit.m_recordMutex);
  // At the limit the oldest line goes, so the record holds the latest 20000 calls in order.
  if (kit.m_record.size() >= kMovieMaxRecordLines) kit.m_record.pop_front();
  kit.m_record.emplace_back(line);
}

void movieError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Overwrites the one error text, cut to 255 characters. It stays until the next error or the next
// successful MovieOpen.
void movieError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(movieKit().m_szError, sizeof movieKit().m_szError, format, args);
  va_end(args);
}

// The host's own heap gives 32-byte aligned blocks, as the drive wants them.
void* movieAlloc(uint32_t bytes) {
  SMovieKitGlobals& kit = movieKit();
  if (kit.m_pAlloc) return kit.m_pAlloc(bytes);
  void* block = nullptr;
  // A request for 0 bytes asks for 1, so that null from here can only mean failure.
  return posix_memalign(&block, 32, bytes > 0 ? bytes : 1) == 0 ? block : nullptr;
}

// Chooses by the allocator pair in force now, not the one that gave the block. The pair must
// therefore stay the same while movies or texture sets still hold memory.
void movieFree(void* block) {
  if (!block) return;
  SMovieKitGlobals& kit = movieKit();
  if (kit.m_pAlloc && kit.m_pFree) kit.m_pFree(block);
  else free(block);
}

// Builds the value byte by byte, lowest first, so it needs no alignment and gives the same result
// on any host. The bytes 00 01 00 00 give 256.
uint32_t movieRead32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

struct SMovieRead {
  DVDFileInfo m_oFile;  // first: the callback gets its address
  std::atomic<int32_t> m_nResult{0};
  std::atomic<bool> m_bDone{false};
};

void movieReadDone(int32_t result, DVDFileInfo* file) {
  SMovieRead* read = reinterpret_cast<SMovieRead*>(file);
  // The result is stored before the done flag, so a reader that sees the flag set also sees the
  // final result. Swapping the two lines would let movieReadFile pick up the initial 0.
  read->m_nResult.store(result);
  read->m_bDone.store(true);
}

// The whole file into kit memory (its length rounded up to 32 bytes, as the drive reads);
// null with the error set.
uint8_t* movieReadFile(const char* path, uint32_t& size) {
  SMovieRead read;
  if (!DVDOpen(path, &read.m_oFile)) {
    movieError("cannot open %s", path);
    return nullptr;
  }
  size = DVDGetLength(&read.m_oFile);
  // A length of 100 becomes 128. A length within 31 of the 32-bit limit would wrap round to 0,
  // which the test for rounded < size below catches.
  const uint32_t rounded = (size + 31u) & ~31u;
  if (size == 0 || rounded < size) {
    movieError("%s is empty", path);
    DVDClose(&read.m_oFile);
    return nullptr;
  }
  uint8_t* data = static_cast<uint8_t*>(movieAlloc(rounded));
  if (!data) {
    movieError("out of memory reading %s", path);
    DVDClose(&read.m_oFile);
    return nullptr;
  }
  // The kit's own heap aligns its blocks, but one set through MovieSetMemory might not, so the
  // address is checked before the drive is asked. In either case the read has not started and the
  // block can be freed at once.
  if (reinterpret_cast<uintptr_t>(data) % 32 != 0 ||
      !DVDReadAsyncPrio(&read.m_oFile, data, static_cast<int32_t>(rounded), 0, movieReadDone, 2)) {
    movieError("the drive refused reading %s", path);
    movieFree(data);
    DVDClose(&read.m_oFile);
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kMovieReadTimeoutSeconds);
  // A yield, not a host one: under the manual clock it lets the clock reach the read's end.
  while (!read.m_bDone.load() && std::chrono::steady_clock::now() < deadline) OSYieldThread();
  // Sampled before the close, so a read that ends only while the file is being closed still counts
  // as timed out. The read object lives on this stack frame and the callback writes into it, so
  // the close must come before any return.
  const bool bDone = read.m_bDone.load();
  DVDClose(&read.m_oFile);
  // The drive reports the bytes it read, so success means the rounded length, not the file's own.
  if (!bDone || read.m_nResult.load() != static_cast<int32_t>(rounded)) {
    // The close above cancelled or waited for a read still under way: the memory is free.
    movieError(bDone ? "reading %s failed" : "reading %s timed out", path);
    movieFree(data);
    return nullptr;
  }
  return data;
}

// Checks the header and every frame record; false with the error set.
bool movieParse(const char* path, SMovie* movie, SMovieKitState* state) {
  const uint8_t* p = state->m_pData;
  const uint32_t size = state->m_nDataSize;
  // The size test comes first: it makes sure that the magic and all the header fields read below
  // lie inside the data.
  if (size < kMovieHeaderSize || memcmp(p, kMovieMagic, sizeof kMovieMagic) != 0) {
    movieError("%s is not a movie", path);
    return false;
  }
  const uint32_t version = movieRead32(p + 4);
  if (version != kMovieVersion) {
    movieError("%s has version %u, this kit plays version %u", path, version, kMovieVersion);
    return false;
  }
  // The fields are stored before they are checked. That does no harm, as MovieOpen throws the
  // movie away when this returns false.
  movie->Width = movieRead32(p + 8);
  movie->Height = movieRead32(p + 12);
  movie->Frames = movieRead32(p + 16);
  movie->FrameRate = movieRead32(p + 20);
  movie->FrameRateDiv = movieRead32(p + 24);
  movie->NumTracks = movieRead32(p + 28);
  state->m_nSampleRate = movieRead32(p + 32);
  state->m_nChannels = movieRead32(p + 36);
  if (movie->Width == 0 || movie->Width > kMovieMaxSide || movie->Height == 0 || movie->Height > kMovieMaxSide) {
    movieError("%s has a size of %u x %u", path, movie->Width, movie->Height);
    return false;
  }
  if (movie->Frames == 0 || movie->Frames > kMovieMaxFrames) {
    movieError("%s has %u frames", path, movie->Frames);
    return false;
  }
  // Both must be non-zero: movieSecondsPerFrame divides by the rate, and a zero divisor would make
  // all frames due at once.
  if (movie->FrameRate == 0 || movie->FrameRateDiv == 0) {
    movieError("%s has a frame rate of %u / %u", path, movie->FrameRate, movie->FrameRateDiv);
    return false;
  }
  // Either there is one track with a channel count and sample rate in range, or no track and both
  // are 0. The frame loop below relies on this, since it multiplies by the channel count.
  const bool bTrack = movie->NumTracks == 1;
  if (movie->NumTracks > 1 ||
      (bTrack && (state->m_nChannels == 0 || state->m_nChannels > kMovieMaxChannels ||
                  state->m_nSampleRate < kMovieMinSampleRate || state->m_nSampleRate > kMovieMaxSampleRate)) ||
      (!bTrack && (state->m_nChannels != 0 || state->m_nSampleRate != 0))) {
    movieError("%s has a bad sound track (%u tracks, %u Hz, %u channels)", path, movie->NumTracks,
               state->m_nSampleRate, state->m_nChannels);
    return false;
  }
  // Freed by movieFreeState, also when a later check fails with the table half filled.
  state->m_anFrameOffsets = static_cast<uint32_t*>(movieAlloc(movie->Frames * sizeof(uint32_t)));
  if (!state->m_anFrameOffsets) {
    movieError("out of memory opening %s", path);
    return false;
  }
  // 64 bits wide, so that adding up sample sizes cannot wrap and slip past the comparisons with
  // the file size.
  uint64_t at = kMovieHeaderSize;
  for (uint32_t i = 0; i < movie->Frames; ++i) {
    // The frame's header must fit before its sample count is read. Whether the samples fit shows
    // in the next round, or after the loop for the last frame.
    if (at + kMovieFrameHeaderSize > size) {
      movieError("%s is cut off in frame %u", path, i + 1);
      return false;
    }
    state->m_anFrameOffsets[i] = static_cast<uint32_t>(at);
    const uint32_t samples = movieRead32(p + at + 4);
    if (samples > kMovieMaxFrameSamples || (!bTrack && samples != 0)) {
      movieError("%s has %u samples in frame %u", path, samples, i + 1);
      return false;
    }
    // Samples are 16 bits each and counted per channel: 800 samples in stereo take 800 * 2 * 2 =
    // 3200 bytes after the frame's header.
    at += kMovieFrameHeaderSize + static_cast<uint64_t>(samples) * state->m_nChannels * 2;
  }
  // The records must end exactly at the end of the file. With this proven, the playing calls read
  // records without checking bounds again.
  if (at != size) {
    movieError(at > size ? "%s is cut off in its last frame" : "%s has data after its last frame", path);
    return false;
  }
  return true;
}

// Frees what the state holds but not the state itself. MovieOpen clears the state first, so
// members not yet filled are null and movieFree passes over them.
void movieFreeState(SMovieKitState* state) {
  movieFree(state->m_anFrameOffsets);
  movieFree(state->m_pData);
}

// Gives null for a null handle, which the public calls test so that they do nothing after a failed
// MovieOpen.
SMovieKitState* kitState(HMOVIE movie) { return movie ? static_cast<SMovieKitState*>(movie->KitState) : nullptr; }

double movieSecondsPerFrame(const SMovie* movie) {
  return static_cast<double>(movie->FrameRateDiv) / static_cast<double>(movie->FrameRate);
}

// When frame number k (counted from the clock's start) is due.
OSTime movieDueTicks(const SMovie* movie, const SMovieKitState* state, uint32_t k) {
  // Worked out from the clock's start each time rather than by adding up single frames, so
  // rounding does not pile up. At a rate of 30000 / 1001, frame 30 is due 30 * 1001 / 30000 =
  // 1.001 seconds after the start.
  return state->m_nStartTicks +
         static_cast<OSTime>(static_cast<double>(k) * movieSecondsPerFrame(movie) * static_cast<double>(OS_TIMER_CLOCK));
}

// The frame's record, for a frame number kept inside 1 .. Frames.
const uint8_t* movieFrameRecord(const SMovie* movie, const SMovieKitState* state) {
  // The program may write any number to FrameNum to seek, so it is limited here before it indexes
  // the offset table. FrameNum itself is left as written.
  uint32_t number = movie->FrameNum;
  if (number < 1) number = 1;
  if (number > movie->Frames) number = movie->Frames;
  return state->m_pData + state->m_anFrameOffsets[number - 1];
}

uint32_t movieRoundUp4(uint32_t value) { return (value + 3u) & ~3u; }

// Byte position of a pixel's alpha-red pair in a tiled RGBA8 picture; its green-blue pair
// is 32 bytes further.
uint32_t movieTiledOffset(uint32_t width, uint32_t x, uint32_t y) {
  // Tiles are 4 x 4 pixels and 64 bytes. In a picture 8 wide, pixel (5, 6) is in tile 1 * 2 + 1 =
  // 3, row 2, column 1, so its pair starts at 3 * 64 + (2 * 4 + 1) * 2 = 210 and its green-blue
  // pair at 242.
  const uint32_t tilesAcross = movieRoundUp4(width) / 4;
  const uint32_t tile = (y / 4) * tilesAcross + x / 4;
  return tile * 64 + ((y % 4) * 4 + x % 4) * 2;
}

// Fills a plane with one ARGB colour, tile by tile: 16 alpha-red pairs, then 16 green-blue pairs.
// Sides rounded up to 4 make Bytes a multiple of 64, so no pixels are left over. A plane without
// memory is passed over.
void movieFillPicture(SMoviePlane& plane, uint32_t colour) {
  uint8_t* bytes = static_cast<uint8_t*>(plane.Buffer);
  if (!bytes) return;
  for (uint32_t tile = 0; tile < plane.Bytes / 64; ++tile) {
    uint8_t* t = bytes + tile * 64;
    for (int i = 0; i < 16; ++i) {
      t[i * 2] = static_cast<uint8_t>(colour >> 24);
      t[i * 2 + 1] = static_cast<uint8_t>(colour >> 16);
      t[32 + i * 2] = static_cast<uint8_t>(colour >> 8);
      t[32 + i * 2 + 1] = static_cast<uint8_t>(colour);
    }
  }
}

// Turns the record's little-endian samples into host order, applies the volume and hands them on.
// The buffer is freed as soon as submit returns, so the output must have finished with the samples
// by then.
void movieSubmitSound(const SMovie* movie, SMovieKitState* state, const uint8_t* record) {
  const uint32_t count = movieRead32(record + 4);
  if (!state->m_bSound || count == 0) return;
  const uint32_t total = count * state->m_nChannels;
  int16_t* samples = static_cast<int16_t*>(movieAlloc(total * sizeof(int16_t)));
  if (!samples) return;  // the frame plays silent
  const uint8_t* in = record + kMovieFrameHeaderSize;
  for (uint32_t i = 0; i < total; ++i) {
    const int16_t value = static_cast<int16_t>(static_cast<uint16_t>(in[i * 2] | in[i * 2 + 1] << 8));
    // A volume of 32768 leaves the sample as it is; 16384 turns -20000 into -10000. With the
    // volume kept to 0 .. 32768 the product fits 32 bits and the result fits 16.
    samples[i] = static_cast<int16_t>(static_cast<int32_t>(value) * state->m_nVolume / 32768);
  }
  state->m_poOutput->submit(samples, count, state->m_nChannels);
  movieFree(samples);
}

}  // namespace

void MovieSetMemory(MovieAllocFn alloc, MovieFreeFn free) {
  movieKit().m_pAlloc = alloc;
  movieKit().m_pFree = free;
}

// Also replaces the allocator pair, even when the output is null, so the rule about blocks still
// held applies here too.
void MovieSetSoundSystem(const SMovieSoundOutput* output, MovieAllocFn alloc, MovieFreeFn free) {
  movieRecord("MovieSetSoundSystem %s", output ? "output" : "none");
  movieKit().m_poOutput = output;
  MovieSetMemory(alloc, free);
}

void MovieSetIOSize(uint32_t bytes) { movieKit().m_nIOSize = bytes; }

// Only track number 0 can be chosen, as a movie has one track at most. A count of 0, a null list
// or a list without 0 selects none.
void MovieSetSoundTrack(uint32_t count, const uint32_t* tracks) {
  bool bTrack = false;
  for (uint32_t i = 0; i < count && tracks; ++i) bTrack = bTrack || tracks[i] == 0;
  movieKit().m_bTrackSelected = bTrack;
}

// Builds the movie in steps and undoes them all on failure. The flags are only recorded and change
// nothing here.
HMOVIE MovieOpen(const char* path, uint32_t flags) {
  movieRecord("MovieOpen %s 0x%x", path ? path : "(null)", flags);
  if (!path) {
    movieError("no file name");
    return nullptr;
  }
  // Leading slashes are dropped because the drive is given a path relative to the disc's root:
  // "/movies/a" is opened as "movies/a".
  const char* discPath = path;
  while (*discPath == '/') ++discPath;
  SMovieKitGlobals& kit = movieKit();
  SMovie* movie = static_cast<SMovie*>(movieAlloc(sizeof(SMovie)));
  SMovieKitState* state = static_cast<SMovieKitState*>(movieAlloc(sizeof(SMovieKitState)));
  if (!movie || !state) {
    // One of the two may have succeeded; movieFree ignores the null one.
    movieFree(movie);
    movieFree(state);
    movieError("out of memory opening %s", path);
    return nullptr;
  }
  memset(movie, 0, sizeof *movie);
  // Needed before the first failure can happen: the clean-up and the clock both rely on null
  // pointers and false flags.
  memset(state, 0, sizeof *state);
  state->m_pData = movieReadFile(discPath, state->m_nDataSize);
  if (!state->m_pData || !movieParse(path, movie, state)) {
    movieFreeState(state);
    movieFree(state);
    movieFree(movie);
    return nullptr;
  }
  movie->KitState = state;
  movie->FrameNum = 1;
  state->m_nVolume = 32768;
  state->m_nIOSize = kit.m_nIOSize;
  state->m_poOutput = kit.m_poOutput;
  // Comes after all checks, so the output is never opened for a movie that then fails. If the
  // output refuses, m_bSound stays false and the movie plays silent.
  if (movie->NumTracks == 1 && kit.m_bTrackSelected && kit.m_poOutput)
    state->m_bSound = kit.m_poOutput->open(state->m_nSampleRate, state->m_nChannels);
  ++kit.m_nOpen;
  kit.m_szError[0] = 0;
  return movie;
}

// Points into the shared buffer, so the text changes with the next error or successful open; copy
// it to keep it.
const char* MovieGetError() { return movieKit().m_szError; }

void MovieClose(HMOVIE movie) {
  SMovieKitState* state = kitState(movie);
  if (!state) return;
  movieRecord("MovieClose");
  // Only when this movie opened the output, so each successful open is matched by one close.
  if (state->m_bSound) state->m_poOutput->close();
  movieFreeState(state);
  movieFree(state);
  movieFree(movie);
  --movieKit().m_nOpen;
}

// The first call that is not paused starts the clock, which makes the current frame due at once
// and the result 0. A null handle gives 1, the same as "not yet".
int MovieWait(HMOVIE movie) {
  SMovieKitState* state = kitState(movie);
  if (!state) return 1;
  if (state->m_bPaused) return 1;
  const OSTime now = OSGetTime();
  if (!state->m_bClockStarted) {
    state->m_bClockStarted = true;
    state->m_nStartTicks = now;
    state->m_nAdvanced = 0;
  }
  return now < movieDueTicks(movie, state, state->m_nAdvanced) ? 1 : 0;
}

void MovieDoFrame(HMOVIE movie) {
  SMovieKitState* state = kitState(movie);
  if (!state) return;
  // The frame's picture is one colour, stored in the first four bytes of its record; the sample
  // count follows.
  const uint8_t* record = movieFrameRecord(movie, state);
  movieRecord("MovieDoFrame %u", movie->FrameNum);
  if (state->m_poBuffers) movieFillPicture(state->m_poBuffers->Planes[0], movieRead32(record));
  movieSubmitSound(movie, state, record);
}

// Steps the position and the clock's count together. After the last frame the number returns to 1
// while m_nAdvanced goes on, so the second run follows without a gap.
void MovieNextFrame(HMOVIE movie) {
  SMovieKitState* state = kitState(movie);
  if (!state) return;
  movie->FrameNum = movie->FrameNum >= movie->Frames ? 1 : movie->FrameNum + 1;
  ++state->m_nAdvanced;
  const uint32_t failFrame = movieKit().m_nFailFrame;
  // Tested after the step: with 5 set, the error appears when moving from frame 4 to 5, not when
  // the program seeks to 5 by writing FrameNum.
  if (failFrame != 0 && movie->FrameNum == failFrame) movie->ReadError = 1;
}

int MovieShouldSkip(HMOVIE movie) {
  SMovieKitState* state = kitState(movie);
  if (!state || !state->m_bClockStarted || state->m_bPaused) return 0;
  // True once the following frame is due as well. At 25 frames a second with m_nAdvanced at 3, the
  // current frame is due at 120 ms and skipping starts at 160 ms.
  return OSGetTime() >= movieDueTicks(movie, state, state->m_nAdvanced + 1) ? 1 : 0;
}

void MoviePause(HMOVIE movie, int pause) {
  SMovieKitState* state = kitState(movie);
  if (!state) return;
  movieRecord("MoviePause %d", pause ? 1 : 0);
  const bool bPause = pause != 0;
  // Repeating the present state must do nothing: a second pause would overwrite m_nPausedAt and
  // lose the time already paused. As an example, pausing at tick 1000 and resuming at 1600 moves
  // the start by 600.
  if (bPause == state->m_bPaused) return;
  state->m_bPaused = bPause;
  // The clock stands still while paused: the frames due afterwards move by the pause.
  if (bPause) state->m_nPausedAt = OSGetTime();
  else if (state->m_bClockStarted) state->m_nStartTicks += OSGetTime() - state->m_nPausedAt;
}

void MovieGetRealtime(HMOVIE movie, SMovieRealtime* realtime, uint32_t frames) {
  SMovieKitState* state = kitState(movie);
  if (!state || !realtime) return;
  SMovieKitGlobals& kit = movieKit();
  realtime->FrameNum = movie->FrameNum;
  if (kit.m_bReadBufferSet) {
    realtime->ReadBufferSize = kit.m_nReadBufferSize;
    realtime->ReadBufferUsed = kit.m_nReadBufferUsed;
    return;
  }
  // Everything after the current frame counts as read ahead, up to the buffer's size.
  const uint32_t at = static_cast<uint32_t>(movieFrameRecord(movie, state) - state->m_pData);
  // Counted from the start of the current record, so that frame's own bytes are included. The
  // record lies inside the data, so the subtraction cannot go below zero.
  const uint32_t ahead = state->m_nDataSize - at;
  realtime->ReadBufferSize = state->m_nIOSize;
  realtime->ReadBufferUsed = ahead < state->m_nIOSize ? ahead : state->m_nIOSize;
}

void MovieControlBackgroundIO(HMOVIE movie, uint32_t control) {
  SMovieKitState* state = kitState(movie);
  if (!state) return;
  movieRecord("MovieControlBackgroundIO %u", control);
  // Values other than 1 and 2 leave the setting as it was.
  if (control == 1) state->m_bBackgroundReading = false;
  if (control == 2) state->m_bBackgroundReading = true;
}

void MovieSetVolume(HMOVIE movie, uint32_t track, int32_t volume) {
  SMovieKitState* state = kitState(movie);
  if (!state) return;
  movieRecord("MovieSetVolume %u %d", track, volume);
  if (track != 0) return;
  // The limits are what keeps the scaling in movieSubmitSound from overflowing. The new volume
  // counts from the next MovieDoFrame.
  state->m_nVolume = volume < 0 ? 0 : (volume > 32768 ? 32768 : volume);
}

// Sets sizes only and leaves each Buffer alone. A 638 x 358 movie gets a first plane of 640 x 360,
// which is 921600 bytes, while Width and Height keep the visible size.
void MovieGetFrameBuffersInfo(HMOVIE movie, SMovieFrameBuffers* buffers) {
  if (!movie || !buffers) return;
  buffers->Width = movie->Width;
  buffers->Height = movie->Height;
  for (int i = 0; i < kMoviePlaneCount; ++i) {
    SMoviePlane& plane = buffers->Planes[i];
    plane.Width = i == 0 ? movieRoundUp4(movie->Width) : 4;
    plane.Height = i == 0 ? movieRoundUp4(movie->Height) : 4;
    plane.Bytes = plane.Width * plane.Height * 4;
  }
}

void MovieRegisterFrameBuffers(HMOVIE movie, SMovieFrameBuffers* buffers) {
  SMovieKitState* state = kitState(movie);
  // Keeps the pointer, not a copy, so the buffers must outlive their use by MovieDoFrame. Null
  // stops the picture but not the sound.
  if (state) state->m_poBuffers = buffers;
}

// Needs the plane sizes filled in and Blocks null: the failure path frees every entry of Blocks,
// including those not reached yet, and a block still held would be lost when overwritten.
bool MovieCreateTextures(SMovieTextureSet* set) {
  if (!set) return false;
  SMovieKitGlobals& kit = movieKit();
  movieRecord("MovieCreateTextures");
  if (kit.m_bRefuseTextures) {
    // Cleared as it is used, so the next call works again.
    kit.m_bRefuseTextures = false;
    return false;
  }
  for (int i = 0; i < kMoviePlaneCount; ++i) {
    SMoviePlane& plane = set->FrameBuffers.Planes[i];
    if (plane.Bytes == 0) {
      MovieFreeTextures(set);
      return false;
    }
    // The 32 extra bytes leave room to move the start up to an aligned address: a block at 0x1008
    // is used from 0x1020. Blocks keeps the address as given, since that is what must be freed.
    set->Blocks[i] = movieAlloc(plane.Bytes + 32);
    if (!set->Blocks[i]) {
      MovieFreeTextures(set);
      return false;
    }
    const uintptr_t address = (reinterpret_cast<uintptr_t>(set->Blocks[i]) + 31u) & ~static_cast<uintptr_t>(31u);
    plane.Buffer = reinterpret_cast<void*>(address);
    // The picture starts as opaque black, so drawing before the first MovieDoFrame shows black and
    // not old memory.
    movieFillPicture(plane, i == 0 ? 0xFF000000u : 0xFFFFFFFFu);
    GXInitTexObj(&set->Textures[i], plane.Buffer, static_cast<uint16_t>(plane.Width),
                 static_cast<uint16_t>(plane.Height), GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
  }
  return true;
}

void MovieFreeTextures(SMovieTextureSet* set) {
  if (!set) return;
  for (int i = 0; i < kMoviePlaneCount; ++i) {
    movieFree(set->Blocks[i]);
    // Cleared so that freeing twice is harmless and movieDrawPicture sees that there is nothing to
    // draw.
    set->Blocks[i] = nullptr;
    set->FrameBuffers.Planes[i].Buffer = nullptr;
  }
}

void MovieWaitForTextures(SMovieTextureSet* set) {
  // The recording graphics processor has finished with a frame when it was presented.
}

namespace {

const GXVtxFmt kMovieVertexFormat = GX_VTXFMT7;

// The frame's picture (plane 0) as one textured quad, in pixels of the configured frame
// buffer, faded by alpha. The kit sets what it needs of the processor and leaves it so: the
// program restores its own states after the call.
void movieDrawPicture(SMovieTextureSet* set, uint32_t width, uint32_t height, float x, float y, float scaleX,
                      float scaleY, float alpha) {
  // Without a configured video mode there is no frame buffer size to lay the pixels out on, so
  // nothing is drawn.
  const GXRenderModeObj* mode = VIHostConfiguredMode();
  if (mode == nullptr || set->FrameBuffers.Planes[0].Buffer == nullptr) return;
  kitSetPixelView(*mode);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(kMovieVertexFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(kMovieVertexFormat, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  // No vertex colours are used: the colour comes from the texture and the fading from a constant
  // register.
  GXSetNumChans(0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetNumIndStages(0);
  GXSetTevDirect(GX_TEVSTAGE0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  // Limited first, because a value outside 0 .. 1 would not fit the 8-bit register. An alpha of
  // 0.5 becomes 127.
  const float clamped = alpha < 0.0f ? 0.0f : (alpha > 1.0f ? 1.0f : alpha);
  GXSetTevColor(GX_TEVREG0, GXColor{255, 255, 255, static_cast<uint8_t>(clamped * 255.0f)});
  // The stage computes d + (1 - c) * a + c * b. Here the colour is the texture's own, and the
  // alpha is the texture's alpha times the register's.
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_A0, GX_CA_ZERO);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  // No depth test and no depth write, so the picture covers what was drawn before it and hides
  // nothing drawn later.
  GXSetZMode(0, GX_ALWAYS, 0);
  GXSetCullMode(GX_CULL_NONE);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetFog(GX_FOG_NONE, 0.0f, 1.0f, 0.0f, 1.0f, GXColor{0, 0, 0, 0});
  GXLoadTexObj(&set->Textures[0], GX_TEXMAP0);
  // The picture fills width x height texels of a plane that may be larger.
  const SMoviePlane& plane = set->FrameBuffers.Planes[0];
  // Stops the texture at the visible edge, so the padding is not shown: 638 of 640 texels gives
  // 0.996875.
  const float s1 = plane.Width > 0 ? static_cast<float>(width) / static_cast<float>(plane.Width) : 1.0f;
  const float t1 = plane.Height > 0 ? static_cast<float>(height) / static_cast<float>(plane.Height) : 1.0f;
  const float x1 = x + static_cast<float>(width) * scaleX, y1 = y + static_cast<float>(height) * scaleY;
  // Each vertex must give its position and then its texture coordinate, as declared above, and
  // exactly four must follow.
  GXBegin(GX_QUADS, kMovieVertexFormat, 4);
  GXPosition3f32(x, y, 0.0f);
  GXTexCoord2f32(0.0f, 0.0f);
  GXPosition3f32(x1, y, 0.0f);
  GXTexCoord2f32(s1, 0.0f);
  GXPosition3f32(x1, y1, 0.0f);
  GXTexCoord2f32(s1, t1);
  GXPosition3f32(x, y1, 0.0f);
  GXTexCoord2f32(0.0f, t1);
  GXEnd();
}

}  // namespace

// The call is recorded even for a null set; the flags are recorded but not otherwise used.
void MovieDrawTextures(SMovieTextureSet* set, uint32_t width, uint32_t height, uint32_t flags, float x, float y,
                       float scaleX, float scaleY, float alpha) {
  movieRecord("MovieDrawTextures %u %u %u %g %g %g %g %g", width, height, flags, x, y, scaleX, scaleY, alpha);
  if (set != nullptr) movieDrawPicture(set, width, height, x, y, scaleX, scaleY, alpha);
}

// Returns a copy made under the lock, so the caller can go through it while new calls are
// recorded.
std::vector<std::string> MovieHostGetCalls() {
  SMovieKitGlobals& kit = movieKit();
  std::lock_guard<std::mutex> lock(kit.m_recordMutex);
  return std::vector<std::string>(kit.m_record.begin(), kit.m_record.end());
}

std::vector<std::string> MovieHostGetCallsStartingWith(const char* prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : MovieHostGetCalls())
    if (line.compare(0, strlen(prefix), prefix) == 0) lines.push_back(line);
  return lines;
}

void MovieHostClearCalls() {
  SMovieKitGlobals& kit = movieKit();
  std::lock_guard<std::mutex> lock(kit.m_recordMutex);
  kit.m_record.clear();
}

// Counts successful opens less closes, so a value above 0 at the end points to a movie that was
// not closed.
int MovieHostGetOpenCount() { return movieKit().m_nOpen; }

void MovieHostSetReadBuffer(uint32_t size, uint32_t used) {
  movieKit().m_bReadBufferSet = true;
  movieKit().m_nReadBufferSize = size;
  movieKit().m_nReadBufferUsed = used;
}

void MovieHostClearReadBuffer() { movieKit().m_bReadBufferSet = false; }
void MovieHostFailReadAtFrame(uint32_t frame) { movieKit().m_nFailFrame = frame; }
void MovieHostRefuseTexturesOnce() { movieKit().m_bRefuseTextures = true; }

uint32_t MovieHostGetPixel(const SMovieTextureSet* set, uint32_t x, uint32_t y) {
  if (!set) return 0;
  const SMoviePlane& plane = set->FrameBuffers.Planes[0];
  // Checks against the visible size, so the padding reads as 0, but the offset below needs the
  // padded plane width.
  if (!plane.Buffer || x >= set->FrameBuffers.Width || y >= set->FrameBuffers.Height) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(plane.Buffer) + movieTiledOffset(plane.Width, x, y);
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[32]) << 8 |
         p[33];
}

// Ends the injections only; the call record, the open count and the kit's settings stay.
void MovieHostReset() {
  MovieHostClearReadBuffer();
  MovieHostFailReadAtFrame(0);
  movieKit().m_bRefuseTextures = false;
}
