// The hero's skins (screen 25), a child of the extras: the three skins in the list order
// 0, 2, 1, the equipped one marked. Choosing an unlocked skin marks it; backing out stores
// a changed choice in the progress data and saves once.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class SkinDossierScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\screens\\SkinScreen.swf";
  static constexpr const char* kFlashAssetName = "screens\\SkinScreen.swf";
  static constexpr int kScreenType = 25;
  static constexpr int kSkinCount = 3;

  SkinDossierScreen();
  ~SkinDossierScreen() override;

  // In the active state, back stores a changed skin, saves, and plays the back outro.
  void vHandleInput(float seconds) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The list of the skins, each unlocked or locked, the equipped one selected.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // Marks the skin at a list position as equipped (nothing for the one already marked).
  virtual void vSetEquippedSkin(int position);

  // The skin at a list position (skin 2 for anything outside the list) and the list
  // position of a skin (that of skin 2 for an unknown skin).
  static int nSkinAtPosition(int position);
  static int nPositionOfSkin(int skin);
  // Whether the skin at a list position is unlocked in the progress data.
  static bool bPositionUnlocked(int position);

  int32_t m_nEquippedItem;  // list position, -1 before the list is built
  GFxValue m_oTileList;
};
