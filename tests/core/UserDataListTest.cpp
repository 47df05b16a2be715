#include "core/UserDataList.h"

#include "io/MemoryStream.h"
#include "tools/UserDataWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

bool load(CUserDataList& list, const Bytes& bytes) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  return list.loadBinary(stream);
}

Bytes sampleFile() {
  return writeUserData({userDataFloat("Radius", 2.5f), userDataFloat("minus", -2.5f), userDataText("digits", "12"),
                        userDataText("word", "abc"), userDataInt("seven", 7), userDataInt("RADIUS", 99),
                        SUserDataWriterItem{"odd", 9, "", 0, 0.0f}});
}

}  // namespace

TEST(UserDataListTest, LooksUpByCaseBlindHashAndConverts) {
  CUserDataList list;
  ASSERT_TRUE(load(list, sampleFile()));
  ASSERT_EQ(list.n(), 7);
  int value = -1;
  float number = -1.0f;
  // Names that differ only in case share a hash: the first item wins.
  EXPECT_TRUE(list.getInt("radius", &value));
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(list.getInt("MINUS", &value));
  EXPECT_EQ(value, -2);
  EXPECT_TRUE(list.getInt("digits", &value));
  EXPECT_EQ(value, 12);
  value = 5;
  EXPECT_FALSE(list.getInt("word", &value));
  EXPECT_FALSE(list.getInt("missing", &value));
  EXPECT_FALSE(list.getInt("odd", &value));
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(list.getFloat("seven", &number));
  EXPECT_EQ(number, 7.0f);
  EXPECT_TRUE(list.getFloat("digits", &number));
  EXPECT_EQ(number, 12.0f);
  EXPECT_STREQ(list.getString("word"), "abc");
  EXPECT_EQ(list.getString("seven"), nullptr);
  EXPECT_EQ(list.getString("missing"), nullptr);
  EXPECT_STREQ(list[0].getAsString(), "2.5");
  EXPECT_STREQ(list[4].getAsString(), "7");
  EXPECT_STREQ(list[3].getAsString(), "abc");
  EXPECT_STREQ(list[6].getAsString(), "");
}

// A float that rounds outside the int range (or is not a number) has no int value: the
// conversion would be undefined, and asset files are outside data.
TEST(UserDataListTest, FloatsBeyondTheIntRangeGiveNoInt) {
  const struct {
    float fValue;
    bool bConverts;
    int nExpected;
  } kCases[] = {
      {2147483520.0f, true, 2147483520},  // the largest float below 2^31
      {-2147483648.0f, true, INT32_MIN},
      {2147483648.0f, false, 0},
      {-2147483904.0f, false, 0},  // the next float below -2^31
      {-9.9e9f, false, 0},
      {3.0e38f, false, 0},
      {std::numeric_limits<float>::infinity(), false, 0},
      {-std::numeric_limits<float>::infinity(), false, 0},
      {std::numeric_limits<float>::quiet_NaN(), false, 0},
  };
  for (const auto& c : kCases) {
    CUserDataList list;
    ASSERT_TRUE(load(list, writeUserData({userDataFloat("f", c.fValue)})));
    int value = 77;
    EXPECT_EQ(list.getInt("f", &value), c.bConverts) << c.fValue;
    EXPECT_EQ(value, c.bConverts ? c.nExpected : 77) << c.fValue;
  }
}

TEST(UserDataListTest, TextValuesArePaddedToFourBytes) {
  // 8 bytes of head, then hash, type and the text with its zero and padding.
  EXPECT_EQ(writeUserData({userDataText("a", "abc")}).size(), 8u + 8u + 4u);
  EXPECT_EQ(writeUserData({userDataText("a", "abcd")}).size(), 8u + 8u + 8u);
  CUserDataList list;
  ASSERT_TRUE(load(list, writeUserData({userDataText("a", "abcd"), userDataInt("b", 4)})));
  EXPECT_STREQ(list.getString("a"), "abcd");
  int value = 0;
  EXPECT_TRUE(list.getInt("b", &value));
  EXPECT_EQ(value, 4);
}

TEST(UserDataListTest, EmptyFileLeavesNoArrayAndLoadingReplacesTheList) {
  CUserDataList list;
  ASSERT_TRUE(load(list, sampleFile()));
  ASSERT_TRUE(load(list, writeUserData({})));
  EXPECT_EQ(list.n(), 0);
  EXPECT_EQ(list.getString("word"), nullptr);
}

TEST(UserDataListTest, ResizingResetsDroppedAndNewItems) {
  CUserDataList list;
  list.n(2);
  list[1].m_nNameHash = 5;
  list[1].setString("text");
  list.n(1);
  list.n(3);
  EXPECT_EQ(list[1].m_nNameHash, 0u);
  EXPECT_EQ(list[1].m_nType, kUserDataInt);
  EXPECT_EQ(list[2].m_nValue, 0);
  list.n(0);
  EXPECT_EQ(list.n(), 0);
}

TEST(UserDataListTest, AssignmentCopiesTextAndKeepsSelf) {
  CUserDataItem a, b;
  a.m_nNameHash = 11;
  a.setString("hello");
  b = a;
  EXPECT_EQ(b.m_nNameHash, 11u);
  ASSERT_EQ(b.m_nType, kUserDataText);
  EXPECT_NE(b.m_szText, a.m_szText);
  EXPECT_STREQ(b.m_szText, "hello");
  const CUserDataItem& sameB = b;
  b = sameB;
  EXPECT_STREQ(b.m_szText, "hello");
  CUserDataItem number;
  number.setFloat(1.5f);
  b = number;
  EXPECT_EQ(b.m_nType, kUserDataFloat);
  EXPECT_EQ(b.m_fValue, 1.5f);
  CUserDataItem other;
  other.m_nType = 7;
  other.m_nNameHash = 3;
  b = other;
  EXPECT_EQ(b.m_nNameHash, 3u);
  EXPECT_EQ(b.m_nType, kUserDataFloat);
}

// Counts and item fields are checked against the bytes that are really there: every cut
// of a valid file, and counts far beyond it, load nothing.
TEST(UserDataListTest, CutFilesAndOversizedCountsLoadNothing) {
  Bytes file = sampleFile();
  for (size_t cut = 4; cut < file.size(); ++cut) {
    CUserDataList list;
    Bytes part(file.begin(), file.begin() + cut);
    EXPECT_FALSE(load(list, part)) << "cut at " << cut;
    EXPECT_EQ(list.n(), 0);
  }
  for (uint32_t count : {8u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    Bytes bad = file;
    for (int i = 0; i < 4; ++i) bad[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    CUserDataList list;
    EXPECT_FALSE(load(list, bad)) << count;
    EXPECT_EQ(list.n(), 0);
  }
}

TEST(UserDataListDeathTest, BadVersionIsFatal) {
  Bytes file = sampleFile();
  file[0] = 2;
  CUserDataList list;
  EXPECT_EXIT(load(list, file), ::testing::ExitedWithCode(1), "Msg: CUserDataList - Bad file version");
  EXPECT_EXIT(load(list, Bytes{1, 0}), ::testing::ExitedWithCode(1), "Msg: CUserDataList - Bad file version");
}
