// The inverse move-to-front coding (codec number 4).
#include "fuzz/CodecFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return codecfuzz::fuzzDecoder(data, size, [](int selector) { return getCodec(kCodecMoveToFront, false); });
}
