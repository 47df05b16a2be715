/*
 * Drives CAsyncLoadManager against files written to a temporary disc and compares the loaded bytes
 * with the bytes written. The fixture starts the asynchronous disc layer, builds requests with
 * make and steps the manager with runUntil, which mixes process with waits for the host disc.
 * Completion comes back through the request's callback, which finds the fixture's SDone through
 * userData and counts there. That count is not reset inside a test, so later waits ask for a
 * running total.
 */
#include "io/AsyncLoadManager.h"

#include "io/Pod.h"
#include "platform/AsyncIO.h"
#include "platform/Thread.h"
#include "sdk/dvd/DVD.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/io/TempDisc.h"
#include "tools/PodWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The same size and seed give the same bytes, so a test can build the expected contents again
// instead of keeping them. With i from 0 to 6 the text is abcdeab, the next 14 bytes come from the
// generator, and 21 starts text again at 'b', since 21 % 5 is 1.
Bytes pattern(int size, int seed) {
  Bytes bytes(size);
  uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    // Runs of repeated text so that every codec has something to do.
    bytes[i] = static_cast<uint8_t>((i / 7) % 3 == 0 ? 'a' + (i % 5) : (state >> 16));
  }
  return bytes;
}

struct SDone {
  int calls = 0;
  std::vector<int> order;
  CAsyncLoadManager* manager = nullptr;
  // -1 means that processFromCallback has not run; a run in which the nested calls changed nothing
  // stores 0.
  int pendingSeenInCallback = -1;
};

void noteDone(SActiveLoadRequest* request) {
  SDone* done = static_cast<SDone*>(request->userData);
  ++done->calls;
  done->order.push_back(request->id);
}

// A callback that calls process again: the nested call must not advance anything.
void processFromCallback(SActiveLoadRequest* request) {
  SDone* done = static_cast<SDone*>(request->userData);
  int before = done->manager->getPendingCount();
  for (int i = 0; i < 8; ++i) done->manager->process();
  done->pendingSeenInCallback = done->manager->getPendingCount() - before;
  noteDone(request);
}

class AsyncLoadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initAsyncIO();
    CPodTestDisc::usePodsThenDisc();
  }
  void TearDown() override {
    // The manager drops its requests first, then reads still in flight are waited for, and only
    // then is the layer that serves them shut down.
    m_oManager.kill();
    DVDHostWaitIdle();
    killAsyncIO();
  }
  SAsyncLoadRequest make(const char* name, void* destination, int offset, int size, int priority = 0,
                         AsyncLoadCallback callback = noteDone) {
    SAsyncLoadRequest request;
    request.priority = priority;
    request.destination = destination;
    request.name = name;
    request.offset = offset;
    request.size = size;
    request.callback = callback;
    request.userData = &m_oDone;
    request.id = 0;
    return request;
  }
  // Steps the manager until count callbacks have run (bounded, so a stall fails the test).
  bool runUntil(int count) {
    // count is the total since the fixture was made, not a number of further callbacks, so the
    // second load in a test waits for 2.
    for (int i = 0; i < 20000 && m_oDone.calls < count; ++i) {
      m_oManager.process();
      // The disc is waited for only on steps 3, 7, 11 and so on, so process also runs while a read
      // may still be under way.
      if (i % 4 == 3) DVDHostWaitIdle();
    }
    return m_oDone.calls >= count;
  }

  CPodTestDisc m_oDisc;
  CAsyncLoadManager m_oManager;
  SDone m_oDone;
};

}  // namespace

TEST_F(AsyncLoadManagerTest, RefusesBadRequestsAndAFullQueue) {
  alignas(32) static unsigned char buffer[64];
  EXPECT_EQ(m_oManager.request(make("", buffer, 0, 10)), 0);
  EXPECT_EQ(m_oManager.request(make("x", nullptr, 0, 10)), 0);
  EXPECT_EQ(m_oManager.request(make("x", buffer, 0, 0)), 0);
  // Refused requests use up no id, so the first accepted one gets 1. No file x was written to the
  // disc: request accepts the name, and the lookup happens in process.
  for (int i = 0; i < kMaxPendingLoads; ++i) ASSERT_EQ(m_oManager.request(make("x", buffer, 0, 10)), i + 1);
  EXPECT_EQ(m_oManager.request(make("x", buffer, 0, 10)), 0);
  // Id 100 exists only if kMaxPendingLoads is at least 100. The second cancel finds nothing left
  // under that id.
  EXPECT_TRUE(m_oManager.cancelPending(100));
  EXPECT_FALSE(m_oManager.cancelPending(100));
  EXPECT_EQ(m_oManager.getPendingCount(), kMaxPendingLoads - 1);
}

// The read pattern of plain files: aligned reads straight into the destination, the
// unaligned ends through the 128-byte temporary buffer.
TEST_F(AsyncLoadManagerTest, UncompressedRangesReadAlignedAndLandExactly) {
  Bytes file = pattern(2000, 1);
  m_oDisc.write("plain.bin", file);
  alignas(32) static unsigned char buffer[1024];

  int reads = DVDHostGetReadCount();
  ASSERT_NE(m_oManager.request(make("plain.bin", buffer, 20, 1000)), 0);
  m_oManager.process();
  EXPECT_EQ(DVDHostGetLastReadOffset(), 0);
  // The range ends at 20 + 1000 = 1020. The last 32-byte boundary before that is 992, so the first
  // read covers 0 to 991 and the last 28 bytes come from a second read of 32 at 992.
  EXPECT_EQ(DVDHostGetLastReadLength(), 992);
  ASSERT_TRUE(runUntil(1));
  EXPECT_EQ(DVDHostGetReadCount() - reads, 2);
  EXPECT_EQ(DVDHostGetLastReadOffset(), 992);
  EXPECT_EQ(DVDHostGetLastReadLength(), 32);
  EXPECT_EQ(memcmp(buffer, file.data() + 20, 1000), 0);

  reads = DVDHostGetReadCount();
  ASSERT_NE(m_oManager.request(make("plain.bin", buffer, 0, 100)), 0);
  ASSERT_TRUE(runUntil(2));
  EXPECT_EQ(DVDHostGetReadCount() - reads, 1);
  // 100 rounded up to a multiple of 32 is 128, so one read is enough.
  EXPECT_EQ(DVDHostGetLastReadLength(), 128);
  EXPECT_EQ(memcmp(buffer, file.data(), 100), 0);

  // The very end of the file: the read stops at the file's end.
  ASSERT_NE(m_oManager.request(make("plain.bin", buffer, 1990, 10)), 0);
  ASSERT_TRUE(runUntil(3));
  EXPECT_EQ(memcmp(buffer, file.data() + 1990, 10), 0);
}

TEST_F(AsyncLoadManagerTest, PrioritiesCancelAndRaising) {
  m_oDisc.write("a.bin", pattern(256, 2));
  alignas(32) static unsigned char buffers[4][256];
  int low = m_oManager.request(make("a.bin", buffers[0], 0, 200, 1));
  int high = m_oManager.request(make("a.bin", buffers[1], 0, 200, 50));
  int middle = m_oManager.request(make("a.bin", buffers[2], 0, 200, 10));
  int raised = m_oManager.request(make("a.bin", buffers[3], 0, 200, 0));
  m_oManager.process();  // the highest starts
  // cancelPending doubles as a probe in this test: false means that process has already started
  // the request.
  EXPECT_FALSE(m_oManager.cancelPending(high));
  m_oManager.increasePriority(raised, kAsyncLoadPriorityMax, true);
  m_oManager.increasePriority(low, 5, false);  // 6, still below the middle one
  m_oManager.process();
  EXPECT_FALSE(m_oManager.cancelPending(raised));
  m_oManager.process();
  EXPECT_FALSE(m_oManager.cancelPending(middle));
  EXPECT_TRUE(m_oManager.cancelPending(low));
  ASSERT_TRUE(runUntil(3));
  EXPECT_EQ(m_oDone.calls, 3);  // the started request's callback ran although cancel was asked
  EXPECT_EQ(m_oManager.getPendingCount(), 0);
}

TEST_F(AsyncLoadManagerTest, CallbackThatCallsProcessAdvancesNothing) {
  m_oDisc.write("a.bin", pattern(256, 3));
  alignas(32) static unsigned char buffers[2][256];
  m_oDone.manager = &m_oManager;
  m_oManager.request(make("a.bin", buffers[0], 0, 64, 10, processFromCallback));
  ASSERT_TRUE(runUntil(1));
  m_oManager.request(make("a.bin", buffers[1], 0, 64, 0));
  EXPECT_EQ(m_oDone.pendingSeenInCallback, 0);
  ASSERT_TRUE(runUntil(2));
}

TEST_F(AsyncLoadManagerTest, FailedReadGoesBackToTheFrontAndCompletes) {
  Bytes file = pattern(600, 4);
  m_oDisc.write("a.bin", file);
  alignas(32) static unsigned char buffers[2][512];
  DVDHostInjectReadFault(kDVDHostFaultFail, 10, 1);
  int reads = DVDHostGetReadCount();
  m_oManager.request(make("a.bin", buffers[0], 0, 512, 5));
  m_oManager.request(make("a.bin", buffers[1], 0, 512, 1));
  ASSERT_TRUE(runUntil(2));
  // 512 is a multiple of 32, so each load needs a single read, and the repeated one makes three.
  EXPECT_EQ(DVDHostGetReadCount() - reads, 3);  // the failed read was issued again
  EXPECT_EQ(memcmp(buffers[0], file.data(), 512), 0);
  EXPECT_EQ(memcmp(buffers[1], file.data(), 512), 0);
}

// Compressed pod entries are decoded in place in the destination: whole files, ranges
// that start late, and ranges whose input must be squeezed to give the output room.
TEST_F(AsyncLoadManagerTest, CompressedEntriesDecodeInPlace) {
  struct SRange {
    int offset;
    int size;
  };
  const int kSize = 40000;
  // 333 + 129 = 462 leaves both ends of that range unaligned, and {0, 1} has the smallest size a
  // request may ask for.
  const SRange ranges[] = {{0, kSize}, {1000, 20000}, {kSize - 50, 50}, {0, 100}, {333, 129}, {0, 1}};
  Bytes contents = pattern(kSize, 5);
  for (int compression : {1, 2, 4, 8, 9}) {
    SPodWriterHeader header;
    header.version = 4;
    SPodImage image = writePod(header, {{"packed.bin", contents, compression}, {"small.bin", pattern(90, 6), compression}});
    m_oDisc.write("p.pod", image.bytes);
    // The pod mounted in the previous round goes first, since the file under the same name has
    // just been replaced.
    gPod->kill();
    char error[kPodErrorSize];
    ASSERT_TRUE(gPod->mountPodSet("p.pod", error, false)) << error;
    for (const SRange& range : ranges) {
      SCOPED_TRACE(testing::Message() << "compression " << compression << " range " << range.offset << "+" << range.size);
      // Aligning uses up at most 31 of the 64 spare bytes, so at least 33 remain behind the range.
      std::vector<unsigned char> storage(range.size + 64);
      // Adding 31 and clearing the low five bits rounds up to a multiple of 32: an address ending
      // in 0x10 moves to 0x20, one ending in 0x20 stays.
      unsigned char* buffer = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t(31));
      int calls = m_oDone.calls;
      ASSERT_NE(m_oManager.request(make("packed.bin", buffer, range.offset, range.size)), 0);
      ASSERT_TRUE(runUntil(calls + 1));
      EXPECT_EQ(memcmp(buffer, contents.data() + range.offset, range.size), 0);
    }
    alignas(32) unsigned char small[96];
    int calls = m_oDone.calls;
    m_oManager.request(make("small.bin", small, 0, 90));
    ASSERT_TRUE(runUntil(calls + 1));
    EXPECT_EQ(memcmp(small, pattern(90, 6).data(), 90), 0);
  }
}

TEST_F(AsyncLoadManagerTest, KillForgetsEverything) {
  m_oDisc.write("a.bin", pattern(256, 7));
  alignas(32) static unsigned char buffers[2][256];
  m_oManager.request(make("a.bin", buffers[0], 0, 200));
  m_oManager.request(make("a.bin", buffers[1], 0, 200));
  // One step starts one request, so kill meets one that has started and one still waiting.
  m_oManager.process();
  m_oManager.kill();
  EXPECT_EQ(m_oManager.getPendingCount(), 0);
  for (int i = 0; i < 16; ++i) m_oManager.process();
  DVDHostWaitIdle();
  EXPECT_EQ(m_oDone.calls, 0);
}

// EXPECT_EXIT runs process in a child, so the parent's queue still holds the bad request and kill
// has to empty it before the next case. The threadsafe style runs the test afresh in that child,
// which matters when threads exist.
TEST_F(AsyncLoadManagerTest, MissingFileAndRangesPastTheEndAreFatal) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  m_oDisc.write("a.bin", pattern(100, 8));
  alignas(32) static unsigned char buffer[256];
  m_oManager.request(make("nothing.bin", buffer, 0, 10));
  EXPECT_EXIT(m_oManager.process(), ::testing::ExitedWithCode(1), "Msg: Couldn't get file info for nothing.bin");
  m_oManager.kill();
  // 50 + 51 = 101 is one byte past the 100 in the file, the smallest possible overrun.
  m_oManager.request(make("a.bin", buffer, 50, 51));
  EXPECT_EXIT(m_oManager.process(), ::testing::ExitedWithCode(1), "Msg: Asynchronous load of a.bin asks for bytes 50 to 101 of 100");
}

// Every presented frame's idle work steps the game's load manager.
TEST_F(AsyncLoadManagerTest, IdleCheckStepsTheGamesManager) {
  Bytes file = pattern(300, 3);
  m_oDisc.write("idle.bin", file);
  alignas(32) static unsigned char buffer[320];
  ASSERT_NE(gAsyncLoadManager->request(make("idle.bin", buffer, 0, 300)), 0);
  for (int i = 0; i < 20000 && m_oDone.calls < 1; ++i) {
    idleCheck();
    if (i % 4 == 3) DVDHostWaitIdle();
  }
  ASSERT_EQ(m_oDone.calls, 1);
  EXPECT_EQ(memcmp(buffer, file.data(), 300), 0);
  // TearDown kills only the fixture's manager, so the global one is emptied here before later
  // tests.
  gAsyncLoadManager->kill();
}
