/*
 * Pins down the save file format byte by byte: the running CRC, the 2560-byte header with its
 * stored CRC, the check that the promised data is there, and the file a save produces. Expected
 * files come from writeSaveFile rather than the save code, so a layout change in either shows as a
 * mismatch. The last test makes a real save in the fixture's flash memory; the others work on
 * buffers.
 */
#include "platform/storage/SaveFileHeader.h"

#include "tests/platform/storage/StorageFixture.h"
#include "tools/SaveFileWriter.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(SaveFileCrcTest, MatchesTheCheckValueAndRunsOnAcrossUpdates) {
  SConsoleSaveFileCrc crc;
  crc.begin();
  crc.update("123456789", 9);
  crc.end();
  EXPECT_EQ(0x89A1897Fu, crc.getCrc());
  // A second begin drops the earlier sum, and the value can be read without calling end.
  crc.begin();
  crc.update("1234", 4);
  crc.update("56789", 5);
  EXPECT_EQ(0x89A1897Fu, crc.getCrc());
}

TEST(SaveFileHeaderTest, HeaderCrcCoversBytesUpToTheCrcAndMatchesTheGolden) {
  SSaveFileWriterHeader header = {"Kelvane", "Chapter 1", "Hero at the gate", Bytes(2048), 0x12345678, 101016, false};
  for (int i = 0; i < 2048; ++i) header.icon[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 251);
  Bytes file = writeSaveFile(header, Bytes());
  ASSERT_EQ(2560u, file.size());
  EXPECT_EQ(0xE107187Bu, computeSaveHeaderCrc(file.data()));
  const uint8_t stored[] = {0xE1, 0x07, 0x18, 0x7B};
  EXPECT_EQ(0, memcmp(file.data() + 2248, stored, 4));
  EXPECT_TRUE(bIsSaveHeaderCrcValid(file.data()));
  // The CRC ends where it is stored: the zeros behind it are not covered.
  file[2300] = 1;
  EXPECT_TRUE(bIsSaveHeaderCrcValid(file.data()));
  file[2247] ^= 1;
  EXPECT_FALSE(bIsSaveHeaderCrcValid(file.data()));
}

TEST(SaveFileHeaderTest, AHeaderIsUsableOnlyWhenTheFileHoldsAllItsData) {
  SSaveFileWriterHeader header = {"t", "", "", Bytes(), 0, 100, false};
  Bytes file = writeSaveFile(header, Bytes());
  // The 2560 header bytes and the 100 promised make 2660. The buffer holds the header alone; the
  // second argument stands for the file's size.
  EXPECT_TRUE(bIsSaveHeaderUsable(file.data(), 2660));
  EXPECT_FALSE(bIsSaveHeaderUsable(file.data(), 2659));
  header.dataLength = 0xFFFFFFFFll;
  // Written anew so that the stored CRC fits the changed length. In 32 bits, 2560 + 0xFFFFFFFF
  // would wrap to 2559 and seem to fit.
  file = writeSaveFile(header, Bytes());
  EXPECT_FALSE(bIsSaveHeaderUsable(file.data(), 0xFFFFFFFFu));
  // 101016 + 2560 = 103576, which rounds up to 103584, the next multiple of 32.
  EXPECT_EQ(103584, getSaveFileLength(101016));
}

class SaveFileLayoutTest : public CStorageTest {};

// The header the save code writes, field by field, against the writer's layout.
TEST_F(SaveFileLayoutTest, CreatedFileHasTheHeaderThenTheDataPaddedTo32) {
  for (int i = 0; i < kFileIconSize; ++i) m_icon.m_abData[i] = static_cast<uint8_t>(i % 251);
  SConsoleFileInfo fileInfo = recordFor("SAVE1", 101016, "Kelvane");
  snprintf(fileInfo.m_szSecondTitle, sizeof(fileInfo.m_szSecondTitle), "Chapter 1");
  snprintf(fileInfo.m_szDescription, sizeof(fileInfo.m_szDescription), "Hero at the gate");
  SaveBytes data = saveData(101016, 3);
  time_t before = time(nullptr);
  ASSERT_EQ(0, createStorageDeviceFileBegin(0, fileInfo, m_icon, data.data()));
  time_t after = time(nullptr);
  SaveBytes file = m_flash.read("SAVE1");
  ASSERT_EQ(103584u, file.size());
  // The moment of the save cannot be known beforehand, so the stamp is read back, checked against
  // the clock and then put into the expected header.
  uint32_t stamp = getBigEndian32(file.data() + 2116);
  // The console clock runs on the host's calendar; it has no zone, so allow a day around.
  EXPECT_LE(static_cast<int64_t>(before) - 86400, static_cast<int64_t>(stamp));
  EXPECT_GE(static_cast<int64_t>(after) + 86400, static_cast<int64_t>(stamp));
  SSaveFileWriterHeader expected = {"Kelvane", "Chapter 1", "Hero at the gate",
                                    Bytes(m_icon.m_abData, m_icon.m_abData + 2048), stamp, -1, false};
  EXPECT_EQ(writeSaveFile(expected, data), file);
}

}  // namespace
