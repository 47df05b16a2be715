/*
 * Reads integers, a float and flags with readBinary from fixed little-endian bytes, and checks
 * that a short read fails.
 */
#include "io/FixBytes.h"

#include "io/MemoryStream.h"

#include <gtest/gtest.h>

namespace {

TEST(FixBytesTest, ReadsLittleEndianValuesOfEachWidth) {
  // A flag takes four bytes, so 4 + 4 + 2 + 4 + 4 of the 19 are used up and 0xAB remains. The
  // float's bytes form 0x3FC00000, which is 1.5.
  const unsigned char data[] = {0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0xC0, 0x3F, 0xFE, 0xFF,
                                0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB};
  CInStreamMemory stream(data, sizeof data);
  int32_t i = 0;
  float f = 0;
  int16_t s = 0;
  bool bTrue = false, bFalse = true;
  EXPECT_TRUE(readBinary(stream, &i));
  EXPECT_EQ(i, 0x12345678);
  EXPECT_TRUE(readBinary(stream, &f));
  EXPECT_EQ(f, 1.5f);
  EXPECT_TRUE(readBinary(stream, &s));
  EXPECT_EQ(s, -2);
  EXPECT_TRUE(readBinary(stream, &bTrue));
  EXPECT_TRUE(bTrue);
  EXPECT_TRUE(readBinary(stream, &bFalse));
  EXPECT_FALSE(bFalse);
  uint16_t cut = 0;
  EXPECT_FALSE(readBinary(stream, &cut));  // one byte left
  bool bKept = true;
  EXPECT_FALSE(readBinary(stream, &bKept));
  EXPECT_TRUE(bKept);
}

}  // namespace
