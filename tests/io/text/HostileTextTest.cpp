// Truncated, corrupted and hostile block text: the reader answers with its messages and
// never overruns, crashes or hangs.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Walks a whole text the way a dispatching loader does, taking every item; fails the test
// if a step neither consumes anything nor ends the walk.
void walk(const std::string& text) {
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  DynamicString error;
  FastString tag;
  for (int steps = 0;; ++steps) {
    // Bounds the walk, so a reader that keeps finding items fails the test instead of hanging it.
    ASSERT_LT(steps, 100000);
    int before = in.tell();
    int kind = reader.peek(tag, error);
    // A look must leave the stream where it was, whatever it finds, errors included.
    ASSERT_EQ(in.tell(), before);
    if (kind == 0) break;
    if (kind == 2) {
      // The step number picks between skipping and opening, so one text drives both ways of taking
      // a block.
      if (steps % 3 == 0)
        reader.skip(error);
      else
        reader.beginBlock(nullptr, error);
    } else if (kind == 3) {
      // endBlock with nothing open fails without moving, which would trip the progress check
      // below; a stray closing tag is therefore taken with readTag.
      if (reader.getDepth() > 0 && steps % 2 == 0)
        reader.endBlock(error);
      else
        reader.readTag(tag, error);
    } else if (kind == 4) {
      int n;
      // The value may be no number at all; read_int may fail, but it must still move past
      // something.
      if (steps % 2 == 0)
        reader.read_int(nullptr, &n, error);
      else if (reader.beginProperty(error))
        reader.endProperty(error);
    } else {
      // Kinds below zero are items the reader refused, and even these must be consumed by readTag
      // or the walk would meet them forever.
      reader.readTag(tag, error);
    }
    ASSERT_GT(in.tell(), before) << "no progress at " << before << ": " << static_cast<const char*>(error);
  }
  // Text cut short leaves blocks open. The first failed endBlock ends the loop, as the depth might
  // not fall any further.
  while (reader.getDepth() > 0)
    if (!reader.endBlock(error)) break;
}

std::string sampleText() {
  COutStreamMemory out;
  DynamicString error;
  {
    CWriter writer(out);
    int n = -42;
    float f = 0.25f;
    DynamicString text;
    // The value has line breaks, indentation, tag and quote characters, an empty line and a final
    // backslash, so cuts and flips also land inside escaped and multi-line text.
    text = "line one\n  indented <tag> = \"quoted\"\n\n\tlast\\";
    writer.beginBlock("Level", error);
    writer.write_int("version", &n, error);
    writer.beginBlock("Actor", error);
    writer.write_float("scale", &f, error);
    writer.write_String("script", &text, error);
    writer.endBlock(error);
    writer.beginBlock("Empty", error);
    writer.endBlock(error);
    writer.endBlock(error);
  }
  return std::string(out.getBuffer(), out.getLength());
}

TEST(HostileBlockText, EveryTruncation) {
  std::string text = sampleText();
  for (size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    walk(text.substr(0, length));
    // An ASSERT inside walk leaves only walk, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }
}

TEST(HostileBlockText, SeededByteFlips) {
  std::string text = sampleText();
  const char kNasty[] = "<>/=\"\\\n\r\t \x00\xff";
  for (unsigned seed = 1; seed <= 2000; ++seed) {
    // A fresh generator for each seed lets a failing case be repeated alone from the seed in the
    // trace.
    std::mt19937 random(seed);
    std::string flipped = text;
    int flips = 1 + random() % 6;
    for (int i = 0; i < flips; ++i) {
      bool bNasty = random() % 2 != 0;
      // The list contains a zero byte, so its length comes from sizeof, less the closing
      // terminator; strlen would stop early.
      char c = bNasty ? kNasty[random() % (sizeof kNasty - 1)] : static_cast<char>(random());
      flipped[random() % flipped.size()] = c;
    }
    SCOPED_TRACE(seed);
    walk(flipped);
    if (HasFatalFailure()) return;
  }
}

int peekKind(const std::string& text, std::string& message) {
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  DynamicString error;
  FastString tag;
  int kind = reader.peek(tag, error);
  message = static_cast<const char*>(error);
  return kind;
}

TEST(HostileBlockText, ItemTextLimit) {
  std::string message;
  // The item text holds 2047 characters, its "=" included.
  EXPECT_EQ(peekKind("p" + std::string(2045, ' ') + "= 1", message), 4);
  // "p", 2046 spaces and "=" make 2048 characters, one more than fits; with 2045 spaces they make
  // 2047.
  EXPECT_EQ(peekKind("p" + std::string(2046, ' ') + "= 1", message), -1);
  EXPECT_EQ(message, "Line too long. 2048 characters allowed.");
  EXPECT_EQ(peekKind(std::string(100000, 'x'), message), -1);
  // A huge tag is refused by its characters, not copied anywhere.
  EXPECT_EQ(peekKind("<" + std::string(2000, 'x') + ">", message), -3);
  EXPECT_EQ(message, "Invalid character in tag (" + std::string(2000, 'x') + ").");
}

std::string propertyResult(const std::string& text) {
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  DynamicString error;
  CInStream* value = reader.beginProperty(error);
  // Gives either the message or the value's length as one string, so a test can expect both
  // outcomes in the same way.
  if (!value) return static_cast<const char*>(error);
  return "length " + std::to_string(value->getLength());
}

TEST(HostileBlockText, ValueLineLimit) {
  EXPECT_EQ(propertyResult("p = " + std::string(2047, 'v') + "\n"), "length 2047");
  EXPECT_EQ(propertyResult("p = " + std::string(2048, 'v') + "\n"),
            "Failed to read value for tag \"p\". Too may chars on a single line. 2048 chars allowed.");
  // The limit holds for each line of a multi-line value, and the line breaks next to the brackets
  // are not part of its length.
  EXPECT_EQ(propertyResult("p = <\n" + std::string(2047, 'v') + "\n>"), "length 2047");
  EXPECT_EQ(propertyResult("p = <\n" + std::string(100000, 'v') + "\n>"),
            "Failed to read value for tag \"p\". Too may chars on a single line. 2048 chars allowed.");
  // A multi-line value that never closes ends at the end of the data.
  std::string unterminated = "p = <\n";
  // Every line is short, so the line limit never applies and only the end of the data can stop the
  // read.
  for (int i = 0; i < 5000; ++i) unterminated += "line\n";
  EXPECT_EQ(propertyResult(unterminated), "Failed to read value for tag \"p\". End of file.");
}

TEST(HostileBlockText, NestingBeyondTheNameStack) {
  std::string text;
  for (int i = 0; i < 17; ++i) text += "<b" + std::to_string(i) + ">\n";
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  DynamicString error;
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(reader.beginBlock(nullptr, error));
  EXPECT_FALSE(reader.beginBlock(nullptr, error));
  EXPECT_STREQ(error, "Hierarchy is too deep. Please reconsider organization.");
  // The refused seventeenth block must not be counted as open.
  EXPECT_EQ(reader.getDepth(), 16);
}

// Skipping is counted, not recursive: a million levels neither exhaust the stack nor
// overrun the name stack.
TEST(HostileBlockText, SkippingDeepNesting) {
  const int kLevels = 1000000;
  std::string text;
  // Seven characters a level are "<a>" and "</a>"; the 16 are the 6 of the inner property and the
  // 10 of the text behind.
  text.reserve(kLevels * 7 + 16);
  for (int i = 0; i < kLevels; ++i) text += "<a>";
  text += "x = 1\n";
  for (int i = 0; i < kLevels; ++i) text += "</a>";
  text += "\nnext = 2\n";
  CInStreamMemory in(text.data(), static_cast<int>(text.size()));
  CReader reader(in);
  DynamicString error;
  EXPECT_TRUE(reader.skip(error));
  EXPECT_EQ(reader.getDepth(), 0);
  int n = 0;
  // Reading "next" shows that skip stopped right behind the matching closing tag.
  EXPECT_TRUE(reader.read_int("next", &n, error));
  EXPECT_EQ(n, 2);

  // The same opened and never closed: the data ends inside, the outer 16 stay open.
  std::string open(300000, ' ');
  for (size_t i = 0; i + 3 <= open.size(); i += 3) open.replace(i, 3, "<a>");
  CInStreamMemory in2(open.data(), static_cast<int>(open.size()));
  CReader reader2(in2);
  EXPECT_TRUE(reader2.skip(error));
  EXPECT_EQ(reader2.getDepth(), 16);
}

TEST(HostileBlockText, EndBlockWithNothingOpen) {
  const char* text = "</a>\n";
  CInStreamMemory in(text, 5);
  CReader reader(in);
  DynamicString error;
  EXPECT_FALSE(reader.endBlock(error));
  EXPECT_STREQ(error, "No block to close");
  // The position is kept, so a caller can still take the tag with readTag, as walk does.
  EXPECT_EQ(in.tell(), 0);
  EXPECT_EQ(reader.getDepth(), 0);
}

}  // namespace
