// The level-up choice and the upgrade overview over the sample disc's movies: the next
// upgrade of each path is its first locked one, the focus skips complete paths and never
// searches for ever, a confirmed choice unlocks exactly one upgrade (the health ones heal
// the hero to his maximum) and resumes the game; the overview's grid, its descriptions and
// its way back to the pause screen.
#include "game/hero/Harvik.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/screens/PauseScreen.h"
#include "game/ui/menus/screens/UpgradeOverviewScreen.h"
#include "game/ui/menus/screens/UpgradeScreen.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

#include <initializer_list>

namespace {

// Places a hero of its own in gHeroList[0], so the healing done by an upgrade can be read from
// m_oHero, and offers helpers that write the unlock flags directly.
class CUpgradeScreenTest : public CFrontEndScreenTest {
 protected:
  void SetUp() override {
    CFrontEndScreenTest::SetUp();
    m_poPreviousHero = gHeroList[0];
    gHeroList[0] = &m_oHero;
  }
  // The list must let go of m_oHero before the fixture that owns it is destroyed.
  void TearDown() override {
    gHeroList[0] = m_poPreviousHero;
    CFrontEndScreenTest::TearDown();
  }
  // Sets the flags without going through the screen, so no dialog is involved and the hero's
  // health is not touched.
  static void unlock(std::initializer_list<int> upgrades) {
    for (int upgrade : upgrades) gPersistentData->m_abUpgradeUnlocked[upgrade] = 1;
  }
  // The paths differ in length and the shorter rows are filled with negative entries. Those are
  // skipped, as they would index below the start of the flags.
  static void unlockPath(int path) {
    for (int32_t upgrade : CPersistentData::m_aeUpgradePaths[path])
      if (upgrade >= 0) gPersistentData->m_abUpgradeUnlocked[upgrade] = 1;
  }
  static int unlockedCount() {
    int count = 0;
    for (uint8_t flag : gPersistentData->m_abUpgradeUnlocked) count += flag != 0;
    return count;
  }
  // The level-up screen over the level, as the hero's level-up opens it.
  UpgradeScreen* openUpgrades() {
    releaseMovies();
    if (!open(UpgradeScreen::kScreenType)) return nullptr;
    return dynamic_cast<UpgradeScreen*>(top());
  }
  // Frames of a movie clip count from 1, so the results compare directly with the icon constants
  // below.
  static int frame(const GFxValue& clip) {
    GFxValue value;
    clip.GetMember("_currentframe", &value);
    return static_cast<int>(value.GetNumber());
  }
  // One frame sees the button as just pressed, and the release then clears the edge and the latch,
  // so two calls in a row give two separate presses.
  void pressOnce(int button) {
    press(button);
    step();
    releasePad();
  }

  CHarvik m_oHero;
  CActor* m_poPreviousHero = nullptr;
};

// The icons' frames in the movie: 1 focused, 2 off, 3 disabled.
const int kIconHover = 1, kIconOff = 2, kIconDisabled = 3;

TEST_F(CUpgradeScreenTest, EachPathOffersItsFirstLockedUpgrade) {
  const struct {
    const char* szLabel;
    // A plain function pointer is enough because the lambdas capture nothing. They can call unlock
    // and unlockPath without an object since both are static.
    void (*fnSetup)();
    // The upgrade offered on each path, or -1 for a complete one. In the row held out of order,
    // path 0 runs 0, 6 and on, so 6 is offered although 2 is held; path 2 runs 12, 13, 14, so 14
    // is offered although 15 is held.
    int anExpected[3];
    int nSelected;
  } cases[] = {
      {"nothing held", [] {}, {0, 7, 12}, 0},
      {"the first of path 0 held", [] { unlock({0}); }, {6, 7, 12}, 0},
      {"held out of order", [] { unlock({0, 2, 12, 13, 15}); }, {6, 7, 14}, 0},
      {"paths 0 and 2 complete", [] { unlockPath(0); unlockPath(2); }, {-1, 7, -1}, 1},
      {"the short path complete", [] { unlockPath(1); }, {0, -1, 12}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLabel);
    resetProgress();
    // Runs after the reset and before the opening: the choices are read from the open screen, and
    // they follow from the flags set here.
    c.fnSetup();
    UpgradeScreen* screen = openUpgrades();
    ASSERT_NE(screen, nullptr);
    for (int path = 0; path < 3; ++path) {
      EXPECT_EQ(screen->m_anPathUpgrade[path], c.anExpected[path]) << path;
      EXPECT_EQ(UpgradeScreen::nNextUpgradeOnPath(path), c.anExpected[path]) << path;
      EXPECT_EQ(screen->m_aoElements[path].m_bHasUpgrade, c.anExpected[path] >= 0) << path;
      // A complete path is disabled whatever the focus. With paths 0 and 2 complete the expected
      // frames are 3, 1 and 3.
      const int expectedFrame =
          c.anExpected[path] < 0 ? kIconDisabled : (path == c.nSelected ? kIconHover : kIconOff);
      EXPECT_EQ(frame(screen->m_aoElements[path].m_oIcon), expectedFrame) << path;
    }
    EXPECT_EQ(screen->m_nSelectedPath, c.nSelected);
    char key[64];
    // The number in a description key is one above the upgrade's: upgrade 0 gives
    // $ui_upgrade_desc_1.
    UpgradeScreen::vDescriptionKey(key, sizeof key, c.anExpected[c.nSelected]);
    EXPECT_EQ(text(screen->m_oDescription), key);
    for (int path = 0; path < 3; ++path) {
      UpgradeScreen::vTitleKey(key, sizeof key, c.anExpected[path]);
      EXPECT_STREQ(screen->m_aoElements[path].m_szTitle, key) << path;
    }
    EXPECT_EQ(text(screen->m_oUpgradeHeader), "$ui_upgrade_header");
    EXPECT_EQ(text(screen->m_oSubheader), "$ui_upgrade_subheader");
    m_poMenus->exitMenuSystem();
  }
  // Path numbers outside 0 to 2 answer like a complete path and do not read past the table.
  EXPECT_EQ(UpgradeScreen::nNextUpgradeOnPath(3), -1);
  EXPECT_EQ(UpgradeScreen::nNextUpgradeOnPath(-1), -1);
}

TEST_F(CUpgradeScreenTest, LeftAndRightSkipCompletePathsAndStayWhenNoOtherRemains) {
  unlockPath(1);
  UpgradeScreen* screen = openUpgrades();
  ASSERT_NE(screen, nullptr);
  // The focus starts on path 0. Right passes over the complete path 1 to 2, then wraps to 0; left
  // wraps to 2, then passes over 1 back to 0.
  const struct {
    int nButton;
    int nExpected;
  } moves[] = {{kButtonDPadRight, 2}, {kButtonDPadRight, 0}, {kButtonDPadLeft, 2}, {kButtonDPadLeft, 0}};
  for (const auto& move : moves) {
    pressOnce(move.nButton);
    EXPECT_EQ(screen->m_nSelectedPath, move.nExpected);
    EXPECT_EQ(frame(screen->m_aoElements[move.nExpected].m_oIcon), kIconHover);
    EXPECT_EQ(frame(screen->m_aoElements[1].m_oIcon), kIconDisabled) << "the complete path is never focused";
  }
  EXPECT_EQ(text(screen->m_oDescription), "$ui_upgrade_desc_1");
  m_poMenus->exitMenuSystem();

  // One path left: the focus stays where it is.
  resetProgress();
  unlockPath(0);
  unlockPath(1);
  screen = openUpgrades();
  ASSERT_NE(screen, nullptr);
  for (int button : {kButtonDPadRight, kButtonDPadLeft}) {
    pressOnce(button);
    EXPECT_EQ(screen->m_nSelectedPath, 2);
  }
}

// Every upgrade held: nothing is focused, the moves find nothing (and end), and accept
// lets the game go on without a question.
TEST_F(CUpgradeScreenTest, WithEveryUpgradeHeldNothingIsOfferedAndAcceptLeaves) {
  // The three paths together cover all the upgrades, which the count against kUpgradeCount below
  // confirms.
  for (int path = 0; path < 3; ++path) unlockPath(path);
  UpgradeScreen* screen = openUpgrades();
  ASSERT_NE(screen, nullptr);
  // With no path to focus the selection is -1, so the moves and the accept below must cope with an
  // index that names no element.
  EXPECT_EQ(screen->m_nSelectedPath, -1);
  for (int button : {kButtonDPadRight, kButtonDPadLeft}) {
    pressOnce(button);
    EXPECT_EQ(screen->m_nSelectedPath, -1);
  }
  EXPECT_EQ(text(screen->m_oDescription), "");
  pressOnce(kButtonA);
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0) << "no question";
  EXPECT_EQ(unlockedCount(), CPersistentData::kUpgradeCount);
  // Frames from 11 on belong to the outro of the root clip. This screen keeps its state Active
  // while it leaves, so the frame is what shows the outro.
  EXPECT_GE(frame(screen->m_oRootClip), 11) << "the outro plays";
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_TRUE(m_poContainer->m_bActionPending);
  EXPECT_EQ(m_poContainer->m_nPendingAction, OrvantaScreenContainer::eMenuAction_Resume);
}

TEST_F(CUpgradeScreenTest, AConfirmedChoiceUnlocksOneUpgradeAndResumes) {
  UpgradeScreen* screen = openUpgrades();
  ASSERT_NE(screen, nullptr);
  // Moves the focus from path 0 to path 1, whose first locked upgrade is 7, the one checked after
  // the confirmation.
  pressOnce(kButtonDPadRight);
  pressOnce(kButtonA);
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, UpgradeScreen::kConfirmDialog);
  // Declining keeps the screen and unlocks nothing.
  EXPECT_TRUE(fire("dialog_result", 1.0));
  EXPECT_EQ(unlockedCount(), 0);
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Active);
  EXPECT_LT(frame(screen->m_oRootClip), 11);
  EXPECT_FALSE(m_poContainer->m_bActionPending);

  pressOnce(kButtonA);
  EXPECT_TRUE(fire("dialog_result", 0.0));
  EXPECT_TRUE(gPersistentData->m_abUpgradeUnlocked[7]);
  EXPECT_EQ(unlockedCount(), 1);
  // The same answer sent again would find the next locked upgrade of the path if the screen still
  // took choices; the count must stay at one.
  EXPECT_TRUE(fire("dialog_result", 0.0));
  EXPECT_EQ(unlockedCount(), 1) << "a second answer takes nothing more";
  EXPECT_GE(frame(screen->m_oRootClip), 11) << "the outro plays";
  EXPECT_TRUE(fire("dialog_closed"));
  pressOnce(kButtonA);
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0) << "accept on the leaving screen asks nothing more";
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Active) << "the state stays";
  // Neither the answer nor the closing of the dialog resumes the game. The request reaches the
  // container at the end of the outro, with set_screen_state.
  EXPECT_FALSE(m_poContainer->m_bActionPending);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_TRUE(m_poContainer->m_bActionPending);
  EXPECT_EQ(m_poContainer->m_nPendingAction, OrvantaScreenContainer::eMenuAction_Resume);
}

// The hero starts at 10 of 150. Upgrade 12 leaves him at 10. Upgrade 16 raises the maximum by 75
// and heals him to 225. With 16 held before, 17 adds another 75 and heals him to 300, so the heal
// has to use the maximum that counts the new upgrade.
TEST_F(CUpgradeScreenTest, OnlyTheHealthUpgradesHealTheHero) {
  const struct {
    int nHeldOnPath2;  // upgrades of path 2 held before, in order
    int nChosen;
    float fHealthAfter;
  } cases[] = {{0, 12, 10.0f}, {4, 16, 225.0f}, {5, 17, 300.0f}};  // each health upgrade adds half the base 150
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nChosen);
    resetProgress();
    // With paths 0 and 1 complete, path 2 is the only one left to focus, so no move is needed
    // before the answer.
    unlockPath(0);
    unlockPath(1);
    for (int i = 0; i < c.nHeldOnPath2; ++i) unlock({CPersistentData::m_aeUpgradePaths[2][i]});
    // The hero is a member shared by the rows, so the health healed by the row before is set back.
    m_oHero.m_fHealthMax = 150.0f;
    m_oHero.m_fHealth = 10.0f;
    UpgradeScreen* screen = openUpgrades();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->m_anPathUpgrade[2], c.nChosen);
    // The answer is fired without opening the question first: the screen takes the upgrade from
    // the focused path.
    EXPECT_TRUE(fire("dialog_result", 0.0));
    EXPECT_TRUE(gPersistentData->m_abUpgradeUnlocked[c.nChosen]);
    EXPECT_EQ(m_oHero.m_fHealth, c.fHealthAfter);
    m_poMenus->exitMenuSystem();
  }
}

class CUpgradeOverviewTest : public CUpgradeScreenTest {
 protected:
  // Goes through the pause screen's own item and not straight to the overview, so the pause screen
  // lies below as the parent. openFromPause also releases the kit objects before opening.
  UpgradeOverviewScreen* openOverview() {
    if (!openFromPause(PauseScreen::eAction_Upgrades)) return nullptr;
    return dynamic_cast<UpgradeOverviewScreen*>(top());
  }
  // Reads a property as the movie's tile list holds it, not from the screen's own tiles. Booleans
  // come back as "true" or "false", so locks and categories can be compared as strings; "?" marks
  // a value of another type.
  std::string property(const UpgradeOverviewScreen& screen, int tile, const char* name) {
    GFxValue properties, entry, value;
    screen.m_oTileList.GetMember("m_aoItemProperties", &properties);
    properties.GetElement(static_cast<unsigned>(tile), &entry);
    entry.GetMember(name, &value);
    return value.IsBool() ? (value.GetBool() ? "true" : "false") : (value.IsString() ? value.GetString() : "?");
  }
};

TEST_F(CUpgradeOverviewTest, TheGridHoldsThePathsInRowsWithTheirLocks) {
  unlock({0, 12, 7});
  UpgradeOverviewScreen* screen = openOverview();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(text(screen->m_oHeaderLabel), "$ui_upoverview_header");
  const struct {
    // The grid has three rows of seven, so tile 7 starts the second row with upgrade 12 of path 2.
    // Path 1 has five upgrades, 7 to 11, and sits in the third row at tiles 15 to 19, with the
    // empty tiles 14 and 20 on either side.
    int nTile, nUpgrade;
    bool bLocked;
    const char* szCategory;
  } tiles[] = {{0, 0, false, "shield"}, {1, 6, true, "shield"}, {6, 1, true, "shield"},
               {7, 12, false, "combat"}, {13, 18, true, "combat"}, {14, -1, true, "zarn"},
               {15, 7, false, "zarn"},   {19, 11, true, "zarn"},   {20, -1, true, "zarn"}};
  for (const auto& t : tiles) {
    SCOPED_TRACE(t.nTile);
    EXPECT_EQ(screen->m_aoTiles[t.nTile].m_nUpgrade, t.nUpgrade);
    EXPECT_EQ(screen->m_aoTiles[t.nTile].m_bHasUpgrade, t.nUpgrade >= 0);
    // A tile without an upgrade counts as locked as well, so m_bLocked alone does not tell an
    // empty tile from a locked upgrade.
    EXPECT_EQ(screen->m_aoTiles[t.nTile].m_bLocked, t.bLocked);
    EXPECT_EQ(property(*screen, t.nTile, "locked"), t.bLocked ? "true" : "false");
    EXPECT_EQ(property(*screen, t.nTile, "upgrade"), t.szCategory);
  }
  GFxValue items;
  screen->m_oTileList.GetMember("m_aszListItems", &items);
  EXPECT_EQ(items.GetArraySize(), 21u);
  EXPECT_EQ(text(screen->m_oDescription), "$ui_upgrade_desc_1") << "tile 0 is held";
}

TEST_F(CUpgradeOverviewTest, MovingShowsEachTilesDescriptionAndEmptyTilesKeepTheLast) {
  unlock({12});
  UpgradeOverviewScreen* screen = openOverview();
  ASSERT_NE(screen, nullptr);
  // The order of the rows matters, since some expect what the row before left. Tile 7 holds the
  // unlocked 12 and shows description 13; the empty tile 14 keeps text and watermark. Tile 3 is
  // locked and shows description 0. Tile 16 changes the watermark to 3, and 21 and -1, outside the
  // grid, change nothing.
  const struct {
    double fTile;
    const char* szDescription;
    int nWatermark;  // frame: 1 shield, 2 combat, 3 zarn
  } moves[] = {{7, "$ui_upgrade_desc_13", 2},  {14, "$ui_upgrade_desc_13", 2}, {3, "$ui_upgrade_desc_0", 1},
               {20, "$ui_upgrade_desc_0", 1},  {16, "$ui_upgrade_desc_0", 3},  {21, "$ui_upgrade_desc_0", 3},
               {-1, "$ui_upgrade_desc_0", 3}};
  for (const auto& move : moves) {
    SCOPED_TRACE(move.fTile);
    EXPECT_TRUE(fire("list_item_changed", move.fTile));
    EXPECT_EQ(text(screen->m_oDescription), move.szDescription);
    EXPECT_EQ(frame(screen->m_oWatermark), move.nWatermark);
  }
}

TEST_F(CUpgradeOverviewTest, ThePauseScreensItemsOpenTheirScreensAndTakeThemBack) {
  for (int item : {int(PauseScreen::eAction_Upgrades), int(PauseScreen::eAction_MissionDetails)}) {
    SCOPED_TRACE(item);
    releaseMovies();
    ASSERT_TRUE(open(MenuWrapper::eMenuScreen_Pause));
    // This pointer stays good through the whole pass, because the pause screen remains as the
    // parent while its child is open.
    FlashScreenBase* pause = top();
    EXPECT_TRUE(fire("list_item_selected", double(item)));
    EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    ASSERT_TRUE(runUntilActive());
    ASSERT_NE(top(), pause);
    EXPECT_EQ(top()->eGetScreenType(), item == PauseScreen::eAction_Upgrades ? UpgradeOverviewScreen::kScreenType : 22);
    EXPECT_EQ(top()->m_poParentScreen, pause);
    // Unlike resume or quit, these items open a child screen and ask nothing of the container.
    EXPECT_FALSE(m_poContainer->m_bActionPending) << "the level stays paused";
    // Back returns to the pause screen.
    pressOnce(kButtonB);
    EXPECT_EQ(top()->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    // The child is gone from here on, so the checks go through the pause screen and top().
    EXPECT_EQ(pause->m_poChildScreen, nullptr) << "the child went";
    ASSERT_TRUE(runUntilActive());
    // The pointer comparison shows that the same pause screen came back and played to its active
    // state, not that a new one was opened.
    EXPECT_EQ(top(), pause);
    m_poMenus->exitMenuSystem();
  }
}

}  // namespace
