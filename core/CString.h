// Byte-string helpers shared by every subsystem: the engine's character classes and case
// tables, case-blind comparison and search, the case-blind name hash, wildcard matching,
// in-place editing, 8-bit/16-bit text conversion and strict number parsing.
//
// Everything works on bytes; only A-Z and a-z have case. The console's char is unsigned,
// so tables are indexed by the unsigned byte; where results are compared or added they are
// taken as signed 8-bit values, which orders bytes 0x80..0xFF before 0x00..0x7F.
#pragma once

#include <cstdarg>
#include <cstdint>

// Class bits of gCharTypeTable.
enum {
  kCharSpace = 0x01,
  kCharUpper = 0x02,
  kCharLower = 0x04,
  kCharLetter = 0x08,
  kCharDigit = 0x10,
  kCharHexDigit = 0x20,
  kCharPunct = 0x40,
  kCharControl = 0x80
};

// 256 entries each, indexed by the unsigned byte value.
extern const uint8_t (&gCharTypeTable)[256];
extern const uint8_t (&gCharToLowerTable)[256];
extern const uint8_t (&gCharToUpperTable)[256];

inline bool isCharSpace(int c) { return (gCharTypeTable[static_cast<uint8_t>(c)] & kCharSpace) != 0; }

// -1, 0 or 1, ignoring case. A null first text gives -1 (even against null), else a null
// second text gives 1.
int __qev_stricmp(const char* a, const char* b);
// The same over at most count characters; count <= 0 gives 0 once both are non-null.
int __qev_strnicmp(const char* a, const char* b, int count);
// 0 when count bytes match ignoring case (zero bytes do not stop it); -1 for a null first
// pointer, else 1 for a null second one.
int __qev_memicmp(const void* a, const void* b, int count);
// The first case-blind occurrence of part in text, or null; an empty part gives text.
const char* stristr(const char* text, const char* part);
char* stristr(char* text, const char* part);

// Whole-name wildcard match: '*' any run, '?' one character. bCaseSensitive compares bytes
// exactly; otherwise through gCharToLowerTable.
bool simplePatternMatch(const char* pattern, const char* name, bool bCaseSensitive);
bool simplePatternMatchRecursive(const char* pattern, const char* name, bool bCaseSensitive);

// In place through the tables; null is accepted; both return their argument.
char* __qev_strupr(char* text);
char* __qev_strlwr(char* text);

// The case-blind 32-bit name hash. A null text gives the seed; so does the empty text.
uint32_t computeStringHashIgnoreCase(const char* text, int seed);

void trimSpace(char* text);             // white space off the end, then off the start
void removeAllWhiteSpace(char* text);   // every white-space character
void removeCPlusPlusComments(char* text);  // cut at the first "//", quotes or not
void decodeEscapeSequences(char* text);    // \t \n \" \' \\ ; any other backslash stays

// 16-bit wide text held in wchar_t units (32 bits on the host; values stay below 0x10000).
// Both write at most size - 1 units/bytes and a terminator.
void asciiToUnicode(wchar_t* destination, const char* source, int size);
void unicodeToAscii(char* destination, const wchar_t* source, int size);

// Whole-text parsing; false leaves the output unchanged.
bool qev_strtoi(const char* text, int* value);
bool qev_strtof(const char* text, float* value);

namespace std {
// The C library's vsprintf: the buffer must hold the whole text and its terminator. Code
// of this system that formats into a fixed buffer uses vsnprintf instead.
int __qev_vsprintf(char* buffer, const char* format, va_list args);
int __qev_sprintf(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace std
