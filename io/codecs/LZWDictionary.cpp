/*
 * Keeps the LZW strings as entries linked to their prefixes, and turns codes into bits and back.
 * The encoder goes down the child links to extend a string; expansion goes up the prefix links,
 * which yields the bytes last to first, so they are spelled backwards into a buffer. A code's bit
 * count depends on the current entry count, so both sides must add entries at the same steps. init
 * must run before anything else touches the entries.
 */
#include "io/codecs/LZWDictionary.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/BitStream.h"
#include "io/codecs/CodecHeap.h"

#include <cstring>

CLZWDictionary::CLZWDictionary(int capacity, int initialWidth, bool bExpands)
    : m_nCapacity(capacity), m_nInitialWidth(initialWidth), m_nWidth(initialWidth), m_nCount(0),
      m_bExpands(bExpands), m_poEntries(nullptr), m_poSpelling(nullptr) {}

CLZWDictionary::~CLZWDictionary() {
  codecFree(m_poEntries);
  codecFree(m_poSpelling);
}

// Buffers are allocated once and kept for later starts; the spelling buffer exists only when the
// dictionary expands.
void CLZWDictionary::init() {
  if (m_nCapacity > kLZWMaxCapacity) CODEC_GTFO("CLZWDictionary::init - capacity %d above %d", m_nCapacity, kLZWMaxCapacity);
  if (!m_poEntries) {
    m_poEntries = static_cast<SLZWEntry*>(codecAlloc(m_nCapacity * static_cast<int>(sizeof(SLZWEntry))));
    if (!m_poEntries) CODEC_GTFO("CLZWDictionary::init - out of memory");
  }
  if (m_bExpands && !m_poSpelling) {
    m_poSpelling = static_cast<unsigned char*>(codecAlloc(m_nCapacity));
    if (!m_poSpelling) CODEC_GTFO("CLZWDictionary::init - out of memory");
  }
  reset();
}

// Entries from 256 up are not cleared: the roots' child links are cut, and new entries overwrite
// them.
void CLZWDictionary::reset() {
  m_nCount = 256;
  m_nWidth = m_nInitialWidth;
  for (int j = 0; j < 256; ++j) m_poEntries[j] = SLZWEntry{static_cast<int16_t>(j), -1, -1, -1};
}

void CLZWDictionary::setCount(int count) {
  m_nCount = count;
  // Every add at a power-of-two count widened the codes by one bit.
  m_nWidth = m_nInitialWidth;
  // A count of 512 gives one bit more than the initial width, 513 gives two.
  for (int power = 256; power < count; power <<= 1) ++m_nWidth;
}

int CLZWDictionary::findChild(int entry, int byte) const {
  for (int child = m_poEntries[entry].nFirstChild; child >= 0; child = m_poEntries[child].nNextSibling)
    if (m_poEntries[child].nValue == byte) return child;
  return -1;
}

// The bits of code in sending order, first bit in bit 0 of field; returns their count.
int CLZWDictionary::codeBits(int code, uint32_t& field) const {
  int maximum = m_nCount - 1;
  bool bTight = true;
  int count = 0;
  field = 0;
  for (int bit = m_nWidth - 1; bit >= 0; --bit) {
    int limitBit = (maximum >> bit) & 1;
    // While the code equals the maximum so far, a 0 in the maximum forces a 0 in the code, so it
    // is not sent. With maximum 258, code 257 sends 1, 0, 1 (field 5) and code 258 only 1, 1.
    if (bTight && !limitBit) continue;
    int codeBit = (code >> bit) & 1;
    field |= static_cast<uint32_t>(codeBit) << count++;
    if (bTight && !codeBit) bTight = false;
  }
  return count;
}

int CLZWDictionary::writeCode(int code, CBitStream& bits, COutStream& out) {
  // Older bits go out first; if they cannot, this code is not put in at all.
  int result = bits.drain(out);
  if (result != 0) return result;
  uint32_t field;
  int count = codeBits(code, field);
  return bits.put(count, field, out);
}

int CLZWDictionary::readCode(CBitStream& bits, CInStream& in) {
  int maximum = m_nCount - 1;
  bool bTight = true;
  int code = 0;
  int count = 0;
  uint32_t taken = 0;
  for (int bit = m_nWidth - 1; bit >= 0; --bit) {
    if (bTight && !((maximum >> bit) & 1)) continue;
    int codeBit = bits.get(1, in);
    if (codeBit < 0) {
      // The bits already read go back, so the next call starts this code again from its first bit.
      bits.giveBack(count, taken);
      return codeBit;
    }
    taken |= static_cast<uint32_t>(codeBit) << count++;
    code |= codeBit << bit;
    if (!codeBit) bTight = false;
  }
  return code;
}

int CLZWDictionary::readCodeUnsafe(const unsigned char* source, int length, int& bitPos) const {
  int maximum = m_nCount - 1;
  bool bTight = true;
  int code = 0;
  for (int bit = m_nWidth - 1; bit >= 0; --bit) {
    if (bTight && !((maximum >> bit) & 1)) continue;
    if (bitPos >= length * 8) return -1;
    // Bits count from the lowest of each byte: bitPos 10 is bit 2 of byte 1.
    int codeBit = (source[bitPos >> 3] >> (bitPos & 7)) & 1;
    ++bitPos;
    code |= codeBit << bit;
    if (!codeBit) bTight = false;
  }
  return code;
}

// The string always ends at the buffer's end, and the index of its first byte is returned: two
// bytes start at capacity - 2.
int CLZWDictionary::spell(int entry) {
  int index = m_nCapacity;
  for (int k = entry; k >= 0; k = m_poEntries[k].nPrefix) m_poSpelling[--index] = static_cast<unsigned char>(m_poEntries[k].nValue);
  return index;
}

// Finds the entry whose own byte lies at index in the spelling; the last index gives entry itself.
int CLZWDictionary::entryAt(int entry, int index) const {
  int k = entry;
  for (int steps = m_nCapacity - 1 - index; steps > 0; --steps) k = m_poEntries[k].nPrefix;
  return k;
}

int CLZWDictionary::writeSpelled(int entry, int from, COutStream& out) {
  int index = from;
  while (index < m_nCapacity) {
    int written = out.write(m_poSpelling + index, m_nCapacity - index);
    // A full output is reported as the entry of the first unwritten byte: entry 300 gives -302.
    // The offset of 2 keeps entry 0 apart from -1, a failure.
    if (written == -1 || written == 0) return -entryAt(entry, index) - 2;
    if (written < 0) return -1;
    index += written;
  }
  return 0;
}

int CLZWDictionary::expandWord(int entry, COutStream& out) {
  int start = spell(entry);
  int result = writeSpelled(entry, start, out);
  return result < 0 ? result : m_poSpelling[start];
}

int CLZWDictionary::continueExpandWord(int entry, int resume, COutStream& out) {
  int start = spell(entry);
  int index = m_nCapacity - 1;
  for (int k = entry; k != resume; k = m_poEntries[k].nPrefix) {
    // resume is not among the entry's prefixes.
    if (k < 0) return -1;
    --index;
  }
  int result = writeSpelled(entry, index, out);
  // The first byte of the whole string, even when only its tail was written now.
  return result < 0 ? result : m_poSpelling[start];
}

// Copies only what fits and lowers room by that much, yet returns the string's first byte even if
// nothing fitted.
int CLZWDictionary::expandWordUnsafe(int entry, unsigned char* dest, int& room) {
  int start = spell(entry);
  int length = m_nCapacity - start;
  int copied = length < room ? length : room;
  std::memcpy(dest, m_poSpelling + start, copied);
  room -= copied;
  return m_poSpelling[start];
}
