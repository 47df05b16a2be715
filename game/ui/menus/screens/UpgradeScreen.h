// The level-up screen (screen 16), over the paused level: the next locked upgrade of each
// of the three upgrade paths, one of which the player must choose. Accept asks to confirm;
// a confirmed choice unlocks the upgrade in the working slot's progress data, plays the
// movie's outro, and the outro's end resumes the game. There is no way back out without
// choosing, unless every path is already complete: then accept leaves with nothing chosen.
#pragma once

#include "game/flow/PersistentData.h"
#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class UpgradeScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\UpgradeScreen.swf";
  static constexpr const char* kFlashAssetName = "UpgradeScreen.swf";
  static constexpr int kScreenType = 16;
  static constexpr int kPathCount = CPersistentData::kUpgradePathCount;
  static constexpr int kConfirmDialog = 1;
  // Health upgrades: choosing one heals the hero to his new maximum at once.
  static constexpr int kHealthUpgradeA = 16;
  static constexpr int kHealthUpgradeB = 17;

  // One path's offer: the title of its next upgrade and the path's icon in the movie.
  struct TUpgradeElement {
    TUpgradeElement();
    ~TUpgradeElement();
    TUpgradeElement(const TUpgradeElement&) = delete;
    TUpgradeElement& operator=(const TUpgradeElement&) = delete;

    char m_szTitle[128];
    GFxValue m_oIcon;
    bool m_bHasUpgrade;
  };

  UpgradeScreen();
  ~UpgradeScreen() override;

  // While active: right and left move to the next path with an upgrade (wrapping), accept
  // asks to confirm the focused one.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  // "dialog_result" 0 unlocks the focused upgrade and plays the outro; "set_screen_state" 2
  // (the outro's end) resumes the game.
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // The paths' offers from the working slot; the first path with an upgrade takes the focus.
  virtual void vInitializeListItems();

  // The first upgrade of the path that the working slot has not unlocked; -1 when the
  // path is complete or outside 0..2.
  static int nNextUpgradeOnPath(int path);
  static void vTitleKey(char* out, int size, int upgrade);
  static void vDescriptionKey(char* out, int size, int upgrade);

  int32_t m_anPathUpgrade[kPathCount];
  GFxValue m_oContainer;
  GFxValue m_oUpgradeHeader;
  GFxValue m_oSubheader;
  TUpgradeElement m_aoElements[kPathCount];
  char m_szDescription[128];
  GFxValue m_oDescription;
  int32_t m_nSelectedPath;

 private:
  // The next path with an upgrade from the focused one in the direction (+1 or -1); the
  // focused path when no other has one, -1 when none has.
  int nFindPath(int direction) const;
  void vShowDescription(int upgrade);
  // Whether the focused upgrade is held already: the choice is made and the screen is on its
  // way out, so accept asks nothing more (a question opened then stood over the screen as it
  // left and stayed open behind the game).
  bool bOfferTaken() const;
  void vChoose();
};
