// One speaker's queue of movie sample buffers, pulled by the movie audio source on the
// kit's audio thread. Plain data: every buffer in the queue has the voice's buffer size,
// and the first queued buffer is the one read from. All access is under the engine's
// streaming mutex (a recursive one).
#pragma once

#include <cstdint>

class CTheoraVoice {
 public:
  static constexpr int kMaxBuffers = 10;

  // Every field 0 or null.
  void reset();
  // Writes count samples to out: queued samples in order, 0.0 once the queue is empty. A
  // buffer is released once all its samples were read.
  void consumeData(int count, float* out);
  // Moves a queued buffer to the free list; false when it is not queued, is already free
  // or the free list is full.
  bool releaseBuffer(float* buffer);
  // The feeding side: gives the voice count buffers of bytes each (null storage: none),
  // all free, the queue empty.
  void setBuffers(float* const* buffers, int count, int bytes);
  // Copies one buffer's worth of samples into a free buffer and queues it after the
  // others; false when no buffer is free.
  bool queueData(const float* samples);

  int32_t m_nBufferSize;   // bytes
  int32_t m_nBufferCount;  // entries of each list in use
  float* m_apoFreeBuffers[kMaxBuffers];
  float* m_apoQueuedBuffers[kMaxBuffers];
  int32_t m_nReadPosition;  // the next sample of the first queued buffer
};
