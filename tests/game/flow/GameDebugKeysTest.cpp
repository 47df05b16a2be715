// The debug keys: nothing without the debug-keys switch, the debug-draw cycle, the keys
// of a frame (pause, the pause menu's conditions), the C+Z cheats on the game, the free
// camera (its way in and out, free flight, orbit and the second controller), and the
// meters' and memory budget's figures.
#include "game/flow/GameDebugKeys.h"

#include "core/math/MathUtil.h"
#include "framework/EditorTools.h"
#include "framework/LocalTimeFactor.h"
#include "game/flow/GameView.h"
#include "game/ui/menus/MenuWrapper.h"
#include "io/MemoryStream.h"
#include "platform/Startup.h"
#include "platform/input/Controller.h"
#include "tests/actors/PathTestFixture.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// A game that keeps its paused flag as the real one does, and lets a test choose the
// hero's controller port.
class CDebugKeysGame : public CTestGameBase {
 public:
  void gameLoopGo(bool, bool) override { m_bGamePaused = false; }
  void gameLoopPause(bool, bool) override { m_bGamePaused = true; }
  int getPlayerPhysicalControllerPort(int player) override { return player == 0 ? m_nHeroPort : -1; }
  int m_nHeroPort = 0;
};

// A hero played by local player 0.
class CDebugHero : public CActor {
 public:
  int getLocalPlayerIndex() const override { return 0; }
};

class GameDebugKeysTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    m_poGame.reset(new CDebugKeysGame);
    gDebugKeys = CGameDebugKeys();
    for (SController& controller : gController) controller.clear();
    gLevelToLoad[0] = '\0';
  }
  void TearDown() override {
    if (gHeroCount > 0) m_poGame->setHero(nullptr, 0);
    gDebugKeys = CGameDebugKeys();
    for (SController& controller : gController) controller.clear();
    gTimeFactor->setCheatTimeFactor(1.0f);
    gnCurrentLargestFreeMemBlock = gnCurrentLargestFreeMem2Block = -1;
    renderPerformanceMeterFlag = sGVar_bShowFpsGraph = false;
    gEd.clearQueuedRenderCalls();
    PathTest::TearDown();
  }
  CDebugKeysGame& game() { return static_cast<CDebugKeysGame&>(*m_poGame); }
  CActor* makeHero(const CVector& position = kZeroVector) {
    CActor* hero = new CDebugHero;
    hero->setName("Hero");
    hero->setWorldPosition(position);
    m_poGame->addActorToList(hero);
    hero->setupUngracefully();
    m_poGame->setHero(hero, 0);
    return hero;
  }
  // Controller 0 connected, C and Z held (the cheat chord) when asked.
  static SController& pad(int port = 0, bool bChord = false) {
    SController& c = gController[port];
    c.m_nKind = kControllerGame;
    c.m_nButtons[kButtonC] = c.m_nButtons[kButtonZ] = bChord ? 1 : 0;
    return c;
  }
  static void press(SController& c, int button) { c.m_nButtonLatch[button] = 1; }
};

TEST_F(GameDebugKeysTest, NothingActsWithoutTheDebugKeysSwitch) {
  CActor* hero = makeHero(CVector(0, 5, 0));
  float factor = 1.0f;
  EXPECT_EQ(gDebugKeys.debugKeyPressed(), nullptr);
  EXPECT_FALSE(gDebugKeys.stepCheatTimeFactor(true, false, false, factor));
  EXPECT_EQ(gDebugKeys.toggleSlewMode(hero), nullptr);
  EXPECT_EQ(gDebugKeys.m_nDebugDisplayFlags, 0);
  EXPECT_FALSE(game().m_bSlewMode);
  EXPECT_FLOAT_EQ(factor, 1.0f);

  SController& c = pad(0, true);
  press(c, kButtonDPadDown);
  press(c, kButtonB);
  press(c, kButtonMinus);
  gDebugKeys.processCheatCodes(0.1f);
  gDebugKeys.processKeys(true, false);
  EXPECT_FALSE(game().m_bGodMode);
  EXPECT_FALSE(gDebugKeys.m_bUnlimitedHealth);
  EXPECT_FALSE(game().bGamePaused()) << "Minus pauses only with the debug keys";
  EXPECT_EQ(gDebugKeys.m_szMessage[0], '\0');
}

TEST_F(GameDebugKeysTest, DebugDrawCycle) {
  game().m_bDebugKeys = true;
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug Frame Rate");
  EXPECT_EQ(gDebugKeys.m_nDebugDisplayFlags, 4);
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug Mode Off") << "4 goes to 5";
  EXPECT_EQ(gDebugKeys.m_nDebugDisplayFlags, 5);
  gDebugKeys.m_nDebugDisplayFlags = 7;
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug AI Combat");
  gDebugKeys.m_nDebugDisplayFlags = 0x1FFFF;
  gDebugKeys.debugKeyPressed();
  EXPECT_EQ(gDebugKeys.m_nDebugDisplayFlags, 0) << "wraps at 0x20000";
}

TEST_F(GameDebugKeysTest, CheatTimeFactorStaysWithinItsRange) {
  game().m_bDebugKeys = true;
  struct SCase {
    float from;
    bool right, left, up;
    float to;
    bool changed;
  } cases[] = {{1.0f, true, false, false, 1.1f, true},   {1.95f, true, false, false, 2.0f, true},
               {2.0f, true, false, false, 2.0f, false},  {0.15f, false, true, false, 0.1f, true},
               {0.1f, false, true, false, 0.1f, false},  {0.5f, false, false, true, 1.0f, true},
               {0.5f, true, true, true, 0.6f, true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.from);
    float factor = c.from;
    EXPECT_EQ(gDebugKeys.stepCheatTimeFactor(c.right, c.left, c.up, factor), c.changed);
    EXPECT_NEAR(factor, c.to, 1e-6f);
  }
}

TEST_F(GameDebugKeysTest, CheatChordActsOnTheGame) {
  game().m_bDebugKeys = true;
  makeHero();
  SController& c = pad(0, true);
  press(c, kButtonDPadDown);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_TRUE(game().m_bGodMode);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "God mode enabled");
  EXPECT_EQ(c.m_nButtonLatch[kButtonDPadDown], 0) << "a used press is cleared";
  EXPECT_NE(gnCurrentLargestFreeMemBlock, -1) << "the chord measures the free memory";
  EXPECT_GE(gEd.getQueuedRenderCallCount(), 10) << "the chord shows the cheats' help";

  press(c, kButtonTwo);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "Damage Enemies");

  press(c, kButtonB);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_TRUE(gDebugKeys.m_bUnlimitedHealth);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "Unlimited Health enabled");

  press(c, kButtonDPadRight);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_NEAR(gTimeFactor->getCheatTimeFactor(), 1.1f, 1e-6f);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "Time factor = 1.10");
  press(c, kButtonDPadUp);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_FLOAT_EQ(gTimeFactor->getCheatTimeFactor(), 1.0f);

  press(c, kButtonOne);
  gDebugKeys.m_oMeterStats.addFrame(10, 5);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_TRUE(gDebugKeys.m_bDetailedPerformanceMeters);
  EXPECT_TRUE(renderPerformanceMeterFlag);
  EXPECT_EQ(gDebugKeys.m_oMeterStats.m_nFrames, 0) << "the meters start afresh";

  press(c, kButtonA);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_TRUE(game().m_bSlewMode);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "Free camera enabled");

  // Letting go of the chord forgets the measurement; presses do nothing without it.
  c.m_nButtons[kButtonZ] = 0;
  press(c, kButtonDPadDown);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_EQ(gnCurrentLargestFreeMemBlock, -1);
  EXPECT_TRUE(game().m_bGodMode);

  gDebugKeys.resetCheats();
  EXPECT_FLOAT_EQ(gTimeFactor->getCheatTimeFactor(), 1.0f);
}

TEST_F(GameDebugKeysTest, PauseKeysAndThePauseMenuConditions) {
  makeHero();
  SController& c = pad();
  // Without a game loop that allows it, in the title or the character viewer, Plus does
  // not pause.
  struct SCase {
    bool bPauseAllowed, bInTitle;
    const char* level;
    bool bPauses;
  } cases[] = {{false, false, "", false},
               {true, true, "", false},
               {true, false, "Character_Viewer.lvl", false},
               {true, false, "level1.lvl", true}};
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.level);
    game().gameLoopGo(false, false);
    snprintf(gLevelToLoad, sizeof(gLevelToLoad), "%s", k.level);
    press(c, kButtonPlus);
    gDebugKeys.processKeys(k.bPauseAllowed, k.bInTitle);
    EXPECT_EQ(game().bGamePaused(), k.bPauses);
    EXPECT_EQ(c.m_nButtonLatch[kButtonPlus], 0);
    if (gMenuController->isMenuActive()) gMenuController->exitMenuSystem();
  }
  game().gameLoopGo(false, false);
  game().m_bDebugKeys = true;
  press(c, kButtonMinus);
  gDebugKeys.processKeys(false, false);
  EXPECT_TRUE(game().bGamePaused()) << "Minus toggles the pause";
  press(c, kButtonMinus);
  gDebugKeys.processKeys(false, false);
  EXPECT_FALSE(game().bGamePaused());
}

TEST_F(GameDebugKeysTest, SlewModeEntersAndLeaves) {
  game().m_bDebugKeys = true;
  CActor* hero = makeHero(CVector(3, 40, 4));
  hero->warpToEulerAngles(CVector(3, 40, 4), CEulerAngles(0.4f, 1.0f, 0.0f));
  EXPECT_EQ(gDebugKeys.toggleSlewMode(hero), nullptr);
  EXPECT_TRUE(game().m_bSlewMode);
  EXPECT_TRUE(game().bGamePaused());
  EXPECT_FALSE(gDebugKeys.m_bControlsEnabled) << "the controls go off while the camera flies";
  EXPECT_EQ(gDebugKeys.m_anSlewSelection[0], -1);
  const float floor = hero->getFloorHeight();
  // A on the driving controller leaves slew mode.
  CGameView view;
  view.reset(hero);
  press(pad(), kButtonA);
  gDebugKeys.processSlewControls(view, 0.1f);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "Slew mode disabled");
  EXPECT_FALSE(game().m_bSlewMode);
  EXPECT_FALSE(game().bGamePaused());
  EXPECT_TRUE(gDebugKeys.m_bControlsEnabled);
  EXPECT_NEAR(hero->getWorldPosition().y, floor + 0.1f, 1e-4f);
  EXPECT_EQ(hero->getOrientation().pitch, 0.0f);
  EXPECT_NEAR(hero->getOrientation().heading, 1.0f, 1e-5f);
}

TEST_F(GameDebugKeysTest, FreeCameraFliesAlongTheView) {
  game().m_bDebugKeys = true;
  CActor* hero = makeHero();
  CGameView view;
  view.reset(hero);
  gDebugKeys.toggleSlewMode(hero);
  view.m_vPosition = kZeroVector;
  view.m_oAngles = kZeroEulerAngles;
  CGameDebugKeys::SSlewInput input;
  input.stickY = -1.0f;  // forward
  input.up = true;
  gDebugKeys.flySlewCamera(view, input, 0.5f);
  expectNear(view.m_vPosition, CVector(0, 15, 15));
  gDebugKeys.toggleSlewMode(hero);
}

TEST_F(GameDebugKeysTest, SecondControllerTakesTheCameraAndOrbitsTheHero) {
  game().m_bDebugKeys = true;
  CActor* hero = makeHero(CVector(0, 0, 0));
  CGameView view;
  view.reset(hero);
  gDebugKeys.toggleSlewMode(hero);
  pad(0);
  SController& second = pad(1);
  game().m_fRealFrameTime = 0.1f;
  press(second, kButtonOne);
  gDebugKeys.processSlewControls(view, 0.1f);
  EXPECT_EQ(gDebugKeys.m_anSlewSelection[0], 1) << "the second controller's port drives";
  EXPECT_TRUE(gDebugKeys.m_bControlsEnabled) << "the first player plays on";
  EXPECT_FALSE(game().bGamePaused());

  // The driver's B orbits hero 0 at distance 10, pitch 45 degrees; zooming stays in 1..30.
  game().m_nHeroPort = 1;
  SController& driver = gController[1];
  press(driver, kButtonB);
  gDebugKeys.processSlewControls(view, 0.1f);
  EXPECT_EQ(gDebugKeys.m_anSlewSelection[1], 0);
  EXPECT_NEAR((view.m_vPosition - hero->getBoundsCenter()).length(), 10.0f, 1e-3f);
  EXPECT_NEAR(view.m_oAngles.pitch, kPi / 4.0f, 1e-5f);

  CGameDebugKeys::SSlewInput input;
  input.padUp = true;
  input.stickY = 1.0f;
  for (int i = 0; i < 200; ++i) gDebugKeys.orbitSlewCamera(view, *hero, input, 0.1f);
  EXPECT_FLOAT_EQ(gDebugKeys.m_afSlewAngle[0], 1.0f);
  EXPECT_NEAR(gDebugKeys.m_afSlewAngle[1], 1.3962634f, 1e-6f) << "pitch held at 80 degrees";
  input = CGameDebugKeys::SSlewInput();
  input.padDown = true;
  input.stickX = 1.0f;
  for (int i = 0; i < 200; ++i) gDebugKeys.orbitSlewCamera(view, *hero, input, 0.1f);
  EXPECT_FLOAT_EQ(gDebugKeys.m_afSlewAngle[0], 30.0f);
  EXPECT_LE(std::fabs(gDebugKeys.m_afSlewAngle[2]), kPi + 1e-5f) << "heading wrapped";
  game().m_nHeroPort = 0;
  gDebugKeys.toggleSlewMode(hero);
}

TEST_F(GameDebugKeysTest, MemoryBudgetOverAndUnder) {
  const int savedStart2 = gLargestAvailableMemoryBlockAtProgramStartupMem2;
  struct SCase {
    int measured2, start2;
    const char* line;
  } cases[] = {{2 * 1048576, 70 * 1048576, "MEM 2 Over Budget (63488 KB , 62.00 MB)"},
               {3 * 1048576, 10 * 1048576, "MEM 2 Under Budget (3072 KB , 3.00 MB)"},
               {66 * 1048576, 65 * 1048576, "MEM 2 Under Budget (2048 KB , 2.00 MB)"}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.line);
    gnCurrentLargestFreeMemBlock = 5 * 1048576;
    gnCurrentLargestFreeMem2Block = c.measured2;
    gLargestAvailableMemoryBlockAtProgramStartupMem2 = c.start2;
    ASSERT_EQ(gDebugKeys.dumpCurrentMemoryBudget(0, 0, false, false), 5);
    EXPECT_STREQ(gDebugKeys.m_aszBudgetLines[3], "MEM 1 (5120 KB , 5 MB)");
    EXPECT_STREQ(gDebugKeys.m_aszBudgetLines[4], c.line);
  }
  gLargestAvailableMemoryBlockAtProgramStartupMem2 = savedStart2;
}

TEST_F(GameDebugKeysTest, DetailedMetersCountTheFrames) {
  EXPECT_EQ(gDebugKeys.formatPerformanceMeters(0.02f), 2);
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[1], "Time: 20.0ms (50.00 FPS)");
  gDebugKeys.m_bDetailedPerformanceMeters = true;
  gDebugKeys.m_oMeterStats.reset();
  EXPECT_EQ(gDebugKeys.formatPerformanceMeters(0.0f), 10) << "a zero frame time is no division";
  EXPECT_EQ(gDebugKeys.m_oMeterStats.m_nFrames, 1);
  gDebugKeys.m_oMeterStats.addFrame(300, 100);
  gDebugKeys.formatPerformanceMeters(0.02f);
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[4], "High Vert: 300");
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[5], "Avg Vert: 100");
}

TEST_F(GameDebugKeysTest, MemoryReportBanner) {
  COutStreamMemory stream;
  gDebugKeys.getMemoryUsageReport(stream, true);
  stream.putChar(0);
  // The memory stream's bytes, for the text's start.
  const std::string text(stream.getBuffer());
  const std::string stars(52, '*');
  EXPECT_EQ(text.rfind(stars + "\n\n Memory usage detail\n\n" + stars + "\n", 0), 0u);
  EXPECT_NE(text.find("Memory 1 Stats"), std::string::npos) << "the game base's report follows";
}

}  // namespace
