// The options menu and its game and sound options: every row's control sets its option at
// once (a table of item and setter), back writes the options exactly once and only after a
// change, and the pause screen's and the main menu's options item lead there and back.
#include "game/ui/menus/screens/ControllerOptionsScreen.h"
#include "game/ui/menus/screens/MainMenuScreen.h"
#include "game/ui/menus/screens/OptionsMainMenuScreen.h"
#include "game/ui/menus/screens/OptionsScreen.h"
#include "game/ui/menus/screens/PauseScreen.h"
#include "game/ui/menus/screens/SoundOptionsScreen.h"
#include "platform/sound/SoundEngine.h"
#include "sdk/vi/VI.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

#include <functional>

namespace {

// The volumes the options pass to the sound engine, by channel.
class COptionsRecordingSound : public CSoundEngine {
 public:
  // Keeps the last volume of each channel. Channels outside 0 to 7 are dropped, as the array has
  // no place for them.
  void setChannelVolume(int channel, float volume) override {
    if (channel >= 0 && channel < 8) m_afVolume[channel] = volume;
  }
  // Does nothing, so a pause leaves the recorded volumes as they are.
  void pause(bool, bool) override {}
  // -1 marks a channel that was not set. 0 could not serve, because it is a volume the tests do
  // set.
  float m_afVolume[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Puts the recording engine in place of the global one and remembers the display's gamma, then
// reaches the options screens by the same path as a player: main menu, options menu, options
// screen. Each move is a choice in the list followed by set_screen_state 2, which ends the outro,
// and a run until the next screen is active.
class COptionsScreenTest : public CFrontEndScreenTest {
 protected:
  void SetUp() override {
    CFrontEndScreenTest::SetUp();
    m_poPreviousSound = gSoundBase;
    gSoundBase = &m_oSound;
    m_nPreviousGamma = VIHostGamma();
  }
  // Undoes the changes in reverse order, before the base fixture goes. The pointer must be put
  // back here, because m_oSound dies with the fixture and gSoundBase would be left pointing at it.
  void TearDown() override {
    gSoundBase = m_poPreviousSound;
    VISetGamma(m_nPreviousGamma);
    CFrontEndScreenTest::TearDown();
  }
  // The options menu as the main menu opens it.
  OptionsMainMenuScreen* openOptionsMenu() {
    if (!open(MenuWrapper::eMenuScreen_MainMenu)) return nullptr;
    // Item 1 of the main menu is the options item, for a new game as well as for a continued one.
    fire("list_item_selected", 1.0);
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    return dynamic_cast<OptionsMainMenuScreen*>(top());
  }
  // An options screen, chosen from the options menu.
  template <class TScreen>
  TScreen* openScreen() {
    // Item 1 of the options menu is the game options and item 2 the sound options. Any other
    // screen type would also be sent to item 2 and then fail the cast, giving null.
    const int item = TScreen::kScreenType == OptionsScreen::kScreenType ? 1 : 2;
    if (openOptionsMenu() == nullptr) return nullptr;
    // Cleared before the choice, so the records a test counts afterwards come from opening this
    // screen and not from the menus before it.
    GFxHostClearRecords();
    fire("list_item_selected", item);
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    return dynamic_cast<TScreen*>(top());
  }
  // Back pressed for one frame; true when it asked for a save.
  bool backSaves() {
    // Both flags are cleared first, so that a true result can only come from this press and not
    // from an earlier save.
    gSaveGameManager->m_bSavePending = false;
    gSaveGameManager->m_bOptionsOnly = false;
    press(kButtonB);
    step();
    releasePad();
    step();
    // Needs both flags: a save that is not limited to the options does not count.
    return gSaveGameManager->m_bSavePending && gSaveGameManager->m_bOptionsOnly;
  }

  COptionsRecordingSound m_oSound;
  CSoundEngineBase* m_poPreviousSound = nullptr;
  int m_nPreviousGamma = 0;
};

// Whatever a menu or the game changed, opening the menus puts the saved gamma, volumes and
// controller mapping in force again; closing them puts back the saved gamma, so a
// brightness only tried out in a menu does not stay.
TEST_F(COptionsScreenTest, OpeningTheMenusAppliesTheSavedOptionsAndClosingThemTheGamma) {
  // Comes first, so that the values below replace the defaults it leaves in the slot.
  resetProgress();
  gSlotOptions->m_nGamma = 9;
  gSlotOptions->m_nVolumeSoundFX = 20;
  gSlotOptions->m_nVolumeMusic = 30;
  gSlotOptions->m_nVolumeVO = 40;
  gSlotOptions->m_bControllerMappingStandard = 0;
  // The gamma, the volumes and the mapping are all set to something other than the saved options,
  // so each expectation below can hold only if opening the menus applied them.
  VISetGamma(-1);
  for (float& volume : m_oSound.m_afVolume) volume = -1;
  gGame.setControlMapping(0, 0);
  ASSERT_TRUE(open(MenuWrapper::eMenuScreen_MainMenu));
  EXPECT_EQ(VIHostGamma(), 6) << "the saved gamma less 3";
  // One option can feed two channels: the effects go to 0 and 3, the music to 2 and 4, the voices
  // to 1 alone.
  const struct {
    int nChannel;
    float fVolume;
  } volumes[] = {{0, 20}, {3, 20}, {2, 30}, {4, 30}, {1, 40}};
  for (const auto& v : volumes) EXPECT_EQ(m_oSound.m_afVolume[v.nChannel], v.fVolume) << v.nChannel;
  // The flag and the scheme run opposite ways: a standard mapping flag of 0 gives scheme 1.
  EXPECT_EQ(gGame.getControlScheme(0), 1) << "the saved alternative mapping";
  VISetGamma(2);  // as the brightness row tries a value
  m_poMenus->exitMenuSystem();
  EXPECT_FALSE(m_poContainer->m_bActive);
  EXPECT_EQ(VIHostGamma(), 6) << "closing puts the saved gamma back";
  // The game object outlives the test and TearDown does not touch its mapping, so it is set back
  // here.
  gGame.setControlMapping(0, 0);
}

TEST_F(COptionsScreenTest, EachRowSetsItsOptionAtOnce) {
  // Each row names the screen, the item to focus, the callback with its value, and a getter for
  // the option. Switches are read as int so that all rows share one type.
  const struct {
    int nScreen, nItem;
    const char* szCallback;
    double fValue;
    std::function<int()> fnOption;
    int nExpected;
  } cases[] = {
      {OptionsScreen::kScreenType, 0, "option_stepper_value_changed", 0, [] { return gPersistentData->nGetDifficulty(); }, 0},
      {OptionsScreen::kScreenType, 0, "option_stepper_value_changed", 2, [] { return gPersistentData->nGetDifficulty(); }, 2},
      {OptionsScreen::kScreenType, 1, "option_stepper_value_changed", 0,
       [] { return int(gPersistentData->bOptionsMissionArrowEnabled()); }, 0},
      {OptionsScreen::kScreenType, 2, "option_stepper_value_changed", 0,
       [] { return int(gPersistentData->bSubtitlesEnabled()); }, 0},
      {OptionsScreen::kScreenType, 3, "slider_value_changed", 10, [] { return gPersistentData->nGetGamma(); }, 10},
      {OptionsScreen::kScreenType, 3, "slider_value_changed", 16, [] { return gPersistentData->nGetGamma(); }, 16},
      {SoundOptionsScreen::kScreenType, 0, "slider_value_changed", 30, [] { return gPersistentData->nGetVolume_SoundFX(); }, 30},
      {SoundOptionsScreen::kScreenType, 1, "slider_value_changed", 0, [] { return gPersistentData->nGetVolume_Music(); }, 0},
      {SoundOptionsScreen::kScreenType, 2, "slider_value_changed", 100, [] { return gPersistentData->nGetVolume_VO(); }, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "screen " << c.nScreen << " item " << c.nItem << " value " << c.fValue);
    // Every case starts from the defaults, so an option set by an earlier row cannot satisfy a
    // later one.
    resetProgress();
    // The two screen types have no common pointer type of their own for the conditional operator,
    // hence the casts to the base. A null stays null and is caught below.
    FlashScreenBase* screen = c.nScreen == OptionsScreen::kScreenType
                                  ? static_cast<FlashScreenBase*>(openScreen<OptionsScreen>())
                                  : static_cast<FlashScreenBase*>(openScreen<SoundOptionsScreen>());
    ASSERT_NE(screen, nullptr);
    // Opening the menus applied the saved options: only what the row sets may change now.
    VISetGamma(-1);
    // Without this reset a volume applied on opening could be taken for one that the row had set.
    for (float& volume : m_oSound.m_afVolume) volume = -1;
    // The value callbacks carry no row, so the focus has to move first: it decides which option
    // the value goes to.
    EXPECT_TRUE(fire("list_item_changed", c.nItem));
    EXPECT_TRUE(fire(c.szCallback, c.fValue));
    EXPECT_EQ(c.fnOption(), c.nExpected);
    if (c.nScreen == OptionsScreen::kScreenType) {
      // The display's gamma follows the brightness row only, three below the option.
      EXPECT_EQ(VIHostGamma(), c.nItem == OptionsScreen::eItem_Gamma ? c.nExpected - 3 : -1);
    } else {
      // Channels by row of the sound options. The voices have only channel 1, which is listed
      // twice to fill the pair.
      const int channels[3][2] = {{0, 3}, {2, 4}, {1, 1}};
      for (int channel : channels[c.nItem]) EXPECT_EQ(m_oSound.m_afVolume[channel], float(c.nExpected)) << channel;
    }
    EXPECT_FALSE(gSaveGameManager->m_bSavePending) << "a change is not written before back";
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(COptionsScreenTest, ANewSlotShowsItsDefaultsInTheControls) {
  // openScreen cleared the records before the choice, so the steppers and sliders below are those
  // that this screen built.
  ASSERT_NE(openScreen<OptionsScreen>(), nullptr);
  const std::vector<std::string> steppers = records("vAddOptionStepperOption");
  // They come in row order: 0 to 2 the difficulties, 3 and 4 the mission arrow's off and on, 5 and
  // 6 the subtitles' off and on. The record with true is the selected one, so the default
  // difficulty is the second.
  ASSERT_EQ(steppers.size(), 7u) << "three difficulties and two pairs of off and on";
  EXPECT_NE(steppers[1].find("$ui_option_difficulty_2"), std::string::npos);
  EXPECT_NE(steppers[1].find("true"), std::string::npos) << steppers[1];
  EXPECT_NE(steppers[0].find("false"), std::string::npos) << steppers[0];
  EXPECT_NE(steppers[4].find("$ui_option_on"), std::string::npos);
  EXPECT_NE(steppers[4].find("true"), std::string::npos) << "the mission arrow is on";
  EXPECT_NE(steppers[6].find("true"), std::string::npos) << "the subtitles are on";
  const std::vector<std::string> sliders = records("vSetSliderRange");
  ASSERT_EQ(sliders.size(), 1u);
  // The first number is the row, the next two the range of 10 to 16, and the last the brightness
  // of a new slot, 13.
  EXPECT_NE(sliders[0].find("(3, 10, 16, 1, 13)"), std::string::npos) << sliders[0];
  m_poMenus->exitMenuSystem();

  ASSERT_NE(openScreen<SoundOptionsScreen>(), nullptr);
  const std::vector<std::string> volumes = records("vSetSliderRange");
  // Three and not four: the brightness slider's record went when openScreen cleared the list.
  ASSERT_EQ(volumes.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(volumes[i].find("(" + std::to_string(i) + ", 0, 100, 10, 90)"), std::string::npos) << volumes[i];
}

TEST_F(COptionsScreenTest, BackSavesOnceAndOnlyAfterAChange) {
  OptionsScreen* options = openScreen<OptionsScreen>();
  ASSERT_NE(options, nullptr);
  // Back leaves the screen in any case; only the request for a save depends on a change.
  EXPECT_FALSE(backSaves()) << "nothing changed";
  EXPECT_EQ(options->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  ASSERT_NE(dynamic_cast<OptionsMainMenuScreen*>(top()), nullptr) << "back in the options menu";

  // The options menu is already on top, so the screen is opened from there by hand; openScreen
  // would start from the main menu again.
  EXPECT_TRUE(fire("list_item_selected", 1.0));
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  options = dynamic_cast<OptionsScreen*>(top());
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(fire("list_item_changed", 3.0));
  // 13 is the default, so the value is passed on but does not mark the list as changed.
  EXPECT_TRUE(fire("slider_value_changed", 13.0));
  EXPECT_EQ(options->m_oList.m_bChanged, false) << "the value it already had";
  EXPECT_TRUE(fire("slider_value_changed", 15.0));
  // The new value is at first only in the working options; the save file's slot still has 13 until
  // back copies it there.
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_oOptions.m_nGamma, 13) << "the image is written on back";
  EXPECT_TRUE(backSaves());
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_oOptions.m_nGamma, 15);
  // backSaves has cleared the flags again, so false means that this second press made no new
  // request.
  EXPECT_FALSE(backSaves()) << "saved once";
  EXPECT_EQ(options->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
}

TEST_F(COptionsScreenTest, AStepperMovesOnlyWhileActiveAndASliderInAnyState) {
  OptionsScreen* options = openScreen<OptionsScreen>();
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(fire("list_item_changed", 1.0));
  // Forced by hand to compare the two controls in a state other than Active. The stepper's 0 would
  // switch the arrow off, yet it stays on.
  options->m_eScreenState = FlashScreenBase::eScreenState_OutroBack;
  EXPECT_TRUE(fire("option_stepper_value_changed", 0.0));
  EXPECT_TRUE(gPersistentData->bOptionsMissionArrowEnabled());
  // The focus is on the arrow's row: the slider's value lands in that row's record only.
  EXPECT_TRUE(fire("slider_value_changed", 11.0));
  // The row's record takes the number even though it has no slider, while the brightness keeps its
  // 13.
  EXPECT_EQ(options->m_oList.m_aoItems[1].m_fValue, 11.0f);
  EXPECT_EQ(gPersistentData->nGetGamma(), 13);
  // With the focus on the brightness row, the same value does reach the option although the outro
  // state still holds, and the display follows with 11 - 3 = 8.
  EXPECT_TRUE(fire("list_item_changed", 3.0));
  EXPECT_TRUE(fire("slider_value_changed", 11.0));
  EXPECT_EQ(gPersistentData->nGetGamma(), 11);
  EXPECT_EQ(VIHostGamma(), 8);
}

TEST_F(COptionsScreenTest, TheMenuOpensEachOptionsScreenAndTakesItBack) {
  // In the order of the menu's items, so that the index chosen below also finds the expected
  // screen.
  const int screens[] = {ControllerOptionsScreen::kScreenType, OptionsScreen::kScreenType,
                         SoundOptionsScreen::kScreenType};
  OptionsMainMenuScreen* menu = openOptionsMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(text(menu->m_oHeaderLabel), "$ui_mainmenuoptions_header");
  // The menu has items 0 to 2; these are the nearest indexes outside.
  for (double index : {3.0, -1.0}) {
    EXPECT_TRUE(fire("list_item_selected", index));
    EXPECT_EQ(menu->m_eScreenState, FlashScreenBase::eScreenState_Active) << index;
  }
  for (int item = 0; item < 3; ++item) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(runUntilActive());
    // The same object must be on top in every round: the menu is kept as the parent while a child
    // is open, and not built again.
    ASSERT_EQ(top(), menu);
    EXPECT_TRUE(fire("list_item_selected", item));
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    ASSERT_TRUE(runUntilActive());
    ASSERT_NE(top(), menu);
    EXPECT_EQ(top()->eGetScreenType(), screens[item]);
    EXPECT_EQ(top()->m_poParentScreen, menu);
    // The outro is started directly instead of by a button, so the way back is tested alike for
    // all three screens.
    top()->vPlayOutro(FlashScreenBase::eScreenState_OutroBack);
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    EXPECT_EQ(menu->m_poChildScreen, nullptr) << "the child went";
  }
}

// The options screens open only from other screens: menus started on one of their ids
// build no screen and stay on the container's empty movie.
TEST_F(COptionsScreenTest, TheMenusDoNotStartOnAnOptionsScreen) {
  for (int screen : {OptionsMainMenuScreen::kScreenType, OptionsScreen::kScreenType, SoundOptionsScreen::kScreenType,
                     ControllerOptionsScreen::kScreenType}) {
    SCOPED_TRACE(screen);
    // The screen id has to be set before the activation that starts the menus on it.
    m_poMenus->prepScreen(screen);
    m_poMenus->activateMenuSystem();
    ASSERT_TRUE(m_poContainer->m_bActive);
    step();
    step();
    // Shows that loading has finished, so the missing screen below is not merely one that has yet
    // to be built.
    EXPECT_TRUE(m_poContainer->m_bDependenciesReady);
    EXPECT_EQ(top(), nullptr);
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(COptionsScreenTest, ThePauseScreenOpensTheOptionsAndReturns) {
  releaseMovies();
  ASSERT_TRUE(open(MenuWrapper::eMenuScreen_Pause));
  FlashScreenBase* pause = top();
  // The pause list's index is the action's own number, so the enum value can be sent as the item.
  EXPECT_TRUE(fire("list_item_selected", double(PauseScreen::eAction_Options)));
  EXPECT_EQ(pause->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  ASSERT_NE(dynamic_cast<OptionsMainMenuScreen*>(top()), nullptr);
  EXPECT_EQ(top()->m_poParentScreen, pause);
  // A pending action would mean that the container had been told to do something, such as leave
  // the menus; moving on to the options must not cause one.
  EXPECT_FALSE(m_poContainer->m_bActionPending) << "the level stays paused";
  press(kButtonB);
  step();
  releasePad();
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  // Compares the pointer: the pause screen was kept as the parent all along and is the same object
  // after the return.
  EXPECT_EQ(top(), pause);
  m_poMenus->exitMenuSystem();
}

TEST_F(COptionsScreenTest, TheMainMenusOptionsItemOpensTheOptions) {
  ASSERT_TRUE(open(MenuWrapper::eMenuScreen_MainMenu));
  MainMenuScreen* menu = dynamic_cast<MainMenuScreen*>(top());
  ASSERT_NE(menu, nullptr);
  // Pins down that index 1 is the options item; openOptionsMenu relies on the same index without
  // checking it.
  ASSERT_EQ(menu->m_aoListItems[1].m_nAction, MainMenuScreen::eAction_Options);
  EXPECT_TRUE(fire("list_item_selected", 1.0));
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  ASSERT_NE(dynamic_cast<OptionsMainMenuScreen*>(top()), nullptr);
  EXPECT_EQ(top()->m_poParentScreen, menu);
  m_poMenus->exitMenuSystem();
}

}  // namespace
