/*
 * Checks how saves are written to, read from and listed in the console's NAND memory, which here
 * is a temporary folder on the host. A test usually stores data through the fixture's save, looks
 * at the raw file through the flash object, and reads it back whole or as a background read that
 * storageDeviceFileProcess follows to its end. Failures are provoked with damaged files, small
 * capacities, refused changes and held reads. Those host settings are global and outlast a single
 * call, so each test lifts them before it checks what is left in the memory.
 */
#include "platform/storage/NAND.h"

#include "platform/storage/StorageDevice.h"
#include "tests/platform/storage/StorageFixture.h"
#include "tools/SaveFileWriter.h"

#include "core/MessageList.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

namespace {

class NANDStorageTest : public CStorageTest {
 protected:
  void put(const char* name, const SSaveFileWriterHeader& header, const SaveBytes& data) {
    m_flash.write(name, writeSaveFile(header, data));
  }
};

TEST_F(NANDStorageTest, SaveIsReadBackWholeFromAnOffsetAndListed) {
  SaveBytes data = saveData(5000, 1);
  ASSERT_EQ(0, save("SAVE1", data, "My title"));
  // The first save also creates the banner, without a call of its own.
  EXPECT_TRUE(m_flash.exists("banner.bin"));
  SaveBytes read;
  EXPECT_EQ(0, load("SAVE1", 5000, read));
  EXPECT_EQ(data, read);
  // 1 means that the last operation is finished, 0 that it is still running; a failed one gives
  // its error code.
  EXPECT_EQ(1, storageDeviceFileProcess(nullptr));

  SaveBytes part(700, 0);
  // The offset counts from the start of the save's data, not of the file, so the header is not
  // part of it: 700 bytes from 1234 are data bytes 1234 to 1933.
  ASSERT_EQ(0, loadStorageDeviceFileBegin(0, "SAVE1", part.data(), 1234, 700));
  EXPECT_EQ(1, finishRead());
  EXPECT_EQ(SaveBytes(data.begin() + 1234, data.begin() + 1934), part);

  SConsoleFileInfo records[4];
  ASSERT_EQ(1, nand.listFiles("SAVE*", records, 4));
  EXPECT_STREQ("SAVE1", records[0].m_szFileName);
  EXPECT_STREQ("My title", records[0].m_szTitle);
  EXPECT_STREQ("Description of SAVE1", records[0].m_szDescription);
  // The listed size is that of the whole file: 2560 bytes of header and the 5000 of data.
  EXPECT_EQ(2560 + 5000, records[0].m_nSize);
  // Everything but the folders: the banner and the save.
  EXPECT_EQ(2, nand.listFiles(nullptr, nullptr, 0));
  EXPECT_EQ(0, nand.listFiles("OTHER", records, 4));
}

TEST_F(NANDStorageTest, RewritingKeepsTitleAndIconAndRenewsTheData) {
  m_icon.m_abData[0] = 0x5A;
  ASSERT_EQ(0, save("SAVE1", saveData(4000, 1), "First"));
  // Rewrites once at the same length and once longer, so that the file has to be replaced at its
  // old size and also has to grow.
  for (int length : {4000, 9000}) {
    SaveBytes data = saveData(length, length);
    ASSERT_EQ(0, save("SAVE1", data, "Second"));
    SaveBytes file = m_flash.read("SAVE1");
    ASSERT_EQ(static_cast<size_t>(getSaveFileLength(length)), file.size());
    // The file opens with the title, and the icon's data starts at byte 64.
    EXPECT_STREQ("First", reinterpret_cast<const char*>(file.data()));
    EXPECT_EQ(0x5A, file[64]);
    SaveBytes read;
    EXPECT_EQ(0, load("SAVE1", length, read));
    EXPECT_EQ(data, read);
  }
}

TEST_F(NANDStorageTest, DamagedOrShortFilesAreRefusedAndListedAsCorrupt) {
  SSaveFileWriterHeader good = {"Title", "", "Fine", Bytes(), 7, -1, false};
  SaveBytes data = saveData(1000, 0);
  // Each file breaks one thing: the checksum, the last data byte (999 of 1000), the header (2000
  // of 2560 bytes), the length in the header, or everything. The length 0x7FFFFFFF is the largest
  // 32-bit int, so adding the header's size to it would overflow.
  struct SCase {
    const char* name;
    SaveBytes file;
  } cases[] = {
      {"BADCRC", [&] { SSaveFileWriterHeader h = good; h.bBadCrc = true; return writeSaveFile(h, data); }()},
      {"CUT", [&] { SaveBytes f = writeSaveFile(good, data); f.resize(2560 + 999); return f; }()},
      {"SHORTHEAD", [&] { SaveBytes f = writeSaveFile(good, data); f.resize(2000); return f; }()},
      {"HUGELEN", [&] { SSaveFileWriterHeader h = good; h.dataLength = 0x7FFFFFFF; return writeSaveFile(h, data); }()},
      {"EMPTY", SaveBytes()},
  };
  for (const SCase& c : cases) {
    m_flash.write(c.name, c.file);
    SaveBytes read;
    EXPECT_EQ(kStorageErrorCorrupt, load(c.name, 1000, read)) << c.name;
    EXPECT_EQ(kStorageErrorCorrupt, storageDeviceFileProcess(nullptr)) << c.name;
    // The buffer still holds the 0xEE it was filled with: no byte of a damaged save reaches the
    // caller.
    EXPECT_EQ(SaveBytes(1000, 0xEE), read) << c.name;
    // Bytes 32 to 41 are present even in the file cut at 999, but the background read is refused
    // at its start all the same.
    EXPECT_EQ(kStorageErrorCorrupt, loadStorageDeviceFileBegin(0, c.name, read.data(), 32, 10)) << c.name;
    SConsoleFileInfo record;
    ASSERT_EQ(1, nand.listFiles(c.name, &record, 1));
    EXPECT_STREQ("Corrupt File", record.m_szDescription) << c.name;
    // The size comes from the file itself and not from its header, which may be false or absent.
    EXPECT_EQ(static_cast<int>(c.file.size()), record.m_nSize) << c.name;
  }
  // A good file still refuses a read past its data.
  m_flash.write("GOOD", writeSaveFile(good, data));
  SaveBytes read;
  // 1001 bytes from the start and 1000 bytes from offset 1 both end one byte past the data.
  // Exactly 1000 from the start is accepted below.
  EXPECT_EQ(kStorageErrorCorrupt, load("GOOD", 1001, read));
  EXPECT_EQ(kStorageErrorCorrupt, loadStorageDeviceFileBegin(0, "GOOD", read.data(), 1, 1000));
  EXPECT_EQ(0, load("GOOD", 1000, read));
  EXPECT_EQ(kStorageErrorUnknown, load("MISSING", 10, read));
}

TEST_F(NANDStorageTest, BackgroundReadIsBusyUntilItEnds) {
  SaveBytes data = saveData(3000, 2);
  ASSERT_EQ(0, save("SAVE1", data));
  // Holding the reads keeps the background read from ending, so the busy state can be looked at
  // without a race.
  NANDHostHoldReads(true);
  SaveBytes part(100, 0);
  ASSERT_EQ(0, loadStorageDeviceFileBegin(0, "SAVE1", part.data(), 2900, 100));
  int progress = -1;
  EXPECT_EQ(0, storageDeviceFileProcess(&progress));
  EXPECT_EQ(0, progress);
  SaveBytes other(100, 0);
  // A second read is turned away while one is running, whether it starts inside the data or at its
  // beginning, and the first must still deliver its bytes.
  EXPECT_EQ(kStorageErrorBusy, loadStorageDeviceFileBegin(0, "SAVE1", other.data(), 50, 100));
  EXPECT_EQ(kStorageErrorBusy, loadStorageDeviceFileBegin(0, "SAVE1", other.data(), 0, 100));
  EXPECT_EQ(0, storageDeviceFileProcess(&progress));
  NANDHostHoldReads(false);
  EXPECT_EQ(1, finishRead());
  EXPECT_EQ(SaveBytes(data.begin() + 2900, data.end()), part);

  // A read that fails in the background reports its code.
  NANDHostHoldReads(true);
  ASSERT_EQ(0, loadStorageDeviceFileBegin(0, "SAVE1", part.data(), 10, 100));
  // The cut is set only after the read was accepted. Its start has already reported 0, so the
  // failure can surface only while the read is being finished.
  NANDHostCutPowerAtOperation(1);
  uint8_t type = 0;
  NANDGetType("SAVE1", &type);
  NANDHostHoldReads(false);
  EXPECT_EQ(kStorageErrorUnknown, finishRead());
}

TEST_F(NANDStorageTest, CreatingAFileThatIsThereKeepsItsSave) {
  SaveBytes data = saveData(3000, 3);
  ASSERT_EQ(0, save("SAVE1", data, "First"));
  // The record has the same name and size but another title. The call succeeds, yet neither the
  // title nor the data of the existing save may change.
  SConsoleFileInfo fileInfo = recordFor("SAVE1", 3000, "Other");
  EXPECT_EQ(0, nand.createFile(fileInfo, m_icon));
  SaveBytes read;
  EXPECT_EQ(0, load("SAVE1", 3000, read));
  EXPECT_EQ(data, read);
  EXPECT_STREQ("First", reinterpret_cast<const char*>(m_flash.read("SAVE1").data()));
}

// Every file and folder of the memory with its bytes.
std::map<std::string, SaveBytes> snapshot(const CTempFlash& flash) {
  // A map sorts by path, so two snapshots compare equal whatever order the directory iterator
  // visits the entries in.
  std::map<std::string, SaveBytes> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(flash.root())) {
    std::string path = entry.path().string().substr(flash.root().size());
    // A folder is entered with empty bytes, so one that is created or removed also makes two
    // snapshots differ.
    files[path] = entry.is_regular_file() ? flash.read(path) : SaveBytes();
  }
  return files;
}

// A save needs room for everything it writes at once: the new file beside the old one
// until it takes its place, the banner when there is none. It is refused before anything
// is written, and the player is asked for all the blocks it needs.
TEST_F(NANDStorageTest, NoRoomIsReportedBeforeAnythingIsTouched) {
  struct SCase {
    int oldLength;  // 0: no old save
    bool bBanner;
    // Length of the data alone. With the 2560-byte header, 259584 becomes 262144 bytes, which
    // fills exactly 16 blocks of 16384; one byte more would take a 17th.
    int newLength;
    uint32_t homeBlocks;
    // Greatest number of files. The last case has blocks to spare and runs into this limit
    // instead, so it names no room to make.
    uint32_t homeFiles;
    int code;
    const char* blocks;  // the room the player is asked to make
  } cases[] = {
      // A second copy of 40000 bytes (3 blocks) beside the old one (2) does not fit in 4.
      {20000, true, 40000, 4, 1000, kStorageErrorNoSpace, "1 block"},
      // The new file (16 blocks) fits, but the banner (2) does not fit beside it once the
      // old file (1) is gone: 17 blocks are needed, 3 of the data screen's.
      {100, false, 259584, 17, 1000, kStorageErrorNoSpace, "3 blocks"},
      // A first save and its banner: 18 blocks.
      {0, false, 259584, 17, 1000, kStorageErrorNoSpace, "3 blocks"},
      {0, true, 10, 1000, 4, kStorageErrorTooManyFiles, nullptr},
  };
  // The error text is compared in the wording used without a loaded message list, so a list left
  // by another test is dropped.
  killMessage();
  for (const SCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.oldLength << " " << c.bBanner << " " << c.newLength);
    // A new memory for each case, so that files from the one before take up no room.
    CTempFlash flash;
    SaveBytes old = saveData(c.oldLength, 1);
    if (c.oldLength > 0) {
      ASSERT_EQ(0, save("SAVE1", old));
    }
    if (!c.bBanner) {
      // Saving the old data made a banner as well, which has to go for the cases without one. With
      // no old save there is nothing to remove, and remove does not treat that as an error.
      std::filesystem::remove(flash.hostPath("banner.bin"));
    } else if (c.oldLength == 0) {
      ASSERT_TRUE(nand.createBanner(false));
    }
    std::map<std::string, SaveBytes> before = snapshot(flash);
    // Set only now, because the preparation above needs room of its own. The first two limits are
    // the same in every case, so the last two decide.
    NANDHostSetCapacity(1000, 1000, c.homeBlocks, c.homeFiles);
    EXPECT_EQ(c.code, save("SAVE1", saveData(c.newLength, 2)));
    EXPECT_EQ(before, snapshot(flash));
    if (c.blocks) {
      SConsoleFileIcon icon;
      std::string text = getStorageDeviceErrorMessageString(c.code, getStorageDeviceFileSize(0, c.newLength, icon));
      EXPECT_NE(std::string::npos, text.find(std::string("Create ") + c.blocks + " of free space")) << text;
    }
    // The limits must be lifted before the next case prepares its files.
    NANDHostResetCapacity();
    SaveBytes read;
    if (c.oldLength > 0) {
      EXPECT_EQ(0, load("SAVE1", c.oldLength, read));
      EXPECT_EQ(old, read);
    }
  }
}

// A read-only memory or a full disk under it is reported as what it is, never as a
// damaged memory, and costs no save.
TEST_F(NANDStorageTest, ARefusingHostIsNotADamagedMemory) {
  SaveBytes old = saveData(3000, 1);
  ASSERT_EQ(0, save("SAVE1", old));
  struct SCase {
    int error;
    int code;
  } cases[] = {{EROFS, kStorageErrorUnknown}, {EACCES, kStorageErrorUnknown}, {ENOSPC, kStorageErrorNoSpace}};
  for (const SCase& c : cases) {
    // SAVE1 replaces an existing save, SAVE2 would be a new one. After a refusal the first keeps
    // its old bytes and no trace of the second may remain.
    for (const char* name : {"SAVE1", "SAVE2"}) {
      SCOPED_TRACE(::testing::Message() << c.error << " " << name);
      NANDHostRefuseChanges(c.error);
      EXPECT_EQ(c.code, save(name, saveData(5000, 2)));
      NANDHostRefuseChanges(0);
      SaveBytes read;
      EXPECT_EQ(0, load("SAVE1", 3000, read));
      EXPECT_EQ(old, read);
      EXPECT_FALSE(m_flash.exists("SAVE2"));
    }
  }
}

TEST_F(NANDStorageTest, ResultsMapToTheSaveGamesCodes) {
  // Results of 0 and above give 0, but so do many negative ones, such as -2 and -64. A 0 from
  // checkNandErrors is therefore no proof of success.
  struct SCase {
    int32_t result;
    int code;
  } cases[] = {{5, 0}, {0, 0}, {-1, 0}, {-2, 0}, {-3, -6}, {-4, -8}, {-5, -7}, {-6, 0}, {-8, 0}, {-9, -3},
               {-10, 0}, {-11, -11}, {-12, 0}, {-13, 0}, {-14, 0}, {-15, -7}, {-64, 0}, {-128, 0}};
  for (const SCase& c : cases) EXPECT_EQ(c.code, checkNandErrors(c.result)) << c.result;
  // Used where the call is known to matter: a missing file gives an error here, while a positive
  // result such as a byte count of 12 still gives 0.
  EXPECT_EQ(kStorageErrorUnknown, getFailureCode(kNANDResultNoExists));
  EXPECT_EQ(kStorageErrorNoSpace, getFailureCode(kNANDResultMaxBlocks));
  EXPECT_EQ(0, getFailureCode(12));
}

using NANDStorageDeathTest = NANDStorageTest;

// GoogleTest runs the fatal call in a child process, so its exit does not end the test run. -16
// lies in the gap between the known results -15 and -64.
TEST_F(NANDStorageDeathTest, UnknownResultsAndOverlongNamesAreFatal) {
  EXPECT_EXIT(checkNandErrors(-16), ::testing::ExitedWithCode(1), "Unknown NAND error code -16");
  // 64 characters is the first length refused: the longest name has 63, which leaves room for the
  // terminating zero in 64 bytes.
  std::string name(64, 'n');
  SaveBytes read(16);
  EXPECT_EXIT(nand.readFile(name.c_str(), read.data(), 16), ::testing::ExitedWithCode(1),
              "Filename too long 64 characters.\nMust be < 64 characters.");
}

TEST_F(NANDStorageTest, BadArgumentsAreRefused) {
  ASSERT_EQ(0, save("SAVE1", saveData(100, 1)));
  SaveBytes read(100);
  EXPECT_EQ(kStorageErrorUnknown, nand.readFile("SAVE1", read.data(), -1));
  EXPECT_EQ(kStorageErrorUnknown, nand.readFile("SAVE1", nullptr, 10));
  EXPECT_EQ(kStorageErrorUnknown, nand.readFileAsync("SAVE1", read.data(), -5, 10));
  EXPECT_EQ(kStorageErrorUnknown, nand.writeFile("SAVE1", nullptr, 10));
  EXPECT_EQ(kStorageErrorUnknown, nand.writeFile(nullptr, read.data(), 10));
  SConsoleFileInfo fileInfo = recordFor("SAVE2", -1);
  EXPECT_EQ(kStorageErrorUnknown, nand.createFile(fileInfo, m_icon));
  // After all the refusals the save made at the start can still be read.
  EXPECT_EQ(0, load("SAVE1", 100, read));
}

}  // namespace
