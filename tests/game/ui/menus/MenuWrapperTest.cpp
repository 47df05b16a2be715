// The menu controller: the kit's two budgets, the screens it prepares, and every rebuild
// releasing the fonts and the translator before the kit goes and making them again after,
// with nothing of theirs alive when the kit's memory system is destroyed.
#include "game/ui/menus/OrvantaScreenContainer.h"
#include "kits/vectorui/GFxLoader.h"
#include "tests/game/ui/menus/MenuFixture.h"

namespace {

class CMenuWrapperTest : public CMenuTest {
 protected:
  void SetUp() override {
    CMenuTest::SetUp();
    // The sample disc as the build made it: its movies, its texts and the device's stock
    // textures and materials.
    m_szPrevious = DVDHostGetRoot();
    DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
    m_poMenus = &useContainer(new OrvantaScreenContainer);
  }
  // What CacheFrontEndMenus does in the kit (the device's textures it also caches need
  // the graphics back end; the game's run covers them).
  void cacheMenus() {
    gUILocalization.bLoadDB("ui.txt");
    m_poMenus->m_poFonts->vLoadFonts();
    gUILocalization.vInitializeTranslator();
  }
  void TearDown() override {
    gUILocalization.vUnloadDB();
    CMenuTest::TearDown();
    DVDHostSetRoot(m_szPrevious.c_str());
  }
  std::string m_szPrevious;
  // A mark on the glue: a rebuilt glue is a new one without it.
  void markKit() { gScaleform->m_aoControllers[0].m_bMapAnalogToDPad = false; }
  bool kitRebuilt() const { return gScaleform->m_aoControllers[0].m_bMapAnalogToDPad; }
  MenuWrapper* m_poMenus = nullptr;
};

TEST_F(CMenuWrapperTest, BudgetsSwitchByTheirTotalAndAForcedSwitchAlwaysRebuilds) {
  enum EStep { eFrontEnd, eInGame, ePause };
  struct {
    EStep eStep;
    bool bForce;
    bool bRebuilt;
    unsigned nTotal;
  } const cases[] = {
      {eFrontEnd, false, false, 0xE00000},  // the kit starts in the front-end budget
      {eFrontEnd, true, true, 0xE00000},
      {eInGame, false, true, 0x700000},
      {eInGame, false, false, 0x700000},
      {eInGame, true, true, 0x700000},
      {ePause, false, true, 0x700000},      // the pause menu rebuilds even in its budget
      {eFrontEnd, false, true, 0xE00000},
  };
  startKit(MenuWrapper::kFrontEndArena1, MenuWrapper::kFrontEndArena2);
  releaseMovies();  // the test's own log and interface live in the kit too
  cacheMenus();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.eStep << (c.bForce ? " forced" : ""));
    markKit();
    ASSERT_TRUE(m_poMenus->m_poFonts->bLoaded());
    switch (c.eStep) {
      case eFrontEnd: m_poMenus->setupFrontEndMenus(c.bForce); break;
      case eInGame: m_poMenus->setupInGameMenus(c.bForce); break;
      case ePause:
        EXPECT_TRUE(m_poMenus->prepPauseMenu());
        m_poMenus->activateMenuSystem();
        EXPECT_TRUE(m_poMenus->isMenuActive());
        break;
    }
    EXPECT_EQ(kitRebuilt(), c.bRebuilt);
    EXPECT_EQ(gScaleform->getTotalMemSize(), c.nTotal);
    // Fonts and translator are there after every step, given to the loader of the kit now.
    ASSERT_TRUE(m_poMenus->m_poFonts->bLoaded());
    ASSERT_NE(gUILocalization.m_poTranslator, nullptr);
    EXPECT_EQ(loader->GetState(GFxState::State_Translator), static_cast<GFxState*>(gUILocalization.m_poTranslator));
    EXPECT_EQ(loader->GetState(GFxState::State_FontLib), static_cast<GFxState*>(m_poMenus->m_poFonts->m_poFontLib));
    EXPECT_NE(loader->GetState(GFxState::State_FontMap), nullptr);
    EXPECT_EQ(GFxHostSystemReports(), std::vector<std::string>()) << "nothing was alive when the kit went";
    m_poMenus->exitMenuSystem();
  }
  EXPECT_STREQ(getLocalizedString("ui_dialogresponse_001"), "Yes") << "the texts survive the rebuilds";
}

TEST_F(CMenuWrapperTest, EveryPreparedScreenHasItsId) {
  struct {
    bool (*pfnPrep)(MenuWrapper&);
    int nScreen;
  } const cases[] = {
      {[](MenuWrapper& m) { return m.prepTitleMenu(); }, 0},
      {[](MenuWrapper& m) { return m.prepMainMenu(); }, 1},
      {[](MenuWrapper& m) { return m.prepPauseMenu(); }, 3},
      {[](MenuWrapper& m) { return m.prepVexlerChallengeScreen(); }, 4},
      {[](MenuWrapper& m) { return m.prepLoadingScreen(); }, 15},
      {[](MenuWrapper& m) { return m.prepLevelUpMenu(); }, 16},
      {[](MenuWrapper& m) { return m.prepAfterActionReviewScreen(); }, 21},
      {[](MenuWrapper& m) { return m.prepCharacterViewerScreen(); }, 24},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.pfnPrep(*m_poMenus));
    EXPECT_EQ(m_poMenus->m_poContainer->m_nRequestedScreen, c.nScreen);
  }
  EXPECT_TRUE(m_poMenus->prepScreen(99)) << "any id is taken";
  EXPECT_TRUE(m_poMenus->getRenderGameBehindMenu());
  EXPECT_TRUE(m_poMenus->getSimGameBehindMenu());
  EXPECT_FALSE(m_poMenus->isMenuActive());
  EXPECT_EQ(m_poMenus->processInput(0.0f), 0) << "menus that do not run answer nothing";
}

TEST_F(CMenuWrapperTest, TheFrontEndShowsItsBackdropAndCursorOverTheTitle) {
  startKit(MenuWrapper::kFrontEndArena1, MenuWrapper::kFrontEndArena2);
  releaseMovies();
  cacheMenus();
  m_poMenus->prepTitleMenu();
  m_poMenus->activateMenuSystem();
  FlashScreenContainerBase* container = m_poMenus->m_poContainer;
  EXPECT_EQ(container->m_uDependencyMask, 7u);
  m_poMenus->processInput(1.0f / 30.0f);
  EXPECT_TRUE(container->m_bDependenciesReady) << "no title screen is built yet: the container stays on its movie";
  EXPECT_TRUE(variable(container->m_poMovieView, "_level999._visible").GetBool()) << "the pointer is on";
  EXPECT_TRUE(variable(container->m_poMovieView, "_level0.Background.crest").IsDisplayObject());

  // Kill leaves nothing in the kit and a second start has its menus again.
  m_poMenus->kill();
  EXPECT_EQ(m_poMenus->m_poContainer, nullptr);
  EXPECT_EQ(m_poMenus->m_poFonts, nullptr);
  EXPECT_EQ(gUILocalization.m_poTranslator, nullptr);
  EXPECT_FALSE(gUILocalization.isLoaded());
  EXPECT_EQ(GFxHostLiveValueCount(), 0);
  m_poMenus->setupMenus();
  EXPECT_NE(m_poMenus->m_poContainer, nullptr);
  EXPECT_NE(m_poMenus->m_poFonts, nullptr);
}

}  // namespace
