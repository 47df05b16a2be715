// The options menu (screen 5): the controller, game and sound options, each opened as this
// screen's child. The main menu and the pause screen open it as theirs.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class OptionsMainMenuScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\OptionsMainMenuScreen.swf";
  static constexpr const char* kFlashAssetName = "OptionsMainMenuScreen.swf";
  static constexpr int kScreenType = 5;
  static constexpr int kMenuEntryCount = 3;

  // The items, by list index.
  enum EItem : int32_t { eItem_Controller = 0, eItem_Game = 1, eItem_Sound = 2 };
  struct TMenuEntry {
    char m_szLabel[128];
    bool m_bEnabled;
  };

  OptionsMainMenuScreen();
  ~OptionsMainMenuScreen() override;

  // In the active state, back plays the back outro when there is a parent to return to.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  // A chosen item opens its screen at the end of the forward outro.
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  int32_t m_nChosenItem;
  GFxValue m_oScrollingList;
  TMenuEntry m_aoEntries[kMenuEntryCount];
};
