#include "sdk/gx/GXFillThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct SRoundLog {
  std::vector<std::atomic<int>> vecRuns;     // by job index
  std::vector<std::atomic<int>> vecByThread;  // jobs each thread ran
  std::atomic<int> nBadThread{0};
  int nThreads = 0;
  bool bSlow = false;
  SRoundLog(int jobs, int threads) : vecRuns(size_t(jobs)), vecByThread(size_t(threads)), nThreads(threads) {}
};

void logJob(int index, int thread, void* context) {
  SRoundLog& log = *static_cast<SRoundLog*>(context);
  log.vecRuns[size_t(index)].fetch_add(1);
  if (thread < 0 || thread >= log.nThreads) {
    log.nBadThread.fetch_add(1);
    return;
  }
  log.vecByThread[size_t(thread)].fetch_add(1);
  // Uneven jobs, so the threads leave and join the rounds in ever other orders.
  if (log.bSlow && index % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50 + 30 * (index % 3)));
}

class GXFillThreadsTest : public testing::Test {
 protected:
  void SetUp() override { m_nThreadsBefore = gxraster::fillThreads(); }
  void TearDown() override { gxraster::setFillThreads(m_nThreadsBefore); }
  int m_nThreadsBefore = 1;
};

// However many threads fill and whenever each joins a round, every job of it runs once, on
// a thread of the pool, and the round ends only when all have run.
TEST_F(GXFillThreadsTest, EveryJobRunsOnceWhateverTheThreadsAndWhenTheyJoin) {
  for (int threads : {1, 2, 3, 8}) {
    gxraster::setFillThreads(threads);
    for (int jobs : {1, 2, 7, 64, 170}) {
      for (bool slow : {false, true}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, " << jobs << " jobs" << (slow ? ", uneven" : ""));
        SRoundLog log(jobs, threads);
        log.bSlow = slow;
        gxraster::runFillJobs(jobs, logJob, &log);
        int wrong = 0;
        for (int i = 0; i < jobs; ++i) wrong += log.vecRuns[size_t(i)].load() != 1 ? 1 : 0;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(log.nBadThread.load(), 0);
      }
    }
  }
}

// The thread that asks for a round is in it at once, the workers only once they have woken
// from their sleep between rounds. With jobs far quicker than a wake-up, an asking thread
// that took jobs until none were left would run the whole round alone; it runs its share
// and the workers the rest, however late they come.
TEST_F(GXFillThreadsTest, TheAskingThreadLeavesTheLateWorkersTheirShare) {
  for (int threads : {2, 4, 8}) {
    gxraster::setFillThreads(threads);
    for (int jobs : {3, 64, 170}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << jobs << " jobs");
      for (int round = 0; round < 3; ++round) {
        // Long enough for every worker to stop watching and sleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SRoundLog log(jobs, threads);
        gxraster::runFillJobs(jobs, logJob, &log);
        int workers = 0;
        for (int t = 1; t < threads; ++t) workers += log.vecByThread[size_t(t)].load();
        EXPECT_LE(log.vecByThread[0].load(), (jobs + threads - 1) / threads);
        EXPECT_EQ(log.vecByThread[0].load() + workers, jobs);
      }
    }
  }
}

// A round whose jobs hold every fill thread until let go (or five seconds pass).
struct SHeldRound {
  std::atomic<bool> bHeld{true};
  std::atomic<int> nIn{0};
  std::atomic<bool> bEnded{false};
};

void heldJob(int, int, void* context) {
  SHeldRound& round = *static_cast<SHeldRound*>(context);
  round.nIn.fetch_add(1);
  for (int ms = 0; ms < 5000 && round.bHeld.load(); ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  round.bEnded.store(true);
}

// The drawing thread decodes a texture in bands while the fill's thread has a round of the
// fill threads: it runs the bands itself at once instead of waiting for that round to end.
TEST_F(GXFillThreadsTest, JobsAskedUnlessBusyRunAtOnceWhileAnotherThreadsRoundRuns) {
  gxraster::setFillThreads(4);
  SHeldRound held;
  std::thread fill([&held] { gxraster::runFillJobs(4, heldJob, &held); });
  for (int ms = 0; ms < 5000 && held.nIn.load() == 0; ++ms) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (int jobs : {1, 5}) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs");
    SRoundLog log(jobs, 4);
    gxraster::runFillJobsUnlessBusy(jobs, logJob, &log);
    EXPECT_EQ(log.vecByThread[0].load(), jobs);
  }
  EXPECT_FALSE(held.bEnded.load());
  held.bHeld.store(false);
  fill.join();
  // With no other round running, the jobs are handed out as usual.
  SRoundLog log(64, 4);
  gxraster::runFillJobsUnlessBusy(64, logJob, &log);
  int wrong = 0;
  for (int i = 0; i < 64; ++i) wrong += log.vecRuns[size_t(i)].load() != 1 ? 1 : 0;
  EXPECT_EQ(wrong, 0);
}

}  // namespace
