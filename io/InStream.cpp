/*
 * Reads formatted text, lines and delimited words from a stream one character at a time, and holds
 * the arithmetic for seek targets and remaining length. vscanf walks the format and hands the
 * conversions to helpers that share one SScan, which carries the stream, the end and failure flags
 * and the count for %n. A character that does not fit is put back for the next conversion or
 * reader, so formatted reading needs a stream whose ungetChar works. readToDel peeks instead and
 * needs no put-back.
 */
#include "io/InStream.h"

#include "core/CString.h"
#include "core/Fatal.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

const int kUnlimited = INT_MAX;
const int kFloatBufferSize = 100;

// The state of one formatted read: the stream, how it ended, and the counts.
struct SScan {
  CInStream* stream;
  bool bEnded;     // getChar gave -1
  bool bFailed;    // getChar gave below -1, or ungetChar was refused
  int nConsumed;   // characters matched or taken, for %n

  // The next character, or -1 after noting the end or the failure.
  int get() {
    int c = stream->getChar();
    if (c == -1) bEnded = true;
    if (c < -1) bFailed = true;
    return c < 0 ? -1 : c;
  }

  // A refused put-back loses a character, so it fails the whole scan. On a stream that keeps the
  // base ungetChar, which returns 0, reading "12," with %d fails at the comma.
  void unget(int c) {
    if (!stream->ungetChar(c)) bFailed = true;
  }

  bool stopped() const { return bEnded || bFailed; }

  // Skips white space and puts back the first other character.
  void skipSpace() {
    int c;
    do {
      c = get();
    } while (c >= 0 && isCharSpace(c));
    if (c >= 0) unget(c);
  }

  // Takes the next character when accept says so; otherwise puts it back. -1 when not taken.
  template <typename TAccept>
  int takeIf(TAccept accept) {
    int c = get();
    if (c < 0) return -1;
    if (!accept(c)) {
      unget(c);
      return -1;
    }
    ++nConsumed;
    return c;
  }
};

struct SConversion {
  bool bSuppress;
  int nWidth;   // kUnlimited when none was given
  char size;    // 0, or the last of F N h l L
  char letter;
};

// Other characters give 99, which is above every base used here, so the caller's test against the
// base refuses them.
int digitValue(int c) {
  uint8_t upper = gCharToUpperTable[static_cast<uint8_t>(c)];
  if (upper >= '0' && upper <= '9') return upper - '0';
  if (upper >= 'A' && upper <= 'Z') return upper - 'A' + 10;
  return 99;
}

bool isSizeLetter(char c) { return c == 'F' || c == 'N' || c == 'h' || c == 'l' || c == 'L'; }

// Reads "%[*][width][size]letter" from just after the '%'; returns the format after it.
const char* parseConversion(const char* format, SConversion& conversion) {
  conversion = SConversion{false, 0, 0, 0};
  for (;; ++format) {
    if (*format == '*') {
      conversion.bSuppress = true;
    } else if (*format >= '0' && *format <= '9') {
      // Digits past this limit are dropped, which keeps the width at 999999999 at most and so
      // inside an int.
      if (conversion.nWidth < 100000000) conversion.nWidth = conversion.nWidth * 10 + (*format - '0');
    } else if (isSizeLetter(*format)) {
      conversion.size = *format;
    } else {
      break;
    }
  }
  // A written width of 0 ends up here too and means no limit.
  if (conversion.nWidth == 0) conversion.nWidth = kUnlimited;
  conversion.letter = *format;
  return *format ? format + 1 : format;
}

// Integer conversions. Returns true when at least one digit was taken.
bool scanInteger(SScan& scan, const SConversion& conversion, va_list& args) {
  char letter = conversion.letter;
  int base = 10;
  bool bSigned = true;
  bool bPrefix = false;
  // Base 0 leaves the choice to the prefix in the input. A sign is accepted by d, i, o and x, but
  // not by u and p.
  switch (letter) {
    case 'o': case 'O': base = 8; break;
    case 'u': case 'U': bSigned = false; break;
    case 'x': case 'X': base = 16; bPrefix = true; break;
    case 'p': case 'P': base = 16; bSigned = false; break;
    case 'i': base = 0; break;
    default: break;
  }
  scan.skipSpace();
  if (scan.stopped()) return false;

  int width = conversion.nWidth;
  bool bNegative = false;
  bool bTaken = false;
  uint32_t value = 0;
  if (bSigned && width > 0) {
    int sign = scan.takeIf([](int c) { return c == '+' || c == '-'; });
    if (sign >= 0) {
      bNegative = sign == '-';
      --width;
    }
  }
  // With %i, "0x1F" gives 31, "017" gives 15, and "09" gives 0 with the 9 left in the stream. The
  // 0 counts as a digit at once, so a lone "0" is a number.
  if ((bPrefix || base == 0) && width > 0 && !scan.stopped()) {
    if (scan.takeIf([](int c) { return c == '0'; }) >= 0) {
      bTaken = true;  // the 0 is a digit of the value
      --width;
      if (base == 0) base = 8;
      if (width > 0 && scan.takeIf([](int c) { return c == 'x' || c == 'X'; }) >= 0) {
        base = 16;
        --width;
      }
    }
  }
  if (base == 0) base = 10;
  while (width > 0 && !scan.stopped()) {
    int c = scan.takeIf([base](int c) { return digitValue(c) < base; });
    if (c < 0) break;
    // Unsigned arithmetic wraps modulo 2^32 instead of overflowing: 4294967297 is read as 1.
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digitValue(c));
    bTaken = true;
    --width;
  }
  if (scan.bFailed || !bTaken) return false;
  // Negating as unsigned is defined for every value: 5 becomes 0xFFFFFFFB, which is stored as -5.
  if (bNegative) value = 0u - value;
  if (!conversion.bSuppress) {
    if (conversion.size == 'h')
      *va_arg(args, short*) = static_cast<short>(value);
    else if (conversion.size == 'l')
      *va_arg(args, long*) = static_cast<int32_t>(value);
    else
      *va_arg(args, int*) = static_cast<int32_t>(value);
  }
  return true;
}

// Float conversions: the text is gathered into a fixed buffer (at most 99 characters) and
// converted with atof_local. A '+' of the number or of its exponent is dropped.
bool scanFloat(SScan& scan, const SConversion& conversion, va_list& args) {
  scan.skipSpace();
  if (scan.stopped()) return false;
  // Each stored character uses up one unit of width, so this cap leaves room for the terminating
  // zero. The rest of a longer number stays in the stream.
  int width = conversion.nWidth > kFloatBufferSize - 1 ? kFloatBufferSize - 1 : conversion.nWidth;
  char text[kFloatBufferSize];
  int length = 0;
  bool bDigits = false;
  auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
  auto takeSign = [&]() {
    if (width <= 0 || scan.stopped()) return;
    int sign = scan.takeIf([](int c) { return c == '+' || c == '-'; });
    if (sign < 0) return;
    --width;
    if (sign == '-') text[length++] = '-';
  };
  auto takeDigits = [&](bool bCount) {
    while (width > 0 && !scan.stopped()) {
      int c = scan.takeIf(isDigit);
      if (c < 0) break;
      text[length++] = static_cast<char>(c);
      --width;
      if (bCount) bDigits = true;
    }
  };
  takeSign();
  takeDigits(true);
  if (width > 0 && !scan.stopped() && scan.takeIf([](int c) { return c == '.'; }) >= 0) {
    text[length++] = '.';
    --width;
    takeDigits(true);
  }
  // An exponent is looked for only after a digit, so "e5" is not taken as a number. "+1.5e+3" is
  // gathered as "1.5e3" and gives 1500.
  if (bDigits && width > 0 && !scan.stopped() && scan.takeIf([](int c) { return c == 'e' || c == 'E'; }) >= 0) {
    text[length++] = 'e';
    --width;
    takeSign();
    takeDigits(false);
  }
  text[length] = 0;
  if (scan.bFailed || !bDigits) return false;
  double value = atof_local(text);
  if (!conversion.bSuppress) {
    if (conversion.size == 'l')
      *va_arg(args, double*) = value;
    else if (conversion.size == 'L')
      *va_arg(args, long double*) = value;
    else
      *va_arg(args, float*) = static_cast<float>(value);
  }
  return true;
}

// The members of a scan set "[...]", from just after the '['; returns the format after
// the closing ']' (or its end).
const char* parseScanSet(const char* format, bool (&members)[256]) {
  std::memset(members, 0, sizeof members);
  bool bExcept = *format == '^';
  if (bExcept) ++format;
  // A ']' in first place is a member, not the end of the set.
  if (*format == ']') members[static_cast<uint8_t>(*format++)] = true;
  for (; *format && *format != ']'; ++format) {
    uint8_t c = static_cast<uint8_t>(*format);
    // In first or last place a '-' stands for itself. For "a-f" the a is already set when the '-'
    // is met; the loop fills a to f and the extra step moves past the f.
    if (c == '-' && format[-1] != '[' && format[-1] != '^' && format[1] && format[1] != ']') {
      uint8_t from = static_cast<uint8_t>(format[-1]);
      uint8_t to = static_cast<uint8_t>(format[1]);
      if (from > to) std::swap(from, to);
      // The counter is an int because a uint8_t could never pass a range end of 255.
      for (int member = from; member <= to; ++member) members[member] = true;
      ++format;
      continue;
    }
    members[c] = true;
  }
  // The inversion covers all 256 byte values, so "[^,]" also accepts line feeds and zero bytes.
  if (bExcept)
    for (bool& member : members) member = !member;
  return *format ? format + 1 : format;
}

// s and [ conversions: characters while accept says so, at most the width, terminated.
// Assigning without a width would let the input decide how much is stored.
template <typename TAccept>
bool scanText(SScan& scan, const SConversion& conversion, va_list& args, TAccept accept) {
  if (!conversion.bSuppress && conversion.nWidth == kUnlimited)
    GTFO("CInStream::scanf - %%%c needs a field width", conversion.letter);
  char* out = conversion.bSuppress ? nullptr : va_arg(args, char*);
  int length = 0;
  for (int width = conversion.nWidth; width > 0 && !scan.stopped(); --width) {
    int c = scan.takeIf(accept);
    if (c < 0) break;
    if (out) out[length] = static_cast<char>(c);
    ++length;
  }
  if (scan.bFailed || length == 0) return false;
  if (out) out[length] = 0;
  return true;
}

// c conversion: exactly the width in characters (1 by default), not terminated.
bool scanChars(SScan& scan, const SConversion& conversion, va_list& args) {
  int width = conversion.nWidth == kUnlimited ? 1 : conversion.nWidth;
  char* out = conversion.bSuppress ? nullptr : va_arg(args, char*);
  int length = 0;
  for (; length < width; ++length) {
    int c = scan.get();
    if (c < 0) break;
    ++scan.nConsumed;
    if (out) out[length] = static_cast<char>(c);
  }
  return !scan.bFailed && length > 0;
}

void storeCount(const SConversion& conversion, int count, va_list& args) {
  if (conversion.bSuppress) return;
  if (conversion.size == 'h')
    *va_arg(args, short*) = static_cast<short>(count);
  else if (conversion.size == 'l')
    *va_arg(args, long*) = count;
  else
    *va_arg(args, int*) = count;
}

// strchr also finds the terminating zero, so vscanf must rule out letter 0 before asking these
// two.
bool isIntegerLetter(char c) { return std::strchr("dDoOuUxXpPi", c) != nullptr; }
bool isFloatLetter(char c) { return std::strchr("eEfFgG", c) != nullptr; }

// One ordinary format character against the input (rules for literals).
void matchLiteral(SScan& scan, uint8_t expected, bool& bStop) {
  int c = scan.get();
  if (c < 0) {
    bStop = true;
    return;
  }
  // A mismatch ends the scan through bStop rather than bFailed, so the fields assigned so far are
  // still reported.
  if (c != expected) {
    scan.unget(c);
    bStop = true;
    return;
  }
  ++scan.nConsumed;
}

}  // namespace

int CInStream::scanf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = vscanf(format, args);
  va_end(args);
  return result;
}

int CInStream::vscanf(const char* format, va_list args) {
  SScan scan{this, false, false, 0};
  int assigned = 0;
  bool bMatched = false;
  bool bStop = false;
  va_list rest;
  // The helpers take the va_list by reference. Where va_list is an array type, the parameter is
  // really a pointer and would not bind to it, so a local copy is used.
  va_copy(rest, args);
  while (format && *format && !bStop && !scan.stopped()) {
    char c = *format;
    // A line feed in the format skips the rest of the input line, not just white space. "%d\n" on
    // "12 abc" leaves the stream at the start of the next line.
    if (c == '\n') {
      int skipped;
      do {
        skipped = scan.get();
      } while (skipped >= 0 && skipped != '\n');
      if (skipped == '\n') ++scan.nConsumed;
      ++format;
      continue;
    }
    if (isCharSpace(c)) {
      scan.skipSpace();
      ++format;
      continue;
    }
    if (c != '%') {
      matchLiteral(scan, static_cast<uint8_t>(c), bStop);
      ++format;
      continue;
    }
    if (format[1] == '%') {
      matchLiteral(scan, '%', bStop);
      format += 2;
      continue;
    }
    SConversion conversion;
    format = parseConversion(format + 1, conversion);
    bool bTook = false;
    char letter = conversion.letter;
    if (letter == 0) break;
    if (isIntegerLetter(letter)) {
      bTook = scanInteger(scan, conversion, rest);
    } else if (isFloatLetter(letter)) {
      bTook = scanFloat(scan, conversion, rest);
    } else if (letter == 's') {
      bTook = scanText(scan, conversion, rest, [](int ch) { return !isCharSpace(ch); });
    } else if (letter == '[') {
      bool members[256];
      // Parsing the set also moves the format past the ']', so the main loop goes on behind it.
      format = parseScanSet(format, members);
      bTook = scanText(scan, conversion, rest, [&members](int ch) { return members[ch]; });
    } else if (letter == 'c') {
      bTook = scanChars(scan, conversion, rest);
    } else if (letter == 'n') {
      storeCount(conversion, scan.nConsumed, rest);
    } else {
      matchLiteral(scan, static_cast<uint8_t>(letter), bStop);
    }
    // A suppressed conversion is a match but not a field: "%*d" on "5" returns 0 rather than -1.
    if (bTook) {
      bMatched = true;
      if (!conversion.bSuppress) ++assigned;
    }
  }
  va_end(rest);
  // A failure hides any fields already assigned. The end does so only when nothing matched: "%d
  // %d" gives 1 on "7" and -1 on empty input.
  if (scan.bFailed) return -1;
  if (scan.bEnded && !bMatched) return -1;
  return assigned;
}

int CInStream::getLine(char* buffer, int size) {
  if (!buffer || size < 1) return -2;
  int stored = 0;
  bool bRead = false;
  for (;;) {
    int c = getChar();
    if (c == -1) {
      // A last line without a line feed is still returned; the call after it gives -1. An empty
      // line gives 0, so the two can be told apart.
      buffer[stored] = 0;
      return bRead ? stored : -1;
    }
    if (c < -1) {
      buffer[stored] = 0;
      return -2;
    }
    bRead = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = 0;
  return stored;
}

int CInStream::skipLine(int count) {
  for (int line = 0; line < count; ++line) {
    int c;
    do {
      c = getChar();
    } while (c >= 0 && c != '\n');
    // A last line without a line feed is not counted: skipping 2 lines of "a\nb" gives -1.
    if (c == -1) return -1;
    if (c < -1) return -2;
  }
  return count;
}

int CInStream::readToDel(char* buffer, unsigned int size, const char* delimiters, char* delimiter, bool bConsume) {
  if (!buffer || !delimiters || size == 0) return 0;
  auto isDelimiter = [delimiters](int c) { return c == 0 || std::strchr(delimiters, c) != nullptr; };
  unsigned int stored = 0;
  while (ok() && eof() == 0 && stored + 1 < size) {
    // Peeking first leaves the delimiter in the stream when bConsume is false.
    int c = peek();
    if (c < 0 || isDelimiter(c)) break;
    c = getChar();
    if (c < 0) break;
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = 0;
  char found = 0;
  if (bConsume && ok()) {
    int c = peek();
    // A full buffer also ends the loop, and the next character may then be no delimiter. With size
    // 4, "abcdef," comes out as "abc" with 0, then "def" with the comma.
    if (c >= 0 && isDelimiter(c)) {
      getChar();
      found = static_cast<char>(c);
    }
  }
  if (delimiter) *delimiter = found;
  return static_cast<int>(stored);
}

bool computeSeekTarget(int offset, int origin, int position, int end, int& target) {
  long long base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = position; break;
    case 2: base = end; break;
    default: return false;
  }
  // The sum is formed in a long long, so position 2000000000 plus 1000000000 is refused instead of
  // wrapping. Whether the target lies past the end is left to the caller.
  long long result = base + offset;
  if (result < 0 || result > INT_MAX) return false;
  target = static_cast<int>(result);
  return true;
}

double atof_local(const char* text) {
  if (!text) return 0.0;
  double sign = 1.0;
  if (*text == '-') {
    sign = -1.0;
    ++text;
  }
  double value = 0.0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10.0 + (*text - '0');
  if (*text == '.') {
    double scale = 1.0;
    double fraction = 0.0;
    for (++text; *text >= '0' && *text <= '9'; ++text) {
      fraction = fraction * 10.0 + (*text - '0');
      scale *= 10.0;
    }
    value += fraction / scale;
  }
  value *= sign;
  if (*text == 'e' || *text == 'E') {
    ++text;
    bool bDivide = *text == '-';
    if (bDivide) ++text;
    int exponent = 0;
    // The guard keeps the exponent at 999999 at most, so it cannot overflow.
    for (; *text >= '0' && *text <= '9'; ++text)
      if (exponent < 100000) exponent = exponent * 10 + (*text - '0');
    // Stops once the value cannot change any more, so a huge exponent cannot stall.
    for (int step = 0; step < exponent && value != 0.0 && value == value && value - value == 0.0; ++step)
      value = bDivide ? value / 10.0 : value * 10.0;
  }
  return value;
}

int streamBytesLeft(CInStream& stream) {
  const int length = stream.getLength();
  const int position = stream.tell();
  // The base class answers -1 to both calls; any negative answer, or a position past the end,
  // means unknown.
  if (length < 0 || position < 0 || position > length) return -1;
  return length - position;
}
