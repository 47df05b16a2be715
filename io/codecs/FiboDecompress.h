// The Fibonacci decoder (the decoder of codec number 8). A code longer than 13 bits or
// one whose sum lies outside 1 to 256 is corrupt data.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"

#include <cstdint>

class CFiboDecompress : public CCodec {
 public:
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Writes a completed code's byte. Fails when bits of a cut-off code are left (a 1 bit,
  // or 8 bits or more: the encoder's filler is at most 7 zero bits).
  int end(COutStream& out) override;
  // Decodes from the first bit of source: 1 when the source ran out, 2 when the room ran
  // out. The end flag is not used.
  int convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) override;

 private:
  // Adds one bit to the code; false when the code grew too long.
  bool takeBit(int bit);
  bool isComplete() const;
  // The byte of the completed code, or -1 for a corrupt one; clears the code.
  int takeByte();
  int writeCompleted(COutStream& out);

  CBitStream m_oBits;
  uint32_t m_nCode;  // the bits read, the first in bit 0
  int m_nCodeLength;
};
