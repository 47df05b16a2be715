/*
 * Runs the pause menu around one recorded action, m_nSelectedAction. A button or a list selection
 * records an action and starts an outro, and when the movie reports state 2, vLeave carries out
 * whatever is recorded. Restart and quit go through a dialog first: dialog_result records the
 * action, then dialog_closed starts the outro. Whether a challenge is unfinished is asked afresh
 * for the item text, for the dialog and for the restart itself. Sound is paused at the end of
 * vInitialize and resumed by the resume action in vLeave.
 */
#include "game/ui/menus/screens/PauseScreen.h"

#include "game/flow/PersistentData.h"
#include "game/flow/SaveGame.h"
#include "game/props/VexlerChallenge.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/OrvantaScreenContainer.h"
#include "game/ui/menus/screens/MissionDetailsScreen.h"
#include "game/ui/menus/screens/OptionsMainMenuScreen.h"
#include "game/ui/menus/screens/UpgradeOverviewScreen.h"
#include "platform/input/Controller.h"
#include "platform/sound/SoundEngineBase.h"

#include <cstdio>
#include <cstring>

namespace {

// The index is the action, since vFlashCallback switches on the index the movie reports. An entry
// with an empty text is not added to the movie's list, so it may only stand at the end; further up
// it would shift the reported indexes of the entries behind it.
const char* const kPauseItemTexts[PauseScreen::kListItemCount] = {
    "$ui_pause_list_1", "$ui_pause_list_2", "$ui_pause_list_3", "$ui_pause_list_4",
    "$ui_pause_list_5", "$ui_pause_list_6", "",
};
const char* const kPauseRestartChallengeText = "$ui_pause_list_8";
// The boss level counts the challenges of the level it ends.
const int kPauseBossLevel = 9;
const int kPauseBossLevelChallengesOf = 8;

// A missing controller counts as nothing held, so callers pass the result of
// poFirstPlayerController on unchecked.
bool pauseHeld(const SController* pad, int button) { return pad != nullptr && pad->m_nButtons[button] != 0; }

// True only for the press itself: 1 now and 0 before gives true, while 1 and 1 on a button kept
// down gives false.
bool pauseWentDown(const SController* pad, int button) {
  return pad != nullptr && pad->m_nButtons[button] != 0 && pad->m_nPrevButtons[button] == 0;
}

// The clip is fetched on each call and not kept; a field the movie lacks is skipped.
void pauseSetText(const GFxValue& container, const char* field, const char* text) {
  GFxValue clip;
  if (container.GetMember(field, &clip) && clip.IsObject()) clip.SetMember("text", GFxValue(text));
}

}  // namespace

PauseScreen::PauseScreen() {
  PauseScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

PauseScreen::~PauseScreen() { PauseScreen::vRelease(); }

bool PauseScreen::bChallengeUnfinished() { return gActiveChallenge != nullptr && !gActiveChallenge->m_bOver; }

// Level 9 asks for the count of level 8, while level 5 asks for its own.
int PauseScreen::nChallengesShownForLevel(int level) {
  return gPersistentData->getChallengeComplete(level == kPauseBossLevel ? kPauseBossLevelChallengesOf : level);
}

void PauseScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_pause_title"));
  m_oRootClip.GetMember("scrollingList", &m_oScrollingList);
  if (m_oScrollingList.IsObject()) {
    m_oScrollingList.SetMember("focused", GFxValue(true));
    m_oScrollingList.SetMember("selectedIndex", GFxValue(0));
  }
  vSetChallengeCounter();
  vAddHelpText(eHelpIcon_3);
  vAddHelpText(eHelpIcon_1);
  vAddHelpText(eHelpIcon_11);
  vInitializeListItems();
  // The counterpart is pause(false, true) in the resume case of vLeave.
  if (gSoundBase != nullptr) gSoundBase->pause(true, true);
}

void PauseScreen::vSetChallengeCounter() {
  GFxValue container;
  if (!m_oRootClip.GetMember("challengeContainer", &container) || !container.IsObject()) return;
  const char* label = "";
  char counter[32] = "";
  const int level = gPersistentData->m_eCurrentLevel;
  // Level 0 keeps the initial texts. Level 9 with two challenges done in level 8 shows 2 over
  // kChallengesPerLevel.
  if (level != 0) {
    label = "$ui_md_stat_005";
    snprintf(counter, sizeof counter, "%i/%i", nChallengesShownForLevel(level),
             CPersistentData::kChallengesPerLevel);
  }
  // Text and shadow are separate clips, so both have to get the same string.
  pauseSetText(container, "challengeLabel", label);
  pauseSetText(container, "challengeLabelShadow", label);
  pauseSetText(container, "challengeCounter", counter);
  pauseSetText(container, "challengeCounterShadow", counter);
}

void PauseScreen::vInitializeListItems() {
  for (int i = 0; i < kListItemCount; ++i) {
    MainMenuScreen::TListItem& item = m_aoListItems[i];
    // The && binds tighter than the ?:, so the challenge text can replace only the restart entry.
    // The choice is made when the list is built and does not follow a challenge that ends later.
    const char* text = i == eAction_Restart && bChallengeUnfinished() ? kPauseRestartChallengeText : kPauseItemTexts[i];
    snprintf(item.m_szText, sizeof item.m_szText, "%s", text);
    item.m_bEnabled = true;
    item.m_nAction = i;
  }
  // The items are complete before this return, because a selection is checked against
  // m_aoListItems and not against the movie.
  if (!m_oScrollingList.IsObject()) return;
  for (const MainMenuScreen::TListItem& item : m_aoListItems)
    if (item.m_szText[0] != 0) vAddListItemTo(m_oScrollingList, item.m_szText, item.m_bEnabled);
}

void PauseScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active) {
    const SController* pad = poFirstPlayerController();
    if (m_poChildScreen == nullptr && bIsMenuBackJustPressed()) {
      // A debug combination: back then does nothing at all.
      if (pauseHeld(pad, kButtonPlus) && pauseHeld(pad, kButtonMinus) && pauseHeld(pad, kButtonA)) return;
      m_nSelectedAction = eAction_Resume;
      vPlayOutro(eScreenState_OutroBack);
    } else if (pauseWentDown(pad, kButtonPlus) && !(pauseHeld(pad, kButtonMinus) && pauseHeld(pad, kButtonB))) {
      // A fresh press of Plus resumes just as back does, unless Minus and B are both held, which
      // keeps that combination from closing the menu.
      m_nSelectedAction = eAction_Resume;
      vPlayOutro(eScreenState_OutroBack);
    }
  }
  FlashScreenBase::vHandleInput(seconds);
}

// The two questions have their own dialog identifiers, but vFlashCallback maps both to
// eAction_Restart; which kind of restart follows is decided again in vLeave.
void PauseScreen::vOpenRestartDialog() {
  if (bChallengeUnfinished())
    vOpenDialog(eDialog_RestartChallenge, "$ui_dialog_012", "$ui_dialogresponse_001", "$ui_dialogresponse_002",
                nullptr);
  else
    vOpenDialog(eDialog_Restart, "$ui_dialog_002", "$ui_dialogresponse_001", "$ui_dialogresponse_002", nullptr);
}

// Runs when a dialog closes, whatever the answer was. A declined dialog leaves m_nSelectedAction
// as it was, and an action other than restart or quit starts no outro, so the menu stays open.
void PauseScreen::vChooseAfterDialog() {
  // An active challenge is ended here, ahead of the outro, and not when vLeave sends the title
  // request.
  if (m_nSelectedAction == eAction_Quit && CVexlerChallenge::bChallengeActive()) CVexlerChallenge::vKillActiveChallenge();
  if (m_nSelectedAction == eAction_Restart || m_nSelectedAction == eAction_Quit) vPlayOutro(eScreenState_OutroForward);
}

void PauseScreen::vLeave() {
  FlashEvent request(eFlashEvent_ScreenRequest);
  switch (m_nSelectedAction) {
    case eAction_Resume:
      // The cases that leave the menu unload first and send their request afterwards. The cases
      // that open a child do not unload, as this screen stays on as the parent.
      vUnLoad();
      request.nValue1 = OrvantaScreenContainer::eMenuAction_Resume;
      vSendToContainer(request);
      if (gSoundBase != nullptr) gSoundBase->pause(false, true);
      break;
    case eAction_Restart:
      vUnLoad();
      // Exactly one path is taken: an unfinished challenge is ended through challengeOver, and
      // only without one is the checkpoint loaded. Both finish with the resume request below.
      if (bChallengeUnfinished()) {
        gActiveChallenge->challengeOver(false);
        if (gOverlay != nullptr) gOverlay->displayChatBox("", true, 0.0f, 1);
      } else if (gSaveGameManager != nullptr) {
        gSaveGameManager->loadCheckPoint();
      }
      request.nValue1 = OrvantaScreenContainer::eMenuAction_Resume;
      vSendToContainer(request);
      break;
    case eAction_Quit:
      vUnLoad();
      request.nValue1 = OrvantaScreenContainer::eMenuAction_Title;
      vSendToContainer(request);
      break;
    case eAction_MissionDetails:
      vOpenChild(new MissionDetailsScreen);
      break;
    case eAction_Upgrades:
      vOpenChild(new UpgradeOverviewScreen);
      break;
    case eAction_Options:
      vOpenChild(new OptionsMainMenuScreen);
      break;
    default:
      break;
  }
}

void PauseScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                 unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "dialog_result") == 0) {
    if (bNumber && value == 0) {
      // The callback carries only the answer, so the question it belongs to is read from the
      // static m_eCurrentDialog. Answer 0 is the one acted on; another leaves the recorded action
      // alone.
      const int dialog = FlashDialog::m_eCurrentDialog;
      if (dialog == eDialog_Restart || dialog == eDialog_RestartChallenge) m_nSelectedAction = eAction_Restart;
      else if (dialog == eDialog_Quit) m_nSelectedAction = eAction_Quit;
    }
  } else if (std::strcmp(methodName, "dialog_closed") == 0) {
    vChooseAfterDialog();
  } else if (std::strcmp(methodName, "list_item_selected") == 0) {
    const SController* pad = poFirstPlayerController();
    const bool bDebugHeld = pauseHeld(pad, kButtonPlus) && pauseHeld(pad, kButtonMinus) && pauseHeld(pad, kButtonB);
    // The range is tested before m_aoListItems is indexed, so the order of these conditions has to
    // stay.
    if (!bDebugHeld && bNumber && value >= 0 && value < kListItemCount && m_aoListItems[value].m_szText[0] != 0 &&
        m_aoListItems[value].m_bEnabled) {
      vLogChoice(m_aoListItems[value].m_szText);
      switch (value) {
        case eAction_Resume:
          m_nSelectedAction = eAction_Resume;
          // Resuming from the list plays the forward outro and resuming by button the back one;
          // vLeave treats them alike because it looks only at the action.
          vPlayOutro(eScreenState_OutroForward);
          break;
        case eAction_Restart:
          vOpenRestartDialog();
          break;
        case eAction_Quit:
          vOpenDialog(eDialog_Quit, "$ui_dialog_001", "$ui_dialogresponse_001", "$ui_dialogresponse_002", nullptr);
          break;
        case eAction_MissionDetails:
        case eAction_Upgrades:
        case eAction_Options:
          // The child is not opened yet: vLeave does that once the outro has ended, going by this
          // value.
          m_nSelectedAction = value;
          vPlayOutro(eScreenState_OutroForward);
          break;
        default:
          break;
      }
    }
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    if (m_eScreenState == eScreenState_Active) vPlaySound(FlashSounds::eUISound_Change);
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2 &&
             (m_eScreenState == eScreenState_OutroForward || m_eScreenState == eScreenState_OutroBack)) {
    vLeave();
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void PauseScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void PauseScreen::vResetValues() {
  // eAction_None falls to the default case of vLeave, so an outro that ends with nothing recorded
  // triggers no action there.
  m_nSelectedAction = eAction_None;
  m_oScrollingList.SetUndefined();
  for (MainMenuScreen::TListItem& item : m_aoListItems) {
    item.m_szText[0] = 0;
    item.m_bEnabled = true;
    item.m_nAction = eAction_None;
  }
  FlashScreenBase::vResetValues();
}

void PauseScreen::vRelease() {
  // Clears the list clip and the items before the base releases its part; the destructor takes
  // this path as well.
  vResetValues();
  FlashScreenBase::vRelease();
}
