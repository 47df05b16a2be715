// The level select: which levels can be chosen, when starting one asks first, what the
// shown level's counters read, and the movie's transitions.
#include "framework/GameBase.h"
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/screens/LevelSelectScreen.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

namespace {

// Drives the level select through the movie's callbacks and reads the result from the screen's own
// fields and texts. The fixture writes a level list and five level files to the disc, and a test
// then puts progress in gPersistentData before openSelect, because the availability flags and the
// shown level are checked right after opening. From there fire passes a list event, a dialog
// answer or the end of a transition to the screen. A choice leads to the outro either directly or
// through the confirm dialog. TearDown gives back the global pod flag that SetUp changed.
class CLevelSelectScreenTest : public CFrontEndScreenTest {
 protected:
  void SetUp() override {
    CFrontEndScreenTest::SetUp();
    // A development disc: the levels lie loose on it.
    m_bUsePods = gUsePods;
    gUsePods = false;
    // Index n of the screen's table stands for Level n+1, and index 9 for the boss file. The list
    // leaves out Level4 to Level8, so indexes 3 to 7 can never become available in these tests,
    // whatever the progress says.
    m_oDisc.write("world/level_list.txt", "Level1.lvl\nLevel2.lvl\nLevel3.lvl\nLevel9.lvl\nLevel9Boss.lvl\n");
    for (const char* level : {"Level1.lvl", "Level2.lvl", "Level3.lvl", "Level9.lvl", "Level9Boss.lvl"})
      m_oDisc.write(std::string("world/") + level, "Version = 19\n");
  }
  void TearDown() override {
    gUsePods = m_bUsePods;
    CFrontEndScreenTest::TearDown();
  }
  // Gives null both when the menus fail to open and when another screen is on top, so a caller has
  // to assert the pointer before it uses it.
  LevelSelectScreen* openSelect() {
    if (!open(LevelSelectScreen::kScreenType)) return nullptr;
    return dynamic_cast<LevelSelectScreen*>(top());
  }
  // Copies the flags in table order, so that one comparison covers the whole table and a failure
  // prints every entry.
  static std::vector<bool> available(const LevelSelectScreen& select) {
    std::vector<bool> levels;
    for (const auto& level : select.m_aoLevels) levels.push_back(level.m_bAvailable);
    return levels;
  }
  bool m_bUsePods = true;
};

TEST_F(CLevelSelectScreenTest, ANewSlotOffersOnlyTheFirstLevelAndStartsItAtOnce) {
  LevelSelectScreen* select = openSelect();
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(available(*select), (std::vector<bool>{true, false, false, false, false, false, false, false, false, false}));
  EXPECT_EQ(select->m_nDisplayedLevel, 0);
  {
    // The movie's values go before the kit is rebuilt for the level.
    GFxValue items, selected;
    ASSERT_TRUE(select->m_oList.GetMember("m_aszListItems", &items));
    // The movie gets nine items although the table has ten entries: the boss file at index 9 has
    // no item of its own.
    EXPECT_EQ(items.GetArraySize(), 9u);
    GFxValue first, second;
    items.GetElement(0, &first);
    items.GetElement(1, &second);
    EXPECT_STREQ(first.GetString(), "$ui_level_name_0");
    // An item that is not available shows this placeholder key in place of its level name.
    EXPECT_STREQ(second.GetString(), "$ui_cd_character_name_0");
    ASSERT_TRUE(select->m_oList.GetMember("selectedIndex", &selected));
    EXPECT_EQ(selected.GetNumber(), 0.0);
  }

  EXPECT_TRUE(fire("list_item_selected", 1.0));
  // fire returns true here too, so its result does not tell whether the choice was taken; the
  // screen state does.
  EXPECT_EQ(select->m_eScreenState, FlashScreenBase::eScreenState_Active) << "a level not available does nothing";
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0) << "no question";
  EXPECT_EQ(select->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
  // Set by hand after the choice, so that the 0 expected below can only come from the end of the
  // outro.
  gActiveSlot.m_bHasState = 1;
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_STREQ(gLevelToLoad, "Level1.lvl");
  EXPECT_EQ(gActiveSlot.m_bHasState, 0) << "the level starts from its beginning";
  EXPECT_EQ(stepIntoLevel(), OrvantaScreenContainer::eMenuAction_LoadLevel);
}

TEST_F(CLevelSelectScreenTest, ACurrentLevelOfNineShowsLevelEight) {
  // 9 is the boss file's index, which has no list item, so the screen falls back to item 8, the
  // level the boss belongs to.
  gPersistentData->m_eCurrentLevel = 9;
  gPersistentData->m_eMaxLevelCompleted = 7;
  LevelSelectScreen* select = openSelect();
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->m_nDisplayedLevel, 8);
  // Levels 0 to 8 are unlocked; only those the list names and the disc holds can be chosen.
  EXPECT_EQ(available(*select), (std::vector<bool>{true, true, true, false, false, false, false, false, true, false}));
}

TEST_F(CLevelSelectScreenTest, StartingAnotherOrACompletedLevelAsksFirst) {
  // Three things make the screen ask. In the second row two of them hold at once, since level 0 is
  // completed and also not the current one; the third row has only the difference from the current
  // level, and the last only the saved state.
  const struct {
    int nCurrent, nCompleted, nChosen;
    bool bHasState, bAsks;
  } cases[] = {
      {1, 0, 1, false, false},  // the current level, not completed: at once
      {1, 0, 0, false, true},   // a completed level
      {2, 0, 1, false, true},   // not the current level
      {1, 0, 1, true, true},    // a saved state would be thrown away
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "chosen " << c.nChosen);
    gPersistentData->m_eCurrentLevel = c.nCurrent;
    gPersistentData->m_eMaxLevelCompleted = c.nCompleted;
    gActiveSlot.m_bHasState = c.bHasState;
    // Opened anew for each row, after the progress is set; the exit at the end of the loop makes
    // that possible.
    LevelSelectScreen* select = openSelect();
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(fire("list_item_selected", c.nChosen));
    EXPECT_EQ(FlashDialog::m_eCurrentDialog, c.bAsks ? LevelSelectScreen::kConfirmDialog : 0);
    if (c.bAsks) {
      // Result 1 is the answer no and 0 the answer yes. The closing of the dialog is reported
      // separately after either of them.
      EXPECT_TRUE(fire("dialog_result", 1.0));
      EXPECT_TRUE(fire("dialog_closed"));
      GFxValue animating;
      ASSERT_TRUE(select->m_oList.GetMember("animating", &animating));
      EXPECT_FALSE(animating.GetBool()) << "the answer no gives the list back";
      EXPECT_EQ(select->m_eScreenState, FlashScreenBase::eScreenState_Active);
      // The same item is chosen again to show that a refusal leaves it selectable and that the yes
      // then starts the outro.
      EXPECT_TRUE(fire("list_item_selected", c.nChosen));
      EXPECT_TRUE(fire("dialog_result", 0.0));
      EXPECT_TRUE(fire("dialog_closed"));
    }
    // Both paths end here: rows that do not ask arrive straight from the choice, the others after
    // the yes.
    EXPECT_EQ(select->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CLevelSelectScreenTest, TheCountersOfTheShownLevel) {
  CPersistentData& data = *gPersistentData;
  data.m_eCurrentLevel = 8;
  data.m_eMaxLevelCompleted = 9;
  // The half second is not shown: 3600.5 reads 01:00:00. Were the -1 of index 9 added, the sum
  // would be 3599.5 and the text would fall below the hour.
  data.m_afBestTime[8] = 3600.5f;
  data.m_afBestTime[9] = -1.0f;  // no time: adds nothing
  // The combo is the larger of the two files, max(12, 40) = 40, not their sum.
  data.m_anTopCombo[8] = 12;
  data.m_anTopCombo[9] = 40;
  data.m_aabPOWRescued[8][1] = 1;
  // Ids 0 and 9 are the first and the last of the ten, so the count of 2 shows that both ends are
  // included.
  data.m_aanBombDestroyed[8][0] = data.m_aanBombDestroyed[8][9] = 1;
  data.m_aanChallengeComplete[8][3] = 1;
  // Level 0 gets a challenge and a relic on purpose: its counters must still read 0/0 further
  // down.
  data.m_aanChallengeComplete[0][0] = 1;
  data.m_abRelicCollected[0] = 1;
  LevelSelectScreen* select = openSelect();
  ASSERT_NE(select, nullptr);
  // The number shown is the index plus one, so index 8 reads 9.
  EXPECT_EQ(text(select->m_oLevelNumber), std::string(getLocalizedString("levelselect_Level")) + " 9");
  EXPECT_EQ(text(select->m_oLevelName), "$ui_level_name_8");
  EXPECT_EQ(text(select->m_aoDataCounters[0]), "40");
  EXPECT_EQ(text(select->m_aoDataCounters[1]), "01:00:00");
  EXPECT_EQ(text(select->m_aoDataCounters[2]), "1/4");
  EXPECT_EQ(text(select->m_aoCollectibleCounters[0]), "1 / 3");
  EXPECT_EQ(text(select->m_aoCollectibleCounters[1]), "2 / 10");
  EXPECT_EQ(text(select->m_aoCollectibleCounters[2]), "0/1");
  // Now index 9 has a time as well. The first level must still read zero, as the boss file's time
  // belongs to the last level only.
  data.m_afBestTime[9] = 1.0f;
  EXPECT_TRUE(fire("list_item_changed", 0.0));
  EXPECT_EQ(text(select->m_aoDataCounters[2]), "0/0") << "the first level has no challenges";
  EXPECT_EQ(text(select->m_aoCollectibleCounters[2]), "0/0") << "nor a relic";
  EXPECT_EQ(text(select->m_aoDataCounters[1]), "00:00:00") << "no time of its own";
}

TEST_F(CLevelSelectScreenTest, ALevelNotYetOpenShowsNoData) {
  gPersistentData->m_eCurrentLevel = 0;
  LevelSelectScreen* select = openSelect();
  ASSERT_NE(select, nullptr);
  EXPECT_TRUE(fire("list_item_changed", 5.0));
  EXPECT_EQ(text(select->m_oLevelName), "$ui_cd_character_name_0");
  for (int i = 0; i < LevelSelectScreen::kCounterCount; ++i) {
    EXPECT_EQ(text(select->m_aoDataCounters[i]), "$levelselect_invalidData");
    EXPECT_EQ(text(select->m_aoCollectibleCounters[i]), "$levelselect_invalidData");
  }
  // Level 0 can be chosen but is not completed: its time is invalid while its combo already reads
  // as a plain 0.
  EXPECT_TRUE(fire("list_item_changed", 0.0));
  EXPECT_EQ(text(select->m_aoDataCounters[1]), "$levelselect_invalidData") << "open, not completed: no time";
  EXPECT_EQ(text(select->m_aoDataCounters[0]), "0");
}

TEST_F(CLevelSelectScreenTest, TransitionsFollowTheUnsignedOrder) {
  LevelSelectScreen* select = openSelect();
  ASSERT_NE(select, nullptr);
  GFxHostClearRecords();
  EXPECT_TRUE(fire("list_item_changed", 2.0));
  EXPECT_EQ(records("transitionNext").size(), 2u) << "the container and the background";
  // Compared as unsigned 32-bit numbers, -1 is 4294967295 and so greater than 3, which makes the
  // move to item 3 a step back. A signed comparison would play transitionNext.
  select->m_nDisplayedLevel = -1;
  GFxHostClearRecords();
  EXPECT_TRUE(fire("list_item_changed", 3.0));
  EXPECT_EQ(records("transitionPrevious").size(), 2u) << "from no level every move goes back";
  EXPECT_EQ(select->m_nDisplayedLevel, 3);
  GFxHostClearRecords();
  // The valid indexes are 0 to 8, so these are the nearest values outside on either side.
  for (double index : {9.0, -1.0}) EXPECT_TRUE(fire("list_item_changed", index));
  EXPECT_EQ(select->m_nDisplayedLevel, 3) << "an index outside the list's nine items is ignored";
  EXPECT_TRUE(records("transition").empty());
}

}  // namespace
