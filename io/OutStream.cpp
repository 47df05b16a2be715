/*
 * Formats printf-style text onto any output stream, and implements a stream that only counts and
 * one that reports debug lines. The formatter walks the format string, sends plain characters
 * through putChar, and lets the C library format one conversion at a time into a local buffer that
 * goes out through write. Derived streams thus supply just those two methods. The counting stream
 * moves a position and a high-water mark under an optional limit, while debug streams share one
 * line buffer.
 */
#include "io/OutStream.h"

#include "core/Fatal.h"
#include "io/InStream.h"
#include "sdk/os/OS.h"

#include <cstdio>
#include <cstring>

namespace {

const int kConversionTextSize = 256;
const int kOutputBufferSize = 2048;

// The test for zero is needed because strchr also finds the terminator of its string.
bool isConversionLetter(char c) { return c && std::strchr("%cCdDouxXpsneEfFgG", c) != nullptr; }

// Steps the argument list over what the conversion consumed.
void skipArgument(const char* conversion, char letter, va_list& args) {
  if (std::strchr("cCdDouxX", letter)) {
    if (std::strchr(conversion, 'l'))
      (void)va_arg(args, long);
    else
      (void)va_arg(args, int);
  } else if (letter == 'p' || letter == 's' || letter == 'n') {
    (void)va_arg(args, void*);
  } else if (std::strchr("eEfFgG", letter)) {
    if (std::strchr(conversion, 'L'))
      (void)va_arg(args, long double);
    else
      (void)va_arg(args, double);
  }
}

}  // namespace

int COutStream::printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = vprintf(format, args);
  va_end(args);
  return result;
}

int COutStream::vprintf(const char* format, va_list args) {
  if (!format) return 0;
  int count = 0;
  va_list rest;
  // Arguments are consumed from this copy, not from the caller's list.
  va_copy(rest, args);
  int result = 0;
  while (*format) {
    if (*format != '%') {
      int put = putChar(static_cast<unsigned char>(*format++));
      if (put != 0) {
        result = put;
        break;
      }
      ++count;
      continue;
    }
    char conversion[kConversionTextSize];
    int length = 0;
    conversion[length++] = *format++;
    // Stops at 254 characters, which leaves room for the conversion letter and the terminating
    // zero.
    while (*format && !isConversionLetter(*format) && length < kConversionTextSize - 2)
      conversion[length++] = *format++;
    if (!isConversionLetter(*format)) {
      // An unfinished or over-long conversion goes out as it stands.
      int written = write(conversion, length);
      if (written < 0) {
        result = written;
        break;
      }
      count += written;
      continue;
    }
    char letter = *format++;
    conversion[length++] = letter;
    conversion[length] = 0;
    if (std::strchr(conversion, '*')) GTFO("COutStream::printf - '*' widths are not supported: %s", conversion);
    if (letter == 'n') {
      *va_arg(rest, int*) = count;
      continue;
    }
    char text[kOutputBufferSize];
    va_list copy;
    va_copy(copy, rest);
    // Formats from a second copy, because the C library leaves a used list in an unknown state;
    // skipArgument then moves the real one.
    int formatted = std::vsnprintf(text, sizeof text, conversion, copy);
    va_end(copy);
    skipArgument(conversion, letter, rest);
    if (formatted < 0) {
      result = -2;
      break;
    }
    // vsnprintf returns the length the full text would have had: 3000 here means only 2047
    // characters are in the buffer.
    if (formatted > kOutputBufferSize - 1) formatted = kOutputBufferSize - 1;
    if (formatted == 0) continue;
    int written = write(text, formatted);
    // Only a negative result ends the loop; a short write just adds less to the count.
    if (written < 0) {
      result = written;
      break;
    }
    count += written;
  }
  va_end(rest);
  // A failure replaces the count, though the characters sent before it stay written.
  return result != 0 ? result : count;
}

// COutStreamCount ----------------------------------------------------------------------------

COutStreamCount::COutStreamCount(int limit) : m_nPosition(0), m_nHighWater(0), m_nLimit(limit) {}

int COutStreamCount::putChar(unsigned char c) {
  if (m_nLimit >= 0 && m_nPosition >= m_nLimit) return -1;
  ++m_nPosition;
  if (m_nPosition > m_nHighWater) m_nHighWater = m_nPosition;
  return 0;
}

// With limit 10 and position 8, a count of 5 is cut to 2 and the next write gives -1. Without a
// limit the count is cut so that the position cannot pass the largest int.
int COutStreamCount::write(const void* data, int count) {
  if (count < 1) return 0;
  if (m_nLimit >= 0) {
    if (m_nPosition >= m_nLimit) return -1;
    if (count > m_nLimit - m_nPosition) count = m_nLimit - m_nPosition;
  } else if (count > 0x7FFFFFFF - m_nPosition) {
    count = 0x7FFFFFFF - m_nPosition;
  }
  m_nPosition += count;
  if (m_nPosition > m_nHighWater) m_nHighWater = m_nPosition;
  return count;
}

// The mark stays put until something is counted beyond it: after 10 bytes, a seek to 0 and a write
// of 4, the position is 4 and the mark 10.
int COutStreamCount::seek(int offset, int origin) {
  int target;
  if (!computeSeekTarget(offset, origin, m_nPosition, m_nHighWater, target)) return 0;
  if (m_nLimit >= 0 && target > m_nLimit) return 0;
  m_nPosition = target;
  return 1;
}

// COutStreamDebug ----------------------------------------------------------------------------

namespace {
const int kDebugLineSize = 256;
// One byte larger than a line, for the terminating zero of a full one. Text without a line feed
// waits here until one arrives or the line fills.
char debugBuf[kDebugLineSize + 1];
int debugBufFilled = 0;
}  // namespace

COutStreamDebug gOutStreamDebug;

int COutStreamDebug::putChar(unsigned char c) {
  debugBuf[debugBufFilled++] = static_cast<char>(c);
  if (c == '\n' || debugBufFilled >= kDebugLineSize) {
    debugBuf[debugBufFilled] = 0;
    debugBufFilled = 0;
    // The host's debug console is the standard output.
    OSReport("%s", debugBuf);
  }
  return 0;
}

int COutStreamDebug::write(const void* data, int count) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (!bytes) return 0;
  // Goes byte by byte so that each line feed inside the block sends out its own line.
  for (int i = 0; i < count; ++i) putChar(bytes[i]);
  return count;
}
