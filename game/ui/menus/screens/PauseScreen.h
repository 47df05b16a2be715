// The pause screen (screen 3), over the running level: resume, restart from the checkpoint
// (or the running challenge), the mission details, the upgrade overview, the options and
// quitting to the title, with the level's challenge count. The sound layer stays paused
// while it is up; the game keeps being drawn behind it.
//
// Restart and quit ask first: the first button of their dialog chooses the action when
// the dialog answers ("dialog_result"), and the outro starts only once the dialog has
// gone ("dialog_closed"), so the outro never plays under a closing dialog.
#pragma once

#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/screens/MainMenuScreen.h"

#include <cstdint>

class PauseScreen : public FlashScreenBase {
 public:
  static constexpr const char* kGameAssetName = "frontend\\pauseScreen.swf";
  static constexpr const char* kFlashAssetName = "pauseScreen.swf";
  static constexpr int kScreenType = 3;
  static constexpr int kListItemCount = 7;

  // The items, by list index.
  enum EAction : int32_t {
    eAction_None = -1,
    eAction_Resume = 0,
    eAction_Restart = 1,
    eAction_MissionDetails = 2,
    eAction_Upgrades = 3,
    eAction_Options = 4,
    eAction_Quit = 5,
  };
  enum EDialog : int32_t { eDialog_Quit = 8, eDialog_Restart = 9, eDialog_RestartChallenge = 11 };

  PauseScreen();
  ~PauseScreen() override;

  // In the active state: back, or a fresh press of plus, resumes through the back outro.
  // Back with plus, minus and A held, or plus with minus and B held, does nothing.
  void vHandleInput(float seconds) override;
  void vHandleEvent(const FlashEvent& event) override;
  void vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                      unsigned argCount) override;
  // Header, list, challenge count and help icons; the sound layer pauses.
  void vInitialize() override;
  void vRelease() override;
  void vResetValues() override;
  // Fills the items and lists those with a text on the movie's list.
  virtual void vInitializeListItems();

  // A challenge was started and has not ended yet.
  static bool bChallengeUnfinished();
  // The completed challenges the counter shows for a level (over the challenges a level
  // holds): the boss level (9) shows the eighth level's.
  static int nChallengesShownForLevel(int level);

  GFxValue m_oScrollingList;
  int32_t m_nSelectedAction;
  MainMenuScreen::TListItem m_aoListItems[kListItemCount];

 private:
  void vSetChallengeCounter();
  void vOpenRestartDialog();
  void vChooseAfterDialog();
  void vLeave();
};
