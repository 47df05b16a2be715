// The decoding input stream: reads and seeks (forward by skipping, backward by decoding
// again) must give exactly the bytes a plain decode gives. Data the plain decode refuses
// is left out here: the stream stops the program on it by design.
//
// Layout: compression type, buffer size selector, 8 bytes of seek script, encoded data.
#include "fuzz/CodecFuzz.h"
#include "io/codecs/InStreamPipe.h"

#include <cstring>

namespace {

const int kScriptBytes = 8;

bool decodePlainly(ECompressionType type, const uint8_t* data, int size, std::vector<uint8_t>& decoded) {
  CCodec* codec = getCompressor(type, false);
  codec->start();
  int result = codecfuzz::driveStream(*codec, data, size, 1 << 20, 1 << 16, &decoded);
  releaseCodec(codec);
  return result == kCodecDone && decoded.size() < (1u << 22);
}

void check(bool bGood, const char* what) {
  if (!bGood) codecfuzz::stop(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 + kScriptBytes || size > (1 << 16)) return 0;
  ECompressionType type = static_cast<ECompressionType>(data[0] % kNumCompressionTypes);
  int bufferSize = 16 << (data[1] & 7);
  const uint8_t* script = data + 2;
  const uint8_t* encoded = data + 2 + kScriptBytes;
  int encodedSize = static_cast<int>(size) - 2 - kScriptBytes;
  std::vector<uint8_t> plain;
  if (!decodePlainly(type, encoded, encodedSize, plain)) return 0;
  int length = static_cast<int>(plain.size());
  int heapBefore = codecHeapUsedBytes();

  static const uint8_t s_nothing = 0;
  CInStreamMemory source(encodedSize > 0 ? encoded : &s_nothing, encodedSize);
  CCodec* codec = getCompressor(type, false);
  CInStreamPipe pipe;
  pipe.open(codec, &source, 0, bufferSize);
  if (script[0] & 1) pipe.setLogicalLength(length);
  bool bLengthKnown = (script[0] & 1) != 0;

  for (int step = 0; step < kScriptBytes; ++step) {
    int target = length > 0 ? (script[step] * 257 + step * 31) % (length + 2) : script[step] % 2;
    int result = pipe.seek(target, 0);
    if (target > length) {
      // Past the end: refused outright with the length known, else the decoding runs out.
      check(result == 0, "a seek past the end succeeded");
      if (!bLengthKnown) check(pipe.getChar() == -2, "a failed seek left the stream readable");
      continue;
    }
    check(result == 1, "a seek within the data failed");
    check(pipe.tell() == target, "tell after seek");
    uint8_t got[64];
    int want = script[step] % 64;
    int read = pipe.read(got, want);
    int expected = length - target < want ? length - target : want;
    if (expected == 0) {
      check(read == -1 || (want == 0 && read == 0), "read at the end");
      continue;
    }
    check(read == expected, "read count");
    check(std::memcmp(got, plain.data() + target, expected) == 0, "bytes after seek differ from a plain decode");
  }
  pipe.close();
  releaseCodec(codec);
  check(codecHeapUsedBytes() == heapBefore, "codec heap memory not given back");
  return 0;
}
