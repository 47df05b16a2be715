// A save interrupted anywhere (a call that fails, the power cut before any call or in the
// middle of a write, a damaged file left waiting to replace it) never costs the save that
// was there: afterwards the old save or the whole new one loads, and nothing else.
#include "platform/storage/NAND.h"

#include "platform/storage/SaveBanner.h"
#include "tests/platform/storage/StorageFixture.h"
#include "tools/SaveFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

enum EFault { eFaultCut, eFaultFail, eFaultBytes, eFaultDamage };

struct SScenario {
  const char* name;
  bool bOldSave;
  bool bBanner;  // a banner is there before the save
};

const int kOldLength = 6000;
const int kNewLength = 9000;

class SaveInterruptionTest : public CStorageTest, public ::testing::WithParamInterface<SScenario> {
 protected:
  // Sets up the scenario in a fresh memory, injects the fault, saves, restarts and checks.
  void run(EFault fault, int at, int32_t result) {
    SCOPED_TRACE(::testing::Message() << GetParam().name << " fault " << fault << " at " << at << " result " << result);
    CTempFlash flash;
    prepare(flash);
    if (fault == eFaultCut) NANDHostCutPowerAtOperation(at);
    else if (fault == eFaultFail) NANDHostFailOperation(at, result);
    else if (fault == eFaultBytes) NANDHostCutPowerAfterBytes(static_cast<uint32_t>(at));
    else NANDHostDamageByteAfter(static_cast<uint32_t>(at));
    int code = save("SAVE1", saveData(kNewLength, 2));
    NANDHostRestorePower();
    check(flash, code);
  }
  void prepare(const CTempFlash& flash) {
    if (GetParam().bOldSave) {
      ASSERT_EQ(0, save("SAVE1", saveData(kOldLength, 1)));
    }
    if (!GetParam().bBanner) std::filesystem::remove(flash.hostPath("banner.bin"));
    m_banner = flash.read("banner.bin");
  }
  void check(const CTempFlash& flash, int code) {
    SConsoleFileInfo record;
    int listed = nand.listFiles("SAVE1", &record, 1);
    if (!GetParam().bOldSave && listed == 0) {
      EXPECT_NE(0, code);
      return;
    }
    ASSERT_EQ(1, listed);
    // A first save cut short leaves no file at all, never one that lists as damaged.
    EXPECT_STRNE("Corrupt File", record.m_szDescription);
    int length = record.m_nSize - kFileHeaderSize;
    SaveBytes read;
    ASSERT_EQ(0, load("SAVE1", length > 0 ? length : 1, read));
    bool bOld = GetParam().bOldSave && read == saveData(kOldLength, 1);
    bool bNew = read == saveData(kNewLength, 2);
    EXPECT_TRUE(bOld || bNew);
    if (code == 0) {
      EXPECT_TRUE(bNew);
    }
    // Whatever was left half done has been finished or dropped.
    for (const char* folder : {"pending", "ready"}) {
      if (flash.exists(folder)) {
        EXPECT_TRUE(std::filesystem::is_empty(flash.hostPath(folder))) << folder;
      }
    }
    if (GetParam().bBanner) {
      EXPECT_EQ(m_banner, flash.read("banner.bin"));
    }
  }
  // The operations and bytes of an undisturbed save.
  void measure(int* operations, int* bytes) {
    CTempFlash flash;
    prepare(flash);
    int start = NANDHostGetOperationCount();
    NANDHostCutPowerAfterBytes(0x7FFFFFFF);
    ASSERT_EQ(0, save("SAVE1", saveData(kNewLength, 2)));
    *operations = NANDHostGetOperationCount() - start;
    *bytes = getSaveFileLength(kNewLength) + (GetParam().bBanner ? 0 : 29344);
    NANDHostRestorePower();
  }
  // Leaves bytes where a crash would have left them waiting: below "ready", in a folder
  // named by the CRC of crcOf (the staging's record of what it wrote) or straight in it,
  // or in "pending". Then the console starts again.
  void leave(const CTempFlash& flash, const char* where, const char* name, const SaveBytes& bytes,
             const SaveBytes& crcOf) {
    std::string folder = where;
    if (folder == "ready/crc") {
      SConsoleSaveFileCrc crc;
      crc.begin();
      crc.update(crcOf.data(), static_cast<int>(crcOf.size()));
      char hex[16];
      snprintf(hex, sizeof(hex), "%08X", crc.getCrc());
      folder = std::string("ready/") + hex;
    }
    std::filesystem::create_directories(flash.hostPath(folder));
    flash.write(folder + "/" + name, bytes);
    NANDHostRestorePower();
  }

  SaveBytes m_banner;
};

// The whole new save as a save would write it.
SaveBytes newSaveFile() {
  SSaveFileWriterHeader header = {"Title", "", "Description of SAVE1", {}, 0, -1, false};
  return writeSaveFile(header, saveData(kNewLength, 2));
}

TEST_P(SaveInterruptionTest, PowerCutBeforeAnyCall) {
  int operations = 0;
  int bytes = 0;
  measure(&operations, &bytes);
  ASSERT_GT(operations, 10);
  for (int at = 1; at <= operations + 1; ++at) run(eFaultCut, at, 0);
}

TEST_P(SaveInterruptionTest, AnyCallFailing) {
  int operations = 0;
  int bytes = 0;
  measure(&operations, &bytes);
  // One failure the save game has a code for, one it takes as nothing to report.
  for (int32_t result : {kNANDResultCorrupt, kNANDResultAccess})
    for (int at = 1; at <= operations; ++at) run(eFaultFail, at, result);
}

// The power cut at a byte, or that byte stored damaged while the write succeeds.
TEST_P(SaveInterruptionTest, PowerCutOrDamageInTheMiddleOfAWrite) {
  int operations = 0;
  int bytes = 0;
  measure(&operations, &bytes);
  int file = getSaveFileLength(kNewLength);
  for (EFault fault : {eFaultBytes, eFaultDamage})
    for (int at : {0, 1, 31, 32, 2559, 2560, 2561, file / 2, file - 32, file - 1, file, file + 1, file + 16384,
                   bytes - 1})
      if (at < bytes) run(fault, at, 0);
}

TEST_P(SaveInterruptionTest, FileLeftWaitingIsCheckedBeforeItReplacesAnything) {
  SaveBytes whole = newSaveFile();
  SaveBytes flipped = whole;
  flipped[kFileHeaderSize + 100] ^= 1;
  SaveBytes badHeader = whole;
  badHeader[0] ^= 1;
  SaveBytes shorter(whole.begin(), whole.begin() + 4000);
  SaveBytes headerAlone(whole.begin(), whole.begin() + kFileHeaderSize);
  SaveBytes longer = whole;
  longer.resize(whole.size() + 32, 0);
  SaveBytes banner(kBannerFileSize, 0x5A);
  struct SCase {
    const char* where;
    const char* name;
    SaveBytes bytes;
    SaveBytes crcOf;
  } cases[] = {
      {"ready/crc", "SAVE1", whole, whole},            // complete: it replaces the old save
      {"ready/crc", "SAVE1", flipped, whole},          // a data byte changed after the staging
      {"ready/crc", "SAVE1", badHeader, badHeader},    // a header whose CRC fails
      {"ready/crc", "SAVE1", shorter, whole},          // cut short
      {"ready/crc", "SAVE1", shorter, shorter},        // cut short, the CRC of what is there
      {"ready/crc", "SAVE1", headerAlone, whole},      // nothing but the header
      {"ready/crc", "SAVE1", longer, longer},          // more than the header promises
      {"ready/crc", "SAVE1", {}, whole},               // empty
      {"ready/crc", "SAVE1", {}, {}},                  // empty, the CRC of nothing
      {"ready/crc", "banner.bin", SaveBytes(100, 1), SaveBytes(100, 1)},  // a banner of another size
      {"ready/crc", "banner.bin", banner, SaveBytes(100, 1)},
      {"ready", "SAVE1", whole, {}},                   // no CRC recorded: it takes only an empty place
      {"ready", "SAVE1", badHeader, {}},
      {"ready", "SAVE1", shorter, {}},
      {"ready", "SAVE1", headerAlone, {}},
      {"ready", "SAVE1", longer, {}},
      {"ready", "SAVE1", {}, {}},
      {"pending", "SAVE1", whole, {}},                 // never complete: it is dropped
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const SCase& c = cases[i];
    SCOPED_TRACE(::testing::Message() << GetParam().name << " case " << i << " in " << c.where << " " << c.name);
    CTempFlash flash;
    prepare(flash);
    leave(flash, c.where, c.name, c.bytes, c.crcOf);
    check(flash, kStorageErrorUnknown);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SaveInterruptionTest,
                         ::testing::Values(SScenario{"rewrite", true, true}, SScenario{"rewriteWithBanner", true, false},
                                           SScenario{"first", false, false}),
                         [](const ::testing::TestParamInfo<SScenario>& info) { return std::string(info.param.name); });

}  // namespace
