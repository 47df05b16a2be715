/*
 * Exercises a growable list of strings through its count, capacity and contents. Null text is
 * stored as an empty string, searching and ordering ignore case, and index ranges include both
 * ends. Bad indices end the process in the editing calls, while the sorted search clips its range.
 */
#include "core/StrList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> contents(const CStrList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.getCount(); ++i) out.push_back(list[i]);
  return out;
}

TEST(StrListTest, GrowsByTwentyBeyondTheCount) {
  CStrList list;
  EXPECT_EQ(list.getCapacity(), 0);
  EXPECT_EQ(list.add("first"), 0);
  // Growth gives the count needed plus 20: the first entry makes 1 + 20 = 21, the 22nd makes 42.
  EXPECT_EQ(list.getCapacity(), 21);
  for (int i = 1; i < 21; ++i) list.addf("n%d", i);
  EXPECT_EQ(list.getCapacity(), 21);
  EXPECT_EQ(list.add("22nd"), 21);
  EXPECT_EQ(list.getCapacity(), 42);
  EXPECT_STREQ(list[20], "n20");
  list.removeAll();
  EXPECT_EQ(list.getCount(), 0);
  EXPECT_EQ(list.getCapacity(), 0);
  EXPECT_EQ(list.add(nullptr), 0);
  EXPECT_STREQ(list[0], "");
}

TEST(StrListTest, AddfCutsLongOutput) {
  CStrList list;
  std::string longText(2000, 'w');
  list.addf("%s", longText.c_str());
  // The formatted text is limited to 1023 characters, which with the terminator makes 1024 bytes.
  EXPECT_EQ(std::string(list[0]), std::string(1023, 'w'));
}

TEST(StrListTest, FindSetRemoveSwap) {
  CStrList list;
  EXPECT_EQ(list.find("rock"), -1);
  list.add("stone");
  list.add("rock");
  list.add("tree");
  EXPECT_EQ(list.find("ROCK"), 1);
  // The source lies inside the text being replaced, so set must copy it before the old text goes.
  list.set(0, list[0] + 2);  // a tail of its own text
  EXPECT_STREQ(list[0], "one");
  list.set(2, nullptr);
  EXPECT_STREQ(list[2], "");
  list.swap(0, 1);
  EXPECT_EQ(contents(list), (std::vector<std::string>{"rock", "one", ""}));
  list.remove(0);
  EXPECT_EQ(contents(list), (std::vector<std::string>{"one", ""}));
}

TEST(StrListTest, SortAndSortedSearch) {
  CStrList list;
  for (const char* name : {"delta", "Alpha", "\xE9t\xE9", "charlie", "BRAVO"}) list.add(name);
  list.sortRange(3, 3);
  list.sortRange(5, 2);  // first not below last: nothing, whatever the count
  list.sort();
  // The byte 0xE9 sorts before the letters, as it does when compared as a signed char: -23 against
  // 97 for 'a'.
  EXPECT_EQ(contents(list), (std::vector<std::string>{"\xE9t\xE9", "Alpha", "BRAVO", "charlie", "delta"}));
  EXPECT_EQ(list.findInSortedRange("CHARLIE", 0, 4), 3);
  EXPECT_EQ(list.findInSortedRange("echo", 0, 4), -1);
  EXPECT_EQ(list.findInSortedRange("delta", 0, 99), 4);  // a range past the end is clipped
  CStrList empty;
  EXPECT_EQ(empty.findInSortedRange("a", 0, 0), -1);
}

TEST(StrListTest, RemoveDuplicatesKeepsTheFirst) {
  CStrList list;
  for (const char* name : {"a", "B", "A", "b"}) list.add(name);
  list.removeDuplicates(false);
  EXPECT_EQ(contents(list), (std::vector<std::string>{"a", "B"}));

  CStrList sorted;
  for (const char* name : {"a", "A", "b", "B", "c"}) sorted.add(name);
  // The flag goes with a list already in order, where equal names are neighbours; the first
  // spelling of each run stays.
  sorted.removeDuplicates(true);
  EXPECT_EQ(contents(sorted), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StrListDeathTest, InvalidIndicesAreFatal) {
  CStrList list;
  list.add("x");
  EXPECT_DEATH(list.remove(1), "CStrList::remove - invalid range");
  EXPECT_DEATH(list.set(-1, "y"), "CStrList::set - invalid index");
  EXPECT_DEATH(list.swap(0, 3), "CStrList::swap - invalid indices");
  list.add("y");
  // The last index is inclusive, so with two entries 2 is already one too far.
  EXPECT_DEATH(list.sortRange(0, 2), "CStrList::sort - invalid range!");
  EXPECT_DEATH(list.get(2), "invalid index");
}

}  // namespace
