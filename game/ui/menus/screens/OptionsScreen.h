// The game options (screen 6): difficulty, mission arrow, subtitles and brightness. Each
// change takes effect at once; back writes the options to flash memory when one changed.
// While it exists the kit's left and right key mappings are cleared, so that menu left and
// right reach the option controls only through this screen.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/screens/OptionsScreenList.h"

#include <cstdint>

class OptionsScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\OptionsScreen.swf";
  static constexpr const char* kFlashAssetName = "OptionsScreen.swf";
  static constexpr int kScreenType = 6;
  enum EItem : int32_t { eItem_Difficulty = 0, eItem_MissionArrow, eItem_Subtitles, eItem_Gamma, eItem_Count };
  // The gamma option's range; the display gets the value minus kGammaOffset.
  static constexpr int kGammaMin = 10;
  static constexpr int kGammaMax = 16;
  static constexpr int kGammaOffset = 3;

  OptionsScreen();
  // Puts the left and right key mappings back.
  ~OptionsScreen() override;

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
  void vApplyStepper(int item, float value);
  void vApplySlider(float value);
};
