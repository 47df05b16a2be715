/*
 * These tests check the text that a fatal error reports and the way it ends the process, and the
 * formatting of warnings that let the program go on. Fatal cases run as death tests in a child
 * process, so the hook and the globals they set there never reach the parent. Warning cases run in
 * the test process and read captured stderr, so they must switch the option back off.
 */
#include "core/Fatal.h"

#include "io/MemoryStream.h"
#include "sdk/os/OSHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The fatal path ends the process; its report reaches the exit hook first, which checks it
// in the dying child and says through the exit code whether it held.
const char* s_expectedStart = nullptr;
// Zero means that the length is not checked.
size_t s_expectedLength = 0;

// Only the start of the report is compared, because the time after it varies. `_exit` ends the
// child at once with 42 for a match or 43 otherwise, and the parent accepts only 42.
void checkReport(EOSHostExit kind, const char* text) {
  bool ok = kind == kOSHostExitFatal && std::strncmp(text, s_expectedStart, std::strlen(s_expectedStart)) == 0 &&
            (s_expectedLength == 0 || std::strlen(text) == s_expectedLength);
  _exit(ok ? 42 : 43);
}

TEST(FatalDeathTest, ReportNamesMessageFileLineTimeAndRevision) {
  EXPECT_EXIT(
      {
        s_expectedStart = "Msg: Out of memory 12\nFile: Heap.cpp\nLine: 77\nTime: ";
        OSHostSetExitHook(checkReport);
        gtfoSourceFile = "c:\\work\\core\\Heap.cpp";
        gtfoSourceLine = 77;
        reallyGTFO("Out of memory %d", 12);
      },
      ::testing::ExitedWithCode(42), "");
}

// No hook is set here, so the child ends with code 1 and the report is matched as a regular
// expression on stderr. The path with forward slashes is kept whole, whereas the backslash path
// above is cut to its file name.
TEST(FatalDeathTest, ReportEndsWithTheRevisionLine) {
  EXPECT_EXIT(
      {
        gtfoSourceFile = "some/unix/path.cpp";
        gtfoSourceLine = 3;
        reallyGTFO("boom");
      },
      ::testing::ExitedWithCode(1),
      "Msg: boom\nFile: some/unix/path.cpp\nLine: 3\nTime: .*\nSource code revision: 2011/04/01 10:39:03 \\(30865\\)");
}

TEST(FatalDeathTest, LongMessageIsCutToTheBuffer) {
  EXPECT_EXIT(
      {
        static char message[20001];
        std::memset(message, 'x', 20000);
        s_expectedStart = "Msg: xxxx";
        s_expectedLength = kFatalReportSize - 1;
        OSHostSetExitHook(checkReport);
        GTFO("%s", message);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(FatalDeathTest, FatalErrorDuringTheReportAborts) {
  EXPECT_EXIT(
      {
        OSHostSetExitHook([](EOSHostExit, const char*) { GTFO("again"); });
        GTFO("first");
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST(RedText, IsFormattedAndDoesNotStop) {
  ::testing::internal::CaptureStderr();
  REDTEXT("SOUND", "CSound::play - no bank %s", "music");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  redTextSourceFile = "d:\\game\\Sound.cpp";
  redTextSourceLine = 12;
  redText("SOUND", "CSound::play - no bank %s", "music");
  std::string longLine(600, 'w');
  redTextSourceFile = "x.cpp";
  redText("AI", "%s", longLine.c_str());
  std::string out = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  EXPECT_EQ(out, "[SOUND] Sound.cpp(12): CSound::play - no bank music\n[AI] x.cpp(12): " + std::string(510, 'w') + "\n")
      << "cut, and the line still ended";
  // The answer kept between warnings follows the option back.
  ::testing::internal::CaptureStderr();
  REDTEXT("SOUND", "CSound::play - no bank %s", "music");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "hidden again once the option is off";
}

TEST(FatalTest, RevisionLineGoesToAStream) {
  COutStreamMemory stream;
  printRevisionInfo(stream);
  EXPECT_EQ(std::string(stream.getBuffer(), stream.getLength()), "Source code revision: 2011/04/01 10:39:03 (30865)\n");
}

}  // namespace
