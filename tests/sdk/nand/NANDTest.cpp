/*
 * Checks the NAND calls on a temporary flash: paths, file handling, room limits, injected faults,
 * refusals by the host, background reads and the banner layout. Each test gets a fresh fixture
 * whose m_flash reaches the same files without the NAND calls, so a result can be checked from
 * both sides. Files are made and closed by makeFile first and then opened again by the test.
 * Faults and holds are switched on through the NANDHost calls and stay in force until used up or
 * lifted.
 */
#include "sdk/nand/NAND.h"
#include "sdk/nand/NANDHost.h"

#include "tests/sdk/nand/TempFlash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads refuse a buffer that is not aligned to 32 bytes. The size is a multiple of 32, so
// neighbouring elements of an array form one unbroken aligned buffer.
struct alignas(32) SBuffer {
  uint8_t bytes[1024];
};

class NANDTest : public ::testing::Test {
 protected:
  // Creates the file with the text as its content.
  void makeFile(const char* path, const std::string& text) {
    // The path must not exist yet. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(kNANDResultOk, NANDCreate(path, 0x34, 0));
    NANDFileInfo file;
    ASSERT_EQ(kNANDResultOk, NANDOpen(path, &file, kNANDAccessWrite));
    SBuffer buffer = {};
    // The text has to fit into the buffer's 1024 bytes.
    memcpy(buffer.bytes, text.data(), text.size());
    ASSERT_EQ(static_cast<int32_t>(text.size()), NANDWrite(&file, buffer.bytes, static_cast<uint32_t>(text.size())));
    ASSERT_EQ(kNANDResultOk, NANDClose(&file));
  }
  // Asks twice: without a name buffer NANDReadDir gives only the count, then it fills in the
  // names.
  std::vector<std::string> list(const char* path) {
    uint32_t count = 0;
    EXPECT_EQ(kNANDResultOk, NANDReadDir(path, nullptr, &count));
    // The extra byte keeps the buffer from being empty when the directory is.
    std::vector<char> names(count * kNANDMaxName + 1);
    EXPECT_EQ(kNANDResultOk, NANDReadDir(path, names.data(), &count));
    std::vector<std::string> result;
    // The names lie one after another, each ended by a zero: from "a.bin" the step is 6 bytes to
    // reach "sub". The count ends the loop, not the buffer's content.
    for (const char* name = names.data(); result.size() < count; name += strlen(name) + 1) result.push_back(name);
    return result;
  }
  CTempFlash m_flash;
};

TEST_F(NANDTest, PathsAreTakenFromTheHomeDirectoryAndRefusedWhereTheConsoleRefusesThem) {
  char home[kNANDMaxPath];
  char current[kNANDMaxPath];
  ASSERT_EQ(kNANDResultOk, NANDGetHomeDir(home));
  ASSERT_EQ(kNANDResultOk, NANDGetCurrentDir(current));
  EXPECT_STREQ(home, current);
  EXPECT_STREQ(CTempFlash::kHome, home);
  makeFile("a.bin", "x");
  EXPECT_TRUE(m_flash.exists("a.bin"));
  uint8_t type = 0;
  // The absolute path and the bare name lead to the same file while the home is the current
  // directory.
  EXPECT_EQ(kNANDResultOk, NANDGetType((std::string(home) + "/a.bin").c_str(), &type));
  EXPECT_EQ(kNANDTypeFile, type);
  EXPECT_EQ(kNANDResultOk, NANDGetType("./", &type));
  EXPECT_EQ(kNANDTypeDirectory, type);
  // Twelve characters is the longest name accepted, thirteen is refused. The last case meets the
  // a.bin made above.
  struct SCase {
    const char* path;
    int32_t result;
  } cases[] = {
      {"../escape", kNANDResultInvalid},
      {"thirteenchars", kNANDResultInvalid},
      {"", kNANDResultInvalid},
      {"twelve_chars", kNANDResultOk},
      {"missing/file", kNANDResultNoExists},
      {"a.bin", kNANDResultExists},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.result, NANDCreate(c.path, 0x34, 0)) << c.path;
  // The slash and 63 letters make 64 characters before the closing zero.
  std::string longPath = "/" + std::string(63, 'a');
  EXPECT_EQ(kNANDResultInvalid, NANDGetType(longPath.c_str(), &type));
  EXPECT_EQ(kNANDResultOk, NANDChangeDir("/"));
  // Bare names follow the current directory, not the home, so a.bin is no longer found from the
  // root.
  EXPECT_EQ(kNANDResultNoExists, NANDGetType("a.bin", &type));
  EXPECT_EQ(kNANDResultNoExists, NANDChangeDir("nowhere"));
}

TEST_F(NANDTest, FilesAreWrittenReadMovedAndDeletedAsTheConsoleDoes) {
  makeFile("a.bin", "hello flash");
  NANDFileInfo file;
  ASSERT_EQ(kNANDResultOk, NANDOpen("a.bin", &file, kNANDAccessRead));
  SBuffer buffer = {};
  EXPECT_EQ(kNANDResultInvalid, NANDRead(&file, buffer.bytes + 1, 32));  // not aligned
  EXPECT_EQ(kNANDResultAccess, NANDWrite(&file, buffer.bytes, 32));
  uint32_t length = 0;
  EXPECT_EQ(kNANDResultOk, NANDGetLength(&file, &length));
  EXPECT_EQ(11u, length);
  EXPECT_EQ(6, NANDSeek(&file, 6, kNANDSeekSet));
  // Of the 11 bytes 5 remain after position 6, so a request for 64 returns 5 rather than an error.
  EXPECT_EQ(5, NANDRead(&file, buffer.bytes, 64));  // short at the end
  EXPECT_EQ(0, memcmp(buffer.bytes, "flash", 5));
  // Even one byte past the end is refused; a seek cannot extend the file.
  EXPECT_EQ(kNANDResultInvalid, NANDSeek(&file, 1, kNANDSeekEnd));
  EXPECT_EQ(kNANDResultOk, NANDClose(&file));
  EXPECT_EQ(kNANDResultInvalid, NANDClose(&file));

  ASSERT_EQ(kNANDResultOk, NANDCreateDir("sub", 0x34, 0));
  makeFile("sub/a.bin", "other");
  // The target is a directory and the file keeps its name, so it collides with the home's a.bin
  // until that one is deleted.
  EXPECT_EQ(kNANDResultExists, NANDMove("sub/a.bin", "."));
  EXPECT_EQ(kNANDResultNotEmpty, NANDDelete("sub"));
  EXPECT_EQ(kNANDResultOk, NANDDelete("a.bin"));
  EXPECT_EQ(kNANDResultNoExists, NANDDelete("a.bin"));
  EXPECT_EQ(kNANDResultOk, NANDMove("sub/a.bin", "."));
  // Written past the NAND calls, which would refuse such a name; the listing below has to leave it
  // out.
  m_flash.write("a_name_too_long_for_flash", {1});
  EXPECT_EQ((std::vector<std::string>{"a.bin", "sub"}), list("./"));
  EXPECT_EQ(kNANDResultOk, NANDDelete("sub"));

  // One more than may be open, for the open that is refused. Opening the same file again takes a
  // further place each time.
  NANDFileInfo files[kNANDMaxOpenFiles + 1];
  for (int i = 0; i < kNANDMaxOpenFiles; ++i) ASSERT_EQ(kNANDResultOk, NANDOpen("a.bin", &files[i], kNANDAccessRead));
  EXPECT_EQ(kNANDResultMaxFd, NANDOpen("a.bin", &files[kNANDMaxOpenFiles], kNANDAccessRead));
  for (int i = 0; i < kNANDMaxOpenFiles; ++i) NANDClose(&files[i]);
}

TEST_F(NANDTest, RoomIsCountedInBlocksAndFilesAgainstTheHomeAndTheWholeMemory) {
  NANDHostSetCapacity(100, 100, 3, 4);  // home: 3 blocks, 4 files
  // Starts at 99 so that the 0 below must have been written by NANDCheck.
  uint32_t answer = 99;
  ASSERT_EQ(kNANDResultOk, NANDCheck(3, 4, &answer));
  EXPECT_EQ(0u, answer);
  // One block and one file too many for the home, yet far below the 100 of the whole memory, so
  // only the home flags are set.
  ASSERT_EQ(kNANDResultOk, NANDCheck(4, 5, &answer));
  EXPECT_EQ(kNANDCheckHomeBlocks | kNANDCheckHomeFiles, answer);
  // 101 blocks exceed both the home's 3 and the memory's 100, while one file fits.
  ASSERT_EQ(kNANDResultOk, NANDCheck(101, 1, &answer));
  EXPECT_EQ(kNANDCheckHomeBlocks | kNANDCheckSystemBlocks, answer);

  ASSERT_EQ(kNANDResultOk, NANDCreate("big", 0x34, 0));
  NANDFileInfo file;
  ASSERT_EQ(kNANDResultOk, NANDOpen("big", &file, kNANDAccessWrite));
  // Three blocks plus one spare buffer, so that the write that is 32 bytes too long still reads
  // from valid memory.
  std::vector<SBuffer> data(3 * kNANDBlockSize / sizeof(SBuffer) + 1);
  EXPECT_EQ(kNANDResultMaxBlocks, NANDWrite(&file, data.data(), 3 * kNANDBlockSize + 32));
  // Exactly three blocks still fit, which shows that the refused write used up no room.
  EXPECT_EQ(static_cast<int32_t>(3 * kNANDBlockSize), NANDWrite(&file, data.data(), 3 * kNANDBlockSize));
  NANDClose(&file);
  // "big" is the first of the four files, so these three fill the limit. They can be made although
  // no block is left.
  for (const char* name : {"f2", "f3", "f4"}) EXPECT_EQ(kNANDResultOk, NANDCreate(name, 0x34, 0));
  EXPECT_EQ(kNANDResultMaxFiles, NANDCreate("f5", 0x34, 0));
}

TEST_F(NANDTest, InjectedFaultsFailOneCallOrCutThePowerUntilItIsRestored) {
  makeFile("a.bin", "0123456789");
  // Operations count from 1: the first call passes, the second fails and the third passes again.
  NANDHostFailOperation(2, kNANDResultCorrupt);
  uint8_t type = 0;
  EXPECT_EQ(kNANDResultOk, NANDGetType("a.bin", &type));
  EXPECT_EQ(kNANDResultCorrupt, NANDGetType("a.bin", &type));
  EXPECT_EQ(kNANDResultOk, NANDGetType("a.bin", &type));

  NANDHostCutPowerAtOperation(2);
  EXPECT_EQ(kNANDResultOk, NANDGetType("a.bin", &type));
  // The delete is cut before it takes effect, as the file is still there after the restart. Until
  // then every call below fails.
  EXPECT_EQ(kNANDResultFatalError, NANDDelete("a.bin"));
  EXPECT_TRUE(NANDHostIsPowerCut());
  EXPECT_EQ(kNANDResultFatalError, NANDGetType("a.bin", &type));
  NANDHostRestorePower();
  EXPECT_TRUE(m_flash.exists("a.bin"));

  // A write interrupted mid-way leaves the bytes written before the cut, and nothing more.
  NANDFileInfo file;
  ASSERT_EQ(kNANDResultOk, NANDOpen("a.bin", &file, kNANDAccessReadWrite));
  // The first write takes 32 of the 40 bytes and succeeds; the second stores the remaining 8 and
  // then fails.
  NANDHostCutPowerAfterBytes(40);
  SBuffer buffer;
  memset(buffer.bytes, 'w', sizeof(buffer.bytes));
  EXPECT_EQ(32, NANDWrite(&file, buffer.bytes, 32));
  EXPECT_EQ(kNANDResultFatalError, NANDWrite(&file, buffer.bytes, 32));
  EXPECT_EQ(kNANDResultFatalError, NANDClose(&file));
  NANDHostRestorePower();
  EXPECT_EQ(std::vector<uint8_t>(40, 'w'), m_flash.read("a.bin"));
  EXPECT_EQ(kNANDResultInvalid, NANDClose(&file));  // the restart closed it

  // A damaged byte: the write succeeds and stores one bit wrong, once.
  ASSERT_EQ(kNANDResultOk, NANDOpen("a.bin", &file, kNANDAccessReadWrite));
  // Counted from zero over the writes: byte 40 is the ninth byte of the second one, which still
  // reports 32. Only its lowest bit flips, 0x77 becoming 0x76.
  NANDHostDamageByteAfter(40);
  EXPECT_EQ(32, NANDWrite(&file, buffer.bytes, 32));
  EXPECT_EQ(32, NANDWrite(&file, buffer.bytes, 32));
  EXPECT_EQ(32, NANDWrite(&file, buffer.bytes, 32));
  EXPECT_EQ(kNANDResultOk, NANDClose(&file));
  // The three writes start at the file's beginning and cover its 40 old bytes, giving 3 * 32 = 96.
  std::vector<uint8_t> expected(96, 'w');
  expected[40] ^= 1;
  EXPECT_EQ(expected, m_flash.read("a.bin"));
}

// A read-only folder or a full disk on the host is the console's refusal or lack of room,
// never a damaged memory; reads go on, and nothing changes until the host lets it.
TEST_F(NANDTest, ChangesTheHostRefusesComeBackAsTheConsolesResults) {
  makeFile("a.bin", "0123456789");
  ASSERT_EQ(kNANDResultOk, NANDCreateDir("d", 0x34, 0));
  struct SCase {
    int error;
    int32_t result;
  } cases[] = {{EROFS, kNANDResultAccess},
               {EACCES, kNANDResultAccess},
               {ENOSPC, kNANDResultMaxBlocks},
               {EDQUOT, kNANDResultMaxBlocks},
               {EIO, kNANDResultCorrupt}};
  SBuffer buffer = {};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.error);
    NANDFileInfo file;
    // Opened before the refusals begin, so that the write itself meets the refusal.
    ASSERT_EQ(kNANDResultOk, NANDOpen("a.bin", &file, kNANDAccessReadWrite));
    NANDHostRefuseChanges(c.error);
    EXPECT_EQ(c.result, NANDCreate("b.bin", 0x34, 0));
    EXPECT_EQ(c.result, NANDCreateDir("e", 0x34, 0));
    EXPECT_EQ(c.result, NANDWrite(&file, buffer.bytes, 32));
    EXPECT_EQ(c.result, NANDMove("a.bin", "d"));
    EXPECT_EQ(c.result, NANDDelete("a.bin"));
    // All 10 bytes from the start: the refused write neither moved the position nor changed the
    // file.
    EXPECT_EQ(10, NANDRead(&file, buffer.bytes, 32));
    // Zero lifts the refusal, which the next case needs for its own open.
    NANDHostRefuseChanges(0);
    EXPECT_EQ(kNANDResultOk, NANDClose(&file));
  }
  EXPECT_EQ((std::vector<std::string>{"a.bin", "d"}), list("."));
  EXPECT_EQ(std::vector<uint8_t>({'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}), m_flash.read("a.bin"));
}

// Atomic because the callback may run on another thread than the test.
std::atomic<int32_t> s_readResult{0};
void onRead(int32_t result, NANDCommandBlock*) { s_readResult = result; }

TEST_F(NANDTest, ReadsInTheBackgroundCallBackWithTheBytesRead) {
  makeFile("a.bin", "background");
  NANDFileInfo file;
  ASSERT_EQ(kNANDResultOk, NANDOpen("a.bin", &file, kNANDAccessRead));
  SBuffer buffer = {};
  NANDCommandBlock block;
  // A value no read returns, so it shows that the callback has not run yet.
  s_readResult = -99;
  NANDHostHoldReads(true);
  ASSERT_EQ(kNANDResultOk, NANDReadAsync(&file, buffer.bytes, 64, onRead, &block));
  // Returns although the held read is still pending; the callback comes only once the hold is
  // lifted. The buffer and the block must live until then.
  NANDHostWaitIdle();
  EXPECT_EQ(-99, s_readResult);
  NANDHostHoldReads(false);
  NANDHostWaitIdle();
  EXPECT_EQ(10, s_readResult);
  EXPECT_EQ(0, memcmp(buffer.bytes, "background", 10));
  // Misalignment is reported by the call itself, not through the callback.
  EXPECT_EQ(kNANDResultInvalid, NANDReadAsync(&file, buffer.bytes + 4, 32, onRead, &block));
  NANDClose(&file);
}

TEST_F(NANDTest, BannerHeadHoldsTheFlagsAndTwoBigEndianLinesCutToTheirFields) {
  NANDBanner banner;
  // A pattern unlike any expected byte in the text lines, so that bytes left alone can be told
  // from written ones.
  memset(banner.bytes, 0xAB, sizeof(banner.bytes));
  // The two bytes of 0x0142 differ, which makes their order visible, and 40 characters are more
  // than the field's 32.
  std::vector<uint16_t> longLine(40, 0x0142);
  longLine.push_back(0);
  const uint16_t title[] = {'A', 0x2122, 0};
  NANDInitBanner(&banner, 0x12345678, title, longLine.data());
  const uint8_t flags[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(0, memcmp(banner.bytes + 4, flags, 4));
  // 'A' becomes 00 41 and 0x2122 becomes 21 22; the two zeros after them replace the pattern.
  const uint8_t line1[] = {0, 'A', 0x21, 0x22, 0, 0};
  EXPECT_EQ(0, memcmp(banner.bytes + 32, line1, sizeof(line1)));
  // The second line starts at 96, 64 bytes after the first. All 32 characters are text, with no
  // closing zero, and the field ends just before byte 160.
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(0x01, banner.bytes[96 + 2 * i]);
    EXPECT_EQ(0x42, banner.bytes[97 + 2 * i]);
  }
  EXPECT_EQ(0, banner.bytes[0]);
  EXPECT_EQ(0xAB, banner.bytes[160]);  // pictures untouched
}

}  // namespace
