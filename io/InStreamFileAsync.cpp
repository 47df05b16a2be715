/*
 * Reads an uncompressed file through two half buffers, so that one can be loaded while the other
 * is read. poll finishes and starts the loads, one at a time; peek, read and seek call it.
 * m_nLookahead is the unbroken run of buffered bytes from the position and has to follow every
 * change of position or halves. No loop waits for the disc: before the bytes arrive, peek gives -1
 * and read returns what it has, even 0, so eof is what tells the end.
 */
#include "io/InStreamFileAsync.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "platform/AsyncIO.h"

#include <cstring>

namespace {

// Gives halves of at least 32 bytes, so that a load whose start poll moves back by up to 31 bytes
// still brings a new one.
const int kMinBufferSize = 64;

}  // namespace

CInStreamFileAsync::CInStreamFileAsync()
    : m_nPosition(0), m_nHalfSize(0), m_nMargin(0), m_poOwnedBuffer(nullptr), m_oHalves{}, m_hRead(0),
      m_nTarget(-1), m_nReadStart(0), m_nReadCount(0), m_nLookahead(0) {
  memset(&m_oFile, 0, sizeof m_oFile);
}

CInStreamFileAsync::~CInStreamFileAsync() { close(); }

bool CInStreamFileAsync::open(const SFileInfo& file, int bufferSize, void* buffer, int margin) {
  close();
  if (file.compression != 0 || bufferSize < kMinBufferSize) return false;
  // Only a buffer allocated here is freed by close. A caller's buffer must last until then, since
  // loads write into it.
  if (buffer == nullptr) {
    buffer = m_poOwnedBuffer = ourMalloc2(bufferSize);
    if (buffer == nullptr) GTFO("Out of memory");
  }
  m_nHalfSize = bufferSize / 2;
  m_nMargin = margin;
  unsigned char* bytes = static_cast<unsigned char*>(buffer);
  m_oHalves[0] = {bytes, 0, 0};
  m_oHalves[1] = {bytes + m_nHalfSize, 0, 0};
  m_oFile = file;
  return true;
}

int CInStreamFileAsync::close() {
  // The load goes first because it writes into the buffer freed below.
  if (m_hRead != 0) asyncLoadClose(m_hRead);
  m_hRead = 0;
  m_nTarget = -1;
  ourFree(m_poOwnedBuffer);
  m_poOwnedBuffer = nullptr;
  memset(&m_oFile, 0, sizeof m_oFile);
  m_nPosition = 0;
  m_nHalfSize = 0;
  m_oHalves[0] = m_oHalves[1] = SHalf{nullptr, 0, 0};
  m_nLookahead = 0;
  m_nMargin = 0;
  return 1;
}

int CInStreamFileAsync::getLength() { return ok() ? m_oFile.uncompressedSize : -1; }

int CInStreamFileAsync::eof() {
  if (!ok()) return -1;
  return m_nPosition >= m_oFile.uncompressedSize ? 1 : 0;
}

int CInStreamFileAsync::halfHolding(int position) const {
  for (int i = 0; i < 2; ++i) {
    const SHalf& half = m_oHalves[i];
    if (half.count > 0 && position >= half.start && position < half.start + half.count) return i;
  }
  return -1;
}

void CInStreamFileAsync::computeLookaheadSize() {
  int point = m_nPosition;
  // With position 100 and halves covering 64..127 and 128..191 the point moves to 128, then 192,
  // giving 92.
  for (int half = halfHolding(point); half >= 0; half = halfHolding(point)) {
    point = m_oHalves[half].start + m_oHalves[half].count;
  }
  m_nLookahead = point - m_nPosition;
}

// Worth polling: too little is buffered for what is wanted, or the buffered run has sunk
// below a half (less the margin) while the disc is idle and more file lies ahead.
bool CInStreamFileAsync::shouldPoll(int wanted, int margin) const {
  if (m_nLookahead < wanted) return true;
  return m_nLookahead + margin < m_nHalfSize && m_hRead == 0 &&
         m_nPosition + m_nLookahead < m_oFile.uncompressedSize;
}

void CInStreamFileAsync::poll() {
  if (m_hRead != 0) {
    int status = asyncLoadGetStatus(m_hRead);
    if (status == 1 || status == 2) return;
    if (status != 3) GTFO("Error with async read request from '%s' in '%s'", m_oFile.name, m_oFile.physicalName);
    asyncLoadClose(m_hRead);
    m_hRead = 0;
    // The half gets its range only now, so halfHolding cannot offer bytes still being loaded.
    m_oHalves[m_nTarget].start = m_nReadStart;
    m_oHalves[m_nTarget].count = m_nReadCount;
    m_nTarget = -1;
    computeLookaheadSize();
  }
  if (m_nLookahead >= m_nHalfSize || m_nPosition + m_nLookahead >= m_oFile.uncompressedSize) return;

  int chosen;
  if (m_oHalves[0].count == 0 || m_oHalves[1].count == 0) {
    chosen = m_oHalves[0].count == 0 ? 0 : 1;
  } else if (m_oHalves[0].start + m_oHalves[0].count <= m_nPosition) {
    chosen = 0;
  } else if (m_oHalves[1].start + m_oHalves[1].count <= m_nPosition) {
    chosen = 1;
  } else {
    // Neither half is used up, as after a seek backwards; the one further ahead is given up.
    chosen = m_oHalves[1].start > m_oHalves[0].start ? 1 : 0;
  }
  // Emptied before the load overwrites it; it may have been part of the run, so the lookahead is
  // counted again.
  m_oHalves[chosen].count = 0;
  computeLookaheadSize();

  // Loads start at a multiple of 32: when the run ends at 100 the load starts at 96, so the halves
  // may overlap.
  int start = (m_nPosition + m_nLookahead) & ~31;
  int count = m_oFile.uncompressedSize - start;
  if (count > m_nHalfSize) count = m_nHalfSize;
  m_hRead = asyncLoadBegin(m_oFile, start, count, m_oHalves[chosen].data);
  if (m_hRead == 0) GTFO("Error issuing async read request from '%s' in '%s'", m_oFile.name, m_oFile.physicalName);
  m_nTarget = chosen;
  m_nReadStart = start;
  m_nReadCount = count;
}

int CInStreamFileAsync::peek() {
  if (!ok()) return -2;
  if (m_nPosition >= m_oFile.uncompressedSize) return -1;
  // With nothing wanted, shouldPoll is false while a load is in flight, so an empty run is tested
  // separately to collect it.
  if (m_nLookahead == 0 || shouldPoll(0, 0)) poll();
  int half = halfHolding(m_nPosition);
  if (half < 0) return -1;
  return m_oHalves[half].data[m_nPosition - m_oHalves[half].start];
}

int CInStreamFileAsync::getChar() {
  int c = peek();
  if (c >= 0) {
    ++m_nPosition;
    --m_nLookahead;
  }
  return c;
}

int CInStreamFileAsync::getCharAt(int position) { GTFO("CInStreamFileAsync does not support getCharAt"); }

int CInStreamFileAsync::read(void* buffer, int count) {
  if (!ok()) return -2;
  if (m_nPosition >= m_oFile.uncompressedSize) return -1;
  int left = m_oFile.uncompressedSize - m_nPosition;
  if (count > left) count = left;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  int copied = 0;
  while (copied < count) {
    if (shouldPoll(count - copied, m_nMargin)) poll();
    int half = halfHolding(m_nPosition);
    if (half < 0) break;
    const SHalf& from = m_oHalves[half];
    // A read across the halves takes one turn for each: 10 bytes from position 60, with a half
    // ending at 63, come as 4 and 6.
    int take = from.start + from.count - m_nPosition;
    if (take > count - copied) take = count - copied;
    memcpy(out + copied, from.data + (m_nPosition - from.start), take);
    m_nPosition += take;
    m_nLookahead -= take;
    copied += take;
  }
  return copied;
}

int CInStreamFileAsync::seek(int offset, int origin) {
  if (!ok()) return 0;
  int target = 0;
  if (!computeSeekTarget(offset, origin, m_nPosition, m_oFile.uncompressedSize, target)) return 0;
  if (target > m_oFile.uncompressedSize) return 0;
  m_nPosition = target;
  // Bytes already buffered at the new position stay usable; otherwise the run is 0 and poll starts
  // a load, unless an earlier one is still running.
  computeLookaheadSize();
  poll();
  return 1;
}
