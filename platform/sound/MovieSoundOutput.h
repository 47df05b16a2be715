// The sound output the video kit plays a movie's sound track through: it cuts the decoded
// samples into buffers per speaker and queues them on the sound engine's movie voices,
// from which the movie audio source (CTheoraSourcePlugin) pulls them on the kit's audio
// thread. Only a track at the source's sample rate with at most eight channels is taken;
// any other plays silent. A buffer that finds its voice full is dropped and counted, so a
// movie never waits for the sound.
#pragma once

#include "kits/video/MovieKit.h"

// Samples per channel in one queued buffer.
const int kMovieSoundBufferSamples = 1024;

extern const SMovieSoundOutput gMovieSoundOutput;

// Buffers dropped since the output was last opened.
int getMovieSoundDroppedBuffers();
