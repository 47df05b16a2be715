// Reading compressed data as a plain stream: buffering, the end, stepping back and
// seeking (forward by skipping, backward by decoding again from the start).
#include "io/MemoryStream.h"
#include "io/codecs/CodecHeap.h"
#include "io/codecs/InStreamPipe.h"
#include "tests/io/codecs/CodecDriver.h"

#include <gtest/gtest.h>

namespace {

// Runs the same stream checks once per compression type number. openOver encodes a text with the
// parameter's type, lays the pipe over the encoded bytes and a decoding codec, and gives it the
// plain length; the tests then compare what comes out with m_plain. The codec and the source stay
// the fixture's, so TearDown closes the pipe before it releases the codec the pipe reads through.
// The plain tests at the end build their own pipes for what the fixture fixes: no known length,
// objects handed over to the pipe, and damaged input.
class InStreamPipeTest : public ::testing::TestWithParam<int> {
 protected:
  void openOver(const Bytes& plain, int bufferSize = 64) {
    m_plain = plain;
    ECompressionType type = static_cast<ECompressionType>(GetParam());
    m_encoded = encodeWith(type, plain);
    m_source.open(m_encoded.data(), static_cast<int>(m_encoded.size()));
    m_codec = getCompressor(type, false);
    m_pipe.open(m_codec, &m_source, 0, bufferSize);
    // With the length known, a seek beyond it is refused at once and the position kept, and a seek
    // from the end becomes possible.
    m_pipe.setLogicalLength(static_cast<int>(plain.size()));
  }
  void TearDown() override {
    m_pipe.close();
    // The held-tail test calls TearDown by hand after each size and the framework calls it once
    // more, so the pointer is cleared to keep the codec from being released twice.
    if (m_codec) releaseCodec(m_codec);
    m_codec = nullptr;
  }

  Bytes m_plain;
  Bytes m_encoded;
  CInStreamMemory m_source;
  CCodec* m_codec = nullptr;
  CInStreamPipe m_pipe;
};

TEST_P(InStreamPipeTest, ReadsEveryByteThenTheEnd) {
  openOver(textBytes(5000, 1));
  Bytes got;
  for (int c; (c = m_pipe.getChar()) >= 0;) got.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(got, m_plain);
  EXPECT_EQ(m_pipe.getChar(), -1);
  EXPECT_EQ(m_pipe.eof(), 1);
  EXPECT_EQ(m_pipe.tell(), 5000);
}

TEST_P(InStreamPipeTest, ReadsInBlocksAndSkipsWithoutADestination) {
  openOver(textBytes(5000, 2));
  Bytes block(5000);
  EXPECT_EQ(m_pipe.read(block.data(), 1000), 1000);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 1000, m_plain.begin()));
  EXPECT_EQ(m_pipe.read(nullptr, 1500), 1500);
  EXPECT_EQ(m_pipe.tell(), 2500);
  EXPECT_EQ(m_pipe.getChar(), m_plain[2500]);
  EXPECT_EQ(m_pipe.read(block.data(), 1000), 1000);
  // 1000 read, 1500 skipped, 1 and 1000 more make 3501, so 1499 of the 5000 bytes are left and the
  // count comes back short. After that a read gives -1, not 0.
  EXPECT_EQ(m_pipe.read(block.data(), 5000), 1499);
  EXPECT_EQ(m_pipe.read(block.data(), 10), -1);
}

TEST_P(InStreamPipeTest, StepsBackOnlyWithinTheBuffer) {
  openOver(textBytes(500, 3));
  int first = m_pipe.getChar();
  // The 0 is not put in place of the byte: the next getChar must still give the first one, so only
  // the position steps back.
  EXPECT_EQ(m_pipe.ungetChar(0), 1);
  EXPECT_EQ(m_pipe.getChar(), first);
  m_pipe.read(nullptr, 63);  // to the end of the first 64-byte buffer
  EXPECT_EQ(m_pipe.peek(), m_plain[64]);  // refilled: position 0 of the next buffer
  EXPECT_EQ(m_pipe.ungetChar(0), 0);
}

TEST_P(InStreamPipeTest, SeeksAnywhereAndReadsTheRightBytes) {
  openOver(textBytes(20000, 4));
  // The rows run in turn and those with origin 1 start from where the last good seek ended: 100 +
  // 30 is 130, and 19000 - 18000 is 1000. Origin 2 counts from the length, 20000 - 10 being 19990.
  const struct {
    int nOffset;
    int nOrigin;
    int nExpected;  // the position after, -1 when the seek must fail
  } kSeeks[] = {{100, 0, 100},     {30, 1, 130},     {10, 1, 140},  {15000, 0, 15000}, {50, 0, 50},
                {-10, 2, 19990},   {20000, 0, 20000}, {20001, 0, -1}, {-1, 0, -1},      {3, 0, 3},
                {19000, 0, 19000}, {-18000, 1, 1000}};
  for (const auto& entry : kSeeks) {
    int before = m_pipe.tell();
    int result = m_pipe.seek(entry.nOffset, entry.nOrigin);
    if (entry.nExpected < 0) {
      EXPECT_EQ(result, 0) << entry.nOffset;
      EXPECT_EQ(m_pipe.tell(), before);
      continue;
    }
    EXPECT_EQ(result, 1) << entry.nOffset;
    EXPECT_EQ(m_pipe.tell(), entry.nExpected);
    int c = m_pipe.getChar();
    // Position 20000 is a valid target, just behind the last byte, and reading there gives the
    // end.
    int expected = entry.nExpected < 20000 ? m_plain[entry.nExpected] : -1;
    EXPECT_EQ(c, expected) << "after seek to " << entry.nExpected;
    // Puts back the byte just read, so the next relative seek counts from the table's position and
    // not from one past it.
    if (c >= 0) m_pipe.ungetChar(c);
    EXPECT_EQ(m_pipe.tell(), entry.nExpected);
  }
  EXPECT_EQ(m_pipe.getCharAt(12345), m_plain[12345]);
  EXPECT_EQ(m_pipe.tell(), 1000);
}

// A stream short enough that a decoder holds its tail until the end step: forward seeks
// one after another must run that step too, as reading does, or the held bytes never come.
TEST_P(InStreamPipeTest, ForwardSeeksIntoTheHeldTailOfAShortStream) {
  for (int size : {100, 1500}) {
    SCOPED_TRACE(size);
    // The 32-byte buffer is smaller than both texts, so the seeks cannot be served from one
    // filling and have to go on decoding.
    openOver(textBytes(size, 7), 32);
    EXPECT_EQ(m_pipe.seek(62, 0), 1);
    ASSERT_EQ(m_pipe.seek(93, 0), 1);
    EXPECT_EQ(m_pipe.getChar(), m_plain[93]);
    ASSERT_EQ(m_pipe.seek(size - 1, 0), 1);
    EXPECT_EQ(m_pipe.getChar(), m_plain[size - 1]);
    EXPECT_EQ(m_pipe.getChar(), -1);
    TearDown();
  }
}

// Range leaves out its upper bound, so the parameters run from 0 to kNumCompressionTypes - 1.
INSTANTIATE_TEST_SUITE_P(AllTypes, InStreamPipeTest, ::testing::Range(0, static_cast<int>(kNumCompressionTypes)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = compressorNames[info.param];
                           // Test names may hold only letters, digits and underscores; the change
                           // is made in a copy, not in the name table.
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

TEST(InStreamPipe, ASeekPastTheDecodedDataLeavesTheStreamFailedUntilTheNextSeek) {
  Bytes plain = textBytes(3000, 5);
  Bytes encoded = encodeWith(kCompressionLZW, plain);
  CInStreamMemory source(encoded.data(), static_cast<int>(encoded.size()));
  CCodec* codec = getCompressor(kCompressionLZW, false);
  CInStreamPipe pipe;
  pipe.open(codec, &source, 0, 256);  // no logical length given
  // Without a length the pipe learns that 5000 lies past the 3000 bytes only by decoding up to
  // their end. The failure then sticks as -2, which callers can tell from the -1 of a normal end.
  EXPECT_EQ(pipe.seek(5000, 0), 0);
  EXPECT_EQ(pipe.getChar(), -2);
  EXPECT_EQ(pipe.read(nullptr, 1), -2);
  EXPECT_EQ(pipe.ok(), 0);
  EXPECT_EQ(pipe.seek(2000, 0), 1);
  EXPECT_EQ(pipe.ok(), 1);
  EXPECT_EQ(pipe.getChar(), plain[2000]);
  pipe.close();
  releaseCodec(codec);
}

TEST(InStreamPipe, OwnedCodecAndSourceAreReleasedOnClose) {
  int heapBefore = codecHeapUsedBytes();
  Bytes encoded = encodeWith(kCompressionHuffman, textBytes(100, 6));
  CInStreamPipe pipe;
  // The 1 hands both objects to the pipe, so the test releases neither and the codec heap must be
  // back at its old level after close.
  pipe.open(getCompressor(kCompressionHuffman, false),
            new CInStreamMemory(encoded.data(), static_cast<int>(encoded.size())), 1, 128);
  EXPECT_GE(pipe.getChar(), 0);
  EXPECT_EQ(pipe.close(), 1);
  EXPECT_EQ(codecHeapUsedBytes(), heapBefore);
  EXPECT_EQ(pipe.eof(), -1);
  EXPECT_EQ(pipe.getChar(), -2);
}

TEST(InStreamPipeDeathTest, SeekFromTheEndNeedsTheLength) {
  Bytes encoded = encodeWith(kCompressionNone, {1, 2, 3});
  CInStreamMemory source(encoded.data(), 3);
  CCodec* codec = getCompressor(kCompressionNone, false);
  CInStreamPipe pipe;
  pipe.open(codec, &source, 0, 16);
  // The death runs in a child process; here the pipe is still open and must be closed before its
  // codec goes.
  EXPECT_DEATH(pipe.seek(0, 2), "Tried to SEEK_END on a CInStreamPipe without giving it the logical file size");
  pipe.close();
  releaseCodec(codec);
}

TEST(InStreamPipeDeathTest, CorruptDataIsFatalNotAShortRead) {
  Bytes corrupt = {0x08, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};  // a DBC record of type 8
  CInStreamMemory source(corrupt.data(), static_cast<int>(corrupt.size()));
  CCodec* codec = getCompressor(kCompressionDBC, false);
  CInStreamPipe pipe;
  pipe.open(codec, &source, 0, 16);
  EXPECT_DEATH(pipe.getChar(), "Codec failure in CInStreamPipe");
  pipe.close();
  releaseCodec(codec);
}

}  // namespace
