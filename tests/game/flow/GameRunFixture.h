// The whole game run on the sample disc in the test process: start-up, the plain run of the
// sample level (its command file left alone) for the frames the test asks, shut-down; or a
// level played as its check in the suite plays it.
#pragma once

#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "game/weapons/ProjectileBase.h"
#include "render/Mini3D.h"
#include "sdk/dvd/DVDHost.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"
#include "sdk/vi/VI.h"
#include "tests/TestPaths.h"
#include "tests/sdk/nand/TempFlash.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

// How many times the part stands in the text (a run's output).
inline int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class CGameRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PADHostReset();
    gQuitFlag = 0;
    // Other suites' stand-in game objects point gGameBase elsewhere and clear it when they
    // go; the game's own object is the one the program has.
    gGameBase = &gGame;
    // The plain run: the sample disc's command file is replayed by its own test.
    OSHostSetOption("autorun", "0");
    // Every run draws the same random numbers (main seeds them from the clock), so what the
    // level scatters at random, such as its fog, is the same in every picture.
    gRandomNumber = 1;
    // Shots and beams are named by a count that runs for the life of the process: each run
    // starts it as a new process does.
    CProjectile_Base::kSpawnID = 0;
    // Each run is a new player's: what an earlier test in this process collected, unlocked,
    // bought or chose (relics, upgrades, the options) lives on in the active slot otherwise.
    gActiveSlot.reset(true);
    gPersistentData = &gActiveSlot.m_oPersistentData;
  }
  // The run's save system writes its file here, not into the user's memory.
  CTempFlash m_oFlash;
  void TearDown() override {
    OSHostSetOption("frames", "60");
    OSHostSetOption("padscript", nullptr);
    OSHostSetOption("autorun", nullptr);
    OSHostSetClock(nullptr);
    CMini3D::toggleCallback = nullptr;
    gQuitFlag = 0;
    // The run leaves the last level it loaded named as the next one.
    gLevelToLoad[0] = 0;
    PADHostReset();
  }

  // Runs the game whole and returns what it wrote to standard output; pfnRegister registers
  // the run's own classes once the game's are (null: none).
  std::string runGame(void (*pfnRegister)() = nullptr) {
    testing::internal::CaptureStdout();
    if (gGame.init()) {
      if (pfnRegister) pfnRegister();
      gGame.run();
    }
    gGame.kill();
    std::string output = testing::internal::GetCapturedStdout();
    expectEachClassNameOnce();
    return output;
  }

  // Plays a level as its check in the suite plays it (cmake/CheckBossLevel.cmake and the
  // others): the game starts on a copy of the disc whose command file loads the level (made
  // by the checks' own script), so the title level loads first and the level comes from the
  // command file, with the level's pad script, the frame limit and an empty flash memory, on
  // the manual clock from 0 with the random seed the game's own start-up draws there. The
  // arena's check (cmake/CheckArena.cmake) instead starts the game on the disc itself with the
  // level named on its command line and the command file off, and so does this run for it.
  // Returns what the run wrote to standard output; the picture tests that play a level this
  // way show the frames its check plays (LevelCheckRunTest compares the two runs' reports).
  std::string runLevelAsItsCheck(const char* szLevel, const char* szPad, int nFrames, void (*pfnRegister)() = nullptr) {
    const std::string folder = levelCheckRunFolder(szLevel);
    std::string disc = std::string(GAME_BINARY_DIR) + "/disc";
    if (levelCheckLoadsDirectly(szLevel)) {
      std::filesystem::create_directories(folder);
      OSHostSetOption("autorun", "0");
      OSHostSetOption("level", szLevel);
    } else {
      const std::string make = std::string("\"") + GAME_CMAKE_COMMAND + "\" -DDISC=\"" + disc + "\" -DOUTPUT=\"" +
                               folder + "\" -DLEVEL=" + szLevel + " -P \"" + GAME_SOURCE_DIR +
                               "/cmake/MakeLevelDisc.cmake\"";
      if (std::system(make.c_str()) != 0) {
        ADD_FAILURE() << "the level's disc could not be made: " << make;
        return std::string();
      }
      disc = folder + "/disc";
      OSHostSetOption("autorun", nullptr);
    }
    const std::string pad = disc + "/automation/" + szPad;
    const std::string previousRoot = DVDHostGetRoot();
    DVDHostSetRoot(disc.c_str());
    // The command file's log and recovery file go beside the disc, as the check's do: one
    // left in the plain output folder would start the command file where it stopped.
    OSHostSetOption("output", folder.c_str());
    OSHostSetOption("padscript", pad.c_str());
    OSHostSetOption("frames", std::to_string(nFrames).c_str());
    OSHostUseManualClock(0);
    VIInit();
    gRandomNumber = kGameStartSeedOnManualClock;
    std::string output = runGame(pfnRegister);
    OSHostSetOption("output", nullptr);
    OSHostSetOption("autorun", nullptr);
    OSHostSetOption("level", nullptr);
    DVDHostSetRoot(previousRoot.c_str());
    return output;
  }

  // Where this process plays a level as its check: a folder of the process's own below
  // level-check-runs/, since two test programs playing the same level at once (the game
  // suite's parts run side by side) would write over each other's disc copy, log and
  // pictures. The folders of test processes that have ended are removed on this process's
  // first use, so the last run of each stays to be looked at.
  static std::string levelCheckRunFolder(const char* szLevel) {
    namespace fs = std::filesystem;
    const fs::path runs = fs::path(GAME_BINARY_DIR) / "level-check-runs";
    static bool s_bPruned = false;
    if (!s_bPruned) {
      s_bPruned = true;
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(runs, error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        const bool bEnded = pid > 0 && *end == 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        // What another scheme left there (a folder named after its level) goes too.
        if (bEnded || *end != 0) fs::remove_all(entry.path(), error);
      }
    }
    return (runs / std::to_string(getpid()) / szLevel).string();
  }

  // The levels whose check names them on the game's command line rather than in a command file.
  static bool levelCheckLoadsDirectly(const char* szLevel) { return std::strcmp(szLevel, "Level2.lvl") == 0; }

  // The game's start-up seeds the random numbers from the clock once the screen is set up
  // (runOnHost); on the manual clock from 0 that set-up always takes as long, so every run
  // of the game draws this seed. A test process set its screen up long before.
  static constexpr uint32_t kGameStartSeedOnManualClock = 79411;

  // No two classes the run could make share a name: a test's stand-in that bears a game
  // class's name and outlived its test (tests/StandInClasses.h) would be made in the game
  // class's place by the runs after that test, or not, as the tests' order falls.
  static void expectEachClassNameOnce() {
    const CEntityClassTypeRegistry& registry = *gActorClassRegistry;
    for (int i = 0; i < registry.getCount(); ++i) {
      const CEntityClassType* type = registry.findByIndex(i);
      EXPECT_EQ(registry.findByClassName(type->getName()), type)
          << "a lookup of " << type->getName() << " finds another class of that name";
    }
  }
};
