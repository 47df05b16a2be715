/*
 * Pins down the streams' own scanf, printf, line and delimiter reading, number parsing and
 * counting. The scanf cases run from a table whose lambdas do the read and render what was stored;
 * the loop then compares the result, the stored values and the unread rest, since how much is
 * consumed matters as much as the values. Printf output is compared with the C library's snprintf
 * on the same arguments. Several expectations differ from the C library on purpose of the cases,
 * such as a newline in a scanf format skipping a line.
 */
#include "io/InStream.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

// The formats are handed through variables on purpose: the stream's printf is compared
// with the C library's on the same text.
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// Drains the stream, so it must come after the other checks; both -1 for the end and -2 for a
// failure stop it.
std::string restOf(CInStream& stream) {
  std::string rest;
  for (int c = stream.getChar(); c >= 0; c = stream.getChar()) rest += static_cast<char>(c);
  return rest;
}

// One formatted read: the input, the call (which renders what it stored), the result, the
// rendering and what is left unread.
struct SScanCase {
  // The label that SCOPED_TRACE prints with a failure.
  const char* szName;
  std::string input;
  // Each case needs variables of its own types, so it brings a function that makes the call and
  // turns the results into text.
  std::function<int(CInStream&, std::string&)> call;
  int nResult;
  const char* szStored;
  const char* szRest;
};

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats up to 511 characters into a string; longer text is cut.
std::string text(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

TEST(StreamFormatTest, ScanfTable) {
  const SScanCase cases[] = {
      {"int and floats then the line", "12,1.5,-2e3\nnext",
       [](CInStream& s, std::string& out) {
         int a = 0;
         float b = 0, c = 0;
         // The newline in the format moves on to the next line, so "next" is what remains.
         int r = s.scanf("%d,%f,%f\n", &a, &b, &c);
         out = text("%d %g %g", a, b, c);
         return r;
       },
       3, "12 1.5 -2000", "next"},
      {"quoted scan set", "\"hello world\" x",
       [](CInStream& s, std::string& out) {
         char buffer[32] = "-";
         // 31 characters and the terminator fill the 32 bytes; the closing quote is consumed by
         // the literal after the set.
         int r = s.scanf("\"%31[^\"]\"", buffer);
         out = buffer;
         return r;
       },
       1, "hello world", " x"},
      {"empty quotes assign nothing", "\"\"x",
       [](CInStream& s, std::string& out) {
         char buffer[32] = "-";
         // The set matches nothing, so the buffer keeps "-" and the result is 0, yet the second
         // quote is consumed. The C library would leave that quote unread.
         int r = s.scanf("\"%31[^\"]\"", buffer);
         out = buffer;
         return r;
       },
       0, "-", "x"},
      {"digits stop at a letter", "12A",
       [](CInStream& s, std::string& out) {
         int a = 0;
         int r = s.scanf("%d", &a);
         out = text("%d", a);
         return r;
       },
       1, "12", "A"},
      {"end of input", "   ",
       [](CInStream& s, std::string& out) {
         int a = 7;
         // The input ends before anything is converted: the result is -1 and a keeps its 7.
         int r = s.scanf("%d", &a);
         out = text("%d", a);
         return r;
       },
       -1, "7", ""},
      {"input ends after one of two", "5",
       [](CInStream& s, std::string& out) {
         int a = 0, b = 9;
         // Once something is assigned, the end of input gives the count so far and not -1; b keeps
         // its 9.
         int r = s.scanf("%d%d", &a, &b);
         out = text("%d %d", a, b);
         return r;
       },
       1, "5 9", ""},
      {"hex then count", "1f \"rest",
       [](CInStream& s, std::string& out) {
         int a = 0, n = 0;
         // 0x1f is 31. By the time %n is reached, the two digits, the blank and the quote are
         // consumed, but it stores 3 where the C library would store 4.
         int r = s.scanf("%x \"%n", &a, &n);
         out = text("%d %d", a, n);
         return r;
       },
       1, "31 3", "rest"},
      {"c takes exactly the width, no terminator", "a bcd",
       [](CInStream& s, std::string& out) {
         char buffer[8];
         // The '#' filler shows where writing stopped: three characters, the blank among them, and
         // no terminator after.
         std::memset(buffer, '#', sizeof buffer);
         int r = s.scanf("%3c", buffer);
         out.assign(buffer, 5);
         return r;
       },
       1, "a b##", "cd"},
      {"s stops at the width", "abcdef gh",
       [](CInStream& s, std::string& out) {
         char buffer[8];
         int r = s.scanf("%3s", buffer);
         out = buffer;
         return r;
       },
       1, "abc", "def gh"},
      {"plus sign and exponent plus", "+1.5 1e+2",
       [](CInStream& s, std::string& out) {
         float a = 0;
         double b = 0;
         int r = s.scanf("%f %lf", &a, &b);
         out = text("%g %g", a, b);
         return r;
       },
       2, "1.5 100", ""},
      {"float field cut at 99", std::string(120, '1'),
       [](CInStream& s, std::string& out) {
         double a = 0;
         // A number is read from at most 99 characters, so 99 ones give 1.11e+98 and 21 of the 120
         // stay unread.
         int r = s.scanf("%lf", &a);
         out = text("%.3g", a);
         return r;
       },
       1, "1.11e+98", "111111111111111111111"},
      {"i takes hex, octal and decimal", "0x1A 017 -9",
       [](CInStream& s, std::string& out) {
         int a = 0, b = 0, c = 0;
         // The prefix picks the base: 0x1A is 26, 017 is 15, and -9 is plain decimal.
         int r = s.scanf("%i %i %i", &a, &b, &c);
         out = text("%d %d %d", a, b, c);
         return r;
       },
       3, "26 15 -9", ""},
      {"suppressed fields and a short", "7 8 -3",
       [](CInStream& s, std::string& out) {
         short a = 0;
         int b = 0;
         // The suppressed 7 is read but neither stored nor counted, so the result is 2. %hd must
         // write just a short.
         int r = s.scanf("%*d %hd %d", &a, &b);
         out = text("%d %d", a, b);
         return r;
       },
       2, "8 -3", ""},
      {"scan set ranges and a leading bracket", "]a-zb9",
       [](CInStream& s, std::string& out) {
         char buffer[16];
         // A ']' right after the bracket belongs to the set, z-a works as a range although it runs
         // backwards, and the last '-' stands for itself. Reading stops at 9.
         int r = s.scanf("%15[]z-a-]", buffer);
         out = buffer;
         return r;
       },
       1, "]a-zb", "9"},
      {"literal mismatch stops the walk", "ab",
       [](CInStream& s, std::string& out) {
         int a = 4;
         // 'a' matches, 'x' does not match 'b', and 'b' stays unread.
         int r = s.scanf("ax%d", &a);
         out = text("%d", a);
         return r;
       },
       0, "4", "b"},
      {"unsigned and octal", "42 -17",
       [](CInStream& s, std::string& out) {
         unsigned a = 0;
         int b = 0;
         // A sign is accepted in octal too: -17 is -(8 + 7) = -15.
         int r = s.scanf("%u %o", &a, &b);
         out = text("%u %d", a, b);
         return r;
       },
       2, "42 -15", ""},
      {"percent literal", "50% 3",
       [](CInStream& s, std::string& out) {
         int a = 0, b = 0;
         int r = s.scanf("%d%% %d", &a, &b);
         out = text("%d %d", a, b);
         return r;
       },
       2, "50 3", ""},
      {"width limits digits", "123456",
       [](CInStream& s, std::string& out) {
         int a = 0, b = 0;
         // The widths split the run of digits into 12 and 345 and leave the 6.
         int r = s.scanf("%2d%3d", &a, &b);
         out = text("%d %d", a, b);
         return r;
       },
       2, "12 345", "6"},
      {"a line skip counts one for %n", "skip me\nab",
       [](CInStream& s, std::string& out) {
         int n = 0;
         // The skipped line "skip me" adds one to the count whatever its length, and the 'a' adds
         // another, so %n stores 2.
         int r = s.scanf("\na%n", &n);
         out = text("%d", n);
         return r;
       },
       0, "2", "b"},
  };
  for (const SScanCase& c : cases) {
    SCOPED_TRACE(c.szName);
    CInStreamMemory stream(c.input.data(), static_cast<int>(c.input.size()));
    std::string stored;
    // The call must come first: it fills stored and moves the stream to where restOf starts.
    EXPECT_EQ(c.call(stream, stored), c.nResult);
    EXPECT_EQ(stored, c.szStored);
    EXPECT_EQ(restOf(stream), c.szRest);
  }
}

// An input that fails after its text: getChar gives -2.
class CFailingStream : public CInStreamMemory {
 public:
  using CInStreamMemory::CInStreamMemory;
  int getChar() override {
    int c = CInStreamMemory::getChar();
    // Replaces the ordinary end with the failure code and passes characters through.
    return c == -1 ? -2 : c;
  }
};

TEST(StreamFormatTest, ScanfReportsAFailedInputAsMinusOneEvenAfterAssignments) {
  CFailingStream stream("12 ", 3);
  int a = 0, b = 0;
  // The 12 has been assigned, but a failed input outranks the count; an ordinary end at the same
  // place would return 1.
  EXPECT_EQ(stream.scanf("%d %d", &a, &b), -1);
  EXPECT_EQ(a, 12);
}

TEST(StreamFormatDeathTest, UnboundedTextConversionsAreRefused) {
  CInStreamMemory stream("abc", 3);
  char buffer[8];
  // Without a width nothing limits what is written to the buffer, so the call ends the process;
  // EXPECT_DEATH runs it in a child.
  EXPECT_DEATH(stream.scanf("%s", buffer), "needs a field width");
  EXPECT_DEATH(stream.scanf("%[a-z]", buffer), "needs a field width");
}

TEST(StreamFormatTest, SuppressedTextConversionsNeedNoWidth) {
  CInStreamMemory stream("abcdef 5", 8);
  int a = 0;
  // Nothing is stored for %*s, so it needs no limit, and just the %d counts.
  EXPECT_EQ(stream.scanf("%*s %d", &a), 1);
  EXPECT_EQ(a, 5);
}

// Each printf writes what the C library's snprintf writes.
template <typename... TArgs>
void expectSameAsC(const char* format, TArgs... args) {
  char expected[4096];
  // The expected text must fit in 4096 bytes, since expectedLength is used below as its real
  // length.
  int expectedLength = std::snprintf(expected, sizeof expected, format, args...);
  COutStreamMemory stream;
  int written = stream.printf(format, args...);
  SCOPED_TRACE(format);
  EXPECT_EQ(written, expectedLength);
  // When nothing was written the buffer may be null, as the "%s" case with empty text can show;
  // std::string must not be given a null pointer.
  EXPECT_EQ(std::string(stream.getBuffer() ? stream.getBuffer() : "", stream.getLength()), std::string(expected, expectedLength));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
TEST(StreamFormatTest, PrintfTableMatchesTheCLibrary) {
  expectSameAsC("plain text");
  expectSameAsC("%d|%5d|%-5d|%05d|%+d", 42, -7, 3, 12, 9);
  // 4000000000 is above the largest signed 32-bit value, so treating %u as signed would show.
  expectSameAsC("%u %x %X %o %#x", 4000000000u, 255u, 255u, 8u, 16u);
  expectSameAsC("%s|%10s|%-4s|%.2s", "abc", "right", "l", "cut");
  expectSameAsC("%c%c%c", 'a', 'b', 'c');
  expectSameAsC("%f %.2f %e %g %G %10.3f", 1.5, 3.14159, 12345.678, 0.0001, 1e20, -2.5);
  // The C standard leaves the text of %p to the library, so comparing with the local one avoids a
  // fixed expectation.
  expectSameAsC("%p", static_cast<void*>(nullptr));
  // Both values need more than 32 bits, so dropping the 'l' would cut them.
  expectSameAsC("%ld %lx", 1234567890123L, 0xABCDEF0123L);
  expectSameAsC("100%% %d%%", 5);
  expectSameAsC("%s", "");
}
#pragma GCC diagnostic pop

TEST(StreamFormatTest, PrintfPercentNStoresTheCountSoFar) {
  COutStreamMemory stream;
  int n = -1;
  // "abc12" is 5 characters when %n is reached; the '!' makes the total 6.
  EXPECT_EQ(stream.printf("abc%d%n!", 12, &n), 6);
  EXPECT_EQ(n, 5);
}

TEST(StreamFormatTest, PrintfCutsOneConversionAt2047Characters) {
  std::string longText(3000, 'x');
  COutStreamMemory stream;
  // The result counts what was written after the cut, so it is 2047, where the C library's
  // snprintf would report 3000.
  EXPECT_EQ(stream.printf("%s", longText.c_str()), 2047);
  EXPECT_EQ(stream.getLength(), 2047);
}

TEST(StreamFormatTest, PrintfReturnsTheFirstFailure) {
  char buffer[4];
  COutStreamMemory fixed(buffer, 4);
  // Plain format text goes out one character at a time, so running out of room is an error.
  EXPECT_EQ(fixed.printf("abcdef"), -1);  // putChar of the fifth character
  COutStreamMemory fixed2(buffer, 4);
  // Converted text goes out in one write, where a short count is no error: 2 for "ab" and 2 of
  // "cdef" give 4.
  EXPECT_EQ(fixed2.printf("ab%s", "cdef"), 4);  // write cut to the room left
  EXPECT_EQ(fixed2.printf("%s", "x"), -1);
}

TEST(StreamFormatTest, GetLineTruncatesDropsReturnsAndEnds) {
  const char input[] = "abcdef\r\nxy";
  CInStreamMemory stream(input, sizeof input - 1);
  char buffer[4];
  // Three characters and the terminator fill the buffer; the rest of the line is thrown away, so
  // the next call starts at "xy".
  EXPECT_EQ(stream.getLine(buffer, 4), 3);
  EXPECT_STREQ(buffer, "abc");
  // The last line needs no newline to count as a line; the end is reported by the following call.
  EXPECT_EQ(stream.getLine(buffer, 4), 2);
  EXPECT_STREQ(buffer, "xy");
  EXPECT_EQ(stream.getLine(buffer, 4), -1);
  EXPECT_EQ(stream.getLine(nullptr, 4), -2);
}

TEST(StreamFormatTest, SkipLineCountsLinesAndEnds) {
  const char input[] = "a\nb\nc";
  CInStreamMemory stream(input, sizeof input - 1);
  EXPECT_EQ(stream.skipLine(2), 2);
  EXPECT_EQ(stream.peek(), 'c');
  // "c" has no newline after it, so no whole line could be skipped.
  EXPECT_EQ(stream.skipLine(1), -1);
}

TEST(StreamFormatTest, ReadToDelimiter) {
  CInStreamMemory stream("ab,cd", 5);
  char buffer[8];
  char delimiter = 'x';
  EXPECT_EQ(stream.readToDel(buffer, sizeof buffer, ",", &delimiter, true), 2);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(delimiter, ',');
  // The end of input also ends a piece; the delimiter is then set to 0, which tells it from a
  // piece ended by a comma.
  EXPECT_EQ(stream.readToDel(buffer, sizeof buffer, ",", &delimiter, true), 2);
  EXPECT_STREQ(buffer, "cd");
  EXPECT_EQ(delimiter, 0);

  CInStreamMemory small("ab,cd", 5);
  // Room for one character and the terminator: the piece is cut to "a" and the rest stays for the
  // next call.
  EXPECT_EQ(small.readToDel(buffer, 2, ",", &delimiter, true), 1);
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(delimiter, 0);  // b is next, not a delimiter
  // With no buffer, or one of size 0, the result is 0.
  EXPECT_EQ(small.readToDel(nullptr, 2, ",", &delimiter, true), 0);
  EXPECT_EQ(small.readToDel(buffer, 0, ",", &delimiter, true), 0);
}

TEST(StreamFormatTest, AtofLocal) {
  EXPECT_DOUBLE_EQ(atof_local("-12.25"), -12.25);
  EXPECT_DOUBLE_EQ(atof_local("1.5e2"), 150.0);
  EXPECT_DOUBLE_EQ(atof_local("25e-2"), 0.25);
  // This is stricter than scanf, whose %f takes "+1.5" in the table above.
  EXPECT_DOUBLE_EQ(atof_local("+3"), 0.0);  // no '+' accepted
  EXPECT_DOUBLE_EQ(atof_local(" 3"), 0.0);  // nor white space
  EXPECT_TRUE(atof_local("1e999999999") > 1e300);  // a huge exponent ends quickly
}

TEST(StreamFormatTest, CountStreamHonoursItsLimit) {
  COutStreamCount count(10);
  // putChar returns 0 for success, not the character written.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(count.putChar('a'), 0);
  EXPECT_EQ(count.putChar('a'), -1);
  COutStreamCount count2(10);
  char data[20] = {};
  // The write is cut to the limit and reports what it took, 10 of 20.
  EXPECT_EQ(count2.write(data, 20), 10);
  EXPECT_EQ(count2.write(data, 0), 0);
  // seek returns 1 for success and 0 for refusal. Origin 2 counts from the end, so 10 - 4 leaves
  // the position at 6.
  EXPECT_EQ(count2.seek(-4, 2), 1);
  EXPECT_EQ(count2.tell(), 6);
  // Past the limit, before the start and an unknown origin are all refused.
  EXPECT_EQ(count2.seek(11, 0), 0);
  EXPECT_EQ(count2.seek(-1, 0), 0);
  EXPECT_EQ(count2.seek(0, 3), 0);
  // A limit of -1 means no limit; 20 bytes and the five digits bring the position to 25.
  COutStreamCount unlimited(-1);
  EXPECT_EQ(unlimited.write(data, 20), 20);
  EXPECT_EQ(unlimited.printf("%d", 12345), 5);
  EXPECT_EQ(unlimited.tell(), 25);
}

TEST(StreamFormatTest, DebugStreamAcceptsEverything) {
  std::string many(1000, 'z');
  // Puts a line end in the middle, with 300 characters before it and 699 after, so both long runs
  // and a newline pass through.
  many[300] = '\n';
  for (char c : many) EXPECT_EQ(gOutStreamDebug.putChar(static_cast<unsigned char>(c)), 0);
  EXPECT_EQ(gOutStreamDebug.write(many.data(), 1000), 1000);
  // The debug stream has no position: seek is refused and tell gives -1.
  EXPECT_EQ(gOutStreamDebug.seek(0, 0), 0);
  EXPECT_EQ(gOutStreamDebug.tell(), -1);
}

TEST(StreamFormatTest, PrintfWritesAnUnfinishedConversionAsItStands) {
  const char* format = "100%";  // not a literal, so the compiler's format check lets it by
  COutStreamMemory stream;
  // The lone '%' has no conversion letter after it and is written as text, so all four characters
  // count.
  EXPECT_EQ(stream.printf(format), 4);
  EXPECT_EQ(std::string(stream.getBuffer(), stream.getLength()), "100%");
}

TEST(StreamFormatDeathTest, PrintfRefusesStarWidths) {
  const char* format = "%*d";
  COutStreamCount stream(-1);
  // A star would take its width from the arguments; printf ends the process with this message
  // instead.
  EXPECT_DEATH(stream.printf(format, 5, 1), "widths are not supported");
}

}  // namespace
