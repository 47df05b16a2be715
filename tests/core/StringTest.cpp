/*
 * Checks how string handles share, copy and release their text. A FastString takes its body from a
 * common pool and its copies share that body under a count, while a DynamicString owns a private
 * one; assignment brings over the text but leaves the handle's kind alone. Empty text points at
 * one fixed body per kind. The tests compare body addresses through the const char* conversion and
 * watch the pool's used blocks to see a body taken or freed. Other handles may use the same pool,
 * so block counts are compared with a reading taken first.
 */
#include "core/String.h"

#include "core/MemoryPoison.h"
#include "core/RemoteHeap.h"
#include "io/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text pointer points past a header whose last four bytes are the share count; used here on
// pooled bodies only.
int32_t countOf(const String& string) { return *reinterpret_cast<const int32_t*>(static_cast<const char*>(string) - 4); }
int poolBlocks() { return String::getFastHeap().getUsedBlocks(); }

TEST(StringTest, EmptyAssignmentsGiveTheSharedEmptyBodyOfTheKind) {
  FastString fast("%s", "text");
  // The cast selects the const char* assignment, and null counts as empty text.
  fast = static_cast<const char*>(nullptr);
  EXPECT_EQ(static_cast<const char*>(fast), String::fastEmptyString);
  fast = "x";
  fast = "";
  EXPECT_EQ(static_cast<const char*>(fast), String::fastEmptyString);
  fast.empty();  // emptying an empty body frees nothing (the sanitizer would see it)
  EXPECT_TRUE(fast.isFast());

  DynamicString dynamic;
  EXPECT_EQ(static_cast<const char*>(dynamic), String::dynamicEmptyString);
  dynamic = "abc";
  EXPECT_FALSE(dynamic.isFast());
  dynamic = "";
  EXPECT_EQ(static_cast<const char*>(dynamic), String::dynamicEmptyString);
  dynamic.empty();
  EXPECT_EQ(String::fastEmptyString[0], 0);
  EXPECT_EQ(String::dynamicEmptyString[0], 0);
}

TEST(StringTest, FastCopiesShareOneCountedBody) {
  int before = poolBlocks();
  FastString a;
  a = "shared";
  EXPECT_EQ(poolBlocks(), before + 1);
  EXPECT_EQ(countOf(a), 1);
  {
    FastString b(a);
    FastString c;
    c = b;
    EXPECT_EQ(static_cast<const char*>(b), static_cast<const char*>(a));
    EXPECT_EQ(countOf(a), 3);
    // Emptying drops only b's share, 3 to 2, and c gives up its own at the end of the scope. The
    // block returns to the pool when a, the last owner, lets go.
    b.empty();
    EXPECT_EQ(countOf(a), 2);
    EXPECT_STREQ(a, "shared");
  }
  EXPECT_EQ(countOf(a), 1);
  EXPECT_EQ(poolBlocks(), before + 1);
  a.empty();
  EXPECT_EQ(poolBlocks(), before);
}

TEST(StringTest, SelfAssignmentAndOwnTextChangeNothingOrWorkInPlace) {
  FastString a;
  a = "abc";
  const char* body = a;
  const FastString& sameA = a;
  // The handle is the only owner, so releasing the old body before taking the new one would free
  // the very text being assigned.
  a = sameA;
  a = body;
  EXPECT_EQ(static_cast<const char*>(a), body);
  EXPECT_EQ(countOf(a), 1);
  // The argument is the body about to be replaced, so the result must be complete before that body
  // is released.
  a.printf("%s!", static_cast<const char*>(a));
  EXPECT_STREQ(a, "abc!");
  a += static_cast<const char*>(a) + 1;  // a tail of its own text
  EXPECT_STREQ(a, "abc!bc!");

  DynamicString d;
  d = "dyn";
  const DynamicString& sameD = d;
  d = sameD;
  d.printf("%s%s", static_cast<const char*>(d), static_cast<const char*>(d));
  EXPECT_STREQ(d, "dyndyn");
  // Source and target are the same text: the 6 characters to append must be settled before their
  // terminator is overwritten.
  d += static_cast<const char*>(d);
  EXPECT_STREQ(d, "dyndyndyndyn");
}

TEST(StringTest, DynamicStringRewritesInPlaceOnlyForTheSameLength) {
  DynamicString d;
  d = "abc";
  const char* body = d;
  d = "xyz";
  EXPECT_EQ(static_cast<const char*>(d), body);
  EXPECT_STREQ(d, "xyz");
  // Six characters do not fit the body of three, so a new one is made and the saved pointer must
  // not be used from here on.
  d = "longer";
  EXPECT_STREQ(d, "longer");
  EXPECT_FALSE(d.isFast());
  DynamicString copy(d);
  EXPECT_NE(static_cast<const char*>(copy), static_cast<const char*>(d));
  EXPECT_STREQ(copy, "longer");
}

TEST(StringTest, HandlesKeepTheirKind) {
  FastString fast;
  fast = "pooled";
  DynamicString dynamic;
  dynamic = "private";

  String& toDynamic = dynamic;
  // Through a String reference the static type no longer tells the kind, so the assignment must
  // learn it from the handle.
  toDynamic = fast;
  EXPECT_FALSE(dynamic.isFast());
  EXPECT_STREQ(dynamic, "pooled");

  FastString fromDynamic(dynamic);
  EXPECT_TRUE(fromDynamic.isFast());
  EXPECT_STREQ(fromDynamic, "pooled");
  EXPECT_NE(static_cast<const char*>(fromDynamic), static_cast<const char*>(fast));  // copied, not shared

  DynamicString emptyDynamic;
  fromDynamic = emptyDynamic;
  EXPECT_EQ(static_cast<const char*>(fromDynamic), String::fastEmptyString);

  String& error = dynamic;
  error.printf("code %d", 7);
  EXPECT_FALSE(dynamic.isFast());
  EXPECT_STREQ(dynamic, "code 7");
}

TEST(StringTest, Concatenation) {
  FastString empty;
  // The added text is taken literally: a percent sign in it must not act as a format.
  FastString percent = empty + "a%d";
  EXPECT_STREQ(percent, "a%d");
  EXPECT_TRUE(percent.isFast());

  FastString name;
  name = "rock";
  FastString same = name + "";
  EXPECT_EQ(static_cast<const char*>(same), static_cast<const char*>(name));  // shared
  EXPECT_EQ(countOf(name), 2);
  EXPECT_STREQ(name + ".tex", "rock.tex");
  EXPECT_STREQ("big" + name, "bigrock");
  EXPECT_STREQ(static_cast<const char*>(nullptr) + name, "rock");
  FastString suffix;
  suffix = "s";
  EXPECT_STREQ(name + suffix, "rocks");

  DynamicString dynamic;
  dynamic = "dyn";
  FastString joined = dynamic + "amic";
  EXPECT_TRUE(joined.isFast());
  EXPECT_STREQ(joined, "dynamic");
  // The private body cannot be shared with a pooled result, so even adding nothing copies the
  // text.
  FastString copied = dynamic + nullptr;
  EXPECT_TRUE(copied.isFast());
  EXPECT_STREQ(copied, "dyn");
}

TEST(StringTest, Substrings) {
  FastString text;
  text = "abcdef";
  // A negative start moves to 0 without shortening the length, so (-3, 2) gives "ab". A length
  // past the end is cut, and a start at or past the end gives the shared empty body.
  struct SCase {
    int nStart;
    int nLength;
    const char* szResult;
  } cases[] = {{-3, 2, "ab"}, {4, 10, "ef"}, {6, 1, ""}, {2, 0, ""}, {1, 3, "bcd"}, {10, 2, ""}, {0, 6, "abcdef"}};
  for (const SCase& c : cases) {
    FastString part = text.substring(c.nStart, c.nLength);
    EXPECT_STREQ(part, c.szResult) << c.nStart << "," << c.nLength;
    if (!*c.szResult) {
      EXPECT_EQ(static_cast<const char*>(part), String::fastEmptyString);
    }
  }
}

TEST(StringTest, EqualityIgnoresCase) {
  FastString name;
  name = "Name";
  EXPECT_TRUE(name == "NAME");
  EXPECT_FALSE(name == "Names");
  EXPECT_FALSE(name == nullptr);
  EXPECT_TRUE(name == static_cast<const char*>(name));
}

// The explicit length keeps the zero bytes inside a literal, where a plain conversion would stop
// at the first.
std::string bytes(const char* text, size_t length) { return std::string(text, length); }

TEST(StringTest, ReadBinaryWidths) {
  // A negative width skips on to a multiple of its size after the terminator: "abcd" takes 5
  // bytes, so -4 consumes 8. Zero stops right behind the terminator, and 64 consumes the whole
  // field however short the text. The byte 0xE9 ends the text as a zero does and is consumed.
  struct SCase {
    std::string input;
    int nWidth;
    const char* szText;
    int nConsumed;
  } cases[] = {
      {bytes("abc\0zzzz", 8), -4, "abc", 4},
      {bytes("abcd\0zzzzzz", 11), -4, "abcd", 8},
      {bytes("abc\0zzzz", 8), -1, "abc", 4},
      {bytes("ab\0zzzz", 7), 0, "ab", 3},
      {std::string("abc\0", 4) + std::string(70, 'p'), 64, "abc", 64},
      {bytes("ab\xE9" "cd\0", 6), 0, "ab", 3},
      {bytes("\0zzz", 4), -4, "", 4},
      {bytes("abc", 3), -4, "abc", 3},  // the stream ends: nothing more to skip
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.input);
    CInStreamMemory stream(c.input.data(), static_cast<int>(c.input.size()));
    FastString fast;
    fast.readBinary(stream, c.nWidth);
    EXPECT_STREQ(fast, c.szText);
    EXPECT_EQ(stream.tell(), c.nConsumed);
    if (!*c.szText) {
      EXPECT_EQ(static_cast<const char*>(fast), String::fastEmptyString);
    }

    CInStreamMemory again(c.input.data(), static_cast<int>(c.input.size()));
    DynamicString dynamic;
    dynamic.readBinary(again, c.nWidth);
    EXPECT_STREQ(dynamic, c.szText);
    EXPECT_FALSE(dynamic.isFast());
    EXPECT_EQ(again.tell(), c.nConsumed);
  }
}

TEST(StringTest, ReadBinaryHasNoLengthLimit) {
  std::string input(1500, 'q');
  input += std::string("\0pad!", 5);
  CInStreamMemory stream(input.data(), static_cast<int>(input.size()));
  FastString text;
  text.readBinary(stream, -4);
  EXPECT_EQ(std::string(text), std::string(1500, 'q'));
  // Text and terminator take 1501 bytes, and the next multiple of 4 is 1504, so the last input
  // byte stays unread.
  EXPECT_EQ(stream.tell(), 1504);
}

TEST(StringDeathTest, FatalErrors) {
  CInStreamMemory stream("abcd\0", 5);
  FastString text;
  // With its terminator the text needs 5 bytes, one more than the field of 4.
  EXPECT_DEATH(text.readBinary(stream, 4), "FastString - Alignment error");
  std::string huge(5000, 'h');
  EXPECT_DEATH(text.printf("%s", huge.c_str()), "FastString::vsprintf - string buffer overrun");
}

// The reported size is the text, its terminator and a 4-byte header: 3000 + 1 + 4 = 3005, and 1 +
// 1 + 4 = 6. Assigning from a const char* makes a new body each time, where copying one FastString
// would share it, and the vectors keep all of them alive until the pool runs out.
TEST(StringDeathTest, AFullPoolStopsWithTheHeapFullError) {
  // Large bodies exhaust the bytes.
  EXPECT_DEATH(
      {
        std::string big(3000, 'b');
        std::vector<FastString> kept(200);
        for (FastString& s : kept) s = big.c_str();
      },
      "Unable to allocate 3005 bytes.  String heap full");
  // Small bodies exhaust the 6000 blocks long before the bytes.
  EXPECT_DEATH(
      {
        std::vector<FastString> kept(6001);
        for (FastString& s : kept) s = "x";
      },
      "Unable to allocate 6 bytes.  String heap full");
}

#if defined(GAME_ASAN)
TEST(StringDeathTest, ReadingPastAPoolBodyIsCaught) {
  // A body larger than any hole earlier tests leave: it is cut from the pool's free
  // space, and the bytes after it stay free.
  std::string big(3001, 'p');
  FastString text;
  text = big.c_str();
  const char* body = text;
  // Index 3001 is the terminator, so 8 further lies beyond the body; volatile keeps the unused
  // read from being dropped.
  EXPECT_DEATH(
      {
        volatile char past = body[3001 + 8];
        (void)past;
      },
      "use-after-poison");
}
#endif

}  // namespace
