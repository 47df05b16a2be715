// A save interrupted anywhere (a call that fails, the power cut before any call or in the
// middle of a write) never costs the save that was there: afterwards the old save or the
// whole new one loads, and nothing else.
#include "platform/storage/NAND.h"

#include "tests/platform/storage/StorageFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

enum EFault { eFaultCut, eFaultFail, eFaultBytes };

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
    else NANDHostCutPowerAfterBytes(static_cast<uint32_t>(at));
    int code = save("SAVE1", saveData(kNewLength, 2));
    NANDHostRestorePower();
    check(flash, code);
  }
  void prepare(const CTempFlash& flash) {
    if (GetParam().bOldSave) {
      ASSERT_EQ(0, save("SAVE1", saveData(kOldLength, 1)));
    }
    if (!GetParam().bBanner) std::filesystem::remove(flash.hostPath("banner.bin"));
  }
  void check(const CTempFlash& flash, int code) {
    SConsoleFileInfo record;
    int listed = nand.listFiles("SAVE1", &record, 1);
    if (!GetParam().bOldSave && listed == 0) {
      EXPECT_NE(0, code);
      return;
    }
    ASSERT_EQ(1, listed);
    int length = record.m_nSize - kFileHeaderSize;
    SaveBytes read;
    int loaded = load("SAVE1", length > 0 ? length : 1, read);
    if (!GetParam().bOldSave && loaded != 0) {
      // A first save cut short is refused, never taken for a save.
      EXPECT_NE(0, code);
      EXPECT_STREQ("Corrupt File", record.m_szDescription);
      return;
    }
    ASSERT_EQ(0, loaded);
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
};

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

TEST_P(SaveInterruptionTest, PowerCutInTheMiddleOfAWrite) {
  int operations = 0;
  int bytes = 0;
  measure(&operations, &bytes);
  int file = getSaveFileLength(kNewLength);
  for (int at : {0, 1, 31, 32, 2559, 2560, 2561, file / 2, file - 32, file - 1, file, file + 1, file + 16384,
                 bytes - 1})
    if (at < bytes) run(eFaultBytes, at, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SaveInterruptionTest,
                         ::testing::Values(SScenario{"rewrite", true, true}, SScenario{"rewriteWithBanner", true, false},
                                           SScenario{"first", false, false}),
                         [](const ::testing::TestParamInfo<SScenario>& info) { return std::string(info.param.name); });

}  // namespace
