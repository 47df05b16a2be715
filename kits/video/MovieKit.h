// The video kit stand-in: plays the kit's own movie files (kits/video/MovieFormat.h) from
// the disc, one frame at a time on the console's clock, decodes each frame into frame
// buffers that texture objects show, and hands the sound track to a sound output the
// program supplies. The program calls it as it would call the console's codec; what the
// host adds for tests is in MovieKitHost.h.
//
// Frame numbers count from 1: after opening, the current frame is 1; MovieNextFrame moves
// to the next and from the last back to 1. All calls are for one thread.
#pragma once

#include "sdk/gx/GX.h"

#include <cstdint>

// The movie record: the program reads these fields and may write FrameNum to seek.
struct SMovie {
  uint32_t Width;
  uint32_t Height;
  uint32_t Frames;
  uint32_t FrameNum;
  uint32_t FrameRate;
  uint32_t FrameRateDiv;
  int32_t ReadError;  // non-zero once reading the movie failed
  uint32_t NumTracks;
  void* KitState;     // the kit's own
};
typedef SMovie* HMOVIE;

struct SMovieRealtime {
  uint32_t FrameNum;
  uint32_t ReadBufferSize;  // bytes
  uint32_t ReadBufferUsed;  // bytes
};

// A frame as the kit decodes it: the picture in the first plane (tiled RGBA8, width and
// height rounded up to 4); the other two planes are 4 x 4 and neutral (white), so a blend
// over all three shows the picture.
const int kMoviePlaneCount = 3;
struct SMoviePlane {
  uint32_t Width;
  uint32_t Height;
  uint32_t Bytes;
  void* Buffer;  // 32-byte aligned; null until textures are created
};
struct SMovieFrameBuffers {
  uint32_t Width;
  uint32_t Height;
  SMoviePlane Planes[kMoviePlaneCount];
};
// What the program keeps for drawing: the frame buffers and the texture objects of their
// planes. Cleared by the program before MovieGetFrameBuffersInfo.
struct SMovieTextureSet {
  SMovieFrameBuffers FrameBuffers;
  GXTexObj Textures[kMoviePlaneCount];
  void* Blocks[kMoviePlaneCount];  // what the allocator gave for each plane
};

typedef void* (*MovieAllocFn)(uint32_t bytes);
typedef void (*MovieFreeFn)(void* block);

// Where a movie's sound goes. open is called when a movie with a selected track opens
// (false: the movie plays silent); submit receives every decoded frame's samples in
// order, channel-interleaved, count per channel, already scaled by the track volume;
// close when the movie closes. Calls come from the thread that drives the movie.
struct SMovieSoundOutput {
  bool (*open)(uint32_t sampleRate, uint32_t channels);
  void (*submit)(const int16_t* samples, uint32_t count, uint32_t channels);
  void (*close)();
};

// The allocator for everything the kit holds; until set (or set to null) the kit uses
// the host's own heap.
void MovieSetMemory(MovieAllocFn alloc, MovieFreeFn free);
// The sound output for movies opened from now on; null plays them silent. The allocator
// pair is the same as for MovieSetMemory.
void MovieSetSoundSystem(const SMovieSoundOutput* output, MovieAllocFn alloc, MovieFreeFn free);
// The read buffer size of movies opened from now on.
void MovieSetIOSize(uint32_t bytes);
// The sound tracks to play of movies opened from now on (count 0: none).
void MovieSetSoundTrack(uint32_t count, const uint32_t* tracks);
// Opens a disc file ("/" at the start means the disc's root). Null when the file is
// missing or not a valid movie; MovieGetError says why.
HMOVIE MovieOpen(const char* path, uint32_t flags);
const char* MovieGetError();
void MovieClose(HMOVIE movie);

// Non-zero while it is not yet time to show the current frame (and always while paused).
int MovieWait(HMOVIE movie);
// Decodes the current frame into the registered frame buffers and passes its sound on.
void MovieDoFrame(HMOVIE movie);
// Moves to the next frame (the read error flag is set when reading it fails).
void MovieNextFrame(HMOVIE movie);
// Non-zero when the movie has fallen more than a frame behind its clock.
int MovieShouldSkip(HMOVIE movie);
void MoviePause(HMOVIE movie, int pause);
void MovieGetRealtime(HMOVIE movie, SMovieRealtime* realtime, uint32_t frames);
// 1 suspends background reading, 2 resumes it.
void MovieControlBackgroundIO(HMOVIE movie, uint32_t control);
// 0 (silent) to 32768 (full).
void MovieSetVolume(HMOVIE movie, uint32_t track, int32_t volume);

// Fills in the frame buffers' sizes.
void MovieGetFrameBuffersInfo(HMOVIE movie, SMovieFrameBuffers* buffers);
// The frames are decoded into these from now on.
void MovieRegisterFrameBuffers(HMOVIE movie, SMovieFrameBuffers* buffers);

// The texture routines: memory for the planes and their texture objects; false when the
// memory is not there (nothing is kept then).
bool MovieCreateTextures(SMovieTextureSet* set);
void MovieFreeTextures(SMovieTextureSet* set);
// Waits until the graphics processor no longer reads the frame buffers.
void MovieWaitForTextures(SMovieTextureSet* set);
// Draws the picture of width x height at (x, y) in screen pixels, scaled, with the
// opacity; flags must be 0.
void MovieDrawTextures(SMovieTextureSet* set, uint32_t width, uint32_t height, uint32_t flags, float x, float y,
                       float scaleX, float scaleY, float alpha);
