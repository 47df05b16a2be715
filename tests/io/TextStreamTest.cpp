/*
 * Checks the line-by-line text reader over sources held in memory: how it shapes lines, counts
 * them, steps back and reports its end. Each test lays a CInStreamText over a CInStreamMemory, and
 * the source has to outlive both.
 */
#include "io/TextStream.h"

#include "io/MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string readAll(CInStreamText& text) {
  // Only 0 means that more can be read; the end gives 1 and a closed stream -1, and both stop the
  // loop.
  std::string out;
  while (text.eof() == 0) out += static_cast<char>(text.getChar());
  return out;
}

TEST(TextStreamTest, TrimsCutsCommentsSkipsEmptyLinesAndCountsSourceLines) {
  const std::string source = "  a = 1  // note\n\nb";
  CInStreamMemory memory(source.data(), static_cast<int>(source.size()));
  CInStreamText text(memory, 0x17, 512);
  EXPECT_EQ(text.getLineNumber(), 1);
  std::string first;
  while (text.peek() != '\n') first += static_cast<char>(text.getChar());
  EXPECT_EQ(first, "a = 1");
  EXPECT_EQ(text.getChar(), '\n');
  EXPECT_EQ(text.getLineNumber(), 3);
  EXPECT_EQ(text.getChar(), 'b');
  EXPECT_EQ(text.getChar(), '\n');  // the last line ends with a line feed too
  EXPECT_EQ(text.eof(), 1);
  EXPECT_EQ(text.peek(), -2);
  EXPECT_EQ(text.getChar(), -2);
}

TEST(TextStreamTest, WithoutFlagsDeliversLinesAsTheyAre) {
  const std::string source = " x \r\n\ny";
  CInStreamMemory memory(source.data(), static_cast<int>(source.size()));
  CInStreamText text(memory, 0, 64);
  EXPECT_EQ(readAll(text), " x \n\ny\n");
}

TEST(TextStreamTest, LongLinesAreCutToTheBuffer) {
  const std::string source = "abcdefgh\nij";
  CInStreamMemory memory(source.data(), static_cast<int>(source.size()));
  CInStreamText text(memory, 0, 6);  // 4 characters, the line feed and the zero
  // The rest of the long line, efgh, is dropped and does not turn up as a line of its own.
  EXPECT_EQ(readAll(text), "abcd\nij\n");
}

TEST(TextStreamTest, UngetAndReadAndScanf) {
  const std::string source = "12 34\nzz";
  CInStreamMemory memory(source.data(), static_cast<int>(source.size()));
  CInStreamText text(memory, 0, 64);
  int a = 0, b = 0;
  // The scan uses up the first line with its line feed, so the read below begins at zz.
  EXPECT_EQ(text.scanf("%d %d\n", &a, &b), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  EXPECT_EQ(text.getLineNumber(), 2);
  char buffer[8];
  EXPECT_EQ(text.read(buffer, 2), 2);
  EXPECT_EQ(text.ungetChar('z'), 1);
  // After the step back only z and the added line feed remain, 2 characters for a request of 8.
  EXPECT_EQ(text.read(buffer, 8), -2);  // runs into the end of the source
}

TEST(TextStreamTest, UngetLineFeedStepsTheLineNumberBack) {
  CInStreamMemory memory("a\nb", 3);
  CInStreamText text(memory, 0, 64);
  text.getChar();
  EXPECT_EQ(text.getChar(), '\n');
  EXPECT_EQ(text.getLineNumber(), 2);
}

TEST(TextStreamTest, ClosedStreamIsNotOk) {
  CInStreamMemory memory("a", 1);
  CInStreamText text(memory, 0, 64);
  text.close();
  EXPECT_EQ(text.ok(), 0);
  EXPECT_EQ(text.eof(), -1);
  EXPECT_EQ(text.peek(), -2);
  EXPECT_EQ(text.getLineNumber(), 0);
  EXPECT_EQ(text.readNextLine(), -1);
}

TEST(TextStreamDeathTest, UnsupportedOperationsAreFatal) {
  CInStreamMemory memory("ab", 2);
  CInStreamText text(memory, 0, 64);
  // A death test runs its statement in a child process, so the stream here stays as it was for the
  // next check.
  EXPECT_DEATH(text.getCharAt(0), "CInStreamText::getCharAt not supported");
  EXPECT_DEATH(text.seek(0, 0), "seek/tell not supported for CInStreamText");
  EXPECT_DEATH(text.tell(), "seek/tell not supported for CInStreamText");
  EXPECT_DEATH(text.ungetChar('a'), "not supported at end of line");
}

}  // namespace
