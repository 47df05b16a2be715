/*
 * Offers three volume sliders and applies each change as the movie reports it. The rows live in
 * m_oList, which follows the focus and keeps the values; vApplySlider passes an accepted value to
 * gPersistentData and plays a sample sound. The row order ties the parts together, as the same
 * index picks the slider, the setter and the sound.
 */
#include "game/ui/menus/screens/SoundOptionsScreen.h"

#include "game/flow/PersistentData.h"

#include <cstring>

namespace {

// Steps of 10 from 0 to 100 give eleven slider positions.
const float kSoundVolumeMax = 100.0f;
const float kSoundVolumeStep = 10.0f;
// What each row plays when it changes, so the player hears the channel it sets.
const FlashSounds::TUISounds kSoundRowSounds[SoundOptionsScreen::eItem_Count] = {
    FlashSounds::eUISound_Change, FlashSounds::eUISound_ChangeMusic, FlashSounds::eUISound_ChangeDialog};

}  // namespace

SoundOptionsScreen::SoundOptionsScreen() {
  SoundOptionsScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

SoundOptionsScreen::~SoundOptionsScreen() { SoundOptionsScreen::vRelease(); }

// Rows must be added in the order of EItem, because vApplySlider reads the row index as an EItem.
// gPersistentData must exist by now, as it is used without a check.
void SoundOptionsScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_mainmenuoptions_list_4"));
  m_oList.vBind(m_oRootClip);
  const CPersistentData& options = *gPersistentData;
  m_oList.vAddSlider("$ui_options_list_2", 0.0f, kSoundVolumeMax, kSoundVolumeStep, options.nGetVolume_SoundFX());
  m_oList.vAddSlider("$ui_options_list_3", 0.0f, kSoundVolumeMax, kSoundVolumeStep, options.nGetVolume_Music());
  m_oList.vAddSlider("$ui_options_list_4", 0.0f, kSoundVolumeMax, kSoundVolumeStep, options.nGetVolume_VO());
  m_oList.vFinishRows();
  vAddHelpText(eHelpIcon_3);
}

void SoundOptionsScreen::vHandleInput(float seconds) {
  m_oList.vHandleInput(*this);
  FlashScreenBase::vHandleInput(seconds);
}

// The callback carries a value but no row, so the focused row is taken as its source. A value of
// 70 on row 1 sets the music volume to 70. When bStore returns false, neither the volume nor the
// sound is touched.
void SoundOptionsScreen::vApplySlider(float value) {
  const int item = m_oList.m_nCurrentItem;
  if (!m_oList.bStore(item, value)) return;
  const int volume = static_cast<int>(value);
  switch (item) {
    case eItem_SoundFX: gPersistentData->vSetVolume_SoundFX(volume); break;
    case eItem_Music: gPersistentData->vSetVolume_Music(volume); break;
    case eItem_Voice: gPersistentData->vSetVolume_VO(volume); break;
    // Leaving here also keeps an unknown row from indexing past kSoundRowSounds.
    default: return;
  }
  // Played after the setter, so the sample is heard at the new volume, and not during the intro or
  // outro.
  if (m_eScreenState == eScreenState_Active) vPlaySound(kSoundRowSounds[item]);
}

void SoundOptionsScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                        unsigned argCount) {
  if (methodName == nullptr) return;
  int index = -1;
  // The one number means a screen state, a row or a slider value, depending on the method name.
  const bool bIndex = argCount > 0 && bArgToInt(args[0], index);
  if (std::strcmp(methodName, "set_screen_state") == 0 && bIndex && index == 2) {
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    if (bIndex) m_oList.vFocus(*this, index);
  } else if (std::strcmp(methodName, "slider_value_changed") == 0) {
    if (bIndex) vApplySlider(static_cast<float>(index));
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void SoundOptionsScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

// The constructor calls this too, so m_oList.vRelease must cope with a list that was never bound.
void SoundOptionsScreen::vResetValues() {
  m_oList.vRelease();
  FlashScreenBase::vResetValues();
}

void SoundOptionsScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
