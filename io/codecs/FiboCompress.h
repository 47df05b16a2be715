// The Fibonacci encoder (codec number 8, compression type 5). Byte x is sent as the
// Zeckendorf form of x + 1 over fibonacciNums (bit i for the value at index i, no two
// neighbouring bits set), least significant first, ended by one more 1 bit: 2 bits for
// byte 0 up to 13 bits. Two 1 bits in a row occur only at a code's end, so zero filler
// never completes a code.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"

#include <cstdint>

const int kFibonacciCount = 12;
extern const uint16_t fibonacciNums[kFibonacciCount];
const int kFibonacciMaxCodeBits = kFibonacciCount + 1;

class CFiboCompress : public CCodec {
 public:
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  int end(COutStream& out) override;

 private:
  CBitStream m_oBits;
};

// The code of byte, first bit in bit 0; returns its length in bits.
int fibonacciCode(int byte, uint32_t& code);
