// The decipher side of the cipher (codec number 7).
#include "fuzz/CodecFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return codecfuzz::fuzzDecoder(data, size, [](int selector) { return getCodec(kCodecCheesyCipher, false); });
}
