/*
 * Checks the calls the game uses to size, name, write, load and report saves, against a temporary
 * flash memory whose capacity, failures and power the tests control. The size tests need no files,
 * the message tests add a temporary disc for translations, and the rest save and load through the
 * storage fixture. Some state is global and outlives a call: the last NAND error, the random seed,
 * the loaded messages and the result of the last load. Tests that depend on it therefore set it
 * first.
 */
#include "platform/storage/StorageDevice.h"

#include "core/MessageList.h"
#include "core/math/MathUtil.h"
#include "io/FileInfo.h"
#include "tests/platform/storage/StorageFixture.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MessageListWriter.h"

#include <gtest/gtest.h>

namespace {

// The text must contain "%s": without one, find returns npos and replace throws std::out_of_range.
std::string replaceFirstForTest(const std::string& text, const std::string& value) {
  std::string result = text;
  result.replace(result.find("%s"), 2, value);
  return result;
}

TEST(StorageSizeTest, BytesRoundUpToBlocksAndSavesToWholeFileSystemBlocks) {
  SConsoleFileIcon icon;
  memset(icon.m_abData, 0, sizeof(icon.m_abData));
  // 101016 bytes of data make a file of 103584 bytes, which takes seven blocks of 16384. With no
  // data the header still takes one.
  EXPECT_EQ(114688, getStorageDeviceFileSize(0, 101016, icon));
  EXPECT_EQ(16384, getStorageDeviceFileSize(0, 0, icon));
  EXPECT_EQ(1, bytes2UserBlocks(131072));
  EXPECT_EQ(2, bytes2UserBlocks(131073));
  EXPECT_EQ(1, bytes2FSBlocks(1));
  EXPECT_EQ(0, bytes2FSBlocks(0));
  // The largest int must round up without overflowing: 2^31 / 16384 = 131072, where adding 16383
  // first would leave the range of int.
  EXPECT_EQ(131072, bytes2FSBlocks(0x7FFFFFFF));
  gStorageDeviceCount = 0;
  // A wrong id under a count of zero shows that the poll fills the entry itself.
  gStorageDeviceList[0].m_nDeviceId = 7;
  EXPECT_EQ(0, pollStorageDevices(true));
  EXPECT_EQ(1, gStorageDeviceCount);
  EXPECT_EQ(0, gStorageDeviceList[0].m_nDeviceId);
}

class StorageMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGetFileInfoHooks();
    killMessage();
    // A room check that passes: no refusal of an earlier test speaks in the texts.
    ASSERT_TRUE(bCanCreateFileInBlocks(0, 0));
  }
  // Messages loaded by one test are dropped so that the next one starts with the built-in texts.
  void TearDown() override { killMessage(); }
  CTempDisc m_disc;
  CTempFlash m_flash;
};

// The byte count matters to the texts that name a size, in user blocks of 131072 bytes: 200000
// bytes need two, and 1000 need one, which takes the singular. Codes without a text of their own,
// positive ones too, give "Unknown error".
TEST_F(StorageMessageTest, CodesShowTheirTextsWithoutThePrefix) {
  const char* space =
      "There is not enough available space in Wii system memory. Create %s of free space either by moving data to an "
      "SD Card or deleting data in the Data Management Screen.";
  std::string two = replaceFirstForTest(space, "2 blocks");
  struct SCase {
    int code;
    int bytes;
    std::string text;
  } cases[] = {
      {-3, 200000, two},
      {-12, 200000, two},
      {-3, 1000, replaceFirstForTest(space, "1 block")},
      {-11, 0, "There is not enough available space in Wii system memory. Either move data to an SD Card or delete data "
               "on the Data Management Screen."},
      {-13, 0, "There is not enough available space in Wii system memory. Either move data to an SD Card or delete data "
               "on the Data Management Screen."},
      {-8, 0, "The Wii system memory has been damaged. Refer to the Wii Operations Manual for further instructions."},
      {-7, 0, "This file cannot be used because the data is corrupted."},
      {-6, 0, "This file cannot be used because the data is corrupted."},
      {-1, 0, "Unknown error"},
      {5, 0, "Unknown error"},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.text, getStorageDeviceErrorMessageString(c.code, c.bytes)) << c.code;
}

// A translation is text, never a format: its conversions show as they are, and one
// without the prefix is shown whole.
TEST_F(StorageMessageTest, TranslatedTextsAreNeverUsedAsFormats) {
  m_disc.write("world/en/msglist.txt",
               makeMessageList({{"WII:%d blocks", "%d bloques %n%s"},
                                {"WII:There is not enough available space in Wii system memory. Create %s of free "
                                 "space either by moving data to an SD Card or deleting data in the Data Management "
                                 "Screen.",
                                 "WII:Crea %s %n %x %s."},
                                {"WII:Unknown error", "Err"}}));
  ASSERT_TRUE(initMessage("world\\en\\msglist.txt"));
  // 300000 bytes are three user blocks, so "%d bloques %n%s" becomes "3 bloques %n%s", and that
  // replaces the first %s of the sentence. The %s it brings along and the later conversions must
  // stay as they are. The sentence's own "WII:" is removed.
  EXPECT_STREQ("Crea 3 bloques %n%s %n %x %s.", getStorageDeviceErrorMessageString(-3, 300000));
  EXPECT_STREQ("Err", getStorageDeviceErrorMessageString(-1, 0));
}

// Adds nothing to the fixture but a suite name. GoogleTest builds a new fixture object for each
// test, so no save carries over from one to the next.
class StorageDeviceTest : public CStorageTest {};

TEST_F(StorageDeviceTest, ExistenceAndRoomFollowTheFlashMemory) {
  EXPECT_FALSE(doesStorageDeviceFileExist("SAVE1"));
  ASSERT_EQ(0, save("SAVE1", saveData(10, 0)));
  EXPECT_TRUE(doesStorageDeviceFileExist("SAVE1"));
  // Counts the calls of one check on a missing file, so that the failure below can be aimed at the
  // last call of an identical check.
  int start = NANDHostGetOperationCount();
  EXPECT_FALSE(doesStorageDeviceFileExist("SAVE9"));
  // The open is the check's last call: when it finds the memory damaged, the file counts
  // as there, so that the caller meets the error.
  NANDHostFailOperation(NANDHostGetOperationCount() - start, kNANDResultCorrupt);
  EXPECT_TRUE(doesStorageDeviceFileExist("SAVE9"));
  // The third argument limits the blocks here and the fourth the files; each is lowered in turn so
  // that the error code tells which one ran out.
  NANDHostSetCapacity(1000, 1000, 10, 1000);
  EXPECT_TRUE(bCanCreateFileInBlocks(4, 1));
  // A check that passes also sets the last error to 0.
  EXPECT_EQ(0, nGetLastNANDErrorCode());
  EXPECT_FALSE(bCanCreateFileInBlocks(20, 1));
  EXPECT_EQ(kNANDResultMaxBlocks, nGetLastNANDErrorCode());
  NANDHostSetCapacity(1000, 1000, 1000, 4);
  EXPECT_FALSE(bCanCreateFileInBlocks(1, 2));
  EXPECT_EQ(kNANDResultMaxFiles, nGetLastNANDErrorCode());
  // The very next call fails. Its code is kept as it came, not turned into one about missing room.
  NANDHostFailOperation(1, kNANDResultBusy);
  EXPECT_FALSE(bCanCreateFileInBlocks(1, 1));
  EXPECT_EQ(kNANDResultBusy, nGetLastNANDErrorCode());
}

TEST_F(StorageDeviceTest, RecordsWithoutANameGetARandomNameUnlikeEveryListedOne) {
  gRandomNumber = 12345;
  SConsoleFileInfo fileInfo = recordFor("", 16);
  SaveBytes data = saveData(16, 0);
  // The empty name is filled in inside the caller's record, which is how the caller learns what
  // the file is called.
  ASSERT_EQ(0, createStorageDeviceFileBegin(0, fileInfo, m_icon, data.data()));
  EXPECT_STREQ("XKYDSRV", fileInfo.m_szFileName);
  EXPECT_TRUE(m_flash.exists("XKYDSRV"));
  // The same draws again meet the file now there (in another letter case) and go on.
  std::filesystem::rename(m_flash.hostPath("XKYDSRV"), m_flash.hostPath("xkydsrv"));
  gRandomNumber = 12345;
  char name[32];
  generateRandomName(0, "S?-??????", name);
  // Only the question marks use up draws, so the same seed gives the same seven characters, placed
  // around the fixed "S" and "-".
  EXPECT_STREQ("SX-KYDSRV", name);
  gRandomNumber = 12345;
  generateRandomName(0, "???????", name);
  // The first seven draws spell XKYDSRV again, which matches the listed xkydsrv when case is
  // ignored, so the next draws make the name.
  EXPECT_STREQ("NJN3GKX", name);
}

TEST_F(StorageDeviceTest, SynchronousLoadIsReportedByTheNextProcessCall) {
  ASSERT_EQ(0, save("SAVE1", saveData(100, 0)));
  SaveBytes read;
  EXPECT_EQ(0, load("SAVE1", 100, read));
  // The load has already finished when it returns, yet the process call still reports it: 1 for
  // success, or the load's own error code. A result of 0 would mean that a read is still running.
  EXPECT_EQ(1, storageDeviceFileProcess(nullptr));
  EXPECT_EQ(kStorageErrorUnknown, load("NOPE", 100, read));
  EXPECT_EQ(kStorageErrorUnknown, storageDeviceFileProcess(nullptr));
}

TEST_F(StorageDeviceTest, AFailedFirstSaveLeavesNeitherFileNorBanner) {
  SConsoleFileInfo fileInfo = recordFor("SAVE1", 100);
  SaveBytes data = saveData(100, 0);
  // The banner, made last, finds no room.
  NANDHostSetCapacity(1000, 1000, 2, 1000);
  EXPECT_EQ(kStorageErrorNoSpace, createStorageDeviceFileBegin(0, fileInfo, m_icon, data.data()));
  EXPECT_FALSE(m_flash.exists("SAVE1"));
  EXPECT_FALSE(m_flash.exists("banner.bin"));
  // A banner already there stays when a later save fails.
  NANDHostResetCapacity();
  ASSERT_EQ(0, createStorageDeviceFileBegin(0, fileInfo, m_icon, data.data()));
  // Operations are counted from this call, so the cut falls in the save of SAVE2 and not in the
  // one before.
  NANDHostCutPowerAtOperation(10);
  SConsoleFileInfo other = recordFor("SAVE2", 100);
  EXPECT_NE(0, createStorageDeviceFileBegin(0, other, m_icon, data.data()));
  NANDHostRestorePower();
  EXPECT_TRUE(m_flash.exists("banner.bin"));
}

}  // namespace
