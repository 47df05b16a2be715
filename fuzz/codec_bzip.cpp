// The chained decoders of compression types 8 to 10, chosen by the selector byte.
#include "fuzz/CodecFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return codecfuzz::fuzzDecoder(data, size, [](int selector) {
    static const ECompressionType kTypes[] = {kCompressionBZipHuffman, kCompressionBZipLZW, kCompressionBZipFibonacci,
                                              kCompressionBZipLZW};
    return getCompressor(kTypes[(selector >> 4) & 3], false);
  });
}
