// The front end's screens in the game's own container over the sample disc's movies: a
// screen opens by id and plays its intro to the active state; callbacks are fired as the
// movies would; the working slot, the save file's image and the pad are put back after.
#pragma once

#include "core/StrList.h"
#include "core/String.h"
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "game/flow/SaveGame.h"
#include "game/ui/menus/OrvantaScreenContainer.h"
#include "platform/input/Controller.h"
#include "render/TextureCache.h"
#include "tests/game/ui/menus/MenuFixture.h"

#include <string>
#include <vector>

class CFrontEndScreenTest : public CMenuTest {
 protected:
  void SetUp() override {
    CMenuTest::SetUp();
    resetProgress();
    // A game run elsewhere in the process may leave its level named: the screens start with
    // no level pending.
    gLevelToLoad[0] = 0;
    gGame.defaultControls();
    startKit(0x300000, 0x300000);
    // The credits cache their fill texture.
    m_bOwnTextures = slotList == nullptr;
    if (m_bOwnTextures) initTexture(kScreenTestTextureSlots);
    m_poMenus = &useContainer(new OrvantaScreenContainer);
    m_poContainer = static_cast<OrvantaScreenContainer*>(m_poMenus->m_poContainer);
  }
  void TearDown() override {
    releasePad();
    resetProgress();
    gLevelToLoad[0] = 0;
    gGame.resetScreenFade();
    gGame.m_bRestoreSlotAfterLoad = false;
    CMenuTest::TearDown();
    if (m_bOwnTextures) killTexture();
  }
  static void resetProgress() {
    gActiveSlot.reset(true);
    for (SSlot& slot : gSaveFile.m_aoSlots) slot.reset(true);
    gSaveGameManager->m_nActiveSlot = 0;
    gSaveGameManager->m_bOptionsOnly = false;
    // The save system without a state: a request is kept, and nothing is written.
    DynamicString error;
    CStrList warnings;
    gSaveGameManager->m_pStateMachine->setup(error, warnings);
    gSaveGameManager->m_bSavePending = false;
    gSaveGameManager->m_bSaveEnabled = true;
  }

  // The menus started on a screen id; false when no screen of that id became active.
  bool open(int screen) {
    m_poMenus->prepScreen(screen);
    m_poMenus->activateMenuSystem();
    return runUntilActive();
  }
  // The extras as the game reaches them: under a main menu, by the container's sub-screen
  // request (the extras themselves need no dependency, so the menus never start on them).
  bool openExtras() {
    m_poContainer->m_nSubScreenRequest = 18;
    return open(MenuWrapper::eMenuScreen_MainMenu);
  }
  // A screen of the pause screen's menu, by its action.
  bool openFromPause(int action) {
    releaseMovies();
    if (!open(MenuWrapper::eMenuScreen_Pause)) return false;
    fire("list_item_selected", double(action));
    fire("set_screen_state", 2.0);
    return runUntilActive();
  }
  // Frames of the menus until the top screen is active (at most two seconds).
  bool runUntilActive() {
    for (int frame = 0; frame < 60; ++frame) {
      if (top() != nullptr && top()->m_eScreenState == FlashScreenBase::eScreenState_Active) return true;
      step();
    }
    return top() != nullptr && top()->m_eScreenState == FlashScreenBase::eScreenState_Active;
  }
  int step() { return m_poMenus->processInput(1.0f / 30.0f); }
  // The frame that acts on a request to leave for a level: the container rebuilds the kit
  // for the game, so the fixture's kit objects go first.
  int stepIntoLevel() {
    releaseMovies();
    return step();
  }
  FlashScreenBase* top() const { return m_poContainer->poTopScreen(); }

  bool fire(const char* name) { return GFxHostFireCallback(m_poContainer->m_poMovieView, name, nullptr, 0); }
  bool fire(const char* name, double value) {
    const GFxValue arg(value);
    return GFxHostFireCallback(m_poContainer->m_poMovieView, name, &arg, 1);
  }

  // A button of the first remote held from this frame on (just pressed).
  static void press(int button) {
    gController[0].m_nPrevButtons[button] = 0;
    gController[0].m_nButtons[button] = 1;
  }
  static void releasePad() {
    for (int button = 0; button < kControllerButtons; ++button) {
      gController[0].m_nButtons[button] = 0;
      gController[0].m_nPrevButtons[button] = 0;
      gController[0].m_nButtonLatch[button] = 0;
    }
  }

  // The container view's records since the last clear that hold the text.
  std::vector<std::string> records(const char* text) {
    std::vector<std::string> found;
    for (const std::string& line : GFxHostViewRecords(m_poContainer->m_poMovieView))
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
  // The text member a screen set on its movie's field, as the kit holds it.
  std::string text(const GFxValue& field) {
    GFxValue value;
    if (!field.IsObject() || !field.GetMember("text", &value)) return "(none)";
    return value.GetString();
  }

  static const int kScreenTestTextureSlots = 8;
  MenuWrapper* m_poMenus = nullptr;
  OrvantaScreenContainer* m_poContainer = nullptr;
  bool m_bOwnTextures = false;
};
