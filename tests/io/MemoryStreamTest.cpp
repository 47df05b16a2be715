/*
 * Checks streams over memory: reading from given bytes, and writing into a caller's array or a
 * buffer that grows. Detaching hands written data to an input stream, and the tests follow who
 * frees the buffer in each case. Closed, full and ended streams are recognised by their return
 * values.
 */
#include "io/MemoryStream.h"

#include "core/Heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MemoryStreamTest, InputOverThreeBytes) {
  const unsigned char bytes[] = {0x41, 0xFF, 0x00};
  CInStreamMemory stream(bytes, 3);
  EXPECT_EQ(stream.ungetChar('x'), 0);  // nothing to go back over
  EXPECT_EQ(stream.getChar(), 0x41);
  // 0xFF comes back as 255 and not as -1, which is kept for the end.
  EXPECT_EQ(stream.getChar(), 0xFF);
  EXPECT_EQ(stream.getChar(), 0x00);
  EXPECT_EQ(stream.getChar(), -1);
  EXPECT_EQ(stream.eof(), 1);
  // 256 does not fit in a byte, so it is refused and the position stays at the end.
  EXPECT_EQ(stream.ungetChar(256), 0);
  EXPECT_EQ(stream.ungetChar(0), 1);
  EXPECT_EQ(stream.peek(), 0x00);
  EXPECT_EQ(stream.getCharAt(1), 0xFF);
  EXPECT_EQ(stream.getCharAt(3), -1);
  EXPECT_EQ(stream.getCharAt(-1), -1);
  EXPECT_EQ(stream.seek(3, 0), 1);
  // 3 is the end itself and a valid position; 4 is beyond it.
  EXPECT_EQ(stream.seek(4, 0), 0);
  EXPECT_EQ(stream.seek(-1, 2), 1);
  EXPECT_EQ(stream.tell(), 2);
  EXPECT_EQ(stream.seek(0, 7), 0);
  char out[8];
  EXPECT_EQ(stream.seek(0, 0), 1);
  EXPECT_EQ(stream.read(out, 8), 3);
  EXPECT_EQ(stream.read(out, 8), -1);
  EXPECT_EQ(stream.getLength(), 3);
}

TEST(MemoryStreamTest, ClosedInputRefusesEverything) {
  CInStreamMemory stream;
  char out[4];
  EXPECT_EQ(stream.read(out, 4), -2);
  EXPECT_EQ(stream.tell(), -1);
  EXPECT_EQ(stream.eof(), -1);
  EXPECT_FALSE(stream.ok());
  EXPECT_EQ(stream.getChar(), -1);  // size 0: outside the data
  EXPECT_EQ(stream.seek(0, 0), -2);
  EXPECT_EQ(stream.getLength(), -1);
}

TEST(MemoryStreamTest, FixedOutputFillsAndRefuses) {
  char buffer[4];
  COutStreamMemory stream(buffer, 4);
  // As much as fits is taken; a write that finds no room left at all gives -1.
  EXPECT_EQ(stream.write("abcdef", 6), 4);
  EXPECT_EQ(stream.write("g", 1), -1);
  EXPECT_EQ(stream.putChar('h'), -1);
  EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
  EXPECT_EQ(stream.seek(5, 0), 0);  // beyond a fixed buffer
  EXPECT_EQ(stream.seek(1, 0), 1);
  EXPECT_EQ(stream.putChar('B'), 0);
  EXPECT_EQ(stream.getLength(), 4);
  EXPECT_EQ(buffer[1], 'B');
}

TEST(MemoryStreamTest, GrowableOutputGrowsByHalvesWithinBounds) {
  COutStreamMemory stream;
  EXPECT_EQ(stream.getCapacity(), 0);
  EXPECT_EQ(stream.putChar('a'), 0);
  EXPECT_EQ(stream.getCapacity(), 16384);
  for (int i = 1; i < 16384; ++i) ASSERT_EQ(stream.putChar('a'), 0);
  EXPECT_EQ(stream.getCapacity(), 16384);
  EXPECT_EQ(stream.putChar('b'), 0);
  // Both steps fit an increase of half the capacity plus 16384: 0 gives 16384, and 16384 gives
  // 8192 + 16384 = 24576.
  EXPECT_EQ(stream.getCapacity(), 16384 + 24576);
  EXPECT_EQ(stream.getLength(), 16385);
  EXPECT_EQ(stream.getBuffer()[16384], 'b');
}

TEST(MemoryStreamTest, GrowableOutputSeeksPastTheEndAndWritesThere) {
  COutStreamMemory stream;
  // Where a fixed buffer refuses, a growable one moves on; the two bytes written next then end at
  // 100002.
  EXPECT_EQ(stream.seek(100000, 0), 1);
  EXPECT_EQ(stream.write("xy", 2), 2);
  EXPECT_EQ(stream.getLength(), 100002);
  EXPECT_EQ(stream.getBuffer()[99999], 0);  // the gap reads as zeros
  EXPECT_EQ(stream.seek(-1, 0), 0);
}

TEST(MemoryStreamTest, DetachHandsTheBufferToAnInputStream) {
  COutStreamMemory output;
  output.write("abc", 3);
  CInStreamMemory input;
  output.detachToInStreamMemory(input);
  EXPECT_EQ(output.getBuffer(), nullptr);
  EXPECT_EQ(output.getLength(), 0);
  EXPECT_EQ(input.getLength(), 3);
  EXPECT_EQ(input.getChar(), 'a');
  input.close();  // frees the buffer (a leak or a double free shows under the sanitizer)
  output.putChar('z');  // still growable
  EXPECT_EQ(output.getLength(), 1);

  COutStreamMemory empty;
  CInStreamMemory other("q", 1);
  // other was open on one byte; detaching an output that holds nothing leaves it closed.
  empty.detachToInStreamMemory(other);
  EXPECT_FALSE(other.ok());
}

TEST(MemoryStreamTest, DetachOfAFixedBufferLeavesItWithTheCaller) {
  char buffer[8];
  COutStreamMemory output(buffer, 8);
  output.write("hi", 2);
  CInStreamMemory input;
  output.detachToInStreamMemory(input);
  EXPECT_EQ(input.getLength(), 2);
  input.close();  // must not free the caller's array
  EXPECT_EQ(buffer[0], 'h');
}

TEST(MemoryStreamTest, AttachedBufferIsFreedOnClose) {
  // close frees an attached buffer, so the block has to come from the matching heap and cannot be
  // a local array.
  char* block = static_cast<char*>(ourMalloc2(16));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "data", 4);
  CInStreamMemory input;
  input.attach(block, 4);
  EXPECT_EQ(input.getChar(), 'd');
  EXPECT_EQ(input.close(), 1);
  EXPECT_FALSE(input.ok());
}

}  // namespace
