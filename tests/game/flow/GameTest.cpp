// The game object's least life: start-up, a bounded run of presented frames, shut-down.
#include "game/flow/Game.h"

#include "core/Heap.h"
#include "framework/cinematics/Cinemat.h"
#include "framework/cinematics/CinematEventBase.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/SaveFile.h"
#include "game/ui/menus/MenuWrapper.h"
#include "kits/sound/SoundKitHost.h"
#include "physics/Sweep.h"
#include "platform/FatalScreen.h"
#include "platform/input/ControllerReader.h"
#include "render/BackEndTable.h"
#include "script/OstrelVirtualMachine.h"
#include "render/Mini3D.h"
#include "sdk/dvd/DVDHost.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"
#include "platform/storage/StorageDevice.h"
#include "tools/GameSaveWriter.h"
#include "tests/game/flow/GameRunFixture.h"

#include "anim/SkeletalAnimationFileCache.h"
#include "effects/Lumivex.h"
#include "framework/EditorTools.h"
#include "game/actors/Actor.h"
#include "game/flow/GameView.h"
#include "render/DisplayList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {


// The sample level's rooms stream their geometry: when the level goes, the set's streaming
// reset presents three more frames, so that nothing still draws what it frees.
const int kLevelUnloadFrames = 3;

TEST_F(CGameRunTest, ABoundedRunPresentsItsFramesAndEnds) {
  OSHostSetOption("frames", "5");
  const int nFrames = gFrameNumber;
  const int nReads = PADHostReads();

  std::string output = runGame();

  EXPECT_EQ(gFrameNumber, nFrames + 5 + kLevelUnloadFrames);
  // One read at start-up, then one per presented frame.
  EXPECT_EQ(PADHostReads(), nReads + 1 + 5 + kLevelUnloadFrames);
  EXPECT_NE(output.find("Presented 5 frames, 5 controller polls\n"), std::string::npos) << output;
  // The level's actors and the hero's eight melee weapons.
  EXPECT_NE(output.find("Loaded level sample.lvl: 39 actors, 1 groups, 1 cinematics, 1 sections, 1 packages\n"),
            std::string::npos)
      << output;
  EXPECT_NE(gQuitFlag, 0);
  EXPECT_EQ(APImode, 0) << "shut-down stops the back end";
  EXPECT_EQ(countBackEndEntries(), 0);
  EXPECT_EQ(wpadHeapPtr, nullptr) << "the controllers are shut down";
  EXPECT_TRUE(gSweepObjects->m_oHeap.isInitialized()) << "start-up gave the broadphase its scratch heap";
}

// Level scripts join physics objects through the joint description: start-up registers it
// with its enumeration, so scripts see both while the game runs.
TEST_F(CGameRunTest, ScriptsSeeTheJointDescriptionWhileTheGameRuns) {
  OSHostSetOption("frames", "1");
  static int s_nSizeSeen, s_nHingeSeen;
  s_nSizeSeen = s_nHingeSeen = -1;
  CMini3D::toggleCallback = [] {
    const OstrelExport* size = OstrelVirtualMachine::findExport("sizeof(SJointData)");
    const OstrelExport* hinge = OstrelVirtualMachine::findExport("EPhysicsJointType ePhysicsJointHinge");
    s_nSizeSeen = size ? size->value : 0;
    s_nHingeSeen = hinge ? hinge->value : 0;
  };
  runGame();
  EXPECT_EQ(s_nSizeSeen, 48);
  EXPECT_EQ(s_nHingeSeen, 3);
}

int s_nCallbacks = 0;
void quitOnThirdFrame() {
  if (++s_nCallbacks == 3) gQuitFlag = 1;
}

// The sample level's gate trigger holds the keeper from the first frame: its script shows
// the message in the first slot for four seconds.
TEST_F(CGameRunTest, TheSampleGateTriggerShowsItsMessageWhenTheKeeperEnters) {
  OSHostSetOption("frames", "8");
  static float s_fShown;
  s_fShown = 0.0f;
  CMini3D::toggleCallback = [] {
    const SGameMessage& message = gGame.m_aoMessage[0];
    if (std::string(message.m_szText) == "Keeper entered the gate" && message.m_fTimeLeft > s_fShown)
      s_fShown = message.m_fTimeLeft;
  };
  const std::string output = runGame();
  EXPECT_GT(s_fShown, 3.5f) << output;
  EXPECT_LE(s_fShown, 4.0f);
}

// A damaged save file at start-up shows the damaged-file box over the first frames, before
// any level has cached the fonts and the boxes' icons it draws with.
TEST_F(CGameRunTest, TheDamagedSaveFilesBoxDrawsBeforeAnyLevel) {
  const Bytes image = writeGameSaveFile(std::vector<SGameSaveSlot>(3));
  SConsoleFileInfo info;
  std::memset(&info, 0, sizeof info);
  std::snprintf(info.m_szFileName, sizeof info.m_szFileName, "%s", getSaveGameFileName());
  info.m_nSize = static_cast<int>(image.size());
  SConsoleFileIcon icon;
  std::memset(icon.m_abData, 0, sizeof icon.m_abData);
  ASSERT_EQ(createStorageDeviceFileBegin(0, info, icon, image.data()), 0);
  // Damaged where the flash keeps the file's own record, as a worn flash would.
  std::vector<uint8_t> stored = m_oFlash.read(getSaveGameFileName());
  ASSERT_GT(stored.size(), 2100u);
  for (size_t i = 2000; i < 2100; ++i) stored[i] ^= 0x5A;
  m_oFlash.write(getSaveGameFileName(), stored);
  // The disc's own automation: the title's menus first, no level for nine seconds.
  OSHostSetOption("autorun", nullptr);
  OSHostSetOption("frames", "40");
  static bool s_bBoxShown;
  s_bBoxShown = false;
  CMini3D::toggleCallback = [] {
    const CGameDialogBox* box = gDialogSystem.m_pActiveBox;
    s_bBoxShown = s_bBoxShown || (box != nullptr && box->m_eState == CGameDialogBox::eStateActive);
  };
  const std::string output = runGame();
  EXPECT_TRUE(s_bBoxShown) << output;
  // The title level is the only level loaded meanwhile.
  EXPECT_EQ(output.find("Loaded level"), output.find("Loaded level FrontEnd.lvl")) << output;
}

// The actor shadows' projection takes its depth falloff from the view's texture, which the
// engine view caches: the game view caches nothing of its own, so without the engine view's
// step the falloff is missing from every level's frames and the shadow reaches surfaces
// above the caster's head.
TEST_F(CGameRunTest, ALevelsFramesHaveTheActorShadowsDepthFalloffCached) {
  OSHostSetOption("frames", "2");
  static bool s_bCached;
  s_bCached = false;
  CMini3D::toggleCallback = [] {
    s_bCached = s_bCached || CMini3D::isTextureInCache(&CBaseView::shadowFalloffTexture);
  };
  const std::string output = runGame();
  EXPECT_TRUE(s_bCached) << output;
}

TEST_F(CGameRunTest, ARunEndsWhenTheGameIsToldToQuit) {
  OSHostSetOption("frames", "50");
  s_nCallbacks = 0;
  CMini3D::toggleCallback = quitOnThirdFrame;
  const int nFrames = gFrameNumber;

  std::string output = runGame();

  EXPECT_EQ(gFrameNumber, nFrames + 3 + kLevelUnloadFrames) << "the frame that was ending is still presented";
  EXPECT_NE(output.find("Presented 3 frames"), std::string::npos) << output;
}

TEST_F(CGameRunTest, NoFramesAskedForPresentsNone) {
  OSHostSetOption("frames", "0");
  const int nFrames = gFrameNumber;
  std::string output = runGame();
  EXPECT_EQ(gFrameNumber, nFrames + kLevelUnloadFrames);
  EXPECT_NE(output.find("Presented 0 frames, 0 controller polls"), std::string::npos) << output;
}

// With the HOME-button menu left open (the script presses HOME once, then nothing), the
// run still ends at its limit: the menu's frames count and it leaves when the run is over.
TEST_F(CGameRunTest, TheFrameLimitHoldsWithTheHomeMenuOpen) {
  char path[] = "/tmp/homescriptXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "home\n", 5), 5);
  close(fd);
  OSHostSetOption("padscript", path);
  OSHostSetOption("frames", "30");
  OSHostUseManualClock(0);

  std::string output = runGame();
  unlink(path);

  EXPECT_NE(output.find("Frame limit reached in the HOME menu"), std::string::npos) << output;
  EXPECT_NE(output.find("Presented 30 frames"), std::string::npos) << output;
}

// In the arena the hero's camera falls back on the first combat page; C held for a second
// and a third brings the aimed throw's page in over it. The camera stays behind him at its
// distance as the page fades in, never passing into his body on the way.
TEST_F(CGameRunTest, TheAimedThrowsViewFadesInWithTheCameraBehindTheHero) {
  const std::string pad = std::string(GAME_BINARY_DIR) + "/aimed-throw-arena.pad";
  std::ofstream(pad) << "rest *30\nc pointer=0,0.5 *40\nrest *40\n";
  OSHostSetOption("level", "Level2.lvl");
  OSHostSetOption("padscript", pad.c_str());
  OSHostSetOption("frames", "110");
  OSHostUseManualClock(0);
  const std::string output = runGame();
  OSHostSetOption("level", nullptr);
  float nearest = -1.0f;
  int inside = -1;
  const size_t at = output.find("Camera main nearest the hero's capsule ");
  ASSERT_NE(at, std::string::npos) << output;
  ASSERT_EQ(std::sscanf(output.c_str() + at, "Camera main nearest the hero's capsule %f, in his body in %d frames",
                        &nearest, &inside),
            2);
  EXPECT_EQ(inside, 0);
  EXPECT_GT(nearest, 20.0f) << "the standard camera stands about 24 feet from him";
}

// A long run keeps nothing per frame: what the heaps hold after a few thousand frames is
// what they held early on (a stand-in's record of calls once grew by a block a frame).
int s_nToggles = 0;
uint32_t s_anUsedBlocks[2][2];
void sampleHeaps() {
  ++s_nToggles;
  int sample = s_nToggles == 200 ? 0 : (s_nToggles == 3000 ? 1 : -1);
  if (sample < 0) return;
  // The sound kit's thread allocates too: sampled while it rests.
  AkHostWaitIdle();
  s_anUsedBlocks[sample][0] = gOurHeap.m_nUsedBlocks;
  s_anUsedBlocks[sample][1] = gOurMem2Heap.m_nUsedBlocks;
}

TEST_F(CGameRunTest, ThousandsOfFramesKeepTheHeapsAtTheirLevel) {
  OSHostSetOption("frames", "3000");
  OSHostUseManualClock(0);
  s_nToggles = 0;
  CMini3D::toggleCallback = sampleHeaps;

  std::string output = runGame();

  ASSERT_EQ(s_nToggles, 3000 + kLevelUnloadFrames) << output;
  for (int bank = 0; bank < 2; ++bank) {
    EXPECT_LE(s_anUsedBlocks[1][bank], s_anUsedBlocks[0][bank] + 8)
        << "bank " << bank + 1 << ": " << s_anUsedBlocks[0][bank] << " blocks at frame 200, "
        << s_anUsedBlocks[1][bank] << " at frame 3000";
  }
}

}  // namespace

namespace {

// Level requests raised while the sample level runs: what the level loop does with them.
struct SLevelRequestRun {
  int nFrames = 0;
  int nActorsBefore = -1;
  // The level loaded when the request is raised and three frames later (by name: its
  // actors spawn more of their own in their first frames, at a pace the load sets).
  std::string levelBefore, levelAfter;
  bool bMenusAfter = false;
  int nScreenAfter = 0;
  void (*raise)() = nullptr;
};
SLevelRequestRun* s_poLevelRequestRun = nullptr;

void followLevelRequest() {
  SLevelRequestRun& run = *s_poLevelRequestRun;
  ++run.nFrames;
  if (run.nFrames == 3) {
    run.nActorsBefore = gGame.getActorCount();
    run.levelBefore = gGame.getLevelName();
    run.raise();
  }
  if (run.nFrames == 6) {
    run.levelAfter = gGame.getLevelName();
    run.bMenusAfter = gMenuController->isMenuActive();
  }
}

TEST_F(CGameRunTest, AQuitWithNoNextLevelReturnsToTheTitleAndARestartKeepsTheLevel) {
  struct SCase {
    const char* label;
    void (*raise)();
    bool bLevelKept, bMenus;
    int nLoads;
  };
  const SCase cases[] = {
      {"quit, no next level", [] { gLevelToLoad[0] = '\0'; gGame.m_bQuitLevelRequested = true; }, false, true, 1},
      {"restart in place", [] { gGame.m_bRestartLevelRequested = true; }, true, false, 1},
      // (The loading screen is still leaving then.)
      {"quit to the next level", [] { gGame.m_bQuitLevelRequested = true; }, true, true, 2},
  };
  for (const SCase& c : cases) {
    gQuitFlag = 0;
    PADHostReset();
    OSHostSetOption("frames", "8");
    OSHostUseManualClock(0);
    SLevelRequestRun run;
    run.raise = c.raise;
    s_poLevelRequestRun = &run;
    CMini3D::toggleCallback = followLevelRequest;
    const std::string output = runGame();
    CMini3D::toggleCallback = nullptr;
    s_poLevelRequestRun = nullptr;
    EXPECT_GT(run.nActorsBefore, 0) << c.label;
    EXPECT_EQ(run.levelAfter == run.levelBefore, c.bLevelKept)
        << c.label << ": " << run.levelBefore << " then " << run.levelAfter << "\n" << output;
    if (!c.bLevelKept) {
      EXPECT_TRUE(run.bMenusAfter) << c.label << ": the title's menus";
      EXPECT_NE(output.find("Loaded level FrontEnd.lvl: 7 actors"), std::string::npos)
          << c.label << ": the title level under them\n" << output;
    } else {
      EXPECT_EQ(output.find("Loaded level FrontEnd.lvl"), std::string::npos) << c.label << "\n" << output;
    }
    if (!c.bMenus) {
      EXPECT_FALSE(run.bMenusAfter) << c.label;
    }
    EXPECT_EQ(countOf(output, "Loaded level sample.lvl"), c.nLoads) << c.label << "\n" << output;
    EXPECT_FALSE(gGame.m_bRestartLevelRequested);
    EXPECT_FALSE(gGame.m_bQuitLevelRequested);
  }
  EXPECT_EQ(gGame.m_nFrontEndScreenOnReturn, -1) << "the title took the after-action review screen";
}

// A cut scene starts its events in the order it lists them, so the sample level's scenes
// list theirs by start time: each then starts at its own time.
TEST_F(CGameRunTest, TheSampleLevelsCutScenesListTheirEventsByStartTime) {
  OSHostSetOption("frames", "1");
  static int s_nEventsSeen;
  static int s_nOutOfOrder;
  s_nEventsSeen = s_nOutOfOrder = 0;
  CMini3D::toggleCallback = [] {
    for (int c = 0; c < gGameBase->getCinematCount(); ++c) {
      const CCinemat* cinemat = gGameBase->getCinemat(c);
      for (int i = 0; i < cinemat->getEventCount(); ++i, ++s_nEventsSeen)
        if (i > 0 && cinemat->getEvent(i)->startTime < cinemat->getEvent(i - 1)->startTime) ++s_nOutOfOrder;
    }
  };
  runGame();
  EXPECT_GE(s_nEventsSeen, 7);
  EXPECT_EQ(s_nOutOfOrder, 0);
}

// What a level caches belongs to it: after the sample level, the first level holds only
// its own effects, as many as when it is loaded first, and the hero's animations and the
// attack history are the level's own.
TEST_F(CGameRunTest, ALevelChangeLeavesOnlyTheNewLevelsOwnAssetsAndHistory) {
  const char* const rally = "characters\\pcs\\zarn_tights\\rally_troops.ani";
  const char* const idle = "characters\\pcs\\zarn_tights\\idle_UI.ani";
  // Found out while the output is captured, judged once it is back.
  struct SSeen {
    bool bLoaded[3] = {false, false, false};
    int nEffects[3] = {0, 0, 0};
    bool bRallyFirst = false, bRallyAfterSample = true, bIdleInSample = false;
    bool bHistoryKept = false, bHistoryFresh = false;
  } seen;
  testing::internal::CaptureStdout();
  if (gGame.init()) {
    std::unique_ptr<CActor> stray(new CActor);
    const char* const levels[3] = {"Level1.lvl", "sample.lvl", "Level1.lvl"};
    for (int i = 0; i < 3; ++i) {
      // As the level loop loads them: by the name in gLevelToLoad.
      snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", levels[i]);
      seen.bLoaded[i] = gGame.loadAndReadyLevel(gLevelToLoad);
      seen.nEffects[i] = gLumivex.getCachedEffectCount();
      if (i == 0) {
        seen.bRallyFirst = CSkeletalAnimationFileCache::findByName(rally) != nullptr;
        gGame.actorDamagedByAttack(stray.get(), 77);
        seen.bHistoryKept = !gGame.actorDamagedByAttack(stray.get(), 77);
      } else if (i == 1) {
        seen.bRallyAfterSample = CSkeletalAnimationFileCache::findByName(rally) != nullptr;
        seen.bIdleInSample = CSkeletalAnimationFileCache::findByName(idle) != nullptr;
        seen.bHistoryFresh = gGame.actorDamagedByAttack(stray.get(), 77);
      }
    }
    stray.reset();
  }
  gGame.kill();
  const std::string output = testing::internal::GetCapturedStdout();
  for (bool bLoaded : seen.bLoaded) ASSERT_TRUE(bLoaded) << output;
  EXPECT_GT(seen.nEffects[1], seen.nEffects[0]) << output;
  EXPECT_EQ(seen.nEffects[2], seen.nEffects[0]) << output;
  EXPECT_EQ(gLumivex.getCachedEffectCount(), 0) << "nothing is left cached once the game ends";
  EXPECT_TRUE(seen.bRallyFirst) << "the first level's hero animation";
  EXPECT_FALSE(seen.bRallyAfterSample) << "swept with the first level";
  EXPECT_TRUE(seen.bIdleInSample) << "another level's hero animation";
  EXPECT_TRUE(seen.bHistoryKept);
  EXPECT_TRUE(seen.bHistoryFresh) << "the attack history starts again with each level";
}

// A move of the hero's skeleton that cannot play: a landing clip whose frame count its keys
// cannot reach (the file is dropped), or a skeleton node whose name an inverted byte matches
// to no tree (what hangs below it is never cached). The hero would stall in that move, so
// the level is refused naming the file, where it used to play on with status 0.
TEST_F(CGameRunTest, ALevelWhoseHeroCannotPlayAMoveIsRefusedNamingTheFile) {
  namespace fs = std::filesystem;
  struct SCase {
    const char* szWhat;
    const char* szFile;
    void (*spoil)(std::fstream& file);
    const char* szReason;
    const char* szNamed;
  } cases[] = {
      {"a clip's frame count", "animations/characters/Harvik/jump_land_01.ani",
       [](std::fstream& clip) {
         const uint32_t frames = 0x7fc00000u;
         clip.seekp(8);
         clip.write(reinterpret_cast<const char*>(&frames), sizeof frames);
       },
       "Hero 'Hero' cannot play a move: Skeleton characters\\Harvik\\harvik.skl cannot play its animation file "
       "'characters\\Harvik\\jump_land_01.ani': ",
       "(in animations\\characters\\Harvik\\jump_land_01.ani)"},
      {"a byte of a tree's name", "skeletal/characters/Harvik/harvik.skb",
       [](std::fstream& skeleton) {
         const std::string bytes((std::istreambuf_iterator<char>(skeleton)), std::istreambuf_iterator<char>());
         const size_t at = bytes.find("atk_shieldcatch");
         ASSERT_NE(at, std::string::npos);
         skeleton.clear();
         skeleton.seekp(static_cast<std::streamoff>(at + 3));
         skeleton.put(static_cast<char>(bytes[at + 3] ^ 0xFF));
       },
       "Hero 'Hero' cannot play a move: Skeleton characters\\Harvik\\harvik.skl cannot play its node "
       "'atk_shieldcatch' of tree ",
       "(in skeletal\\characters\\Harvik\\harvik.skb)"},
  };
  const fs::path disc = fs::path(levelCheckRunFolder("hero-move")) / "disc";
  for (const SCase& c : cases) {
    std::error_code ignored;
    fs::remove_all(disc, ignored);
    fs::create_directories(disc.parent_path());
    fs::copy(fs::path(GAME_BINARY_DIR) / "disc", disc, fs::copy_options::recursive);
    {
      std::fstream file(disc / c.szFile, std::ios::in | std::ios::out | std::ios::binary);
      ASSERT_TRUE(file.is_open()) << c.szWhat;
      c.spoil(file);
    }
    const std::string previousRoot = DVDHostGetRoot();
    DVDHostSetRoot(disc.string().c_str());
    bool bLoaded = true;
    DynamicString failure;
    testing::internal::CaptureStdout();
    if (gGame.init()) {
      snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", "TraversalYard.lvl");
      bLoaded = gGame.loadAndReadyLevel(gLevelToLoad, false, false, &failure);
    }
    gGame.kill();
    const std::string output = testing::internal::GetCapturedStdout();
    DVDHostSetRoot(previousRoot.c_str());
    fs::remove_all(disc, ignored);
    const std::string reason = static_cast<const char*>(failure);
    EXPECT_FALSE(bLoaded) << c.szWhat << ": " << output;
    EXPECT_NE(reason.find(c.szReason), std::string::npos) << c.szWhat << ": " << reason;
    EXPECT_NE(reason.find(c.szNamed), std::string::npos) << c.szWhat << ": " << reason;
  }
}

// The game view's debug drawing on the sample level: the physics world's shapes only while
// the physics bit of the debug-draw word is set; the other bits leave them out.
TEST_F(CGameRunTest, TheDebugDrawWordChoosesThePhysicsDrawing) {
  struct SCase {
    int nFlags;
    bool bPhysics;
  };
  const SCase cases[] = {{0, false}, {0x1c, false}, {0x8000, true}, {0x2040, false}};
  const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
  struct SSeen {
    bool bLoaded = false;
    int nNodes[4] = {};
  } seen;
  testing::internal::CaptureStdout();
  if (gGame.init()) {
    snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", "sample.lvl");
    seen.bLoaded = gGame.loadAndReadyLevel(gLevelToLoad);
    std::unique_ptr<CDisplayList> list(new CDisplayList);
    std::unique_ptr<CGameView> view(new CGameView);
    for (int i = 0; seen.bLoaded && i < count; ++i) {
      gGame.m_nDebugDisplayFlags = cases[i].nFlags;
      gEd.clearQueuedRenderCalls();
      list->reset();
      view->addDebugToDisplayList(*list);
      seen.nNodes[i] = list->m_nNodeCount;
    }
    gGame.m_nDebugDisplayFlags = 0;
    gEd.clearQueuedRenderCalls();
  }
  gGame.kill();
  const std::string output = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(seen.bLoaded) << output;
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(seen.nNodes[i] > seen.nNodes[0], cases[i].bPhysics) << "flags " << cases[i].nFlags;
}

// The clock at each frame the loading thread drew, then when the level was ready.
std::vector<OSTime> s_aLoadingFrameTimes;

// On the manual clock the loading thread draws while the level is prepared, in the disc's
// reads, on the same ticks of the clock every run, and the level is ready on the same tick:
// what a player sees while a level loads does not depend on the machine. The process's
// first load also does its one-time work and takes longer, so the second and third loads
// are compared.
TEST_F(CGameRunTest, OnTheManualClockTheLoadingScreenDrawsOnTheSameTicksEveryRun) {
  std::vector<OSTime> first;
  for (int run = 0; run < 3; ++run) {
    OSHostUseManualClock(0);
    DVDHostSetReadRate(1000000);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(gGame.init());
    s_aLoadingFrameTimes.clear();
    CMini3D::toggleCallback = [] {
      if (gWiiLoadingThread == OSGetCurrentThread()) s_aLoadingFrameTimes.push_back(OSGetTime());
    };
    EXPECT_TRUE(gGame.loadAndReadyLevel("FrontEnd.lvl", false, true));
    CMini3D::toggleCallback = nullptr;
    s_aLoadingFrameTimes.push_back(OSGetTime());
    gMenuController->exitMenuSystem();
    gGame.kill();
    testing::internal::GetCapturedStdout();
    DVDHostSetReadRate(0);
    if (run == 1) first = s_aLoadingFrameTimes;
  }
  EXPECT_GE(first.size(), 4u) << "the loading screen drew " << first.size() - 1 << " frames";
  EXPECT_EQ(s_aLoadingFrameTimes, first);
}

TEST_F(CGameRunTest, TheLoadingThreadStartsAndEndsByItsHandshake) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(gGame.init());
  gGame.loadThreadStart();
  EXPECT_TRUE(gGame.bLoadThreadActive());
  EXPECT_NE(loadThread, nullptr);
  gGame.LoadThreadKill();
  EXPECT_FALSE(gGame.bLoadThreadActive());
  EXPECT_EQ(loadThread, nullptr);
  EXPECT_FALSE(CMini3D::threadSafeMode) << "the device leaves its thread-safe mode";
  gGame.LoadThreadKill();  // harmless when no thread runs
  gMenuController->exitMenuSystem();
  gGame.kill();
  testing::internal::GetCapturedStdout();
}

}  // namespace
