// The output side of every stream of the system, and the two small streams that write
// nowhere: one that only counts, one that collects debug lines.
//   putChar  0; -1 when the destination is full; -2 on error
//   write    bytes written (fewer when the destination fills); -1 already full; -2 error
//   seek     1, or 0 when refused; tell: the position, or -1
#pragma once

#include <cstdarg>

class COutStream {
 public:
  virtual ~COutStream() {}
  virtual int putChar(unsigned char c) = 0;
  virtual int write(const void* data, int count) = 0;
  virtual int seek(int offset, int origin) { return 0; }
  virtual int tell() { return -1; }

  // The C library's formatting, conversion by conversion: the characters written, or the
  // first failure of putChar (non-zero) or write (negative). %n stores the count so far.
  // Not supported: '*' widths or precisions, %i and %U, 64-bit integer conversions; one
  // conversion's output is cut to 2047 characters.
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vprintf(const char* format, va_list args);
};

// Counts what would be written; a negative limit means unlimited.
class COutStreamCount : public COutStream {
 public:
  explicit COutStreamCount(int limit);
  int putChar(unsigned char c) override;
  int write(const void* data, int count) override;
  int seek(int offset, int origin) override;  // origin 2 counts from the high-water mark
  int tell() override { return m_nPosition; }
  int getHighWaterMark() const { return m_nHighWater; }

 private:
  int m_nPosition;
  int m_nHighWater;
  int m_nLimit;
};

// Accepts everything into a 256-character line buffer that restarts after each line feed
// or when full. Always succeeds.
class COutStreamDebug : public COutStream {
 public:
  int putChar(unsigned char c) override;
  int write(const void* data, int count) override;
  int seek(int offset, int origin) override { return 0; }
  int tell() override { return -1; }
};

extern COutStreamDebug gOutStreamDebug;
