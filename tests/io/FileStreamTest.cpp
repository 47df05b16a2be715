/*
 * Exercises synchronous file streams: raw reading over a window of a disc file, reading with text
 * mode and decoding, and writing to host files. Input tests open a name or fill in an SFileInfo
 * for a stretch of a larger file, then check bytes, positions and the host's read counts. Return
 * values matter as much as data here, since closed, ended and failed streams answer with
 * particular negative numbers. Open streams share fixed limits, five for raw input and four for
 * output.
 */
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "io/InStreamRawFile.h"
#include "io/OutStreamFile.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/QezWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGetFileInfoHooks();
    // The checks below count on byte i of this file having the value i.
    m_disc.write("pod.bin", patternBytes(200));
    m_disc.write("text.txt", "a\r\nb\rc");
  }
  // An entry of pod.bin starting at 40.
  SFileInfo podEntry(int size) {
    // Filled in by hand without a lookup, so size can also be given too large for the 200-byte
    // file. 40 is not a multiple of 32, which makes the first read start before the entry, at 32.
    SFileInfo info;
    info.setName(nullptr, "entry");
    strcpy(info.physicalName, "pod.bin");
    info.offset = 40;
    info.size = info.uncompressedSize = size;
    info.compression = 0;
    info.source = eFileSourcePod;
    info.time = info.containerTime = 0;
    info.physical.entryNum = DVDConvertPathToEntrynum("pod.bin");
    return info;
  }
  std::string readAll(CInStream& stream) {
    std::string text;
    for (int c; (c = stream.getChar()) >= 0;) text += static_cast<char>(c);
    return text;
  }
  CTempDisc m_disc;
};

TEST_F(FileStreamTest, ARawStreamOverAnEntryReadsFromTheAlignedUnitBefore) {
  CInStreamRawFile raw;
  ASSERT_TRUE(raw.open(podEntry(100)));
  int reads = DVDHostGetReadCount();
  EXPECT_EQ(40, raw.getCharAt(0));
  EXPECT_EQ(reads + 1, DVDHostGetReadCount());
  EXPECT_EQ(32, DVDHostGetLastReadOffset());
  EXPECT_EQ(139, raw.getCharAt(99));
  // The file goes on to 200, but the entry ends at 140, and the stream must not show what follows.
  EXPECT_EQ(-1, raw.getCharAt(100));
  EXPECT_EQ(100, raw.getLength());
  EXPECT_EQ(40, raw.getFilePos0());
  char bytes[8];
  ASSERT_TRUE(raw.seek(-4, 2));
  // From 96, four bytes before the end, a request for 8 is cut to 4; a read that starts at the end
  // gives -1.
  EXPECT_EQ(4, raw.read(bytes, 8));
  EXPECT_EQ(136, static_cast<uint8_t>(bytes[0]));
  EXPECT_EQ(-1, raw.read(bytes, 1));
  EXPECT_EQ(1, raw.eof());
  EXPECT_EQ(0, raw.seek(101, 0));
  EXPECT_EQ(1, raw.ungetChar('x'));
  EXPECT_EQ(1, raw.close());
  EXPECT_EQ(-2, raw.getChar());
  EXPECT_EQ(-1, raw.eof());
}

TEST_F(FileStreamTest, AnEntryReachingPastItsFileIsRefused) {
  CInStreamRawFile raw;
  // 40 + 161 = 201, one past the 200 bytes of pod.bin. The failed open must not keep one of the
  // open-file slots.
  EXPECT_FALSE(raw.open(podEntry(161)));
  EXPECT_EQ(0, getOpenRawFileCount());
}

TEST_F(FileStreamTest, ReadsCrossTheBufferAndSeekBack) {
  std::string big = patternBytes(300000);
  m_disc.write("big.bin", big);
  CInStreamFile stream;
  ASSERT_TRUE(stream.open("big.bin", eFileModeBinary));
  std::string got(big.size(), 0);
  EXPECT_EQ(300000, stream.read(&got[0], 300000));
  EXPECT_EQ(big, got);
  // The three bytes read from here lie on both sides of 131072, which is 128 * 1024.
  ASSERT_EQ(1, stream.seek(131070, 0));
  EXPECT_EQ(static_cast<uint8_t>(big[131070]), stream.getChar());
  EXPECT_EQ(static_cast<uint8_t>(big[131071]), stream.getChar());
  EXPECT_EQ(static_cast<uint8_t>(big[131072]), stream.getChar());
  ASSERT_EQ(1, stream.seek(5, 0));
  EXPECT_EQ(5, stream.getChar());
}

TEST_F(FileStreamTest, SixRawStreamsAtOnceIsFatal) {
  std::unique_ptr<CInStreamRawFile> streams[5];
  for (auto& stream : streams) {
    stream.reset(new CInStreamRawFile());
    ASSERT_TRUE(stream->open("pod.bin"));
  }
  EXPECT_EQ(5, getOpenRawFileCount());
  CInStreamRawFile sixth;
  // The death test opens sixth in a child process, so in the parent it is still closed and can
  // take the slot freed below.
  EXPECT_DEATH(sixth.open("pod.bin"), "Too many files open, can't open pod.bin");
  streams[0]->close();
  EXPECT_TRUE(sixth.open("pod.bin"));
}

TEST_F(FileStreamTest, OpeningDuringPlayIsFatal) {
  gShouldNotHitTheDisk = 1;
  CInStreamRawFile raw;
  EXPECT_DEATH(raw.open("pod.bin"), "Opening file pod.bin synchronously!");
  gShouldNotHitTheDisk = 0;
}

TEST_F(FileStreamTest, TextModeTurnsCarriageReturnsIntoLineFeeds) {
  CInStreamFile text;
  ASSERT_TRUE(text.open("text.txt", eFileModeText));
  EXPECT_EQ('a', text.getChar());
  EXPECT_EQ('\n', text.peek());
  EXPECT_EQ('\n', text.getChar());
  EXPECT_EQ(1, text.ungetChar('\n'));  // back over both bytes
  // The letter, the carriage return and the line feed put the position at 3; giving back one line
  // feed returns it to 1.
  EXPECT_EQ(1, text.tell());
  EXPECT_EQ("\nb\nc", readAll(text));
  CInStreamFile binary;
  ASSERT_TRUE(binary.open(nullptr, "TEXT.TXT", eFileModeBinary));
  EXPECT_EQ("a\r\nb\rc", readAll(binary));
}

TEST_F(FileStreamTest, AClosedStreamAnswersItsFailureValues) {
  CInStreamFile stream;
  char byte;
  EXPECT_EQ(-2, stream.read(&byte, 1));
  EXPECT_EQ(-2, stream.seek(0, 0));
  EXPECT_EQ(-2, stream.tell());
  EXPECT_EQ(-2, stream.getCharAt(0));
  EXPECT_EQ(-1, stream.getLength());
  EXPECT_EQ(0, stream.ok());
  EXPECT_EQ(1, stream.close());
  EXPECT_FALSE(stream.open("missing.txt", eFileModeBinary));
  EXPECT_DEATH(CInStreamFile("missing.txt", eFileModeBinary), "Can't open 'missing.txt' for reading");
}

TEST_F(FileStreamTest, ACompressedEntryIsDecodedAndSeeks) {
  std::string text = patternBytes(5000);
  Bytes encoded;
  ASSERT_TRUE(encodeBytes(kCompressionRLE, Bytes(text.begin(), text.end()), encoded));
  // Forty filler bytes put the encoded data where podEntry's offset expects it.
  m_disc.write("packed.pod", std::string(40, 'h') + std::string(encoded.begin(), encoded.end()));
  SFileInfo info = podEntry(static_cast<int>(encoded.size()));
  strcpy(info.physicalName, "packed.pod");
  info.compression = kCompressionRLE;
  info.uncompressedSize = 5000;
  CInStreamFile stream;
  ASSERT_TRUE(stream.open(info, eFileModeBinary));
  EXPECT_EQ(5000, stream.getLength());
  char bytes[10];
  ASSERT_EQ(1, stream.seek(4000, 0));
  EXPECT_EQ(10, stream.read(bytes, 10));
  EXPECT_EQ(0, memcmp(bytes, text.data() + 4000, 10));
  // Going back after reading at 4000 needs bytes that lie before those already decoded.
  ASSERT_EQ(1, stream.seek(3, 0));
  EXPECT_EQ(3, stream.getChar());
  info.compression = 42;  // not a type: refused, not fatal
  EXPECT_FALSE(stream.open(info, eFileModeBinary));
}

TEST_F(FileStreamTest, AReadThatKeepsFailingGivesUp) {
  CInStreamRawFile raw;
  ASSERT_TRUE(raw.open("pod.bin"));
  for (EDVDHostFault fault : {kDVDHostFaultEmpty, kDVDHostFaultShort, kDVDHostFaultFail}) {
    // 1000 faults outlast the eight tries, so the call runs out of tries instead of meeting good
    // data.
    DVDHostInjectReadFault(fault, kDVDCommandCanceled, 1000);
    int reads = DVDHostGetReadCount();
    EXPECT_EQ(-1, raw.getCharAt(0));
    EXPECT_EQ(reads + 8, DVDHostGetReadCount());
    char byte;
    EXPECT_EQ(-2, raw.read(&byte, 1));
  }
  // The single fault uses up only the first try, and the same stream works again after its earlier
  // failures.
  DVDHostInjectReadFault(kDVDHostFaultEmpty, 0, 1);  // one failure, then the data
  EXPECT_EQ(0, raw.getCharAt(0));
}

class OutStreamFileTest : public ::testing::Test {
 protected:
  std::string contents() {
    // Binary mode keeps the carriage returns visible. A missing file reads as empty text.
    FILE* file = fopen(path().c_str(), "rb");
    std::string text;
    if (!file) return text;
    for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
    fclose(file);
    return text;
  }
  std::string path(const char* name = "out.txt") { return m_disc.root() + "/" + name; }
  CTempDisc m_disc;
};

TEST_F(OutStreamFileTest, TextModeWritesCarriageReturnLineFeed) {
  COutStreamFile out;
  ASSERT_TRUE(out.open(path().c_str(), "wt"));
  EXPECT_EQ(0, out.putChar('a'));
  // The return value counts the caller's 2 bytes, not the 3 that reach the file.
  EXPECT_EQ(2, out.write("\nb", 2));
  EXPECT_EQ(1, out.close());
  EXPECT_EQ("a\r\nb", contents());
}

TEST_F(OutStreamFileTest, SeeksFlushAndLargeWritesGoStraightThrough) {
  COutStreamFile out;
  ASSERT_TRUE(out.open(m_disc.root().c_str(), "out.txt", "w"));
  std::string big(2000, 'x');
  EXPECT_EQ(2000, out.write(big.data(), 2000));
  EXPECT_EQ(2000, out.tell());
  ASSERT_EQ(1, out.seek(1, 0));
  EXPECT_EQ(2, out.write("yz", 2));
  // Seeking from the end is refused on this output stream, while the seek from the start above was
  // accepted.
  EXPECT_EQ(0, out.seek(0, 2));
  EXPECT_EQ(1, out.close());
  std::string expected = big;
  // yz replaces bytes 1 and 2 and the length stays 2000: seeking back does not cut the file.
  expected.replace(1, 2, "yz");
  EXPECT_EQ(expected, contents());
  EXPECT_EQ(-2, out.putChar('a'));
  EXPECT_EQ(-1, out.tell());
}

TEST_F(OutStreamFileTest, PlusModesAreFatalAndAFifthFileFails) {
  COutStreamFile out;
  EXPECT_DEATH(out.open(path().c_str(), "r+"), "Sorry, '\\+' mode specifier not supported");
  COutStreamFile files[4];
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(files[i].open(path(("f" + std::to_string(i)).c_str()).c_str(), "w"));
  COutStreamFile fifth;
  // Running out of output slots is a plain false, unlike the sixth raw input stream, which ends
  // the program.
  EXPECT_FALSE(fifth.open(path("f4").c_str(), "w"));
  EXPECT_FALSE(fifth.isOpen());
  files[2].close();
  EXPECT_TRUE(fifth.open(path("f4").c_str(), "w"));
}

}  // namespace
