// The controller options (screen 23): the standard or the alternative button mapping. A
// picture of the remote labels each button with its action under the mapping the list has
// the focus on; the game's controls change only when a different mapping is chosen and
// confirmed, which stores it and writes the options to flash memory.
#pragma once

#include "game/flow/Game.h"
#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/screens/OptionsMainMenuScreen.h"

#include <cstdint>

class ControllerOptionsScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\ControllerOptionsScreen.swf";
  static constexpr const char* kFlashAssetName = "ControllerOptionsScreen.swf";
  static constexpr int kScreenType = 23;
  static constexpr int kMenuEntryCount = 2;
  static constexpr int kActionClipCount = 10;
  static constexpr int kConfirmDialog = 1;

  enum EMapping : int32_t { eMapping_Standard = 0, eMapping_Alternative = 1 };
  // The kinds of source a logical control is fed by.
  enum EPhysicalControlType : int32_t { ePhysical_Button = 1, ePhysical_Axis = 2 };
  using TMenuEntry = OptionsMainMenuScreen::TMenuEntry;

  ControllerOptionsScreen();
  ~ControllerOptionsScreen() override;

  // In the active state, back leaves through the back outro without saving.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The list on the stored mapping, and its picture.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  // Redraws the picture for a mapping; the game's controls are as before afterwards.
  void vUpdateActionText(int mapping);
  // The action text a logical control shows, or null for one the picture leaves out.
  static const char* szGetActionName(int control);
  // Labels the clip of the physical control that feeds a logical control.
  void vMapActionToButton(int control, int kind, int physical);

  int32_t m_nShownMapping;
  int32_t m_nPlayer;
  GFxValue m_oScrollingList;
  GFxValue m_oContainer;
  TMenuEntry m_aoEntries[kMenuEntryCount];
  // The confirmation dialog's answer, kept until the dialog has gone; -1 for none.
  int32_t m_nDialogResponse;

 private:
  bool bShownIsStored() const;
};
