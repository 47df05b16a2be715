/*
 * Checks the string helpers on literal inputs: character tables, case-blind hashing and
 * comparison, searching, editing in place, wide conversion and number parsing. The tests share no
 * state, and several run a table of inputs and expected results through one loop. Two rules recur:
 * only the letters A to Z have case, so bytes from 0x80 up pass through case changes as they are,
 * and null arguments have fixed results where a test passes them.
 */
#include "core/CString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CStringTest, CharacterTables) {
  EXPECT_EQ(gCharTypeTable[0x00], 0x80);
  EXPECT_EQ(gCharTypeTable[0x09], 0x81);
  EXPECT_EQ(gCharTypeTable[0x20], 0x01);
  EXPECT_EQ(gCharTypeTable[0x2F], 0x40);
  EXPECT_EQ(gCharTypeTable[0x35], 0x30);
  EXPECT_EQ(gCharTypeTable[0x41], 0x2A);
  EXPECT_EQ(gCharTypeTable[0x5A], 0x0A);
  EXPECT_EQ(gCharTypeTable[0x66], 0x2C);
  EXPECT_EQ(gCharTypeTable[0x7A], 0x0C);
  EXPECT_EQ(gCharTypeTable[0x7F], 0x80);
  EXPECT_EQ(gCharTypeTable[0xE9], 0x00);
  EXPECT_EQ(gCharToLowerTable[static_cast<unsigned char>('Q')], 'q');
  EXPECT_EQ(gCharToLowerTable[0xC9], 0xC9);  // only A-Z have case
  EXPECT_EQ(gCharToUpperTable[static_cast<unsigned char>('q')], 'Q');
  EXPECT_EQ(gCharToUpperTable[0xE9], 0xE9);
}

// The second argument is the value the hash starts from, and null or empty text hands it back
// unchanged.
TEST(CStringTest, HashGoldens) {
  struct SCase {
    const char* szText;
    uint32_t nHash;
  } cases[] = {
      {"", 0u},          {"a", 3240519201u}, {"A", 3240519201u},
      {"ab", 2569002377u}, {"AB", 2569002377u}, {"\xE9", 1364258724u},
  };
  for (const SCase& c : cases) EXPECT_EQ(computeStringHashIgnoreCase(c.szText, 0), c.nHash) << c.szText;
  EXPECT_EQ(computeStringHashIgnoreCase(nullptr, 77), 77u);
  EXPECT_EQ(computeStringHashIgnoreCase("", -5), static_cast<uint32_t>(-5));
  EXPECT_EQ(computeStringHashIgnoreCase("Rock\xC0", 0), computeStringHashIgnoreCase("rOCK\xC0", 0));
  // 0xC0 and 0xE0 differ by the same bit as 'A' and 'a', yet must hash apart because neither
  // counts as a letter with case.
  EXPECT_NE(computeStringHashIgnoreCase("\xC0", 0), computeStringHashIgnoreCase("\xE0", 0));
}

// Results are exactly -1, 0 or 1. Bytes compare as signed values, so 0xE9 (-23) sorts below 'a'
// but above 0xC9 (-55). Null sorts below text, and two nulls give -1 rather than 0.
TEST(CStringTest, CaseBlindComparison) {
  struct SCase {
    const char* a;
    const char* b;
    int nResult;
  } cases[] = {
      {"abc", "ABC", 0},   {"ab", "abc", -1},   {"abd", "ABC", 1},
      {"\xE9", "a", -1},   {"a", "\xE9", 1},    {"\x80", "\x7F", -1},
      {"\xE9", "\xC9", 1}, {nullptr, nullptr, -1}, {nullptr, "a", -1},
      {"a", nullptr, 1},   {"", "", 0},
  };
  for (const SCase& c : cases)
    EXPECT_EQ(__qev_stricmp(c.a, c.b), c.nResult) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
  EXPECT_EQ(__qev_strnicmp("abcX", "ABCy", 3), 0);
  EXPECT_EQ(__qev_strnicmp("abcX", "ABCy", 4), -1);
  EXPECT_EQ(__qev_strnicmp("a", "b", 0), 0);
  EXPECT_EQ(__qev_strnicmp("\xE9x", "ax", 2), -1);
  // The length alone ends this comparison: the zero byte in the middle does not stop it, so the
  // third byte still decides.
  EXPECT_EQ(__qev_memicmp("a\0B", "A\0b", 3), 0);
  EXPECT_NE(__qev_memicmp("a\0B", "A\0c", 3), 0);
  EXPECT_EQ(__qev_memicmp(nullptr, "a", 1), -1);
  EXPECT_EQ(__qev_memicmp("a", nullptr, 1), 1);
}

TEST(CStringTest, SearchAndPatterns) {
  const char* stone = "Stone.tex";
  EXPECT_EQ(stristr(stone, "Tex"), stone + 6);
  EXPECT_EQ(stristr(stone, ""), stone);
  EXPECT_EQ(stristr(stone, "xyz"), nullptr);
  EXPECT_EQ(stristr(stone, "Stone.texture"), nullptr);
  EXPECT_EQ(stristr(static_cast<const char*>(nullptr), "a"), nullptr);

  EXPECT_TRUE(simplePatternMatch("*.tex", "rock.TEX", false));
  EXPECT_FALSE(simplePatternMatch("*.tex", "rock.TEX", true));
  // A '?' needs one character to stand for, while a '*' may stand for none.
  EXPECT_FALSE(simplePatternMatch("?", "", false));
  EXPECT_TRUE(simplePatternMatch("*", "", false));
  EXPECT_TRUE(simplePatternMatch("a*b*c", "aXbYc", false));
  EXPECT_FALSE(simplePatternMatch("a*b*c", "aXcYb", false));
  EXPECT_TRUE(simplePatternMatch("r?ck", "rock", false));
  EXPECT_FALSE(simplePatternMatch("rock", "rocks", false));
}

TEST(CStringTest, EditingInPlace) {
  struct SCase {
    void (*edit)(char*);
    const char* szInput;
    const char* szOutput;
  } cases[] = {
      {trimSpace, " \t a b \n", "a b"},
      {trimSpace, "   ", ""},
      {removeAllWhiteSpace, " a b\tc ", "abc"},
      {removeCPlusPlusComments, "x = \"//\" // c", "x = \""},
      {decodeEscapeSequences, "a\\tb\\n\\\"\\'\\\\", "a\tb\n\"'\\"},
      {decodeEscapeSequences, "\\q", "\\q"},
      {decodeEscapeSequences, "end\\", "end\\"},
  };
  for (const SCase& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.szInput);
    c.edit(buffer);
    EXPECT_STREQ(buffer, c.szOutput) << c.szInput;
  }
  char mixed[] = "MiXeD\xC9";
  EXPECT_STREQ(__qev_strupr(mixed), "MIXED\xC9");
  EXPECT_STREQ(__qev_strlwr(mixed), "mixed\xC9");
  EXPECT_EQ(__qev_strupr(nullptr), nullptr);
}

TEST(CStringTest, WideConversion) {
  wchar_t wide[8];
  asciiToUnicode(wide, "\x80\x8C\x9C\xFF", 8);
  // 0x80 keeps its value here, unlike in Windows-1252, where it is the euro sign; 0x8C and 0x9C do
  // map to U+0152 and U+0153.
  EXPECT_EQ(wide[0], 0x80);
  EXPECT_EQ(wide[1], 0x152);
  EXPECT_EQ(wide[2], 0x153);
  EXPECT_EQ(wide[3], 0xFF);
  EXPECT_EQ(wide[4], 0);
  // The last argument counts the terminator too: 2 leaves room for one character and 1 for none.
  asciiToUnicode(wide, "abc", 2);
  EXPECT_EQ(wide[0], 'a');
  EXPECT_EQ(wide[1], 0);
  asciiToUnicode(wide, "abc", 1);
  EXPECT_EQ(wide[0], 0);

  const wchar_t units[] = {0xFF, 0x100, 0x152, 0x153, 'z', 0};
  char narrow[8];
  unicodeToAscii(narrow, units, 8);
  // 0x100 has no single-byte form and comes out as 0x7F.
  EXPECT_EQ(std::string(narrow), "\xFF\x7F\x8C\x9Cz");
  unicodeToAscii(narrow, units, 3);
  EXPECT_EQ(std::string(narrow), "\xFF\x7F");
}

// Leading blanks are accepted, but anything left after the number is a failure, even one space. A
// failed parse leaves the output alone, which is why it is preset to 99 or 7, and empty text
// succeeds with 0.
TEST(CStringTest, StrictNumberParsing) {
  int value = 99;
  EXPECT_TRUE(qev_strtoi("  -12", &value));
  EXPECT_EQ(value, -12);
  value = 99;
  EXPECT_FALSE(qev_strtoi("12 ", &value));
  EXPECT_FALSE(qev_strtoi("1x", &value));
  EXPECT_EQ(value, 99);
  EXPECT_TRUE(qev_strtoi("", &value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(qev_strtoi("+", &value));
  EXPECT_TRUE(qev_strtoi("4294967297", &value));  // wraps like 32-bit arithmetic
  EXPECT_EQ(value, 1);

  float f = 7;
  EXPECT_TRUE(qev_strtof("1.5f", &f));
  EXPECT_EQ(f, 1.5f);
  EXPECT_TRUE(qev_strtof("1.5F", &f));
  f = 7;
  EXPECT_FALSE(qev_strtof("1.5ff", &f));
  EXPECT_FALSE(qev_strtof("1.5 ", &f));
  EXPECT_FALSE(qev_strtof("abc", &f));
  EXPECT_EQ(f, 7);
  EXPECT_TRUE(qev_strtof("", &f));
  EXPECT_EQ(f, 0);
}

}  // namespace
