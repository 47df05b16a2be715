/*
 * Circulates a fixed set of sample buffers between a free list and a queue. queueData fills a free
 * buffer and appends it; consumeData plays from slot 0 and passes each finished buffer to
 * releaseBuffer, which closes the gap and frees it again. setBuffers has to supply the storage
 * first, since with a count of 0 nothing can be queued and the output is silence. The locking
 * methods may nest because the mutex is recursive; reset takes no lock of its own.
 */
#include "platform/sound/TheoraVoice.h"

#include "platform/Thread.h"
#include "platform/sound/SoundEngine.h"

#include <cstring>

void CTheoraVoice::reset() {
  m_nBufferSize = 0;
  m_nBufferCount = 0;
  memset(m_apoFreeBuffers, 0, sizeof(m_apoFreeBuffers));
  memset(m_apoQueuedBuffers, 0, sizeof(m_apoQueuedBuffers));
  m_nReadPosition = 0;
}

void CTheoraVoice::consumeData(int count, float* out) {
  bool bLocked = lockMutex(streamingMutex);
  // A buffer holds this many whole samples; a size that holds none makes the voice silent.
  int nSamplesPerBuffer = m_nBufferSize > 0 ? m_nBufferSize / static_cast<int>(sizeof(float)) : 0;
  // Clamped to the array size, so a stray count cannot index past the lists.
  int nQueued = m_nBufferCount < 0 ? 0 : (m_nBufferCount > kMaxBuffers ? kMaxBuffers : m_nBufferCount);
  const float* poCurrent = nullptr;
  for (int n = 0; n < count; ++n) {
    if (!poCurrent && nQueued > 0 && m_apoQueuedBuffers[0] && nSamplesPerBuffer > 0 &&
        m_nReadPosition < nSamplesPerBuffer) {
      poCurrent = m_apoQueuedBuffers[0] + (m_nReadPosition < 0 ? 0 : m_nReadPosition);
    }
    if (!poCurrent) {
      out[n] = 0.0f;
      continue;
    }
    out[n] = *poCurrent++;
    ++m_nReadPosition;
    // With 4096-byte buffers this holds after sample 1024. The release shifts the next buffer into
    // slot 0, so the pointer is dropped and looked up again for the next sample.
    if (m_nReadPosition >= nSamplesPerBuffer) {
      releaseBuffer(m_apoQueuedBuffers[0]);
      m_nReadPosition = 0;
      poCurrent = nullptr;
      nQueued = m_nBufferCount < 0 ? 0 : (m_nBufferCount > kMaxBuffers ? kMaxBuffers : m_nBufferCount);
    }
  }
  if (bLocked) unlockMutex(streamingMutex);
}

bool CTheoraVoice::releaseBuffer(float* buffer) {
  bool bLocked = lockMutex(streamingMutex);
  int nUsed = m_nBufferCount < 0 ? 0 : (m_nBufferCount > kMaxBuffers ? kMaxBuffers : m_nBufferCount);
  int nFound = -1;
  for (int n = 0; n < nUsed; ++n) {
    // A null argument would match an empty slot here, hence the extra null test below.
    if (m_apoQueuedBuffers[n] == buffer) nFound = n;
  }
  bool bReleased = false;
  if (nFound >= 0 && buffer) {
    // Keeps the queue without gaps and the oldest buffer first: A, B, C without A becomes B, C,
    // null.
    for (int n = nFound; n + 1 < nUsed; ++n) m_apoQueuedBuffers[n] = m_apoQueuedBuffers[n + 1];
    m_apoQueuedBuffers[nUsed - 1] = nullptr;
    bool bAlreadyFree = false;
    for (int n = 0; n < nUsed; ++n) bAlreadyFree = bAlreadyFree || m_apoFreeBuffers[n] == buffer;
    for (int n = 0; n < nUsed && !bAlreadyFree && !bReleased; ++n) {
      if (!m_apoFreeBuffers[n]) {
        m_apoFreeBuffers[n] = buffer;
        bReleased = true;
      }
    }
  }
  if (bLocked) unlockMutex(streamingMutex);
  return bReleased;
}

void CTheoraVoice::setBuffers(float* const* buffers, int count, int bytes) {
  bool bLocked = lockMutex(streamingMutex);
  // Forgets the old buffers without freeing them; their storage stays with whoever supplied it.
  reset();
  if (buffers && count > 0 && bytes > 0) {
    m_nBufferCount = count > kMaxBuffers ? kMaxBuffers : count;
    m_nBufferSize = bytes;
    for (int n = 0; n < m_nBufferCount; ++n) m_apoFreeBuffers[n] = buffers[n];
  }
  if (bLocked) unlockMutex(streamingMutex);
}

bool CTheoraVoice::queueData(const float* samples) {
  bool bLocked = lockMutex(streamingMutex);
  int nUsed = m_nBufferCount < 0 ? 0 : (m_nBufferCount > kMaxBuffers ? kMaxBuffers : m_nBufferCount);
  int nFree = -1;
  int nSlot = -1;
  for (int n = 0; n < nUsed; ++n) {
    if (nFree < 0 && m_apoFreeBuffers[n]) nFree = n;
    // As the queue has no gaps, the first empty slot is the one behind the newest buffer.
    if (nSlot < 0 && !m_apoQueuedBuffers[n]) nSlot = n;
  }
  bool bQueued = false;
  if (nFree >= 0 && nSlot >= 0 && m_nBufferSize > 0) {
    float* poBuffer = m_apoFreeBuffers[nFree];
    m_apoFreeBuffers[nFree] = nullptr;
    // Copies the full buffer size, so samples must hold at least that many bytes.
    memcpy(poBuffer, samples, static_cast<size_t>(m_nBufferSize));
    m_apoQueuedBuffers[nSlot] = poBuffer;
    bQueued = true;
  }
  if (bLocked) unlockMutex(streamingMutex);
  return bQueued;
}
