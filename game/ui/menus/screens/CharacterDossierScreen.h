// The character dossiers (screen 24), opened by the character viewer level's script: 25
// dossiers paged with a name scrollbar, each a name, a biography and either the model the
// level's script poses or a still picture. A locked dossier shows the locked picture and a
// numbered placeholder name. Paging waits until the script that poses the model has run
// to its end; leaving returns to the title level with the extras open.
#pragma once

#include "game/flow/PersistentData.h"
#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class CharacterDossierScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\screens\\CharacterViewer.swf";
  static constexpr const char* kFlashAssetName = "screens\\CharacterViewer.swf";
  static constexpr int kScreenType = 24;
  static constexpr int kDossierCount = CPersistentData::kDossierCount;

  // What a dossier shows: the viewer level's script function, the number of its texts
  // "$ui_cd_character_name_%i" and "$ui_cd_character_bio_%i", and the icon frame (0: the
  // model, the icon hidden; 1: the locked picture; 2 to 4: still pictures).
  struct TDossierRow {
    const char* m_szScriptFunction;
    int32_t m_nTextNumber;
    int32_t m_nIconFrame;
  };

  CharacterDossierScreen();
  ~CharacterDossierScreen() override;

  // Runs the pending script thread one step; without one, back in the active state plays
  // the back outro.
  void vHandleInput(float seconds) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // Shows a dossier and starts its script function.
  virtual void vSetCurrentCharacter(ECharacterDossier dossier);

  // The row a dossier shows: the locked row when it is locked or outside 0 to 24.
  static const TDossierRow& oDossierRow(ECharacterDossier dossier, bool bUnlocked);
  // Unlocked in the working slot's progress data, or every one with the tweak "Unlock All
  // Character Dossiers".
  static bool bDossierUnlocked(ECharacterDossier dossier);

  int32_t m_nScriptThread;  // -1 none
  ECharacterDossier m_eCurrentDossier;
  GFxValue m_oNameScrollbar;
  GFxValue m_oBioDescription;
  GFxValue m_oCharacterIcon;

 private:
  void vStartScript(const char* function);
};
