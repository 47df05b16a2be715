// The screen container and the screen base with the kit stand-in and the sample disc's
// container movie: dependencies by mask before the first screen, the stack of five,
// callbacks routed to the top screen only once it exists, a screen's states through its
// intro and outro, help icons, and the menus' dialog.
#include "tests/game/ui/menus/MenuFixture.h"

#include <cmath>
#include <limits>

namespace {

// Frames 1, 10 and 20 are stops, so a play from "intro" (2) rests at 10 and one from "outro" (11)
// rests at 20. The names matter as much as the frames: the state test expects the screen to find
// headerLabel inside header, and to play both header and helpTextContainer along with its own
// root.
const char* const kTestScreenMovie =
    "movie 640 480 30\n"
    "frames 20\n"
    "stop 1\n"
    "label 2 intro\n"
    "stop 10\n"
    "label 11 outro\n"
    "stop 20\n"
    "clip header depth 1\n"
    "  text headerLabel box 200 20 value \"x\"\n"
    "end\n"
    "clip helpTextContainer depth 2\n"
    "  frames 20\n"
    "  label 2 intro\n"
    "  label 11 outro\n"
    "end\n";

// Each test starts with the container wired into gMenuController but not active. The fixture's
// TearDown deactivates and deletes it through the wrapper, so a test must not delete m_poContainer
// itself.
class CScreenContainerTest : public CMenuTest {
 protected:
  void SetUp() override {
    CMenuTest::SetUp();
    // The file ends in .gfx although CTestScreen asks for "TestScreen.swf": the kit opens the .gfx
    // file of the same name. The write comes after the base SetUp, which copies the sample movies
    // into the same disc folder.
    writeMovie("flash/frontend/TestScreen.gfx", kTestScreenMovie);
    startKit(0x200000, 0x200000);
    m_poContainer = new CTestContainer;
    useContainer(m_poContainer);
  }
  // Active on a screen id with a dependency mask; the loads complete at the next update.
  void activate(int screen, uint32_t mask) {
    // Both fields must be set before vActivate, which does nothing while no screen is requested.
    // The ASSERT lines below leave only this helper when they fail, not the test that called it.
    m_poContainer->m_nRequestedScreen = screen;
    m_poContainer->m_uDependencyMask = mask;
    m_poContainer->vActivate();
    ASSERT_TRUE(m_poContainer->m_bActive);
    ASSERT_NE(m_poContainer->m_poMovieView, nullptr);
  }
  // The result is true even for a callback the container drops, so a test has to check the
  // screen's or the container's state to learn whether the callback had an effect.
  bool fire(const char* name, const GFxValue& arg) {
    return GFxHostFireCallback(m_poContainer->m_poMovieView, name, &arg, 1);
  }
  CTestContainer* m_poContainer = nullptr;
};

TEST_F(CScreenContainerTest, DependenciesLoadByMaskAndTheScreenWaitsForThem) {
  // The first 7 is the screen id, the second the mask: 7 is 1 + 2 + 4, so three bits give three
  // requests. Bit 1 alone stands for the button icons, which the other tests use.
  activate(7, 7);
  // The prefix matches both the IntoObject and the IntoLevel calls, so the order across the two
  // kinds is checked as well.
  EXPECT_EQ(calls(*m_poContainer, "Invoke _root.vLoadDependency"),
            (std::vector<std::string>{
                "Invoke _root.vLoadDependencyIntoObject(\"WiiButtonIconLibrary.swf\", \"ButtonIcons\")",
                "Invoke _root.vLoadDependencyIntoObject(\"FrontEndBackground.swf\", \"Background\")",
                "Invoke _root.vLoadDependencyIntoLevel(\"MouseCursor.swf\", 999)"}));
  EXPECT_EQ(getMenuControlMode(), 1) << "the controllers feed the menus while they run";
  EXPECT_EQ(m_poContainer->m_nDependenciesRequested, 3);
  EXPECT_FALSE(m_poContainer->m_bDependenciesReady);
  EXPECT_EQ(m_poContainer->m_nLoadScreenCalls, 0);

  // One update does the whole chain: the movie advances, three load reports raise the count from 0
  // to 3, that equals the number requested, and the screen is loaded before the update returns.
  m_poContainer->eUpdate(1.0f / 30.0f);
  EXPECT_EQ(m_poContainer->m_nDependenciesLoaded, 3);
  EXPECT_TRUE(m_poContainer->m_aoDependencies[0].IsArray()) << "the button icons' bitmap array";
  EXPECT_TRUE(m_poContainer->m_aoDependencies[1].IsDisplayObject());
  EXPECT_TRUE(m_poContainer->m_aoDependencies[2].IsDisplayObject());
  EXPECT_FALSE(variable(m_poContainer->m_poMovieView, "_level999._visible").GetBool()) << "the pointer is off";
  EXPECT_TRUE(m_poContainer->m_bDependenciesReady);
  EXPECT_EQ(m_poContainer->m_nLoadScreenCalls, 1);
  ASSERT_NE(m_poContainer->m_poLoaded, nullptr);
  EXPECT_EQ(m_poContainer->m_apoScreens[7], m_poContainer->m_poLoaded);
  EXPECT_EQ(m_poContainer->poTopScreen(), m_poContainer->m_poLoaded);
  m_poContainer->eUpdate(1.0f / 30.0f);
  EXPECT_EQ(m_poContainer->m_nLoadScreenCalls, 1) << "the screen loads once";

  m_poContainer->vEnableMenuPointer(true);
  EXPECT_TRUE(variable(m_poContainer->m_poMovieView, "_level999._visible").GetBool());
  EXPECT_TRUE(gController[0].isPointerOn());

  // The release empties every value the container held, and deletes its screens.
  const int deleted = CTestScreen::s_nDeleted;
  // s_nDeleted is a static that grows over all tests of the run, so the check is against the count
  // taken just before, not against a fixed number.
  m_poContainer->vDeactivate();
  EXPECT_EQ(CTestScreen::s_nDeleted, deleted + 1);
  EXPECT_FALSE(m_poContainer->m_bActive);
  EXPECT_EQ(getMenuControlMode(), 0);
  // The count covers values held by anyone, so a GFxValue kept in a local of this test would break
  // it. The values from variable() above are temporaries, gone at the end of their own statements.
  EXPECT_EQ(GFxHostLiveValueCount(), 0);
}

TEST_F(CScreenContainerTest, ActivationNeedsARequestAndHappensOnce) {
  m_poContainer->vActivate();
  EXPECT_FALSE(m_poContainer->m_bActive) << "no screen requested";
  // With mask 0 nothing is requested, so the container is ready but loads no screen by itself.
  // Tests that build their own screens use this; tests that want the container's screen pass mask
  // 1.
  activate(7, 0);
  EXPECT_EQ(m_poContainer->m_nDependenciesRequested, 0);
  EXPECT_EQ(calls(*m_poContainer, "Invoke _root.vLoadDependency").size(), 0u);
  // The view is kept to show that a second vActivate leaves the running movie in place instead of
  // starting another.
  GFxMovieView* view = m_poContainer->m_poMovieView;
  m_poContainer->vActivate();
  EXPECT_EQ(m_poContainer->m_poMovieView, view);
  EXPECT_TRUE(m_poContainer->m_bDependenciesReady) << "no dependency asked: ready at once";
  m_poContainer->eUpdate(0.0f);
  m_poContainer->eUpdate(0.0f);
  EXPECT_EQ(m_poContainer->m_nLoadScreenCalls, 0) << "a screen asked for without dependencies does not load";
  EXPECT_EQ(m_poContainer->poTopScreen(), nullptr) << "the container stays on its empty movie";
}

TEST_F(CScreenContainerTest, TheSixthPushIsIgnored) {
  // Mask 0 keeps the container from pushing a screen of its own, so the stack is empty when the
  // loop starts.
  activate(8, 0);
  CTestScreen* screens[6];
  for (int i = 0; i < 6; ++i) {
    screens[i] = new CTestScreen(10 + i);
    // vLoad pushes the screen: five pushes move m_nTopScreen from -1 to 4, and the sixth finds the
    // stack full, so screens[4] stays on top.
    screens[i]->vLoad();
  }
  EXPECT_EQ(m_poContainer->m_nTopScreen, 4);
  EXPECT_EQ(m_poContainer->poTopScreen(), screens[4]);
  EXPECT_EQ(calls(*m_poContainer, "Invoke _root.vPushScreen").size(), 5u) << "the sixth invokes nothing";
  for (int i = 0; i < 5; ++i) m_poContainer->vPopScreen();
  // The loop has already taken the index from 4 to -1. This extra pop must neither lower it to -2
  // nor call the movie.
  m_poContainer->vPopScreen();
  EXPECT_EQ(m_poContainer->m_nTopScreen, -1);
  EXPECT_EQ(calls(*m_poContainer, "Invoke _root.vPopScreen").size(), 5u) << "a pop of an empty stack does nothing";
  // Screens outside the table are not kept in it; the test deletes what the table lacks.
  CTestScreen outside(FlashScreenContainerBase::kScreenTableSize);
  EXPECT_EQ(outside.eGetScreenType(), FlashScreenContainerBase::kScreenTableSize);
}

TEST_F(CScreenContainerTest, CallbacksBeforeTheScreenExistsAreDropped) {
  activate(8, 1);
  const GFxValue nothing;
  // Before the button icons are in, only their "screen_loaded" counts.
  EXPECT_TRUE(fire("help_text_added", nothing));
  EXPECT_EQ(m_poContainer->m_nDependenciesLoaded, 0);
  // The only "screen_loaded" in this update belongs to the button icons, so it is counted as a
  // dependency and then creates the screen. The screen's own report has the same name and comes
  // one update later; what the name means depends on whether a screen exists yet.
  m_poContainer->eUpdate(0.0f);
  CTestScreen* screen = m_poContainer->m_poLoaded;
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->m_vecCallbacks, std::vector<std::string>()) << "nothing reached the screen before it existed";
  m_poContainer->eUpdate(0.0f);  // the screen's movie reports its load
  EXPECT_EQ(screen->m_vecCallbacks, std::vector<std::string>{"screen_loaded"});
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Loaded);
  EXPECT_EQ(gGame.m_nFadeTargetColor, 0u) << "the first screen fades the picture in";
  // The fixture holds gGame.m_fDt at 0, so the fade has not advanced and the full second can still
  // be read.
  EXPECT_EQ(gGame.m_fFadeTime, 1.0f) << "over a second";
}

TEST_F(CScreenContainerTest, AScreenRunsItsStatesThroughIntroAndOutro) {
  activate(9, 1);
  m_poContainer->eUpdate(0.0f);  // the button icons arrive: the screen loads
  CTestScreen* screen = m_poContainer->m_poLoaded;
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Loading);
  m_poContainer->eUpdate(0.0f);
  ASSERT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Loaded);
  ASSERT_TRUE(screen->m_oRootClip.IsDisplayObject());
  // Without this the "GotoAndPlay" check after the steps could also count plays from the loading
  // phase.
  GFxHostClearRecords();

  // The rows share one screen and depend on their order. From Loaded, 1 is refused because no
  // intro has run; -0.5 becomes 0 and starts the intro; 1.9 becomes 1 and makes the screen active;
  // 2 is refused because no outro has begun. NaN and 1e300 have no int value, so they must be
  // turned away before any conversion, which C++ leaves undefined for them.
  struct {
    double fState;
    FlashScreenBase::TScreenState eAfter;
  } const steps[] = {
      {1, FlashScreenBase::eScreenState_Loaded},  // out of order: ignored
      {std::numeric_limits<double>::quiet_NaN(), FlashScreenBase::eScreenState_Loaded},
      {1e300, FlashScreenBase::eScreenState_Loaded},
      {-0.5, FlashScreenBase::eScreenState_Intro},  // truncated to 0
      {0, FlashScreenBase::eScreenState_Intro},     // the intro starts once
      {1.9, FlashScreenBase::eScreenState_Active},
      {2, FlashScreenBase::eScreenState_Active},    // no outro yet
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(fire("set_screen_state", GFxValue(step.fState)));
    EXPECT_EQ(screen->m_eScreenState, step.eAfter) << step.fState;
  }
  // The movie sent state 0 twice (-0.5 and 0) but there is just one set of plays: the screen's
  // root, its header and its help text.
  EXPECT_EQ(calls(*m_poContainer, "GotoAndPlay"),
            (std::vector<std::string>{"GotoAndPlay [clip _level0.screens.movie0] intro",
                                      "GotoAndPlay [clip _level0.screens.movie0.header] intro",
                                      "GotoAndPlay [clip _level0.screens.movie0.helpTextContainer] intro"}));
  EXPECT_TRUE(screen->m_oHeaderLabel.IsObject()) << "the intro found the header's label";

  GFxHostClearRecords();
  screen->vPlayOutro(FlashScreenBase::eScreenState_OutroForward);
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_OutroForward);
  EXPECT_EQ(calls(*m_poContainer, "GotoAndPlay").size(), 3u);
  // The same 2 that was ignored in Active now finishes the screen, because vPlayOutro has put it
  // in an outro state.
  EXPECT_TRUE(fire("set_screen_state", GFxValue(2.0)));
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Done);
}

TEST_F(CScreenContainerTest, HelpIconsAreListedOnceInOrderAndShownAtTheNextInput) {
  // This screen is never loaded or pushed, so the container's updates do not reach it and the test
  // calls vHandleInput itself.
  CTestScreen screen(12);
  for (int icon = 0; icon < 10; ++icon) screen.vAddHelpText(static_cast<FlashScreenBase::EHelpIcon>(icon));
  EXPECT_EQ(screen.m_nHelpIconCount, 8) << "a ninth icon is ignored";
  screen.vClearAllHelpText();
  EXPECT_EQ(screen.m_nHelpIconCount, 0);
  EXPECT_EQ(screen.m_uHelpIconMask, 0u);
  // Adding 2, Edit, 9 and 2 again gives the list 2, Edit, 9. Removing Edit closes the gap, so 9
  // moves from index 2 to index 1 and the freed place reads eHelpIcon_None.
  for (auto icon : {FlashScreenBase::eHelpIcon_2, FlashScreenBase::eHelpIcon_Edit, FlashScreenBase::eHelpIcon_9,
                    FlashScreenBase::eHelpIcon_2})
    screen.vAddHelpText(icon);
  EXPECT_EQ(screen.m_nHelpIconCount, 3) << "an icon is listed once";
  screen.vRemoveHelpText(FlashScreenBase::eHelpIcon_Edit);
  EXPECT_EQ(screen.m_aeHelpIcons[0], FlashScreenBase::eHelpIcon_2);
  EXPECT_EQ(screen.m_aeHelpIcons[1], FlashScreenBase::eHelpIcon_9);
  EXPECT_EQ(screen.m_aeHelpIcons[2], FlashScreenBase::eHelpIcon_None);
  screen.vRemoveHelpText(static_cast<FlashScreenBase::EHelpIcon>(40));  // outside the icons: nothing

  activate(13, 0);
  GFxValue helpText;
  // A plain object of the container's view takes the place of the screen's help clip. The calls
  // made on it are recorded with the prefix "Invoke [object", which the checks below look for.
  m_poContainer->m_poMovieView->CreateObject(&helpText);
  screen.m_oHelpText = helpText;
  screen.vHandleInput(0.0f);
  std::vector<std::string> shown;
  // A record reads "Invoke [object ...] name(args)". Cutting two characters past the "]" drops the
  // bracket and the space, leaving only the call.
  for (const std::string& line : calls(*m_poContainer, "Invoke [object"))
    shown.push_back(line.substr(line.find("]") + 2));
  EXPECT_EQ(shown, (std::vector<std::string>{"vRemoveAllHelpText()", "vAddHelpText(\"$ui_helptext_2\")",
                                             "vAddHelpText(\"$ui_helptext_9\")", "validateNow()"}));
  // Taking an icon away and back in one frame reorders the list and shows nothing new.
  GFxHostClearRecords();
  screen.vRemoveHelpText(FlashScreenBase::eHelpIcon_2);
  screen.vAddHelpText(FlashScreenBase::eHelpIcon_2);
  // The list went from 2, 9 to 9 and then to 9, 2. It holds the same icons as were last shown, and
  // only a changed set is sent to the movie, not a changed order.
  EXPECT_EQ(screen.m_aeHelpIcons[0], FlashScreenBase::eHelpIcon_9);
  screen.vHandleInput(0.0f);
  EXPECT_EQ(calls(*m_poContainer, "Invoke [object").size(), 0u);
  screen.m_oHelpText.SetUndefined();
  helpText.SetUndefined();
}

TEST_F(CScreenContainerTest, ADialogOpensAnswersAndCloses) {
  activate(14, 1);
  m_poContainer->eUpdate(0.0f);  // the button icons arrive: the screen loads
  CTestScreen* screen = m_poContainer->m_poLoaded;
  m_poContainer->eUpdate(0.0f);
  // Every slot has a key held down in some movie: opening the dialog lets go of them all.
  for (int slot = 0; slot < CScaleformGFx::kControllerSlots; ++slot) {
    gScaleform->setControllerInputView(m_poContainer->m_poMovieView, slot);
    gScaleform->setKeyMapping(0, 13, slot, true, false);
    gScaleform->m_aoControllers[slot].findMapping(0)->m_bHeld = true;
  }
  FlashEvent open(eFlashEvent_DialogOpen);
  // nValue1 becomes FlashDialog::m_eCurrentDialog and nValue2 the last argument of vOpenDialog.
  // Four texts are set and the movie's function takes five, so the fifth is sent as "".
  open.nValue1 = 3;
  open.nValue2 = 1;
  open.pszText1 = "";
  open.pszText2 = "$ui_dialog_001";
  open.pszText3 = "$ui_dialogresponse_001";
  open.pszText4 = "$ui_dialogresponse_002";
  m_poContainer->vHandleEvent(open);
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 3);
  for (int slot = 0; slot < CScaleformGFx::kControllerSlots; ++slot)
    EXPECT_FALSE(gScaleform->m_aoControllers[slot].findMapping(0)->m_bHeld) << slot;
  EXPECT_EQ(calls(*m_poContainer, "Invoke _root.vOpenDialog"),
            std::vector<std::string>{"Invoke _root.vOpenDialog(\"\", \"$ui_dialog_001\", \"$ui_dialogresponse_001\", "
                                     "\"$ui_dialogresponse_002\", \"\", 1)"})
      << "a missing button's text is empty, not undefined";
  EXPECT_TRUE(variable(m_poContainer->m_poMovieView, "_level0.dialog.m_bOpen").GetBool());

  // While it is open the screen takes no input; its callbacks still come.
  const int frames = screen->m_nInputFrames;
  m_poContainer->eUpdate(0.0f);
  EXPECT_EQ(screen->m_nInputFrames, frames);
  GFxHostClearRecords();
  // Key 13 makes the movie answer with "dialog_result", and the container invokes vCloseDialog
  // within this same event. m_eCurrentDialog keeps its 3 until the movie reports "dialog_closed"
  // in the next update.
  m_poContainer->m_poMovieView->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, 13));
  EXPECT_EQ(screen->m_vecCallbacks.back(), "dialog_result");
  EXPECT_EQ(calls(*m_poContainer, "Invoke _root.vCloseDialog").size(), 1u);
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 3) << "closing takes the movie's word";
  // The movie's report is handled before the input step of the same update, which is why the input
  // count already rises by one here and not an update later.
  m_poContainer->eUpdate(0.0f);
  EXPECT_EQ(screen->m_vecCallbacks.back(), "dialog_closed");
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0);
  EXPECT_EQ(screen->m_nInputFrames, frames + 1) << "input again as soon as the movie says the dialog is gone";

  // The in-game dialog boxes stop the screen's input too.
  gDialogSystem.m_nOpenCount = 1;
  m_poContainer->eUpdate(0.0f);
  EXPECT_EQ(screen->m_nInputFrames, frames + 1);
}

TEST_F(CScreenContainerTest, AReturningChildReloadsItsParentAndARestartReplacesEveryScreen) {
  activate(15, 1);
  m_poContainer->eUpdate(0.0f);  // the button icons arrive: the screen loads
  CTestScreen* parent = m_poContainer->m_poLoaded;
  FlashEvent reload(eFlashEvent_ScreenReload);
  parent->vHandleEvent(reload);  // no child: nothing
  EXPECT_EQ(m_poContainer->m_nTopScreen, 0);
  // The parent leaves the stack before the child is loaded, as when one screen gives way to the
  // next. The links between the two are set by hand and must point both ways.
  parent->vUnLoad();
  CTestScreen* child = new CTestScreen(16, "Child.swf");
  parent->m_poChildScreen = child;
  child->m_poParentScreen = parent;
  child->vLoad();
  parent->m_eScreenState = FlashScreenBase::eScreenState_Done;
  const int deleted = CTestScreen::s_nDeleted;
  // The reload deletes the child, so the child pointer must not be used after this line; the
  // checks go through the parent and the table.
  parent->vHandleEvent(reload);
  EXPECT_EQ(CTestScreen::s_nDeleted, deleted + 1);
  EXPECT_EQ(parent->m_poChildScreen, nullptr);
  EXPECT_EQ(m_poContainer->m_apoScreens[16], nullptr) << "the child left the table";
  EXPECT_EQ(parent->m_eScreenState, FlashScreenBase::eScreenState_Loading);
  EXPECT_EQ(m_poContainer->poTopScreen(), parent);

  FlashEvent restart(eFlashEvent_ScreenRestart);
  // nValue1 is the id of the screen to start with. The restart deletes the parent too, leaving
  // that pointer dead, and slot 17 is filled through the container's vLoadScreen.
  restart.nValue1 = 17;
  m_poContainer->vHandleEvent(restart);
  EXPECT_EQ(CTestScreen::s_nDeleted, deleted + 2);
  EXPECT_EQ(m_poContainer->m_apoScreens[15], nullptr);
  ASSERT_NE(m_poContainer->m_apoScreens[17], nullptr);
  EXPECT_EQ(m_poContainer->poTopScreen(), m_poContainer->m_apoScreens[17]);
}

}  // namespace
