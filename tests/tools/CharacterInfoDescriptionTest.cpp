// The readable character info as the writer reads it: variants with their parts, material
// swaps and rules, and every line it cannot read refused.
#include "tools/CharacterInfoWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The reader takes a path, so each test goes through a real file in the temporary directory. The
// process id in its name keeps test processes running side by side from overwriting each other's
// text.
class CharacterInfoDescription : public testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(m_path); }
  bool read(const std::string& text, SCharacterInfoDesc& info) {
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the reader opens it. Opening also truncates, so a second call in one test leaves
    // nothing of the first.
    std::ofstream(m_path) << text;
    return readCharacterInfoDescription(m_path, info);
  }
  std::filesystem::path m_path =
      std::filesystem::temp_directory_path() / ("character-info-" + std::to_string(::getpid()) + ".cib.txt");
};

// Grouping goes by order alone, with no closing word: a part, material or rule belongs to the
// latest variant line above it. The second variant names the same model as the first, yet its swap
// and rule must not reach the first.
TEST_F(CharacterInfoDescription, EachVariantTakesThePartsMaterialsAndRulesThatFollowIt) {
  SCharacterInfoDesc info;
  ASSERT_TRUE(read("# a robot\n"
                   "name robot\n"
                   "variant standard robot.bfm\n"
                   "part body shown\n"
                   "part lid hidden\n"
                   "variant flashed robot.bfm\n"
                   "part body shown\n"
                   "material robot_hot robot  # the hot skin over the plain one\n"
                   "rule 2 -1 0,1\n",
                   info));
  EXPECT_EQ(info.name, "robot");
  ASSERT_EQ(info.variants.size(), 2u);
  EXPECT_EQ(info.variants[0].name, "standard");
  EXPECT_EQ(info.variants[0].modelName, "robot.bfm");
  ASSERT_EQ(info.variants[0].parts.size(), 2u);
  // Shown adds 2 to the 1 that both parts carry.
  EXPECT_EQ(info.variants[0].parts[0].flags, 3u) << "defined and shown";
  EXPECT_EQ(info.variants[0].parts[1].flags, 1u) << "defined, hidden";
  EXPECT_TRUE(info.variants[0].materials.empty());
  ASSERT_EQ(info.variants[1].materials.size(), 1u);
  // The new material comes first on the line and the one it replaces second.
  EXPECT_EQ(info.variants[1].materials[0].material, "robot_hot");
  EXPECT_EQ(info.variants[1].materials[0].replaces, "robot");
  ASSERT_EQ(info.variants[1].rules.size(), 1u);
  EXPECT_EQ(info.variants[1].rules[0].kind, 2);
  EXPECT_EQ(info.variants[1].rules[0].referencePart, -1);
  // The comma list is a single word that splits into two part numbers.
  EXPECT_EQ(info.variants[1].rules[0].parts, (std::vector<int16_t>{0, 1}));
}

TEST_F(CharacterInfoDescription, ALineItCannotReadFailsTheWholeFile) {
  const struct {
    const char* szCase;
    const char* szText;
  } cases[] = {
      {"a part before any variant", "name x\npart body shown\n"},
      {"a material before any variant", "name x\nmaterial a b\n"},
      {"a material without the one it replaces", "variant v m.bfm\nmaterial a\n"},
      {"a part neither shown nor hidden", "variant v m.bfm\npart body half\n"},
      {"a variant without its model", "variant v\n"},
      {"an unknown keyword", "variant v m.bfm\ncolour red\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // A fresh description for each case, so that a variant read earlier cannot make a stray part
    // or material line acceptable.
    SCharacterInfoDesc info;
    EXPECT_FALSE(read(c.szText, info));
  }
  SCharacterInfoDesc info;
  // Calls the reader directly, because read() would create the file first.
  EXPECT_FALSE(readCharacterInfoDescription(m_path.string() + ".missing", info)) << "no such file";
}

}  // namespace
