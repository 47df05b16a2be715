// The concept-art gallery (screen 8), a child of the extras: the game's 143 pieces in
// seven pages of 21 tiles (the last page 17), a page stepper above them. The first pieces,
// up to the progress data's unlocked count, can be opened in the viewer; the others show
// locked. The page survives a visit to the viewer.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class ConceptArtMenuScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\ConceptArtMenuScreen.swf";
  static constexpr const char* kFlashAssetName = "ConceptArtMenuScreen.swf";
  static constexpr int kScreenType = 8;
  static constexpr int kTilesPerPage = 21;
  static constexpr int kPageCount = 7;
  static constexpr int kColumnsPerPage = 7;

  struct TConceptArtTile {
    bool m_bPresent;
    bool m_bLocked;
  };

  // The unlocked count: every piece with the tweak "Unlock All Concept Art", else the
  // progress data's.
  ConceptArtMenuScreen();
  ~ConceptArtMenuScreen() override;

  // In the active state, back plays the back outro.
  void vHandleInput(float seconds) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The header, the page stepper's seven pages, then the current page.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // Fills the tile list with the current page and puts the focus on a tile (column, row),
  // or on the page stepper for a negative row.
  virtual void vSetUpPage(int column, int row);
  // One page on or back, keeping the row; nothing at the first or last page.
  virtual void vNextPage(int row);
  virtual void vPrevPage(int row);

  // The tiles of a page: 21, or 17 on the last.
  static int nTilesOnPage(int page);

  int32_t m_nPage;
  int32_t m_nSelectedArt;  // -1 none
  int32_t m_nUnlockedCount;
  int32_t m_nColumnCount;
  GFxValue m_oTileList;
  GFxValue m_oOptionStepper;
  TConceptArtTile m_aTiles[kTilesPerPage];
};
