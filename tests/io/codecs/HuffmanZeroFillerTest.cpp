// Huffman data as any writer of the format may produce it: the last byte filled with
// zero bits. Those bits can decode as extra bytes (the code stream has no end mark), so
// a chain that runs the Huffman decoder into the run-length decoder must tell them from
// data by where the run-length packets end: decoded whole, in pieces, and through the
// decoding input stream, such data gives back exactly what was encoded.
#include "io/MemoryStream.h"
#include "io/codecs/CodecHeap.h"
#include "io/codecs/HuffmanTree.h"
#include "io/codecs/InStreamPipe.h"
#include "io/codecs/PipeCodec.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// The adaptive Huffman encoder written straight from the format: each byte as its leaf's
// code, root-level bit first; a new byte as the escape code and its 8 bits; the bits
// packed least significant first and the last byte filled with zeros.
class CZeroFillHuffmanEncoder : public CHuffmanTree {
 public:
  Bytes encode(const Bytes& input) {
    clearTree();
    std::fill(std::begin(m_anLeaf), std::end(m_anLeaf), 0);
    m_bits.clear();
    for (uint8_t byte : input) {
      unsigned short position = m_anLeaf[byte] ? m_anLeaf[byte] : getEscape();
      unsigned int code = 0;
      unsigned short length = 0;
      EXPECT_TRUE(getCode(position, code, length));
      for (int bit = 0; bit < length; ++bit) m_bits.push_back((code >> bit) & 1);
      if (m_anLeaf[byte] == 0) {
        for (int bit = 0; bit < 8; ++bit) m_bits.push_back((byte >> bit) & 1);
        position = add(byte);
      }
      increment(position);
    }
    Bytes packed((m_bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < m_bits.size(); ++i) packed[i / 8] |= static_cast<uint8_t>(m_bits[i] << (i % 8));
    return packed;
  }
  void setValNode(unsigned char byte, unsigned short position) override { m_anLeaf[byte] = position; }

 private:
  unsigned short m_anLeaf[256] = {};
  std::vector<int> m_bits;
};

Bytes runThroughPipe(const Bytes& input, int count, const int* stages) {
  CPipeCodec* pipe = static_cast<CPipeCodec*>(getCodec(kCodecPipe, true));
  if (count == 4)
    pipe->setCodecs(4, stages[0], 1, stages[1], 1, stages[2], 1, stages[3], 1);
  else
    pipe->setCodecs(1, stages[0], 1);
  pipe->start();
  SCodecRun run = runCodec(*pipe, input);
  releaseCodec(pipe);
  EXPECT_EQ(kCodecDone, run.nResult);
  return run.output;
}

CCodec* huffmanThenRunLength() {
  CPipeCodec* pipe = static_cast<CPipeCodec*>(getCodec(kCodecPipe, false));
  pipe->setCodecs(2, kCodecHuffman, 0, kCodecRLE, 0);
  return pipe;
}

// Reads everything through the decoding input stream told the decoded length.
Bytes readThroughStream(CCodec* codec, const Bytes& encoded, int length) {
  CInStreamMemory source(encoded.data(), static_cast<int>(encoded.size()));
  CInStreamPipe stream;
  stream.open(codec, &source, 0, 256);
  stream.setLogicalLength(length);
  Bytes read(length + 16);
  int got = stream.read(read.data(), static_cast<int>(read.size()));
  read.resize(got > 0 ? got : 0);
  EXPECT_EQ(-1, stream.getChar());
  stream.close();
  return read;
}

struct SChain {
  const char* szName;
  ECompressionType eDecoder;  // kNumCompressionTypes: Huffman then run length alone
  int nStages;                // the encoder stages before Huffman
  int anStages[4];
};

class HuffmanZeroFillerTest : public ::testing::TestWithParam<SChain> {};

TEST_P(HuffmanZeroFillerTest, DecodesToTheInputWholeInPiecesAndThroughTheStream) {
  const SChain& chain = GetParam();
  CZeroFillHuffmanEncoder encoder;
  int heapBefore = codecHeapUsedBytes();
  int checked = 0;
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    int size = static_cast<int>((seed * 37) % 1500);
    Bytes input = seed % 3 == 0 ? randomBytes(size, seed) : seed % 3 == 1 ? textBytes(size, seed)
                                                                         : fourLetterBytes(size, seed);
    Bytes stages = runThroughPipe(input, chain.nStages, chain.anStages);
    Bytes encoded = encoder.encode(stages);
    // The product's encoder differs at most in its filler bits.
    Bytes own = encodeWith(kCompressionHuffman, stages);
    ASSERT_EQ(own.size(), encoded.size()) << seed;
    if (!own.empty()) {
      EXPECT_TRUE(std::equal(own.begin(), own.end() - 1, encoded.begin())) << seed;
    }

    for (int piece : {0, 1, 5}) {
      CCodec* decoder = chain.eDecoder == kNumCompressionTypes ? huffmanThenRunLength()
                                                               : getCompressor(chain.eDecoder, false);
      decoder->start();
      SCodecRun run = runCodec(*decoder, encoded, piece, piece ? 3 : 0);
      releaseCodec(decoder);
      EXPECT_EQ(kCodecDone, run.nResult) << "seed " << seed << ", pieces of " << piece;
      EXPECT_TRUE(run.output == input) << "seed " << seed << ", pieces of " << piece;
    }
    CCodec* decoder =
        chain.eDecoder == kNumCompressionTypes ? huffmanThenRunLength() : getCompressor(chain.eDecoder, false);
    EXPECT_TRUE(readThroughStream(decoder, encoded, static_cast<int>(input.size())) == input) << "seed " << seed;
    releaseCodec(decoder);
    ++checked;
  }
  EXPECT_EQ(120, checked);
  EXPECT_EQ(heapBefore, codecHeapUsedBytes());
}

INSTANTIATE_TEST_SUITE_P(
    Chains, HuffmanZeroFillerTest,
    ::testing::Values(SChain{"HuffmanThenRunLength", kNumCompressionTypes, 1, {kCodecRLE}},
                      SChain{"BZipHuffman", kCompressionBZipHuffman, 4,
                             {kCodecRLE, kCodecBurrowsWheeler, kCodecMoveToFront, kCodecRLE}}),
    [](const ::testing::TestParamInfo<SChain>& info) { return std::string(info.param.szName); });

}  // namespace
