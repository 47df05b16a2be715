// The adaptive Huffman decoder (compression type 4), with a symbol limit when the
// selector byte asks for one.
#include "fuzz/CodecFuzz.h"
#include "io/codecs/HuffmanDecompress.h"

namespace {

// start clears the limit, so it is set after the driver's start.
class CLimitedHuffman : public CHuffmanDecompress {
 public:
  explicit CLimitedHuffman(int limit) : m_nLimit(limit) {}
  void start() override {
    CHuffmanDecompress::start();
    setSymbolLimit(m_nLimit);
  }

 private:
  int m_nLimit;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return codecfuzz::fuzzDecoder(data, size, [](int selector) -> CCodec* {
    if (!(selector & 0x10)) return getCompressor(kCompressionHuffman, false);
    return codecNew<CLimitedHuffman>((selector >> 5) * 97);
  });
}
