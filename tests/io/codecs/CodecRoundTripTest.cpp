// Every compression type and codec number reproduces its input, whatever the input and
// however the data is cut into pieces, and gives back all the codec heap it took.
#include "io/codecs/CodecFactory.h"
#include "io/codecs/CodecHeap.h"
#include "io/codecs/LZWCompress.h"
#include "io/codecs/LZWDecompress.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

namespace {

struct SCorpus {
  const char* szName;
  Bytes data;
};

const std::vector<SCorpus>& corpora() {
  static const std::vector<SCorpus> s_corpora = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"runs", [] {
         Bytes bytes;
         for (int run = 0; run < 40; ++run) bytes.insert(bytes.end(), 1 + run * 37 % 300, static_cast<uint8_t>(run * 7));
         return bytes;
       }()},
      {"random", randomBytes(5000, 7)},
      {"text", textBytes(12000, 3)},
      {"every byte value", [] {
         Bytes bytes;
         for (int round = 0; round < 3; ++round)
           for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<uint8_t>(value * 13 + round));
         return bytes;
       }()},
      {"200 KB of four letters", fourLetterBytes(200000, 11)},
  };
  return s_corpora;
}

// How the data is cut: input piece and output room sizes (0: all at once).
struct SFeeding {
  const char* szName;
  int nInPiece;
  int nOutRoom;
};

const SFeeding kFeedings[] = {{"whole", 0, 0}, {"1-byte input pieces", 1, 0}, {"1-byte output room", 0, 1},
                              {"odd pieces and rooms", 7, 5}};

class CompressionTypeRoundTrip : public ::testing::TestWithParam<int> {};

// Block encoders (DBC, and the chains through Burrows-Wheeler) make a block of whatever
// the input offers at once, so their output depends on how the input is cut; it must
// still decode to the same bytes.
bool cutsBlocksByInput(ECompressionType type) {
  return type == kCompressionDBC || type >= kCompressionBZipHuffman;
}

TEST_P(CompressionTypeRoundTrip, ReproducesEveryCorpusHoweverFed) {
  ECompressionType type = static_cast<ECompressionType>(GetParam());
  int heapBefore = codecHeapUsedBytes();
  for (const SCorpus& corpus : corpora()) {
    // The 2- and 4-byte run-length types take whole elements only.
    int element = type == kCompressionRLE2 ? 2 : type == kCompressionRLE4 ? 4 : 1;
    Bytes input(corpus.data.begin(), corpus.data.begin() + corpus.data.size() / element * element);
    SCodecRun encoded = runCompressor(type, true, input);
    ASSERT_EQ(encoded.nResult, kCodecDone) << corpus.szName;
    for (const SFeeding& feeding : kFeedings) {
      SCOPED_TRACE(std::string(corpus.szName) + ", " + feeding.szName);
      bool bLarge = input.size() > 50000;
      if (bLarge && feeding.nOutRoom == 1) continue;  // covered by the smaller corpora, slow here
      SCodecRun encodedFed = runCompressor(type, true, input, feeding.nInPiece, feeding.nOutRoom);
      ASSERT_EQ(encodedFed.nResult, kCodecDone);
      if (cutsBlocksByInput(type)) {
        SCodecRun check = runCompressor(type, false, encodedFed.output);
        EXPECT_EQ(check.nResult, kCodecDone);
        EXPECT_TRUE(check.output == input) << "the encoder fed in pieces";
      } else {
        EXPECT_TRUE(encodedFed.output == encoded.output) << "the encoder fed in pieces";
      }
      SCodecRun decoded = runCompressor(type, false, encoded.output, feeding.nInPiece, feeding.nOutRoom);
      EXPECT_EQ(decoded.nResult, kCodecDone);
      EXPECT_FALSE(decoded.bStuck);
      EXPECT_TRUE(decoded.output == input) << decoded.output.size() << " of " << input.size() << " bytes";
    }
  }
  EXPECT_EQ(codecHeapUsedBytes(), heapBefore);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, CompressionTypeRoundTrip, ::testing::Range(0, static_cast<int>(kNumCompressionTypes)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = compressorNames[info.param];
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The codec numbers that no compression type reaches on its own.
TEST(CodecRoundTrip, ArmourCipherAndBlockSortingStagesReproduceTheirInput) {
  const ECodec kCodecs[] = {kCodecBurrowsWheeler, kCodecMoveToFront, kCodecAsciiArmor, kCodecCheesyCipher};
  for (ECodec number : kCodecs) {
    for (const SCorpus& corpus : corpora()) {
      if (corpus.data.size() > 50000) continue;
      for (const SFeeding& feeding : kFeedings) {
        CCodec* encoder = getCodec(number, true);
        CCodec* decoder = getCodec(number, false);
        encoder->start();
        decoder->start();
        SCodecRun encoded = runCodec(*encoder, corpus.data, feeding.nInPiece, feeding.nOutRoom);
        SCodecRun decoded = runCodec(*decoder, encoded.output, feeding.nInPiece, feeding.nOutRoom);
        releaseCodec(encoder);
        releaseCodec(decoder);
        EXPECT_EQ(encoded.nResult, kCodecDone) << number << " " << corpus.szName << ", " << feeding.szName;
        EXPECT_EQ(decoded.nResult, kCodecDone) << number << " " << corpus.szName << ", " << feeding.szName;
        EXPECT_TRUE(decoded.output == corpus.data) << number << " " << corpus.szName << ", " << feeding.szName;
      }
    }
  }
}

// Random bytes are LZW's worst case: nearly every code is a single byte or a pair, the
// dictionary fills and starts again with no signal, and the decoder's copies of earlier
// strings mostly fall back to spelling them. Sizes around the first fills and resets.
TEST(CodecRoundTrip, LZWReproducesRandomBytesOfEverySize) {
  int heapBefore = codecHeapUsedBytes();
  const int kSizes[] = {1, 2, 255, 256, 257, 7935, 7936, 7937, 9000, 65536, 300000};
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    Bytes input = randomBytes(size, static_cast<uint32_t>(size) * 7 + 1);
    SCodecRun encoded = runCompressor(kCompressionLZW, true, input);
    ASSERT_EQ(encoded.nResult, kCodecDone);
    for (const SFeeding& feeding : kFeedings) {
      if (size > 10000 && feeding.nOutRoom == 1) continue;
      SCOPED_TRACE(feeding.szName);
      SCodecRun decoded = runCompressor(kCompressionLZW, false, encoded.output, feeding.nInPiece, feeding.nOutRoom);
      EXPECT_EQ(decoded.nResult, kCodecDone);
      EXPECT_TRUE(decoded.output == input) << decoded.output.size() << " of " << input.size() << " bytes";
    }
  }
  EXPECT_EQ(codecHeapUsedBytes(), heapBefore);
}

// A dictionary wider than the factory's: codes of 14 bits, which the quick code parse
// (built for the factory's 13) leaves to the parse by definition. (The widest, 32,768
// entries, needs more codec heap than there is.)
TEST(CodecRoundTrip, LZWOfAWiderDictionaryReproducesItsInput) {
  int heapBefore = codecHeapUsedBytes();
  const int kCapacity = 16384;
  Bytes input = randomBytes(200000, 5);
  SCodecRun encoded;
  {
    CLZWCompress encoder(kCapacity, 8, 255);
    encoder.start();
    encoded = runCodec(encoder, input);
  }
  ASSERT_EQ(encoded.nResult, kCodecDone);
  for (int outRoom : {0, 7}) {
    CLZWDecompress decoder(kCapacity, 8);
    decoder.start();
    SCodecRun decoded = runCodec(decoder, encoded.output, 0, outRoom);
    EXPECT_EQ(decoded.nResult, kCodecDone);
    EXPECT_TRUE(decoded.output == input) << decoded.output.size() << " of " << input.size() << " bytes";
  }
  EXPECT_EQ(codecHeapUsedBytes(), heapBefore);
}

}  // namespace
