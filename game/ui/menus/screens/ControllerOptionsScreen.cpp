/*
 * Lets the player preview two controller mappings on a picture of the controller and store one.
 * Moving through the list sets m_nShownMapping and redraws the labels: vUpdateActionText switches
 * the game's controls to that mapping, and vMapActionToButton turns each control into a text on a
 * clip. Choosing a row that differs from the stored mapping opens a dialog. Its answer arrives
 * first and changes the persistent data, then its closing saves the options and starts the outro;
 * m_nDialogResponse carries the answer between the two calls.
 */
#include "game/ui/menus/screens/ControllerOptionsScreen.h"

#include "game/flow/PersistentData.h"
#include "game/flow/SaveGame.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"

#include <cstdio>
#include <cstring>

namespace {

// The row number doubles as the mapping number: vFlashCallback stores the selected index in
// m_nShownMapping, and vInitialize selects the row by it. The order here must therefore match the
// eMapping values.
const char* const kControllerEntryLabels[ControllerOptionsScreen::kMenuEntryCount] = {
    "$ui_controlleroptions_list_1", "$ui_controlleroptions_list_2"};

// The picture's axes: the pointer's two and the stick's two.
const int kControllerAxisPointerX = 8;
const int kControllerAxisPointerY = 9;
const int kControllerAxisStickX = 11;
const int kControllerAxisStickY = 12;
const int kControllerNoClip = -1;

// Pairs a game control with the text shown for it. Several controls may share a text, as both
// throws and all the camera controls do.
struct SControllerActionName {
  int nControl;
  const char* szText;
};

const SControllerActionName kControllerActionNames[] = {
    {eControlAction, "$ui_controlleroptions_action_1"},      {eControlAttack, "$ui_controlleroptions_action_2"},
    {eControlBlock, "$ui_controlleroptions_action_3"},       {eControlShieldFocus, "$ui_controlleroptions_action_4"},
    {eControlThrow1, "$ui_controlleroptions_action_5"},      {eControlThrow2, "$ui_controlleroptions_action_5"},
    {eControlQuickBlock, "$ui_controlleroptions_action_6"},  {eControlQuickThrow, "$ui_controlleroptions_action_7"},
    {eControlCharacterX, "$ui_controlleroptions_action_8"},  {eControlCharacterZ, "$ui_controlleroptions_action_8"},
    {eControlCenterView, "$ui_controlleroptions_action_9"},  {eControlView180, "$ui_controlleroptions_action_9"},
    {eControlViewLeft, "$ui_controlleroptions_action_9"},    {eControlViewRight, "$ui_controlleroptions_action_9"},
    {eControlCameraH, "$ui_controlleroptions_action_9"},     {eControlCameraP, "$ui_controlleroptions_action_9"},
    {eControlStart, "$ui_controlleroptions_action_10"},
};

// Where a physical input is labelled in the picture, and whether that label is made visible.
struct SControllerClip {
  int nClip;  // "action_0<n>", or kControllerNoClip
  bool bShown;
};

// The clip that labels a button of the remote, by button number.
const SControllerClip kControllerButtonClips[] = {
    {2, true},                  // A
    {3, true},                  // B
    {8, false},                 // 1
    {9, false},                 // 2
    {6, true},                  // plus
    {7, false},                 // minus
    {kControllerNoClip, false}, // home
    {5, true},                  // Z
    {4, true},                  // C
    {1, true},                  // the cross, its four directions
    {1, true},
    {1, true},
    {1, true},
};
// The table is indexed by the button number itself, so a missing row would shift or overrun the
// lookup.
static_assert(sizeof kControllerButtonClips / sizeof kControllerButtonClips[0] == kButtonDPadDown + 1,
              "every button up to the cross");

// Turns an input into its clip: button 1 gives clip 3, axis 11 gives clip 0. The pointer axes
// share clip 1 with the cross. An input that is not listed gives kControllerNoClip, which the
// caller skips.
SControllerClip controllerClipFor(int kind, int physical) {
  if (kind == ControllerOptionsScreen::ePhysical_Button && physical >= 0 && physical <= kButtonDPadDown)
    return kControllerButtonClips[physical];
  if (kind == ControllerOptionsScreen::ePhysical_Axis) {
    if (physical == kControllerAxisPointerX || physical == kControllerAxisPointerY) return {1, true};
    if (physical == kControllerAxisStickX || physical == kControllerAxisStickY) return {0, true};
  }
  return {kControllerNoClip, false};
}

// Taking the array by reference keeps its size known to sizeof. Clip 3 becomes "action_03", the
// name of the movie member.
void controllerClipName(char (&name)[24], int clip) { snprintf(name, sizeof name, "action_0%i", clip); }

}  // namespace

// The entries are zeroed here because vResetValues does not touch them.
ControllerOptionsScreen::ControllerOptionsScreen() : m_aoEntries() {
  ControllerOptionsScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

ControllerOptionsScreen::~ControllerOptionsScreen() {
  ControllerOptionsScreen::vRelease();
  m_oScrollingList.SetUndefined();
  m_oContainer.SetUndefined();
}

const char* ControllerOptionsScreen::szGetActionName(int control) {
  for (const SControllerActionName& entry : kControllerActionNames)
    if (entry.nControl == control) return entry.szText;
  // Null marks a control without a text; vMapActionToButton leaves it out of the picture.
  return nullptr;
}

bool ControllerOptionsScreen::bShownIsStored() const {
  // Compares two yes-or-no answers, so it holds when both are standard or both are not. With the
  // standard mapping stored and the alternative shown, it is true against false, hence not stored.
  // Needs gPersistentData to exist.
  return gPersistentData->bIsControllerMappingStandard() == (m_nShownMapping == eMapping_Standard);
}

void ControllerOptionsScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_controlleroptions_header"));
  // Has to be set before vUpdateActionText, which uses the player number for the game's controls;
  // after a reset it is -1.
  m_nPlayer = 0;
  vAddHelpText(eHelpIcon_3);
  vAddHelpText(eHelpIcon_1);
  m_oRootClip.GetMember("scrollingList", &m_oScrollingList);
  m_oRootClip.GetMember("container", &m_oContainer);
  for (int i = 0; i < kMenuEntryCount; ++i) {
    TMenuEntry& entry = m_aoEntries[i];
    snprintf(entry.m_szLabel, sizeof entry.m_szLabel, "%s", kControllerEntryLabels[i]);
    entry.m_bEnabled = true;
    if (m_oScrollingList.IsObject()) vAddListItemTo(m_oScrollingList, entry.m_szLabel, entry.m_bEnabled);
  }
  if (!m_oScrollingList.IsObject()) return;
  m_oScrollingList.SetMember("focused", GFxValue(true));
  // Starts on the stored mapping, so list, picture and persistent data agree when the screen
  // opens.
  m_nShownMapping = gPersistentData->bIsControllerMappingStandard() ? eMapping_Standard : eMapping_Alternative;
  m_oScrollingList.SetMember("selectedIndex", GFxValue(m_nShownMapping));
  vUpdateActionText(m_nShownMapping);
}

void ControllerOptionsScreen::vUpdateActionText(int mapping) {
  if (!m_oContainer.IsObject()) return;
  // Hides every action clip first, since vMapActionToButton only touches clips that the mapping
  // uses. Otherwise labels from the mapping shown before would stay.
  for (int clip = 0; clip < kActionClipCount; ++clip) {
    char name[24];
    controllerClipName(name, clip);
    GFxValue action;
    if (m_oContainer.GetMember(name, &action) && action.IsObject())
      action.SetDisplayInfo(GFxValue::DisplayInfo(false));
  }
  // The picture borrows the game's controls for the mapping shown, then puts them back.
  const int held = gGame.getControlScheme(m_nPlayer);
  gGame.setControlMapping(m_nPlayer, mapping);
  // Fetched after the switch, so it describes the mapping being previewed and not the one held.
  // The controls are walked in ascending order; where two of them share a clip, as the cross
  // directions do, the later one's text remains.
  const SControlInstance* controls = gGame.getControlInstance(m_nPlayer);
  if (controls != nullptr && controls->m_poMappings != nullptr)
    for (int control = 0; control < controls->m_nMappings; ++control)
      vMapActionToButton(control, controls->m_poMappings[control].m_nType, controls->m_poMappings[control].m_nPhysical);
  // Reached also when there were no controls to read, because the test above does not return
  // early.
  gGame.setControlMapping(m_nPlayer, held);
}

void ControllerOptionsScreen::vMapActionToButton(int control, int kind, int physical) {
  const char* text = szGetActionName(control);
  // A physical number of -1 means the control is not mapped to anything.
  if (physical == -1 || text == nullptr) return;
  const SControllerClip clip = controllerClipFor(kind, physical);
  if (clip.nClip == kControllerNoClip) return;
  char name[24];
  controllerClipName(name, clip.nClip);
  GFxValue action;
  if (!m_oContainer.GetMember(name, &action) || !action.IsObject()) return;
  GFxValue label;
  // The text is written even for a clip that is kept hidden, such as the one for button 2; the
  // next line decides whether it is seen.
  if (action.GetMember("label", &label) && label.IsObject()) label.SetMember("text", GFxValue(text));
  action.SetDisplayInfo(GFxValue::DisplayInfo(clip.bShown));
}

void ControllerOptionsScreen::vHandleInput(float seconds) {
  // Back leaves without storing: the previewed mapping exists in m_nShownMapping alone until the
  // dialog is answered with 0.
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed()) vPlayOutro(eScreenState_OutroBack);
  FlashScreenBase::vHandleInput(seconds);
}

void ControllerOptionsScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                             unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  const bool bEntry = bNumber && value >= 0 && value < kMenuEntryCount;
  if (std::strcmp(methodName, "dialog_result") == 0) {
    // An answer that is not a number counts as -1, which accepts nothing.
    m_nDialogResponse = bNumber ? value : -1;
    if (m_nDialogResponse == 0) {
      // Answer 0 accepts. The mapping goes into the persistent data now, while saving waits for
      // the dialog to close.
      if (m_nShownMapping == eMapping_Standard) gPersistentData->vSetControllerMapping_Standard();
      else gPersistentData->vSetControllerMapping_Alt();
    }
  } else if (std::strcmp(methodName, "dialog_closed") == 0) {
    // The kit's dialog reports its closing without the answer: the one it gave is kept.
    if (m_nDialogResponse == 0 && gSaveGameManager != nullptr) {
      gSaveGameManager->storeOptions();
      gSaveGameManager->saveOptions();
      vPlayOutro(eScreenState_OutroBack);
    }
    // Cleared after every closing, so an old acceptance cannot be applied to the next dialog.
    m_nDialogResponse = -1;
  } else if (std::strcmp(methodName, "list_item_selected") == 0) {
    if (bEntry) {
      m_nShownMapping = value;
      // The selected row is compared with the stored mapping, not with the last preview. Choosing
      // the one already stored needs no confirmation and no save, so the screen simply leaves.
      if (!bShownIsStored()) {
        vPlaySound(FlashSounds::eUISound_Select);
        vOpenDialog(kConfirmDialog, "$ui_dialog_003", "$ui_dialogresponse_001", "$ui_dialogresponse_002", nullptr);
      } else {
        vPlayOutro(eScreenState_OutroBack);
      }
    }
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    // Changes reported outside the active state, such as during the intro or outro, neither redraw
    // the picture nor play the sound.
    if (m_eScreenState == eScreenState_Active && bEntry) {
      m_nShownMapping = value;
      vPlaySound(FlashSounds::eUISound_Change);
      vUpdateActionText(value);
    }
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    // Once the parent has taken over, the base handler is skipped.
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void ControllerOptionsScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void ControllerOptionsScreen::vResetValues() {
  // None of these -1 values is a usable mapping, player or answer; vInitialize sets the first two
  // again, and the dialog sets the third.
  m_nShownMapping = -1;
  m_nPlayer = -1;
  m_nDialogResponse = -1;
  m_oScrollingList.SetUndefined();
  m_oContainer.SetUndefined();
  FlashScreenBase::vResetValues();
}

void ControllerOptionsScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
