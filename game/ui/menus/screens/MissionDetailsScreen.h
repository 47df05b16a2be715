// The mission details (screen 22), opened from the pause screen: the current level's
// bombs, prisoners and relics found and its best combo, the level's objective and the
// objective of the mission most recently enabled. It only reads the progress data; back
// returns to the pause screen.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

extern const char* const c_szMissionDetailsScreenGameAssetName;
extern const char* const c_szMissionDetailsScreenFlashAssetName;
// The icon frame of each statistic row.
extern const char* const c_aszDetailIconFrameNames[4];

class MissionDetailsScreen : public FlashScreenBase {
 public:
  static constexpr int kScreenType = 22;
  static constexpr int kStatCount = 4;

  // One statistic row: its label's text key and its value's text.
  struct TStatElement {
    GFxValue m_oLabel;
    GFxValue m_oValue;
    char m_szLabel[128];
    char m_szValue[128];
  };

  MissionDetailsScreen();
  ~MissionDetailsScreen() override;

  // While active, back plays the back outro.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  // "set_screen_state" 2 after the back outro returns to the parent.
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // Fills the rows and the texts from the working slot and the mission system.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  // The rows' texts from the working slot's progress data.
  void vFillStats();

  TStatElement m_aStats[kStatCount];
  GFxValue m_oHeaderClip;
  GFxValue m_oLevelHeader;
  GFxValue m_oMissionHeader;
  GFxValue m_oLevelBody;
  GFxValue m_oMissionBody;
};
