// The menus for one test: a disc of the test's own holding the sample disc's movies (and
// what the test adds), the kit in a budget the test names, and gMenuController pointing at
// a menu controller of the test's own (its container and fonts deleted at the end,
// before the kit goes). Input, sound and the menus' globals are put back afterwards.
#pragma once

#include "game/flow/Game.h"
#include "game/flow/GameDialogSystem.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/FlashFonts.h"
#include "game/ui/menus/FlashTranslatorImpl.h"
#include "kits/vectorui/GFxFontLib.h"
#include "game/ui/menus/FlashScreenBase.h"
#include "game/ui/menus/FlashScreenContainerBase.h"
#include "game/ui/menus/MenuWrapper.h"
#include "game/ui/menus/UILocalization.h"
#include "platform/input/Controller.h"
#include "platform/input/MenuControls.h"
#include "tests/game/ui/menus/ScaleformFixture.h"

#include <filesystem>
#include <string>
#include <vector>

class CMenuTest : public CScaleformTest {
 protected:
  void SetUp() override {
    CScaleformTest::SetUp();
    // The sample disc's movies, as the build made them.
    std::filesystem::copy(std::string(GAME_BINARY_DIR) + "/disc/flash", m_oDisc.root() + "/flash",
                          std::filesystem::copy_options::recursive);
    m_poPreviousController = gMenuController;
    gGameBase = &gGame;
    gDialogSystem.m_nOpenCount = 0;
    FlashDialog::m_eCurrentDialog = 0;
    // The menus step the game's screen fade; a still clock keeps it where they set it.
    m_fPreviousDt = gGame.m_fDt;
    gGame.m_fDt = 0.0f;
  }
  void TearDown() override {
    gGame.m_fDt = m_fPreviousDt;
    if (m_poWrapper != nullptr) {
      if (m_poWrapper->m_poContainer != nullptr) m_poWrapper->m_poContainer->vDeactivate();
      delete m_poWrapper->m_poContainer;
      delete m_poWrapper->m_poFonts;
      delete m_poWrapper;
    }
    gUILocalization.vReleaseTranslator();
    gMenuController = m_poPreviousController;
    gDialogSystem.m_nOpenCount = 0;
    FlashDialog::m_eCurrentDialog = 0;
    setMenuControlMode(0);
    gController[0].setPointerOn(false);
    CScaleformTest::TearDown();
  }

  // gMenuController becomes a controller of the test's container (owned by the fixture).
  MenuWrapper& useContainer(FlashScreenContainerBase* container) {
    m_poWrapper = new MenuWrapper(container, new FlashFonts);
    gMenuController = m_poWrapper;
    return *m_poWrapper;
  }

  // The lines of the container's view since the last clear that start with the prefix.
  std::vector<std::string> calls(const FlashScreenContainerBase& container, const char* prefix) {
    return GFxHostViewRecordsStartingWith(container.m_poMovieView, prefix);
  }

  GFxValue variable(GFxMovieView* view, const char* path) {
    GFxValue value;
    view->GetVariable(&value, path);
    return value;
  }

  MenuWrapper* m_poWrapper = nullptr;
  MenuWrapper* m_poPreviousController = nullptr;
  float m_fPreviousDt = 0.0f;
};

// A screen for tests: it journals the callbacks and the input frames that reach it.
class CTestScreen : public FlashScreenBase {
 public:
  CTestScreen(int id, const char* movie = "TestScreen.swf") {
    vResetValues();
    vInitScreen(id, "frontend\\TestScreen.swf", movie);
  }
  ~CTestScreen() override { ++s_nDeleted; }
  void vFlashCallback(GFxMovieView* view, const char* name, const GFxValue* args, unsigned count) override {
    m_vecCallbacks.push_back(name);
    FlashScreenBase::vFlashCallback(view, name, args, count);
  }
  void vHandleInput(float seconds) override {
    ++m_nInputFrames;
    FlashScreenBase::vHandleInput(seconds);
  }
  std::vector<std::string> m_vecCallbacks;
  int m_nInputFrames = 0;
  static int s_nDeleted;
};
inline int CTestScreen::s_nDeleted = 0;

// A container whose screen ids make test screens (none for a negative id); it counts the
// loads it was asked for.
class CTestContainer : public FlashScreenContainerBase {
 public:
  CTestContainer() { snprintf(m_szMovieName, sizeof m_szMovieName, "%s", "frontend\\FrontEndContainer.swf"); }
  ~CTestContainer() override { vRelease(); }
  void vLoadScreen(int id) override {
    ++m_nLoadScreenCalls;
    if (id < 0) return;
    m_poLoaded = new CTestScreen(id);
    m_poLoaded->vLoad();
  }
  int m_nLoadScreenCalls = 0;
  CTestScreen* m_poLoaded = nullptr;
};
