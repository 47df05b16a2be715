/*
 * Runs the main menu: it builds a list that depends on the slot's progress, and carries out the
 * chosen action once the forward outro has ended. vInitialize fills m_aoListItems and the movie's
 * list in step, vFlashCallback stores the action of the chosen item, and the end of the outro
 * either leaves for a level or opens a child screen. Camera moves in the scene behind the menu are
 * script functions started by vMoveCamera. m_nSelectedAction outlives the child screen, because
 * vHandleEvent needs it to choose the camera's way back.
 */
#include "game/ui/menus/screens/MainMenuScreen.h"

#include "core/String.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "game/flow/SaveGame.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/screens/ExtrasScreen.h"
#include "game/ui/menus/screens/LevelSelectScreen.h"
#include "game/ui/menus/screens/OptionsMainMenuScreen.h"
#include "game/ui/menus/screens/SaveGameScreen.h"
#include "script/OstrelExport.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by TCameraTransitions, so the order must match that enum. Each string is the full
// signature by which the script export is looked up.
const char* const kMainMenuCameraFunctions[MainMenuScreen::eCamera_Count] = {
    "void CameraSwapStartToMain()", "void CameraSwapMainToStart()", "void CameraSwapMainToAux1()",
    "void CameraSwapAux1ToMain()",  "void CameraSwapMainToAux2()",  "void CameraSwapAux2ToMain()",
};

bool mainMenuArgIs(const char* methodName, const char* name) { return std::strcmp(methodName, name) == 0; }

}  // namespace

MainMenuScreen::MainMenuScreen() {
  MainMenuScreen::vResetValues();
  vInitScreen(1, kGameAssetName, kFlashAssetName);
  // The camera move belongs to construction, not to vInitialize, so it starts once for each menu
  // object.
  vMoveCamera(eCamera_StartToMain);
}

MainMenuScreen::~MainMenuScreen() { MainMenuScreen::vRelease(); }

const char* MainMenuScreen::szCameraFunction(int transition) {
  return transition >= 0 && transition < eCamera_Count ? kMainMenuCameraFunctions[transition] : nullptr;
}

// Starts the script function on a thread of its own. If the export is absent, is not code or names
// a program out of range, nothing happens and the menu goes on without the move.
void MainMenuScreen::vMoveCamera(TCameraTransitions transition) {
  const char* function = szCameraFunction(transition);
  if (function == nullptr) return;
  const OstrelExport* entry = OstrelVirtualMachine::findExport(function);
  if (entry == nullptr || entry->kind != OstrelExport::eKindCode) return;
  if (entry->programIndex < 0 || entry->programIndex >= kOstrelMaxPrograms) return;
  DynamicString error;
  OstrelVirtualMachine::createThread(entry->value, 0, OstrelVirtualMachine::programList[entry->programIndex], error);
}

// Keeps the movie's list and m_aoListItems in the same order, so the index the movie reports finds
// its item. Items beyond kMaxListItems are dropped from both.
void MainMenuScreen::vAddListItem(const char* text, int action, bool bEnabled) {
  if (m_nListItemCount >= kMaxListItems) return;
  TListItem& item = m_aoListItems[m_nListItemCount];
  snprintf(item.m_szText, sizeof item.m_szText, "%s", text != nullptr ? text : "");
  item.m_bEnabled = bEnabled;
  item.m_nAction = action;
  if (m_oListItems.IsObject()) m_oListItems.PushBack(GFxValue(item.m_szText));
  ++m_nListItemCount;
}

void MainMenuScreen::vInitialize() {
  const bool bSaving = gSaveGameManager != nullptr && gSaveGameManager->m_bSaveEnabled;
  // Without saving it always counts as a new game. Otherwise the slot must hold no state and
  // either stand at level 0 or have nothing completed: no state with current 3 and completed 2
  // gives Continue.
  m_bNewGame = !bSaving || (gActiveSlot.m_bHasState == 0 &&
                            (gPersistentData->m_eCurrentLevel == 0 || gPersistentData->m_eMaxLevelCompleted == -1));
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_mainmenu_header"));
  m_oRootClip.GetMember("scrollingList", &m_oScrollingList);
  if (m_oScrollingList.IsObject()) {
    m_oScrollingList.GetMember("m_aszListItems", &m_oListItems);
    m_oScrollingList.SetMember("focused", GFxValue(true));
    m_oScrollingList.SetMember("selectedIndex", GFxValue(0));
  }
  vAddHelpText(eHelpIcon_3);
  vAddHelpText(eHelpIcon_1);
  m_nListItemCount = 0;
  if (m_bNewGame) vAddListItem("$ui_mainmenu_list_2", eAction_NewGame, true);
  else vAddListItem("$ui_mainmenu_list_1", eAction_Continue, true);
  vAddListItem("$ui_mainmenu_list_3", eAction_Options, true);
  vAddListItem("$ui_mainmenu_list_4", eAction_Extras, true);
  // Level select appears for a continued game, or for a new one if some level has been completed.
  // A fresh slot therefore lists three items.
  if (!m_bNewGame || gPersistentData->m_eMaxLevelCompleted != -1)
    vAddListItem("$ui_mainmenu_list_5", eAction_LevelSelect, true);
  // The items were pushed straight into the list's array, so the list has to be told to redraw.
  if (m_oScrollingList.IsObject()) m_oScrollingList.Invoke("invalidate", nullptr, nullptr, 0);
}

void MainMenuScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed()) {
    // The menu can be opened without a parent. The save screen is then created on demand and
    // linked both ways, so that the end of the back outro finds a parent to return to.
    if (m_poParentScreen == nullptr) {
      FlashScreenBase* parent = new SaveGameScreen;
      parent->m_poChildScreen = this;
      m_poParentScreen = parent;
    }
    vPlayOutro(eScreenState_OutroBack);
  }
  FlashScreenBase::vHandleInput(seconds);
}

// Serves both New Game and Continue: the two differ in their text, while the slot's state decides
// how the level is requested.
void MainMenuScreen::vLeaveForLevel() {
  vUnLoad();
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", CPersistentData::szGetLevel(gPersistentData->m_eCurrentLevel));
  FlashEvent request(eFlashEvent_ScreenRequest);
  if (gActiveSlot.m_bHasState == 0) {
    request.nValue1 = 1;
  } else {
    // A slot with state sets this flag for the game and sends request 9 in place of 1.
    gGame.m_bRestoreSlotAfterLoad = true;
    request.nValue1 = 9;
  }
  vSendToContainer(request);
}

void MainMenuScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                    unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (mainMenuArgIs(methodName, "list_item_selected")) {
    // Only an index of a listed, enabled item chooses; the movie's list may report others.
    if (bNumber && value >= 0 && value < m_nListItemCount && m_aoListItems[value].m_bEnabled) {
      // The action is taken from the item, not from the index, since item 0 is New Game or
      // Continue depending on progress.
      m_nSelectedAction = m_aoListItems[value].m_nAction;
      vLogChoice(m_aoListItems[value].m_szText);
      vPlayOutro(eScreenState_OutroForward);
    }
  } else if (mainMenuArgIs(methodName, "list_item_changed")) {
    if (m_eScreenState == eScreenState_Active) vPlaySound(FlashSounds::eUISound_Change);
  } else if (mainMenuArgIs(methodName, "set_screen_state") && bNumber && value == 2) {
    if (m_eScreenState == eScreenState_OutroBack && m_poParentScreen != nullptr) {
      // Has to come before the event below, after which this object no longer exists.
      vMoveCamera(eCamera_MainToStart);
      FlashScreenBase* parent = m_poParentScreen;
      // The parent deletes this screen: nothing of it may be touched afterwards.
      parent->vHandleEvent(FlashEvent(eFlashEvent_ScreenReload));
      return;
    }
    if (m_eScreenState == eScreenState_OutroForward) {
      switch (m_nSelectedAction) {
        case eAction_NewGame:
        case eAction_Continue:
          vLeaveForLevel();
          break;
        case eAction_Options:
          vMoveCamera(eCamera_MainToAux1);
          vOpenChild(new OptionsMainMenuScreen);
          break;
        case eAction_Extras:
          vMoveCamera(eCamera_MainToAux2);
          vOpenChild(new ExtrasScreen);
          break;
        case eAction_LevelSelect:
          // Level select moves no camera, so vHandleEvent has no way back to play for it.
          vOpenChild(new LevelSelectScreen);
          break;
        default:
          break;
      }
    }
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void MainMenuScreen::vHandleEvent(const FlashEvent& event) {
  // A child screen has closed. The action that opened it tells which camera position to return
  // from; the base class then handles the reload itself.
  if (event.eType == eFlashEvent_ScreenReload) {
    if (m_nSelectedAction == eAction_Options) vMoveCamera(eCamera_Aux1ToMain);
    else if (m_nSelectedAction == eAction_Extras) vMoveCamera(eCamera_Aux2ToMain);
  }
  FlashScreenBase::vHandleEvent(event);
}

// Clears the chosen action as well, so after a reset a reload event moves no camera.
void MainMenuScreen::vResetValues() {
  m_nSelectedAction = eAction_None;
  m_nListItemCount = 0;
  m_bNewGame = false;
  for (TListItem& item : m_aoListItems) {
    item.m_szText[0] = 0;
    item.m_bEnabled = true;
    item.m_nAction = eAction_None;
  }
  m_oScrollingList.SetUndefined();
  m_oListItems.SetUndefined();
  FlashScreenBase::vResetValues();
}

void MainMenuScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}
