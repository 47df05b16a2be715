// The run-length decoders with 1-, 2- and 4-byte elements (compression types 2, 6, 7),
// chosen by the selector byte.
#include "fuzz/CodecFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return codecfuzz::fuzzDecoder(data, size, [](int selector) {
    static const ECompressionType kTypes[] = {kCompressionRLE, kCompressionRLE2, kCompressionRLE4, kCompressionRLE};
    return getCompressor(kTypes[(selector >> 4) & 3], false);
  });
}
