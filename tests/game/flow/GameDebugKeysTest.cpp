// The debug keys: nothing without the debug-keys switch, the debug-draw cycle, the keys
// of a frame (pause, the pause menu's conditions), the C+Z cheats on the game, the free
// camera (its way in and out, free flight, orbit and the second controller), and the
// meters' and memory budget's figures.
#include "game/flow/GameDebugKeys.h"

#include "core/math/MathUtil.h"
#include "framework/EditorTools.h"
#include "framework/LocalTimeFactor.h"
#include "game/actors/Character.h"
#include "game/ai/AiControllerBase.h"
#include "render/DisplayList.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/flow/HistoryScreenGraph.h"
#include "game/ui/menus/MenuWrapper.h"
#include "io/MemoryStream.h"
#include "platform/Startup.h"
#include "platform/input/Controller.h"
#include "platform/input/MenuControls.h"
#include "render/Mini3D.h"
#include "tests/actors/PathTestFixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A game that keeps its paused flag as the real one does, and lets a test choose the
// hero's controller port.
class CDebugKeysGame : public CTestGameBase {
 public:
  // Pausing and going on change the flag alone, so a test can read it without the menus and
  // overlays of a full game loop.
  void gameLoopGo(bool, bool) override { m_bGamePaused = false; }
  void gameLoopPause(bool, bool) override { m_bGamePaused = true; }
  // Only player 0 has a port here; -1 tells the debug keys that the others have no controller.
  int getPlayerPhysicalControllerPort(int player) override { return player == 0 ? m_nHeroPort : -1; }
  int m_nHeroPort = 0;
};

// A hero played by local player 0.
class CDebugHero : public CActor {
 public:
  int getLocalPlayerIndex() const override { return 0; }
};

// Swaps the base fixture's game for one with a readable pause and starts from clear global state.
// The debug keys, controllers, time factor, meters and queued drawings are globals, so TearDown
// puts them back as well; otherwise a cheat switched on in one test would still act in the next.
class GameDebugKeysTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    // Comes after the base set-up, which makes a game of its own. game() casts m_poGame to this
    // type and depends on the swap.
    m_poGame.reset(new CDebugKeysGame);
    gDebugKeys = CGameDebugKeys();
    for (SController& controller : gController) controller.clear();
    // The level name decides whether Plus may pause, so a test that needs a level writes its own.
    gLevelToLoad[0] = '\0';
  }
  void TearDown() override {
    // The hero is taken out of the game while both still exist.
    if (gHeroCount > 0) m_poGame->setHero(nullptr, 0);
    gDebugKeys = CGameDebugKeys();
    gGame.m_nDebugDisplayFlags = 0;
    gFpsGraph.reset();
    for (SController& controller : gController) controller.clear();
    gTimeFactor->setCheatTimeFactor(1.0f);
    // -1 means not measured, the state the cheat chord leaves behind when it is let go.
    gnCurrentLargestFreeMemBlock = gnCurrentLargestFreeMem2Block = -1;
    renderPerformanceMeterFlag = sGVar_bShowFpsGraph = false;
    gEd.clearQueuedRenderCalls();
    PathTest::TearDown();
  }
  CDebugKeysGame& game() { return static_cast<CDebugKeysGame&>(*m_poGame); }
  // Makes the actor, files it with the game, sets it up and only then makes it hero 0. The
  // position is set before the set-up, so the actor is set up where it stands.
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
    // A reference to the global controller, so buttons changed through it later are seen by the
    // debug keys. Calling pad() again without the chord also releases C and Z.
    SController& c = gController[port];
    c.m_nKind = kControllerGame;
    c.m_nButtons[kButtonC] = c.m_nButtons[kButtonZ] = bChord ? 1 : 0;
    return c;
  }
  // Sets the one-time latch, not the held state. It stays set until the code that acts on the
  // press clears it, which several tests check.
  static void press(SController& c, int button) { c.m_nButtonLatch[button] = 1; }
};

TEST_F(GameDebugKeysTest, NothingActsWithoutTheDebugKeysSwitch) {
  CActor* hero = makeHero(CVector(0, 5, 0));
  float factor = 1.0f;
  EXPECT_EQ(gDebugKeys.debugKeyPressed(), nullptr);
  EXPECT_FALSE(gDebugKeys.stepCheatTimeFactor(true, false, false, factor));
  // toggleSlewMode() returns null on entering as well, so the null alone proves nothing; the
  // m_bSlewMode check below does.
  EXPECT_EQ(gDebugKeys.toggleSlewMode(hero), nullptr);
  EXPECT_EQ(gGame.m_nDebugDisplayFlags, 0);
  EXPECT_FALSE(game().m_bSlewMode);
  EXPECT_FLOAT_EQ(factor, 1.0f);

  // The chord is held and the presses are there, so the missing switch is all that keeps the
  // cheats from acting.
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
  // The word is the game's, which scripts set too.
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug Frame Rate");
  EXPECT_EQ(gGame.m_nDebugDisplayFlags, 4);
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug Mode Off") << "4 goes to 5";
  EXPECT_EQ(gGame.m_nDebugDisplayFlags, 5);
  // Put in by hand to reach a later stage of the cycle without stepping through the ones before
  // it.
  gGame.m_nDebugDisplayFlags = 7;
  EXPECT_STREQ(gDebugKeys.debugKeyPressed(), "Debug AI Combat");
  // One below the limit: the next step would reach 0x20000 and goes back to 0.
  gGame.m_nDebugDisplayFlags = 0x1FFFF;
  gDebugKeys.debugKeyPressed();
  EXPECT_EQ(gGame.m_nDebugDisplayFlags, 0) << "wraps at 0x20000";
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
  // A step is 0.1 and the factor is held between 0.1 and 2.0: 1.95 + 0.1 = 2.05 becomes 2.0 and
  // counts as a change, while 2.0 stays put and returns false. Up goes straight to 1. With all
  // three pressed right wins, so 0.5 becomes 0.6.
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
  // The chord stays held through the presses below. Each block latches one button and runs one
  // pass, so every message belongs to a single cheat.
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

  // One step from the starting factor of 1.0. The message is written with two decimals.
  press(c, kButtonDPadRight);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_NEAR(gTimeFactor->getCheatTimeFactor(), 1.1f, 1e-6f);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "Time factor = 1.10");
  press(c, kButtonDPadUp);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_FLOAT_EQ(gTimeFactor->getCheatTimeFactor(), 1.0f);

  press(c, kButtonOne);
  // Puts a frame into the statistics first, so that the count of 0 below shows they were cleared
  // by the key.
  gDebugKeys.m_oMeterStats.addFrame(10, 5);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_TRUE(gDebugKeys.m_bDetailedPerformanceMeters);
  EXPECT_TRUE(renderPerformanceMeterFlag);
  EXPECT_EQ(gDebugKeys.m_oMeterStats.m_nFrames, 0) << "the meters start afresh";
  EXPECT_EQ(gFpsGraph.m_nCount, 0) << "and so does the frame-rate graph";

  press(c, kButtonA);
  gDebugKeys.processCheatCodes(0.1f);
  EXPECT_TRUE(game().m_bSlewMode);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "Free camera enabled");

  // Letting go of the chord forgets the measurement; presses do nothing without it.
  c.m_nButtons[kButtonZ] = 0;
  // Z alone is released, which is enough to break the chord. God mode stays on because this second
  // press is not taken.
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
    // An earlier case may have paused the game, so each one starts from a running game.
    game().gameLoopGo(false, false);
    snprintf(gLevelToLoad, sizeof(gLevelToLoad), "%s", k.level);
    press(c, kButtonPlus);
    gDebugKeys.processKeys(k.bPauseAllowed, k.bInTitle);
    EXPECT_EQ(game().bGamePaused(), k.bPauses);
    // The press is used up even where the pause is refused, so it cannot pause the game later.
    EXPECT_EQ(c.m_nButtonLatch[kButtonPlus], 0);
    // A pause may open the pause menu; it is closed so that the next case does not start inside
    // it.
    if (gMenuController->isMenuActive()) gMenuController->exitMenuSystem();
  }
  game().gameLoopGo(false, false);
  game().m_bDebugKeys = true;
  // Minus needs the debug keys but not the permission: the same call with both arguments false
  // pauses the game and then lets it go on.
  press(c, kButtonMinus);
  gDebugKeys.processKeys(false, false);
  EXPECT_TRUE(game().bGamePaused()) << "Minus toggles the pause";
  press(c, kButtonMinus);
  gDebugKeys.processKeys(false, false);
  EXPECT_FALSE(game().bGamePaused());
}

// A level whose hero is a stand-in without a player (a way point) still pauses: the first
// player's controller is the one read.
TEST_F(GameDebugKeysTest, AHeroWithoutAPlayerLeavesThePauseToTheFirstPlayer) {
  // A plain actor, unlike CDebugHero, has no local player, so no port can be found through the
  // hero.
  CActor* stand = new CActor;
  stand->setName("Stand-in");
  m_poGame->addActorToList(stand);
  stand->setupUngracefully();
  m_poGame->setHero(stand, 0);
  ASSERT_LT(stand->getLocalPlayerIndex(), 0);
  // Port 0 is what the test game gives for player 0, the one the pause falls back to.
  SController& c = pad();
  game().gameLoopGo(false, false);
  snprintf(gLevelToLoad, sizeof(gLevelToLoad), "%s", "level1.lvl");
  press(c, kButtonPlus);
  gDebugKeys.processKeys(true, false);
  EXPECT_TRUE(game().bGamePaused());
  EXPECT_EQ(c.m_nButtonLatch[kButtonPlus], 0) << "the press is used up";
  if (gMenuController->isMenuActive()) gMenuController->exitMenuSystem();
}

TEST_F(GameDebugKeysTest, SlewModeEntersAndLeaves) {
  game().m_bDebugKeys = true;
  CActor* hero = makeHero(CVector(3, 40, 4));
  // The pitch of 0.4 is there to be taken away: leaving slew mode has to level the hero but keep
  // the heading.
  hero->warpToEulerAngles(CVector(3, 40, 4), CEulerAngles(0.4f, 1.0f, 0.0f));
  EXPECT_EQ(gDebugKeys.toggleSlewMode(hero), nullptr);
  EXPECT_TRUE(game().m_bSlewMode);
  EXPECT_TRUE(game().bGamePaused());
  EXPECT_FALSE(gDebugKeys.m_bControlsEnabled) << "the controls go off while the camera flies";
  // -1 means that no controller has claimed the camera yet; a second controller that does so puts
  // its port here.
  EXPECT_EQ(gDebugKeys.m_anSlewSelection[0], -1);
  // Read before leaving, because leaving moves the hero down from height 40.
  const float floor = hero->getFloorHeight();
  // A on the driving controller leaves slew mode.
  CGameView view;
  view.reset(hero);
  // pad() without the chord matters here: with C and Z released, A is the slew mode's own key and
  // not the cheat that toggles it.
  press(pad(), kButtonA);
  gDebugKeys.processSlewControls(view, 0.1f);
  EXPECT_STREQ(gDebugKeys.m_szMessage, "Slew mode disabled");
  EXPECT_FALSE(game().m_bSlewMode);
  EXPECT_FALSE(game().bGamePaused());
  EXPECT_TRUE(gDebugKeys.m_bControlsEnabled);
  // The hero is set down 0.1 above the floor and not left in the air.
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
  // At the origin with zero angles forward is +z, so the flight shows directly in the coordinates:
  // 30 units a second for 0.5 seconds gives 15 forward and 15 up.
  view.m_vPosition = kZeroVector;
  view.m_oAngles = kZeroEulerAngles;
  CGameDebugKeys::SSlewInput input;
  input.stickY = -1.0f;  // forward
  input.up = true;
  gDebugKeys.flySlewCamera(view, input, 0.5f);
  expectNear(view.m_vPosition, CVector(0, 15, 15));
  // Leaves slew mode, which also ends the pause it brought.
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
  // Button One on a controller other than the first player's claims the camera. The claim gives
  // the first player the controls back and lets the game run on under the flying camera.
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
  // The distance counts from the centre of the hero's bounds, not from its position.
  EXPECT_NEAR((view.m_vPosition - hero->getBoundsCenter()).length(), 10.0f, 1e-3f);
  EXPECT_NEAR(view.m_oAngles.pitch, kPi / 4.0f, 1e-5f);

  CGameDebugKeys::SSlewInput input;
  input.padUp = true;
  input.stickY = 1.0f;
  // 200 steps of 0.1 seconds are 20 seconds of input, long enough to run into the limits whatever
  // the speed of approach.
  for (int i = 0; i < 200; ++i) gDebugKeys.orbitSlewCamera(view, *hero, input, 0.1f);
  // Despite the array's name slot 0 holds the distance; slot 1 is the pitch and slot 2 the
  // heading, both in radians. 80 degrees are 80 * pi / 180 = 1.3962634.
  EXPECT_FLOAT_EQ(gDebugKeys.m_afSlewAngle[0], 1.0f);
  EXPECT_NEAR(gDebugKeys.m_afSlewAngle[1], 1.3962634f, 1e-6f) << "pitch held at 80 degrees";
  // A fresh input drops the earlier D-pad and stick values, which would otherwise work against the
  // new ones.
  input = CGameDebugKeys::SSlewInput();
  input.padDown = true;
  input.stickX = 1.0f;
  for (int i = 0; i < 200; ++i) gDebugKeys.orbitSlewCamera(view, *hero, input, 0.1f);
  EXPECT_FLOAT_EQ(gDebugKeys.m_afSlewAngle[0], 30.0f);
  // The small allowance covers rounding at the wrap.
  EXPECT_LE(std::fabs(gDebugKeys.m_afSlewAngle[2]), kPi + 1e-5f) << "heading wrapped";
  game().m_nHeroPort = 0;
  gDebugKeys.toggleSlewMode(hero);
}

TEST_F(GameDebugKeysTest, MemoryBudgetOverAndUnder) {
  // The test puts this global back itself, since TearDown does not.
  const int savedStart2 = gLargestAvailableMemoryBlockAtProgramStartupMem2;
  struct SCase {
    int measured2, start2;
    const char* line;
  } cases[] = {{2 * 1048576, 70 * 1048576, "MEM 2 Over Budget (63488 KB , 62.00 MB)"},
               {3 * 1048576, 10 * 1048576, "MEM 2 Under Budget (3072 KB , 3.00 MB)"},
               {66 * 1048576, 65 * 1048576, "MEM 2 Under Budget (2048 KB , 2.00 MB)"}};
  // The figures fit a budget of 64 MB that is taken off only when the block at start-up was larger
  // than that. 64 - 2 = 62 MB over with 70 at the start, 66 - 64 = 2 MB under with 65, and with
  // only 10 at the start the 3 MB measured are all under. In kilobytes, 62 * 1024 = 63488.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Both blocks are given by hand, so the text does not depend on the memory of the machine the
    // test runs on.
    gnCurrentLargestFreeMemBlock = 5 * 1048576;
    gnCurrentLargestFreeMem2Block = c.measured2;
    gLargestAvailableMemoryBlockAtProgramStartupMem2 = c.start2;
    ASSERT_EQ(gDebugKeys.dumpCurrentMemoryBudget(0, 0, false, false), 5);
    EXPECT_STREQ(gDebugKeys.m_aszBudgetLines[3], "MEM 1 (5120 KB , 5 MB)");
    EXPECT_STREQ(gDebugKeys.m_aszBudgetLines[4], c.line);
  }
  gLargestAvailableMemoryBlockAtProgramStartupMem2 = savedStart2;
}

TEST_F(GameDebugKeysTest, DetailedMetersCountTheFramesAndFeedTheFrameRateGraph) {
  gFpsGraph.reset();
  // The meters add what the render device has sent this frame: nothing of an earlier test.
  CMini3D::stats.reset();
  EXPECT_EQ(gDebugKeys.formatPerformanceMeters(0.02f), 2);
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[1], "Time: 20.0ms (50.00 FPS)");
  EXPECT_EQ(gFpsGraph.m_nCount, 0) << "only the detailed meters feed the graph";
  gDebugKeys.m_bDetailedPerformanceMeters = true;
  gDebugKeys.m_oMeterStats.reset();
  // The zero-time frame still counts: it enters the statistics as one frame and the graph with a
  // rate of 0.
  EXPECT_EQ(gDebugKeys.formatPerformanceMeters(0.0f), 13) << "a zero frame time is no division";
  EXPECT_EQ(gDebugKeys.m_oMeterStats.m_nFrames, 1);
  // Adds vertices and polygons without a frame time, so the statistics end up with four frames
  // while the graph has three.
  gDebugKeys.m_oMeterStats.addFrame(300, 100);
  gDebugKeys.formatPerformanceMeters(0.02f);
  gDebugKeys.formatPerformanceMeters(0.04f);
  // The graph holds each frame's rate: 0, 50 and 25 frames a second, drawn from 0 to 70.
  EXPECT_EQ(gFpsGraph.m_nCount, 3);
  // The write index is the next free slot, so the newest value lies one behind it. Adding the size
  // before the modulo keeps the result from going negative when the index is 0.
  const int last = (gFpsGraph.m_nWriteIndex + CHistoryScreenGraph::kHistorySize - 1) % CHistoryScreenGraph::kHistorySize;
  EXPECT_FLOAT_EQ(gFpsGraph.m_afHistory[last], 25.0f);
  EXPECT_FLOAT_EQ(gFpsGraph.m_fTopValue, 70.0f);
  EXPECT_FLOAT_EQ(gFpsGraph.m_fMarkValue, 30.0f);
  // Low, high and average go by the rate, not the time. Of 0, 50 and 25 frames a second the
  // highest is 50, shown as 20 ms, and the average is 75 / 3 = 25, shown as 40 ms, though the mean
  // of the three times would be 20 ms.
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[2], "Low Time: 0.0 fms (0.00 FPS)");
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[3], "High Time: 20.0 fms (50.00 FPS)");
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[4], "Avg Time: 40.0 fms (25.00 FPS)");
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[7], "High Vert: 300");
  // Four frames share the 300 vertices of the one added by hand: 300 / 4 = 75.
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[8], "Avg Vert: 75");
  // A frame counts what the render device has sent so far.
  CMini3D::stats.reset();
  // Stands in for a frame's drawing: the meters read these shared counters, which is why they are
  // reset on both sides of the test.
  CMini3D::stats.m_nVertices = 120;
  CMini3D::stats.m_nPolygons = 40;
  gDebugKeys.formatPerformanceMeters(0.02f);
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[5], "Vert: 120");
  EXPECT_STREQ(gDebugKeys.m_aszMeterLines[9], "Poly: 40");
  CMini3D::stats.reset();
  gFpsGraph.reset();
}

TEST_F(GameDebugKeysTest, MemoryReportBanner) {
  COutStreamMemory stream;
  gDebugKeys.getMemoryUsageReport(stream, true);
  // The stream holds plain bytes without an end mark, and the string built below reads up to a
  // zero.
  stream.putChar(0);
  // The memory stream's bytes, for the text's start.
  const std::string text(stream.getBuffer());
  const std::string stars(52, '*');
  // rfind() with position 0 looks at the very start only, so this checks that the text begins with
  // the banner.
  EXPECT_EQ(text.rfind(stars + "\n\n Memory usage detail\n\n" + stars + "\n", 0), 0u);
  EXPECT_NE(text.find("Memory 1 Stats"), std::string::npos) << "the game base's report follows";
}

}  // namespace

namespace {

// A game object whose debug hooks record their calls; the frame's own steps around them
// run as they are.
class CHookRecordingGame : public CGame {
 public:
  // Records and then runs the real step, because that is where a paused frame moves the free
  // camera on.
  void processKeys() override {
    m_vecHooks.push_back("keys");
    CGame::processKeys();
  }
  void processCheatCodes(float) override { m_vecHooks.push_back("cheats"); }
  void processSlewControls() override {
    // The call is noted in either case; the camera itself moves only in the test that asks for the
    // real step.
    m_vecHooks.push_back("slew");
    if (m_bRealSlew) CGame::processSlewControls();
  }
  void processActors(float) override { m_vecHooks.push_back("actors"); }
  void simEndFrame() override { m_vecHooks.push_back("end"); }
  // Sets the flag without the game loop's pause, so a case can combine pause and slew mode freely.
  void setPaused(bool bPaused) { m_bGamePaused = bPaused; }
  // The frame's first two steps: its keys, then the simulation unless paused.
  void frame() {
    processKeys();
    simulate();
  }
  std::vector<std::string> m_vecHooks;
  bool m_bRealSlew = false;
};

// The game object with a hero of local player 0 on controller 0, and the main view.
class GameDebugHooksTest : public PathTest {
 protected:
  // Adds a second game object beside the base fixture's and makes it complete enough to run
  // frames: a hero, a controller for it and a main view. The view count, the physics switch and
  // the menu control mode are global and are kept for TearDown.
  void SetUp() override {
    PathTest::SetUp();
    m_nViews = gGameViewCount;
    gGameViewCount = 0;
    // No physics world here.
    m_bPhysics = gProcessPhysics;
    gProcessPhysics = false;
    m_poHookGame.reset(new CHookRecordingGame);
    // Pausing and going on leave the overlay alone in the title (it would load the HUD).
    m_poHookGame->m_bInFrontEnd = true;
    m_nMenuControlMode = getMenuControlMode();
    gDebugKeys = CGameDebugKeys();
    for (SController& controller : gController) controller.clear();
    gController[0].m_nKind = kControllerGame;
    m_poHero = new CDebugHero;
    m_poHero->setName("Hero");
    m_poHero->setWorldPosition(CVector(0, 5, 0));
    m_poHookGame->addActorToList(m_poHero);
    m_poHero->setupUngracefully();
    m_poHookGame->setHero(m_poHero, 0);
    // The view is set on the hero after the hero is in place, and becomes the main view so that
    // the game's own slew step finds it.
    m_oView.reset(m_poHero);
    CGameView::setMainView(&m_oView);
    m_poHookGame->m_fDt = 0.0f;  // no game time passes: nothing global moves on
    // The free camera goes by this real frame time, so it moves although the game time above is 0.
    m_poHookGame->m_fRealFrameTime = 0.1f;
  }
  void TearDown() override {
    // The view is a member of the fixture, so the global pointer to it is cleared first. The hero
    // then leaves its slot before the level is unloaded and the game destroyed.
    CGameView::setMainView(nullptr);
    m_poHookGame->setHero(nullptr, 0);
    m_poHookGame->unloadLevel();
    m_poHookGame.reset();
    gDebugKeys = CGameDebugKeys();
    for (SController& controller : gController) controller.clear();
    gGameViewCount = m_nViews;
    gProcessPhysics = m_bPhysics;
    setMenuControlMode(m_nMenuControlMode);
    // The hook game is gone, so the global has to name the base fixture's game again before
    // PathTest takes that down.
    gGameBase = m_poGame.get();
    PathTest::TearDown();
  }
  CHookRecordingGame& game() { return *m_poHookGame; }
  std::unique_ptr<CHookRecordingGame> m_poHookGame;
  CActor* m_poHero = nullptr;
  CGameView m_oView;
  int m_nViews = 0;
  bool m_bPhysics = true;
  int m_nMenuControlMode = 0;
};

// A controller that counts the debug drawings it is asked for.
class CDrawCountingController : public CAiControllerBase {
 public:
  void addDebugToDisplayList() override { ++m_nDrawn; }
  int m_nDrawn = 0;
};

TEST_F(GameDebugHooksTest, TheAIDebugDrawsEachControllerOnlyWhileAnAIFlagIsOn) {
  CCharacter* led = new CCharacter;
  led->setName("Led");
  CCharacter* plain = new CCharacter;
  plain->setName("Plain");
  CDrawCountingController controller;
  // The controller lives on the stack while the character stays in the game until TearDown, so it
  // is detached again at the end of the test.
  led->setAiController(&controller);
  game().addActorToList(led);
  game().addActorToList(plain);
  // The set's list as a level's frame builds it, without filing the two in a set.
  game().m_nSetActorCount = 0;
  for (CActor* actor : {static_cast<CActor*>(led), static_cast<CActor*>(plain)})
    game().m_apSetActors[game().m_nSetActorCount++] = actor;
  // Picks the characters out of the set's actors, so it has to run after the set list is filled.
  game().buildCharacterList();
  ASSERT_EQ(game().getCharacterCount(), 2);
  const struct {
    int nFlags;
    int nDrawn;
  } cases[] = {
      {0, 0},
      {CGameDebugKeys::kDebugFlagCharacter, 0},
      {CGameDebugKeys::kDebugFlagAIGoals, 1},
      {CGameDebugKeys::kDebugFlagAICombat, 1},
      {CGameDebugKeys::kDebugFlagAINavigation, 1},
  };
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  // The character flag is a debug flag too but not one of the AI flags, so it draws nothing. Each
  // AI flag alone is enough, and the count of 1 comes from the one character with a controller.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nFlags);
    controller.m_nDrawn = 0;
    game().m_nDebugDisplayFlags = c.nFlags;
    game().addCharacterAIDebugToDisplayList(*list);
    EXPECT_EQ(controller.m_nDrawn, c.nDrawn) << "the character without a controller is passed over";
  }
  game().m_nDebugDisplayFlags = 0;
  led->setAiController(nullptr);
}

TEST_F(GameDebugHooksTest, TheFrameCallsTheDebugHooksInItsOrderPausedAndRunning) {
  struct SCase {
    bool bPaused, bSlew;
    std::vector<std::string> vecHooks;
  };
  // Slew mode pauses the game and a paused frame does not simulate: the free camera then
  // steps with the keys; when the game runs under it, the simulation steps it.
  const SCase cases[] = {
      {false, false, {"keys", "cheats", "actors", "end"}},
      {false, true, {"keys", "cheats", "slew", "actors", "end"}},
      {true, false, {"keys"}},
      {true, true, {"keys", "slew"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "paused " << c.bPaused << ", slew " << c.bSlew);
    game().m_vecHooks.clear();
    game().setPaused(c.bPaused);
    // Set directly, since toggleSlewMode() would pause the game as well and spoil the case that
    // runs with slew mode on.
    game().m_bSlewMode = c.bSlew;
    game().frame();
    EXPECT_EQ(game().m_vecHooks, c.vecHooks);
  }
  // Slew mode is off again before TearDown unloads the level.
  game().m_bSlewMode = false;
}

TEST_F(GameDebugHooksTest, TheFreeCameraFliesWhileTheGamePausesAndLeavesWithItsMessage) {
  game().m_bDebugKeys = true;
  game().m_bRealSlew = true;
  // Switched on first, so the check after the toggle sees them go off and not merely find them
  // off.
  game().setLogicalControlsEnabled(true);
  gDebugKeys.toggleSlewMode(m_poHero);
  ASSERT_TRUE(game().m_bSlewMode);
  ASSERT_TRUE(game().bGamePaused());
  for (bool bEnabled : game().m_abLogicalControlEnabled) EXPECT_FALSE(bEnabled) << "the game's controls go off";

  // The driver holds D-pad up (pitch up) and C (rise) for three paused frames.
  m_oView.m_vPosition = CVector(0, 10, 0);
  m_oView.m_oAngles = kZeroEulerAngles;
  gController[0].m_nButtons[kButtonDPadUp] = 1;
  gController[0].m_nButtons[kButtonC] = 1;
  // Each paused frame steps the camera once, through the keys, by 0.1 seconds of real time.
  // Pitching up lowers the angle by 1.5 a second, to -0.45, and rising at 30 a second takes the
  // height from 10 to 19.
  for (int i = 0; i < 3; ++i) game().frame();
  EXPECT_NEAR(m_oView.m_oAngles.pitch, -3 * 1.5f * 0.1f, 1e-5f);
  EXPECT_NEAR(m_oView.m_vPosition.y, 10.0f + 3 * 30.0f * 0.1f, 1e-3f);
  EXPECT_TRUE(game().bGamePaused());
  // D-pad and C moved the camera alone; the hero keeps its place.
  expectNear(m_poHero->getWorldPosition(), CVector(0, 5, 0));

  // A leaves: the game runs again with its controls, and says so in message slot 0.
  gController[0].m_nButtons[kButtonDPadUp] = gController[0].m_nButtons[kButtonC] = 0;
  gController[0].m_nButtonLatch[kButtonA] = 1;
  game().frame();
  EXPECT_FALSE(game().m_bSlewMode);
  EXPECT_FALSE(game().bGamePaused());
  for (bool bEnabled : game().m_abLogicalControlEnabled) EXPECT_TRUE(bEnabled);
  EXPECT_STREQ(game().m_aoMessage[0].m_szText, "Slew mode disabled");
  // The message has 18 characters: at 20 a second plus one second it stays for 1.9 seconds. The
  // frame has no game time, so the whole of it is still left.
  EXPECT_FLOAT_EQ(game().m_aoMessage[0].m_fTimeLeft, 18.0f / 20.0f + 1.0f) << "the automatic time";
}

}  // namespace
