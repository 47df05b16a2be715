/*
 * Classifies, compares, searches, hashes, edits, converts and parses byte strings. Three 256-entry
 * tables built at compile time supply the character classes and case mappings, so results do not
 * depend on the C locale except where strtod and vsprintf are called. Comparison, search and
 * matching fold case through the lower-case table, while the hash folds through the upper-case
 * one. The editing functions work in place and never lengthen the text.
 */
#include "core/CString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct STable {
  uint8_t entries[256];
};

// Later tests overwrite earlier ones, so tab to carriage return end up as both control and space.
// Bytes from 0x80 up have no class. The zero byte is control only, which is what stops the space
// and digit loops at the terminator.
constexpr STable makeTypeTable() {
  STable table{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    if (c <= 0x1F || c == 0x7F) bits = kCharControl;
    if (c >= 0x09 && c <= 0x0D) bits = kCharControl | kCharSpace;
    if (c == 0x20) bits = kCharSpace;
    if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
        (c >= 0x7B && c <= 0x7E))
      bits = kCharPunct;
    if (c >= '0' && c <= '9') bits = kCharDigit | kCharHexDigit;
    if (c >= 'A' && c <= 'Z') bits = kCharUpper | kCharLetter | (c <= 'F' ? kCharHexDigit : 0);
    if (c >= 'a' && c <= 'z') bits = kCharLower | kCharLetter | (c <= 'f' ? kCharHexDigit : 0);
    table.entries[c] = bits;
  }
  return table;
}

// Shifts the 26 letters starting at from and maps every other byte to itself: with 'A' and 'a',
// 'C' becomes 0x43 - 0x41 + 0x61 = 0x63, 'c'.
constexpr STable makeCaseTable(int from, int to) {
  STable table{};
  for (int c = 0; c < 256; ++c)
    table.entries[c] = static_cast<uint8_t>(c >= from && c < from + 26 ? c - from + to : c);
  return table;
}

constexpr STable s_typeTable = makeTypeTable();
constexpr STable s_lowerTable = makeCaseTable('A', 'a');
constexpr STable s_upperTable = makeCaseTable('a', 'A');

}  // namespace

// Bound to compile-time constants, so the tables can already be used while other files' globals
// are being constructed.
const uint8_t (&gCharTypeTable)[256] = s_typeTable.entries;
const uint8_t (&gCharToLowerTable)[256] = s_lowerTable.entries;
const uint8_t (&gCharToUpperTable)[256] = s_upperTable.entries;

namespace {

uint8_t byteAt(const char* text, int index) { return static_cast<uint8_t>(text[index]); }

// Table values compared as the console's signed 8-bit results.
int8_t lowerSigned(uint8_t c) { return static_cast<int8_t>(gCharToLowerTable[c]); }

bool sameChar(uint8_t a, uint8_t b, bool bCaseSensitive) {
  return bCaseSensitive ? a == b : gCharToLowerTable[a] == gCharToLowerTable[b];
}

// The ranges overlap, hence memmove, and the extra 1 carries the terminator. The caller must not
// pass the terminator itself.
void moveDownOne(char* at) { std::memmove(at, at + 1, std::strlen(at + 1) + 1); }

void trimEnd(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && isCharSpace(text[length - 1])) text[--length] = 0;
}

}  // namespace

// Comparison and search ----------------------------------------------------------------------

int __qev_stricmp(const char* a, const char* b) {
  if (!a) return -1;
  if (!b) return 1;
  for (int i = 0;; ++i) {
    int8_t ca = lowerSigned(byteAt(a, i));
    int8_t cb = lowerSigned(byteAt(b, i));
    // The signed order also applies against the terminator: byte 0xE9 counts as -23, so a text
    // starting with it sorts before the empty text.
    if (ca != cb) return ca > cb ? 1 : -1;
    if (ca == 0) return 0;
  }
}

int __qev_strnicmp(const char* a, const char* b, int count) {
  if (!a) return -1;
  if (!b) return 1;
  for (int i = 0; i < count; ++i) {
    int8_t ca = lowerSigned(byteAt(a, i));
    int8_t cb = lowerSigned(byteAt(b, i));
    if (ca != cb) return ca > cb ? 1 : -1;
    if (ca == 0) return 0;
  }
  return 0;
}

int __qev_memicmp(const void* a, const void* b, int count) {
  if (!a) return -1;
  if (!b) return 1;
  const uint8_t* pa = static_cast<const uint8_t*>(a);
  const uint8_t* pb = static_cast<const uint8_t*>(b);
  for (int i = 0; i < count; ++i) {
    int8_t ca = lowerSigned(pa[i]);
    int8_t cb = lowerSigned(pb[i]);
    if (ca != cb) return ca > cb ? 1 : -1;
  }
  return 0;
}

const char* stristr(const char* text, const char* part) {
  if (!text || !part) return nullptr;
  if (!*part) return text;
  size_t textLength = std::strlen(text);
  size_t partLength = std::strlen(part);
  if (partLength > textLength) return nullptr;
  // The bound keeps each comparison inside the text, which matters because __qev_memicmp does not
  // stop at the terminator.
  for (size_t start = 0; start + partLength <= textLength; ++start)
    if (__qev_memicmp(text + start, part, static_cast<int>(partLength)) == 0) return text + start;
  return nullptr;
}

char* stristr(char* text, const char* part) {
  return const_cast<char*>(stristr(static_cast<const char*>(text), part));
}

// Matches pattern and name from the current characters to their ends. A '*' tries the
// rest of the pattern at every position, shortest run first.
bool simplePatternMatchRecursive(const char* pattern, const char* name, bool bCaseSensitive) {
  while (*pattern) {
    if (*pattern == '*') {
      const char* rest = pattern + 1;
      // The terminator is tried too, so a '*' can match nothing or the whole remainder. For "a*c"
      // on "abcc", the rest "c" fails at "bcc" and at "cc", where a character is left over, then
      // matches at the last "c". Each further '*' nests another such loop.
      for (const char* at = name;; ++at) {
        if (simplePatternMatchRecursive(rest, at, bCaseSensitive)) return true;
        if (!*at) return false;
      }
    }
    if (!*name) return false;
    if (*pattern != '?' && !sameChar(byteAt(pattern, 0), byteAt(name, 0), bCaseSensitive)) return false;
    ++pattern;
    ++name;
  }
  return *name == 0;
}

bool simplePatternMatch(const char* pattern, const char* name, bool bCaseSensitive) {
  if (!pattern || !name) return false;
  return simplePatternMatchRecursive(pattern, name, bCaseSensitive);
}

// Case and hashing ---------------------------------------------------------------------------

char* __qev_strupr(char* text) {
  // The cast matters where char is signed: bytes from 0x80 up would otherwise index before the
  // table.
  if (text)
    for (char* c = text; *c; ++c) *c = static_cast<char>(gCharToUpperTable[static_cast<uint8_t>(*c)]);
  return text;
}

char* __qev_strlwr(char* text) {
  if (text)
    for (char* c = text; *c; ++c) *c = static_cast<char>(gCharToLowerTable[static_cast<uint8_t>(*c)]);
  return text;
}

uint32_t computeStringHashIgnoreCase(const char* text, int seed) {
  if (!text) return static_cast<uint32_t>(seed);
  uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(seed));
  for (const uint8_t* c = reinterpret_cast<const uint8_t*>(text); *c; ++c) {
    int64_t u = static_cast<int8_t>(gCharToUpperTable[*c]);
    // Adding before multiplying makes the order of characters count. A negative character or seed
    // wraps in 64 bits before the remainder is taken. With seed 0, "a" and "A" both give 65 *
    // 314159821 % 4294967291 = 3240519201.
    h = ((h + static_cast<uint64_t>(u)) * 314159821u) % 4294967291u;
  }
  return static_cast<uint32_t>(h);
}

// Editing in place ---------------------------------------------------------------------------

void trimSpace(char* text) {
  if (!text) return;
  // Trimming the end first empties an all-space text at once and leaves less to move in the loop
  // below.
  trimEnd(text);
  while (isCharSpace(text[0])) moveDownOne(text);
}

void removeAllWhiteSpace(char* text) {
  if (!text) return;
  trimEnd(text);
  // After a removal the next character has moved into this position, so the pointer advances only
  // past characters that stay.
  for (char* c = text; *c;) {
    if (isCharSpace(*c))
      moveDownOne(c);
    else
      ++c;
  }
}

void removeCPlusPlusComments(char* text) {
  if (!text) return;
  if (char* comment = std::strstr(text, "//")) *comment = 0;
}

void decodeEscapeSequences(char* text) {
  if (!text) return;
  // Writing in place works because out never passes in. An unknown escape writes just the
  // backslash and leaves the next character for the next round, which also covers a backslash at
  // the very end.
  char* out = text;
  for (const char* in = text; *in; ++in) {
    if (*in != '\\') {
      *out++ = *in;
      continue;
    }
    switch (in[1]) {
      case 't': *out++ = '\t'; ++in; break;
      case 'n': *out++ = '\n'; ++in; break;
      case '"': *out++ = '"'; ++in; break;
      case '\'': *out++ = '\''; ++in; break;
      case '\\': *out++ = '\\'; ++in; break;
      default: *out++ = '\\'; break;
    }
  }
  *out = 0;
}

// Conversion and parsing ---------------------------------------------------------------------

void asciiToUnicode(wchar_t* destination, const char* source, int size) {
  if (!destination || size < 1) return;
  int length = 0;
  if (source) {
    for (; length < size - 1 && source[length]; ++length) {
      uint8_t c = byteAt(source, length);
      // These two bytes are the OE ligatures, which Unicode places outside the first 256 codes;
      // every other byte keeps its value.
      destination[length] = c == 0x8C ? 0x152 : c == 0x9C ? 0x153 : c;
    }
  }
  destination[length] = 0;
}

void unicodeToAscii(char* destination, const wchar_t* source, int size) {
  if (!destination || size < 1) return;
  int length = 0;
  if (source) {
    for (; length < size - 1 && source[length]; ++length) {
      uint32_t unit = static_cast<uint32_t>(source[length]);
      // A character with no byte form becomes 0x7F, so the length is kept but the character cannot
      // be recovered.
      uint8_t c = unit <= 0xFF ? static_cast<uint8_t>(unit) : unit == 0x152 ? 0x8C : unit == 0x153 ? 0x9C : 0x7F;
      destination[length] = static_cast<char>(c);
    }
  }
  destination[length] = 0;
}

bool qev_strtoi(const char* text, int* value) {
  if (!text) return false;
  while (isCharSpace(*text)) ++text;
  int sign = 1;
  if (*text == '+' || *text == '-') sign = *text++ == '-' ? -1 : 1;
  // The text 4294967297 therefore gives 1.
  uint32_t result = 0;  // wraps like the console's 32-bit arithmetic
  for (; gCharTypeTable[static_cast<uint8_t>(*text)] & kCharDigit; ++text)
    result = result * 10u + static_cast<uint32_t>(*text - '0');
  // Anything after the digits, even a space, refuses the text. A text with no digits at all passes
  // as 0.
  if (*text) return false;
  if (value) *value = static_cast<int>(sign < 0 ? 0u - result : result);
  return true;
}

bool qev_strtof(const char* text, float* value) {
  if (!text) return false;
  char* end = nullptr;
  double result = std::strtod(text, &end);
  // Accepts one trailing f, as in "1.5f". The end != text test refuses a lone "f", where strtod
  // read no number.
  bool bWhole = *end == 0 || ((end[0] == 'F' || end[0] == 'f') && end[1] == 0 && end != text);
  if (!bWhole) return false;
  if (value) *value = static_cast<float>(result);
  return true;
}

namespace std {

int __qev_vsprintf(char* buffer, const char* format, va_list args) { return std::vsprintf(buffer, format, args); }

int __qev_sprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = __qev_vsprintf(buffer, format, args);
  va_end(args);
  return result;
}

}  // namespace std
