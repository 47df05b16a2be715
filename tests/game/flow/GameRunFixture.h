// The whole game run on the sample disc in the test process: start-up, the plain run of the
// sample level (its command file left alone) for the frames the test asks, shut-down.
#pragma once

#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"
#include "tests/sdk/nand/TempFlash.h"

#include <gtest/gtest.h>

#include <string>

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
    // Each run is a new player's: what an earlier test in this process collected, unlocked,
    // bought or chose (relics, upgrades, the options) lives on in the active slot otherwise.
    gActiveSlot.reset(true);
    gPersistentData = &gActiveSlot.m_oPersistentData;
  }
  // The run's save system writes its file here, not into the user's memory.
  CTempFlash m_oFlash;
  void TearDown() override {
    OSHostSetOption("frames", "60");
    OSHostSetOption("padscript", "");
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
