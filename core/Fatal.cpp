#include "core/Fatal.h"

#include "framework/EditorTools.h"
#include "io/OutStream.h"
#include "platform/FatalScreen.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const char* gtfoSourceFile = "";
int gtfoSourceLine = 0;
int gtfoCalled = 0;
const char* redTextSourceFile = "";
int redTextSourceLine = 0;

namespace {

const char* const kBuildDateTime = "2011/04/01 10:39:03";
const char* const kRevision = "30865";

char s_report[kFatalReportSize];

// Sites name their file with backslash-separated directories; the report keeps the last
// component. Forward slashes are not separators here.
const char* stripDirectories(const char* file) {
  if (!file) return "";
  while (const char* slash = std::strchr(file, '\\')) file = slash + 1;
  return file;
}

// Appends to the report, dropping whatever does not fit.
struct SReportWriter {
  char* buffer;
  int size;
  int length;

  void vappend(const char* format, va_list args) {
    if (length >= size - 1) return;
    int room = size - length;
    int written = std::vsnprintf(buffer + length, room, format, args);
    if (written > 0) length += written < room ? written : room - 1;
  }

  void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    vappend(format, args);
    va_end(args);
  }
};

void localTimeText(char* text, int size) {
  OSCalendarTime calendar;
  OSTicksToCalendarTime(OSGetTime(), &calendar);
  tm when{};
  when.tm_sec = calendar.sec;
  when.tm_min = calendar.min;
  when.tm_hour = calendar.hour;
  when.tm_mday = calendar.mday;
  when.tm_mon = calendar.mon;
  when.tm_year = calendar.year - 1900;
  when.tm_wday = calendar.wday;
  when.tm_yday = calendar.yday;
  char line[64];
  std::snprintf(text, size, "%s", asctime_r(&when, line));
}

}  // namespace

void formatRevisionInfo(char* buffer, int size) {
  std::snprintf(buffer, size, "Source code revision: %s (%s)\n", kBuildDateTime, kRevision);
}

void printRevisionInfo(COutStream& stream) {
  char line[128];
  formatRevisionInfo(line, sizeof line);
  stream.printf("%s", line);
}

void reallyGTFO(const char* format, ...) {
  if (gtfoCalled) std::abort();
  gtfoCalled = 1;

  gtfoSourceFile = stripDirectories(gtfoSourceFile);

  SReportWriter report{s_report, kFatalReportSize, 0};
  s_report[0] = 0;
  report.append("Msg: ");
  va_list args;
  va_start(args, format);
  report.vappend(format, args);
  va_end(args);
  report.append("\nFile: %s\nLine: %d\n", gtfoSourceFile, gtfoSourceLine);
  char time[64];
  localTimeText(time, sizeof time);
  report.append("Time: %s", time);
  char revision[128];
  formatRevisionInfo(revision, sizeof revision);
  report.append("%s", revision);

  gEd.error("FATAL ERROR\n%s\nFile: %s line: %d", s_report, gtfoSourceFile, gtfoSourceLine);
  reportError(s_report);
}

namespace {

// Whether the host shows warnings, read again only when the options change: looking the
// option up walks the environment, some five hundred instructions, and the sites that warn
// every frame would pay that for each warning.
bool warningsShown() {
  static std::atomic<uint32_t> s_nGeneration{0};
  static std::atomic<int> s_nShown{-1};
  const uint32_t generation = OSHostOptionsGeneration();
  int shown = s_nShown.load(std::memory_order_relaxed);
  if (shown < 0 || generation != s_nGeneration.load(std::memory_order_relaxed)) {
    shown = OSHostGetOptionIntInRange("warnings", 0, 0, 1);
    s_nGeneration.store(generation, std::memory_order_relaxed);
    s_nShown.store(shown, std::memory_order_relaxed);
  }
  return shown != 0;
}

}  // namespace

void redText(const char* channel, const char* format, ...) {
  redTextSourceFile = stripDirectories(redTextSourceFile);
  // The console build shows nothing. The host can send warnings to stderr with their
  // channel and site (--warnings), which is what a debug build's log would hold. Unshown,
  // the warning is not even formatted: some sites warn every frame.
  if (!warningsShown()) return;

  // Room for a warning that names its files with their folders and says why; a longer one
  // is cut, and still ends its line so that the next warning starts on its own.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  size_t length = std::strlen(line);
  if (length == sizeof line - 1) --length;
  if (length == 0 || line[length - 1] != '\n') {
    line[length] = '\n';
    line[length + 1] = 0;
  }

  std::fprintf(stderr, "[%s] %s(%d): %s", channel ? channel : "", redTextSourceFile, redTextSourceLine, line);
}
