// The factories, the base operations every codec shares, and codec chains.
#include "io/MemoryStream.h"
#include "io/codecs/CodecHeap.h"
#include "io/codecs/PipeCodec.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

namespace {

// An input that fails at once, as a disc read error does.
class CInStreamBroken : public CInStream {
 public:
  int close() override { return 1; }
  int getChar() override { return -2; }
  int getCharAt(int) override { return -2; }
  int peek() override { return -2; }
  int read(void*, int) override { return -2; }
  int ok() override { return 0; }
  // Not at the end, although each read fails: a codec must not take this failure for the end of
  // the data.
  int eof() override { return 0; }
};

TEST(CodecFactory, MakesEveryNumberAndStopsOnOthers) {
  // Each codec made below must give back all its memory, so the count has to return to this value.
  int heapBefore = codecHeapUsedBytes();
  for (int number = 0; number < kNumCodecs; ++number)
    for (bool bEncoder : {true, false}) releaseCodec(getCodec(static_cast<ECodec>(number), bEncoder));
  for (int type = 0; type < kNumCompressionTypes; ++type)
    for (bool bEncoder : {true, false}) releaseCodec(getCompressor(static_cast<ECompressionType>(type), bEncoder));
  EXPECT_EQ(codecHeapUsedBytes(), heapBefore);
  releaseCodec(nullptr);
  // The pattern lets line breaks stand between the message and the file name.
  EXPECT_DEATH(getCodec(static_cast<ECodec>(11), false), "Invalid codec type specified for getCodec(.|\n)*File: codec");
  EXPECT_DEATH(getCompressor(static_cast<ECompressionType>(11), true),
               "Invalid compression type specified for getCompressor");
  EXPECT_STREQ(compressorNames[kCompressionBZipFibonacci], "BZip-Fibonacci");
}

TEST(CodecFactory, RunLengthTypesCarryTheirElementSize) {
  // The same 8 bytes are 8 different single bytes, 4 pairs with no equal neighbours, or 2 equal
  // groups of four. The first two become literals with the header count - 1 (07 and 03), the last
  // a run with the header 0x80 + count - 1 (81).
  Bytes input = {1, 2, 3, 4, 1, 2, 3, 4};
  EXPECT_EQ(hexOf(encodeWith(kCompressionRLE, input)), "07 01 02 03 04 01 02 03 04");
  EXPECT_EQ(hexOf(encodeWith(kCompressionRLE2, input)), "03 01 02 03 04 01 02 03 04");
  EXPECT_EQ(hexOf(encodeWith(kCompressionRLE4, input)), "81 01 02 03 04");
}

TEST(CopyCodec, SkipsCountsAndReportsFailures) {
  CCodec* copy = getCodec(kCodecCopy, false);
  const unsigned char data[] = {1, 2, 3, 4, 5};
  CInStreamMemory in(data, 5);
  EXPECT_EQ(copy->skipData(in, 0, true), 0);
  EXPECT_EQ(copy->skipData(in, 3, true), 3);
  EXPECT_EQ(in.tell(), 3);
  CInStreamBroken broken;
  EXPECT_EQ(copy->skipData(broken, 3, true), -1);

  unsigned char small[3];
  int room = sizeof small;
  CInStreamMemory again(data, 5);
  // Five bytes do not fit into three: the call fails, but the part that fits is written and room
  // comes back as what is left, 0.
  EXPECT_EQ(copy->convertToBuffer(again, small, room, 1), 0);
  EXPECT_EQ(room, 0);
  EXPECT_EQ(small[2], 3);

  unsigned char large[8];
  room = sizeof large;
  int length = 5;
  // Length and room are updated by the call: 5 - 5 = 0 bytes are left to read and 8 - 5 = 3 are
  // free.
  EXPECT_EQ(copy->convertBufferToBuffer(data, length, large, room, 1), 1);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(room, 3);
  releaseCodec(copy);
}

TEST(CopyCodec, AFullOutputPushesTheByteBack) {
  CCodec* copy = getCodec(kCodecCopy, false);
  const unsigned char data[] = {7, 8};
  CInStreamMemory in(data, 2);
  unsigned char one[1];
  COutStreamMemory out(one, 1);
  EXPECT_EQ(copy->convertData(in, out), kCodecFull);
  // The 8 was read before the output turned out to be full. Without the push back the position
  // would be 2 and the next call would lose that byte.
  EXPECT_EQ(in.tell(), 1);
  releaseCodec(copy);
}

// A failing input gives the failure result from every decoder, never "done".
TEST(CodecFailures, AFailingInputFailsEveryDecoder) {
  for (int type = 0; type < kNumCompressionTypes; ++type) {
    CCodec* decoder = getCompressor(static_cast<ECompressionType>(type), false);
    decoder->start();
    CInStreamBroken broken;
    COutStreamCount out(-1);
    EXPECT_EQ(decoder->convertData(broken, out), kCodecFailed) << compressorNames[type];
    releaseCodec(decoder);
  }
}

TEST(PipeCodec, NoStageCopiesAndOneStageIsThatStage) {
  Bytes input = textBytes(3000, 8);
  CPipeCodec empty;
  empty.start();
  // Rooms of 7 bytes make the copy stop and go on over 400 times for 3000 bytes.
  EXPECT_EQ(runCodec(empty, input, 0, 7).output, input);

  CPipeCodec single;
  // The stage count comes first, then a codec and its direction for each stage: 1 encodes, 0
  // decodes.
  single.setCodecs(1, kCodecLZW, 1);
  single.start();
  // The input comes in pieces of 3 here and all at once on the other side, so the cuts must leave
  // no trace in the output.
  EXPECT_EQ(runCodec(single, input, 3, 0).output, encodeWith(kCompressionLZW, input));
}

TEST(PipeCodec, AnyChainOfStagesRoundTrips) {
  Bytes input = textBytes(9000, 6);
  CPipeCodec encoder;
  encoder.setCodecs(3, kCodecCheesyCipher, 1, kCodecHuffman, 1, kCodecAsciiArmor, 1);
  encoder.start();
  SCodecRun encoded = runCodec(encoder, input);
  ASSERT_EQ(encoded.nResult, kCodecDone);
  CPipeCodec decoder;
  // Decoding undoes the last stage first, so the order is the reverse of the encoder's.
  decoder.setCodecs(3, kCodecAsciiArmor, 0, kCodecHuffman, 0, kCodecCheesyCipher, 0);
  decoder.start();
  // Pieces of 5 and rooms of 3 interrupt the stages again and again, so each must keep its state
  // between calls.
  SCodecRun decoded = runCodec(decoder, encoded.output, 5, 3);
  EXPECT_EQ(decoded.nResult, kCodecDone);
  EXPECT_EQ(decoded.output, input);
}

}  // namespace
