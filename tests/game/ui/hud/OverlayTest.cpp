// The overlay and its HUD wrapper: the cursor for the pointer on and off the screen and
// during a cinematic, the mission arrow's conditions, a HUD hidden by the debug key still
// receiving events, the chat box's texts by kind, the title level caching nothing, and the
// wrapper drawing nothing with "Render HUD" off and dropping events after kill.
#include "core/StrList.h"
#include "core/String.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "render/ModelInstance.h"
#include "tests/game/ui/hud/HudFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives an overlay with its HUD wrapper from loading through processing and drawing to release.
// SetUp replaces the wrapper's container with one whose controls write each call into a journal,
// and count() tells how often an exact entry such as "health:update@6" was written. The tests
// change one switch at a time, such as enabled, visible or gRenderHUD, and then see from the
// journal or the container's pointers what still got through. TearDown puts back the global state
// they touch.
class COverlayTest : public CHudTest {
 protected:
  void SetUp() override {
    CHudTest::SetUp();
    m_bPreviousLoopRunning = gGame.m_bGameLoopRunning;
    std::memcpy(m_szPreviousLevel, gGame.m_szLevelName, sizeof m_szPreviousLevel);
    m_poOverlay = new COverlay;
    // The HUD of journaling controls in place of the game's.
    HudWrapper& hud = *m_poOverlay->poGetHud();
    // Deleted here because the wrapper's pointer is about to be overwritten. The new container is
    // then the wrapper's, and the fixture does not delete it.
    delete hud.m_poContainer;
    m_poContainer = new CHudTestContainer({{"health", "controls\\HealthMeterControl.swf", true}}, m_vecJournal);
    hud.m_poContainer = m_poContainer;
  }
  void TearDown() override {
    // The overlay goes first, while what the base fixture set up still stands.
    delete m_poOverlay;
    gRenderHUD = true;
    gGame.m_bGameLoopRunning = m_bPreviousLoopRunning;
    std::memcpy(gGame.m_szLevelName, m_szPreviousLevel, sizeof m_szPreviousLevel);
    CHudTest::TearDown();
  }
  int count(const char* entry) const {
    int n = 0;
    for (const std::string& line : m_vecJournal) n += line == entry;
    return n;
  }

  COverlay* m_poOverlay = nullptr;
  CHudTestContainer* m_poContainer = nullptr;
  bool m_bPreviousLoopRunning = false;
  char m_szPreviousLevel[sizeof gGame.m_szLevelName];
};

TEST_F(COverlayTest, TheCursorFollowsThePointerAndHidesOffScreenAndInCinematics) {
  COverlay& overlay = *m_poOverlay;
  overlay.init();
  // The pointer's validity decides first: without it the image is inactive and transparent, even
  // with cinema and focus both set. With a valid pointer, focus picks the image and a cinematic
  // only takes the opacity to 0.
  const struct {
    bool bValid, bCinema, bFocus;
    int eImage;
    float fOpacity;
  } cases[] = {
      {true, false, false, COverlay::eCursor_Active, 1.0f},  {true, true, false, COverlay::eCursor_Active, 0.0f},
      {true, false, true, COverlay::eCursor_Focus, 1.0f},    {false, false, false, COverlay::eCursor_Inactive, 0.0f},
      {false, true, true, COverlay::eCursor_Inactive, 0.0f},
  };
  for (const auto& c : cases) {
    overlay.m_bPointerValid = c.bValid;
    overlay.m_fPointerX = 0.5f;
    overlay.m_fPointerY = -1.0f;
    overlay.processCursor(c.bCinema, c.bFocus);
    const CHudImage& cursor = overlay.m_oRoot.m_oCursor;
    EXPECT_EQ(cursor.m_poImage, &overlay.m_aoCursorImages[c.eImage]) << c.bValid << c.bCinema << c.bFocus;
    EXPECT_EQ(cursor.getOpacity(), c.fOpacity) << c.bValid << c.bCinema << c.bFocus;
    EXPECT_TRUE(cursor.isActive());
    EXPECT_EQ(cursor.getScale(), 2.0f);
    // The pointer is measured from the window's centre, in half widths. In a window from 0 to 640,
    // 0.5 gives 320 * 1.5 = 480, and -1 gives the near edge, 0.
    const float centreX = overlay.m_fWinX1 + overlay.m_fWinWidth * 0.5f;
    EXPECT_FLOAT_EQ(cursor.m_vecPos.x, centreX * 1.5f);
    EXPECT_FLOAT_EQ(cursor.m_vecPos.y, 0.0f);
  }
  // A disabled cursor is left where it was.
  overlay.EnableCursor(false);
  overlay.m_fPointerX = 0.0f;
  overlay.processCursor(false, false);
  EXPECT_EQ(overlay.m_oRoot.m_oCursor.getOpacity(), 0.0f);
}

TEST_F(COverlayTest, TheArrowNeedsEveryConditionToHold) {
  // The third value, the cinematic, is the one condition that must be false for the arrow to show.
  const SMissionArrowConditions all{true, true, false, true, true, true, true, true};
  EXPECT_TRUE(COverlay::bArrowWanted(all));
  struct SCase {
    const char* szWhat;
    // A pointer to member lets each row name the one field it turns round.
    bool SMissionArrowConditions::*pbField;
    bool bValue;
  };
  const SCase cases[] = {
      {"overlay disabled", &SMissionArrowConditions::bEnabled, false},
      {"HUD hidden", &SMissionArrowConditions::bHudVisible, false},
      {"cinematic", &SMissionArrowConditions::bCinemaActive, true},
      {"no progress data", &SMissionArrowConditions::bPersistentData, false},
      {"option off", &SMissionArrowConditions::bArrowOption, false},
      {"no mission", &SMissionArrowConditions::bMissionActive, false},
      {"script hid it", &SMissionArrowConditions::bArrowShown, false},
      {"node mesh not ready", &SMissionArrowConditions::bNodeMeshReady, false},
  };
  for (const SCase& c : cases) {
    // Starting from a fresh copy of the good set means that a refusal comes from the single
    // changed field.
    SMissionArrowConditions conditions = all;
    conditions.*c.pbField = c.bValue;
    EXPECT_FALSE(COverlay::bArrowWanted(conditions)) << c.szWhat;
  }
  // No mission routes the arrow along a node mesh: no arrow.
  m_poOverlay->m_bHudVisible = true;
  EXPECT_FALSE(m_poOverlay->bShouldRenderArrow());
}

TEST_F(COverlayTest, AHudHiddenByTheDebugKeyStillReceivesEvents) {
  COverlay& overlay = *m_poOverlay;
  overlay.init();
  gGame.m_bGameLoopRunning = true;
  overlay.onGameLoopStart();
  // The later counts mean something only if the controls are loaded and running, so the test stops
  // here otherwise.
  ASSERT_EQ(m_poContainer->m_eLoadState, FlashHudContainerBase::eLoadState_Running);
  overlay.process(0.1f);
  EXPECT_EQ(count("health:update@6"), 1);
  overlay.m_bHudVisible = false;
  overlay.process(0.1f);
  EXPECT_EQ(count("health:update@6"), 1) << "a hidden HUD is not processed";
  // This goes through the overlay's enabled switch, not its visible one, so the event is sent
  // although processing has stopped.
  overlay.displayChatBox("$hello", false, 2.0f, eUnlockable_Text);
  EXPECT_EQ(count("health:event13@6"), 1) << "but events still reach the controls";
  overlay.onGameLoopPause();
  // Pausing lets go of the movie view but does not bring back a HUD that was hidden; stopping then
  // also empties the list of controls.
  EXPECT_FALSE(overlay.m_bHudVisible);
  EXPECT_EQ(m_poContainer->m_poMovieView, nullptr);
  overlay.onGameLoopStop();
  EXPECT_EQ(m_poContainer->m_poFirstControl, nullptr);
}

// Keeps the texts of the context-text event.
class CChatBoxListener : public CHudJournalControl {
 public:
  using CHudJournalControl::CHudJournalControl;
  // Keeps the last event whatever its type. A null text is stored as "(null)", since a std::string
  // cannot be built from a null pointer and an empty text must stay distinct from none.
  void vHandleEvent(const FlashEvent& event) override {
    m_szText1 = event.pszText1 != nullptr ? event.pszText1 : "(null)";
    m_szText2 = event.pszText2 != nullptr ? event.pszText2 : "(null)";
    m_nKind = event.nValue1;
    m_fDuration = event.fValue1;
  }
  std::string m_szText1, m_szText2;
  int m_nKind = -1;
  float m_fDuration = 0.0f;
};

TEST_F(COverlayTest, TheChatBoxFillsItsTextsByKind) {
  CChatBoxListener* listener = new CChatBoxListener("chat", "controls\\None.swf", true, m_vecJournal);
  m_poContainer->vAddControl(listener);
  // The two concept art kinds add a fixed second text, and the second-line kind moves the given
  // text there and leaves the first null. Kind 0 is filled like plain text but is still sent as 0.
  const struct {
    int nKind;
    const char* szText1;
    const char* szText2;
  } cases[] = {
      {eUnlockable_Text, "$found", "(null)"},
      {eUnlockable_ConceptArt, "$found", "$ui_collectables_6"},
      {eUnlockable_ConceptArtMany, "$found", "$ui_collectables_7"},
      {eUnlockable_SecondLine, "(null)", "$found"},
      {0, "$found", "(null)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(m_poOverlay->displayChatBox("$found", true, 3.0f, c.nKind), 0);
    EXPECT_EQ(listener->m_szText1, c.szText1) << c.nKind;
    EXPECT_EQ(listener->m_szText2, c.szText2) << c.nKind;
    EXPECT_EQ(listener->m_nKind, c.nKind);
    EXPECT_EQ(listener->m_fDuration, 3.0f);
  }
  const struct {
    // The count picks the kind: zero or less gives plain text, exactly 1 the single concept art,
    // and more than 1 the plural.
    int nCount, nKind;
  } counts[] = {{0, eUnlockable_Text}, {-2, eUnlockable_Text}, {1, eUnlockable_ConceptArt}, {5, eUnlockable_ConceptArtMany}};
  for (const auto& c : counts) {
    m_poOverlay->displayChatBox_ConceptArtUnlocked("$art", false, 1.0f, c.nCount);
    EXPECT_EQ(listener->m_nKind, c.nKind) << c.nCount;
  }
  // A disabled overlay sends nothing.
  m_poOverlay->m_bEnabled = false;
  // The counts above left a kind behind, so it is reset; a value still at -1 afterwards proves
  // that no event came.
  listener->m_nKind = -1;
  m_poOverlay->displayChatBox("$found", true, 3.0f, eUnlockable_Text);
  EXPECT_EQ(listener->m_nKind, -1);
}

TEST_F(COverlayTest, TheTitleLevelCachesNothing) {
  // The title level is recognised whatever its letter case, and with or without a folder and an
  // extension. Caching it reports success although nothing is loaded.
  for (const char* title : {"FrontEnd", "frontend.lvl", "world\\FrontEnd.lvl"}) {
    snprintf(gGame.m_szLevelName, sizeof gGame.m_szLevelName, "%s", title);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(m_poOverlay->cache(error, warnings)) << title;
    EXPECT_EQ(m_poContainer->m_poMovieView, nullptr) << title << ": no HUD movie";
    EXPECT_FALSE(m_poOverlay->m_bCursorCached) << title;
    EXPECT_EQ(m_poOverlay->m_apoHudModels[0]->getModelPtr(), nullptr) << title;
  }
}

TEST_F(COverlayTest, ReleasingTheAssetsLeavesNothingOfTheKitHeldEvenWhenDisabled) {
  // The game releases them before the menus rebuild the kit: nothing may hold kit values.
  COverlay& overlay = *m_poOverlay;
  overlay.init();
  overlay.onGameLoopStart();
  // Shows that there is a control to release, without which the null checks below would prove
  // nothing.
  ASSERT_TRUE(m_poContainer->control(0) != nullptr);
  // Disabled before the release on purpose: this switch stops chat texts, but it must not stop the
  // clean-up.
  overlay.m_bEnabled = false;
  overlay.releaseAssets(false);
  EXPECT_EQ(m_poContainer->m_poMovieView, nullptr);
  EXPECT_EQ(m_poContainer->m_poMovieDef, nullptr);
  EXPECT_EQ(m_poContainer->m_poFirstControl, nullptr);
  // The button icons are a movie value held by the container itself, so dropping the controls
  // alone would not clear them.
  EXPECT_TRUE(m_poContainer->m_oButtonIcons.IsUndefined());
  EXPECT_FALSE(overlay.m_bCursorCached);
}

TEST_F(COverlayTest, TheWrapperDrawsNothingWithRenderHudOffAndDropsEventsAfterKill) {
  HudWrapper& hud = *m_poOverlay->poGetHud();
  EXPECT_EQ(gHud, &hud);
  // Sets up the wrapper directly, without the overlay's own start, so the switch under test is the
  // wrapper's.
  hud.setupElements();
  ASSERT_NE(m_poContainer->m_poMovieView, nullptr);
  gRenderHUD = false;
  hud.process(0.1f);
  hud.render();
  EXPECT_EQ(count("health:draw@6"), 0) << "nothing drawn";
  EXPECT_EQ(count("health:update@6"), 1) << "but still updated";
  // The same call now adds one draw entry, which shows that the flag alone held the drawing back.
  gRenderHUD = true;
  hud.render();
  EXPECT_EQ(count("health:draw@6"), 1);
  // From here the wrapper has no container, and the fixture's own pointer to it is not used again.
  // Each call that follows has to return without one.
  hud.kill();
  EXPECT_EQ(hud.m_poContainer, nullptr);
  hud.vHandleEvent(FlashEvent(eFlashEvent_HudHide));
  DynamicString error;
  CStrList warnings;
  EXPECT_TRUE(hud.cache(error, warnings)) << "no container: nothing to fail";
  hud.process(0.1f);
  hud.render();
  hud.releaseAssets(true);
}

}  // namespace
