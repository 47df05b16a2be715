// The upgrade overview (screen 17), opened from the pause screen: every upgrade as a tile
// of a grid of three rows of seven (the paths 0, 2 and 1 in their unlocking order), locked
// or unlocked, with the focused tile's description. Back returns to the pause screen.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class UpgradeOverviewScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\UpgradeOverviewScreen.swf";
  static constexpr const char* kFlashAssetName = "UpgradeOverviewScreen.swf";
  static constexpr int kScreenType = 17;
  static constexpr int kColumns = 7;
  static constexpr int kTileCount = 21;

  struct TUpgradeTile {
    bool m_bHasUpgrade;
    bool m_bLocked;
    int32_t m_nUpgrade;  // -1 for an empty tile
  };

  UpgradeOverviewScreen();
  ~UpgradeOverviewScreen() override;

  // While active, back plays the back outro.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The tiles from the working slot, listed on the movie's tile list.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  // Shows a tile's description (the locked text for a locked tile) and its path's
  // watermark; a tile outside the grid changes nothing.
  void vSetUpgradeDescription(int tile);
  // The upgrade a tile shows, -1 for the empty tiles.
  static int nTileUpgrade(int tile);
  // The movie's art category of an upgrade: "shield", "combat" or "zarn".
  static const char* szTileCategory(int upgrade);

  char m_szDescription[128];
  GFxValue m_oTileList;
  GFxValue m_oDescription;
  GFxValue m_oWatermark;
  TUpgradeTile m_aoTiles[kTileCount];

 private:
  void vFillTiles();
};
