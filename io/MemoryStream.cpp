/*
 * Reads from and writes to plain memory through the common stream interfaces. The reader holds a
 * pointer, a size and a position, with a flag saying whether close frees the buffer. The writer
 * tracks a capacity, a position and the furthest byte written, and either stays within a caller's
 * buffer or reallocates its own as writes pass the capacity. A finished writer can pass its buffer
 * and the duty to free it to a reader, and a helper loads any stream with a known length into one
 * block.
 */
#include "io/MemoryStream.h"

#include "core/Heap.h"

#include <climits>
#include <cstring>

// CInStreamMemory ----------------------------------------------------------------------------

CInStreamMemory::CInStreamMemory() : m_poBuffer(nullptr), m_nSize(0), m_nPosition(0), m_bOwned(false) {}

CInStreamMemory::CInStreamMemory(const void* buffer, int size) : CInStreamMemory() { open(buffer, size); }

CInStreamMemory::~CInStreamMemory() { close(); }

// A null buffer leaves the stream closed. A valid buffer with a size of zero or less is open but
// already at its end.
int CInStreamMemory::open(const void* buffer, int size) {
  close();
  m_poBuffer = static_cast<const unsigned char*>(buffer);
  m_nSize = buffer && size > 0 ? size : 0;
  return 1;
}

int CInStreamMemory::attach(void* buffer, int size) {
  open(buffer, size);
  // Set after open, because open runs close, which frees any buffer owned before and clears the
  // flag. The new buffer must therefore not be the one already attached.
  m_bOwned = true;
  return 1;
}

int CInStreamMemory::close() {
  if (m_bOwned) ourFree(const_cast<unsigned char*>(m_poBuffer));
  m_poBuffer = nullptr;
  m_nSize = 0;
  m_nPosition = 0;
  m_bOwned = false;
  return 1;
}

int CInStreamMemory::getCharAt(int position) {
  if (position < 0 || position >= m_nSize) return -1;
  if (!m_poBuffer) return -2;
  return m_poBuffer[position];
}

int CInStreamMemory::getChar() {
  int c = getCharAt(m_nPosition);
  if (c >= 0) ++m_nPosition;
  return c;
}

int CInStreamMemory::peek() { return getCharAt(m_nPosition); }

// Only steps the position back; c is range-checked but not compared with the byte in the buffer.
int CInStreamMemory::ungetChar(int c) {
  if (c < 0 || c > 255 || !m_poBuffer || m_nPosition == 0) return 0;
  --m_nPosition;
  return 1;
}

// Gives what is left when less than count remains: with size 10 and position 7, a request for 8
// returns 3 and the next call returns -1. The end is tested before the count, so a zero count at
// the end also gives -1.
int CInStreamMemory::read(void* buffer, int count) {
  if (!m_poBuffer) return -2;
  if (m_nPosition >= m_nSize) return -1;
  if (count <= 0) return 0;
  if (!buffer) return -2;
  int available = m_nSize - m_nPosition;
  if (count > available) count = available;
  std::memcpy(buffer, m_poBuffer + m_nPosition, count);
  m_nPosition += count;
  return count;
}

int CInStreamMemory::seek(int offset, int origin) {
  if (!m_poBuffer) return -2;
  int target;
  if (!computeSeekTarget(offset, origin, m_nPosition, m_nSize, target) || target > m_nSize) return 0;
  m_nPosition = target;
  return 1;
}

int CInStreamMemory::tell() { return m_poBuffer ? m_nPosition : -1; }
int CInStreamMemory::getLength() { return m_poBuffer ? m_nSize : -1; }
int CInStreamMemory::ok() { return m_poBuffer != nullptr; }
int CInStreamMemory::eof() { return m_poBuffer ? m_nPosition >= m_nSize : -1; }

// Asks for the rest repeatedly, since a read may return fewer bytes than wanted. The source must
// stand at its start: from a later position the total falls short of getLength and the result is
// -1. A stream of length 0 succeeds with a block holding just the zero byte.
int readWholeStream(CInStream& source, char*& buffer, int& length) {
  buffer = nullptr;
  length = source.getLength();
  // INT_MAX is refused because the extra byte for the terminator would overflow the size.
  if (length < 0 || length == INT_MAX) return -1;
  char* block = static_cast<char*>(ourMalloc2(length + 1));
  if (!block) return 0;
  int total = 0;
  while (total < length) {
    int got = source.read(block + total, length - total);
    if (got <= 0) break;
    total += got;
  }
  if (total != length) {
    ourFree(block);
    return -1;
  }
  block[length] = 0;
  buffer = block;
  return 1;
}

// COutStreamMemory ---------------------------------------------------------------------------

namespace {
const int kMinGrowth = 16384;
const int kMaxGrowth = 1048576;
}  // namespace

COutStreamMemory::COutStreamMemory()
    : m_poBuffer(nullptr), m_nCapacity(0), m_nPosition(0), m_nLength(0), m_bGrowable(true) {}

COutStreamMemory::COutStreamMemory(void* buffer, int capacity) : COutStreamMemory() { open(buffer, capacity); }

COutStreamMemory::~COutStreamMemory() { close(); }

int COutStreamMemory::open(void* buffer, int capacity) {
  close();
  m_poBuffer = static_cast<char*>(buffer);
  m_nCapacity = buffer && capacity > 0 ? capacity : 0;
  // Comes after close, which sets the flag to true. The flag also marks ownership: close frees the
  // buffer only while it is true.
  m_bGrowable = false;
  return 1;
}

int COutStreamMemory::close() {
  if (m_bGrowable) ourFree(m_poBuffer);
  m_poBuffer = nullptr;
  m_nCapacity = 0;
  m_nPosition = 0;
  m_nLength = 0;
  m_bGrowable = true;
  return 0;
}

// Keeps the bytes written; the new room (up to the position after a seek past the end
// included) is zeroed so nothing stale can be read back.
bool COutStreamMemory::grow(int capacity) {
  // The members change only once the new block is there, so a failed grow leaves position, length
  // and capacity as they were.
  char* grown = static_cast<char*>(ourRealloc2(m_poBuffer, capacity));
  if (!grown) return false;
  std::memset(grown + m_nCapacity, 0, capacity - m_nCapacity);
  m_poBuffer = grown;
  m_nCapacity = capacity;
  return true;
}

int COutStreamMemory::putChar(unsigned char c) {
  if (m_nPosition >= m_nCapacity) {
    if (!m_bGrowable) return -1;
    // Room is added beyond the position, which a seek may have put past the capacity. An empty
    // stream gets 16384 bytes; when those are full, 24576 more make 40960. The sums use 64 bits so
    // that the INT_MAX test sees the true value.
    long long extra = static_cast<long long>(m_nCapacity) * 3 / 2;
    if (extra < kMinGrowth) extra = kMinGrowth;
    if (extra > kMaxGrowth) extra = kMaxGrowth;
    long long capacity = m_nPosition + extra;
    if (capacity > INT_MAX || !grow(static_cast<int>(capacity))) return -2;
  }
  m_poBuffer[m_nPosition++] = static_cast<char>(c);
  // The length is the furthest byte written, so overwriting after a seek back does not shorten the
  // data.
  if (m_nPosition > m_nLength) m_nLength = m_nPosition;
  return 0;
}

int COutStreamMemory::write(const void* data, int count) {
  if (count <= 0) return 0;
  if (!data) return -2;
  // The difference is negative after a seek past the capacity, which also leads to growth. With
  // capacity 40960, position 40000 and count 2000, the candidates are 58384 and 61440, and the
  // larger is taken.
  if (count > m_nCapacity - m_nPosition) {
    if (m_bGrowable) {
      // At least half the present capacity more, so that a stream written in many small
      // pieces is copied a bounded number of times per byte.
      long long capacity = static_cast<long long>(m_nPosition) + count + kMinGrowth;
      long long geometric = static_cast<long long>(m_nCapacity) + m_nCapacity / 2;
      if (capacity < geometric) capacity = geometric;
      if (capacity > INT_MAX || !grow(static_cast<int>(capacity))) return -2;
    } else {
      // A fixed buffer takes what fits: capacity 100, position 90 and count 20 write 10 bytes, and
      // the next write answers -1.
      if (m_nPosition >= m_nCapacity) return -1;
      count = m_nCapacity - m_nPosition;
    }
  }
  std::memcpy(m_poBuffer + m_nPosition, data, count);
  m_nPosition += count;
  if (m_nPosition > m_nLength) m_nLength = m_nPosition;
  return count;
}

// A growable stream may go past its capacity; no memory is taken until something is written there.
// The length does not change here.
int COutStreamMemory::seek(int offset, int origin) {
  int target;
  if (!computeSeekTarget(offset, origin, m_nPosition, m_nCapacity, target)) return 0;
  if (target > m_nCapacity && !m_bGrowable) return 0;
  m_nPosition = target;
  return 1;
}

void COutStreamMemory::detachToInStreamMemory(CInStreamMemory& input) {
  // Pointer, length and ownership are saved first because close resets all three.
  char* buffer = m_poBuffer;
  int length = m_nLength;
  bool bOwned = m_bGrowable;
  m_bGrowable = false;  // close must not free what is handed over
  close();
  if (!buffer)
    input.close();
  else if (bOwned)
    input.attach(buffer, length);
  else
    input.open(buffer, length);  // a caller's buffer stays the caller's
}
