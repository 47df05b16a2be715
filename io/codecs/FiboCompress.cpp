/*
 * Codes each byte as a self-ending Fibonacci code and passes it to a bit buffer, which end
 * flushes.
 */
#include "io/codecs/FiboCompress.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"

const uint16_t fibonacciNums[kFibonacciCount] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};

// Adds 1 because zero has no such code. Byte 3 becomes 4 = 3 + 1, bits 2 and 0; the extra bit 3
// gives 1101, length 4, whose two adjacent ones mark the end.
int fibonacciCode(int byte, uint32_t& code) {
  int rest = byte + 1;
  int highest = 0;
  code = 0;
  for (int index = kFibonacciCount - 1; index >= 0 && rest > 0; --index) {
    if (rest < fibonacciNums[index]) continue;
    if (code == 0) highest = index;
    code |= 1u << index;
    rest -= fibonacciNums[index];
    --index;  // Zeckendorf: the next lower value is never needed
  }
  code |= 1u << (highest + 1);
  return highest + 2;
}

void CFiboCompress::start() { m_oBits.clear(); }

int CFiboCompress::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int c = in.peek();
    if (c == -1) return kCodecDone;
    if (c < -1) return kCodecFailed;
    uint32_t code;
    int length = fibonacciCode(c, code);
    int result = m_oBits.put(length, code, out);
    // The byte stays in the input here and is offered again, whereas -2 returns only after it has
    // been consumed.
    if (result == -1) return kCodecFull;
    if (result == -3) return kCodecFailed;
    if (in.getChar() != c) CODEC_GTFO("Hell froze - peek and getChar returned different values");
    if (result == -2) return kCodecFull;
  }
}

int CFiboCompress::end(COutStream& out) { return m_oBits.flush(out); }
