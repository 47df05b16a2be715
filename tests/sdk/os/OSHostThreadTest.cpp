// A death test's child is a fork of the test program: a host worker guarded across forks is
// out of its work when the fork is made, and the child starts from a worker it does not have.
#include "sdk/os/OSHostThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace {

struct SFakeWorker {
  std::mutex oLock;
  std::condition_variable oChanged;
  bool bBusy = false;
  bool bStarted = false;
  SOSHostWorker oRecord{&oLock, &oChanged, &bBusy, &bStarted};
};

// Guarded once for the program, however often the tests run.
SFakeWorker& fakeWorker() {
  static SFakeWorker s_worker;
  static const bool s_bGuarded = OSHostGuardWorkerAcrossForks(&s_worker.oRecord);
  (void)s_bGuarded;
  return s_worker;
}

// Ends the fake worker's work a while after it starts, as a worker ends a read.
void* finishTheWork(void*) {
  SFakeWorker& worker = fakeWorker();
  usleep(50 * 1000);
  std::lock_guard<std::mutex> lock(worker.oLock);
  worker.bBusy = false;
  worker.oChanged.notify_all();
  return nullptr;
}

TEST(OSHostWorkerDeathTest, AForkWaitsForABusyWorkerAndTheChildHasNone) {
  SFakeWorker& worker = fakeWorker();
  {
    std::lock_guard<std::mutex> lock(worker.oLock);
    worker.bBusy = true;
    worker.bStarted = true;
  }
  // Detached: the child inherits no thread left to join, which the thread sanitizer would
  // report as leaked as the child ends.
  pthread_t finisher;
  ASSERT_TRUE(OSHostStartThread(&finisher, finishTheWork, nullptr, true));
  EXPECT_EXIT(
      {
        if (worker.bBusy) _exit(1);     // forked in the middle of the work
        if (worker.bStarted) _exit(2);  // the child believes it has the parent's worker
        // The child's lock and condition are its own: neither waits for the parent's worker.
        std::lock_guard<std::mutex> lock(worker.oLock);
        worker.oChanged.notify_all();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(worker.bStarted) << "the parent keeps its worker";
}

}  // namespace
