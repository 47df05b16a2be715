// The concept-art viewer (screen 9), a child of the gallery: one piece, loaded by the
// viewer movie as a movie of its own ("ConceptArtScreens\ConceptArt_001.swf" to
// "..._143.swf"), and a stepper through the unlocked pieces. Zoom and pan, if any, are the
// piece movie's own.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstddef>
#include <cstdint>

class ConceptArtViewerScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\ConceptArtViewerScreen.swf";
  static constexpr const char* kFlashAssetName = "ConceptArtViewerScreen.swf";
  static constexpr int kScreenType = 9;
  static constexpr int kArtFileSize = 64;

  // Shows the piece (0 to 142; any other index keeps piece 0).
  explicit ConceptArtViewerScreen(int art);
  ~ConceptArtViewerScreen() override;

  // The first call after the intro started fills the stepper and asks the movie for the
  // piece; in the active state back plays the back outro (with a parent to return to).
  void vHandleInput(float seconds) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  // The pieces the player may see: every piece with the tweak "Unlock All Concept Art",
  // else the progress data's count, kept within 0 to 143 whatever a save file holds.
  static int nUnlockedConceptArt();
  // The movie of a piece, "ConceptArtScreens\ConceptArt_" and its number (index + 1, at
  // least three digits) ".swf", written bounded; false (and "") for an index outside 0 to
  // 142.
  static bool bArtFileName(int art, char* out, size_t size);

  GFxValue m_oOptionStepper;
  bool m_bArtPending;
  int32_t m_nArt;
  int32_t m_nUnlockedCount;

 private:
  void vRequestArt();
};
