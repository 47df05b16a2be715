// Bit fields over byte streams, least significant bit first in both directions: bit 0 of
// a field written goes first, and bit 0 of a byte read is the next bit handed out. This is
// the bit order of every bit-packed codec format (LZW, Huffman, Fibonacci, armour).
// Neither direction ever loses bits: a failed read or a full output leaves a state from
// which the same call can be repeated.
#pragma once

#include <cstdint>

class CInStream;
class COutStream;

class CBitStream {
 public:
  CBitStream() : m_nCount(0), m_nBits(0) {}
  void clear() {
    m_nCount = 0;
    m_nBits = 0;
  }
  int getCount() const { return m_nCount; }
  // The held bits, oldest in bit 0 (only meaningful while fewer than 32 are held).
  uint32_t getHeldBits() const { return static_cast<uint32_t>(m_nBits); }

  // The next nBits bits (1 to 24), oldest in bit 0. When a read fails the bits gathered
  // so far stay held and the read's result is returned (-1 at the end of the input,
  // lower on failure).
  int get(int nBits, CInStream& in);
  // Hands bits read with get back, so that they are read again first.
  void giveBack(int nBits, uint32_t value);

  // Appends the low nBits bits of value (1 to 32):
  //   0  written, fewer than 8 bits held
  //  -2  taken, but the output became full: the rest stays held and goes out first later
  //  -1  nothing taken (the output is full and the held bits leave no room): repeat it
  //  -3  the output failed
  int put(int nBits, uint32_t value, COutStream& out);
  // Writes the held whole bytes: 0 done, -1 the output is full, -3 it failed.
  int drain(COutStream& out);
  // The last step of a bit-writing codec's end: the held bits go out, the last byte
  // filled with zero bits. A codec result: done, output full (nothing lost) or failed.
  int flush(COutStream& out);

 private:
  int m_nCount;      // valid bits held, at the low end of m_nBits
  uint64_t m_nBits;  // wider than any field plus a partial byte, so nothing overflows
};
