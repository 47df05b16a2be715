// The one way of stopping on an error the program cannot continue from, and the warning
// channel for everything else.
//
// A fatal site records its source file and line, then calls reallyGTFO, which builds a
// report (message, file, line, time, source revision), shows it and never returns. Use
// the GTFO macro, which does both. A warning site does the same with REDTEXT.
#pragma once

class COutStream;

extern const char* gtfoSourceFile;
extern int gtfoSourceLine;
extern int gtfoCalled;
extern const char* redTextSourceFile;
extern int redTextSourceLine;

// Size of the report buffer; a report is cut to fit, always zero-terminated.
const int kFatalReportSize = 0x3000;

[[noreturn]] void reallyGTFO(const char* format, ...) __attribute__((format(printf, 1, 2)));
void redText(const char* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes "Source code revision: <date and time> (<revision>)\n".
void printRevisionInfo(COutStream& stream);
// The same line into a caller's buffer (cut to fit, zero-terminated).
void formatRevisionInfo(char* buffer, int size);

#ifdef __FILE_NAME__
#define GAME_SOURCE_FILE __FILE_NAME__
#else
#define GAME_SOURCE_FILE __FILE__
#endif

#define GTFO(...)                            \
  do {                                       \
    gtfoSourceFile = GAME_SOURCE_FILE;       \
    gtfoSourceLine = __LINE__;               \
    reallyGTFO(__VA_ARGS__);                 \
  } while (0)

#define REDTEXT(...)                         \
  do {                                       \
    redTextSourceFile = GAME_SOURCE_FILE;    \
    redTextSourceLine = __LINE__;            \
    redText(__VA_ARGS__);                    \
  } while (0)
