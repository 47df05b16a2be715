// The loading screen: the background by what loads, the hints the progress allows, and
// how the hint changes with time.
#include "core/math/MathUtil.h"
#include "game/ui/menus/screens/LoadingScreen.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

#include <cstring>

namespace {

// Opens the loading screen for a given level name and checks its background, its list of hints and
// the timed change of the hint. openLoading writes the name to gLevelToLoad before the menus open,
// while progress and dossiers come from gPersistentData and must also be set by then. The hint is
// drawn with the global gRandomNumber, which the fixture keeps and puts back after each test.
class CLoadingScreenTest : public CFrontEndScreenTest {
 protected:
  void TearDown() override {
    gRandomNumber = m_nRandom;
    CFrontEndScreenTest::TearDown();
  }
  LoadingScreen* openLoading(const char* level) {
    snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", level);
    if (!open(MenuWrapper::eMenuScreen_Loading)) return nullptr;
    return dynamic_cast<LoadingScreen*>(top());
  }
  std::string hint(const LoadingScreen& screen) { return text(screen.m_oHintText); }
  // Initialised when the fixture is constructed, before the test body can set a seed of its own.
  uint32_t m_nRandom = gRandomNumber;
};

TEST_F(CLoadingScreenTest, TheBackgroundFollowsWhatLoads) {
  // For a level the background goes by the current level's number, not by the name: Level9.lvl
  // with number 12 gets none. FrontEnd.lvl gets the default one although the number is 3, and has
  // no hints.
  const struct {
    const char* szLevel;
    int nCurrent;
    const char* szBackground;  // null: none
    int nHints;
  } cases[] = {
      {"FrontEnd.lvl", 3, "LoadingScreenBackgrounds\\Background_Default.swf", 0},
      {"Level4.lvl", 3, "LoadingScreenBackgrounds\\Background_Level4.swf", 30},
      {"level9boss.lvl", 9, "LoadingScreenBackgrounds\\Background_Level9Boss.swf", 30},
      {"Level9.lvl", 12, nullptr, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLevel);
    gPersistentData->m_eCurrentLevel = c.nCurrent;
    GFxHostClearRecords();
    LoadingScreen* loading = openLoading(c.szLevel);
    ASSERT_NE(loading, nullptr);
    const std::vector<std::string> loads = records("Background\")");
    std::vector<std::string> backgrounds;
    for (const std::string& line : loads)
      if (line.find("LoadingScreenBackgrounds") != std::string::npos) backgrounds.push_back(line);
    if (c.szBackground == nullptr) {
      EXPECT_TRUE(backgrounds.empty());
    } else {
      ASSERT_EQ(backgrounds.size(), 1u);
      const std::string expected = c.szBackground;
      // Only the file name after the last backslash is compared, so the way the record writes the
      // folder separator does not matter.
      EXPECT_NE(backgrounds[0].find(expected.substr(expected.rfind('\\') + 1)), std::string::npos) << backgrounds[0];
    }
    EXPECT_EQ(loading->m_nHintCount, c.nHints);
    EXPECT_EQ(hint(*loading).empty(), c.nHints == 0) << "a level shows its first hint once active";
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CLoadingScreenTest, EnemyHintsFollowTheDossiers) {
  // Three dossiers add five enemy hints to the 30 that a level has without them, hence 35. They
  // must be unlocked before the screen opens and builds its list.
  for (int dossier : {10, 13, 22}) gPersistentData->m_abDossierUnlocked[dossier] = 1;
  LoadingScreen* loading = openLoading("Level2.lvl");
  ASSERT_NE(loading, nullptr);
  ASSERT_EQ(loading->m_nHintCount, 35);
  EXPECT_STREQ(loading->m_aoHints[0].m_szKey, "$ui_hint_general_1");
  EXPECT_STREQ(loading->m_aoHints[17].m_szKey, "$ui_hint_upgrade_1");
  EXPECT_EQ(loading->m_aoHints[17].m_eCategory, LoadingScreen::eHint_Upgrade);
  const char* const enemies[] = {"$ui_hint_enemy_1", "$ui_hint_enemy_3", "$ui_hint_enemy_4", "$ui_hint_enemy_6",
                                 "$ui_hint_enemy_7"};
  // The enemy hints come after the other 30, from index 30 on, in rising order with the locked
  // numbers 2 and 5 left out.
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(loading->m_aoHints[30 + i].m_szKey, enemies[i]);
    EXPECT_EQ(loading->m_aoHints[30 + i].m_eCategory, LoadingScreen::eHint_Enemy);
  }
}

TEST_F(CLoadingScreenTest, TheSeededDrawPicksTheHintAndALongFrameChangesItOnce) {
  LoadingScreen* loading = openLoading("Level1.lvl");
  ASSERT_NE(loading, nullptr);
  ASSERT_EQ(loading->m_nHintCount, 30);
  EXPECT_FLOAT_EQ(loading->m_fHintTimer, LoadingScreen::kHintSeconds);
  // The next draw of the seed 1: (1 * 1103515245 + 12345) mod 2^31 = 1103527590, and
  // 1103527590 mod 30 = 0: the first general hint.
  gRandomNumber = 1;
  loading->vHandleInput(8.0f);
  EXPECT_EQ(gRandomNumber, 1103527590u) << "one draw for a frame longer than the hint's time";
  EXPECT_EQ(hint(*loading), "$ui_hint_general_1");
  // The timer starts again at its full length; the part of the 8 seconds beyond it is not carried
  // over.
  EXPECT_FLOAT_EQ(loading->m_fHintTimer, LoadingScreen::kHintSeconds);
  loading->vHandleInput(7.0f);
  EXPECT_EQ(gRandomNumber, 1103527590u) << "no draw before the time is up";
}

}  // namespace
