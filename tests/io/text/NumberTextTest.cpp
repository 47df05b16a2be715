// Numbers are written without the formatter where the digits are the same: these tables
// prove the same text as "%g" (negative zero as "0") and "%d" / "%u" give.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "io/text/RWBase.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Holds the text CRWBase makes from a number against what snprintf makes from the same value.
// formattedFloat gives the expected side, writtenFloat calls the float formatter directly, and
// writtenValue sends a value through a stream writer. Hand-picked edges come first, then a dense
// grid and random values from a fixed seed, so a failure can be repeated.
std::string formattedFloat(float f) {
  char text[256];
  std::snprintf(text, sizeof text, "%g", f);
  return std::strcmp(text, "-0") == 0 ? "0" : text;
}

std::string writtenFloat(float f) {
  char text[256];
  CRWBase::formatFloat(text, f);
  return text;
}

template <class T, bool (*TWrite)(COutStream&, const T*, String&)>
std::string writtenValue(T value) {
  COutStreamMemory out;
  DynamicString error;
  EXPECT_TRUE(TWrite(out, &value, error));
  return std::string(out.getBuffer(), out.tell());
}

TEST(NumberText, FloatsReadAsTheFormatterWritesThem) {
  // Many of these sit where "%g" changes form or rounds to six digits: 999999 stays whole while
  // 999999.5 becomes 1e+06, and 1e-4 prints as 0.0001 but 9.99e-5 as 9.99e-05.
  const float kEdges[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.25f, -2.25f, 1.125f, 0.1f, 0.01f, 1e-4f, 1.0001e-4f,
                          9.99e-5f, 0.0001220703125f, 0.0009765625f, 0.00048828125f, 123456.0f, 123456.5f, 999999.0f,
                          999999.5f, 1e6f, 1234567.0f, 65536.5f, 32767.75f, 100.0f, 100.5f, 0.3f, 3.14159274f,
                          57.2957763671875f, 1.0f / 3.0f, FLT_MIN, FLT_MAX, -FLT_MAX, FLT_EPSILON, 1e-45f, 1e38f,
                          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(), 16777216.0f, 8388607.5f, 4095.9375f, 0.06250f,
                          1023.0009765625f, 512.0009765625f, 99999.875f, 12345.6787f};
  for (float f : kEdges) EXPECT_EQ(writtenFloat(f), formattedFloat(f)) << "bits " << std::hexfloat << f;
  // Values on a fine binary grid (the fast path's domain) and random bit patterns.
  for (int i = -20000; i <= 20000; ++i) {
    // Dividing by 1024 is exact in a float, so this covers about -19.5 to 19.5 in even steps;
    // times 37 it reaches about 722 and is still exact.
    float f = static_cast<float>(i) / 1024.0f;
    ASSERT_EQ(writtenFloat(f), formattedFloat(f)) << f;
    ASSERT_EQ(writtenFloat(f * 37.0f), formattedFloat(f * 37.0f)) << f * 37.0f;
  }
  std::mt19937 random(36);
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = static_cast<uint32_t>(random());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    ASSERT_EQ(writtenFloat(f), formattedFloat(f)) << std::hexfloat << f;
    // 0 to 2000000 over 256 is 0 to 7812.5, shifted to lie between -3906.25 and 3906.25.
    float small = static_cast<float>(random() % 2000001) / 256.0f - 3906.25f;
    ASSERT_EQ(writtenFloat(small), formattedFloat(small)) << small;
  }
}

TEST(NumberText, IntegersReadAsTheFormatterWritesThem) {
  // The values sit where the number of digits changes and at the limits; INT_MIN has no positive
  // counterpart in an int.
  const int kInts[] = {0, 1, -1, 9, 10, -10, 99, 100, 12345, -12345, 2147483647, -2147483647, INT_MIN, 1000000000};
  for (int value : kInts) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    // The extra parentheses keep the macro from splitting its arguments at the template's comma.
    EXPECT_EQ((writtenValue<int, CRWBase::writeText_int>(value)), text);
  }
  const unsigned int kUnsigned[] = {0u, 1u, 4294967295u, 2147483648u, 1000000000u};
  for (unsigned int value : kUnsigned) {
    char text[32];
    std::snprintf(text, sizeof text, "%u", value);
    EXPECT_EQ((writtenValue<unsigned int, CRWBase::writeText_unsigned>(value)), text);
  }
  EXPECT_EQ((writtenValue<bool, CRWBase::writeText_bool>(true)), "1");
  EXPECT_EQ((writtenValue<bool, CRWBase::writeText_bool>(false)), "0");
  EXPECT_EQ((writtenValue<float, CRWBase::writeText_float>(-0.0f)), "0");
  EXPECT_EQ((writtenValue<float, CRWBase::writeText_float>(1234567.0f)), "1.23457e+06");
}

}  // namespace
