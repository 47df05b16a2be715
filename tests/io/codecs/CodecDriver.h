// Drives a codec over byte vectors the way every user does (convertData until the input
// is used up, giving more output room after each full answer, then end), with the input
// cut into pieces and the output given in rooms of chosen sizes.
#pragma once

#include "io/codecs/Codec.h"
#include "io/codecs/CodecFactory.h"

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

struct SCodecRun {
  int nResult;   // the last codec result: 1 when everything finished, 0 on failure
  Bytes output;
  bool bStuck;   // the codec neither finished nor made progress (a hang)
};

// inPiece and outRoom of 0 mean "all at once".
SCodecRun runCodec(CCodec& codec, const Bytes& input, int inPiece = 0, int outRoom = 0);
// A started codec of the compression type, run and released.
SCodecRun runCompressor(ECompressionType type, bool bEncoder, const Bytes& input, int inPiece = 0, int outRoom = 0);
Bytes encodeWith(ECompressionType type, const Bytes& input);

Bytes bytesOf(const std::string& text);
Bytes randomBytes(int count, uint32_t seed);
// Text-like data: words from a small vocabulary with spaces and line breaks.
Bytes textBytes(int count, uint32_t seed);
// Bytes drawn from four letters, long enough to run the LZW dictionary through resets.
Bytes fourLetterBytes(int count, uint32_t seed);
std::string hexOf(const Bytes& bytes);
