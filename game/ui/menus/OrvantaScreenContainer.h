// The game's screen container: the container movie "frontend\FrontEndContainer.swf",
// which screens need the button-icon library, which screen an id creates, and the menu
// actions that end a menu run.
//
// Menu actions (nValue1 of eFlashEvent_ScreenRequest) that the container acts on itself:
//   1, 2, 18  leave for the level in gLevelToLoad: overlay on (off for the character
//             viewer), black at once, then as 6
//   6         resume: the in-game kit rebuilt, then as 9
//   9         leave for the saved slot's level: overlay as for 1, the menus end
//   10        quit: gQuitFlag, then as 17
//   17        back to the title: the game saved when the slot holds a level's state, the
//             menus end, gLevelToLoad emptied
// eUpdate returns the action in the frame it is acted on; an action the menus do not end
// stays pending and is returned every frame until the game ends the menu run.
#pragma once

#include "game/ui/menus/FlashScreenContainerBase.h"

class OrvantaScreenContainer : public FlashScreenContainerBase {
 public:
  enum EMenuAction {
    eMenuAction_None = 0,
    eMenuAction_LoadLevel = 1,
    eMenuAction_LoadLevel2 = 2,
    eMenuAction_Resume = 6,
    eMenuAction_LoadSavedLevel = 9,
    eMenuAction_Quit = 10,
    eMenuAction_Title = 17,
    eMenuAction_LoadLevel18 = 18,
  };
  // The level whose overlay stays off.
  static constexpr const char* kCharacterViewerLevel = "character_viewer.lvl";

  OrvantaScreenContainer();
  ~OrvantaScreenContainer() override;

  // Screens 0 to 4, 11, 13 to 17 and 21 to 25 need the button-icon library; the title
  // and the main menu also load the front end's backdrop and the pointer's cursor.
  void vActivate() override;
  int eUpdate(float seconds) override;
  // eFlashEvent_ScreenRequest makes an action pending (and, with bFlag, the sub-screen
  // the next load opens under the main menu).
  void vHandleEvent(const FlashEvent& event) override;
  // Creates the screen of an id and loads it; ids without a screen create nothing.
  void vLoadScreen(int screenId) override;
  bool bRenderGameBehindMenu() override { return true; }
  bool bSimGameBehindMenu() override { return true; }
  void vResetValues() override;

  bool m_bActionPending;
  int32_t m_nPendingAction;

 private:
  void vSetOverlayForLevel();
};
