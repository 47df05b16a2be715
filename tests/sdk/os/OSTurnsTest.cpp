// Under the manual clock the game's threads take turns: one runs at a time, and the turn
// passes where the running one waits, to the one whose wait ends first on the clock.
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the threads did, in order, with the clock when they did it. Only one thread runs at
// a time, so a plain list is enough.
std::vector<std::string> s_turnLog;

void noteTurn(const char* what) { s_turnLog.push_back(std::string(what) + "@" + std::to_string(OSGetTime())); }

struct SSleeper {
  const char* szName;
  OSTime nPeriod;
  int nSleeps;
};

void* sleepAndNote(void* argument) {
  const SSleeper* sleeper = static_cast<const SSleeper*>(argument);
  noteTurn(sleeper->szName);
  for (int i = 0; i < sleeper->nSleeps; ++i) {
    OSSleepTicks(sleeper->nPeriod);
    noteTurn(sleeper->szName);
  }
  return nullptr;
}

class OSTurnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_turnLog.clear();
    OSHostUseManualClock(0);
  }
  void TearDown() override { OSHostSetClock(nullptr); }

  void start(OSThread& thread, void* (*body)(void*), void* argument) {
    ASSERT_TRUE(OSCreateThread(&thread, body, argument, nullptr, 0, 16, 0));
    ASSERT_TRUE(OSResumeThread(&thread));
  }
};

// However the host schedules them, the threads interleave by the clock: a new thread runs
// at its creator's next wait, and sleeps that end together go in the order they began.
TEST_F(OSTurnsTest, ThreadsInterleaveByTheClockTheSameOnEveryRun) {
  SSleeper a{"a", 3, 3}, b{"b", 5, 3};
  const std::vector<std::string> expected = {"main@0", "a@0", "b@0", "main@1", "a@3", "b@5", "a@6",
                                             "a@9", "main@10", "b@10", "b@15", "main@15"};
  for (int run = 0; run < 20; ++run) {
    SetUp();
    OSThread threadA, threadB;
    noteTurn("main");
    start(threadA, sleepAndNote, &a);
    start(threadB, sleepAndNote, &b);
    OSSleepTicks(1);
    noteTurn("main");
    OSSleepTicks(9);
    noteTurn("main");
    OSJoinThread(&threadA, nullptr);
    OSJoinThread(&threadB, nullptr);
    noteTurn("main");
    ASSERT_EQ(s_turnLog, expected) << "run " << run;
  }
}

OSMutex s_turnMutex;

void* holdAcrossASleep(void*) {
  OSLockMutex(&s_turnMutex);
  noteTurn("locked");
  OSSleepTicks(10);
  noteTurn("unlocking");
  OSUnlockMutex(&s_turnMutex);
  return nullptr;
}

// A thread that finds the mutex held by one that sleeps waits for that one's turn to end
// with it, instead of blocking the host thread that has the turn.
TEST_F(OSTurnsTest, AMutexHeldAcrossAWaitIsTakenWhenItsHolderLetsGo) {
  OSInitMutex(&s_turnMutex);
  OSThread holder;
  start(holder, holdAcrossASleep, nullptr);
  OSSleepTicks(1);
  OSLockMutex(&s_turnMutex);
  noteTurn("main locked");
  OSUnlockMutex(&s_turnMutex);
  OSJoinThread(&holder, nullptr);
  EXPECT_EQ(s_turnLog, (std::vector<std::string>{"locked@0", "unlocking@10", "main locked@10"}));
}

void* lockTheMutex(void*) {
  OSLockMutex(&s_turnMutex);
  OSUnlockMutex(&s_turnMutex);
  return nullptr;
}

// Every thread waiting for another is a deadlock the console would hang in: the run stops
// with a report instead.
TEST_F(OSTurnsTest, ThreadsThatAllWaitForEachOtherStopTheRun) {
  EXPECT_EXIT(
      {
        OSInitMutex(&s_turnMutex);
        OSLockMutex(&s_turnMutex);
        OSThread locker;
        start(locker, lockTheMutex, nullptr);
        OSJoinThread(&locker, nullptr);
      },
      ::testing::ExitedWithCode(1), "every thread of the game waits for another one");
}

// Without the manual clock the threads run freely again, and a thread the turns were
// waiting for goes on by itself.
TEST_F(OSTurnsTest, LeavingTheManualClockLetsEveryThreadRunFreely) {
  SSleeper sleeper{"s", OS_TIMER_CLOCK / 1000, 2};
  OSThread thread;
  start(thread, sleepAndNote, &sleeper);
  OSSleepTicks(1);
  OSHostSetClock(nullptr);
  OSJoinThread(&thread, nullptr);
  EXPECT_EQ(s_turnLog.size(), 3u);
}

// The console's calendar counts from 2000-01-01 00:00:00; on the manual clock that is what a
// date shows, whatever the host's day and time zone.
TEST_F(OSTurnsTest, TheManualClocksCalendarStartsAtTheConsolesEpoch) {
  OSCalendarTime when;
  OSTicksToCalendarTime(OSSecondsToTicks(86400 + 3661) + OS_TIMER_CLOCK / 4, &when);
  EXPECT_EQ(when.year, 2000);
  EXPECT_EQ(when.mon, 0);
  EXPECT_EQ(when.mday, 2);
  EXPECT_EQ(when.hour, 1);
  EXPECT_EQ(when.min, 1);
  EXPECT_EQ(when.sec, 1);
  EXPECT_EQ(when.msec, 250);
  EXPECT_EQ(when.wday, 0);  // a Sunday
}

}  // namespace
