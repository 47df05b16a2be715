// Compressed data comes from the disc, so every decoder meets cut-off, damaged and
// random data. It must end without a crash, a hang or an overrun (the sanitizers watch),
// and cut-off data must never decode to wrong bytes: the decoder fails, or it gives a
// prefix of the original where the format has no length to tell the cut.
#include "io/codecs/CodecHeap.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

namespace {

struct SDecoder {
  const char* szName;
  bool bCompressionType;
  int nNumber;  // compression type or codec number
};

const SDecoder kDecoders[] = {
    {"None", true, kCompressionNone},           {"LZW", true, kCompressionLZW},
    {"RLE", true, kCompressionRLE},             {"DBC", true, kCompressionDBC},
    {"Huffman", true, kCompressionHuffman},     {"Fibonacci", true, kCompressionFibonacci},
    {"RLE2", true, kCompressionRLE2},           {"RLE4", true, kCompressionRLE4},
    {"BZipHuffman", true, kCompressionBZipHuffman}, {"BZipLZW", true, kCompressionBZipLZW},
    {"BZipFibonacci", true, kCompressionBZipFibonacci}, {"BurrowsWheeler", false, kCodecBurrowsWheeler},
    {"MoveToFront", false, kCodecMoveToFront},  {"AsciiArmor", false, kCodecAsciiArmor},
    {"CheesyCipher", false, kCodecCheesyCipher},
};

CCodec* makeCodec(const SDecoder& decoder, bool bEncoder) {
  CCodec* codec = decoder.bCompressionType ? getCompressor(static_cast<ECompressionType>(decoder.nNumber), bEncoder)
                                           : getCodec(static_cast<ECodec>(decoder.nNumber), bEncoder);
  codec->start();
  return codec;
}

SCodecRun decodeWith(const SDecoder& decoder, const Bytes& data, int inPiece = 0) {
  CCodec* codec = makeCodec(decoder, false);
  SCodecRun run = runCodec(*codec, data, inPiece);
  releaseCodec(codec);
  return run;
}

bool isPrefix(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

class DecoderCorruption : public ::testing::TestWithParam<SDecoder> {
 protected:
  void SetUp() override {
    m_plain = textBytes(700, 12);
    m_plain.insert(m_plain.end(), 64, 'z');
    CCodec* encoder = makeCodec(GetParam(), true);
    SCodecRun encoded = runCodec(*encoder, m_plain);
    releaseCodec(encoder);
    ASSERT_EQ(encoded.nResult, kCodecDone);
    m_encoded = encoded.output;
    m_heapBefore = codecHeapUsedBytes();
  }
  void TearDown() override { EXPECT_EQ(codecHeapUsedBytes(), m_heapBefore); }

  Bytes m_plain;
  Bytes m_encoded;
  int m_heapBefore = 0;
};

TEST_P(DecoderCorruption, CutOffDataFailsOrGivesAPrefix) {
  for (size_t cut = 0; cut < m_encoded.size(); ++cut) {
    Bytes part(m_encoded.begin(), m_encoded.begin() + cut);
    for (int piece : {0, 1}) {
      SCodecRun run = decodeWith(GetParam(), part, piece);
      ASSERT_FALSE(run.bStuck) << "cut at " << cut;
      if (run.nResult == kCodecDone) {
        ASSERT_TRUE(isPrefix(run.output, m_plain) && run.output.size() < m_plain.size()) << "cut at " << cut;
      }
    }
  }
}

TEST_P(DecoderCorruption, FlippedBitsAndRandomDataEndCleanly) {
  size_t maximum = 0;
  for (size_t bit = 0; bit < m_encoded.size() * 8; bit += 1 + bit / 64) {
    Bytes damaged = m_encoded;
    damaged[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
    SCodecRun run = decodeWith(GetParam(), damaged);
    ASSERT_FALSE(run.bStuck) << "bit " << bit;
    maximum = std::max(maximum, run.output.size());
  }
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    Bytes noise = randomBytes(static_cast<int>(seed * 37 % 900), seed);
    SCodecRun run = decodeWith(GetParam(), noise, seed % 3 == 0 ? 1 : 0);
    ASSERT_FALSE(run.bStuck) << "seed " << seed;
    maximum = std::max(maximum, run.output.size());
  }
  // Any one code stands for at most a dictionary's worth of bytes.
  EXPECT_LT(maximum, 8192u * 8192u);
}

INSTANTIATE_TEST_SUITE_P(AllDecoders, DecoderCorruption, ::testing::ValuesIn(kDecoders),
                         [](const ::testing::TestParamInfo<SDecoder>& info) { return std::string(info.param.szName); });

// Formats that state their sizes always notice a cut inside a record.
TEST(DecoderCorruption, SelfDescribingRecordsNoticeEveryCut) {
  const SDecoder kSized[] = {{"DBC", true, kCompressionDBC}, {"BurrowsWheeler", false, kCodecBurrowsWheeler}};
  Bytes plain = textBytes(3000, 13);
  for (const SDecoder& decoder : kSized) {
    CCodec* encoder = makeCodec(decoder, true);
    Bytes encoded = runCodec(*encoder, plain).output;
    releaseCodec(encoder);
    for (size_t cut = 1; cut < encoded.size(); cut += 7) {
      SCodecRun run = decodeWith(decoder, Bytes(encoded.begin(), encoded.begin() + cut));
      if (run.nResult == kCodecDone) {
        // Only a cut between two records decodes, and then to whole blocks.
        EXPECT_TRUE(isPrefix(run.output, plain)) << decoder.szName << " cut at " << cut;
        EXPECT_EQ(run.output.size() % (decoder.bCompressionType ? 8192 : 2048), 0u) << decoder.szName << " " << cut;
      }
    }
  }
}

TEST(DecoderCorruption, ACorruptBurrowsWheelerRecordIsRefusedWhole) {
  // banana with its first row pointing at the primary row, then pointing past the record.
  const Bytes kRecords[] = {
      {0, 0, 0, 7, 0x62, 0x6E, 0x6E, 0x3F, 0x61, 0x61, 0x61, 0, 0, 0, 3, 0, 0, 0, 3},
      {0, 0, 0, 7, 0x62, 0x6E, 0x6E, 0x3F, 0x61, 0x61, 0x61, 0, 0, 0, 9, 0, 0, 0, 3},
      {0, 0, 0, 7, 0x62, 0x6E, 0x6E, 0x3F, 0x61, 0x61, 0x61, 0, 0, 0, 0, 0, 0, 0, 2},
      {0, 0, 0x08, 0x02},
      {0, 0, 0, 0},
  };
  for (const Bytes& record : kRecords) {
    SCodecRun run = decodeWith({"BurrowsWheeler", false, kCodecBurrowsWheeler}, record);
    EXPECT_EQ(run.nResult, kCodecFailed) << hexOf(record);
    EXPECT_TRUE(run.output.empty()) << hexOf(record);
  }
}

TEST(DecoderCorruption, TruncatedRunLengthPacketsNeverWriteOldBytes) {
  const struct {
    ECompressionType eType;
    Bytes data;
  } kCases[] = {
      {kCompressionRLE, {0x80, 0x41, 0x85}},          // a run whose element never came
      {kCompressionRLE, {0x03, 0x41, 0x42}},          // literals cut short
      {kCompressionRLE4, {0x81, 0x01, 0x02, 0x03}},  // a run whose element is cut
  };
  for (const auto& entry : kCases) {
    SCodecRun run = runCompressor(entry.eType, false, entry.data);
    EXPECT_EQ(run.nResult, kCodecFailed) << hexOf(entry.data);
  }
  SCodecRun run = runCompressor(kCompressionRLE, false, {0x80, 0x41, 0x85});
  EXPECT_EQ(hexOf(run.output), "41");
}

}  // namespace
