// The HUD container over the sample HUD movie and the stand-in kit: the load runs through
// its states inside the game-loop start, the library's callback is not counted as a
// control's, a pause keeps the controls for the next movie and a stop deletes them, and a
// missing movie ends the wait with the controls still receiving events.
#include "core/StrList.h"
#include "core/String.h"
#include "game/ui/hud/OrvantaHudContainer.h"
#include "platform/input/ControlInstance.h"
#include "tests/TestGameBase.h"
#include "tests/game/ui/hud/HudFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using CFlashHudContainerTest = CHudTest;

const std::vector<CHudTestContainer::SRow> kTwoControls = {
    {"health", "controls\\HealthMeterControl.swf", true},
    {"boss", "controls\\BossHealthMeterControl.swf", false},
};

TEST_F(CFlashHudContainerTest, TheLoadRunsThroughItsStatesInsideTheGameLoopStart) {
  CHudTestContainer container(kTwoControls, m_vecJournal);
  container.vInitialize();
  EXPECT_EQ(container.m_eLoadState, 0);
  container.vOnGameLoopStart();
  EXPECT_EQ(container.m_eLoadState, FlashHudContainerBase::eLoadState_Running);
  EXPECT_TRUE(container.m_bGameLoopStarted);
  EXPECT_TRUE(gController[0].isPointerOn());
  const std::vector<std::string> expected = {
      // The library arrives in state 1: every control is requested, nothing counted.
      "callback control_loaded 1->2",
      "callback control_loaded 2->2",
      // The last control's movie: the button icons are read and state 3 begins.
      "callback control_loaded 2->3",
      "health:load@3",
      "boss:load@3",
      // Only the control shown on load shows, and only it updates.
      "health:show@4",
  };
  EXPECT_EQ(m_vecJournal, expected);
  EXPECT_EQ(container.m_nControlsLoaded, 2);
  EXPECT_EQ(container.control(0)->m_nLevel, 1);
  EXPECT_EQ(container.control(1)->m_nLevel, 2);
  EXPECT_EQ(container.control(0)->m_poMovieView, container.m_poMovieView);
  EXPECT_TRUE(container.m_oButtonIcons.IsArray()) << "the library's icons are read once every control is in";
  m_vecJournal.clear();
  container.vUpdate(1.0f / 30.0f);
  EXPECT_EQ(m_vecJournal, std::vector<std::string>({"health:update@6"}));
  // A late callback still counts but changes nothing once the total is passed.
  container.vFlashCallback(container.m_poMovieView, "control_loaded", nullptr, 0);
  EXPECT_EQ(container.m_nControlsLoaded, 3);
  EXPECT_EQ(container.m_eLoadState, FlashHudContainerBase::eLoadState_Running);
}

// A game whose first player has the logical controls mapped as the test says.
class CMappedGame : public CTestGameBase {
 public:
  CMappedGame() {
    for (int i = 0; i < kControls; ++i) m_aoMappings[i] = SControlMapping{-1, 0, 0, 0, 0, kMappingButton, 0};
    m_oControls.m_nMappings = kControls;
    m_oControls.m_poMappings = m_aoMappings;
  }
  SControlInstance* getControlInstance(int player) override { return player == 0 ? &m_oControls : nullptr; }
  static const int kControls = 24;
  SControlMapping m_aoMappings[kControls];
  SControlInstance m_oControls;
};

TEST_F(CFlashHudContainerTest, TheButtonIconsFollowThePlayersMapping) {
  CMappedGame game;
  // Shield and focus on B, attack on A, interact on C, jump on Z, block on a button
  // without an icon.
  game.m_aoMappings[20].m_nPhysical = 1;
  game.m_aoMappings[17].m_nPhysical = 0;
  game.m_aoMappings[19].m_nPhysical = 8;
  game.m_aoMappings[16].m_nPhysical = 7;
  game.m_aoMappings[18].m_nPhysical = 3;
  CHudTestContainer container(kTwoControls, m_vecJournal);
  container.vOnGameLoopStart();
  const std::vector<std::string> expected = {
      "Invoke ButtonIcons.vSetButtonIcon(\"<SHIELD_THROW>\", \"B\", 0)",
      "Invoke ButtonIcons.vSetButtonIcon(\"<FOCUS_THROW>\", \"B\", 0)",
      "Invoke ButtonIcons.vSetButtonIcon(\"<QUICKTHROW>\", \"B\", 0)",
      "Invoke ButtonIcons.vSetButtonIcon(\"<ATTACK>\", \"A\", 0)",
      "Invoke ButtonIcons.vSetButtonIcon(\"<ACTION>\", \"C\", 0)",
      "Invoke ButtonIcons.vSetButtonIcon(\"<JUMP>\", \"Z\", 0)",
      "Invoke ButtonIcons.vSetButtonIcon(\"<BLOCK>\", \"\", 0)",
  };
  EXPECT_EQ(GFxHostViewRecordsStartingWith(container.m_poMovieView, "Invoke ButtonIcons."), expected);
  gGameBase = &gGame;
}

TEST_F(CFlashHudContainerTest, WithoutControlsTheLibraryMovesStraightToRunning) {
  CHudTestContainer container({}, m_vecJournal);
  container.vOnGameLoopStart();
  EXPECT_EQ(container.m_eLoadState, FlashHudContainerBase::eLoadState_Running);
  EXPECT_EQ(m_vecJournal, std::vector<std::string>({"callback control_loaded 1->6"}));
}

TEST_F(CFlashHudContainerTest, APauseKeepsTheControlsForTheNextMovieAndAStopDeletesThem) {
  CHudTestContainer container(kTwoControls, m_vecJournal);
  container.vOnGameLoopStart();
  CHudJournalControl* health = container.control(0);
  GFxMovieView* firstView = container.m_poMovieView;
  ASSERT_NE(firstView, nullptr);
  container.vOnGameLoopPause();
  EXPECT_EQ(container.m_eLoadState, 0);
  EXPECT_FALSE(container.m_bGameLoopStarted);
  EXPECT_EQ(container.m_poMovieView, nullptr);
  EXPECT_EQ(health->m_poMovieView, nullptr) << "the controls let go of the movie";
  EXPECT_EQ(container.m_nControlCount, 2);
  m_vecJournal.clear();
  container.vOnGameLoopStart();
  EXPECT_EQ(container.control(0), health) << "the same control objects are loaded again";
  EXPECT_EQ(container.m_eLoadState, FlashHudContainerBase::eLoadState_Running);
  EXPECT_EQ(health->m_poMovieView, container.m_poMovieView);
  EXPECT_NE(std::find(m_vecJournal.begin(), m_vecJournal.end(), "health:load@3"), m_vecJournal.end());
  container.vOnGameLoopStop();
  EXPECT_EQ(CHudJournalControl::s_nDeleted, 2);
  EXPECT_EQ(container.m_poFirstControl, nullptr);
  EXPECT_EQ(container.m_nControlCount, 0);
  EXPECT_FALSE(container.m_bInitialised);
  EXPECT_FALSE(gController[0].isPointerOn());
  // The next load creates the controls anew.
  DynamicString error;
  CStrList warnings;
  EXPECT_TRUE(container.cache(error, warnings));
  EXPECT_EQ(container.m_nControlCount, 2);
}

TEST_F(CFlashHudContainerTest, AMissingMovieEndsTheWaitAndEventsStillReachTheControls) {
  CHudTestContainer container(kTwoControls, m_vecJournal);
  snprintf(container.m_szMovieName, sizeof container.m_szMovieName, "%s", "ingame\\NoSuchHud.swf");
  container.vOnGameLoopStart();
  EXPECT_TRUE(container.m_bGameLoopStarted) << "the game loop goes on without the Flash HUD";
  EXPECT_EQ(container.m_poMovieView, nullptr);
  EXPECT_NE(container.m_eLoadState, FlashHudContainerBase::eLoadState_Running);
  container.vUpdate(0.1f);
  container.vDraw();
  m_vecJournal.clear();
  container.vHandleEvent(FlashEvent(eFlashEvent_HudHide));
  EXPECT_EQ(m_vecJournal, std::vector<std::string>({"health:event31@0", "boss:event31@0"}));
}

TEST_F(CFlashHudContainerTest, AMovieThatNeverReportsItsControlsEndsTheWaitToo) {
  // A HUD movie that loads nothing and so never calls back.
  writeMovie("flash/ingame/SilentHud.gfx", "movie 640 480 30\nfunction vLoadHudControlIntoObject\nend\n");
  CHudTestContainer container(kTwoControls, m_vecJournal);
  snprintf(container.m_szMovieName, sizeof container.m_szMovieName, "%s", "ingame\\SilentHud.swf");
  container.vOnGameLoopStart();
  EXPECT_TRUE(container.m_bGameLoopStarted);
  EXPECT_EQ(container.m_eLoadState, FlashHudContainerBase::eLoadState_LibraryRequested);
}

TEST_F(CFlashHudContainerTest, TheMovieIsRefusedWithAReasonWhenHeldOrWithoutTheKit) {
  CHudTestContainer container({}, m_vecJournal);
  DynamicString error;
  CStrList warnings;
  container.vLoadMovie(error, warnings);
  ASSERT_NE(container.m_poMovieView, nullptr);
  container.vLoadMovie(error, warnings);
  EXPECT_STREQ(static_cast<const char*>(error), "Flash Hud movie already loaded.  Skipping load of movie.");
  container.vRelease();
  CScaleformGFx* glue = gScaleform;
  gScaleform = nullptr;
  container.vLoadMovie(error, warnings);
  gScaleform = glue;
  EXPECT_STREQ(static_cast<const char*>(error), "Scaleform system not initialized.  Call CScaleformGFx::init first.");
  EXPECT_EQ(container.m_poMovieView, nullptr);
}

TEST_F(CFlashHudContainerTest, TheGamesContainerListsItsBuiltControlsInTableOrder) {
  EXPECT_EQ(OrvantaHudContainer::kControlRows, 17);
  OrvantaHudContainer container;
  EXPECT_STREQ(container.m_szMovieName, "ingame\\HudContainer.swf");
  container.vInitialize();
  std::vector<std::string> names;
  for (FlashControlBase* control = container.m_poFirstControl; control != nullptr; control = control->m_poNextControl)
    names.push_back(control->pszGetFlashAssetName());
  // The rows not built yet are skipped; the built ones keep the table's order.
  std::vector<std::string> expected;
  for (const OrvantaHudContainer::SControlRow& row : OrvantaHudContainer::kControlTable)
    if (row.pfnCreate != nullptr) expected.push_back(row.szFlashAssetName);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(container.m_nControlCount, static_cast<int>(expected.size()));
  container.vOnGameLoopStart();
  EXPECT_EQ(container.m_eLoadState, FlashHudContainerBase::eLoadState_Running);
  // The movie's shard callback becomes event 22 for the controls, its index truncated.
  std::vector<std::string> journal;
  CHudJournalControl* listener = new CHudJournalControl("shards", "controls\\None.swf", true, journal);
  container.vAddControl(listener);
  const GFxValue index(2.9);
  container.vFlashCallback(container.m_poMovieView, "serum_shard_spawned", &index, 1);
  EXPECT_EQ(journal, std::vector<std::string>({"shards:event22@6"}));
  EXPECT_EQ(listener->m_nLastValue1, 2);
}

}  // namespace
