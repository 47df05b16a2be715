/*
 * Tests a stream that does not wait for the disc: a read returns what is already buffered and
 * leaves the rest to disc reads, so callers come again later. The tests stand in for passing
 * frames by waiting for the host disc between calls. The buffer works as two halves, and the
 * host's read offsets show when each is refilled. The fixture closes the stream and lets reads
 * finish before shutting the disc layer down.
 */
#include "io/InStreamFileAsync.h"

#include "platform/AsyncIO.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/io/TempDisc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string digits(int size) {
  std::string text;
  // The text repeats after 30 bytes, not after 32, so bytes one half of a 64-byte buffer apart
  // differ: position 0 holds '0' and position 32 holds '2'.
  for (int i = 0; i < size; ++i) text += static_cast<char>('0' + i % 10 + (i / 10 % 3) * 10);
  return text;
}

class InStreamFileAsyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initAsyncIO();
    CPodTestDisc::usePodsThenDisc();
  }
  void TearDown() override {
    m_oStream.close();
    DVDHostWaitIdle();
    killAsyncIO();
  }
  void openFile(const std::string& text, int bufferSize, int margin = 0) {
    m_oDisc.write("stream.bin", text);
    SFileInfo info;
    info.setName(nullptr, "stream.bin");
    ASSERT_TRUE(getFileInfo(&info));
    ASSERT_TRUE(m_oStream.open(info, bufferSize, nullptr, margin));
  }
  // The next byte, waiting for the disc as a caller would wait frames.
  int nextByte() {
    for (int i = 0; i < 100; ++i) {
      int c = m_oStream.getChar();
      // -1 means either no data yet or the end, and eof tells them apart. The -3 below is returned
      // after 100 waits, so a stall cannot be taken for either.
      if (c != -1 || m_oStream.eof()) return c;
      DVDHostWaitIdle();
    }
    return -3;
  }
  int lastRead() const { return DVDHostGetLastReadOffset(); }

  CPodTestDisc m_oDisc;
  CInStreamFileAsync m_oStream;
};

}  // namespace

TEST_F(InStreamFileAsyncTest, FirstReadStartsTheDiscAndReturnsNothing) {
  std::string text = digits(300);
  openFile(text, 128);
  char buffer[300];
  EXPECT_EQ(m_oStream.read(buffer, 10), 0);
  EXPECT_EQ(m_oStream.eof(), 0);
  DVDHostWaitIdle();
  EXPECT_EQ(m_oStream.read(buffer, 10), 10);
  EXPECT_EQ(std::string(buffer, 10), text.substr(0, 10));
  // Read on to the end, frame by frame.
  int got = 10;
  for (int i = 0; i < 100 && got < 300; ++i) {
    // A read that finds nothing ready adds 0, so the loop simply tries again.
    got += m_oStream.read(buffer + got, 300 - got);
    DVDHostWaitIdle();
  }
  ASSERT_EQ(got, 300);
  EXPECT_EQ(std::string(buffer, 300), text);
  EXPECT_EQ(m_oStream.read(buffer, 1), -1);
  EXPECT_EQ(m_oStream.eof(), 1);
}

// 100 bytes through a 64-byte buffer: the halves take turns as the position crosses them.
TEST_F(InStreamFileAsyncTest, HalvesRefillAsThePositionMovesAndSeekingBackKeepsOne) {
  std::string text = digits(100);
  openFile(text, 64);
  int reads = DVDHostGetReadCount();
  EXPECT_EQ(nextByte(), text[0]);
  EXPECT_EQ(lastRead(), 0);
  EXPECT_EQ(nextByte(), text[1]);
  EXPECT_EQ(lastRead(), 32);  // one byte consumed: the other half is filled
  for (int i = 2; i < 33; ++i) ASSERT_EQ(nextByte(), text[i]) << i;
  EXPECT_EQ(nextByte(), text[33]);
  EXPECT_EQ(lastRead(), 64);  // the first half, wholly behind, is refilled
  for (int i = 34; i < 66; ++i) ASSERT_EQ(nextByte(), text[i]) << i;
  EXPECT_EQ(lastRead(), 96);
  // The reads are at 0, 32, 64 and 96; only 4 bytes of the file are left for the last one.
  EXPECT_EQ(DVDHostGetReadCount() - reads, 4);

  // Back to 0: the half lying later (bytes 96 on) is refilled, the other kept.
  DVDHostWaitIdle();
  ASSERT_EQ(m_oStream.seek(0, 0), 1);
  EXPECT_EQ(lastRead(), 0);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(nextByte(), text[i]) << i;
  ASSERT_EQ(m_oStream.seek(-3, 2), 1);
  for (int i = 97; i < 100; ++i) ASSERT_EQ(nextByte(), text[i]) << i;
  EXPECT_EQ(m_oStream.getChar(), -1);
  // 101 lies past the end and 3 is no origin; both are refused with 0.
  EXPECT_EQ(m_oStream.seek(101, 0), 0);
  EXPECT_EQ(m_oStream.seek(0, 3), 0);
}

TEST_F(InStreamFileAsyncTest, ClosedAndRefusedForms) {
  char buffer[4];
  EXPECT_EQ(m_oStream.read(buffer, 4), -2);
  EXPECT_EQ(m_oStream.peek(), -2);
  EXPECT_EQ(m_oStream.getLength(), -1);
  EXPECT_EQ(m_oStream.eof(), -1);
  EXPECT_EQ(m_oStream.seek(0, 0), 0);
  SFileInfo info{};
  info.compression = 1;
  info.uncompressedSize = 10;
  // A compressed entry is refused, and the same stream can still be opened on a plain file
  // afterwards.
  EXPECT_FALSE(m_oStream.open(info, 128, nullptr, 0));
  openFile("abc", 64);
  EXPECT_EQ(m_oStream.ungetChar('a'), 0);
  EXPECT_EQ(m_oStream.getLength(), 3);
}

TEST_F(InStreamFileAsyncTest, GetCharAtIsFatal) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  openFile("abc", 64);
  EXPECT_EXIT(m_oStream.getCharAt(0), ::testing::ExitedWithCode(1), "Msg: CInStreamFileAsync does not support getCharAt");
}
