// The level select (screen 2): the nine selectable levels of the working slot, each
// available once unlocked and present on the disc, with the shown level's records and
// collectables. Starting a level that would throw away progress asks first; then the
// game loads the level. Level 9 (the last mission's second file) has no item: its
// records count with level 8's.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"

#include <cstdint>

class LevelSelectScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\LevelSelectScreen.swf";
  static constexpr const char* kFlashAssetName = "LevelSelectScreen.swf";
  static constexpr int kScreenType = 2;
  static constexpr int kLevelCount = 10;
  static constexpr int kListItemCount = 9;
  static constexpr int kConfirmDialog = 1;
  // The frame of the background and timeline clips that shows no level.
  static constexpr unsigned kNoLevelFrame = 11;
  enum ETimeline : int32_t { eTimeline_StartBuffer = 0, eTimeline_Previous, eTimeline_Centre, eTimeline_Next,
                             eTimeline_EndBuffer, eTimeline_Count };
  enum { kCounterCount = 3 };

  struct TLevelEntry {
    char m_szLabel[128];
    bool m_bAvailable;
  };

  LevelSelectScreen();
  ~LevelSelectScreen() override;

  // In the active state, back plays the back outro.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // Which levels can be chosen, the list's items, and the current level shown.
  virtual void vInitializeListItems();
  // The shown level's texts, background and timeline.
  virtual void vUpdateData();

  int32_t m_nDialogResponse;
  GFxValue m_oContainer;
  GFxValue m_oList;
  GFxValue m_aoTimeline[eTimeline_Count];
  GFxValue m_oBackground;
  int32_t m_nDisplayedLevel;
  int32_t m_nChosenLevel;
  TLevelEntry m_aoLevels[kLevelCount];
  GFxValue m_oLevelNumber;
  GFxValue m_oLevelName;
  GFxValue m_aoDataCounters[kCounterCount];
  GFxValue m_aoCollectibleCounters[kCounterCount];

 private:
  bool bLevelAvailable(int level) const;
  void vOnChosen(int index);
  void vOnDisplayedChanged(int index);
  void vStartLevel();
  void vShowFrameOf(GFxValue& clip, int level);
};
