/*
 * Splits a movie's interleaved samples into one staging buffer per channel and queues each full
 * set on the sound engine's movie voices. Opening allocates one block for the voices' buffers and
 * the staging, and lends the voices their part. Submitting fills the staging; closing takes the
 * buffers back and frees the block.
 */
#include "platform/sound/MovieSoundOutput.h"

#include "core/Heap.h"
#include "platform/sound/SoundEngine.h"
#include "platform/sound/TheoraSourcePlugin.h"

namespace {

struct SMovieSoundState {
  float* m_poStorage = nullptr;  // every voice's buffers, then the staging buffers
  int m_nChannels = 0;
  int m_nFill = 0;               // samples per channel staged so far
  int m_nDropped = 0;
};

SMovieSoundState s_movieSound;

// The staging lies behind all voice buffers: with 2 channels, channel 1 starts at float (2 *
// kMaxBuffers + 1) * 1024.
float* movieSoundStaging(int channel) {
  const int perVoice = CTheoraVoice::kMaxBuffers * kMovieSoundBufferSamples;
  return s_movieSound.m_poStorage + s_movieSound.m_nChannels * perVoice + channel * kMovieSoundBufferSamples;
}

// The voices must let go of their buffers before the block is freed, or they would go on using
// freed memory. Harmless to repeat: open calls it first, so a refused track also leaves the voices
// without buffers.
void movieSoundRelease() {
  if (gSound)
    for (int c = 0; c < eSpeakerCount; ++c) gSound->setStreamingBuffers(static_cast<ESpeaker>(c), nullptr, 0, 0);
  ourFree(s_movieSound.m_poStorage);
  s_movieSound.m_poStorage = nullptr;
  s_movieSound.m_nChannels = 0;
  s_movieSound.m_nFill = 0;
}

bool movieSoundOpen(uint32_t sampleRate, uint32_t channels) {
  movieSoundRelease();
  // Reset only here, so the count can still be read after the movie has closed.
  s_movieSound.m_nDropped = 0;
  if (!gSound || channels == 0 || channels > eSpeakerCount ||
      sampleRate != static_cast<uint32_t>(gTheoraSourcePluginSampleRate))
    return false;
  const int count = static_cast<int>(channels);
  // The extra buffer per channel is its staging.
  const int floats = count * (CTheoraVoice::kMaxBuffers + 1) * kMovieSoundBufferSamples;
  s_movieSound.m_poStorage = static_cast<float*>(ourMalloc2(floats * static_cast<int>(sizeof(float))));
  if (!s_movieSound.m_poStorage) return false;
  s_movieSound.m_nChannels = count;
  for (int c = 0; c < count; ++c) {
    float* buffers[CTheoraVoice::kMaxBuffers];
    for (int b = 0; b < CTheoraVoice::kMaxBuffers; ++b)
      buffers[b] = s_movieSound.m_poStorage + (c * CTheoraVoice::kMaxBuffers + b) * kMovieSoundBufferSamples;
    gSound->setStreamingBuffers(static_cast<ESpeaker>(c), buffers, CTheoraVoice::kMaxBuffers,
                                kMovieSoundBufferSamples * static_cast<int>(sizeof(float)));
  }
  return true;
}

void movieSoundSubmit(const int16_t* samples, uint32_t count, uint32_t channels) {
  if (!s_movieSound.m_poStorage || static_cast<int>(channels) != s_movieSound.m_nChannels || !gSound) return;
  // A set is queued only when 1024 samples per channel are there: 2500 samples queue two sets and
  // leave 452 staged for the next call. What is still staged at close is not played. Values keep
  // their 16-bit range and are not scaled to 1.0.
  for (uint32_t i = 0; i < count; ++i) {
    for (int c = 0; c < s_movieSound.m_nChannels; ++c)
      movieSoundStaging(c)[s_movieSound.m_nFill] = static_cast<float>(samples[i * channels + c]);
    if (++s_movieSound.m_nFill < kMovieSoundBufferSamples) continue;
    for (int c = 0; c < s_movieSound.m_nChannels; ++c)
      if (!gSound->queueStreamingData(static_cast<ESpeaker>(c), movieSoundStaging(c))) ++s_movieSound.m_nDropped;
    // The staging is refilled from the start at once, so queueStreamingData must be done with the
    // samples when it returns.
    s_movieSound.m_nFill = 0;
  }
}

void movieSoundClose() { movieSoundRelease(); }

}  // namespace

const SMovieSoundOutput gMovieSoundOutput = {movieSoundOpen, movieSoundSubmit, movieSoundClose};

int getMovieSoundDroppedBuffers() { return s_movieSound.m_nDropped; }
