/*
 * Checks asynchronous disc reads from the request to the closing of the handle, against a
 * temporary 4096-byte file and a simulated drive that can hold, refuse, fail or shorten reads. A
 * request takes a slot and returns a positive handle, or 0 when it is refused; polling that handle
 * reports busy, complete or failed until it is closed. The drive transfers whole 32-byte units, so
 * a request that does not fit them goes through a bounce buffer. Injected faults are shared by all
 * reads, so tests that leave some unused clear them.
 */
#include "platform/AsyncIO.h"

#include "core/Heap.h"
#include "io/FileInfo.h"
#include "sdk/os/OS.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

class AsyncIOTest : public ::testing::Test {
 protected:
  // The file must be on the disc before getFileInfo looks it up, because the tests build their
  // requests from the entry it fills in.
  void SetUp() override {
    resetGetFileInfoHooks();
    m_data = patternBytes(4096);
    m_disc.write("data.bin", m_data);
    initAsyncIO();
    m_file.setName(nullptr, "data.bin");
    ASSERT_TRUE(getFileInfo(&m_file));
  }
  void TearDown() override { killAsyncIO(); }
  // Polls like a frame loop until the read is no longer running.
  int waitFor(int handle) {
    // The wait is bounded at 5000 polls with 200 microseconds between them, about a second at the
    // least. A read that never ends comes back as busy and fails the caller's check instead of
    // hanging the run.
    int status = eAsyncLoadBusy;
    for (int i = 0; i < 5000 && status == eAsyncLoadBusy; ++i) {
      status = asyncLoadGetStatus(handle);
      if (status == eAsyncLoadBusy) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return status;
  }
  // An entry of data.bin starting at offset 40.
  SFileInfo entryAt40() {
    SFileInfo entry = m_file;
    entry.offset = 40;
    entry.size = entry.uncompressedSize = 1000;
    return entry;
  }
  CTempDisc m_disc;
  std::string m_data;
  SFileInfo m_file;
  // The alignment to 32 bytes is what allows the drive to write into this buffer directly.
  alignas(32) uint8_t m_buffer[512];
};

TEST_F(AsyncIOTest, AnAlignedWholeUnitReadGoesStraightIntoTheDestination) {
  int handle = asyncLoadBegin(m_file, 64, 128, m_buffer);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(eAsyncLoadComplete, waitFor(handle));
  EXPECT_EQ(128, DVDHostGetLastReadLength());
  EXPECT_EQ(64, DVDHostGetLastReadOffset());
  EXPECT_EQ(0, memcmp(m_buffer, m_data.data() + 64, 128));
  asyncLoadClose(handle);  // the destination is the caller's: closing frees nothing of it
  EXPECT_EQ(eAsyncLoadFree, asyncLoadGetStatus(handle));
}

// The 100 bytes are rounded up to a transfer of 128. The 28 bytes after the count must keep their
// fill value, so the whole unit cannot go straight into the destination.
TEST_F(AsyncIOTest, APartialUnitIsBouncedAndNothingPastTheCountIsWritten) {
  memset(m_buffer, 0xEE, sizeof(m_buffer));
  int handle = asyncLoadBegin(m_file, 64, 100, m_buffer);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(eAsyncLoadComplete, waitFor(handle));
  EXPECT_EQ(128, DVDHostGetLastReadLength());
  EXPECT_EQ(0, memcmp(m_buffer, m_data.data() + 64, 100));
  for (int i = 100; i < 128; ++i) EXPECT_EQ(0xEE, m_buffer[i]) << i;
  asyncLoadClose(handle);
}

// Position 5 of an entry at offset 40 is byte 45 of the file. Rounding down gives a read at 32
// with a lead of 13, and 13 + 10 = 23 still fits in one unit. The bytes at 2 and 13 border the ten
// that are written.
TEST_F(AsyncIOTest, AnUnalignedRangeReadsTheUnitAroundItAndCopiesFromTheLead) {
  memset(m_buffer, 0xEE, sizeof(m_buffer));
  int handle = asyncLoadBegin(entryAt40(), 5, 10, m_buffer + 3);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(eAsyncLoadComplete, waitFor(handle));
  EXPECT_EQ(32, DVDHostGetLastReadOffset());
  EXPECT_EQ(32, DVDHostGetLastReadLength());
  EXPECT_EQ(0, memcmp(m_buffer + 3, m_data.data() + 45, 10));  // bounce position 13
  EXPECT_EQ(0xEE, m_buffer[2]);
  EXPECT_EQ(0xEE, m_buffer[13]);
  asyncLoadClose(handle);
}

// Holding the reads keeps each slot occupied. The sixteenth request gets 0, and closing one handle
// makes that same handle available again.
TEST_F(AsyncIOTest, FifteenReadsFillTheTable) {
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandWaiting, 100);
  int handles[15];
  for (int& handle : handles) {
    handle = asyncLoadBegin(m_file, 0, 32, m_buffer);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(eAsyncLoadBusy, asyncLoadGetStatus(handle));
  }
  EXPECT_EQ(0, asyncLoadBegin(m_file, 0, 32, m_buffer));
  asyncLoadClose(handles[4]);
  EXPECT_EQ(handles[4], asyncLoadBegin(m_file, 0, 32, m_buffer));
  CTempDisc::clearFaults();
}

TEST_F(AsyncIOTest, BadRequestsTakeNoSlot) {
  SFileInfo missing = m_file;
  missing.physical.entryNum = -1;
  EXPECT_EQ(0, asyncLoadBegin(missing, 0, 32, m_buffer));
  // 4090 + 32 = 4122 goes beyond the file's 4096 bytes.
  EXPECT_EQ(0, asyncLoadBegin(m_file, 4090, 32, m_buffer));  // past the end of the file
  EXPECT_EQ(0, asyncLoadBegin(m_file, -1, 32, m_buffer));
  EXPECT_EQ(0, asyncLoadBegin(m_file, 0, 0, m_buffer));
  // This request is valid and is refused only by the drive. The handle of 1 that follows shows
  // that its slot was given back.
  DVDHostInjectReadFault(kDVDHostFaultRefuse, 0, 1);
  EXPECT_EQ(0, asyncLoadBegin(m_file, 0, 32, m_buffer));
  int handle = asyncLoadBegin(m_file, 0, 32, m_buffer);
  EXPECT_EQ(1, handle);  // nothing was left taken
  waitFor(handle);
  asyncLoadClose(handle);
}

TEST_F(AsyncIOTest, FailedAndShortReadsReportFailure) {
  struct SCase {
    EDVDHostFault fault;
    int32_t state;
  } cases[] = {
      {kDVDHostFaultFail, kDVDCommandCanceled},
      {kDVDHostFaultFail, kDVDCommandMotorStopped},
      {kDVDHostFaultShort, 0},
      {kDVDHostFaultEmpty, 0},
  };
  for (const SCase& c : cases) {
    DVDHostInjectReadFault(c.fault, c.state, 1);
    int handle = asyncLoadBegin(m_file, 0, 64, m_buffer);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(eAsyncLoadFailed, waitFor(handle)) << c.fault;
    asyncLoadClose(handle);
  }
}

TEST_F(AsyncIOTest, AWrongDiscWhileWaitingIssuesTheReadAgain) {
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandWaiting, 1);
  int handle = asyncLoadBegin(m_file, 32, 64, m_buffer);
  ASSERT_GT(handle, 0);
  DVDHostSetDriveStatus(kDVDStateWrongDisk);
  // The player puts the right disc back a moment later.
  std::thread player([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DVDHostSetDriveStatus(kDVDStateIdle);
  });
  // The count is taken after the first read was issued, so one more means exactly one repeat.
  int reads = DVDHostGetReadCount();
  int status = asyncLoadGetStatus(handle);  // shows the disc message until the disc is back
  player.join();
  EXPECT_EQ(reads + 1, DVDHostGetReadCount());  // issued again
  if (status == eAsyncLoadBusy) status = waitFor(handle);
  EXPECT_EQ(eAsyncLoadComplete, status);
  EXPECT_EQ(0, memcmp(m_buffer, m_data.data() + 32, 64));
  asyncLoadClose(handle);
  DVDHostReleaseHeldReads();
}

TEST_F(AsyncIOTest, AStuckRequestDoesNotHoldThePollForEver) {
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandPaused, 1);
  int handle = asyncLoadBegin(m_file, 0, 32, m_buffer);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(eAsyncLoadBusy, asyncLoadGetStatus(handle));
  DVDHostReleaseHeldReads();
  EXPECT_EQ(eAsyncLoadComplete, waitFor(handle));
  asyncLoadClose(handle);
}

// TearDown calls killAsyncIO once more, so a second call with no open slots has to work as well.
TEST_F(AsyncIOTest, KillClosesEverySlot) {
  DVDHostInjectReadFault(kDVDHostFaultHold, kDVDCommandWaiting, 2);
  int first = asyncLoadBegin(m_file, 0, 32, m_buffer);
  int second = asyncLoadBegin(m_file, 3, 10, m_buffer + 64);  // with a bounce buffer
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  killAsyncIO();
  EXPECT_EQ(eAsyncLoadFree, asyncLoadGetStatus(first));
  EXPECT_EQ(eAsyncLoadFree, asyncLoadGetStatus(second));
  CTempDisc::clearFaults();
}

}  // namespace
