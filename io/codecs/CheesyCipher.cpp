/*
 * Enciphers or deciphers a stream byte by byte with a running state and a fixed substitution
 * table. The state advances once per byte whatever the data or mode, so both sides stay in step as
 * long as each handles every byte once and in order.
 */
#include "io/codecs/CheesyCipher.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/OutStream.h"

#include <cstdint>

namespace {

// These values are part of the enciphered data: every reader uses the same ones.
const int kStateStart = 0x3A5C91;
const int kStateMultiplier = 0x0DEECD;
const int kStateMask = 0xFFFFFF;

// A fixed permutation of the byte values and its inverse, shuffled from a fixed seed.
struct SScrambleTables {
  unsigned char acScramble[256];
  unsigned char acUnscramble[256];
  constexpr SScrambleTables() : acScramble(), acUnscramble() {
    for (int i = 0; i < 256; ++i) acScramble[i] = static_cast<unsigned char>(i);
    uint32_t seed = 0x2545F491u;
    for (int i = 255; i > 0; --i) {
      seed = seed * 1664525u + 1013904223u;
      int j = static_cast<int>((seed >> 8) % static_cast<uint32_t>(i + 1));
      unsigned char swap = acScramble[i];
      acScramble[i] = acScramble[j];
      acScramble[j] = swap;
    }
    // The swaps only reorder the 256 values, so each occurs once and this loop fills every slot of
    // the inverse.
    for (int i = 0; i < 256; ++i) acUnscramble[acScramble[i]] = static_cast<unsigned char>(i);
  }
};

constexpr SScrambleTables s_tables;

}  // namespace

CCheesyCipher::CCheesyCipher(int mode) : m_nMode(mode), m_nState(kStateStart) {}

int CCheesyCipher::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int c = in.getChar();
    if (c == -1) return kCodecDone;
    if (c < -1) return kCodecFailed;
    int previous = m_nState;
    m_nState = static_cast<int>((static_cast<uint32_t>(m_nState) * kStateMultiplier + 1) & kStateMask);
    int output;
    // With a low state byte of 250, input 10 looks up (250 + 10) & 0xFF = 4; deciphering finds 4
    // again, and 4 - 250 masked to a byte is 10.
    if (m_nMode == kCipherEncipher) output = s_tables.acScramble[(m_nState + c) & 0xFF];
    else if (m_nMode == kCipherDecipher) output = (s_tables.acUnscramble[c] - m_nState) & 0xFF;
    else CODEC_GTFO("Invalid mode.");
    int result = out.putChar(static_cast<unsigned char>(output));
    if (result == 0) continue;
    // The byte will be read again, so the step is undone; otherwise the keystream would run one
    // ahead.
    m_nState = previous;
    bool bPushedBack = in.ungetChar(c) == 1;
    return bPushedBack && result == -1 ? kCodecFull : kCodecFailed;
  }
}
