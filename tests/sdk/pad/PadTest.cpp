/*
 * Drives the pad library from its host side: tests queue scripted frames or set a hold frame,
 * start the library, then check what KPADRead and WPADProbe report. Each test begins and ends with
 * a host reset, and start() must register the allocator before WPADInit for the library to become
 * ready. A read on the thread that started the library takes the next queued frame; once the queue
 * is empty, reads give the hold frame, which is at rest unless a test sets it. Scripts arrive as
 * text, as files or through the padscript option, and a refused one leaves nothing queued.
 */
#include "sdk/pad/KPAD.h"
#include "sdk/pad/PADHost.h"
#include "sdk/pad/WPAD.h"

#include "sdk/os/OSHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The one block testAlloc hands out, 4096 bytes. Every successful call returns this same address,
// so it can serve only one allocation at a time.
char s_padWorkMemory[0x1000];
int s_allocs = 0;
bool s_allocFails = false;

// Answers null when the test asks for a failure or the request exceeds the block, so a larger
// demand by the library shows up as not ready instead of an overrun.
void* testAlloc(uint32_t size) {
  ++s_allocs;
  return s_allocFails || size > sizeof s_padWorkMemory ? nullptr : s_padWorkMemory;
}

int32_t testFree(void*) { return 0; }

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PADHostReset();
    s_allocs = 0;
    s_allocFails = false;
  }
  // Resetting here as well keeps queued frames and a hold frame from reaching whatever test runs
  // next in the same process.
  void TearDown() override { PADHostReset(); }

  // The allocator goes first because WPADInit without one leaves the status at 0. The calling
  // thread matters too: its reads are the ones that use up scripted frames. A padscript option set
  // by then is played from here.
  void start() {
    WPADRegisterAllocator(testAlloc, testFree);
    WPADInit();
    KPADInit();
  }

  // Takes one report from channel 0 and leaves KPADRead's count in last, so a test can tell a
  // missing report (0) from a report that carries an error (1).
  KPADStatus read() {
    KPADStatus report;
    last = KPADRead(0, &report, 1);
    return report;
  }

  int32_t last = 0;
};

TEST_F(PadTest, NotReadyUntilInitialisedWithMemory) {
  EXPECT_EQ(WPADGetStatus(), 0);
  WPADInit();  // no allocator yet
  EXPECT_EQ(WPADGetStatus(), 0);
  // An allocator that is registered but returns null must leave the library as unready as having
  // none.
  s_allocFails = true;
  WPADRegisterAllocator(testAlloc, testFree);
  WPADInit();
  EXPECT_EQ(WPADGetStatus(), 0);
  KPADStatus report;
  EXPECT_EQ(KPADRead(0, &report, 1), 0);

  // The failed attempts above must not stick: the same calls succeed once memory is available.
  s_allocFails = false;
  start();
  EXPECT_EQ(WPADGetStatus(), 1);
  EXPECT_EQ(PADHostWorkMemory(), s_padWorkMemory);
  PADHostSetReady(false);
  EXPECT_EQ(WPADGetStatus(), 0);
}

TEST_F(PadTest, RemoteZeroWithNunchukAtRestByDefault) {
  start();
  // A value the probe has to overwrite, so the check below cannot pass on what was there before.
  uint32_t type = 99;
  EXPECT_EQ(WPADProbe(0, &type), kWPADErrNone);
  EXPECT_EQ(type, kWPADDevNunchuk);
  for (int channel = 1; channel < 4; ++channel) EXPECT_EQ(WPADProbe(channel, &type), kWPADErrNoController);
  // Channels run from 0 to 3; an index just outside either end is invalid, which differs from a
  // valid channel with no controller.
  EXPECT_EQ(WPADProbe(4, &type), kWPADErrInvalid);
  EXPECT_EQ(WPADProbe(-1, &type), kWPADErrInvalid);

  KPADStatus report = read();
  EXPECT_EQ(last, 1);
  EXPECT_EQ(report.err, kWPADErrNone);
  EXPECT_EQ(report.devType, kWPADDevNunchuk);
  EXPECT_EQ(report.hold, 0u);
  EXPECT_EQ(report.dpdValid, 0);
  EXPECT_EQ(report.nunchuk.stick.x, 0.0f);
  // Only KPADRead counts as a read; the six probes above do not.
  EXPECT_EQ(PADHostReads(), 1);
}

TEST_F(PadTest, ScriptedFramesAreReadInOrderThenRest) {
  start();
  char error[128] = "";
  // The comment line and the blank line make no frame. "a b" is one frame with both buttons, "left
  // *2" is two and "-" is one with nothing held: 1 + 2 + 1 = 4.
  ASSERT_TRUE(PADHostParseScript("# start\n a b\n\nleft *2  # twice\n-\n", error, sizeof error)) << error;
  EXPECT_EQ(PADHostQueuedFrames(), 4);
  // Five reads for four frames: the last one finds the queue empty and gets the rest frame.
  const uint32_t expected[] = {kWPADButtonA | kWPADButtonB, kWPADButtonLeft, kWPADButtonLeft, 0, 0};
  for (uint32_t buttons : expected) EXPECT_EQ(read().hold, buttons);

  SPadHostFrame hold;
  hold.nButtons = kWPADButtonHome;
  PADHostSetHoldFrame(hold);
  EXPECT_EQ(read().hold, static_cast<uint32_t>(kWPADButtonHome));
}

TEST_F(PadTest, ScriptWordsSetTheFrame) {
  start();
  // Without this the pointer word in the script would still read as dpdValid 0.
  KPADEnableDPD(0);
  char error[128] = "";
  ASSERT_TRUE(PADHostParseScript("UP z c stick=0.5,-1 acc=0,3,4 nacc=1,0,0 pointer=-0.25,0.5 dist=2", error,
                                 sizeof error))
      << error;
  KPADStatus report = read();
  EXPECT_EQ(report.hold, static_cast<uint32_t>(kWPADButtonUp | kWPADButtonZ | kWPADButtonC));
  EXPECT_EQ(report.nunchuk.stick.x, 0.5f);
  EXPECT_EQ(report.nunchuk.stick.y, -1.0f);
  EXPECT_EQ(report.acc.z, 4.0f);
  // The value is the vector's length: for 0,3,4 it is the root of 9 + 16, so 5.
  EXPECT_FLOAT_EQ(report.accValue, 5.0f);
  EXPECT_EQ(report.nunchuk.acc.x, 1.0f);
  EXPECT_FLOAT_EQ(report.nunchuk.accValue, 1.0f);
  EXPECT_EQ(report.dpdValid, 1);
  EXPECT_EQ(report.pos.x, -0.25f);
  EXPECT_EQ(report.pos.y, 0.5f);
  EXPECT_EQ(report.dist, 2.0f);
  // Speeds are the change since the report before.
  report = read();
  // The single scripted frame is used up, so this report is at rest. Falling from lengths 5 and 1
  // gives speeds of 5 and 1, positive although the values drop.
  EXPECT_FLOAT_EQ(report.accSpeed, 5.0f);
  EXPECT_FLOAT_EQ(report.nunchuk.accSpeed, 1.0f);
}

TEST_F(PadTest, PointerOnlyWhileTheCameraIsOn) {
  start();
  SPadHostFrame frame;
  frame.bPointer = true;
  frame.fPointer[0] = 0.5f;
  // The hold frame is not used up by reading, so the three reads below see the same input and
  // differ only in the camera's switch.
  PADHostSetHoldFrame(frame);
  EXPECT_EQ(read().dpdValid, 0);
  KPADEnableDPD(0);
  EXPECT_TRUE(PADHostDPDEnabled(0));
  EXPECT_EQ(read().dpdValid, 1);
  KPADDisableDPD(0);
  EXPECT_EQ(read().dpdValid, 0);
}

TEST_F(PadTest, DevicesConnectionsAndMissingReports) {
  start();
  char error[128] = "";
  // Six lines make six frames, one for each read below. WPADProbe takes no frame itself: it
  // answers for the frame last read, so each read must come before its probe.
  ASSERT_TRUE(PADHostParseScript("remote z stick=1,1\nclassic\nidentifying\ndisconnected a\nnoreport\nerror=-2\n",
                                 error, sizeof error))
      << error;
  uint32_t type = 0;
  KPADStatus report = read();
  EXPECT_EQ(report.devType, kWPADDevRemote);
  EXPECT_EQ(report.hold, 0u) << "no nunchuk, so no Z";
  EXPECT_EQ(report.nunchuk.stick.x, 0.0f);
  EXPECT_EQ(WPADProbe(0, &type), kWPADErrNone);
  EXPECT_EQ(type, kWPADDevRemote);

  read();
  EXPECT_EQ(WPADProbe(0, &type), kWPADErrNone);
  EXPECT_EQ(type, kWPADDevClassic);
  read();
  EXPECT_EQ(WPADProbe(0, &type), kWPADErrNone);
  EXPECT_EQ(type, kWPADDevIdentifying);

  report = read();
  // A disconnected frame still delivers a report, with the error set and the scripted button
  // dropped; noreport, next, delivers none at all.
  EXPECT_EQ(last, 1);
  EXPECT_EQ(report.err, kWPADErrNoController);
  EXPECT_EQ(report.hold, 0u);
  EXPECT_EQ(WPADProbe(0, &type), kWPADErrNoController);

  read();
  EXPECT_EQ(last, 0);
  report = read();
  EXPECT_EQ(report.err, kWPADErrBusy);
}

TEST_F(PadTest, OtherChannelsAndRumbleAreRecorded) {
  start();
  uint32_t type = 0;
  PADHostConnect(2, kWPADDevRemote);
  EXPECT_EQ(WPADProbe(2, &type), kWPADErrNone);
  WPADDisconnect(2);
  EXPECT_EQ(PADHostDisconnects(2), 1);
  EXPECT_EQ(WPADProbe(2, &type), kWPADErrNoController);

  WPADControlMotor(0, 1);
  EXPECT_TRUE(PADHostMotorOn(0));
  WPADControlMotor(0, 0);
  EXPECT_FALSE(PADHostMotorOn(0));
  // Switching on and switching off both count, and each channel has its own count.
  EXPECT_EQ(PADHostMotorCommands(0), 2);
  EXPECT_EQ(PADHostMotorCommands(1), 0);

  KPADSetAccParam(3, 0.3f, 0.85f);
  float radius = 0, sensitivity = 0;
  EXPECT_TRUE(PADHostAccParam(3, &radius, &sensitivity));
  EXPECT_EQ(radius, 0.3f);
  EXPECT_EQ(sensitivity, 0.85f);
  // Pointer and acceleration settings are kept apart: setting one for a channel does not make the
  // other count as set.
  EXPECT_FALSE(PADHostPosParam(3, &radius, &sensitivity));
  KPADReset();
  EXPECT_EQ(PADHostResets(), 1);
}

TEST_F(PadTest, BadScriptsAreRefusedWholeWithTheLine) {
  const struct {
    const char* szScript;
    const char* szError;
  } cases[] = {
      {"a\njump\n", "line 2: cannot read 'jump'"},
      {"stick=1", "line 1: cannot read 'stick=1'"},
      {"stick=1,2,3", "line 1: cannot read 'stick=1,2,3'"},
      {"a\nstick=5,-7\n", "line 2: 'stick=5,-7': a stick axis must lie within -1..1"},
      {"stick=0,-1.01", "line 1: 'stick=0,-1.01': a stick axis must lie within -1..1"},
      {"acc=x,0,0", "line 1: cannot read 'acc=x,0,0'"},
      {"acc=1,2,nan", "line 1: cannot read 'acc=1,2,nan'"},
      {"a *0", "line 1: cannot read '*0'"},
      {"a *100001", "line 1: cannot read '*100001'"},
      {"error=999", "line 1: cannot read 'error=999'"},
      {"dist=", "line 1: cannot read 'dist='"},
  };
  for (const auto& c : cases) {
    char error[128] = "";
    EXPECT_FALSE(PADHostParseScript(c.szScript, error, sizeof error)) << c.szScript;
    EXPECT_STREQ(error, c.szError);
    // Some cases have a good first line, such as "a" before "jump"; its frame must not stay queued
    // when a later line fails.
    EXPECT_EQ(PADHostQueuedFrames(), 0);
  }
  char error[128] = "";
  EXPECT_FALSE(PADHostParseScript(nullptr, error, sizeof error));
  std::string tooMany;
  // Each line is within the repeat limit of 100000, but eleven make 1,100,000 frames, past the
  // million a queue may hold.
  for (int i = 0; i < 11; ++i) tooMany += "a *100000\n";
  EXPECT_FALSE(PADHostParseScript(tooMany.c_str(), error, sizeof error));
  EXPECT_EQ(PADHostQueuedFrames(), 0);
}

// The script plays to the game's frame thread (the one that started the library): the
// loading screen's thread polls as fast as it draws while a level loads, and its reads
// see the frame last taken without using up the presses the game's next frames get.
TEST_F(PadTest, ReadsOfAnotherThreadTakeNoScriptedFrame) {
  char error[128] = "";
  ASSERT_TRUE(PADHostParseScript("rest\na\nb\n", error, sizeof error)) << error;
  start();
  EXPECT_EQ(read().hold, 0u);
  // Each thread is joined before the next begins, so the fixture's last is never written by two
  // threads at once.
  for (int i = 0; i < 50; ++i) {
    std::thread loader([this] {
      const KPADStatus seen = read();
      EXPECT_EQ(seen.hold, 0u) << "the frame last taken";
      EXPECT_EQ(seen.err, kWPADErrNone);
    });
    loader.join();
  }
  EXPECT_EQ(PADHostQueuedFrames(), 2);
  // Reads from other threads are counted although they take no frame: 1 + 50.
  EXPECT_EQ(PADHostReads(), 51);
  EXPECT_EQ(read().hold, static_cast<uint32_t>(kWPADButtonA));
  EXPECT_EQ(read().hold, static_cast<uint32_t>(kWPADButtonB));
}

TEST_F(PadTest, ScriptFromAFile) {
  char path[] = "/tmp/padscriptXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char text[] = "a\nb *2\n";
  // The size less one leaves out the string's terminating zero, which is not part of the script.
  ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  close(fd);
  char error[256] = "";
  // A check reads the file as a load does and appends nothing.
  EXPECT_TRUE(PADHostCheckScript(path, error, sizeof error)) << error;
  EXPECT_EQ(PADHostQueuedFrames(), 0);
  EXPECT_TRUE(PADHostLoadScript(path, error, sizeof error)) << error;
  EXPECT_EQ(PADHostQueuedFrames(), 3);
  unlink(path);
  EXPECT_FALSE(PADHostLoadScript(path, error, sizeof error));
  EXPECT_NE(std::string(error).find("cannot open"), std::string::npos);
  EXPECT_FALSE(PADHostCheckScript(path, error, sizeof error));
  EXPECT_NE(std::string(error).find("cannot open"), std::string::npos);
}

TEST_F(PadTest, ScriptOptionIsReadWhenTheLibraryStarts) {
  char path[] = "/tmp/padscriptXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const char text[] = "a *4\n";
  ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
  close(fd);
  OSHostSetOption("padscript", path);
  start();
  EXPECT_EQ(PADHostQueuedFrames(), 4);
  EXPECT_EQ(read().hold, static_cast<uint32_t>(kWPADButtonA));
  unlink(path);

  // Cleared so that a later start() does not look for the file just deleted.
  OSHostSetOption("padscript", nullptr);
}

// The host's start-up check reads the scripts once, and the library's start plays what it
// read, in order, after frames queued before it: the files are not read again. Options
// changed after the check are read anew.
TEST_F(PadTest, TheStartUpCheckReadsTheScriptsTheLibraryPlays) {
  // mkstemp fills in the name in place, so the path must be a writable array. An ASSERT here
  // leaves only the lambda, not the test.
  const auto writeScript = [](char* path, const std::string& text) {
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  };
  char first[] = "/tmp/padscriptXXXXXX", second[] = "/tmp/padscriptXXXXXX";
  writeScript(first, "a *2\n");
  writeScript(second, "b\n");
  const std::string both = std::string(first) + "," + second;
  OSHostSetOption("padscript", both.c_str());
  PADHostCheckScriptOption();
  EXPECT_EQ(PADHostQueuedFrames(), 0);
  // With both files gone before start(), the frames can only come from what the check already
  // read.
  unlink(first);
  unlink(second);
  SPadHostFrame home;
  home.nButtons = kWPADButtonHome;
  ASSERT_TRUE(PADHostQueueFrame(home));
  start();
  // The queued Home frame, two of A and one of B.
  EXPECT_EQ(PADHostQueuedFrames(), 4);
  for (uint32_t buttons : {kWPADButtonHome, kWPADButtonA, kWPADButtonA, kWPADButtonB})
    EXPECT_EQ(read().hold, buttons);

  PADHostReset();
  OSHostSetOption("padscript", nullptr);
  // This check sees no option, so the script set after it has to be read by start() itself.
  PADHostCheckScriptOption();
  char third[] = "/tmp/padscriptXXXXXX";
  writeScript(third, "b *3\n");
  OSHostSetOption("padscript", third);
  start();
  EXPECT_EQ(PADHostQueuedFrames(), 3);
  unlink(third);
  OSHostSetOption("padscript", nullptr);
}

// A run asked to follow a script it cannot read would play something else: it ends with
// the reason and a usage error's status. A folder is no script either.
TEST_F(PadTest, AScriptOptionThatCannotBeReadEndsTheRun) {
  // The child runs the test program afresh instead of continuing from a fork. The option is set
  // inside the child's statement, so the parent never has it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* szPath;
    const char* szReason;
  } cases[] = {
      {"/nonexistent/pad.txt", "host option --padscript=/nonexistent/pad.txt: cannot open"},
      {"/tmp", "host option --padscript=/tmp: '/tmp' is not a file"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          OSHostSetOption("padscript", c.szPath);
          start();
        },
        ::testing::ExitedWithCode(2), c.szReason);
  }
}

// Scripts as big as the limits allow are held as runs of frames, so they cost next to
// nothing; past the limits they are refused whole with the reason, before they are held.
TEST_F(PadTest, LongScriptsAreHeldCheaplyAndTooLongOnesRefused) {
  std::string million;
  // Ten lines of 100000 frames reach the limit of a million exactly, which is still accepted.
  for (int i = 0; i < 10; ++i) million += "a b stick=0.5,-0.5 *100000\n";
  char error[256] = "";
  ASSERT_TRUE(PADHostParseScript(million.c_str(), error, sizeof error)) << error;
  EXPECT_EQ(PADHostQueuedFrames(), 1000000);
  start();
  EXPECT_EQ(read().hold, static_cast<uint32_t>(kWPADButtonA | kWPADButtonB));
  EXPECT_EQ(PADHostQueuedFrames(), 999999);
  PADHostReset();

  std::string lines;
  for (int i = 0; i < 100001; ++i) lines += "a\n";
  EXPECT_FALSE(PADHostParseScript(lines.c_str(), error, sizeof error));
  EXPECT_STREQ(error, "line 100001: more than 100000 lines with frames");
  EXPECT_EQ(PADHostQueuedFrames(), 0);
  std::string longWord = "stick=" + std::string(200, '1') + ",0";
  EXPECT_FALSE(PADHostParseScript(longWord.c_str(), error, sizeof error));
  // Only the start of the message is compared, so the test does not depend on how much of the long
  // word is quoted.
  EXPECT_EQ(std::string(error).rfind("line 1: cannot read 'stick=111", 0), 0u) << error;

  // Files: one past 16 MiB is refused by its size, a long one of short lines by its lines.
  char path[] = "/tmp/padscriptXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // One MiB of "b" lines, two bytes each, so 524288 lines. Seventeen chunks pass the size limit;
  // cut to 15 MiB the file is within it but still has far more than 100000 lines, so the other
  // limit answers.
  std::string chunk(1 << 20, '\n');
  for (size_t i = 0; i < chunk.size(); i += 2) chunk[i] = 'b';
  for (int i = 0; i < 17; ++i) ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
  close(fd);
  EXPECT_FALSE(PADHostLoadScript(path, error, sizeof error));
  EXPECT_NE(std::string(error).find("is longer than 16 MiB"), std::string::npos) << error;
  ASSERT_EQ(truncate(path, 15 << 20), 0);
  EXPECT_FALSE(PADHostLoadScript(path, error, sizeof error));
  EXPECT_NE(std::string(error).find("more than 100000 lines"), std::string::npos) << error;
  EXPECT_EQ(PADHostQueuedFrames(), 0);
  unlink(path);
}

}  // namespace
