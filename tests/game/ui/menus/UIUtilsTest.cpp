// The menus' shared utilities: clock texts, and the level files that the level list
// names and the disc holds.
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "game/ui/menus/UIUtils.h"
#include "tools/LevelListWriter.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UIUtilsTest, TimeTexts) {
  const struct {
    // Each row gives the seconds, the flags in the order of the call below, and the text expected.
    // A unit switched off at the top is carried by the next one shown: 400000 s without days is
    // 111 h 06 min 40 s. One switched off at the bottom is dropped, not rounded: 3725 s gives
    // "01:02".
    unsigned nSeconds;
    // bHide drops leading units that are zero, but not a zero after a shown unit: 3605 s keeps its
    // "00" minutes, and 0 s leaves an empty text.
    bool bHide, bDays, bHours, bMinutes, bSeconds;
    const char* szText;
  } cases[] = {
      {0, false, false, true, true, true, "00:00:00"},
      {3725, false, false, true, true, true, "01:02:05"},
      {400000, false, false, true, true, true, "111:06:40"},
      {90061, false, true, true, true, true, "01:01:01:01"},
      {65, true, false, true, true, true, "01:05"},
      {3605, true, false, true, true, true, "01:00:05"},
      {0, true, true, true, true, true, ""},
      {3725, false, false, true, true, false, "01:02"},
      {125, false, false, false, false, true, "125"},
      {4294967295u, false, true, true, true, true, "49710:06:28:15"},
      {4294967295u, false, false, false, false, true, "4294967295"},
      {59, false, true, false, false, true, "00:59"},
  };
  for (const auto& c : cases) {
    // The extra byte holds the terminator.
    char text[kTimeStringMaxLength + 1];
    vConvertSecondsToTimeString(c.nSeconds, text, c.bHide, c.bDays, c.bHours, c.bMinutes, c.bSeconds);
    EXPECT_STREQ(text, c.szText) << c.nSeconds;
  }
}

// A development disc: levels lie loose on it.
class CBuiltLevelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flag is a global, so its value is kept here for TearDown to put back for later tests.
    m_bUsePods = gUsePods;
    gUsePods = false;
  }
  void TearDown() override { gUsePods = m_bUsePods; }
  std::vector<std::string> built() {
    CStrList levels;
    getBuiltLevels(levels);
    std::vector<std::string> names;
    // The names are copied into strings of their own, as the list goes away on return.
    for (int i = 0; i < levels.getCount(); ++i) names.push_back(levels.get(i));
    return names;
  }
  CTempDisc m_oDisc;
  bool m_bUsePods = true;
};

TEST_F(CBuiltLevelsTest, WithoutTheListNoLevelIsBuilt) {
  m_oDisc.write("world/Level1.lvl", "x");
  EXPECT_TRUE(built().empty());
}

// Case matters to the order: by plain bytes "Level9Boss.lvl" would come before "level2.lvl", since
// 'L' sorts below 'l'. The blank entries and the missing file leave no name behind.
TEST_F(CBuiltLevelsTest, OnlyNamesTheDiscHoldsSortedIgnoringCase) {
  for (const char* level : {"level2.lvl", "Level1.lvl", "Level9Boss.lvl"}) m_oDisc.write(std::string("world/") + level, "x");
  m_oDisc.write("world/level_list.txt",
                writeLevelList({"Level9Boss.lvl", "", "level2.lvl", "Missing.lvl", "", "Level1.lvl"}, "\r\n"));
  EXPECT_EQ(built(), (std::vector<std::string>{"Level1.lvl", "level2.lvl", "Level9Boss.lvl"}));
}

TEST_F(CBuiltLevelsTest, NamesTooLongForTheFileLookupAreLeftOut) {
  // "world\" and 249 characters fill the lookup's 256 bytes with its terminator.
  const std::string fits(245, 'a');
  // With ".lvl" this is 254 characters, and 260 with the folder, past the 255 that fit.
  const std::string cut(250, 'b');
  const std::string huge(2000, 'c');
  m_oDisc.write("world/" + fits + ".lvl", "x");
  m_oDisc.write("world/level_list.txt", writeLevelList({cut + ".lvl", fits + ".lvl", huge, "Level1.lvl"}));
  m_oDisc.write("world/Level1.lvl", "x");
  EXPECT_EQ(built(), (std::vector<std::string>{fits + ".lvl", "Level1.lvl"}));
}

TEST_F(CBuiltLevelsTest, ARetailDiscKeepsOnlyLevelsInItsArchives) {
  m_oDisc.write("world/Level1.lvl", "x");
  m_oDisc.write("world/level_list.txt", writeLevelList({"Level1.lvl"}));
  // Found while loose files count, so the empty result below comes from the flag alone.
  EXPECT_EQ(built(), (std::vector<std::string>{"Level1.lvl"}));
  gUsePods = true;
  EXPECT_TRUE(built().empty()) << "a level found only loose on a disc that reads archives";
}

}  // namespace
