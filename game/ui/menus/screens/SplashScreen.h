// The title screen (screen 0): the game's logo and a prompt; accept leads to the save
// slots, which the title opens as its child at the end of its outro.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

class SplashScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\SplashScreen.swf";
  static constexpr const char* kFlashAssetName = "SplashScreen.swf";

  SplashScreen();
  ~SplashScreen() override;

  // In the active state, accept plays the outro.
  void vHandleInput(float seconds) override;
  // The end of the outro opens the save slots as the child.
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The prompt's text, and the logo in the console's language.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  GFxValue m_oTextContainer;
};
