/*
 * Starts real threads through the thread table and checks their priorities, stacks and slots, then
 * covers mutexes, sleeping and the job queue. Worker threads either end at once or poll a shared
 * release flag, which lets a test hold slots for as long as it needs. An ended thread keeps its
 * slot and stack until idleCheck frees them. The table is shared by the whole process, so a test
 * that starts threads must wait for them and then call idleCheck, or the next table test fails in
 * SetUp.
 */
#include "platform/JobQueue.h"
#include "platform/Thread.h"

#include "core/Heap.h"
#include "sdk/os/OSHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<bool> s_release{false};
std::atomic<int> s_started{0};

// The argument is an optional counter, raised only after the release. A test can thus tell that
// the thread received the right pointer and ran to its end.
int blockUntilReleased(void* argument) {
  s_started.fetch_add(1);
  while (!s_release.load()) OSSleepTicks(OSMillisecondsToTicks(1));
  if (argument) static_cast<std::atomic<int>*>(argument)->fetch_add(1);
  return 0;
}

int endAtOnce(void*) { return 7; }

// Polls up to 5000 times with a sleep of 1 ms between, about five seconds, so a stuck thread gives
// a failed check and not a hung test.
bool waitFor(OSThread* thread) {
  for (int i = 0; i < 5000 && !OSIsThreadTerminated(thread); ++i) OSSleepTicks(OSMillisecondsToTicks(1));
  return OSIsThreadTerminated(thread);
}

// A slot counts as taken while it has a stack, whether or not its thread still runs.
int takenSlots() {
  int taken = 0;
  for (const SThreadData& slot : threadList) taken += slot.m_poStack != nullptr;
  return taken;
}

class ThreadTableTest : public ::testing::Test {
 protected:
  // The flag must be down before a thread starts, or a blocked thread would end at once. The empty
  // table also matters to tests that expect their first thread in slot 0.
  void SetUp() override {
    s_release = false;
    s_started = 0;
    ASSERT_EQ(takenSlots(), 0);
  }
  // Lets every thread end and frees their slots, so that the next test starts empty.
  void TearDown() override {
    // The release comes before the waiting, since blocked threads would otherwise run into the
    // time limit. idleCheck comes last because it frees only threads that have ended.
    s_release = true;
    for (SThreadData& slot : threadList) {
      if (!slot.m_poStack) continue;
      EXPECT_TRUE(waitFor(&slot.m_oThread));
    }
    idleCheck();
    EXPECT_EQ(takenSlots(), 0);
  }

  // A stack size of 0 asks for the default. The thread holds its slot until the release, so a test
  // can have at most eight of these at once.
  OSThread* startBlocked(EThreadPriority priority, int stackSize = 0) {
    SCreateThreadInfo info;
    info.setDefaults();
    info.m_poFunction = blockUntilReleased;
    info.m_ePriority = priority;
    info.m_nStackSize = stackSize;
    return createThread(info);
  }
};

TEST_F(ThreadTableTest, CreationPriorityFollowsTheClass) {
  // Classes 0 to 3 step down by 8 from 24. Values outside that range, here 4 and -1, fall back to
  // 16.
  const struct {
    int nClass;
    int nPriority;
  } cases[] = {{0, 24}, {1, 16}, {2, 8}, {3, 0}, {4, 16}, {-1, 16}};
  for (const auto& c : cases) {
    OSThread* thread = startBlocked(static_cast<EThreadPriority>(c.nClass));
    EXPECT_EQ(OSGetThreadPriority(thread), c.nPriority) << "class " << c.nClass;
  }
}

TEST_F(ThreadTableTest, SetThreadPriorityNudgesAroundSixteen) {
  OSThread* thread = startBlocked(kThreadPriorityLow);
  // The same thread goes through all the cases, which shows that the priority is set outright and
  // not added to the last one: class 9 brings it from 14 back to 16. These values differ from
  // those given at creation.
  const struct {
    int nClass;
    int nPriority;
  } cases[] = {{0, 17}, {1, 16}, {2, 15}, {3, 14}, {9, 16}};
  for (const auto& c : cases) {
    setThreadPriority(thread, static_cast<EThreadPriority>(c.nClass));
    EXPECT_EQ(OSGetThreadPriority(thread), c.nPriority) << "class " << c.nClass;
  }
}

TEST_F(ThreadTableTest, StackSizesAndStackTop) {
  const struct {
    int nAsked;
    uint32_t nGiven;
  } cases[] = {{0, 0x4000}, {-8, 0x4000}, {0x1000, 0x1000}};
  for (const auto& c : cases) {
    OSThread* thread = startBlocked(kThreadPriorityNormal, c.nAsked);
    const SThreadData* slot = nullptr;
    for (const SThreadData& candidate : threadList)
      if (&candidate.m_oThread == thread) slot = &candidate;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(thread->stackSize, c.nGiven);
    // The OS thread holds the upper end of its stack, because stacks grow downwards, while the
    // slot keeps the start of the block. For 0x1000 bytes the two are 0x1000 apart.
    EXPECT_EQ(thread->stack, static_cast<char*>(slot->m_poStack) + c.nGiven);
  }
  OSThread* simple = createThread(blockUntilReleased, nullptr);
  EXPECT_EQ(simple->stackSize, 0x20000u);
  EXPECT_EQ(OSGetThreadPriority(simple), 16);
}

TEST_F(ThreadTableTest, ThreadGetsItsArgumentAfterTheSettingsAreGone) {
  std::atomic<int> counter{0};
  OSThread* thread = nullptr;
  {
    SCreateThreadInfo info;
    info.setDefaults();
    info.m_poFunction = blockUntilReleased;
    info.m_poArgument = &counter;
    thread = createThread(info);
    // The creator returns only once the thread has read its start data.
    EXPECT_EQ(threadList[0].m_poStartInfo.load(), nullptr);
    // Overwriting the settings makes a thread that still read them fail visibly, instead of
    // working by luck on old stack contents.
    std::memset(static_cast<void*>(&info), 0xAB, sizeof info);
  }
  s_release = true;
  ASSERT_TRUE(waitFor(thread));
  EXPECT_EQ(counter.load(), 1);
}

TEST_F(ThreadTableTest, EndedThreadKeepsItsSlotUntilTheIdleCheck) {
  int usedBefore = static_cast<int>(gOurMem2Heap.m_nUsedBytes);
  OSThread* thread = createThread(endAtOnce, nullptr);
  ASSERT_TRUE(waitFor(thread));
  EXPECT_EQ(takenSlots(), 1);
  // The ended thread still holds its 0x20000 byte stack. The heap may add its own overhead, so
  // this is a lower limit, while the check after idleCheck is exact.
  EXPECT_GE(static_cast<int>(gOurMem2Heap.m_nUsedBytes), usedBefore + 0x20000);
  idleCheck();
  EXPECT_EQ(takenSlots(), 0);
  EXPECT_EQ(static_cast<int>(gOurMem2Heap.m_nUsedBytes), usedBefore);
}

TEST_F(ThreadTableTest, IdleCheckLeavesRunningThreadsAlone) {
  // The blocked thread is started first to take slot 0, so the slot that must survive is known.
  startBlocked(kThreadPriorityNormal);
  OSThread* ended = createThread(endAtOnce, nullptr);
  ASSERT_TRUE(waitFor(ended));
  idleCheck();
  EXPECT_EQ(takenSlots(), 1);
  EXPECT_NE(threadList[0].m_poStack, nullptr);
}

TEST_F(ThreadTableTest, EightSlotsAndTheNinthIsFatalEvenAfterOneEnded) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Seven blocked threads and one ended thread fill the eight slots. Creating a thread does not
  // reclaim the ended one's slot by itself, so the ninth request is fatal.
  for (int i = 0; i < 7; ++i) startBlocked(kThreadPriorityNormal);
  OSThread* ended = createThread(endAtOnce, nullptr);
  ASSERT_TRUE(waitFor(ended));
  EXPECT_EQ(takenSlots(), kMaxThreads);
  EXPECT_EXIT(createThread(endAtOnce, nullptr), ::testing::ExitedWithCode(1),
              "Msg: No free threads! Incrase kMaxThreads in gcrun!");
  // Once the idle check has freed the ended thread's stack its slot serves again.
  idleCheck();
  OSThread* reused = createThread(endAtOnce, nullptr);
  // The OSThread lies inside its slot, so an equal address means the same slot. Old thread
  // pointers must not be used after idleCheck.
  EXPECT_EQ(reused, ended);
}

TEST(ThreadTableDeathTest, NoStackIsFatal) {
  SCreateThreadInfo info;
  info.setDefaults();
  info.m_poFunction = endAtOnce;
  // Nearly 2 GB, yet still positive, so it is not replaced by the default size as a negative value
  // would be.
  info.m_nStackSize = 0x7FFFFF00;
  EXPECT_EXIT(createThread(info), ::testing::ExitedWithCode(1), "Msg: Out of memory allocating stack for thread");
}

TEST(ThreadSettingsTest, SetDefaultsClearsAndSelectsNormal) {
  SCreateThreadInfo info;
  // Filling the structure first proves that the zeros below come from setDefaults.
  std::memset(static_cast<void*>(&info), 0x5A, sizeof info);
  info.setDefaults();
  EXPECT_EQ(info.m_poFunction, nullptr);
  EXPECT_EQ(info.m_poArgument, nullptr);
  EXPECT_EQ(info.m_nStackSize, 0);
  EXPECT_EQ(info.m_szName[0], 0);
  EXPECT_EQ(info.m_nFlags, 0u);
  EXPECT_EQ(info.m_ePriority, kThreadPriorityNormal);
}

struct SMutexProbe {
  void* poMutex;
  std::atomic<int> nAnswer;  // 0 none yet, 1 got it, 2 refused
};

// The attempt needs a second thread because the mutex would let its holder in again. A lock that
// is won is released before the answer is written, leaving the mutex free for whoever uses it
// next.
int tryLockFromAnotherThread(void* argument) {
  SMutexProbe* probe = static_cast<SMutexProbe*>(argument);
  bool got = OSTryLockMutex(static_cast<OSMutex*>(probe->poMutex));
  if (got) unlockMutex(probe->poMutex);
  probe->nAnswer = got ? 1 : 2;
  return 0;
}

TEST(MutexTest, RecursiveAndHeldUntilUnlockedAsOftenAsLocked) {
  SMutexProbe probe{createMutex(), {0}};
  ASSERT_NE(probe.poMutex, nullptr);
  EXPECT_TRUE(lockMutex(probe.poMutex));
  EXPECT_TRUE(lockMutex(probe.poMutex));
  // The unlocks add up over the steps. After two locks, the first unlock leaves one hold and the
  // other thread is refused (2). The second frees the mutex and the thread gets it (1).
  const struct {
    int nUnlocks;
    int nAnswer;
  } steps[] = {{1, 2}, {1, 1}};
  for (const auto& step : steps) {
    for (int i = 0; i < step.nUnlocks; ++i) unlockMutex(probe.poMutex);
    probe.nAnswer = 0;
    OSThread* thread = createThread(tryLockFromAnotherThread, &probe);
    ASSERT_TRUE(waitFor(thread));
    EXPECT_EQ(probe.nAnswer.load(), step.nAnswer) << "after " << step.nUnlocks << " unlock";
    // This test has no fixture to tidy up, so it frees the thread's slot itself.
    idleCheck();
  }
  delete static_cast<OSMutex*>(probe.poMutex);
  EXPECT_FALSE(lockMutex(nullptr));
  unlockMutex(nullptr);
  setThreadPriority(nullptr, kThreadPriorityHigh);
}

TEST(SleepTest, SleepsSecondsAtTheTimerClock) {
  OSHostUseManualClock(1000);
  sleepThread(0.5);
  EXPECT_EQ(OSGetTime(), 1000 + OS_TIMER_CLOCK / 2);
  // Negative, zero and NaN durations return without moving the clock, so the time stays at the end
  // of the first sleep.
  for (double bad : {-1.0, 0.0, std::nan("")}) {
    sleepThread(bad);
    EXPECT_EQ(OSGetTime(), 1000 + OS_TIMER_CLOCK / 2) << bad;
  }
  // Later tests that wait for threads need the real clock again.
  OSHostSetClock(nullptr);
}

TEST(CurrentThreadTest, IsTheCallersThread) { EXPECT_EQ(getCurrentThread(), OSGetCurrentThread()); }

TEST(JobQueueTest, NothingIsQueued) {
  CJobQueue::init();
  // Starts at 99 so that the 0 is known to have been written. The id pointer may also be null.
  int jobId = 99;
  EXPECT_EQ(CJobQueue::beginAddJob(&jobId), nullptr);
  EXPECT_EQ(jobId, 0);
  EXPECT_EQ(CJobQueue::beginAddJob(nullptr), nullptr);
  CJobQueue::endAddJob(0);
  CJobListener listener;
  listener.addJob(0);
  // Returns although a job was added and nothing ran it, so a caller can wait here without a
  // worker thread.
  listener.waitUntilAllJobsFinished();
  CJobQueue::kill();
  EXPECT_EQ(getJobThreadIndex(), 0);
}

}  // namespace
