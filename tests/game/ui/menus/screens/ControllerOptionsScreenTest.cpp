// The controller options: the picture follows the list's focus while the game's controls
// stay as they are, a different mapping is applied and written once only when confirmed,
// the stored one closes the screen at once, and each source labels its own clip.
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/screens/ControllerOptionsScreen.h"
#include "platform/input/ControlInstance.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

namespace {

// The tests walk through the menus to the controller options, fire the calls the movie would make
// and compare three things: the labels on the picture's clips, the live mapping in gGame, and the
// stored option with its save request. Moving the focus may change only the first. Confirming a
// new mapping changes the live and stored mapping with the answer, and the save is requested when
// the dialog closes, so the order of dialog_result and dialog_closed matters. The last test skips
// the list and calls the labelling method directly.
class CControllerOptionsScreenTest : public CFrontEndScreenTest {
 protected:
  // The controller options as a player reaches them: the main menu's options, then their
  // first row.
  ControllerOptionsScreen* openController() {
    // Each hop takes three steps: select a row, report state 2 to end the old screen's outro, then
    // run until the next screen is active. Without the last step, top() could not be relied on to
    // be the new screen.
    if (!open(MenuWrapper::eMenuScreen_MainMenu)) return nullptr;
    fire("list_item_selected", 1.0);
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    fire("list_item_selected", 0.0);
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    return dynamic_cast<ControllerOptionsScreen*>(top());
  }
  // A clip's label text and whether the clip shows.
  std::string label(const ControllerOptionsScreen& screen, const char* clipName, bool* pbShown = nullptr) {
    GFxValue clip, labelField;
    // The texts in brackets keep a missing clip or label apart from a blank one when a comparison
    // fails. On this return *pbShown keeps the caller's value.
    if (!screen.m_oContainer.GetMember(clipName, &clip) || !clip.IsObject()) return "(no clip)";
    if (pbShown != nullptr) {
      GFxValue::DisplayInfo info;
      *pbShown = clip.GetDisplayInfo(&info) && info.GetVisible();
    }
    // Visibility has been stored by now, so a clip without a label still reports whether it shows.
    if (!clip.GetMember("label", &labelField)) return "(no label)";
    return text(labelField);
  }
  // Reads the mapping the game itself uses for controller 0, not the one pictured, which is how
  // the tests tell a preview from a change.
  static int actionButton() { return gGame.getControlInstance(0)->m_poMappings[eControlAction].m_nPhysical; }
};

TEST_F(CControllerOptionsScreenTest, TheOtherMappingsPictureLeavesTheControlsAsTheyAre) {
  ControllerOptionsScreen* screen = openController();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->m_nShownMapping, ControllerOptionsScreen::eMapping_Standard);
  EXPECT_EQ(text(screen->m_oHeaderLabel), "$ui_controlleroptions_header");
  EXPECT_EQ(label(*screen, "action_02"), "$ui_controlleroptions_action_1") << "action on A";
  EXPECT_EQ(label(*screen, "action_03"), "$ui_controlleroptions_action_2") << "attack on B";
  // Focus on row 1 swaps the two labels: action_02, the clip of button A, goes from action to
  // attack, and action_03, the clip of B, the other way. The checks after the labels show that
  // scheme, button, stored option and save request stay put.
  EXPECT_TRUE(fire("list_item_changed", 1.0));
  EXPECT_EQ(screen->m_nShownMapping, ControllerOptionsScreen::eMapping_Alternative);
  EXPECT_EQ(label(*screen, "action_02"), "$ui_controlleroptions_action_2");
  EXPECT_EQ(label(*screen, "action_03"), "$ui_controlleroptions_action_1");
  EXPECT_EQ(gGame.getControlScheme(0), 0);
  EXPECT_EQ(actionButton(), kButtonA);
  EXPECT_TRUE(gPersistentData->bIsControllerMappingStandard());
  EXPECT_FALSE(gSaveGameManager->m_bSavePending);
}

TEST_F(CControllerOptionsScreenTest, ADifferentMappingIsAppliedAndSavedOnceOnlyWhenConfirmed) {
  ControllerOptionsScreen* screen = openController();
  ASSERT_NE(screen, nullptr);
  // Declined: nothing changes and the screen stays.
  EXPECT_TRUE(fire("list_item_selected", 1.0));
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, ControllerOptionsScreen::kConfirmDialog);
  // Answer 1 declines and 0 confirms. The dialog is closed here too, because closing is what
  // requests the save after a confirmed answer and must not do so now.
  EXPECT_TRUE(fire("dialog_result", 1.0));
  EXPECT_TRUE(fire("dialog_closed"));
  EXPECT_TRUE(gPersistentData->bIsControllerMappingStandard());
  EXPECT_EQ(actionButton(), kButtonA);
  EXPECT_FALSE(gSaveGameManager->m_bSavePending);
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Active);
  // Confirmed: applied with the answer, written once the dialog has gone.
  EXPECT_TRUE(fire("list_item_selected", 1.0));
  EXPECT_TRUE(fire("dialog_result", 0.0));
  // Between the answer and the close, the new mapping is already live and stored while no save is
  // pending.
  EXPECT_FALSE(gPersistentData->bIsControllerMappingStandard());
  EXPECT_EQ(actionButton(), kButtonB);
  EXPECT_FALSE(gSaveGameManager->m_bSavePending);
  EXPECT_TRUE(fire("dialog_closed"));
  EXPECT_TRUE(gSaveGameManager->m_bSavePending);
  // The request covers the options only, and slot 0 already holds the new choice as 0, meaning not
  // standard.
  EXPECT_TRUE(gSaveGameManager->m_bOptionsOnly);
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_oOptions.m_bControllerMappingStandard, 0);
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  // Cleared by hand so that a second close would show up as a new request. The confirmed choice
  // must be used up by the first one.
  gSaveGameManager->m_bSavePending = false;
  EXPECT_TRUE(fire("dialog_closed"));
  EXPECT_FALSE(gSaveGameManager->m_bSavePending) << "saved once";
  // gGame is global and still has action on button B, so mapping 0 is restored for the tests that
  // follow.
  gGame.setControlMapping(0, 0);
}

TEST_F(CControllerOptionsScreenTest, TheStoredMappingClosesAtOnceWithoutSaving) {
  ControllerOptionsScreen* screen = openController();
  ASSERT_NE(screen, nullptr);
  // The list has two mappings, 0 and 1, so these indexes lie just past either end. The calls
  // return true even though the screen does nothing with them.
  for (double index : {2.0, -1.0}) EXPECT_TRUE(fire("list_item_selected", index));
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Active) << "no such mapping";
  // Row 0 is the mapping already stored, so no question is asked and the screen goes straight to
  // its way back.
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_EQ(FlashDialog::m_eCurrentDialog, 0);
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  EXPECT_FALSE(gSaveGameManager->m_bSavePending);
}

TEST_F(CControllerOptionsScreenTest, EachSourceLabelsItsClip) {
  // Kind and number together choose the clip: D-pad left and axis 9 share action_01, while axis 10
  // has none. The rows with a null clip cover a button without a clip, the number -1, an unknown
  // kind and a control, 19, that gets no label.
  const struct {
    int nControl, nKind, nPhysical;
    const char* szClip;  // null: no clip changes
    bool bShown;
  } cases[] = {
      {eControlAction, ControllerOptionsScreen::ePhysical_Button, kButtonA, "action_02", true},
      {eControlBlock, ControllerOptionsScreen::ePhysical_Button, kButtonZ, "action_05", true},
      {eControlShieldFocus, ControllerOptionsScreen::ePhysical_Button, kButtonC, "action_04", true},
      {eControlStart, ControllerOptionsScreen::ePhysical_Button, kButtonPlus, "action_06", true},
      {eControlViewLeft, ControllerOptionsScreen::ePhysical_Button, kButtonDPadLeft, "action_01", true},
      {eControlCameraP, ControllerOptionsScreen::ePhysical_Axis, 9, "action_01", true},
      {eControlCharacterX, ControllerOptionsScreen::ePhysical_Axis, 11, "action_00", true},
      // Buttons 1, 2 and minus are labelled but stay hidden.
      {eControlQuickBlock, ControllerOptionsScreen::ePhysical_Button, kButtonOne, "action_08", false},
      {eControlQuickThrow, ControllerOptionsScreen::ePhysical_Button, kButtonTwo, "action_09", false},
      {eControlThrow1, ControllerOptionsScreen::ePhysical_Button, kButtonMinus, "action_07", false},
      {eControlAction, ControllerOptionsScreen::ePhysical_Button, kButtonHome, nullptr, false},
      {eControlAction, ControllerOptionsScreen::ePhysical_Button, -1, nullptr, false},
      {eControlAction, ControllerOptionsScreen::ePhysical_Axis, 10, nullptr, false},
      {eControlAction, 3, kButtonA, nullptr, false},
      {19, ControllerOptionsScreen::ePhysical_Button, kButtonA, nullptr, false},
  };
  ControllerOptionsScreen* screen = openController();
  ASSERT_NE(screen, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.nControl << " kind " << c.nKind << " physical " << c.nPhysical);
    // Every clip hidden and blank first, so that only this source's clip can change.
    for (int clip = 0; clip < ControllerOptionsScreen::kActionClipCount; ++clip) {
      // One digit is appended to "action_0", which fits the names action_00 to action_09. An index
      // of 10 would give "action_010".
      const std::string name = "action_0" + std::to_string(clip);
      GFxValue action, labelField;
      ASSERT_TRUE(screen->m_oContainer.GetMember(name.c_str(), &action));
      action.SetDisplayInfo(GFxValue::DisplayInfo(false));
      ASSERT_TRUE(action.GetMember("label", &labelField));
      labelField.SetMember("text", GFxValue(""));
    }
    // Called directly, so the table can pair controls with sources that neither mapping needs to
    // contain.
    screen->vMapActionToButton(c.nControl, c.nKind, c.nPhysical);
    for (int clip = 0; clip < ControllerOptionsScreen::kActionClipCount; ++clip) {
      const std::string name = "action_0" + std::to_string(clip);
      // Starts as true because label() leaves it alone when the clip is missing. The visibility
      // check then fails for a clip that should be hidden.
      bool bShown = true;
      const std::string text = label(*screen, name.c_str(), &bShown);
      // The null test comes first, since comparing a std::string with a null pointer is undefined.
      const bool bThis = c.szClip != nullptr && name == c.szClip;
      // Clips other than the chosen one must still be blank, so a label written to a second clip
      // fails as well.
      EXPECT_EQ(text, bThis ? ControllerOptionsScreen::szGetActionName(c.nControl) : "") << name;
      // Text and visibility are checked apart: button 1 gives action_08 its label, yet the clip
      // must stay hidden.
      EXPECT_EQ(bShown, bThis && c.bShown) << name;
    }
  }
}

}  // namespace
