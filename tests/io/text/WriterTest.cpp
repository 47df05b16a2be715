// The writer's layout, its rule breaches and the sticky failure, and that what it writes
// reads back.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// An empty stream gives an empty string without asking for its buffer, so the helper doesn't
// depend on what getBuffer returns before anything was written. The length is passed along, so the
// text is not cut at a zero byte.
std::string textOf(const COutStreamMemory& out) {
  return out.getLength() > 0 ? std::string(out.getBuffer(), out.getLength()) : std::string();
}

// Writes one raw value as property "p" inside the given number of blocks.
std::string writeValue(const std::string& raw, int depth = 0) {
  // The stream is declared before the writer so that it outlives it. The loops must open and close
  // the same number of blocks, because the writer's destructor ends the process when something is
  // still open.
  COutStreamMemory out;
  DynamicString error;
  CWriter writer(out);
  for (int i = 0; i < depth; ++i) EXPECT_TRUE(writer.beginBlock("b", error));
  COutStream* value = writer.beginProperty("p", error);
  EXPECT_NE(value, nullptr);
  value->write(raw.data(), static_cast<int>(raw.size()));
  EXPECT_TRUE(writer.endProperty(error)) << static_cast<const char*>(error);
  for (int i = 0; i < depth; ++i) EXPECT_TRUE(writer.endBlock(error));
  return textOf(out);
}

// Reads property "p" inside the given number of blocks back as a raw value.
std::string readValue(const std::string& text, int depth = 0) {
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  DynamicString error;
  for (int i = 0; i < depth; ++i) EXPECT_TRUE(reader.beginBlock("b", error));
  // This call takes no name, so the helper checks the value only. The exact text comparison in the
  // tests covers the name.
  CInStream* value = reader.beginProperty(error);
  EXPECT_NE(value, nullptr) << static_cast<const char*>(error);
  // The end is tested before each character is taken, so an empty value gives an empty string. A
  // null stream skips the loop and leaves the failure to the expectation above.
  std::string raw;
  while (value && value->eof() == 0) raw += static_cast<char>(value->getChar());
  EXPECT_TRUE(reader.endProperty(error));
  for (int i = 0; i < depth; ++i) EXPECT_TRUE(reader.endBlock(error)) << static_cast<const char*>(error);
  return raw;
}

TEST(CWriter, BlockWithOneInt) {
  COutStreamMemory out;
  DynamicString error;
  {
    // The inner scope destroys the writer before the output is examined, so the test also covers a
    // destructor run with every block closed.
    CWriter writer(out);
    int five = 5;
    EXPECT_TRUE(writer.beginBlock("Block", error));
    EXPECT_TRUE(writer.write_int("count", &five, error));
    EXPECT_TRUE(writer.endBlock(error));
  }
  std::string text = textOf(out);
  EXPECT_EQ(text, "<Block>\n\tcount = 5\n</Block>\n");
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  int n = 0;
  EXPECT_TRUE(reader.beginBlock("Block", error));
  EXPECT_TRUE(reader.read_int("count", &n, error));
  EXPECT_TRUE(reader.endBlock(error));
  EXPECT_EQ(n, 5);
}

TEST(CWriter, ValueLayoutTable) {
  struct SCase {
    std::string raw;
    int depth;
    std::string text;
  };
  // A value without a newline stays on the property's line. It is quoted when it is empty, starts
  // with a space or ends in a carriage return, while markup characters, quotes, backslashes and
  // tabs get a backslash escape. A newline switches to the bracketed form with each line one tab
  // deeper than the property: "a\n" counts as two lines, the second empty and written as a pair of
  // quotes. Bytes above 127 pass through unchanged.
  const SCase cases[] = {
      {"", 0, "p = \"\"\n"},
      {" ", 0, "p = \" \"\n"},
      {"a<b", 0, "p = a\\<b\n"},
      {"a\t", 0, "p = a\\t\n"},
      {"=>\\\"", 0, "p = \\=\\>\\\\\\\"\n"},
      {"  x ", 0, "p = \"  x \"\n"},
      {"a\r", 0, "p = \"a\r\"\n"},
      {"a\nb", 1, "<b>\n\tp = <\n\t\ta\n\t\tb\n\t>\n</b>\n"},
      {"a\n", 0, "p = <\n\ta\n\t\"\"\n>\n"},
      {"\na", 0, "p = <\n\t\"\"\n\ta\n>\n"},
      {"x>\n<y", 0, "p = <\n\tx\\>\n\t\\<y\n>\n"},
      {"\xe9t\xe9", 0, "p = \xe9t\xe9\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string text = writeValue(c.raw, c.depth);
    EXPECT_EQ(text, c.text);
    std::string expected = c.raw;
    // Only a trailing carriage return is dropped from the expectation, which is enough for the one
    // row that has one. A row with a carriage return elsewhere would need its own expected value.
    if (!expected.empty() && expected.back() == '\r') expected.pop_back();  // carriage returns are lost
    EXPECT_EQ(readValue(text, c.depth), expected);
  }
}

TEST(CWriter, FloatForms) {
  COutStreamMemory out;
  DynamicString error;
  CWriter writer(out);
  // Negative zero has to come out as plain 0, because printing it directly with the usual
  // formatting would keep the sign and give "-0".
  float negativeZero = -0.0f, half = 0.5f;
  EXPECT_TRUE(writer.write_float("a", &negativeZero, error));
  EXPECT_TRUE(writer.write_float("b", &half, error));
  EXPECT_EQ(textOf(out), "a = 0\nb = 0.5\n");
}

TEST(CWriterDeathTest, DyingWithOpenBlocksIsFatal) {
  // The statement runs in a child process and the pattern is matched against its stderr. The
  // writer goes out of scope with one block open, and that is what ends the child.
  EXPECT_DEATH(
      {
        COutStreamMemory out;
        DynamicString error;
        CWriter writer(out);
        writer.beginBlock("b", error);
      },
      "Not all blocks were closed before dying.");
  // Sixteen nested blocks are the limit. The refused 17th puts the writer into its failed state,
  // so even closing a block is refused and the destructor still finds blocks open. Expectations
  // inside the child would not reach the parent, so each check prints a line for the pattern to
  // find.
  EXPECT_DEATH(
      {
        COutStreamMemory out;
        DynamicString error;
        CWriter writer(out);
        for (int i = 0; i < 16; ++i) writer.beginBlock("b", error);
        if (!writer.beginBlock("b", error) &&
            std::string(error) == "Hierarchy is too deep. Please reconsider organization.")
          std::fprintf(stderr, "17th block refused\n");
        if (!writer.endBlock(error) && std::string(error) == "The stream failed on previous call")
          std::fprintf(stderr, "close refused\n");
      },
      "17th block refused\nclose refused(.|\n)*Not all blocks were closed before dying.");
}

// Breaches of the nesting rules, each on a fresh writer at depth 0 where the fatal exit on
// destruction does not apply.
TEST(CWriter, RuleBreachesAreSticky) {
  // The lambdas capture nothing, so they convert to plain function pointers. Each returns whether
  // the writer accepted the call; for beginProperty that means a non-null stream.
  struct SCase {
    const char* szName;
    bool (*breach)(CWriter&, String&);
    const char* szMessage;
  };
  const SCase cases[] = {
      {"65 characters", [](CWriter& w, String& e) { return w.beginBlock(std::string(65, 'x').c_str(), e); },
       "Invalid tag (xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)."},
      {"empty", [](CWriter& w, String& e) { return w.beginBlock("", e); }, "Invalid tag ()."},
      {"space", [](CWriter& w, String& e) { return w.beginProperty("a b", e) != nullptr; }, "Invalid tag (a b)."},
      {"null", [](CWriter& w, String& e) { return w.beginProperty(nullptr, e) != nullptr; }, "Invalid tag ((null))."},
      {"nothing to close", [](CWriter& w, String& e) { return w.endBlock(e); }, "No block to close"},
      {"no property", [](CWriter& w, String& e) { return w.endProperty(e); }, "No property to end"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    COutStreamMemory out;
    DynamicString error;
    CWriter writer(out);
    EXPECT_FALSE(c.breach(writer, error));
    EXPECT_STREQ(error, c.szMessage);
    // The tag is valid here, so the refusal comes from the earlier breach alone. The first failing
    // call reports its specific cause and later ones only the general message, which is why the
    // cause must be read at once.
    EXPECT_FALSE(writer.beginBlock("fine", error));
    EXPECT_STREQ(error, "The stream failed on previous call");
    EXPECT_EQ(writer.beginProperty("fine", error), nullptr);
    EXPECT_FALSE(writer.endProperty(error));
    EXPECT_STREQ(error, "The stream failed on previous call");
    // A refused call must not leave a partial tag or property name in the output.
    EXPECT_EQ(out.getLength(), 0);
  }
}

TEST(CWriterDeathTest, PropertyRuleBreaches) {
  EXPECT_DEATH(
      {
        COutStreamMemory out;
        DynamicString error;
        CWriter writer(out);
        writer.beginBlock("b", error);
        writer.beginProperty("p", error);
        if (writer.beginProperty("q", error) == nullptr &&
            std::string(error) == "Please property was never closed")
          std::fprintf(stderr, "second property refused\n");
      },
      "second property refused(.|\n)*Not all blocks were closed before dying.");
  // No block is open here, yet the writer still dies with the message about blocks: a property
  // left open counts as an open level too.
  EXPECT_DEATH(
      {
        COutStreamMemory out;
        DynamicString error;
        CWriter writer(out);
        writer.beginProperty("p", error);
        if (!writer.beginBlock("b", error) && std::string(error) == "Previous property wasn't closed")
          std::fprintf(stderr, "block refused\n");
      },
      "block refused(.|\n)*Not all blocks were closed before dying.");
  // Inside a block the message differs from the one at depth 0, where the same call reports "No
  // property to end".
  EXPECT_DEATH(
      {
        COutStreamMemory out;
        DynamicString error;
        CWriter writer(out);
        writer.beginBlock("b", error);
        if (!writer.endProperty(error) && std::string(error) == "Property was never started")
          std::fprintf(stderr, "end refused\n");
      },
      "end refused(.|\n)*Not all blocks were closed before dying.");
  // A property needs a level of its own, so with all 16 taken by blocks it is refused just as a
  // 17th block would be.
  EXPECT_DEATH(
      {
        COutStreamMemory out;
        DynamicString error;
        CWriter writer(out);
        for (int i = 0; i < 16; ++i) writer.beginBlock("b", error);
        if (!writer.beginProperty("p", error) &&
            std::string(error) == "Hierarchy too deep. Please reconsider organization")
          std::fprintf(stderr, "property refused\n");
      },
      "property refused(.|\n)*Not all blocks were closed before dying.");
}

// A value line the reader would refuse is not written; the writer stays usable.
TEST(CWriter, OverlongValueLineIsRefused) {
  COutStreamMemory out;
  DynamicString error;
  CWriter writer(out);
  // The limit applies to the escaped text. 1024 '<' characters become 2048 once each has its
  // backslash, one more than the 2047 allowed, although the raw value is far shorter.
  std::string fits(2047, 'x'), over(2048, 'x'), escapedOver(1024, '<');
  // One writer takes all three values in turn. Unlike a nesting breach, an overlong value closes
  // its property and leaves no sticky failure, so beginProperty must succeed again after the
  // second value was refused.
  for (const std::string* raw : {&fits, &over, &escapedOver}) {
    COutStream* value = writer.beginProperty("p", error);
    ASSERT_NE(value, nullptr);
    value->write(raw->data(), static_cast<int>(raw->size()));
    bool bOk = writer.endProperty(error);
    EXPECT_EQ(bOk, raw == &fits);
    if (!bOk) {
      EXPECT_STREQ(error, "Value line too long. 2047 characters allowed.");
    }
  }
  // Only the first value appears, without even a "p = " from the refused ones, so output has to be
  // held back until endProperty has checked the length. The "p = " prefix does not count towards
  // the limit.
  EXPECT_EQ(textOf(out), "p = " + fits + "\n");
  EXPECT_EQ(readValue(textOf(out)), fits);
  // Continuation lines carry their indentation: 2046 characters inside one block are
  // stored as 2 tabs and 2046 characters, one too many.
  std::string text = writeValue("a\n" + std::string(2045, 'y'), 1);
  // Two tabs and 2045 characters make exactly 2047, the longest continuation line that still reads
  // back at this depth.
  EXPECT_EQ(readValue(text, 1), "a\n" + std::string(2045, 'y'));
  COutStreamMemory out2;
  CWriter writer2(out2);
  writer2.beginBlock("b", error);
  COutStream* value = writer2.beginProperty("p", error);
  std::string tooLong = "a\n" + std::string(2046, 'y');
  value->write(tooLong.data(), static_cast<int>(tooLong.size()));
  EXPECT_FALSE(writer2.endProperty(error));
  // The block must still close after the refusal; otherwise writer2 would end the whole test
  // process when it is destroyed.
  EXPECT_TRUE(writer2.endBlock(error));
}

}  // namespace
