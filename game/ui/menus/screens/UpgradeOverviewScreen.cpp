/*
 * Shows all upgrades as a grid of tiles, marked locked or unlocked from the working slot's data.
 * At start-up the tile records are filled first, then copied one by one into the movie's list, so
 * a tile's index is the same number in the grid, in the records and in the movie. The movie
 * reports focus changes by that index, and the description and watermark follow it. Back starts an
 * outro, and the movie's report of its end returns control to the parent screen.
 */
#include "game/ui/menus/screens/UpgradeOverviewScreen.h"

#include "game/flow/PersistentData.h"
#include "game/ui/menus/screens/UpgradeScreen.h"

#include <cstdio>
#include <cstring>

namespace {

// Rows of the grid: paths 0, 2 and 1.
const int kOverviewRowPaths[3] = {0, 2, 1};

}  // namespace

// The reset comes first because it also resets the base; run after vInitScreen, it could undo what
// that call sets up.
UpgradeOverviewScreen::UpgradeOverviewScreen() : m_szDescription(), m_aoTiles() {
  UpgradeOverviewScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

UpgradeOverviewScreen::~UpgradeOverviewScreen() { UpgradeOverviewScreen::vRelease(); }

// Turns a tile into a row and column, then a row into a path: tile 8 is row 1, column 1, so the
// second entry of path 2. In row 2 the column shifts left by one: tile 15 reads entry 0 of path 1,
// and tile 20 reads entry 5, which must hold -1 in the table for that end to be empty.
int UpgradeOverviewScreen::nTileUpgrade(int tile) {
  if (tile < 0 || tile >= kTileCount) return -1;
  const int row = tile / kColumns;
  // The short path sits in the middle of its row, an empty tile at each end.
  const int column = row == 2 ? tile % kColumns - 1 : tile % kColumns;
  // Tile 14 is row 2 with column -1; it must leave here, before the table is indexed.
  if (column < 0) return -1;
  return CPersistentData::m_aeUpgradePaths[kOverviewRowPaths[row]][column];
}

// Whatever lies outside the two ranges is "zarn", including the -1 of an empty tile.
const char* UpgradeOverviewScreen::szTileCategory(int upgrade) {
  if (upgrade >= 0 && upgrade <= 6) return "shield";
  if (upgrade >= 12 && upgrade <= 18) return "combat";
  return "zarn";
}

void UpgradeOverviewScreen::vFillTiles() {
  for (int tile = 0; tile < kTileCount; ++tile) {
    TUpgradeTile& entry = m_aoTiles[tile];
    entry.m_nUpgrade = nTileUpgrade(tile);
    entry.m_bHasUpgrade = entry.m_nUpgrade >= 0;
    // The order of the tests matters: an empty tile stops at the first one, so -1 never indexes
    // the unlocked flags. Without persistent data each tile counts as locked.
    entry.m_bLocked = !entry.m_bHasUpgrade || gPersistentData == nullptr ||
                      !gPersistentData->m_abUpgradeUnlocked[entry.m_nUpgrade];
  }
}

void UpgradeOverviewScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  vAddHelpText(eHelpIcon_3);
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_upoverview_header"));
  GFxValue container;
  m_oRootClip.GetMember("container", &container);
  if (container.IsObject()) {
    container.GetMember("tilelist", &m_oTileList);
    container.GetMember("description", &m_oDescription);
    container.GetMember("watermark", &m_oWatermark);
  }
  // Filled before the list is checked, so the records match the slot even when the movie has no
  // tile list.
  vFillTiles();
  if (!m_oTileList.IsObject()) return;
  GFxValue width;
  m_oTileList.GetMember("_width", &width);
  // Each column gives up one unit of its share: a list 707 wide gets columns of 707 / 7 - 1 = 100.
  m_oTileList.SetMember("columnWidth", GFxValue(width.GetNumber() / kColumns - 1.0));
  for (int tile = 0; tile < kTileCount; ++tile) {
    const TUpgradeTile& entry = m_aoTiles[tile];
    vAddListItemTo(m_oTileList, "a", entry.m_bHasUpgrade);
    const GFxValue locked[3] = {GFxValue(static_cast<double>(tile)), GFxValue("locked"), GFxValue(entry.m_bLocked)};
    m_oTileList.Invoke("vAddItemProperty", nullptr, locked, 3);
    const GFxValue category[3] = {GFxValue(static_cast<double>(tile)), GFxValue("upgrade"),
                                  GFxValue(szTileCategory(entry.m_nUpgrade))};
    m_oTileList.Invoke("vAddItemProperty", nullptr, category, 3);
  }
  // Set directly, because the list_item_changed handler ignores changes until the screen is
  // active.
  vSetUpgradeDescription(0);
  m_oTileList.SetMember("selectedIndex", GFxValue(0));
  m_oTileList.SetMember("focused", GFxValue(true));
  m_oTileList.SetMember("wrapping", GFxValue("normal"));
}

void UpgradeOverviewScreen::vSetUpgradeDescription(int tile) {
  if (tile < 0 || tile >= kTileCount) return;
  const TUpgradeTile& entry = m_aoTiles[tile];
  // Every locked tile shows the same text, whatever it holds.
  UpgradeScreen::vDescriptionKey(m_szDescription, sizeof m_szDescription, entry.m_bLocked ? -1 : entry.m_nUpgrade);
  if (m_oDescription.IsObject()) m_oDescription.SetMember("text", GFxValue(m_szDescription));
  // The watermark follows the row, not the upgrade, so empty and locked tiles have one too: 0 to
  // 6, 7 to 13, then the rest.
  if (m_oWatermark.IsObject()) m_oWatermark.GotoAndPlay(tile < 7 ? "icon_shield" : (tile < 14 ? "icon_combat" : "icon_zarn"));
}

void UpgradeOverviewScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed()) vPlayOutro(eScreenState_OutroBack);
  FlashScreenBase::vHandleInput(seconds);
}

void UpgradeOverviewScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                           unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    // A successful return to the parent ends the handling here; otherwise the base still gets the
    // callback.
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    // The range check protects the index into m_aoTiles, since the value comes from the movie.
    if (m_eScreenState == eScreenState_Active && bNumber && value >= 0 && value < kTileCount) {
      vPlaySound(FlashSounds::eUISound_Change);
      // An empty tile keeps the description shown before it.
      if (m_aoTiles[value].m_nUpgrade != -1) vSetUpgradeDescription(value);
    }
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void UpgradeOverviewScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void UpgradeOverviewScreen::vResetValues() {
  m_oTileList.SetUndefined();
  m_oDescription.SetUndefined();
  m_oWatermark.SetUndefined();
  for (TUpgradeTile& tile : m_aoTiles) tile = TUpgradeTile{false, true, -1};
  m_szDescription[0] = 0;
  FlashScreenBase::vResetValues();
}

void UpgradeOverviewScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
