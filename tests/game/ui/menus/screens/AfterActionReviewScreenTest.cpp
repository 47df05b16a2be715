// The after-action review: the statistic rows, the progress recorded and saved before the
// player answers, and what follows the last level.
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/screens/AfterActionReviewScreen.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

namespace {

// Each test sets the finished level in gPersistentData, opens the review, then checks the screen's
// fields and the globals it leaves behind. The level has to be set first, because opening alone
// reads it, records it as completed and moves the current level on. From there press() and step()
// play the part of the player, while fire() sends the calls the movie would make, such as a
// dialog's answer or the end of the outro.
class CAfterActionReviewScreenTest : public CFrontEndScreenTest {
 protected:
  // Null when the screen fails to open and also when another type of screen lies on top, so
  // callers assert on it before touching a field.
  AfterActionReviewScreen* openReview() {
    if (!open(MenuWrapper::eMenuScreen_AfterActionReview)) return nullptr;
    return dynamic_cast<AfterActionReviewScreen*>(top());
  }
  static std::vector<std::string> values(const AfterActionReviewScreen& review) {
    std::vector<std::string> rows;
    for (const auto& stat : review.m_aStats) rows.push_back(stat.m_szValue);
    return rows;
  }
};

TEST_F(CAfterActionReviewScreenTest, TheRowsOfALevelAndOfTheLastMission) {
  CPersistentData& data = *gPersistentData;
  // These records sit at index 8, yet the table expects them for level 9 too: both reviews show
  // the same mission. One bomb gives "1 / 10", two rescues give "2 / 3".
  data.m_aanBombDestroyed[8][2] = 1;
  data.m_aabPOWRescued[8][0] = data.m_aabPOWRescued[8][2] = 1;
  data.m_abRelicCollected[8] = 1;
  data.m_aanChallengeComplete[8][1] = 1;
  data.m_anTopCombo[8] = 7;
  // Both levels expect 21 in the combo row, so it is neither level 8's own 7 nor the sum 28.
  data.m_anTopCombo[9] = 21;
  // The previous level's time counts only for levels 8 and 9: 100.75 + 3625.5 = 3726.25 seconds,
  // shown as 01:02:06 with the fraction dropped. Levels 0 and 3 show 3625.5 alone, 01:00:25.
  data.m_fPreviousLevelTime = 100.75f;
  data.m_fLevelTimer = 3625.5f;
  const struct {
    int nLevel;
    std::vector<std::string> oRows;
  } cases[] = {
      {9, {"1 / 10", "2 / 3", "1 / 1", "1 / 4", "21", "01:02:06"}},
      {8, {"1 / 10", "2 / 3", "1 / 1", "1 / 4", "21", "01:02:06"}},
      {0, {"0 / 10", "0 / 3", "0 / 0", "0 / 0", "0", "01:00:25"}},
      {3, {"0 / 10", "0 / 3", "0 / 1", "0 / 4", "0", "01:00:25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nLevel);
    data.m_eCurrentLevel = c.nLevel;
    AfterActionReviewScreen* review = openReview();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(values(*review), c.oRows);
    EXPECT_EQ(text(review->m_aStats[3].m_oLabel), "$ui_aar_007");
    EXPECT_EQ(text(review->m_aStats[0].m_oValue), c.oRows[0]);
    // The title keeps the number of the level just finished, although opening the review has
    // already changed m_eCurrentLevel.
    char title[32];
    snprintf(title, sizeof title, "$ui_level_name_%d", c.nLevel);
    EXPECT_STREQ(review->m_szTitle, title);
    m_poMenus->exitMenuSystem();
    // Opening the review raised this, so it is put back to keep one case's progress out of the
    // next.
    data.m_eMaxLevelCompleted = -1;
  }
}

TEST_F(CAfterActionReviewScreenTest, AfterTheLastLevelTheCreditsFollowWithoutAQuestion) {
  gPersistentData->m_eCurrentLevel = 9;
  gActiveSlot.m_bHasState = 1;
  AfterActionReviewScreen* review = openReview();
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(gPersistentData->m_eCurrentLevel, 0);
  EXPECT_EQ(gPersistentData->m_eMaxLevelCompleted, 9);
  EXPECT_TRUE(gPersistentData->bSkinUnlocked(1));
  EXPECT_TRUE(gPersistentData->bCharacterDossierAvailable(2));
  EXPECT_EQ(gActiveSlot.m_bHasState, 0);
  EXPECT_TRUE(gSaveGameManager->m_bSavePending) << "saved before the player answers";
  EXPECT_FALSE(review->m_bHasNextLevel);
  press(kButtonA);
  step();
  releasePad();
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0);
  EXPECT_EQ(review->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
  // A stale name is planted first, so that the empty string after the outro shows the screen
  // cleared it.
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", "Level9Boss.lvl");
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_EQ(gLevelToLoad[0], 0);
  EXPECT_EQ(m_poContainer->m_nRequestedScreen, AfterActionReviewScreen::kCreditsScreen);
}

TEST_F(CAfterActionReviewScreenTest, GoingOnLoadsTheNextLevel) {
  gPersistentData->m_eCurrentLevel = 2;
  AfterActionReviewScreen* review = openReview();
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(gPersistentData->m_eCurrentLevel, 3);
  EXPECT_TRUE(review->m_bHasNextLevel);
  press(kButtonA);
  step();
  releasePad();
  ASSERT_EQ(FlashDialog::m_eCurrentDialog, AfterActionReviewScreen::kNextLevelDialog);
  // Answer 0 accepts. It sets m_bContinue, and the outro is expected once the dialog has closed as
  // well.
  EXPECT_TRUE(fire("dialog_result", 0.0));
  EXPECT_TRUE(review->m_bContinue);
  EXPECT_TRUE(fire("dialog_closed"));
  EXPECT_EQ(review->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  // Level indexes start at 0 but the file names at 1, so index 3 loads Level4.lvl.
  EXPECT_STREQ(gLevelToLoad, "Level4.lvl");
  EXPECT_EQ(stepIntoLevel(), OrvantaScreenContainer::eMenuAction_LoadLevel);
}

TEST_F(CAfterActionReviewScreenTest, AcceptDuringTheIntroAndOtherDialogsAnswersAreIgnored) {
  gPersistentData->m_eCurrentLevel = 1;
  AfterActionReviewScreen* review = openReview();
  ASSERT_NE(review, nullptr);
  review->m_eScreenState = FlashScreenBase::eScreenState_Intro;
  press(kButtonA);
  step();
  releasePad();
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0);
  EXPECT_EQ(review->m_eScreenState, FlashScreenBase::eScreenState_Intro);
  FlashDialog::m_eCurrentDialog = 4;
  // Starts as true so that a wrongly accepted answer of 1 would show. The call itself still
  // returns true when its answer is ignored.
  review->m_bContinue = true;
  EXPECT_TRUE(fire("dialog_result", 1.0));
  EXPECT_TRUE(review->m_bContinue) << "an answer to another dialog";
}

TEST_F(CAfterActionReviewScreenTest, AMovieWithoutRowsOrHeaderStillSavesTheProgress) {
  // Written before the review opens, so that this movie is the one loaded. It still reports states
  // 0 and 1, which takes the screen through its intro.
  writeMovie("flash/frontend/AfterActionReviewScreen.gfx",
             "movie 640 480 30\n"
             "frames 12\n"
             "action 2 announce\n"
             "label 3 intro\n"
             "action 6 introDone\n"
             "stop 6\n"
             "function announce\n"
             "  gotoPlay this 1\n"
             "  external \"set_screen_state\" 0\n"
             "end\n"
             "function introDone\n"
             "  external \"set_screen_state\" 1\n"
             "end\n");
  gPersistentData->m_eCurrentLevel = 4;
  AfterActionReviewScreen* review = openReview();
  ASSERT_NE(review, nullptr);
  EXPECT_FALSE(review->m_oHeaderClip.IsObject());
  EXPECT_FALSE(review->m_aStats[0].m_oValue.IsObject());
  EXPECT_EQ(gPersistentData->m_eMaxLevelCompleted, 4);
  EXPECT_EQ(gPersistentData->m_eCurrentLevel, 5);
  EXPECT_TRUE(gSaveGameManager->m_bSavePending);
}

}  // namespace
