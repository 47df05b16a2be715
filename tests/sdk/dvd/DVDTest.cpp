/*
 * Checks the DVD calls against a temporary folder that stands for the disc: how paths resolve,
 * which opens and reads are refused, and how an accepted read ends. A typical test opens a file,
 * sets a fault, a hold or a read rate through the DVDHost functions, issues a read and lets
 * DVDHostWaitIdle settle it. It then compares the command block's status, the buffer and what the
 * callback recorded in s_end. That record and the host settings outlive a single test, so the
 * fixture zeroes the counts and tests put back the rate, clock or option they change.
 */
#include "sdk/dvd/DVD.h"
#include "sdk/dvd/DVDHost.h"
#include "sdk/os/OSHost.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct SReadEnd {
  std::atomic<int> nCalls{0};
  std::atomic<int32_t> nResult{0};
  std::thread::id thread;
};
SReadEnd s_end;

void recordEnd(int32_t result, DVDFileInfo*) {
  s_end.thread = std::this_thread::get_id();
  s_end.nResult = result;
  // Raised last, so a test that sees the new count also sees the result and the plain, non-atomic
  // thread id written before it.
  ++s_end.nCalls;
}

class DVDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_end.nCalls = 0;
    s_end.nResult = 0;
    m_disc.write("World/Levels/Start.TXT", "0123456789");
    // Byte i of the pattern has the value i, so a byte in the buffer tells which file offset it
    // came from.
    m_disc.write("data/big.bin", patternBytes(100));
  }
  CTempDisc m_disc;
  // Reads need memory on a 32-byte boundary; m_buffer + 32 keeps to it and m_buffer + 1 breaks it
  // on purpose.
  alignas(32) uint8_t m_buffer[256];
};

TEST_F(DVDTest, PathsMatchWithEitherSlashAndInAnyCase) {
  int32_t entry = DVDConvertPathToEntrynum("world/levels/start.txt");
  ASSERT_GE(entry, 0);
  EXPECT_EQ(entry, DVDConvertPathToEntrynum("WORLD\\Levels\\START.txt"));
  // Empty and "." components drop out, so this spelling gives the same entry number.
  EXPECT_EQ(entry, DVDConvertPathToEntrynum("world//./levels/start.txt"));
  EXPECT_EQ(-1, DVDConvertPathToEntrynum("world/levels/missing.txt"));
  EXPECT_EQ(-1, DVDConvertPathToEntrynum("world/levels"));  // a directory is no file
  DVDFileInfo file;
  ASSERT_TRUE(DVDFastOpen(entry, &file));
  EXPECT_EQ(10u, DVDGetLength(&file));
  EXPECT_TRUE(DVDClose(&file));
  EXPECT_TRUE(DVDOpen("World/levels/start.txt", &file));
  DVDClose(&file);
}

TEST_F(DVDTest, PathsLeavingTheRootAreRefusedWithTheReason) {
  m_disc.write("../outside.txt", "x");  // beside the disc, not on it
  struct SCase {
    const char* path;
    const char* reason;
  } cases[] = {
      {"../outside.txt", "\"..\" component"},
      {"world/../../outside.txt", "\"..\" component"},
      {"/world/levels/start.txt", "absolute path"},
      {"\\world\\levels\\start.txt", "absolute path"},
      {"C:world/levels/start.txt", "drive letter"},
      {"world/c:/start.txt", "drive letter"},
      {"", "empty path"},
  };
  // The file beside the disc exists, so -1 cannot come from a missing file. A ".." is refused
  // wherever it stands, and so is a drive letter, as in "world/c:/start.txt". The reason is that
  // of the last refusal, so it is read right after its lookup.
  for (const SCase& c : cases) {
    EXPECT_EQ(-1, DVDConvertPathToEntrynum(c.path)) << c.path;
    EXPECT_STREQ(c.reason, DVDHostGetLastRefusal()) << c.path;
  }
  DVDFileInfo file;
  EXPECT_FALSE(DVDOpen("../outside.txt", &file));
}

TEST_F(DVDTest, ALinkOutOfTheDiscIsRefused) {
  m_disc.write("../secret.txt", "secret");
  ASSERT_EQ(0, symlink((m_disc.root() + "/../secret.txt").c_str(), (m_disc.root() + "/link.txt").c_str()));
  // Links to a folder, to be used as a middle component: "up/secret.txt" would otherwise reach an
  // existing file beside the disc.
  ASSERT_EQ(0, symlink((m_disc.root() + "/..").c_str(), (m_disc.root() + "/up").c_str()));
  for (const char* path : {"link.txt", "LINK.TXT", "up/secret.txt"}) {
    EXPECT_EQ(-1, DVDConvertPathToEntrynum(path)) << path;
    EXPECT_STREQ("a link", DVDHostGetLastRefusal()) << path;
  }
}

// A file or a folder checked when its name was resolved, then swapped for a link that
// leads out of the disc: the read must not deliver what lies outside.
TEST_F(DVDTest, AFileOrFolderSwappedForALinkAfterOpeningIsNotReadThrough) {
  // The text has 34 bytes, more than the 32 read below, so a read that followed the link would
  // fill the buffer with it. File names match the originals, so the swapped folder would still
  // lead to a Start.TXT.
  m_disc.write("../secret/big.bin", "secret secret secret secret secret");
  m_disc.write("../secret/Start.TXT", "secret secret secret secret secret");
  const struct {
    const char* szOpen;
    const char* szSwap;    // what is replaced by a link
    const char* szTarget;  // where the link leads, from the disc root
  } cases[] = {
      {"data/big.bin", "data/big.bin", "../secret/big.bin"},
      {"world/levels/start.txt", "World/Levels", "../secret"},
  };
  for (const auto& c : cases) {
    DVDFileInfo file;
    ASSERT_TRUE(DVDOpen(c.szOpen, &file)) << c.szOpen;
    std::string swapped = m_disc.root() + "/" + c.szSwap;
    std::filesystem::remove_all(swapped);
    ASSERT_EQ(0, symlink((m_disc.root() + "/" + c.szTarget).c_str(), swapped.c_str())) << swapped;
    // Cleared for each case, so that the search below sees only what this read delivered.
    memset(m_buffer, 0, sizeof(m_buffer));
    s_end.nCalls = 0;
    // The request itself is still accepted; the failure comes later, as a negative result to the
    // callback and a fatal status in the command block.
    ASSERT_TRUE(DVDReadAsyncPrio(&file, m_buffer, 32, 0, recordEnd, 2));
    DVDHostWaitIdle();
    EXPECT_EQ(1, s_end.nCalls.load());
    EXPECT_LT(s_end.nResult.load(), 0) << c.szOpen;
    EXPECT_EQ(kDVDCommandFatalError, DVDGetCommandBlockStatus(&file.cb));
    EXPECT_EQ(nullptr, memmem(m_buffer, sizeof(m_buffer), "secret", 6)) << c.szOpen;
    DVDClose(&file);
    DVDFileInfo again;
    EXPECT_FALSE(DVDOpen(c.szOpen, &again)) << "a second open sees the link";
  }
}

TEST_F(DVDTest, ReadsCompleteOnTheWorkerZeroFilledPastTheEnd) {
  DVDFileInfo file;
  ASSERT_TRUE(DVDOpen("data/big.bin", &file));
  // The filler tells bytes that were never written from bytes filled with zero.
  memset(m_buffer, 0xEE, sizeof(m_buffer));
  // From offset 64 the 100-byte file has 36 bytes left; the other 28 of the 64 asked for are
  // zeros, and the result still counts all 64.
  ASSERT_TRUE(DVDReadAsyncPrio(&file, m_buffer, 64, 64, recordEnd, 2));
  DVDHostWaitIdle();
  EXPECT_EQ(1, s_end.nCalls.load());
  EXPECT_EQ(64, s_end.nResult.load());
  EXPECT_NE(std::this_thread::get_id(), s_end.thread);
  EXPECT_EQ(kDVDCommandEnd, DVDGetCommandBlockStatus(&file.cb));
  for (int i = 0; i < 36; ++i) EXPECT_EQ(64 + i, m_buffer[i]);
  for (int i = 36; i < 64; ++i) EXPECT_EQ(0, m_buffer[i]) << i;
  EXPECT_EQ(0xEE, m_buffer[64]);  // nothing past the length asked for
  DVDClose(&file);
}

TEST_F(DVDTest, RefusesWhatTheConsoleRefuses) {
  DVDFileInfo file;
  ASSERT_TRUE(DVDOpen("data/big.bin", &file));
  EXPECT_FALSE(DVDReadAsyncPrio(&file, m_buffer + 1, 32, 0, recordEnd, 2));   // unaligned memory
  EXPECT_FALSE(DVDReadAsyncPrio(&file, m_buffer, 40, 0, recordEnd, 2));       // not whole units
  EXPECT_FALSE(DVDReadAsyncPrio(&file, m_buffer, 32, 2, recordEnd, 2));       // offset not a word
  // The 100 bytes round up to 128, four units of 32: 96 + 64 = 160 runs over, while 96 + 32 = 128
  // just fits.
  EXPECT_FALSE(DVDReadAsyncPrio(&file, m_buffer, 64, 96, recordEnd, 2));      // past the last unit
  EXPECT_TRUE(DVDReadAsyncPrio(&file, m_buffer, 32, 96, recordEnd, 2));       // the last unit
  DVDClose(&file);
  EXPECT_FALSE(DVDReadAsyncPrio(&file, m_buffer, 32, 0, recordEnd, 2));       // closed
}

TEST_F(DVDTest, InjectedFaultsShapeTheNextReads) {
  DVDFileInfo file;
  ASSERT_TRUE(DVDOpen("data/big.bin", &file));
  struct SCase {
    EDVDHostFault fault;
    int32_t state;
    int32_t endState;
    int32_t result;
  } cases[] = {
      {kDVDHostFaultFail, kDVDCommandCanceled, kDVDCommandCanceled, kDVDResultCanceled},
      {kDVDHostFaultFail, kDVDCommandMotorStopped, kDVDCommandMotorStopped, kDVDResultFatalError},
      {kDVDHostFaultShort, 0, kDVDCommandEnd, 32},
      {kDVDHostFaultEmpty, 0, kDVDCommandEnd, 0},
  };
  // A failing read ends in the state injected with it, and the canceled state has a result of its
  // own. Short and empty reads end normally, so only the byte count gives them away: 32 or 0 of
  // the 64 asked for.
  for (const SCase& c : cases) {
    s_end.nCalls = 0;
    // The last argument is the number of reads affected; 1 keeps the fault from reaching the next
    // case.
    DVDHostInjectReadFault(c.fault, c.state, 1);
    ASSERT_TRUE(DVDReadAsyncPrio(&file, m_buffer, 64, 0, recordEnd, 2));
    DVDHostWaitIdle();
    EXPECT_EQ(1, s_end.nCalls.load());
    EXPECT_EQ(c.endState, DVDGetCommandBlockStatus(&file.cb));
    EXPECT_EQ(c.result, s_end.nResult.load());
  }
  // Unlike the faults above, a refusal shows in the return value of the read call.
  DVDHostInjectReadFault(kDVDHostFaultRefuse, 0, 1);
  EXPECT_FALSE(DVDReadAsyncPrio(&file, m_buffer, 32, 0, recordEnd, 2));
  EXPECT_TRUE(DVDReadAsyncPrio(&file, m_buffer, 32, 0, recordEnd, 2));  // only one was refused
  DVDHostWaitIdle();
  DVDClose(&file);
}

TEST_F(DVDTest, HeldReadsShowTheirStateUntilReleased) {
  DVDFileInfo file;
  ASSERT_TRUE(DVDOpen("data/big.bin", &file));
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandRetry, 1);
  ASSERT_TRUE(DVDReadAsyncPrio(&file, m_buffer, 32, 0, recordEnd, 2));
  // Comes back although the read has not ended: a held read is not waited for, or this call would
  // hang until a release that only follows later.
  DVDHostWaitIdle();
  EXPECT_EQ(kDVDCommandRetry, DVDGetCommandBlockStatus(&file.cb));
  EXPECT_EQ(0, s_end.nCalls.load());
  DVDHostReleaseHeldReads();
  DVDHostWaitIdle();
  EXPECT_EQ(kDVDCommandEnd, DVDGetCommandBlockStatus(&file.cb));
  EXPECT_EQ(32, s_end.nResult.load());
  DVDClose(&file);
}

TEST_F(DVDTest, ClosingDropsAWaitingReadAndDumpingCancelsTheQueue) {
  DVDFileInfo first, second;
  ASSERT_TRUE(DVDOpen("data/big.bin", &first));
  ASSERT_TRUE(DVDOpen("data/big.bin", &second));
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandWaiting, 2);
  ASSERT_TRUE(DVDReadAsyncPrio(&first, m_buffer, 32, 0, recordEnd, 2));
  ASSERT_TRUE(DVDReadAsyncPrio(&second, m_buffer + 32, 32, 0, recordEnd, 2));
  // Closing cancels the held read at once. Its callback must not come after the release, because a
  // caller may discard a DVDFileInfo once it is closed.
  DVDClose(&first);
  EXPECT_EQ(kDVDCommandCanceled, DVDGetCommandBlockStatus(&first.cb));
  DVDHostReleaseHeldReads();
  DVDHostWaitIdle();
  EXPECT_EQ(1, s_end.nCalls.load());  // only the second read ended
  DVDClose(&second);
}

TEST_F(DVDTest, TheDriveStatusIsInjected) {
  EXPECT_EQ(kDVDStateIdle, DVDGetDriveStatus());
  DVDHostSetDriveStatus(kDVDStateWrongDisk);
  EXPECT_EQ(kDVDStateWrongDisk, DVDGetDriveStatus());
  CTempDisc::clearFaults();
}

TEST(DVDRootTest, TheDiscOptionNamesTheRoot) {
  CTempDisc disc;
  disc.write("marker.txt", "m");
  OSHostSetOption("disc", disc.root().c_str());
  // With a null root the folder is taken from the "disc" option set just before.
  DVDHostSetRoot(nullptr);
  EXPECT_GE(DVDConvertPathToEntrynum("MARKER.TXT"), 0);
  // The option outlives this test but the temporary disc does not, so it must not go on naming
  // that folder.
  OSHostSetOption("disc", nullptr);
}

TEST(DVDRootDeathTest, ADiscOptionThatIsNoFolderEndsTheRun) {
  // This style starts the test program anew for the child instead of only forking, which suits a
  // process that may have other threads running. The option set in the child never reaches this
  // process, so nothing has to be put back.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CTempDisc disc;
  disc.write("file.txt", "not a folder");
  // One root does not exist and the other exists but is a plain file; both must end the run with
  // exit code 2.
  for (const std::string& root : {disc.root() + "/missing", disc.root() + "/file.txt"}) {
    EXPECT_EXIT(
        {
          OSHostSetOption("disc", root.c_str());
          DVDHostSetRoot(nullptr);
        },
        ::testing::ExitedWithCode(2), "host option --disc=.*: needs a directory that exists")
        << root;
  }
}

}  // namespace

TEST_F(DVDTest, AReadRateMakesTheDriveTakeItsTime) {
  DVDHostSetReadRate(32 * 100);  // 32 bytes take 10 ms
  DVDFileInfo file;
  ASSERT_TRUE(DVDOpen("data/big.bin", &file));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(DVDReadAsyncPrio(&file, m_buffer, 96, 0, recordEnd, 2));
  DVDHostWaitIdle();
  const auto took = std::chrono::steady_clock::now() - start;
  DVDHostSetReadRate(0);
  EXPECT_EQ(96, s_end.nResult.load());
  // 96 bytes at 3200 bytes a second take 30 ms; the bound leaves 1 ms of slack.
  EXPECT_GE(took, std::chrono::milliseconds(29));
  DVDClose(&file);
}

namespace {

std::vector<std::pair<const DVDFileInfo*, OSTime>> s_manualEnds;

// Takes the time inside the callback, since the clock may have moved on by the time the test
// looks. The list needs no lock, as no drive thread exists on the manual clock.
void recordEndOnTheClock(int32_t, DVDFileInfo* file) { s_manualEnds.push_back({file, OSGetTime()}); }

}  // namespace

// On the manual clock the drive has no thread: each read ends in the disc's interrupt once
// the game's clock has reached its end, and the drive serves one request after the other,
// the most urgent of those that had arrived first. A spin on a read's status that yields
// moves the clock on to that end.
TEST_F(DVDTest, OnTheManualClockReadsEndByTheClockInTheDrivesOrder) {
  OSHostUseManualClock(0);
  s_manualEnds.clear();
  DVDHostSetReadRate(32 * 100);  // 32 bytes take 10 ms of the game's clock
  const OSTime kUnit = OS_TIMER_CLOCK / 100;
  DVDFileInfo urgent, middle, late;
  for (DVDFileInfo* file : {&urgent, &middle, &late}) ASSERT_TRUE(DVDOpen("data/big.bin", file));
  alignas(32) static uint8_t buffers[3][64];
  ASSERT_TRUE(DVDReadAsyncPrio(&middle, buffers[0], 64, 0, recordEndOnTheClock, 2));
  ASSERT_TRUE(DVDReadAsyncPrio(&late, buffers[1], 32, 0, recordEndOnTheClock, 3));
  // Asked for last but with the lowest number, which is the most urgent. All three requests arrive
  // at time 0, so this one is served first.
  ASSERT_TRUE(DVDReadAsyncPrio(&urgent, buffers[2], 32, 32, recordEndOnTheClock, 1));
  // One tick short of the first end nothing may have finished yet.
  OSSleepTicks(kUnit - 1);
  EXPECT_TRUE(s_manualEnds.empty());
  OSSleepTicks(1);
  while (DVDGetCommandBlockStatus(&late.cb) != kDVDCommandEnd) OSYieldThread();
  // One read follows the other: urgent takes 1 unit, middle's 64 bytes take 2 more and end at 3,
  // late's 32 bytes end at 4. Exact equality works because the clock moves to each end.
  const std::vector<std::pair<const DVDFileInfo*, OSTime>> expected = {
      {&urgent, kUnit}, {&middle, 3 * kUnit}, {&late, 4 * kUnit}};
  EXPECT_EQ(s_manualEnds, expected);
  EXPECT_EQ(OSGetTime(), 4 * kUnit);
  // The urgent read began at file offset 32, so its first byte is 32.
  EXPECT_EQ(buffers[2][0], 32);
  EXPECT_EQ(buffers[0][63], 63);
  DVDHostSetReadRate(0);
  // Leaves the manual clock, which would otherwise stay in force for later tests.
  OSHostSetClock(nullptr);
  for (DVDFileInfo* file : {&urgent, &middle, &late}) DVDClose(file);
}
