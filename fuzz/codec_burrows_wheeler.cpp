// The inverse Burrows-Wheeler transform (codec number 3).
#include "fuzz/CodecFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return codecfuzz::fuzzDecoder(data, size, [](int selector) { return getCodec(kCodecBurrowsWheeler, false); });
}
