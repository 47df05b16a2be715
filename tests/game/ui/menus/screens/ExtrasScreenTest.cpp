// The extras: the main menu's item opens them, the viewer entry needs the viewer level on
// the disc, every other entry opens its screen as a child and takes it back, and the
// container's sub-screen request puts the extras under a main menu.
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/screens/ConceptArtMenuScreen.h"
#include "game/ui/menus/screens/CreditsScreen.h"
#include "game/ui/menus/screens/ExtrasScreen.h"
#include "game/ui/menus/screens/MainMenuScreen.h"
#include "game/ui/menus/screens/SkinDossierScreen.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

#include <algorithm>
#include <iterator>

namespace {

class CExtrasScreenTest : public CFrontEndScreenTest {
 protected:
  void SetUp() override {
    CFrontEndScreenTest::SetUp();
    m_bUsePods = gUsePods;
  }
  void TearDown() override {
    gUsePods = m_bUsePods;
    // Leaving for the viewer level turns the game's overlay off.
    gGame.setOverlayEnable(true);
    CFrontEndScreenTest::TearDown();
  }
  // The extras as the main menu's fourth item opens them.
  ExtrasScreen* openExtras() {
    if (!open(MenuWrapper::eMenuScreen_MainMenu)) return nullptr;
    fire("list_item_selected", 2.0);  // the extras of a new game
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    return dynamic_cast<ExtrasScreen*>(top());
  }
  // Back pressed for one frame.
  void back() {
    press(kButtonB);
    step();
    releasePad();
  }

  bool m_bUsePods = false;
};

TEST_F(CExtrasScreenTest, TheMainMenuOpensTheFourEntriesWithTheViewerOffWithoutItsLevel) {
  ExtrasScreen* extras = openExtras();
  ASSERT_NE(extras, nullptr);
  EXPECT_NE(extras->m_poParentScreen, nullptr);
  EXPECT_EQ(text(extras->m_oHeaderLabel), "$ui_extras_header");
  const char* const expected[] = {"$ui_extras_list_1", "$ui_extras_list_4", "$ui_extras_list_2",
                                  "$ui_mainmenuoptions_list_3"};
  ASSERT_EQ(extras->m_oListItems.GetArraySize(), 4u);
  for (int i = 0; i < 4; ++i) {
    GFxValue item;
    ASSERT_TRUE(extras->m_oListItems.GetElement(i, &item));
    EXPECT_STREQ(item.GetString(), expected[i]);
    EXPECT_EQ(extras->m_aItems[i].m_bEnabled, i != ExtrasScreen::eItem_CharacterViewer) << i;
  }
  // The viewer's entry is shown but does nothing; neither does an index outside the list.
  for (double index : {0.0, 4.0, -1.0}) {
    EXPECT_TRUE(fire("list_item_selected", index));
    EXPECT_EQ(extras->m_eScreenState, FlashScreenBase::eScreenState_Active) << index;
  }
  EXPECT_STREQ(gLevelToLoad, "");
  // Back returns to the main menu.
  back();
  EXPECT_EQ(extras->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  EXPECT_NE(dynamic_cast<MainMenuScreen*>(top()), nullptr);
}

TEST_F(CExtrasScreenTest, EachEntryOpensItsScreenAndTakesItBack) {
  ExtrasScreen* extras = openExtras();
  ASSERT_NE(extras, nullptr);
  for (int item = ExtrasScreen::eItem_ConceptArt; item <= ExtrasScreen::eItem_Credits; ++item) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(runUntilActive());
    ASSERT_EQ(top(), extras);
    EXPECT_TRUE(fire("list_item_selected", item));
    EXPECT_EQ(extras->m_nSelected, item);
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    FlashScreenBase* child = top();
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child, extras->m_poChildScreen);
    EXPECT_EQ(child->m_poParentScreen, extras);
    const int expected[] = {0, ConceptArtMenuScreen::kScreenType, SkinDossierScreen::kScreenType,
                            CreditsScreen::kScreenType};
    EXPECT_EQ(child->eGetScreenType(), expected[item]);
    ASSERT_TRUE(runUntilActive());
    // The credits take no input for half a second.
    for (int frame = 0; frame < 20; ++frame) step();
    back();
    if (item == ExtrasScreen::eItem_Credits) {
      // They fade out for a second before they leave.
      for (int frame = 0; frame < 40 && child->m_eScreenState != FlashScreenBase::eScreenState_OutroBack; ++frame)
        step();
    }
    EXPECT_EQ(child->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    EXPECT_EQ(extras->m_poChildScreen, nullptr);
  }
}

TEST_F(CExtrasScreenTest, TheViewerEntryLeavesForTheViewerLevelWhenItIsOnTheDisc) {
  // A development disc: the levels lie loose on it.
  gUsePods = false;
  m_oDisc.write("world/level_list.txt", "Level1.lvl\ncharacter_viewer.lvl\n");
  m_oDisc.write("world/Level1.lvl", "Version = 19\n");
  m_oDisc.write("world/character_viewer.lvl", "Version = 19\n");
  ExtrasScreen* extras = openExtras();
  ASSERT_NE(extras, nullptr);
  EXPECT_TRUE(extras->m_aItems[ExtrasScreen::eItem_CharacterViewer].m_bEnabled);
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_EQ(extras->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_STREQ(gLevelToLoad, "character_viewer.lvl");
  EXPECT_EQ(stepIntoLevel(), OrvantaScreenContainer::eMenuAction_LoadLevel);
  EXPECT_FALSE(gOverlay->m_bEnabled) << "the viewer level has no HUD";
}

TEST_F(CExtrasScreenTest, ASubScreenRequestOpensTheExtrasUnderAMainMenu) {
  m_poContainer->m_nSubScreenRequest = ExtrasScreen::kScreenType;
  ASSERT_TRUE(open(MenuWrapper::eMenuScreen_Title));
  ExtrasScreen* extras = dynamic_cast<ExtrasScreen*>(top());
  ASSERT_NE(extras, nullptr);
  EXPECT_EQ(m_poContainer->m_nSubScreenRequest, -1);
  ASSERT_NE(dynamic_cast<MainMenuScreen*>(extras->m_poParentScreen), nullptr);
  EXPECT_EQ(extras->m_poParentScreen->m_poChildScreen, extras);
  back();
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  EXPECT_NE(dynamic_cast<MainMenuScreen*>(top()), nullptr);
  m_poMenus->exitMenuSystem();
  // Any other request is forgotten: the title opens.
  m_poContainer->m_nSubScreenRequest = 7;
  ASSERT_TRUE(open(MenuWrapper::eMenuScreen_Title));
  EXPECT_EQ(top()->eGetScreenType(), MenuWrapper::eMenuScreen_Title);
  EXPECT_EQ(m_poContainer->m_nSubScreenRequest, -1);
}

// The container makes the first screen of a menu run only for the ids of its table; the
// other screens (options, save game, mission details, the upgrade overview) open only from
// other screens, and their ids leave the container on its empty movie.
TEST_F(CFrontEndScreenTest, OnlyTheIdsOfTheContainersTableMakeAScreen) {
  m_poMenus->prepScreen(5);
  m_poMenus->activateMenuSystem();
  ASSERT_TRUE(m_poContainer->m_bActive);
  step();
  EXPECT_EQ(top(), nullptr);
  const int made[] = {0, 1, 2, 3, 4, 11, 15, 16, 18, 21, 24};
  for (int id = 0; id <= 26; ++id) {
    const bool bMade = std::find(std::begin(made), std::end(made), id) != std::end(made);
    m_poContainer->m_nRequestedScreen = id;
    m_poContainer->vRestart();
    EXPECT_EQ(top() != nullptr, bMade) << id;
  }
}

}  // namespace
