// The sound options (screen 7), in the game options' movie: the volumes of sound effects,
// music and voice, each passed to the sound engine at once; back writes the options to
// flash memory when one changed.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/screens/OptionsScreenList.h"

#include <cstdint>

class SoundOptionsScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\OptionsScreen.swf";
  static constexpr const char* kFlashAssetName = "OptionsScreen.swf";
  static constexpr int kScreenType = 7;
  enum EItem : int32_t { eItem_SoundFX = 0, eItem_Music, eItem_Voice, eItem_Count };

  SoundOptionsScreen();
  ~SoundOptionsScreen() override;

  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The rows from the working slot's options.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  OptionsScreenList m_oList;

 private:
  void vApplySlider(float value);
};
