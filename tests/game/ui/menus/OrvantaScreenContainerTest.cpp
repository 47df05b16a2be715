// The game's container: which screens need the button icons, and what each menu action
// does before the game object sees it.
#include "core/StrList.h"
#include "core/String.h"
#include "game/flow/SaveFile.h"
#include "game/flow/SaveGame.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/OrvantaScreenContainer.h"
#include "tests/game/ui/menus/MenuFixture.h"

#include <cstring>

namespace {

// Runs a real OrvantaScreenContainer behind the MenuWrapper and checks its dependency mask and its
// answers to actions. A screen is prepared and activated, a screen-request event stores an action
// in the container, and the next processInput answers that action and applies its effects. Those
// effects land in globals such as the overlay, the screen fade, the level name and the quit flag,
// so the tests read them there. The kit has to be started before a screen is activated, and a test
// whose steps rebuild it must first release its own log and interface.
class COrvantaContainerTest : public CMenuTest {
 protected:
  void SetUp() override {
    CMenuTest::SetUp();
    m_poMenus = &useContainer(new OrvantaScreenContainer);
    m_poContainer = static_cast<OrvantaScreenContainer*>(m_poMenus->m_poContainer);
    m_bOverlay = gOverlay->m_bEnabled;
  }
  void TearDown() override {
    // These globals outlive the fixture, so whatever an action did to them would reach the next
    // test. The overlay gets the value saved in SetUp, the others fixed neutral values.
    gOverlay->m_bEnabled = m_bOverlay;
    gGame.resetScreenFade();
    gActiveSlot.reset(true);
    gLevelToLoad[0] = 0;
    gQuitFlag = 0;
    CMenuTest::TearDown();
  }
  // The screen id is stored by prepScreen and used by the activation, so the order matters. A
  // failed assertion here leaves only this helper, and the calling test goes on.
  void activateOn(int screen) {
    m_poMenus->prepScreen(screen);
    m_poMenus->activateMenuSystem();
    ASSERT_TRUE(m_poContainer->m_bActive);
  }
  // Only stores the action: its effects come with the next processInput.
  void request(int action) {
    FlashEvent event(eFlashEvent_ScreenRequest);
    event.nValue1 = action;
    m_poContainer->vHandleEvent(event);
  }
  MenuWrapper* m_poMenus = nullptr;
  OrvantaScreenContainer* m_poContainer = nullptr;
  bool m_bOverlay = true;
};

TEST_F(COrvantaContainerTest, ScreensThatShowButtonsLoadTheIconLibrary) {
  startKit(MenuWrapper::kInGameArena1, MenuWrapper::kInGameArena2);
  releaseMovies();  // the pause screen rebuilds the kit
  for (int screen = 0; screen <= 26; ++screen) {
    activateOn(screen);
    // For example, screen 0 needs all three dependencies (mask 7), screen 3 the icons alone, and
    // screen 12 none of them.
    const bool bIcons = screen <= 4 || screen == 11 || (screen >= 13 && screen <= 17) || (screen >= 21 && screen <= 25);
    EXPECT_EQ((m_poContainer->m_uDependencyMask & 1u) != 0, bIcons) << screen;
    EXPECT_EQ((m_poContainer->m_uDependencyMask & 6u) != 0, screen <= 1) << "the front end's backdrop and cursor";
    m_poMenus->exitMenuSystem();
  }
  EXPECT_STREQ(m_poContainer->m_szMovieName, "frontend\\FrontEndContainer.swf");
}

TEST_F(COrvantaContainerTest, EachMenuActionEndsTheRunItsWay) {
  // The level name decides the overlay, in any case of letters: both spellings of the character
  // viewer turn it off. Action 17 asks for a save only when the slot has a state. Action 5 is the
  // counterexample, which the menus answer but do not act on.
  struct {
    int nAction;
    const char* szLevel;
    bool bSlotState;
    bool bOverlaySet, bOverlay;  // whether the overlay is set, and to what
    bool bFade, bRebuild, bDeactivate, bQuit, bSave, bLevelEmptied;
  } const cases[] = {
      {1, "Level1.lvl", false, true, true, true, true, true, false, false, false},
      {1, "Character_Viewer.lvl", false, true, false, true, true, true, false, false, false},
      {2, "Level2.lvl", false, true, true, true, true, true, false, false, false},
      {18, "Level3.lvl", false, true, true, true, true, true, false, false, false},
      {6, "Level1.lvl", false, true, true, false, true, true, false, false, false},
      {9, "character_viewer.lvl", false, true, false, false, false, true, false, false, false},
      {10, "Level1.lvl", true, false, false, false, false, true, true, true, true},
      {17, "Level1.lvl", true, false, false, false, false, true, false, true, true},
      {17, "Level1.lvl", false, false, false, false, false, true, false, false, true},
      {5, "Level1.lvl", true, false, false, false, false, false, false, false, false},
  };
  startKit(MenuWrapper::kInGameArena1, MenuWrapper::kInGameArena2);
  releaseMovies();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.nAction << " to " << c.szLevel);
    // Screen 5 needs neither the icons nor the backdrop and cursor.
    activateOn(5);
    snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", c.szLevel);
    gActiveSlot.m_bHasState = c.bSlotState;
    // Starts opposite to the value in the table, so that a set shows. Action 1 to Level1.lvl
    // starts at false and must end at true; action 10 starts at true and must leave it there.
    gOverlay->m_bEnabled = !c.bOverlay;
    // Neither value is what a fade leaves (0xFF000000 and 0.0f), so a match below means that this
    // action set both.
    gGame.m_nFadeTargetColor = 0x12345678;
    gGame.m_fFadeTime = 5.0f;
    gQuitFlag = 0;
    // The save system without a state: a request is kept, and nothing is written.
    DynamicString error;
    CStrList warnings;
    gSaveGameManager->m_pStateMachine->setup(error, warnings);
    // A kept request would otherwise carry over: the first row of action 17 leaves one, and the
    // second must end without.
    gSaveGameManager->m_bSavePending = false;
    gScaleform->m_aoControllers[0].m_bMapAnalogToDPad = false;  // a rebuilt kit loses the mark
    request(c.nAction);
    EXPECT_EQ(m_poMenus->processInput(1.0f / 30.0f), c.nAction);
    EXPECT_EQ(gOverlay->m_bEnabled, c.bOverlaySet ? c.bOverlay : !c.bOverlay);
    EXPECT_EQ(gGame.m_nFadeTargetColor == 0xFF000000u && gGame.m_fFadeTime == 0.0f, c.bFade);
    EXPECT_EQ(gScaleform->m_aoControllers[0].m_bMapAnalogToDPad, c.bRebuild);
    EXPECT_EQ(!m_poContainer->m_bActive, c.bDeactivate);
    EXPECT_EQ(gQuitFlag != 0, c.bQuit);
    EXPECT_EQ(gSaveGameManager->m_bSavePending, c.bSave);
    EXPECT_EQ(gLevelToLoad[0] == 0, c.bLevelEmptied);
    if (!c.bDeactivate) {
      // An action the menus do not end is answered every frame until the game ends them.
      EXPECT_EQ(m_poMenus->processInput(1.0f / 30.0f), c.nAction);
      EXPECT_TRUE(m_poContainer->m_bActionPending);
      m_poMenus->exitMenuSystem();
    }
    EXPECT_FALSE(m_poContainer->m_bActionPending) << "the end of the run clears the action";
  }
  EXPECT_EQ(GFxHostSystemReports(), std::vector<std::string>());
}

TEST_F(COrvantaContainerTest, AnActionWaitsWhileADialogBoxIsUpAndTheMovieGoesOn) {
  // Action 9 does not rebuild the kit, so the test's log and interface can stay alive in it here.
  startKit(MenuWrapper::kInGameArena1, MenuWrapper::kInGameArena2);
  activateOn(5);
  FlashEvent subScreen(eFlashEvent_ScreenRequest);
  subScreen.nValue1 = 9;
  // With the flag set, nValue2 is kept as a sub-screen request beside the action itself.
  subScreen.bFlag = true;
  subScreen.nValue2 = 2;
  m_poContainer->vHandleEvent(subScreen);
  EXPECT_EQ(m_poContainer->m_nSubScreenRequest, 2);
  m_poContainer->vLoadScreen(15);
  EXPECT_EQ(m_poContainer->m_nSubScreenRequest, 2) << "the loading screen leaves the request for the next load";
  // A count of one stands for an open box. The action requested above must stay pending, so
  // processInput answers 0 and the run goes on.
  gDialogSystem.m_nOpenCount = 1;
  GFxHostClearRecords();
  EXPECT_EQ(m_poMenus->processInput(1.0f / 30.0f), 0);
  EXPECT_TRUE(m_poContainer->m_bActive);
  EXPECT_EQ(GFxHostViewRecordsStartingWith(m_poContainer->m_poMovieView, "Event").size(), 0u);
  // No second request is sent: the 9 answered next is the one held back while the box was up.
  gDialogSystem.m_nOpenCount = 0;
  EXPECT_EQ(m_poMenus->processInput(1.0f / 30.0f), 9);
  EXPECT_FALSE(m_poContainer->m_bActive);
}

}  // namespace
