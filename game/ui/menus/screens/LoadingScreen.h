// The loading screen (screen 15): while a level loads, a background picture chosen by
// the level and a hint that changes every 7.5 seconds. The loading thread runs and draws
// it; it takes no input of its own.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class LoadingScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\LoadingScreen.swf";
  static constexpr const char* kFlashAssetName = "LoadingScreen.swf";
  static constexpr int kScreenType = 15;
  static constexpr int kMaxHints = 100;
  static constexpr float kHintSeconds = 7.5f;
  enum EHintCategory : int32_t { eHint_General = 0, eHint_Upgrade = 1, eHint_Enemy = 2 };

  struct THint {
    char m_szKey[64];
    int32_t m_eCategory;
  };

  LoadingScreen();
  ~LoadingScreen() override;

  // In the active state: the next hint when its time is up.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The background, and for a level the hints.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  // The background of a level load by the current level (null above 9), or of any
  // other load.
  static const char* szBackgroundFor(bool bLevelLoad, int currentLevel);
  // Whether gLevelToLoad names a level ("level" or "Level" first).
  static bool bLoadingALevel();
  // Appends the hints the progress data allows.
  void vInitHintText();

  THint m_aoHints[kMaxHints];
  float m_fHintTimer;
  int32_t m_nHintCount;
  GFxValue m_oHintText;

 private:
  void vAddHint(const char* key, int category);
};
