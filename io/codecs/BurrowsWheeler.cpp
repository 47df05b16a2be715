/*
 * Sorts the suffixes of each input block and writes the result as a record. convertData loads a
 * block, sorts it, notes two row numbers and calls end to write; recordByte computes each record
 * byte on demand, so no record buffer is needed. A nonzero block length marks a record still being
 * written, and while it is set no new input is read.
 */
#include "io/codecs/BurrowsWheeler.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/CodecHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const unsigned char kPrimaryPlaceholder = '?';

int bigEndianByte(int value, int index) { return (static_cast<uint32_t>(value) >> (8 * (3 - index))) & 0xFF; }

}  // namespace

// When the shared part is equal the longer suffix comes first: in "aa", offset 0 against offset 1
// returns 1 - 2 = -1. The empty suffix has nothing to compare and so sorts last.
int bounded_compare(const unsigned char* block, int length, unsigned int offsetA, unsigned int offsetB) {
  int lengthA = length - static_cast<int>(offsetA);
  int lengthB = length - static_cast<int>(offsetB);
  int shorter = lengthA < lengthB ? lengthA : lengthB;
  int order = shorter > 0 ? std::memcmp(block + offsetA, block + offsetB, shorter) : 0;
  return order != 0 ? order : lengthB - lengthA;
}

CBurrowsWheeler::CBurrowsWheeler()
    : m_nBlockLength(0), m_poBlock(nullptr), m_poSuffixes(nullptr), m_nNextByte(0), m_nFirstRow(0),
      m_nPrimaryRow(0) {
  m_poBlock = static_cast<unsigned char*>(codecAlloc(kBurrowsWheelerBlockSize));
  m_poSuffixes = static_cast<int*>(codecAlloc((kBurrowsWheelerBlockSize + 1) * static_cast<int>(sizeof(int))));
  if (!m_poBlock || !m_poSuffixes) CODEC_GTFO("Out of memory!");
}

CBurrowsWheeler::~CBurrowsWheeler() {
  codecFree(m_poBlock);
  codecFree(m_poSuffixes);
}

void CBurrowsWheeler::start() { m_nBlockLength = 0; }

int CBurrowsWheeler::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    if (m_nBlockLength == 0) {
      // Some streams, CInStreamText among them, answer a read at the end with a value below -1,
      // which would count as a failure here.
      if (in.eof() == 1) return kCodecDone;
      int got = in.read(m_poBlock, kBurrowsWheelerBlockSize);
      if (got == -1 || got == 0) return kCodecDone;
      if (got < 0) return kCodecFailed;
      m_nBlockLength = got;
      // The comparison carries the block itself, so sorts in several encoders at once
      // do not share state.
      const unsigned char* block = m_poBlock;
      int length = got;
      for (int row = 0; row <= length; ++row) m_poSuffixes[row] = row;
      std::sort(m_poSuffixes, m_poSuffixes + length + 1, [block, length](int a, int b) {
        return bounded_compare(block, length, static_cast<unsigned>(a), static_cast<unsigned>(b)) < 0;
      });
      for (int row = 0; row <= length; ++row) {
        if (m_poSuffixes[row] == 0) m_nPrimaryRow = row;
        if (m_poSuffixes[row] == 1) m_nFirstRow = row;
      }
      m_nNextByte = 0;
    }
    int result = end(out);
    if (result != kCodecDone) return result;
  }
}

// The block "ba" sorts to suffixes 1, 0, 2, so its record holds length 3, last column "b?a", first
// row 0 and primary row 1.
int CBurrowsWheeler::recordByte(int index) const {
  if (index < 4) return bigEndianByte(m_nBlockLength + 1, index);
  index -= 4;
  if (index <= m_nBlockLength) {
    int suffix = m_poSuffixes[index];
    return suffix == 0 ? kPrimaryPlaceholder : m_poBlock[suffix - 1];
  }
  index -= m_nBlockLength + 1;
  return index < 4 ? bigEndianByte(m_nFirstRow, index) : bigEndianByte(m_nPrimaryRow, index - 4);
}

int CBurrowsWheeler::end(COutStream& out) {
  if (m_nBlockLength == 0) return kCodecDone;
  int recordLength = 4 + m_nBlockLength + 1 + 8;
  while (m_nNextByte < recordLength) {
    int result = out.putChar(static_cast<unsigned char>(recordByte(m_nNextByte)));
    if (result == -1) return kCodecFull;
    if (result != 0) return kCodecFailed;
    // Counted only once the byte is accepted, so a call after a full output resumes at the same
    // byte.
    ++m_nNextByte;
  }
  m_nBlockLength = 0;
  return kCodecDone;
}
