// The game object's start-up and shut-down orders, and the program body's promise that a
// game that did not start is neither run nor shut down.
#include "game/flow/Game.h"
#include "framework/GlobalVarTable.h"

#include "game/ai/MeridaneAIManager.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> s_vecLifecycleSteps;
void recordLifecycleStep(const char* step) { s_vecLifecycleSteps.push_back(step); }

TEST(CGameLifecycleTest, StartUpAndShutDownRunInTheirOrder) {
  PADHostReset();
  gGameBase = &gGame;
  s_vecLifecycleSteps.clear();
  gGameLifecycleObserver = recordLifecycleStep;
  const bool bStarted = gGame.init();
  const std::vector<std::string> started = s_vecLifecycleSteps;
  // After start-up every logical control is enabled; players 0 and 1 use their own
  // ports, players 2 and 3 port 0.
  int enabled = 0;
  for (bool bEnabled : gGame.m_abLogicalControlEnabled) enabled += bEnabled;
  const int ports[4] = {gGame.getPlayerPhysicalControllerPort(0), gGame.getPlayerPhysicalControllerPort(1),
                        gGame.getPlayerPhysicalControllerPort(2), gGame.getPlayerPhysicalControllerPort(3)};
  const bool bLimited = gGame.m_bLimitFrameRate;
  // The AI brain manager holds the game's 44 conditions and names its 22 brains, and a
  // second start-up keeps the one it made.
  CMeridaneAIManager* const manager = gMeridaneAIManager;
  const int conditions = manager != nullptr ? manager->getConditionCount() : -1;
  const int brains = manager != nullptr ? manager->getMaxBrainDatas() : -1;
  // The debug tweaks include the AI brain manager's page.
  const bool bAIDebugTweaks = gGVars->findMember("AI Debug", "Display") != nullptr;
  s_vecLifecycleSteps.clear();
  gGame.kill();
  const std::vector<std::string> stopped = s_vecLifecycleSteps;
  gGameLifecycleObserver = nullptr;
  PADHostReset();

  ASSERT_TRUE(bStarted);
  const std::vector<std::string> expectedStart = {
      "defaultControls", "initLowLevelSystems", "initTexture",          "initMessage",
      "CGameBase::init", "initFonts",           "dialogBoxes",          "sound",                "initDebugInfo",   "CPortalSet::init",
      "COverlay::init",  "CMeridaneAIManager::init", "CLumivex::init",      "registration",         "loadIni",         "initLowLevelControls",
      "colorCurves",     "createSpecialTextures", "CScaleformGFx::init", "setupMenus"};
  EXPECT_EQ(started, expectedStart);
  const std::vector<std::string> expectedStop = {
      "unloadEverything", "dialogBoxes", "menus", "CLumivex::kill", "CPortalSet::kill", "COverlay::kill", "killFonts",
      "CGameBase::kill",  "sound", "colorCurves",    "killTexture",      "killLowLevelSystems", "killMessage"};
  EXPECT_EQ(stopped, expectedStop);
  EXPECT_EQ(enabled, CGame::kLogicalControlCount);
  EXPECT_EQ(ports[0], 0);
  EXPECT_EQ(ports[1], 1);
  EXPECT_EQ(ports[2], 0);
  EXPECT_EQ(ports[3], 0);
  EXPECT_TRUE(bLimited) << "start-up turns the frame-rate limit on";
  EXPECT_TRUE(bAIDebugTweaks);
  EXPECT_EQ(conditions, 44);
  EXPECT_EQ(brains, 22);
  EXPECT_EQ(gMeridaneAIManager, manager) << "the manager outlives a shut-down";
  ASSERT_TRUE(gGame.init());
  EXPECT_EQ(gMeridaneAIManager, manager) << "start-up makes the manager only once";
  gGame.kill();
}

// The tweak file is read into the pages registered by then; a page left out of a start-up keeps
// whatever an earlier run or test left in its variables, so a level plays otherwise after them.
const char* const kTweakPagesRead[][2] = {
    {"Harvik", "Health"},           {"Shield", "Throw_SpeedHarvik"}, {"Door", "Activate Range"},
    {"Glass", "Ring Count"},        {"LinePath", "RenderInEditorGame"}, {"FocusPlatform", "DetectionRadius"},
    {"MorthaneBomb", "ExplosionRadius"}, {"MountableActor", "FireRate"}, {"PowerBox", "Camera Shake - Duration"},
    {"UlbrekVexlerTV", "Lerp"},     {"Turret Laser", "Shot Initial Speed"}, {"Upgrade", "Shield_Disarm"}};
std::vector<std::string> s_vecTweaksMissingAtRead;
void recordTweaksMissingAtRead(const char* step) {
  if (std::string(step) != "initLowLevelControls") return;
  for (const auto& row : kTweakPagesRead)
    if (!gGVars->findMember(row[0], row[1])) s_vecTweaksMissingAtRead.push_back(std::string(row[0]) + "|" + row[1]);
}

TEST(CGameLifecycleTest, EveryStartUpReadsTheTweakFileIntoEveryClasssPage) {
  PADHostReset();
  gGameBase = &gGame;
  gGameLifecycleObserver = recordTweaksMissingAtRead;
  for (int run = 0; run < 2; ++run) {
    s_vecTweaksMissingAtRead.clear();
    const bool bStarted = gGame.init();
    gGame.kill();
    EXPECT_TRUE(bStarted);
    EXPECT_EQ(s_vecTweaksMissingAtRead, std::vector<std::string>()) << "start-up " << run + 1;
  }
  gGameLifecycleObserver = nullptr;
  PADHostReset();
}

// A game that records what the program body asks of it.
class CRecordedGame : public CGameBase {
 public:
  explicit CRecordedGame(bool bStarts) : m_bStarts(bStarts) {}
  bool init() override {
    m_vecCalls.push_back("init");
    return m_bStarts;
  }
  void run() override { m_vecCalls.push_back("run"); }
  void kill() override { m_vecCalls.push_back("kill"); }
  void simulate() override {}
  void gameLoop() override {}
  bool m_bStarts;
  std::vector<std::string> m_vecCalls;
};

CRecordedGame* s_poRegisteringGame = nullptr;
void vRecordRegistration() { s_poRegisteringGame->m_vecCalls.push_back("register"); }

// A program's own classes register between the game's start and its run (before any level
// loads), and not at all when the game does not start.
TEST(CGameLifecycleTest, AGameThatDoesNotStartIsNeitherRunNorShutDown) {
  struct SCase {
    bool bStarts;
    void (*pfnRegister)();
    std::vector<std::string> vecCalls;
    int nStatus;
  };
  const SCase cases[] = {{false, nullptr, {"init"}, 1},
                         {true, nullptr, {"init", "run", "kill"}, 0},
                         {false, vRecordRegistration, {"init"}, 1},
                         {true, vRecordRegistration, {"init", "register", "run", "kill"}, 0}};
  for (const SCase& c : cases) {
    CRecordedGame* game = new CRecordedGame(c.bStarts);
    s_poRegisteringGame = game;
    const int status = runGameProgram(*game, c.pfnRegister);
    EXPECT_EQ(game->m_vecCalls, c.vecCalls);
    EXPECT_EQ(status, c.nStatus);
    delete game;
  }
  gGameBase = &gGame;
}

}  // namespace
