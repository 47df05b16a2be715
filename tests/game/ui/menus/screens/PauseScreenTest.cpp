// The pause screen: back and plus resume alike, restart and quit act once their dialog has
// gone, a refused question keeps the screen, the challenge count, and the held debug
// combinations that resume nothing.
#include "game/props/VexlerChallenge.h"
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/screens/PauseScreen.h"
#include "platform/sound/SoundEngine.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

namespace {

// What the screen asks of the sound layer.
class CPauseRecordingSound : public CSoundEngine {
 public:
  // Each call is kept as one word in the order it came, and nothing is passed on to the base
  // engine. The last entry tells whether the screen last paused or resumed, and the size tells how
  // often it asked. The second argument is ignored.
  void pause(bool bPause, bool) override { m_vecCalls.push_back(bPause ? "pause" : "resume"); }
  std::vector<std::string> m_vecCalls;
};

// Puts the recorder in the place of the game's sound for the length of a test, so a pause or
// resume asked for by the screen can be read back from m_oSound.
class CPauseScreenTest : public CFrontEndScreenTest {
 protected:
  // The restart flag belongs to gGame and outlives a test, so it is cleared before the body runs:
  // a true seen later was set by the test's own steps. The old sound pointer is noted before it is
  // overwritten, since TearDown has no other way back to it.
  void SetUp() override {
    CFrontEndScreenTest::SetUp();
    gGame.m_bRestartLevelRequested = false;
    m_poPreviousSound = gSoundBase;
    gSoundBase = &m_oSound;
  }
  // Tests point gActiveChallenge at an object on their own stack, which has ended by the time this
  // runs, so the pointer is dropped before the base teardown. The sound goes back here as well,
  // because m_oSound dies with the fixture.
  void TearDown() override {
    gActiveChallenge = nullptr;
    gSoundBase = m_poPreviousSound;
    gGame.m_bRestartLevelRequested = false;
    CFrontEndScreenTest::TearDown();
  }
  // The pause screen over the level, as the game opens it: the kit is rebuilt in its in-game
  // budget, so the fixture's kit objects go first.
  PauseScreen* openPause() {
    releaseMovies();
    if (!open(MenuWrapper::eMenuScreen_Pause)) return nullptr;
    // The cast gives null when another screen is on top, so a wrong screen and one that did not
    // become active look alike to the caller. That is why the tests assert on the pointer before
    // they use it.
    return dynamic_cast<PauseScreen*>(top());
  }
  // Sets the previous frame's state as well as the current one, so the button reads as already
  // down. press() clears the previous state instead, which makes a fresh press.
  static void hold(int button) {
    gController[0].m_nPrevButtons[button] = 1;
    gController[0].m_nButtons[button] = 1;
  }
  // Reads the field out of the movie's own container clip. A missing clip gives "(none)" and not
  // an empty string, so the row that expects empty texts on level 0 still fails when the field
  // does not exist.
  std::string challengeText(const PauseScreen& pause, const char* field) {
    GFxValue container, clip;
    if (!pause.m_oRootClip.GetMember("challengeContainer", &container) || !container.GetMember(field, &clip))
      return "(none)";
    return text(clip);
  }

  CPauseRecordingSound m_oSound;
  CSoundEngineBase* m_poPreviousSound = nullptr;
};

TEST_F(CPauseScreenTest, PlusResumesExactlyAsBack) {
  for (int button : {kButtonB, kButtonPlus}) {
    SCOPED_TRACE(button);
    // Calls of the pass before would otherwise stay in the list and count in the comparisons
    // below.
    m_oSound.m_vecCalls.clear();
    PauseScreen* pause = openPause();
    ASSERT_NE(pause, nullptr);
    // An assertion and not an expectation, since back() on an empty vector is undefined.
    ASSERT_FALSE(m_oSound.m_vecCalls.empty());
    EXPECT_EQ(m_oSound.m_vecCalls.back(), "pause");
    // The count after opening is the base line: one more entry at the end of the pass means that
    // the sound was resumed once and not twice.
    const size_t paused = m_oSound.m_vecCalls.size();
    press(button);
    step();
    releasePad();
    EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
    EXPECT_EQ(pause->m_nSelectedAction, PauseScreen::eAction_Resume);
    // The press has only started the outro and noted the action. This callback, which the movie
    // would send, makes the container's action pending.
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    EXPECT_TRUE(m_poContainer->m_bActionPending);
    EXPECT_EQ(m_poContainer->m_nPendingAction, OrvantaScreenContainer::eMenuAction_Resume);
    ASSERT_EQ(m_oSound.m_vecCalls.size(), paused + 1);
    EXPECT_EQ(m_oSound.m_vecCalls.back(), "resume") << "the screen resumes the sound itself";
    EXPECT_FALSE(gGame.m_bRestartLevelRequested);
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CPauseScreenTest, RestartAndQuitActOnlyOnceTheirDialogHasGone) {
  const struct {
    // Answer 0 confirms the question and answer 1 refuses it.
    int nItem, nDialog, nAnswer;
    int nAction;  // chosen by the answer
    bool bOutro;
    // The refused rows hold 0 as a filler: the pending action is compared only where an outro is
    // expected.
    int nMenuAction;
    bool bRestart;
  } cases[] = {
      {PauseScreen::eAction_Restart, PauseScreen::eDialog_Restart, 0, PauseScreen::eAction_Restart, true,
       OrvantaScreenContainer::eMenuAction_Resume, true},
      {PauseScreen::eAction_Restart, PauseScreen::eDialog_Restart, 1, PauseScreen::eAction_None, false, 0, false},
      {PauseScreen::eAction_Quit, PauseScreen::eDialog_Quit, 0, PauseScreen::eAction_Quit, true,
       OrvantaScreenContainer::eMenuAction_Title, false},
      {PauseScreen::eAction_Quit, PauseScreen::eDialog_Quit, 1, PauseScreen::eAction_None, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.nItem << " answer " << c.nAnswer);
    PauseScreen* pause = openPause();
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(fire("list_item_selected", c.nItem));
    EXPECT_EQ(FlashDialog::m_eCurrentDialog, c.nDialog);
    // The answer settles the action but leaves the state Active. The outro waits for dialog_closed
    // below, so the checks between the two callbacks hold the order fast.
    EXPECT_TRUE(fire("dialog_result", c.nAnswer));
    EXPECT_EQ(pause->m_nSelectedAction, c.nAction);
    EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_Active) << "no outro under the closing dialog";
    EXPECT_TRUE(fire("dialog_closed"));
    EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0);
    EXPECT_EQ(pause->m_eScreenState,
              c.bOutro ? FlashScreenBase::eScreenState_OutroForward : FlashScreenBase::eScreenState_Active);
    // Fired for the refused rows too: there the same callback must leave the container without a
    // pending action.
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    EXPECT_EQ(m_poContainer->m_bActionPending, c.bOutro);
    if (c.bOutro) EXPECT_EQ(m_poContainer->m_nPendingAction, c.nMenuAction);
    else EXPECT_EQ(top(), pause) << "a refused question keeps the screen";
    EXPECT_EQ(gGame.m_bRestartLevelRequested, c.bRestart) << "the checkpoint is reloaded";
    // Both flags live in gGame and the fixture's teardown comes only after the last row, so they
    // are cleared here. A confirmed restart would otherwise make the next row, which expects
    // false, fail.
    gGame.m_bRestartLevelRequested = false;
    gGame.m_bRestoreSlotAfterLoad = false;
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CPauseScreenTest, AnUnfinishedChallengeIsRestartedInPlaceOfTheCheckpoint) {
  CVexlerChallenge console;
  const struct {
    bool bOver;
    const char* szItem;
    int nDialog;
    bool bCheckpoint;
  } cases[] = {{false, "$ui_pause_list_8", PauseScreen::eDialog_RestartChallenge, false},
               {true, "$ui_pause_list_2", PauseScreen::eDialog_Restart, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bOver ? "finished" : "unfinished");
    // One challenge object serves both passes. The first pass ends with m_bFailed set, so both
    // fields are written anew each time.
    console.m_bOver = c.bOver;
    console.m_bFailed = false;
    // Set before the screen opens, because the text of the restart item is checked straight after
    // opening and depends on the challenge.
    gActiveChallenge = &console;
    PauseScreen* pause = openPause();
    ASSERT_NE(pause, nullptr);
    EXPECT_STREQ(pause->m_aoListItems[PauseScreen::eAction_Restart].m_szText, c.szItem);
    EXPECT_TRUE(fire("list_item_selected", 1.0));
    EXPECT_EQ(FlashDialog::m_eCurrentDialog, c.nDialog);
    EXPECT_TRUE(fire("dialog_result", 0.0));
    EXPECT_TRUE(fire("dialog_closed"));
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    EXPECT_EQ(m_poContainer->m_nPendingAction, OrvantaScreenContainer::eMenuAction_Resume);
    EXPECT_EQ(gGame.m_bRestartLevelRequested, c.bCheckpoint);
    // With m_bOver false the confirmed restart marks the challenge failed and leaves the level
    // flag alone. With m_bOver true it is the other way round: m_bFailed stays false and the
    // checkpoint restart is requested.
    EXPECT_EQ(console.m_bFailed, !c.bOver) << "the unfinished challenge ends as lost";
    gGame.m_bRestartLevelRequested = false;
    gGame.m_bRestoreSlotAfterLoad = false;
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CPauseScreenTest, QuittingDropsTheRunningChallenge) {
  CVexlerChallenge console;
  gActiveChallenge = &console;
  PauseScreen* pause = openPause();
  ASSERT_NE(pause, nullptr);
  EXPECT_TRUE(fire("list_item_selected", 5.0));
  EXPECT_TRUE(fire("dialog_result", 0.0));
  // The answer alone changes nothing yet. The challenge is let go at dialog_closed, the same point
  // at which the outro starts.
  EXPECT_EQ(gActiveChallenge, &console) << "not before the dialog has gone";
  EXPECT_TRUE(fire("dialog_closed"));
  EXPECT_EQ(gActiveChallenge, nullptr);
  EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
}

// Level 8 has challenges 0, 2 and 3 complete, with 1 left open, which gives 3/4, and level 9 shows
// the same 3/4. Level 3 has one complete and level 5 none, giving 1/4 and 0/4. Level 0 shows
// neither label nor counter.
TEST_F(CPauseScreenTest, TheChallengeCountShowsTheLevelsOwnAndTheBossLevelTheEighths) {
  gPersistentData->vSetChallengeComplete(8, 0);
  gPersistentData->vSetChallengeComplete(8, 2);
  gPersistentData->vSetChallengeComplete(8, 3);
  gPersistentData->vSetChallengeComplete(3, 1);
  const struct {
    int nLevel;
    const char* szLabel;
    const char* szCounter;
  } cases[] = {{0, "", ""}, {3, "$ui_md_stat_005", "1/4"}, {8, "$ui_md_stat_005", "3/4"},
               {9, "$ui_md_stat_005", "3/4"}, {5, "$ui_md_stat_005", "0/4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nLevel);
    gPersistentData->m_eCurrentLevel = c.nLevel;
    PauseScreen* pause = openPause();
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(challengeText(*pause, "challengeLabel"), c.szLabel);
    // The shadow is a text field of its own behind the label, so it has to be filled with the same
    // string or the two drift apart.
    EXPECT_EQ(challengeText(*pause, "challengeLabelShadow"), c.szLabel);
    EXPECT_EQ(challengeText(*pause, "challengeCounter"), c.szCounter);
    EXPECT_EQ(challengeText(*pause, "challengeCounterShadow"), c.szCounter);
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CPauseScreenTest, TheListHoldsTheSixItems) {
  PauseScreen* pause = openPause();
  ASSERT_NE(pause, nullptr);
  GFxValue list;
  ASSERT_TRUE(pause->m_oScrollingList.GetMember("m_aszListItems", &list));
  // The loop below reads elements 0 to 5, so a list of another length ends the test here.
  ASSERT_EQ(list.GetArraySize(), 6u);
  for (unsigned i = 0; i < 6; ++i) {
    GFxValue item;
    ASSERT_TRUE(list.GetElement(i, &item));
    EXPECT_STREQ(item.GetString(), pause->m_aoListItems[i].m_szText) << i;
  }
  EXPECT_STREQ(pause->m_aoListItems[1].m_szText, "$ui_pause_list_2") << "no challenge runs";
  EXPECT_EQ(text(pause->m_oHeaderLabel), "$ui_pause_title");
  // The valid indexes are 0 to 5. 6 is the first past the end and -1 lies below the start; neither
  // may start an outro or open a dialog.
  for (double index : {6.0, -1.0, 7.0}) {
    EXPECT_TRUE(fire("list_item_selected", index));
    EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_Active) << index;
    EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0) << index;
  }
}

TEST_F(CPauseScreenTest, HeldDebugCombinationsResumeNothing) {
  const struct {
    // The row with two held buttons is filled up with -1, which the loop skips because it would
    // index the pad's arrays below their start.
    int anHeld[3];
    int nPressed;
  } cases[] = {
      {{kButtonPlus, kButtonMinus, kButtonA}, kButtonB},  // back
      {{kButtonMinus, kButtonB, -1}, kButtonPlus},        // plus
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nPressed);
    PauseScreen* pause = openPause();
    ASSERT_NE(pause, nullptr);
    for (int button : c.anHeld)
      if (button >= 0) hold(button);
    // The held buttons are set first, then one button gets a fresh edge, so in this frame the
    // whole combination is down and just one button counts as pressed.
    press(c.nPressed);
    step();
    EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_Active);
    EXPECT_EQ(pause->m_nSelectedAction, PauseScreen::eAction_None);
    releasePad();
    m_poMenus->exitMenuSystem();
  }
  // Plus, minus and B held: the list chooses nothing either.
  PauseScreen* pause = openPause();
  ASSERT_NE(pause, nullptr);
  hold(kButtonPlus);
  hold(kButtonMinus);
  hold(kButtonB);
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_Active);
  releasePad();
  // The same callback with the pad released starts the outro, which shows that the held buttons,
  // and not the index, stopped it above.
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
}

}  // namespace
