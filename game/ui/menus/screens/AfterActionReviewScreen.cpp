/*
 * Shows the results of the level just played, moves the saved progress on and leads out to the
 * next level, the main menu or the credits. vInitialize gathers the figures, writes them into the
 * movie and then advances and saves the progress. vHandleInput waits for the accept button and
 * either opens a dialog or starts the outro. The movie reports the dialog's answer and the outro's
 * end through vFlashCallback, which finally calls vLeave. m_bHasNextLevel and m_bContinue carry
 * the decision between these steps.
 */
#include "game/ui/menus/screens/AfterActionReviewScreen.h"

#include "framework/GameBase.h"
#include "game/flow/GameGlobals.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "game/flow/SaveGame.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/UIUtils.h"

#include <cstdio>
#include <cstring>

namespace {

// Taking the array by reference makes sizeof the real buffer size; a plain pointer would give the
// size of the pointer.
void setReviewCount(char (&out)[128], unsigned count, unsigned maximum) {
  snprintf(out, sizeof out, "%u / %u", count, maximum);
}

}  // namespace

AfterActionReviewScreen::TStatElement::TStatElement() : m_szLabel(), m_szValue(), m_nIconFrame(0) {}

AfterActionReviewScreen::TStatElement::~TStatElement() { vRelease(); }

// These values can refer to objects inside the movie, so they are set undefined to let go of them.
void AfterActionReviewScreen::TStatElement::vRelease() {
  m_oLabel.SetUndefined();
  m_oValue.SetUndefined();
  m_oIcon.SetUndefined();
}

AfterActionReviewScreen::AfterActionReviewScreen() : m_bHasNextLevel(false), m_bContinue(false), m_szTitle() {
  AfterActionReviewScreen::vResetValues();
  vInitScreen(kScreenType, c_szAfterActionReviewScreenGameAssetName, c_szAfterActionReviewScreenFlashAssetName);
}

AfterActionReviewScreen::~AfterActionReviewScreen() {
  AfterActionReviewScreen::vRelease();
  m_oHeaderClip.SetUndefined();
}

// Reads m_eCurrentLevel as the level just finished, so it must run before vAdvanceProgress changes
// it. gPersistentData must exist.
void AfterActionReviewScreen::vFillStats() {
  const CPersistentData& data = *gPersistentData;
  const int level = data.m_eCurrentLevel;
  // Builds a key, not the name itself: level 3 gives "$ui_level_name_3".
  snprintf(m_szTitle, sizeof m_szTitle, "$ui_level_name_%d", level);
  // Both tables are indexed by row, in the order of the values below: bombs, rescued prisoners,
  // relics, challenges, top combo and time. A row that moves has to move in all three places.
  static const char* const kLabels[kStatCount] = {"", "", "", "$ui_aar_007", "$ui_aar_004", "$ui_aar_005"};
  static const int kIconFrames[kStatCount] = {3, 2, 4, 1, 1, 1};
  for (int i = 0; i < kStatCount; ++i) {
    snprintf(m_aStats[i].m_szLabel, sizeof m_aStats[i].m_szLabel, "%s", kLabels[i]);
    m_aStats[i].m_nIconFrame = kIconFrames[i];
  }
  unsigned seconds = 0;
  if (level == 8 || level == 9) {
    // The last mission is two level files: the rows show both together.
    setReviewCount(m_aStats[0].m_szValue, static_cast<unsigned>(data.getBombsCollected(8)), 10u);
    setReviewCount(m_aStats[1].m_szValue, static_cast<unsigned>(data.getPOWRescued(8)), 3u);
    setReviewCount(m_aStats[2].m_szValue, static_cast<unsigned>(data.getRelicsCollected(8)), 1u);
    setReviewCount(m_aStats[3].m_szValue, static_cast<unsigned>(data.getChallengeComplete(8)), 4u);
    snprintf(m_aStats[4].m_szValue, sizeof m_aStats[4].m_szValue, "%u", static_cast<unsigned>(data.getTopCombo(8, 9)));
    // The two times are added before the fraction is cut: 600.5 and 300.7 give 901 seconds, where
    // cutting each first would give 900. The test for a positive total matters because converting
    // a negative float to unsigned is undefined.
    const float total = data.getTimePlayedSecs_PreviousLevel() + data.getTimePlayedSecs();
    seconds = total > 0.0f ? static_cast<unsigned>(total) : 0u;
  } else {
    // Level 0 shows its relics and challenges as "0 / 0", whatever the progress data holds.
    const bool bFirst = level == 0;
    setReviewCount(m_aStats[0].m_szValue, static_cast<unsigned>(data.getBombsCollected()), 10u);
    setReviewCount(m_aStats[1].m_szValue, static_cast<unsigned>(data.getPOWRescued()), 3u);
    setReviewCount(m_aStats[2].m_szValue, bFirst ? 0u : static_cast<unsigned>(data.getRelicsCollected()), bFirst ? 0u : 1u);
    setReviewCount(m_aStats[3].m_szValue, bFirst ? 0u : static_cast<unsigned>(data.getChallengeComplete()), bFirst ? 0u : 4u);
    snprintf(m_aStats[4].m_szValue, sizeof m_aStats[4].m_szValue, "%u", static_cast<unsigned>(data.getTopCombo()));
    const float played = data.getTimePlayedSecs();
    seconds = played > 0.0f ? static_cast<unsigned>(played) : 0u;
  }
  char time[kTimeStringMaxLength + 1];
  // Days are off, so long times stay in the hours, and leading zeros are kept: 3725 seconds give
  // "01:02:05".
  vConvertSecondsToTimeString(seconds, time, false, false, true, true, true);
  snprintf(m_aStats[5].m_szValue, sizeof m_aStats[5].m_szValue, "%s", time);
}

// Each clip is tested before use, so a movie that lacks the header, a label or a row still gets
// all the other texts. Without the container no row is filled.
void AfterActionReviewScreen::vShowStats() {
  m_oRootClip.GetMember("header", &m_oHeaderClip);
  if (m_oHeaderClip.IsObject()) {
    GFxValue label;
    if (m_oHeaderClip.GetMember("top_label", &label) && label.IsObject()) label.SetMember("text", GFxValue(m_szTitle));
    if (m_oHeaderClip.GetMember("bottom_label", &label) && label.IsObject())
      label.SetMember("text", GFxValue("$ui_aar_006"));
    m_oHeaderClip.SetMember("text", GFxValue(m_szTitle));
  }
  GFxValue container;
  if (!m_oRootClip.GetMember("container", &container) || !container.IsObject()) return;
  for (int i = 0; i < kStatCount; ++i) {
    TStatElement& stat = m_aStats[i];
    char name[32];
    // The rows are named "stat00", "stat01" and so on. The zero is fixed text, so the two-digit
    // pattern holds only for indexes below 10.
    snprintf(name, sizeof name, "stat0%i", i);
    GFxValue row;
    if (!container.GetMember(name, &row) || !row.IsObject()) continue;
    row.GetMember("label", &stat.m_oLabel);
    row.GetMember("value", &stat.m_oValue);
    row.GetMember("icon", &stat.m_oIcon);
    if (stat.m_oLabel.IsObject()) stat.m_oLabel.SetMember("text", GFxValue(stat.m_szLabel));
    if (stat.m_oValue.IsObject()) stat.m_oValue.SetMember("text", GFxValue(stat.m_szValue));
    if (stat.m_oIcon.IsObject()) stat.m_oIcon.GotoAndStop(static_cast<unsigned>(stat.m_nIconFrame));
  }
}

// Must run once per finished level, since each call moves the progress one level on. Levels run
// from 0 to 9: after 4 comes 5 with m_bHasNextLevel set, while 9 goes back to 0 and leaves the
// flag false.
void AfterActionReviewScreen::vAdvanceProgress() {
  CPersistentData& data = *gPersistentData;
  // Records the finished level, so it has to come before the increment.
  data.vSetMaxLevelCompleted(data.m_eCurrentLevel);
  if (data.m_eCurrentLevel < 9) {
    ++data.m_eCurrentLevel;
    m_bHasNextLevel = true;
  } else {
    data.m_eCurrentLevel = 0;
  }
  gActiveSlot.m_bHasState = 0;
  // Saves last, when the level and the slot's flag already have their new values.
  if (gSaveGameManager != nullptr) gSaveGameManager->saveGame();
}

// The order matters: the figures are gathered, then shown, and only then does the progress move to
// the next level.
void AfterActionReviewScreen::vInitialize() {
  vAddHelpText(eHelpIcon_1);
  vDebounceDebugKeys();
  vFillStats();
  vShowStats();
  vAdvanceProgress();
  FlashScreenBase::vInitialize();
}

void AfterActionReviewScreen::vHandleInput(float seconds) {
  // Starting the outro takes the screen out of the active state, so further presses during it do
  // nothing.
  if (m_eScreenState == eScreenState_Active && bIsMenuAcceptJustPressed()) {
    vPlaySound(FlashSounds::eUISound_Select);
    if (m_bHasNextLevel) {
      // The dialog only asks. Its answer arrives later in vFlashCallback as "dialog_result", and
      // "dialog_closed" then starts the way out.
      FlashEvent dialog(eFlashEvent_DialogOpen);
      dialog.nValue1 = kNextLevelDialog;
      dialog.nValue2 = 0;
      dialog.pszText1 = "";
      dialog.pszText2 = "$ui_dialog_005";
      dialog.pszText3 = "$ui_dialogresponse_009";
      dialog.pszText4 = "$ui_dialogresponse_010";
      vSendToContainer(dialog);
    } else {
      m_bContinue = false;
      m_eScreenState = eScreenState_OutroForward;
      m_oRootClip.GotoAndPlay("outro");
    }
  }
  FlashScreenBase::vHandleInput(seconds);
}

// Runs after the outro has ended. The screen is unloaded first, then the container is told where
// to go.
void AfterActionReviewScreen::vLeave() {
  vUnLoad();
  if (m_bContinue) {
    fade(255.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // vAdvanceProgress has already moved m_eCurrentLevel, so this names the next level and not the
    // one just reviewed.
    snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", CPersistentData::szGetLevel(gPersistentData->m_eCurrentLevel));
    FlashEvent request(eFlashEvent_ScreenRequest);
    request.nValue1 = 1;
    vSendToContainer(request);
  } else {
    gLevelToLoad[0] = 0;
    FlashEvent restart(eFlashEvent_ScreenRestart);
    // With a next level still to play, getting here means the player did not choose to continue,
    // so the main menu follows. After the last level the credits do.
    restart.nValue1 = m_bHasNextLevel ? kMainMenuScreen : kCreditsScreen;
    vSendToContainer(restart);
  }
}

void AfterActionReviewScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                             unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  // The count is tested first, so args is not read when the movie passes no arguments.
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "dialog_result") == 0) {
    // Answer 0 means continue. Results of other dialogs are ignored, which keeps them from
    // changing m_bContinue.
    if (bNumber && FlashDialog::m_eCurrentDialog == kNextLevelDialog) m_bContinue = value == 0;
  } else if (std::strcmp(methodName, "dialog_closed") == 0) {
    m_eScreenState = eScreenState_OutroForward;
    // The way out waits until the dialog has closed, and its animation depends on the answer
    // stored before.
    m_oRootClip.GotoAndPlay(m_bContinue ? "fadeout" : "outro");
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2 &&
             m_eScreenState == eScreenState_OutroForward) {
    // A restart deletes every screen, this one with them: the base's step comes first.
    FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
    vLeave();
    // Nothing of this object may be touched after vLeave, so the base call at the end has to be
    // skipped.
    return;
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void AfterActionReviewScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

// Also called from the constructor and from vRelease, so it must work before the screen is set up
// and more than once.
void AfterActionReviewScreen::vResetValues() {
  m_bHasNextLevel = false;
  m_bContinue = false;
  m_szTitle[0] = 0;
  m_oHeaderClip.SetUndefined();
  for (TStatElement& stat : m_aStats) {
    stat.m_oLabel.SetUndefined();
    stat.m_oValue.SetUndefined();
    stat.m_szLabel[0] = 0;
    stat.m_szValue[0] = 0;
  }
  FlashScreenBase::vResetValues();
}

void AfterActionReviewScreen::vRelease() {
  // The header, label and value clips are let go here, before the base releases its part.
  vResetValues();
  FlashScreenBase::vRelease();
}
