/*
 * Turns menu events into game-flow actions and builds the screen objects that the container movie
 * shows. A screen request arriving in vHandleEvent is only recorded; eUpdate acts on it in a later
 * call, once no dialog box is up, and hands the action number back to its caller. Activation adds
 * the libraries a screen depends on before the base class activates, and vLoadScreen later maps
 * the screen id to an object. The pending action and the sub-screen request are the state that
 * links these calls.
 */
#include "game/ui/menus/OrvantaScreenContainer.h"

#include "core/CString.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/GameGlobals.h"
#include "game/flow/SaveFile.h"
#include "game/flow/SaveGame.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/MenuWrapper.h"
#include "game/ui/menus/screens/AfterActionReviewScreen.h"
#include "game/ui/menus/screens/CharacterDossierScreen.h"
#include "game/ui/menus/screens/CreditsScreen.h"
#include "game/ui/menus/screens/ExtrasScreen.h"
#include "game/ui/menus/screens/LevelSelectScreen.h"
#include "game/ui/menus/screens/LoadingScreen.h"
#include "game/ui/menus/screens/MainMenuScreen.h"
#include "game/ui/menus/screens/PauseScreen.h"
#include "game/ui/menus/screens/SplashScreen.h"
#include "game/ui/menus/screens/UpgradeScreen.h"
#include "game/ui/menus/screens/VexlerChallengeScreen.h"

#include <cstdio>

namespace {

// The ranges have gaps: 12 lies between 11 and 13 and gives false, as does a negative id.
bool needsButtonIcons(int screen) {
  return (screen >= 0 && screen <= 4) || screen == 11 || (screen >= 13 && screen <= 17) ||
         (screen >= 21 && screen <= 25);
}

}  // namespace

// The movie name is written after the reset, so it stands whatever the base reset does to the
// fields.
OrvantaScreenContainer::OrvantaScreenContainer() : m_bActionPending(false), m_nPendingAction(0) {
  OrvantaScreenContainer::vResetValues();
  snprintf(m_szMovieName, sizeof m_szMovieName, "%s", "frontend\\FrontEndContainer.swf");
}

OrvantaScreenContainer::~OrvantaScreenContainer() { vRelease(); }

void OrvantaScreenContainer::vActivate() {
  // Dependency bits are added before the base activation so that it runs with the full mask. They
  // are OR-ed in, which keeps bits that are already set.
  if (needsButtonIcons(m_nRequestedScreen)) m_uDependencyMask |= 1u << eDependency_ButtonIcons;
  // The front end proper shows its backdrop and lets the player point.
  const bool bFrontEnd = m_nRequestedScreen == MenuWrapper::eMenuScreen_Title ||
                         m_nRequestedScreen == MenuWrapper::eMenuScreen_MainMenu;
  // The backdrop and cursor are requested only on the way from inactive to active.
  if (bFrontEnd && !m_bActive)
    m_uDependencyMask |= (1u << eDependency_Background) | (1u << eDependency_MouseCursor);
  FlashScreenContainerBase::vActivate();
  // m_bActive is read again because the base call may have changed it; the pointer is enabled only
  // for a container that is active by now.
  if (bFrontEnd && m_bActive) vEnableMenuPointer(true);
}

void OrvantaScreenContainer::vLoadScreen(int screenId) {
  // A sub-screen request (the level select or the extras) opens that screen under a main
  // menu that loads when the player backs out of it.
  FlashScreenBase* parent = nullptr;
  // The loading screen leaves the sub-screen request untouched, so it survives until the next real
  // screen is loaded.
  if (screenId != MenuWrapper::eMenuScreen_Loading) {
    if (m_nSubScreenRequest == LevelSelectScreen::kScreenType || m_nSubScreenRequest == ExtrasScreen::kScreenType) {
      parent = new MainMenuScreen;
      screenId = m_nSubScreenRequest;
    }
    // A request counts for one load: it is cleared even when it named neither of the two screens.
    m_nSubScreenRequest = -1;
  }
  FlashScreenBase* screen = nullptr;
  switch (screenId) {
    case MenuWrapper::eMenuScreen_Title: screen = new SplashScreen; break;
    case MenuWrapper::eMenuScreen_MainMenu: screen = new MainMenuScreen; break;
    case LevelSelectScreen::kScreenType: screen = new LevelSelectScreen; break;
    case MenuWrapper::eMenuScreen_Pause: screen = new PauseScreen; break;
    case MenuWrapper::eMenuScreen_VexlerChallenge: screen = new VexlerChallengeScreen; break;
    case MenuWrapper::eMenuScreen_Loading: screen = new LoadingScreen; break;
    case MenuWrapper::eMenuScreen_AfterActionReview: screen = new AfterActionReviewScreen; break;
    case UpgradeScreen::kScreenType: screen = new UpgradeScreen; break;
    case CreditsScreen::kScreenType: screen = new CreditsScreen; break;
    case ExtrasScreen::kScreenType: screen = new ExtrasScreen; break;
    case CharacterDossierScreen::kScreenType: screen = new CharacterDossierScreen; break;
    // The other screens (options, save game, mission details, the upgrade overview and
    // the rest) only ever open from other screens: their ids create nothing here, and the
    // container stays on its movie.
    default: break;
  }
  if (screen == nullptr) {
    // Nothing has taken over the parent at this point, so it is freed here; deleting null is
    // harmless.
    delete parent;
    return;
  }
  // Both links are set before vLoad, so the screen already knows its parent while it loads.
  if (parent != nullptr) {
    parent->m_poChildScreen = screen;
    screen->m_poParentScreen = parent;
  }
  screen->vLoad();
}

void OrvantaScreenContainer::vHandleEvent(const FlashEvent& event) {
  if (event.eType == eFlashEvent_ScreenRequest) {
    // There is one slot, so the last request wins: 1 followed by 10 before the next update leaves
    // only 10.
    m_nPendingAction = event.nValue1;
    m_bActionPending = true;
    if (event.bFlag) m_nSubScreenRequest = event.nValue2;
  }
  FlashScreenContainerBase::vHandleEvent(event);
}

void OrvantaScreenContainer::vSetOverlayForLevel() {
  // The comparison gives 0 for a match, so the overlay is enabled for every level name except the
  // character viewer's.
  gGame.setOverlayEnable(__qev_stricmp(gLevelToLoad, kCharacterViewerLevel) != 0);
}

int OrvantaScreenContainer::eUpdate(float seconds) {
  const bool bDialogBox = gpDialogSystem != nullptr && gpDialogSystem->bIsActive();
  // A dialog box delays the action without dropping it: the pending flag stays set and is looked
  // at again in the next call.
  if (bDialogBox || !m_bActionPending) return FlashScreenContainerBase::eUpdate(seconds);
  // Copied first, because vResetValues zeroes the member and the return below still needs the
  // number.
  const int action = m_nPendingAction;
  switch (action) {
    case eMenuAction_LoadLevel:
    case eMenuAction_LoadLevel2:
    case eMenuAction_LoadLevel18:
      vSetOverlayForLevel();
      fade(255.0f, 0.0f, 0.0f, 0.0f, 0.0f);
      if (gMenuController != nullptr) gMenuController->setupInGameMenus(true);
      // Set again after the in-game menus are rebuilt, so the level's choice holds whatever the
      // rebuild did to the overlay.
      vSetOverlayForLevel();
      vDeactivate();
      break;
    case eMenuAction_Resume:
      if (gMenuController != nullptr) gMenuController->setupInGameMenus(true);
      vSetOverlayForLevel();
      vDeactivate();
      break;
    case eMenuAction_LoadSavedLevel:
      vSetOverlayForLevel();
      vDeactivate();
      break;
    case eMenuAction_Quit:
    case eMenuAction_Title:
      if (action == eMenuAction_Quit) gQuitFlag = 1;
      // The save comes before the menus end and before the level name is emptied, so it still sees
      // both as they were.
      if (gActiveSlot.m_bHasState && gSaveGameManager != nullptr) gSaveGameManager->saveGame();
      vDeactivate();
      gLevelToLoad[0] = 0;
      break;
    default:
      break;
  }
  return action;
}

void OrvantaScreenContainer::vResetValues() {
  m_bActionPending = false;
  m_nPendingAction = 0;
  FlashScreenContainerBase::vResetValues();
}
