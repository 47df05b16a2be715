/*
 * Forwards the game's menu calls to the screen container and keeps the fonts, translator and kit
 * memory in step with it. A menu run goes from prepScreen, which only records the id, through
 * activateMenuSystem to processInput and render each frame, and ends with exitMenuSystem.
 * Switching budgets goes through rebuildKit, which ends a running menu. The container and fonts
 * may be null after kill, so the methods test them before use.
 */
#include "game/ui/menus/MenuWrapper.h"

#include "game/ui/menus/FlashFonts.h"
#include "game/ui/menus/OrvantaScreenContainer.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "game/ui/menus/UILocalization.h"

MenuWrapper ourMenuWrapper;
MenuWrapper* gMenuController = &ourMenuWrapper;

MenuWrapper::MenuWrapper() : m_poFonts(new FlashFonts), m_poContainer(new OrvantaScreenContainer) {}

MenuWrapper::MenuWrapper(FlashScreenContainerBase* container, FlashFonts* fonts)
    : m_poFonts(fonts), m_poContainer(container) {}

void MenuWrapper::setupMenus() {
  // Both members are already set after the default constructor; these allocations matter after
  // kill, or when the other constructor was given null.
  if (m_poContainer == nullptr) m_poContainer = new OrvantaScreenContainer;
  if (m_poFonts == nullptr) m_poFonts = new FlashFonts;
  if (m_poContainer != nullptr) m_poContainer->vInitialize();
}

void MenuWrapper::kill() {
  // A menu run still going ends first: it gives the controllers and the sound back.
  if (m_poContainer != nullptr) m_poContainer->vDeactivate();
  gUILocalization.vUnloadDB();
  delete m_poFonts;
  m_poFonts = nullptr;
  gUILocalization.vReleaseTranslator();
  delete m_poContainer;
  m_poContainer = nullptr;
}

void MenuWrapper::cacheMenus(bool bFrontEnd) {
  gUILocalization.bLoadDB("ui.txt");
  if (m_poFonts != nullptr) m_poFonts->vLoadFonts();
  if (m_poContainer != nullptr) m_poContainer->cache(bFrontEnd);
  gUILocalization.vInitializeTranslator();
}

void MenuWrapper::ReleaseInGame() {
  // Only the fonts go; the container, UI texts and translator stay.
  if (m_poFonts != nullptr) m_poFonts->vUnloadFonts();
}

void MenuWrapper::releaseKitObjects() {
  if (m_poFonts != nullptr) m_poFonts->vUnloadFonts();
  gUILocalization.vReleaseTranslator();
  if (m_poContainer != nullptr) m_poContainer->vDeactivate();
}

void MenuWrapper::rebuildKit(unsigned size1, unsigned size2, bool bForce) {
  // Only the total is compared: the front end needs 0xE00000 and the game 0x700000, so another
  // split of the same total would count as right.
  const bool bBudgetRight = gScaleform != nullptr && gScaleform->getTotalMemSize() == size1 + size2;
  if (bBudgetRight && !bForce) return;
  releaseKitObjects();
  // Reached only with bForce: the size already fits, so the kit is torn down and started again
  // instead of resized.
  if (bBudgetRight) {
    CScaleformGFx::kill();
    CScaleformGFx::init(size1, size2);
  } else {
    CScaleformGFx::resize(size1, size2);
  }
  // The release above unloaded the fonts and translator, so both are made again here in the new
  // kit.
  if (m_poFonts != nullptr) m_poFonts->vLoadFonts();
  gUILocalization.vInitializeTranslator();
  if (m_poContainer != nullptr) m_poContainer->vInitialize();
}

void MenuWrapper::setupFrontEndMenus(bool bForce) { rebuildKit(kFrontEndArena1, kFrontEndArena2, bForce); }

void MenuWrapper::setupInGameMenus(bool bForce) { rebuildKit(kInGameArena1, kInGameArena2, bForce); }

bool MenuWrapper::prepScreen(int screenId) {
  // The id is not checked, and a second call before activation replaces the first.
  if (m_poContainer != nullptr) m_poContainer->m_nRequestedScreen = screenId;
  return true;
}

void MenuWrapper::activateMenuSystem() {
  if (m_poContainer == nullptr) return;
  // The rebuild deactivates the container, so it has to come before vActivate; afterwards it would
  // end the menus just started.
  if (m_poContainer->m_nRequestedScreen == eMenuScreen_Pause) setupInGameMenus(true);
  m_poContainer->vActivate();
}

void MenuWrapper::exitMenuSystem() {
  if (m_poContainer != nullptr) m_poContainer->vDeactivate();
}

bool MenuWrapper::isMenuActive() const { return m_poContainer != nullptr && m_poContainer->m_bActive; }

bool MenuWrapper::getRenderGameBehindMenu() const {
  return m_poContainer != nullptr && m_poContainer->bRenderGameBehindMenu();
}

bool MenuWrapper::getSimGameBehindMenu() const { return m_poContainer != nullptr && m_poContainer->bSimGameBehindMenu(); }

void MenuWrapper::render() {
  if (m_poContainer != nullptr) m_poContainer->vDraw();
}

void MenuWrapper::renderScreen() {
  if (m_poContainer != nullptr) m_poContainer->vDrawExclusive();
}

int MenuWrapper::processInput(float seconds) { return m_poContainer != nullptr ? m_poContainer->eUpdate(seconds) : 0; }
