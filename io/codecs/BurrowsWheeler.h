// The Burrows-Wheeler transform (codec number 3), the block-sorting stage of the
// composite compression types. Each block of up to 2048 bytes becomes one record, and
// records follow each other with nothing between them:
//   length       4 bytes, big-endian: n + 1 for a block of n bytes
//   last column  n + 1 bytes: per row of the sorted suffixes, the byte before the row's
//                suffix; the row of the whole block holds '?' instead
//   first row    4 bytes, big-endian: the row of suffix 1
//   primary row  4 bytes, big-endian: the row of suffix 0
// Suffixes (n + 1 of them, the empty one included) are ordered as unsigned bytes, and a
// suffix that is a prefix of another sorts after it, so the order is unique.
#pragma once

#include "io/codecs/Codec.h"

const int kBurrowsWheelerBlockSize = 2048;

// Orders two suffixes of block (length bytes) by their offsets, as memcmp does.
int bounded_compare(const unsigned char* block, int length, unsigned int offsetA, unsigned int offsetB);

class CBurrowsWheeler : public CCodec {
 public:
  // The block and the suffix table come from the codec heap (fatal when there is none).
  CBurrowsWheeler();
  ~CBurrowsWheeler() override;
  void start() override;
  // A block is whatever the input offers at once, up to 2048 bytes.
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the rest of the pending record.
  int end(COutStream& out) override;

 private:
  int recordByte(int index) const;

  int m_nBlockLength;      // 0 when no block is pending
  unsigned char* m_poBlock;
  int* m_poSuffixes;       // by row
  int m_nNextByte;         // of the record being written
  int m_nFirstRow;
  int m_nPrimaryRow;
};
