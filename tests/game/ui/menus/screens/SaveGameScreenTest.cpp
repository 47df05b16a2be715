// The save slots: a used slot loads at once with its options applied, an empty one asks
// for a difficulty, a delete empties the slot, and the slot pictures by level.
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/UILocalization.h"
#include "game/ui/menus/screens/MainMenuScreen.h"
#include "game/ui/menus/screens/SaveGameScreen.h"
#include "game/ui/menus/screens/SplashScreen.h"
#include "sdk/vi/VI.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

#include <cstring>
#include <string>

namespace {

// The slots the screen shows come from gSaveFile, a global that the base fixture empties before
// and after a test, so a test fills just the slots it needs.
class CSaveGameScreenTest : public CFrontEndScreenTest {
 protected:
  // The save slots, opened as the title opens them.
  SaveGameScreen* openSlots() {
    // The way in goes through the title: accept starts its outro, set_screen_state stands for the
    // movie's end of it, and the slots then play their own intro. The title stays below as the
    // parent, which the back test relies on.
    if (!open(MenuWrapper::eMenuScreen_Title)) return nullptr;
    press(kButtonA);
    step();
    releasePad();
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    return dynamic_cast<SaveGameScreen*>(top());
  }
  // Writes straight into the save file's image. Call it before openSlots, since the tests expect
  // the screen to know the used slots as soon as it is open.
  static void storeGame(int slot, int level, int gamma, bool bStandard) {
    SSlot& data = gSaveFile.m_aoSlots[slot];
    data.m_bInUse = 1;
    data.m_oPersistentData.m_eCurrentLevel = level;
    data.m_oOptions.m_nGamma = gamma;
    data.m_oOptions.m_bControllerMappingStandard = bStandard ? 1 : 0;
  }
  // The difficulty dialog's answer, as the container movie reports it.
  void answer(int dialog, int response) {
    // A failed assertion in a helper returns from the helper alone: the answer is then not fired,
    // but the calling test goes on.
    ASSERT_EQ(FlashDialog::m_eCurrentDialog, dialog);
    fire("dialog_result", response);
  }
};

TEST_F(CSaveGameScreenTest, AUsedSlotLoadsAtOnceWithItsOptions) {
  storeGame(1, 4, 15, false);
  SaveGameScreen* slots = openSlots();
  ASSERT_NE(slots, nullptr);
  EXPECT_TRUE(slots->m_aoSlots[1].m_bUsed);
  EXPECT_FALSE(slots->m_aoSlots[0].m_bUsed);
  EXPECT_STREQ(slots->m_aoSlots[0].m_szLabel, "$ui_savegame_1");
  EXPECT_NE(std::strstr(slots->m_aoSlots[1].m_szLabel, "/"), nullptr) << "a used slot shows its date";
  EXPECT_TRUE(fire("list_item_changed", 1.0));
  EXPECT_EQ(text(slots->m_oSlotLabel), "$ui_level_name_4");
  EXPECT_TRUE(fire("list_item_selected", 1.0));
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0) << "no question for a used slot";
  EXPECT_EQ(gSaveGameManager->m_nActiveSlot, 1);
  EXPECT_EQ(gPersistentData->m_eCurrentLevel, 4);
  // The slot holds gamma 15 and the video interface ends up with 12, so the setting is converted
  // on its way and not copied as it stands.
  EXPECT_EQ(VIHostGamma(), 12);
  EXPECT_EQ(gGame.getControlScheme(0), 1) << "the slot's alternative mapping";
  EXPECT_FALSE(gSaveGameManager->m_bSavePending) << "loading saves nothing";
  MainMenuScreen* menu = dynamic_cast<MainMenuScreen*>(top());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->m_poParentScreen, slots);
  // The mapping was set on gGame and not just in the slot, so it is put back by hand.
  gGame.setControlMapping(0, 0);
}

// Answers 0 and 2 are taken as the difficulty itself. Answers 3 and -1 stand for no difficulty and
// end at 1, the value set before the screen opens.
TEST_F(CSaveGameScreenTest, AnEmptySlotStartsANewGameAtTheChosenDifficulty) {
  const struct {
    int nResponse;
    int nDifficulty;
  } cases[] = {{0, 0}, {2, 2}, {3, 1}, {-1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nResponse);
    // The pass before has put slot 2 in use, and a used slot loads without a question, so the
    // slots must be emptied again.
    resetProgress();
    gActiveSlot.m_oOptions.m_eDifficulty = 1;
    gPersistentData->m_eCurrentLevel = 6;  // progress of an earlier game in the working slot
    SaveGameScreen* slots = openSlots();
    ASSERT_NE(slots, nullptr);
    EXPECT_TRUE(fire("list_item_changed", 2.0));
    EXPECT_TRUE(fire("list_item_selected", 2.0));
    answer(SaveGameScreen::eDialog_Difficulty, c.nResponse);
    EXPECT_EQ(gActiveSlot.m_oOptions.m_eDifficulty, c.nDifficulty);
    EXPECT_EQ(gPersistentData->m_eCurrentLevel, 0) << "a new game starts at the first level";
    EXPECT_TRUE(gSaveFile.m_aoSlots[2].m_bInUse);
    EXPECT_EQ(gSaveGameManager->m_nActiveSlot, 2);
    // The request can be seen because the fixture leaves the save system without a state: it is
    // kept and not carried out.
    EXPECT_TRUE(gSaveGameManager->m_bSavePending);
    EXPECT_NE(dynamic_cast<MainMenuScreen*>(top()), nullptr);
    m_poMenus->exitMenuSystem();
  }
}

// What the run's log says of the way through the slots, in the player's language: the screen,
// the slot chosen, the question and the button that answers it; an answer no button of the
// question stands for says so.
TEST_F(CSaveGameScreenTest, TheLogGivesTheScreenTheChoiceTheQuestionAndItsAnswer) {
  const struct {
    int nResponse;
    const char* szAnswer;
  } cases[] = {{0, "$ui_option_difficulty_1"}, {2, "$ui_option_difficulty_3"}, {3, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nResponse);
    resetProgress();
    // The capture starts before the slots open, since the first expected line is written on the
    // way in.
    testing::internal::CaptureStdout();
    SaveGameScreen* slots = openSlots();
    EXPECT_TRUE(fire("list_item_selected", 0.0));
    answer(SaveGameScreen::eDialog_Difficulty, c.nResponse);
    const std::string log = testing::internal::GetCapturedStdout();
    // This check waits until the capture has been read. An assertion that left the test earlier
    // would leave stdout captured for whatever runs next.
    ASSERT_NE(slots, nullptr);
    const std::string answered =
        c.szAnswer != nullptr ? std::string("Menu dialog answered ") + gUILocalization.getTaggedLocalizedString(c.szAnswer)
                              : std::string("Menu dialog answered with no button (3)");
    const std::string lines[] = {
        "Menu screen save slots\n", "Menu save slots chose slot 0, empty\n",
        std::string("Menu dialog ") + gUILocalization.getTaggedLocalizedString("$ui_dialog_004") + "\n",
        answered + "\n"};
    // The search for a line starts behind the one found before it, so the order is checked while
    // other output may stand between. A missing line leaves the position as it was, and the later
    // lines are still looked for.
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = log.find(line, at);
      EXPECT_NE(found, std::string::npos) << "no '" << line << "' after the lines before it in\n" << log;
      if (found != std::string::npos) at = found + line.size();
    }
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CSaveGameScreenTest, ADeleteEmptiesTheSlotAndItsDetail) {
  storeGame(0, 2, 13, true);
  SaveGameScreen* slots = openSlots();
  ASSERT_NE(slots, nullptr);
  EXPECT_TRUE(fire("list_item_changed", 0.0));
  // The help icons follow the focused slot: a used one shows 3, 5 and 6, and after the delete the
  // same slot shows 3 and 1.
  EXPECT_EQ(slots->m_uHelpIconMask, (1u << FlashScreenBase::eHelpIcon_3) | (1u << FlashScreenBase::eHelpIcon_5) |
                                        (1u << FlashScreenBase::eHelpIcon_6));
  // The delete is read from the button's latch and not from a press edge, so the test sets the
  // latch itself.
  gController[0].m_nButtonLatch[kButtonMinus] = 1;
  step();
  answer(SaveGameScreen::eDialog_Delete, 0);
  // The file's image and the screen's own slot entry are separate records, and the delete has to
  // clear both.
  EXPECT_FALSE(gSaveFile.m_aoSlots[0].m_bInUse);
  EXPECT_FALSE(slots->m_aoSlots[0].m_bUsed);
  EXPECT_EQ(text(slots->m_oSlotLabel), "$ui_savegame_2");
  EXPECT_EQ(slots->m_uHelpIconMask, (1u << FlashScreenBase::eHelpIcon_3) | (1u << FlashScreenBase::eHelpIcon_1));
  EXPECT_TRUE(gSaveGameManager->m_bSavePending) << "the emptied slot is written";
}

TEST_F(CSaveGameScreenTest, TheDeleteButtonOnAnEmptySlotAsksNothing) {
  SaveGameScreen* slots = openSlots();
  ASSERT_NE(slots, nullptr);
  gController[0].m_nButtonLatch[kButtonMinus] = 1;
  step();
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0);
  // A latch stays set until someone clears it. Left alone, this press could still ask for a delete
  // once the focus stood on a used slot.
  EXPECT_EQ(gController[0].m_nButtonLatch[kButtonMinus], 0) << "the press is used up";
}

TEST_F(CSaveGameScreenTest, SlotIndexesOutsideTheListAreIgnored) {
  SaveGameScreen* slots = openSlots();
  ASSERT_NE(slots, nullptr);
  // Index 3 is one past the last of the three slots. The selection stays at 0, where it stood
  // after opening.
  for (double index : {3.0, -1.0}) {
    EXPECT_TRUE(fire("list_item_changed", index));
    EXPECT_EQ(slots->m_nSelectedSlot, 0) << index;
  }
}

// Level 9 has a boss picture named after level 8. Values past either end, such as 10 and -1, give
// the empty frame and not a name built from the number.
TEST_F(CSaveGameScreenTest, PicturesByLevel) {
  const struct {
    int nLevel;
    const char* szFrame;
  } cases[] = {{0, "level0"}, {8, "level8"}, {9, "level8Boss"}, {10, "empty"}, {-1, "empty"}};
  for (const auto& c : cases) EXPECT_STREQ(SaveGameScreen::pszGetLevelImageFrame(c.nLevel), c.szFrame) << c.nLevel;
}

TEST_F(CSaveGameScreenTest, BackReturnsToTheTitle) {
  SaveGameScreen* slots = openSlots();
  ASSERT_NE(slots, nullptr);
  // The parent is noted while the slots are still open. After the outro the test no longer touches
  // the slots' pointer and compares this one with the top screen, which proves that the same title
  // object came back.
  FlashScreenBase* title = slots->m_poParentScreen;
  ASSERT_NE(dynamic_cast<SplashScreen*>(title), nullptr);
  press(kButtonB);
  step();
  releasePad();
  EXPECT_EQ(slots->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_EQ(top(), title);
  EXPECT_TRUE(runUntilActive());
}

}  // namespace
