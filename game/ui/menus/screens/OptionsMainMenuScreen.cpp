/*
 * Lists three entries in the movie's scrolling list and turns a selection into a child screen.
 * Selecting and opening are separate steps: vFlashCallback stores the index in m_nChosenItem and
 * starts the forward outro, and the child is created only when the movie reports state 2. The same
 * report after a back outro returns to the parent instead, so m_eScreenState decides which way the
 * screen is left.
 */
#include "game/ui/menus/screens/OptionsMainMenuScreen.h"

#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/screens/ControllerOptionsScreen.h"
#include "game/ui/menus/screens/OptionsScreen.h"
#include "game/ui/menus/screens/SoundOptionsScreen.h"

#include <cstdio>
#include <cstring>

namespace {

// Position links list, entry and action: a label's index here is the index the movie sends back
// and the EItem value in the switch, so a reordered label would open the wrong screen.
const char* const kOptionsMenuLabels[OptionsMainMenuScreen::kMenuEntryCount] = {
    "$ui_mainmenuoptions_list_1", "$ui_mainmenuoptions_list_2", "$ui_mainmenuoptions_list_4"};

}  // namespace

// The -1 matches no case of the switch in vFlashCallback. It is set here because vResetValues
// leaves m_nChosenItem alone.
OptionsMainMenuScreen::OptionsMainMenuScreen() : m_nChosenItem(-1) {
  OptionsMainMenuScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

OptionsMainMenuScreen::~OptionsMainMenuScreen() {
  OptionsMainMenuScreen::vRelease();
  m_oScrollingList.SetUndefined();
}

void OptionsMainMenuScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_mainmenuoptions_header"));
  m_oRootClip.GetMember("scrollingList", &m_oScrollingList);
  if (m_oScrollingList.IsObject()) {
    m_oScrollingList.SetMember("focused", GFxValue(true));
    m_oScrollingList.SetMember("selectedIndex", GFxValue(0));
  }
  // The entries are filled even when the movie has no list, since vFlashCallback checks a
  // selection against m_aoEntries.
  for (int i = 0; i < kMenuEntryCount; ++i) {
    TMenuEntry& entry = m_aoEntries[i];
    snprintf(entry.m_szLabel, sizeof entry.m_szLabel, "%s", kOptionsMenuLabels[i]);
    entry.m_bEnabled = true;
    if (m_oScrollingList.IsObject()) vAddListItemTo(m_oScrollingList, entry.m_szLabel, entry.m_bEnabled);
  }
  vAddHelpText(eHelpIcon_3);
  vAddHelpText(eHelpIcon_1);
}

void OptionsMainMenuScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed() && m_poParentScreen != nullptr)
    vPlayOutro(eScreenState_OutroBack);
  FlashScreenBase::vHandleInput(seconds);
}

void OptionsMainMenuScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                           unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "list_item_selected") == 0) {
    // The unsigned cast checks both ends at once: -1 becomes a huge number and fails, 2 passes, 3
    // fails. Only then is the index used on m_aoEntries.
    if (bNumber && static_cast<unsigned>(value) < static_cast<unsigned>(kMenuEntryCount) &&
        m_aoEntries[value].m_bEnabled) {
      m_nChosenItem = value;
      vLogChoice(m_aoEntries[value].m_szLabel);
      vPlayOutro(eScreenState_OutroForward);
    }
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    if (m_eScreenState == eScreenState_Active) vPlaySound(FlashSounds::eUISound_Change);
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
    if (m_eScreenState == eScreenState_OutroForward) {
      switch (m_nChosenItem) {
        case eItem_Controller: vOpenChild(new ControllerOptionsScreen); break;
        case eItem_Game: vOpenChild(new OptionsScreen); break;
        case eItem_Sound: vOpenChild(new SoundOptionsScreen); break;
        default: break;
      }
    }
  }
  // Callbacks handled above reach the base as well, except after a successful return to the
  // parent.
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void OptionsMainMenuScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void OptionsMainMenuScreen::vResetValues() {
  for (TMenuEntry& entry : m_aoEntries) {
    entry.m_szLabel[0] = 0;
    entry.m_bEnabled = true;
  }
  m_oScrollingList.SetUndefined();
  FlashScreenBase::vResetValues();
}

void OptionsMainMenuScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
