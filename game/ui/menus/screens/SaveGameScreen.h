// The save slots (screen 19), between the title and the main menu: continue a saved
// game, start a new one in an empty slot after choosing a difficulty, or delete one.
// Loading or starting a game applies the slot's options and opens the main menu as the
// child; backing out returns to the title.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class SaveGameScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\SaveGameScreen.swf";
  static constexpr const char* kFlashAssetName = "SaveGameScreen.swf";
  static constexpr int kScreenType = 19;
  static constexpr int kSlotCount = 3;
  // The dialogs the screen opens.
  enum EDialog : int32_t { eDialog_StoreFailed = 5, eDialog_Delete = 6, eDialog_Difficulty = 10 };

  struct TSlotEntry {
    char m_szLabel[128];
    bool m_bUsed;  // a stored game that passed its checks
  };

  SaveGameScreen();
  ~SaveGameScreen() override;

  // In the active state: the delete button on a used slot asks to delete it; else back
  // plays the back outro (the title becomes the parent when there is none).
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // The selected slot's level, picture and help icons.
  virtual void vUpdateListItemFocus();

  // Refills the list from the save file's image.
  void vInitSaveSlots();
  // The picture's frame of a level: "level0" to "level8", "level8Boss" for 9, else "empty".
  static const char* pszGetLevelImageFrame(int level);

  GFxValue m_oScrollingList;
  GFxValue m_oListItems;
  GFxValue m_oSlotLabel;
  GFxValue m_oSlotIcon;
  int32_t m_nSelectedSlot;
  TSlotEntry m_aoSlots[kSlotCount];

 private:
  bool bSelectedSlotUsed() const;
  void vLoadSlot();
  void vNewGame(int response);
  void vDeleteSlot();
  void vEnterMainMenu();
};
