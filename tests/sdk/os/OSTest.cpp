#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/vi/VI.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A value option and a switch.
const SOSHostOption kTestOptions[] = {{"disc", "DIR", "the disc's folder"}, {"verbose", nullptr, "1 says more"}};

TEST(OSHostOptions, CommandLineThenEnvironment) {
  char program[] = "game", disc[] = "--disc=some/where", flag[] = "--verbose";
  char* args[] = {program, disc, flag};
  OSHostSetOptions(3, args, kTestOptions, 2);
  EXPECT_STREQ(OSHostGetOption("disc", nullptr, nullptr), "some/where");
  EXPECT_STREQ(OSHostGetOption("verbose", nullptr, nullptr), "1");

  setenv("GAME_SOME_NUMBER", "20", 1);
  EXPECT_EQ(OSHostGetOptionInt("some-number", 7), 20);
  OSHostSetOption("some-number", "12");  // the command line wins
  EXPECT_EQ(OSHostGetOptionInt("some-number", 7), 12);
  EXPECT_EQ(OSHostGetOptionInt("no-such-number", 7), 7);
  OSHostSetOption("some-number", nullptr);  // forgotten: the environment answers again
  EXPECT_EQ(OSHostGetOptionInt("some-number", 7), 20);
  unsetenv("GAME_SOME_NUMBER");
  EXPECT_EQ(OSHostGetOptionInt("some-number", 7), 7);
  // What this test set must not reach the next one (a run may repeat it or shuffle it).
  for (const char* name : {"disc", "verbose"}) OSHostSetOption(name, nullptr);
}

// A number option is decimal digits and nothing else: anything a reader could take for
// another value ends the run with the option, its value and what it needs.
TEST(OSHostOptionsDeathTest, ANumberThatIsNotPlainDecimalEndsTheRun) {
  for (const char* value : {"0", "7", "2147483647"}) {
    OSHostSetOption("decimal-number", value);
    EXPECT_EQ(OSHostGetOptionInt("decimal-number", 1), std::atoi(value)) << value;
  }
  for (const char* value : {"abc", "", "12abc", "010", "0x10", "-1", "+5", " 5", "2147483648",
                            "99999999999999999999999"}) {
    EXPECT_EXIT(
        {
          OSHostSetOption("frames", value);
          OSHostGetOptionInt("frames", 60);
        },
        ::testing::ExitedWithCode(2), "host option --frames=.*: needs a whole number from 0 to 2147483647")
        << value;
  }
}

// A mistyped option or a stray word ends the run naming the options there are, instead
// of leaving the run on its defaults; so does a value option without its value (a bare one
// is no number of frames, no folder) and a switch other than 0 or 1, whether or not the run
// ever reads it: all at once, before anything starts.
TEST(OSHostOptionsDeathTest, AnArgumentTheRunCannotUseEndsItAtOnce) {
  const struct {
    const char* szArgument;
    const char* szMessage;
  } cases[] = {
      {"--disk=x", "host option --disk=x: is not an option of this program; the options are --disc, --verbose"},
      {"--verbos", "host option --verbos: is not an option of this program"},
      {"--", "host option --: is not an option of this program"},
      {"verbose", "host option verbose: is not an option \\(--name=value\\); the options are --disc, --verbose"},
      {"-disc=x", "host option -disc=x: is not an option"},
      {"--disc", "host option --disc: needs its value, as --disc=DIR"},
      {"--disc=", "host option --disc=: needs its value, as --disc=DIR"},
      {"--verbose=abc", "host option --verbose=abc: is a switch: needs 0 or 1 \\(given bare, 1\\)"},
      {"--verbose=2", "host option --verbose=2: is a switch: needs 0 or 1 \\(given bare, 1\\)"},
      {"--verbose=yes", "host option --verbose=yes: is a switch: needs 0 or 1 \\(given bare, 1\\)"},
      {"--verbose=", "host option --verbose=: is a switch: needs 0 or 1 \\(given bare, 1\\)"},
  };
  for (const auto& c : cases) {
    char program[] = "game";
    std::string argument = c.szArgument;
    char* args[] = {program, argument.data()};
    EXPECT_EXIT(OSHostSetOptions(2, args, kTestOptions, 2), ::testing::ExitedWithCode(2), c.szMessage)
        << c.szArgument;
  }
}

// A switch the environment gives is checked as the command line's is; 0 is taken.
TEST(OSHostOptionsDeathTest, ASwitchFromTheEnvironmentIsCheckedAtOnce) {
  char program[] = "game", off[] = "--verbose=0";
  char* args[] = {program, off};
  EXPECT_EXIT(
      {
        setenv("GAME_VERBOSE", "yes", 1);
        OSHostSetOptions(1, args, kTestOptions, 2);
      },
      ::testing::ExitedWithCode(2), "host option --verbose=yes: is a switch");
  OSHostSetOptions(2, args, kTestOptions, 2);
  EXPECT_STREQ(OSHostGetOption("verbose", nullptr, nullptr), "0");
  OSHostSetOption("verbose", nullptr);
}

// Every value given is checked, not only the one in use: an earlier value of an option the
// command line gives again, and the environment's value of one the command line gives;
// whatever the reader, a number's, the video standard's or the clock's. Good values behind
// good ones are taken, the last given in use.
TEST(OSHostOptionsDeathTest, EveryValueGivenIsCheckedNotOnlyTheOneInUse) {
  const SOSHostOption known[] = {{"frames", "N", "frames"},
                                 {"verbose", nullptr, "1 says more"},
                                 {"disc", "DIR", "the disc's folder"},
                                 {"tv-format", "N", "the video standard"},
                                 {"clock", "real|manual", "the clock"}};
  const struct {
    const char* szEnvironment;  // the value of the variable named next, or null
    const char* szVariable;
    std::vector<std::string> vecArguments;
    const char* szMessage;  // null: taken
  } cases[] = {
      {nullptr, nullptr, {"--frames=abc", "--frames=5"}, "host option --frames=abc: needs a whole number"},
      {nullptr, nullptr, {"--frames=5", "--frames=7", "--frames=-1"}, "host option --frames=-1: needs a whole number"},
      {nullptr, nullptr, {"--frames=010", "--frames=5", "--frames=6"}, "host option --frames=010: needs a whole number"},
      {"abc", "GAME_FRAMES", {"--frames=1"}, "host option --frames=abc: needs a whole number"},
      {nullptr, nullptr, {"--verbose=yes", "--verbose"}, "host option --verbose=yes: is a switch"},
      {"2", "GAME_VERBOSE", {"--verbose=0"}, "host option --verbose=2: is a switch"},
      {nullptr, nullptr, {"--disc=", "--disc=x"}, "host option --disc=: needs its value"},
      {"", "GAME_DISC", {"--disc=x"}, "host option --disc=: needs its value"},
      {nullptr, nullptr, {"--tv-format=9", "--tv-format=0"}, "host option --tv-format=9: needs 0 \\(NTSC\\)"},
      {"3", "GAME_TV_FORMAT", {"--tv-format=1"}, "host option --tv-format=3: needs 0 \\(NTSC\\)"},
      {nullptr, nullptr, {"--clock=bogus", "--clock=real"}, "host option --clock=bogus: needs \"real\" or \"manual\""},
      {"bogus", "GAME_CLOCK", {"--clock=real"}, "host option --clock=bogus: needs \"real\" or \"manual\""},
      {nullptr, nullptr, {"--frames=5", "--frames=7", "--verbose=0", "--verbose"}, nullptr},
      {"9", "GAME_FRAMES", {"--frames=3"}, nullptr},
      {nullptr, nullptr, {"--tv-format=1", "--clock=manual", "--clock=real", "--frames=7"}, nullptr},
      {"5", "GAME_TV_FORMAT", {"--tv-format=2", "--frames=7"}, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"game"};
    arguments.insert(arguments.end(), c.vecArguments.begin(), c.vecArguments.end());
    std::vector<char*> args;
    for (std::string& argument : arguments) args.push_back(argument.data());
    const int count = static_cast<int>(args.size());
    auto start = [&] {
      if (c.szVariable) setenv(c.szVariable, c.szEnvironment, 1);
      OSHostSetOptions(count, args.data(), known, 5);
      OSInit();
      VIGetTvFormat();
      return OSHostGetOptionInt("frames", 60);
    };
    if (c.szMessage) {
      EXPECT_EXIT(start(), ::testing::ExitedWithCode(2), c.szMessage) << arguments[1];
      continue;
    }
    EXPECT_EQ(start(), c.szVariable && std::strcmp(c.szVariable, "GAME_FRAMES") == 0 ? 3 : 7) << arguments[1];
    if (c.szVariable) unsetenv(c.szVariable);
    for (const char* name : {"frames", "verbose", "disc", "tv-format", "clock"}) OSHostSetOption(name, nullptr);
  }
}

// --help lists every option with its value's form and what it does, a line each, then the
// program's notes, and ends the run with status 0 however the other arguments stand.
TEST(OSHostOptionsDeathTest, HelpListsEveryOptionALineEachAndEndsTheRunWell) {
  // The process's own name: another build's copy of the program may run this test at once.
  const std::string listing = testing::TempDir() + "os-host-help-" + std::to_string(getpid()) + ".txt";
  char program[] = "/some/where/game", bad[] = "--no-such=1", help[] = "--help";
  char* args[] = {program, bad, help};
  EXPECT_EXIT(
      {
        if (!std::freopen(listing.c_str(), "w", stdout)) _exit(9);
        OSHostSetHelpNotes("Exit statuses: 0 and 2.\n");
        OSHostSetOptions(3, args, kTestOptions, 2);
        _exit(8);
      },
      ::testing::ExitedWithCode(0), "");
  std::FILE* file = std::fopen(listing.c_str(), "r");
  ASSERT_NE(file, nullptr);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  std::remove(listing.c_str());
  EXPECT_EQ(text,
            "usage: game [--name=value ...]; the environment's GAME_NAME=value gives an option too\n"
            "  --disc=DIR               the disc's folder\n"
            "  --verbose[=0|1]          1 says more\n"
            "Exit statuses: 0 and 2.\n");
}

// Whatever is wrong with the value, a number past either end, a sign or no number at all,
// the run is told the option's own range.
TEST(OSHostOptionsDeathTest, ANumberOutsideItsRangeEndsTheRun) {
  OSHostSetOption("ranged-number", "3");
  EXPECT_EQ(OSHostGetOptionIntInRange("ranged-number", 1, 0, 3), 3);
  OSHostSetOption("ranged-number", nullptr);
  EXPECT_EQ(OSHostGetOptionIntInRange("ranged-number", 1, 0, 3), 1);
  const struct {
    const char* szValue;
    int nLowest;
    int nHighest;
    const char* szMessage;
  } cases[] = {
      {"4", 0, 3, "host option --ranged-number=4: needs a whole number from 0 to 3, in decimal"},
      {"-1", 0, 3, "host option --ranged-number=-1: needs a whole number from 0 to 3, in decimal"},
      {"abc", 0, 3, "host option --ranged-number=abc: needs a whole number from 0 to 3, in decimal"},
      {"0", 1, 16, "host option --ranged-number=0: needs a whole number from 1 to 16, in decimal"},
      {"-4", 1, 16, "host option --ranged-number=-4: needs a whole number from 1 to 16, in decimal"},
      {"2147483648", 1, INT32_MAX, "host option --ranged-number=2147483648: needs a whole number from 1 to 2147483647"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          OSHostSetOption("ranged-number", c.szValue);
          OSHostGetOptionIntInRange("ranged-number", 1, c.nLowest, c.nHighest);
        },
        ::testing::ExitedWithCode(2), c.szMessage)
        << c.szValue;
  }
}

TEST(OSHostOptionsDeathTest, TheClockIsRealOrManual) {
  EXPECT_EXIT(
      {
        OSHostSetOption("clock", "fast");
        OSInit();
      },
      ::testing::ExitedWithCode(2), "host option --clock=fast: needs \"real\" or \"manual\"");
  EXPECT_EXIT(
      {
        OSHostSetOption("clock", "manual");
        OSInit();
        // From the console's power-on, whatever the host took to start.
        OSTime before = OSGetTime();
        // A run's time does not depend on how long the host took to start it.
        if (before % OSSecondsToTicks(1) != 0) _exit(5);
        OSSleepTicks(OSSecondsToTicks(3600));  // an hour, at once
        _exit(before == 0 && OSGetTime() - before == OSSecondsToTicks(3600) ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(OSArena, BanksAreTheConsoleSizesBelow4GiB) {
  EXPECT_EQ(OSHostGetMEM1Size(), 24u << 20);
  EXPECT_EQ(OSHostGetMEM2Size(), 64u << 20);
  // Both heaps have taken their banks whole: the arenas are used up.
  EXPECT_EQ(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi());
  EXPECT_EQ(OSGetMEM2ArenaLo(), OSGetMEM2ArenaHi());
  EXPECT_LT(reinterpret_cast<uintptr_t>(OSGetMEM2ArenaHi()), uintptr_t(1) << 32);
}

TEST(OSTime, ManualClockAdvancesOnlyWhenToldAndBySleeps) {
  OSHostUseManualClock(1000);
  EXPECT_EQ(OSGetTime(), 1000);
  OSSleepTicks(OSMillisecondsToTicks(100));
  EXPECT_EQ(OSGetTime(), 1000 + OS_TIMER_CLOCK / 10);
  OSHostAdvanceClock(5);
  EXPECT_EQ(OSGetTime(), 1005 + OS_TIMER_CLOCK / 10);
  OSHostSetClock(nullptr);
  OSTime a = OSGetTime();
  OSSleepTicks(OSMillisecondsToTicks(2));
  EXPECT_GE(OSGetTime() - a, OSMillisecondsToTicks(2));
}

TEST(OSTime, CalendarSplitsSecondsAndMilliseconds) {
  OSCalendarTime a, b;
  OSTicksToCalendarTime(0, &a);
  OSTicksToCalendarTime(OS_TIMER_CLOCK * 61 + OS_TIMER_CLOCK / 4, &b);
  EXPECT_EQ(b.msec, 250);
  int da = a.hour * 3600 + a.min * 60 + a.sec, db = b.hour * 3600 + b.min * 60 + b.sec;
  EXPECT_EQ((db - da + 86400) % 86400, 61);
}

TEST(OSMutex, IsRecursiveAndExcludesOtherThreads) {
  static OSMutex mutex;
  OSInitMutex(&mutex);
  OSLockMutex(&mutex);
  OSLockMutex(&mutex);
  static std::atomic<int> got{-1};
  OSThread thread;
  ASSERT_TRUE(OSCreateThread(
      &thread, [](void*) -> void* { got = OSTryLockMutex(&mutex); return nullptr; }, nullptr, nullptr, 0, 16, 0));
  OSResumeThread(&thread);
  OSJoinThread(&thread, nullptr);
  EXPECT_EQ(got, 0);
  OSUnlockMutex(&mutex);
  OSUnlockMutex(&mutex);
  EXPECT_TRUE(OSTryLockMutex(&mutex));
  OSUnlockMutex(&mutex);
}

TEST(OSThread, RunsJoinsAndKnowsItself) {
  static OSThread thread;
  static int value = 0;
  ASSERT_TRUE(OSCreateThread(
      &thread,
      [](void* param) -> void* {
        value = *static_cast<int*>(param);
        return OSGetCurrentThread() == &thread ? param : nullptr;
      },
      &value, nullptr, 0x4000, 8, 0));
  int input = 5;
  thread.param = &input;
  EXPECT_EQ(OSGetThreadPriority(&thread), 8);
  EXPECT_FALSE(OSIsThreadTerminated(&thread));
  OSResumeThread(&thread);
  void* result = nullptr;
  ASSERT_TRUE(OSJoinThread(&thread, &result));
  EXPECT_EQ(result, &input);
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(OSIsThreadTerminated(&thread));
  EXPECT_NE(OSGetCurrentThread(), &thread);
  OSThread bad;
  EXPECT_FALSE(OSCreateThread(&bad, [](void*) -> void* { return nullptr; }, nullptr, nullptr, 0, 40, 0));
}

TEST(OSDeathTest, CallsThatNeverReturnEndTheProcess) {
  EXPECT_EXIT(OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, "the report"),
              ::testing::ExitedWithCode(1), "fatal screen.*\nthe report");
  EXPECT_EXIT(OSRestart(0), ::testing::ExitedWithCode(0), "restart");
  EXPECT_EXIT(OSShutdownSystem(), ::testing::ExitedWithCode(0), "power off");
}

// A run that failed at what it was asked says why at once and goes on; however it then
// ends well (its program's return, a restart, the power off), its status is 3; a fatal
// stop keeps its own.
TEST(OSDeathTest, AFailedRunSaysWhyAndEndsWithStatus3) {
  EXPECT_EQ(OSHostRunStatus(), 0);
  const char* const kSaid = "\\*\\*\\* run failed \\(status 3\\) \\*\\*\\*\nlevel x\\.lvl could not load: no such file\n";
  EXPECT_EXIT(
      {
        OSHostFailRun("level %s could not load: %s", "x.lvl", "no such file");
        _exit(OSHostRunStatus());
      },
      ::testing::ExitedWithCode(3), kSaid);
  EXPECT_EXIT(
      {
        OSHostFailRun("level %s could not load: %s", "x.lvl", "no such file");
        OSShutdownSystem();
      },
      ::testing::ExitedWithCode(3), std::string(kSaid) + "(.|\n)*power off");
  EXPECT_EXIT(
      {
        OSHostFailRun("level x.lvl could not load");
        OSRestart(0);
      },
      ::testing::ExitedWithCode(3), "restart");
  EXPECT_EXIT(
      {
        OSHostFailRun("level x.lvl could not load");
        OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, "the report");
      },
      ::testing::ExitedWithCode(1), "fatal screen");
  EXPECT_EQ(OSHostRunStatus(), 0);
}

}  // namespace
