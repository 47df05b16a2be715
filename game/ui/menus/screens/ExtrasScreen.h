// The extras (screen 18), a child of the main menu: the character viewer level (only when
// it is on the disc), the concept-art gallery, the hero's skins and the credits. It shows
// its four entries in the options menu's movie.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class ExtrasScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\OptionsMainMenuScreen.swf";
  static constexpr const char* kFlashAssetName = "OptionsMainMenuScreen.swf";
  static constexpr int kScreenType = 18;
  static constexpr int kItemCount = 4;
  static constexpr const char* kCharacterViewerLevel = "character_viewer.lvl";

  // The entries, by list index.
  enum EItem : int32_t { eItem_CharacterViewer = 0, eItem_ConceptArt = 1, eItem_Skins = 2, eItem_Credits = 3 };
  struct TExtrasItem {
    char m_szText[128];
    bool m_bEnabled;
  };

  ExtrasScreen();
  ~ExtrasScreen() override;

  // In the active state, back plays the back outro when there is a parent to return to.
  void vHandleInput(float seconds) override;
  // A chosen entry leaves for the viewer level or opens its screen as this one's child at
  // the end of the forward outro.
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The entries; the first is enabled only when the viewer level is among the built ones.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  int32_t m_nSelected;
  GFxValue m_oList;
  GFxValue m_oListItems;
  TExtrasItem m_aItems[kItemCount];

 private:
  void vOpenSelected();
};
