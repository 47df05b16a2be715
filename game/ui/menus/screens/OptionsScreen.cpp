/*
 * Shows four saved options as list rows and writes each new value into the progress data, with
 * gamma also sent to the display. OptionsScreenList holds the rows, the focus and the changed
 * flag; this class supplies the rows and gives each index its meaning. A change runs from
 * vHandleInput through the list into the movie, comes back as a value callback and reaches
 * vApplyStepper or vApplySlider. Those callbacks carry a value but no row, so the row is taken
 * from m_nCurrentItem, which list_item_changed keeps up to date.
 */
#include "game/ui/menus/screens/OptionsScreen.h"

#include "game/flow/PersistentData.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "sdk/vi/VI.h"

#include <cstring>

namespace {

// The kit's key mappings that the container gives the kit keys Left and Right.
const int kOptionsLeftMapping = 9;
const int kOptionsRightMapping = 10;
const unsigned kOptionsKeyLeft = 37;
const unsigned kOptionsKeyRight = 39;

const char* const kOptionsDifficultyTexts[] = {"$ui_option_difficulty_1", "$ui_option_difficulty_2",
                                               "$ui_option_difficulty_3"};
const char* const kOptionsOffOnTexts[] = {"$ui_option_off", "$ui_option_on"};

}  // namespace

OptionsScreen::OptionsScreen() {
  OptionsScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
  if (gScaleform != nullptr) {
    gScaleform->clearKeyMapping(kOptionsLeftMapping, 0);
    gScaleform->clearKeyMapping(kOptionsRightMapping, 0);
  }
}

OptionsScreen::~OptionsScreen() {
  // Restores the two mappings the constructor cleared. The two lists have to stay in step, or a
  // mapping would remain cleared after this screen is gone.
  if (gScaleform != nullptr) {
    gScaleform->setKeyMapping(kOptionsLeftMapping, kOptionsKeyLeft, 0, true, true);
    gScaleform->setKeyMapping(kOptionsRightMapping, kOptionsKeyRight, 0, true, true);
  }
  OptionsScreen::vRelease();
}

void OptionsScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_options_header"));
  m_oList.vBind(m_oRootClip);
  const CPersistentData& options = *gPersistentData;
  // The rows must be added in EItem order, because the callbacks go by row index. The last
  // argument is the starting choice: a difficulty of 1 preselects the second text.
  m_oList.vAddStepper("$ui_options_list_5", kOptionsDifficultyTexts, 3, options.nGetDifficulty());
  m_oList.vAddStepper("$ui_options_list_6", kOptionsOffOnTexts, 2, options.bOptionsMissionArrowEnabled() ? 1 : 0);
  m_oList.vAddStepper("$ui_options_list_7", kOptionsOffOnTexts, 2, options.bSubtitlesEnabled() ? 1 : 0);
  m_oList.vAddSlider("$ui_options_list_1", kGammaMin, kGammaMax, 1.0f, options.nGetGamma());
  m_oList.vFinishRows();
  vAddHelpText(eHelpIcon_3);
}

void OptionsScreen::vHandleInput(float seconds) {
  m_oList.vHandleInput(*this);
  FlashScreenBase::vHandleInput(seconds);
}

void OptionsScreen::vApplyStepper(int item, float value) {
  // bStore runs first so that a row outside the list never reaches a setter, and so that the list
  // knows of the change when back is pressed.
  if (!m_oList.bStore(item, value)) return;
  const int choice = static_cast<int>(value);
  switch (item) {
    case eItem_Difficulty: gPersistentData->setDifficulty(choice); break;
    case eItem_MissionArrow: gPersistentData->vEnableOptionsMissionArrow(choice == 1); break;
    case eItem_Subtitles: gPersistentData->vEnableSubtitles(choice == 1); break;
    default: break;
  }
}

void OptionsScreen::vApplySlider(float value) {
  const int item = m_oList.m_nCurrentItem;
  if (!m_oList.bStore(item, value) || item != eItem_Gamma) return;
  const int gamma = static_cast<int>(value);
  gPersistentData->vSetGamma(gamma);
  // An option value of 13 is saved as 13 and reaches the display as 13 - 3 = 10, so the option's
  // range of 10 to 16 becomes 7 to 13.
  VISetGamma(gamma - kGammaOffset);
}

void OptionsScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                   unsigned argCount) {
  if (methodName == nullptr) return;
  int index = -1;
  const bool bIndex = argCount > 0 && bArgToInt(args[0], index);
  if (std::strcmp(methodName, "set_screen_state") == 0 && bIndex && index == 2) {
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    if (bIndex) m_oList.vFocus(*this, index);
  } else if (std::strcmp(methodName, "option_stepper_value_changed") == 0) {
    // The steppers hold whole choices; anything else the movie reports is no choice.
    if (m_eScreenState == eScreenState_Active && bIndex && m_oList.m_nCurrentItem != eItem_Gamma)
      vApplyStepper(m_oList.m_nCurrentItem, static_cast<float>(index));
  } else if (std::strcmp(methodName, "slider_value_changed") == 0) {
    if (bIndex) {
      // The value is applied in any screen state; only the sound waits until the screen is active.
      vApplySlider(static_cast<float>(index));
      if (m_eScreenState == eScreenState_Active) vPlaySound(FlashSounds::eUISound_Change);
    }
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void OptionsScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void OptionsScreen::vResetValues() {
  // The list drops its clips here but keeps its rows, which vBind forgets on the next start-up.
  m_oList.vRelease();
  FlashScreenBase::vResetValues();
}

void OptionsScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
