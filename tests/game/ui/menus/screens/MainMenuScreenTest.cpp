// The title and the main menu: the items a slot's state offers, the indexes the menu
// ignores, the camera moves without a title level, and the way back to the save slots.
#include "game/ui/menus/screens/MainMenuScreen.h"
#include "game/ui/menus/screens/SaveGameScreen.h"
#include "game/ui/menus/screens/SplashScreen.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

namespace {

class CMainMenuScreenTest : public CFrontEndScreenTest {
 protected:
  MainMenuScreen* openMainMenu() {
    if (!open(MenuWrapper::eMenuScreen_MainMenu)) return nullptr;
    return dynamic_cast<MainMenuScreen*>(top());
  }
  static std::vector<std::string> items(const MainMenuScreen& menu) {
    std::vector<std::string> texts;
    for (int i = 0; i < menu.m_nListItemCount; ++i) texts.push_back(menu.m_aoListItems[i].m_szText);
    return texts;
  }
};

TEST_F(CMainMenuScreenTest, TheSlotsStateChoosesTheItems) {
  const std::vector<std::string> newGame = {"$ui_mainmenu_list_2", "$ui_mainmenu_list_3", "$ui_mainmenu_list_4"};
  const std::vector<std::string> newGameWithSelect = {"$ui_mainmenu_list_2", "$ui_mainmenu_list_3",
                                                      "$ui_mainmenu_list_4", "$ui_mainmenu_list_5"};
  const std::vector<std::string> continued = {"$ui_mainmenu_list_1", "$ui_mainmenu_list_3", "$ui_mainmenu_list_4",
                                              "$ui_mainmenu_list_5"};
  const struct {
    bool bHasState;
    int nCurrent, nCompleted;
    bool bSaving;
    const std::vector<std::string>* pItems;
  } cases[] = {
      {false, 0, -1, true, &newGame},             // nothing saved, nothing completed
      {false, 0, 2, true, &newGameWithSelect},    // back at level 0 with levels completed
      {false, 3, -1, true, &newGame},             // a level chosen, none completed
      {false, 3, 2, true, &continued},            // well under way
      {true, 0, -1, true, &continued},            // a level's state to restore
      {true, 4, 3, false, &newGameWithSelect},    // without saving every game is new
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.bHasState << " current " << c.nCurrent << " completed "
                                    << c.nCompleted << " saving " << c.bSaving);
    gActiveSlot.m_bHasState = c.bHasState;
    gPersistentData->m_eCurrentLevel = c.nCurrent;
    gPersistentData->m_eMaxLevelCompleted = c.nCompleted;
    gSaveGameManager->m_bSaveEnabled = c.bSaving;
    MainMenuScreen* menu = openMainMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(items(*menu), *c.pItems);
    GFxValue list;
    ASSERT_TRUE(menu->m_oScrollingList.GetMember("m_aszListItems", &list));
    EXPECT_EQ(list.GetArraySize(), c.pItems->size()) << "the movie's list holds the same items";
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CMainMenuScreenTest, AnIndexOutsideTheItemsIsIgnored) {
  MainMenuScreen* menu = openMainMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->m_nListItemCount, 3);
  for (double index : {3.0, -1.0, 1e12}) {
    EXPECT_TRUE(fire("list_item_selected", index));
    EXPECT_EQ(menu->m_eScreenState, FlashScreenBase::eScreenState_Active) << index;
    EXPECT_EQ(menu->m_nSelectedAction, MainMenuScreen::eAction_None) << index;
  }
  // The first item of a new game plays the slot's level.
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_EQ(menu->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_STREQ(gLevelToLoad, "Level1.lvl");
  EXPECT_EQ(stepIntoLevel(), OrvantaScreenContainer::eMenuAction_LoadLevel);
}

TEST_F(CMainMenuScreenTest, WithoutTheTitleLevelsCameraTheMenuStillOpens) {
  // No title level is loaded: none of the camera functions is exported.
  ASSERT_EQ(OstrelVirtualMachine::findExport(MainMenuScreen::szCameraFunction(0)), nullptr);
  EXPECT_NE(openMainMenu(), nullptr);
  EXPECT_EQ(MainMenuScreen::szCameraFunction(6), nullptr);
  EXPECT_EQ(MainMenuScreen::szCameraFunction(-1), nullptr);
}

TEST_F(CMainMenuScreenTest, BackOutOfTheMenuLeadsToTheSaveSlotsOnce) {
  MainMenuScreen* menu = openMainMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->m_poParentScreen, nullptr) << "opened by id, the menu has no parent";
  press(kButtonB);
  step();
  releasePad();
  ASSERT_EQ(menu->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  FlashScreenBase* parent = menu->m_poParentScreen;
  ASSERT_NE(dynamic_cast<SaveGameScreen*>(parent), nullptr);
  EXPECT_EQ(parent->m_poChildScreen, menu);
  // A second back during the outro creates no second parent.
  menu->m_eScreenState = FlashScreenBase::eScreenState_Active;
  press(kButtonB);
  step();
  releasePad();
  EXPECT_EQ(menu->m_poParentScreen, parent);
  // The end of the outro deletes the menu and loads the save slots.
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  EXPECT_EQ(top(), parent);
  EXPECT_EQ(parent->m_poChildScreen, nullptr);
  EXPECT_TRUE(runUntilActive());
}

TEST_F(CMainMenuScreenTest, TheTitleHandsOverToTheSaveSlots) {
  ASSERT_TRUE(open(MenuWrapper::eMenuScreen_Title));
  SplashScreen* title = dynamic_cast<SplashScreen*>(top());
  ASSERT_NE(title, nullptr);
  GFxValue textValue, field;
  ASSERT_TRUE(title->m_oTextContainer.GetMember("text", &textValue));
  ASSERT_TRUE(textValue.GetMember("textField", &field));
  EXPECT_EQ(text(field), "$ui_splashscreen_button");
  press(kButtonA);
  step();
  releasePad();
  ASSERT_EQ(title->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_NE(dynamic_cast<SaveGameScreen*>(top()), nullptr);
  EXPECT_EQ(top()->m_poParentScreen, title);
  EXPECT_TRUE(runUntilActive());
}

}  // namespace
