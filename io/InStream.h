// The input side of every stream of the system. Concrete streams (memory, text, files,
// codec pipes) implement the abstract operations and keep these results:
//   getChar/peek   the byte 0..255; -1 at the end; -2 on failure (not open, read error)
//   getCharAt      the byte at an absolute position; -1 outside the data; -2 failure
//   ungetChar      1 after stepping back over the byte already in the source; 0 refused
//   read           bytes copied (fewer only at the end); -1 already at the end; -2 failure
//   seek           1, or 0 when refused; origin 0 start, 1 position, 2 end
//   tell           the position; -1 when not open
//   ok             non-zero while usable
//   eof            1 at the end, 0 before it, -1 when not open
//   getLength      bytes, or -1
// The formatted and line readers work character by character through getChar, peek and
// ungetChar, so they run over any stream.
#pragma once

#include <cstdarg>

const int kInvalidFileHandle = 0;

class CInStream {
 public:
  virtual ~CInStream() {}
  virtual int close() = 0;
  virtual int getChar() = 0;
  virtual int getCharAt(int position) = 0;
  virtual int ungetChar(int c) { return 0; }
  virtual int peek() = 0;
  virtual int read(void* buffer, int count) = 0;
  virtual int seek(int offset, int origin) { return 0; }
  virtual int tell() { return -1; }
  virtual int ok() = 0;
  virtual int eof() = 0;
  virtual int getHandle() { return kInvalidFileHandle; }
  virtual int getFilePos0() { return 0; }
  virtual int getLength() { return -1; }

  // Formatted reading: the number of fields assigned, or -1 when the input failed or ended
  // before any conversion matched. Conversions d D o O u U x X p P i, e E f F g G, s c
  // [ n, with '*' to read without assigning. Integers are read as 32-bit values and stored
  // as short (h), long (l) or int; floats as float, double (l) or long double (L).
  // s and [ store into a caller's buffer and must carry a field width (the buffer size
  // less one): without one they are a fatal error, since nothing else bounds the store.
  int scanf(const char* format, ...) __attribute__((format(scanf, 2, 3)));
  int vscanf(const char* format, va_list args);

  // One line into buffer (size bytes, always terminated); carriage returns dropped, the
  // line feed not stored, the rest of a longer line read and dropped. The characters
  // stored; -1 at the end of input with nothing read; -2 on failure.
  int getLine(char* buffer, int size);
  // Skips count lines; count, or -1 when the input ends first, -2 on failure.
  int skipLine(int count);
  // Reads up to (not including) the first character of delimiters or a zero byte, into a
  // buffer of size bytes (terminated). With bConsume the delimiter is taken and reported
  // through delimiter (0 when none was met). The characters stored.
  int readToDel(char* buffer, unsigned int size, const char* delimiters, char* delimiter, bool bConsume);
};

// The target of a seek by the shared origin rule (0 start, 1 position, 2 end); false for
// another origin or a target outside 0..INT_MAX.
bool computeSeekTarget(int offset, int origin, int position, int end, int& target);

// The text-to-number step of the float conversions: an optional '-', digits, an optional
// '.' and digits, an optional e/E with an optional '-' and digits. No white space, no '+'.
double atof_local(const char* text);

// The bytes left between the stream's position and its end, or -1 when the stream cannot
// tell. Loaders check counts read from a file against it before allocating.
int streamBytesLeft(CInStream& stream);
