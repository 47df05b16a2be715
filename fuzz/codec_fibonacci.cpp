// The Fibonacci decoder (compression type 5).
#include "fuzz/CodecFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return codecfuzz::fuzzDecoder(data, size, [](int selector) { return getCompressor(kCompressionFibonacci, false); });
}
