// The growable array: growth with slack, element lives, the maximum.
#include "core/Array.h"

#include <gtest/gtest.h>

namespace {

struct SCounted {
  static int s_live;
  int value = 7;
  SCounted() { ++s_live; }
  SCounted(const SCounted& other) : value(other.value) { ++s_live; }
  SCounted& operator=(const SCounted&) = default;
  ~SCounted() { --s_live; }
};
int SCounted::s_live = 0;

struct SWide {
  char bytes[28];
};

TEST(Array, GrowsWithSlackKeepingElements) {
  Array<SWide> array;
  array.n(1);
  EXPECT_EQ(array.getCapacity(), 1);  // an empty array takes exactly what it needs
  array[0].bytes[0] = 'a';
  array.n(2);
  // A third more, but at least 256 bytes' worth plus one: 9 + 1 elements of 28 bytes.
  EXPECT_EQ(array.getCapacity(), 12);
  EXPECT_EQ(array[0].bytes[0], 'a');
  array.n(300);
  EXPECT_EQ(array.getCapacity(), 300 + 101);
}

TEST(Array, ElementsAreConstructedAndDestroyed) {
  {
    Array<SCounted> array;
    array.n(5);
    EXPECT_EQ(SCounted::s_live, 5);
    array[4].value = 9;
    array.n(40);
    EXPECT_EQ(SCounted::s_live, 40);
    EXPECT_EQ(array[4].value, 9);
    array.n(3);
    EXPECT_EQ(SCounted::s_live, 3);
    array.allocate(0);
    EXPECT_EQ(SCounted::s_live, 0);
    EXPECT_EQ(array.n(), 0);
    array.n(2);
  }
  EXPECT_EQ(SCounted::s_live, 0);
}

TEST(ArrayDeathTest, GrowingPastTheMaximumIsFatal) {
  EXPECT_DEATH(
      {
        Array<int> array(0, 4);
        array.n(5);
      },
      "Attempt to grow array beyond max allowed allocation size of 4");
}

}  // namespace
