// The main menu (screen 1): start or continue the game, options, extras and the level
// select. The title level's scripts move the camera between the start position and two
// side positions, asked for by script function name.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class MainMenuScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\MainMenuScreen.swf";
  static constexpr const char* kFlashAssetName = "MainMenuScreen.swf";
  static constexpr int kMaxListItems = 5;

  enum TCameraTransitions : int32_t {
    eCamera_StartToMain = 0,
    eCamera_MainToStart,
    eCamera_MainToAux1,
    eCamera_Aux1ToMain,
    eCamera_MainToAux2,
    eCamera_Aux2ToMain,
    eCamera_Count
  };
  enum EAction : int32_t {
    eAction_None = -1,
    eAction_NewGame = 0,
    eAction_Continue = 1,
    eAction_Options = 2,
    eAction_Extras = 3,
    eAction_LevelSelect = 4,
  };
  struct TListItem {
    char m_szText[128];
    bool m_bEnabled;
    int32_t m_nAction;
  };

  // Moves the camera from the start to the main position.
  MainMenuScreen();
  ~MainMenuScreen() override;

  // In the active state, back plays the back outro (the save slots become the parent
  // when there is none).
  void vHandleInput(float seconds) override;
  // The camera returns from the options' or the extras' side, then the child goes.
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The items the slot's state offers.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // Lists an item (at most kMaxListItems).
  virtual void vAddListItem(const char* text, int action, bool bEnabled);
  // Starts the title level's script function of a transition; nothing for a value
  // outside the table or a function the loaded scripts do not export.
  virtual void vMoveCamera(TCameraTransitions transition);

  // The script function of a transition, or null outside the table.
  static const char* szCameraFunction(int transition);

  int32_t m_nSelectedAction;
  GFxValue m_oScrollingList;
  GFxValue m_oListItems;
  bool m_bNewGame;
  int32_t m_nListItemCount;
  TListItem m_aoListItems[kMaxListItems];

 private:
  void vLeaveForLevel();
};
