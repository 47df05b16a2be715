// The after-action review (screen 21), shown when a level is finished: six statistics
// of the mission just played. Filling them records the level as completed, moves the
// slot on to the next level and saves, before the player answers; then the next level,
// the main menu or, after the last level, the credits follow.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class AfterActionReviewScreen : public FlashScreenBase {
 public:
  static constexpr const char* c_szAfterActionReviewScreenGameAssetName = "frontend\\AfterActionReviewScreen.swf";
  static constexpr const char* c_szAfterActionReviewScreenFlashAssetName = "AfterActionReviewScreen.swf";
  static constexpr int kScreenType = 21;
  static constexpr int kStatCount = 6;
  static constexpr int kNextLevelDialog = 1;
  // The screens that follow when the player does not go on.
  static constexpr int kCreditsScreen = 11;
  static constexpr int kMainMenuScreen = 1;

  // One statistic row: its three movie members and what they show.
  struct TStatElement {
    TStatElement();
    ~TStatElement();
    TStatElement(const TStatElement&) = delete;
    TStatElement& operator=(const TStatElement&) = delete;
    void vRelease();

    GFxValue m_oLabel;
    GFxValue m_oValue;
    GFxValue m_oIcon;
    char m_szLabel[128];
    char m_szValue[128];
    int32_t m_nIconFrame;
  };

  AfterActionReviewScreen();
  ~AfterActionReviewScreen() override;

  // In the active state, accept offers the next level, or plays the outro after the last.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // The statistics, then the progress recorded and saved.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;

  bool m_bHasNextLevel;
  bool m_bContinue;
  char m_szTitle[128];
  TStatElement m_aStats[kStatCount];
  GFxValue m_oHeaderClip;

 private:
  void vFillStats();
  void vShowStats();
  void vAdvanceProgress();
  void vLeave();
};
