/*
 * Drives the home menu frame by frame and checks which choice the remote's buttons lead to, what
 * the menu records of the calls it gets, and which calls out of order end the process. A fixture
 * test opens the menu with create, init and sound creation, then sends samples through frame(),
 * which pairs one HBMCalc with one HBMDraw. The menu, its record and a queued choice live outside
 * the fixture, so they are reset before and after each test.
 */
#include "sdk/hbm/HBM.h"
#include "sdk/hbm/HBMHost.h"
#include "sdk/hbm/TPL.h"
#include "sdk/pad/KPAD.h"
#include "sdk/pad/WPAD.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Exactly the smallest accepted size. RecordsWhatTheGameAsked later compares this address with the
// recorded one.
alignas(32) char s_workMemory[kHBMMinWorkMemory];
char s_soundBuffer[64];

class HBMTest : public ::testing::Test {
 protected:
  void SetUp() override { HBMHostReset(); }
  void TearDown() override { HBMHostReset(); }

  // Fields left unset stay zero or null through the memset. Language 3 is checked again in
  // RecordsWhatTheGameAsked, so change both together.
  static void open() {
    HBMDataInfo info;
    std::memset(&info, 0, sizeof info);
    info.workMemory = s_workMemory;
    info.workMemorySize = sizeof s_workMemory;
    info.language = 3;
    HBMCreate(&info);
    HBMInit();
    HBMCreateSound(nullptr, s_soundBuffer, sizeof s_soundBuffer);
  }

  // One menu frame with remote 0 holding the buttons (or giving nothing).
  static int32_t frame(uint32_t hold, bool bSample = true, int32_t err = kWPADErrNone) {
    KPADStatus sample;
    std::memset(&sample, 0, sizeof sample);
    sample.hold = hold;
    sample.err = err;
    HBMControllerData data;
    std::memset(&data, 0, sizeof data);
    // A null kpad means no sample at all, unlike a sample that carries an error; the other remotes
    // stay null from the memset.
    data.wiiCon[0].kpad = bSample ? &sample : nullptr;
    int32_t result = HBMCalc(&data);
    HBMDraw();
    return result;
  }
};

struct SRemoteCase {
  const char* szName;
  std::vector<uint32_t> frames;  // remote 0's buttons, one menu frame each
  int32_t nChoice;               // after the last frame
  int nChoiceFrame;              // the frame that chose, -1 for none
};

// A button counts only when it was up in the sample before: Home in both frames chooses nothing,
// while Home, 0, Home chooses at index 2. In the last case B is newly pressed at index 2, but the
// choice made at index 1 stays.
TEST_F(HBMTest, RemoteChoosesOnNewPressesOnly) {
  const SRemoteCase cases[] = {
      {"home held from before the menu opened", {kWPADButtonHome, kWPADButtonHome}, kHBMSelectNone, -1},
      {"home pressed again", {kWPADButtonHome, 0, kWPADButtonHome}, kHBMSelectBackToGame, 2},
      {"b closes", {0, kWPADButtonB}, kHBMSelectBackToGame, 1},
      {"one returns to the console", {0, 0, kWPADButtonOne}, kHBMSelectReturnToMenu, 2},
      {"two resets", {0, kWPADButtonTwo}, kHBMSelectReset, 1},
      {"other buttons choose nothing", {0, kWPADButtonA, kWPADButtonPlus | kWPADButtonUp}, kHBMSelectNone, -1},
      {"the first choice stands", {0, kWPADButtonTwo, kWPADButtonTwo | kWPADButtonB}, kHBMSelectReset, 1},
  };
  for (const SRemoteCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // SetUp runs once for the whole table, so each case has to clear the state itself.
    HBMHostReset();
    open();
    int chosenAt = -1;
    int32_t result = kHBMSelectNone;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      // Later frames overwrite the result, so the check after the loop also proves that a choice
      // keeps being returned once made.
      result = frame(c.frames[i]);
      if (result >= 0 && chosenAt < 0) chosenAt = static_cast<int>(i);
    }
    EXPECT_EQ(result, c.nChoice);
    EXPECT_EQ(HBMGetSelectBtnNum(), c.nChoice);
    EXPECT_EQ(chosenAt, c.nChoiceFrame);
    HBMDeleteSound();
    HBMDelete();
  }
}

TEST_F(HBMTest, FramesWithoutSamplesNeitherChooseNorForgetTheHeldButtons) {
  open();
  EXPECT_EQ(frame(kWPADButtonHome), kHBMSelectNone);
  EXPECT_EQ(frame(0, false), kHBMSelectNone);
  EXPECT_FALSE(HBMHostRecord().bLastController0);
  // This sample says no button is held. Were it believed despite its error, Home would count as
  // released and the next frame would choose.
  EXPECT_EQ(frame(0, true, kWPADErrTransfer), kHBMSelectNone);
  // Still held: the frames between changed nothing.
  EXPECT_EQ(frame(kWPADButtonHome), kHBMSelectNone);
  EXPECT_TRUE(HBMHostRecord().bLastController0);
  EXPECT_EQ(frame(0), kHBMSelectNone);
  EXPECT_EQ(frame(kWPADButtonHome), kHBMSelectBackToGame);
}

TEST_F(HBMTest, QueuedChoiceComesOnItsFrameWhateverTheRemoteDoes) {
  // The delay counts from zero: frames 0 and 1 give nothing, frame 2 gives the reset. B in frame 1
  // would otherwise have closed the menu.
  HBMHostQueueChoice(kHBMSelectReset, 2);
  open();
  EXPECT_EQ(frame(0), kHBMSelectNone);
  EXPECT_EQ(frame(kWPADButtonB), kHBMSelectNone);
  EXPECT_EQ(frame(0), kHBMSelectReset);
  HBMDeleteSound();
  HBMDelete();
  // Used once: the next menu listens to the remote again.
  open();
  // An empty frame comes first because buttons down in a menu's first frame count as already held.
  EXPECT_EQ(frame(0), kHBMSelectNone);
  EXPECT_EQ(frame(kWPADButtonB), kHBMSelectBackToGame);
}

TEST_F(HBMTest, RecordsWhatTheGameAsked) {
  char archive[32];
  open();
  HBMSetAdjustFlag(1);
  HBMUpdateSound();
  frame(0);
  HBMStartBlackOut();
  HBMHostSetReassigned(true);
  EXPECT_EQ(HBMIsReassignedControllers(), 1);
  // The archive's bytes are never filled in; only the call counts. The null bind after it leaves
  // nTPLBinds at 1.
  TPLBind(reinterpret_cast<TPLPalette*>(archive));
  TPLBind(nullptr);
  const SHBMHostRecord& record = HBMHostRecord();
  EXPECT_TRUE(HBMHostMenuActive());
  EXPECT_EQ(record.nCreates, 1);
  EXPECT_EQ(record.nInits, 1);
  EXPECT_EQ(record.nSoundCreates, 1);
  EXPECT_EQ(record.poSoundBuffer, s_soundBuffer);
  EXPECT_EQ(record.nSoundBufferSize, sizeof s_soundBuffer);
  EXPECT_EQ(record.oInfo.workMemory, s_workMemory);
  EXPECT_EQ(record.oInfo.language, 3);
  EXPECT_EQ(record.nAdjustFlag, 1);
  EXPECT_EQ(record.nSoundUpdates, 1);
  EXPECT_EQ(record.nCalcs, 1);
  EXPECT_EQ(record.nDraws, 1);
  EXPECT_EQ(record.nBlackOuts, 1);
  EXPECT_EQ(record.nTPLBinds, 1);
  HBMDeleteSound();
  HBMDelete();
  EXPECT_FALSE(HBMHostMenuActive());
  // The record outlives the menu, so the deletions can still be read from it.
  EXPECT_EQ(HBMHostRecord().nSoundDeletes, 1);
  EXPECT_EQ(HBMHostRecord().nDeletes, 1);
}

// EXPECT_EXIT runs its statement in a child process, so the refused calls leave this process's
// menu as it was. Only the plain HBMCreate below makes a menu here, which the later checks find
// created but neither initialised nor given sound.
TEST(HBMDeathTest, CallsOutOfOrderAreRefused) {
  HBMHostReset();
  EXPECT_EXIT(HBMInit(), ::testing::ExitedWithCode(1), "HBMInit: no menu");
  EXPECT_EXIT(HBMCalc(nullptr), ::testing::ExitedWithCode(1), "HBMCalc: no menu");
  EXPECT_EXIT(HBMDelete(), ::testing::ExitedWithCode(1), "HBMDelete: no menu");
  HBMDataInfo info;
  std::memset(&info, 0, sizeof info);
  EXPECT_EXIT(HBMCreate(&info), ::testing::ExitedWithCode(1), "work memory too small");
  info.workMemory = s_workMemory;
  info.workMemorySize = sizeof s_workMemory;
  HBMCreate(&info);
  EXPECT_EXIT(HBMCreate(&info), ::testing::ExitedWithCode(1), "the menu exists already");
  EXPECT_EXIT(HBMCalc(nullptr), ::testing::ExitedWithCode(1), "not initialised");
  EXPECT_EXIT(HBMDeleteSound(), ::testing::ExitedWithCode(1), "no sound");
  HBMDelete();
  HBMHostReset();
}

}  // namespace
