// The save system over a flash memory of its own: the start-up check, checkpoints into a
// slot and back, the state stream's checks, the storage faults (nothing saved before is
// lost), deleting, and the save thread's count.
#include "game/flow/SaveGame.h"

#include "core/StrList.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/flow/Game.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/MissionSystem.h"
#include "game/flow/SaveFile.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "platform/Thread.h"
#include "platform/storage/NAND.h"
#include "sdk/nand/NANDHost.h"
#include "tests/sdk/nand/TempFlash.h"
#include "tools/GameSaveWriter.h"
#include "tools/SaveFileWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// An actor with a checkpoint record of a chosen size: its value, then zeros.
class CSavedTestActor : public CActor {
 public:
  int getSaveStateSize() override { return m_nSize; }
  void saveState(COutStream& stream) override {
    uint8_t bytes[4] = {uint8_t(m_nValue >> 24), uint8_t(m_nValue >> 16), uint8_t(m_nValue >> 8), uint8_t(m_nValue)};
    stream.write(bytes, 4);
    for (int i = 4; i < m_nSize + m_nWriteDrift; ++i) stream.putChar(0);
  }
  bool loadState(CInStream& stream, String& error) override {
    uint8_t bytes[4];
    if (stream.read(bytes, 4) != 4) return false;
    m_nValue = (int(bytes[0]) << 24) | (int(bytes[1]) << 16) | (int(bytes[2]) << 8) | int(bytes[3]);
    for (int i = 4; i < m_nSize; ++i) stream.getChar();
    return true;
  }
  int m_nSize = 8;
  int m_nValue = 0;
  // Bytes written beyond (or short of) the size the actor announced.
  int m_nWriteDrift = 0;
};

class CSaveGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other suites' stand-in game objects point gGameBase elsewhere and clear it.
    gGameBase = &gGame;
    m_poSave = static_cast<CSaveGame_Wii*>(gSaveGameManager);
    resetSaveSystem();
  }
  void TearDown() override {
    m_poSave->kill();
    for (CSavedTestActor* actor : m_apActors) {
      gGameBase->removeActorFromList(actor);
      delete actor;
    }
    idleCheck();
    resetSaveSystem();
    // The boxes the save system showed go back to the pool: a later game would show them.
    gDialogSystem.kill();
    gMissionSystem->resetAllMissions();
  }
  void resetSaveSystem() {
    for (SSlot& slot : gSaveFile.m_aoSlots) slot.reset(true);
    gActiveSlot.reset(true);
    if (m_poSave->m_pDialog != nullptr) m_poSave->m_pDialog->close();
    m_poSave->m_pDialog = nullptr;
    m_poSave->m_nDialogResult = 0;
    m_poSave->m_nActiveSlot = 0;
    m_poSave->m_bSaveEnabled = true;
    m_poSave->m_bOptionsOnly = false;
    m_poSave->m_bSavePending = false;
    DynamicString error;
    CStrList warnings;
    m_poSave->m_pStateMachine->setup(error, warnings);
  }
  EState state() const { return m_poSave->m_pStateMachine->m_eCurrentState; }
  // Frames until no save runs and the machine rests.
  void settle() {
    for (int frame = 0; frame < 2000; ++frame) {
      m_poSave->process(1.0f / 30.0f);
      if (!m_poSave->isSaveInProgress() && state() != S_SAVE && !m_poSave->m_bSavePending) break;
      sleepThread(0.001);
    }
    m_poSave->waitForSaveThread();
    idleCheck();
  }
  CSavedTestActor* addActor(const char* name, int value) {
    CSavedTestActor* actor = new CSavedTestActor;
    actor->setName(name);
    actor->m_nValue = value;
    gGameBase->addActorToList(actor);
    m_apActors.push_back(actor);
    return actor;
  }
  // The save file's data in the flash, as the game reads it.
  bool readFile(Bytes& out) {
    out.assign(SSaveFile::kStoredSize, 0);
    return nand.readFile(getSaveGameFileName(), out.data(), SSaveFile::kStoredSize) == 0;
  }
  void putFile(const Bytes& image) {
    SSaveFileWriterHeader header = {"Title", "", "", Bytes(), 0, -1, false};
    m_oFlash.write(getSaveGameFileName(), writeSaveFile(header, image));
  }
  // Starts up with slot 0 saved at the given level.
  void startWithSlotAtLevel(int level) {
    m_poSave->kill();
    SGameSaveSlot slot;
    slot.bInUse = true;
    slot.currentLevel = level;
    putFile(writeGameSaveFile({slot}));
    m_poSave->init();
    ASSERT_EQ(state(), S_IDLE_SAVE_ENABLED);
  }

  CTempFlash m_oFlash;
  CSaveGame_Wii* m_poSave = nullptr;
  std::vector<CSavedTestActor*> m_apActors;
};

TEST_F(CSaveGameTest, MachineTablesAreTheDesignedOnes) {
  const SSM_Table& table = SM_SaveSystem_Wii::tables();
  const int16_t starts[] = {0, 3, 8, 13, 16, 19, 26, 31, 36, 41, 46, 51};
  const int16_t lengths[] = {2, 2, 18, 1, 3, 3, 13, 2, 3, 1, 2, 1, 15, 3, 1, 18, 13, 1, 8, 9, 1, 3, 1, 2, 1, 5, 9, 1,
                             6, 1, 5, 1, 3, 1, 16, 1, 1, 3, 1, 16, 1, 1, 3, 1, 16, 1, 1, 3, 1, 16, 1, 1, 1, 2, 18, 0};
  const int16_t actions[] = {-1, 0,  -1, 1, -1, 1,  -1, 1,  -1, 2,  -1, 2, -1, -1, 3, -1, -1, 4,  -1,
                             -1, 5,  -1, 5, -1, 5,  -1, -1, 6,  -1, 6,  -1, 7, -1, 7, -1, 7,  8,  -1,
                             8,  -1, 8,  9, -1, 9,  -1, 9,  9,  -1, 9,  -1, 9, 10, -1, 10, -1, 0};
  ASSERT_EQ(table.nStateCount, 22);
  ASSERT_EQ(table.nEventCount, 12);
  ASSERT_EQ(table.nLastRun, 55);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(table.anRunStart[i], starts[i]) << "event " << i;
  for (int i = 0; i < 56; ++i) {
    EXPECT_EQ(table.anRunLength[i], lengths[i]) << "run " << i;
    EXPECT_EQ(table.anRunAction[i], actions[i]) << "run " << i;
  }
}

TEST_F(CSaveGameTest, StartUpWritesThreeFreshSlotsOnAnEmptyMemory) {
  m_poSave->init();
  EXPECT_EQ(state(), S_IDLE_SAVE_ENABLED);
  EXPECT_FALSE(m_poSave->isSaveInProgress());
  Bytes stored;
  ASSERT_TRUE(readFile(stored));
  EXPECT_EQ(stored, writeGameSaveFile({}));
  EXPECT_TRUE(m_oFlash.exists("banner.bin"));
}

TEST_F(CSaveGameTest, ADamagedSlotMarksOnlyItself) {
  SGameSaveState checkpoint;
  SGameSaveSlot good;
  good.bInUse = good.bHasState = true;
  good.currentLevel = 4;
  good.state = writeGameSaveState(checkpoint);
  SGameSaveSlot damaged = good;
  damaged.bBadCrc = true;
  SGameSaveSlot oversized = good;
  oversized.stateSize = 40000;
  putFile(writeGameSaveFile({good, damaged, oversized}));
  m_poSave->init();
  EXPECT_EQ(state(), S_IDLE_SAVE_ENABLED);
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_bDamaged, 0);
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_oPersistentData.m_eCurrentLevel, 4);
  EXPECT_EQ(gSaveFile.m_aoSlots[1].m_bDamaged, 1);
  EXPECT_EQ(gSaveFile.m_aoSlots[2].m_bDamaged, 1);
  DynamicString error;
  EXPECT_FALSE(m_poSave->loadStateFromSlot(2, error)) << "a size past the buffer is never read";
  EXPECT_FALSE(m_poSave->loadStateFromSlot(1, error));
  EXPECT_STREQ(static_cast<const char*>(error), "CSaveGame::load - bad CRC");
  EXPECT_TRUE(m_poSave->loadStateFromSlot(0, error)) << static_cast<const char*>(error);
}

// A slot in use that holds no checkpoint yet (the restart after a death before the first
// one) is not restored, and the reason the level loop prints with that is never empty.
TEST_F(CSaveGameTest, ASlotWithoutStateIsNotRestoredWithItsReason) {
  SGameSaveSlot fresh;
  fresh.bInUse = true;
  putFile(writeGameSaveFile({fresh}));
  m_poSave->init();
  DynamicString error;
  EXPECT_FALSE(m_poSave->loadStateFromSlot(0, error));
  EXPECT_STREQ(static_cast<const char*>(error), "CSaveGame::load - the slot holds no saved state");
}

// The flash the run command starts from (slot 0 used), damaged at rest by one inverted byte
// of slot 0's progress record, date or reserved block: slot 0 is found damaged, the other
// two stay usable and a new game in slot 0 makes it whole again.
TEST_F(CSaveGameTest, DamageAtRestOutsideTheStateMarksItsSlot) {
  SGameSaveSlot used;
  used.bInUse = true;
  used.date = {0, 0, 12, 1, 0, 126, 4, 0};
  for (int offset : {32860 + 757, 12 + 8 + 3, 32824 + 20}) {
    SCOPED_TRACE(offset);
    m_poSave->kill();
    Bytes image = writeGameSaveFile({used});
    image[static_cast<size_t>(offset)] ^= 0xFF;
    putFile(image);
    m_poSave->init();
    ASSERT_EQ(state(), S_IDLE_SAVE_ENABLED);
    EXPECT_EQ(gSaveFile.m_aoSlots[0].m_bDamaged, 1);
    EXPECT_EQ(gSaveFile.m_aoSlots[1].m_bDamaged, 0);
    EXPECT_EQ(gSaveFile.m_aoSlots[2].m_bDamaged, 0);
  }
  // A new game in the slot, as the save slots screen starts one.
  gActiveSlot.reset(false);
  DynamicString error;
  ASSERT_TRUE(m_poSave->saveStateToSlot(0, error, false)) << static_cast<const char*>(error);
  m_poSave->setActiveSlot(0);
  m_poSave->updateTempSlotFromSaveFileSlot(0);
  m_poSave->saveGame();
  m_poSave->waitForSaveThread();
  m_poSave->kill();
  m_poSave->init();
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_bDamaged, 0);
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_bInUse, 1);
}

// The slot menu shows a damaged slot as empty, where a new game would write over it: the
// player is told at start-up, in the save system's words for damaged data, and the file
// stays as it was. A whole file says nothing.
TEST_F(CSaveGameTest, ADamagedSlotIsToldToThePlayerAtStartUp) {
  SGameSaveSlot used;
  used.bInUse = true;
  for (bool bDamaged : {false, true}) {
    SCOPED_TRACE(bDamaged);
    m_poSave->kill();
    Bytes image = writeGameSaveFile({used});
    if (bDamaged) image[32860 + 757] ^= 0xFF;
    putFile(image);
    m_poSave->init();
    ASSERT_EQ(state(), S_IDLE_SAVE_ENABLED);
    if (!bDamaged) {
      EXPECT_EQ(m_poSave->m_pDialog, nullptr);
      continue;
    }
    ASSERT_NE(m_poSave->m_pDialog, nullptr);
    EXPECT_STREQ(m_poSave->m_pDialog->m_szBody, "This file cannot be used because the data is corrupted.");
    ASSERT_EQ(m_poSave->m_pDialog->m_nOptionCount, 1);
    const CGameDialogBoxOption& option = m_poSave->m_pDialog->m_aoOptions[0];
    option.m_pCallback(option.m_nValue);
    m_poSave->process(1.0f / 30.0f);
    EXPECT_EQ(m_poSave->m_pDialog, nullptr) << "read, it goes";
    Bytes stored;
    ASSERT_TRUE(readFile(stored));
    EXPECT_EQ(stored, image);
  }
}

TEST_F(CSaveGameTest, AnUnreadableFileOffersToDeleteIt) {
  m_oFlash.write(getSaveGameFileName(), Bytes(100, 0x55));
  m_poSave->init();
  ASSERT_EQ(state(), S_DEVICECORRUPT);
  ASSERT_NE(m_poSave->m_pDialog, nullptr);
  ASSERT_EQ(m_poSave->m_pDialog->m_nOptionCount, 1);
  const CGameDialogBoxOption& option = m_poSave->m_pDialog->m_aoOptions[0];
  EXPECT_EQ(option.m_nValue, 4);
  option.m_pCallback(option.m_nValue);
  settle();
  EXPECT_EQ(state(), S_IDLE_SAVE_ENABLED);
  EXPECT_EQ(m_poSave->m_pDialog, nullptr);
  Bytes stored;
  ASSERT_TRUE(readFile(stored));
  EXPECT_EQ(stored, writeGameSaveFile({})) << "a fresh file";
}

// A game that ended handed its boxes back to the dialog system: the next game's save system
// shows its storage message in a box of its own, not in the one it held before.
TEST_F(CSaveGameTest, ANewGamesStorageMessageTakesABoxOfItsOwn) {
  SGameSaveSlot used;
  used.bInUse = true;
  Bytes image = writeGameSaveFile({used});
  image[32860 + 757] ^= 0xFF;  // slot 0 damaged
  putFile(image);
  m_poSave->kill();
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(game);
    m_poSave->init();
    ASSERT_EQ(state(), S_IDLE_SAVE_ENABLED);
    ASSERT_NE(m_poSave->m_pDialog, nullptr);
    EXPECT_TRUE(m_poSave->m_pDialog->m_bInUse) << "the dialog system shows it";
    EXPECT_STREQ(m_poSave->m_pDialog->m_szBody, "This file cannot be used because the data is corrupted.");
    m_poSave->kill();
    gDialogSystem.kill();
  }
}

TEST_F(CSaveGameTest, CheckpointRoundTripsThroughTheFile) {
  startWithSlotAtLevel(0);
  CSavedTestActor* actor = addActor("crate", 1234);
  CMission* mission = gMissionSystem->getNewMissionInstance("first");
  mission->status = STATUS_ACTIVE;
  mission->displayIndicator = 0;
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", "Level3.lvl");
  ASSERT_TRUE(m_poSave->saveCheckPoint());
  settle();
  EXPECT_EQ(gActiveSlot.m_oPersistentData.m_eCurrentLevel, 2);
  EXPECT_EQ(gActiveSlot.m_nStateSize, uint32_t(20 + 2048 + 32 + 36 + 8));
  // What was written comes back: the file image is read again, then the state applied.
  DynamicString error;
  ASSERT_TRUE(m_poSave->bBlockingLoad(error)) << static_cast<const char*>(error);
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_bHasState, 1);
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_oPersistentData.m_eCurrentLevel, 2);
  actor->m_nValue = 0;
  gMissionSystem->resetAllMissions();
  ASSERT_TRUE(m_poSave->loadStateFromSlot(0, error)) << static_cast<const char*>(error);
  EXPECT_EQ(actor->m_nValue, 1234);
  EXPECT_EQ(gMissionSystem->m_aoMissions[0].status, STATUS_ACTIVE);
  EXPECT_EQ(gMissionSystem->m_aoMissions[0].displayIndicator, 0);
  EXPECT_TRUE(gMissionSystem->m_bStateLoaded);
  gLevelToLoad[0] = 0;
}

TEST_F(CSaveGameTest, StreamsThatDoNotFitTheLevelAreRefused) {
  CSavedTestActor* actor = addActor("crate", 5);
  DynamicString error;
  ASSERT_TRUE(m_poSave->saveStateToSlot(-1, error, false));
  gActiveSlot.m_bHasState = 1;
  actor->setName("barrel");
  EXPECT_FALSE(m_poSave->loadStateFromSlot(-1, error)) << "another actor's record";
  actor->setName("crate");
  actor->m_nSize = 4000;
  EXPECT_FALSE(m_poSave->loadStateFromSlot(-1, error)) << "a record shorter than the actor's";
  // A checkpoint past the buffer leaves the slot as it was and asks for no save.
  actor->m_nSize = 40000;
  SSlot before = gActiveSlot;
  gActiveSlot.m_oPersistentData.m_eCurrentLevel = 1;
  before.m_oPersistentData.m_eCurrentLevel = 1;
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", "Level5.lvl");
  EXPECT_FALSE(m_poSave->saveCheckPoint());
  EXPECT_FALSE(m_poSave->m_bSavePending);
  EXPECT_EQ(gActiveSlot.m_nStateSize, before.m_nStateSize);
  EXPECT_EQ(gActiveSlot.getCrc(), before.getCrc());
  EXPECT_EQ(gActiveSlot.m_oPersistentData.m_eCurrentLevel, 1);
  EXPECT_EQ(std::memcmp(gActiveSlot.m_abState, before.m_abState, sizeof before.m_abState), 0);
  gLevelToLoad[0] = 0;
}

// The first pass measures the checkpoint, the second writes it: when they disagree (the
// level changed in between) the save fails and the slot keeps the checkpoint it had.
TEST_F(CSaveGameTest, ASaveWhosePassesDisagreeFailsAndKeepsTheOldCheckpoint) {
  startWithSlotAtLevel(0);
  CSavedTestActor* actor = addActor("crate", 77);
  ASSERT_TRUE(m_poSave->saveCheckPoint());
  settle();
  const SSlot before = gActiveSlot;
  ASSERT_EQ(before.m_bHasState, 1);
  for (int drift : {-3, 5}) {
    actor->m_nValue = 99;
    actor->m_nWriteDrift = drift;
    DynamicString error;
    EXPECT_FALSE(m_poSave->saveStateToSlot(-1, error, false)) << drift;
    EXPECT_STRNE(static_cast<const char*>(error), "") << drift;
    EXPECT_FALSE(m_poSave->saveCheckPoint()) << drift;
    EXPECT_FALSE(m_poSave->m_bSavePending) << drift;
    EXPECT_EQ(gActiveSlot.m_bHasState, 1) << drift;
    EXPECT_EQ(gActiveSlot.m_nStateSize, before.m_nStateSize) << drift;
    EXPECT_EQ(gActiveSlot.getCrc(), before.getCrc()) << drift;
    EXPECT_EQ(std::memcmp(gActiveSlot.m_abState, before.m_abState, sizeof before.m_abState), 0) << drift;
  }
  actor->m_nWriteDrift = 0;
  DynamicString error;
  ASSERT_TRUE(m_poSave->loadStateFromSlot(-1, error)) << static_cast<const char*>(error);
  EXPECT_EQ(actor->m_nValue, 77) << "the old checkpoint comes back";
}

TEST_F(CSaveGameTest, SlotAccessorsCheckTheirRange) {
  DynamicString error;
  char text[64];
  for (int bad : {-2, -1, 3, 1000}) {
    EXPECT_EQ(m_poSave->getSlotData(bad), nullptr);
    EXPECT_FALSE(m_poSave->deleteSlot(bad));
    EXPECT_FALSE(m_poSave->getSlotDisplayName(text, sizeof text, bad));
    m_poSave->setActiveSlot(bad);
    m_poSave->updateTempSlotFromSaveFileSlot(bad);
    EXPECT_EQ(m_poSave->m_nActiveSlot, 0);
  }
  EXPECT_FALSE(m_poSave->saveStateToSlot(3, error, false));
  EXPECT_FALSE(m_poSave->loadStateFromSlot(-5, error));
  EXPECT_FALSE(m_poSave->getSlotDisplayName(text, 0, 0));
  EXPECT_NE(m_poSave->getSlotData(2), nullptr);
  m_poSave->getCurrentLevelName(3);
  EXPECT_EQ(gLevelToLoad[0], 0);
  gActiveSlot.m_oPersistentData.m_eCurrentLevel = 9;
  m_poSave->getCurrentLevelName(0);
  EXPECT_STREQ(gLevelToLoad, "Level9Boss.lvl");
  gLevelToLoad[0] = 0;
}

// A damaged slot's time can hold any numbers: the name is still made, within the buffer.
TEST_F(CSaveGameTest, ASlotNameFromExtremeTimesStaysWithinItsBuffer) {
  SSlot& slot = gSaveFile.m_aoSlots[1];
  const SSlot before = slot;
  slot.m_tmSaved.tm_year = INT_MAX;
  slot.m_tmSaved.tm_mon = INT_MAX;
  slot.m_tmSaved.tm_mday = INT_MIN;
  slot.m_tmSaved.tm_hour = INT_MIN;
  char text[24];
  std::memset(text, 'x', sizeof text);
  EXPECT_TRUE(m_poSave->getSlotDisplayName(text, sizeof text, 1));
  EXPECT_LT(std::strlen(text), sizeof text);
  char wide[128];
  EXPECT_TRUE(m_poSave->getSlotDisplayName(wide, sizeof wide, 1));
  EXPECT_NE(std::strstr(wide, "2147483648/-2147483648/47"), nullptr) << wide;
  slot = before;
}

// Each fault cuts a save of level 5 over a file that holds level 3: level 3 stays.
TEST_F(CSaveGameTest, FaultsLoseNothingSavedBefore) {
  struct SFault {
    const char* szName;
    void (*inject)();
    EState eAfter;
  };
  const SFault faults[] = {
      {"full device", [] { NANDHostSetCapacity(100000, 1000, 4, 100); }, S_FULLDEVICE},
      {"too many files", [] { NANDHostSetCapacity(100000, 1000, 100000, 4); }, S_TOOMANYFILES},
      // The machine's screen after these depends on the step that failed: not checked.
      {"power cut after bytes", [] { NANDHostCutPowerAfterBytes(50000); }, S_INVALID},
      {"damaged memory", [] { NANDHostDamageByteAfter(3000); }, S_INVALID},
  };
  for (const SFault& fault : faults) {
    SCOPED_TRACE(fault.szName);
    resetSaveSystem();
    NANDHostRestorePower();
    NANDHostResetCapacity();
    m_oFlash.write(getSaveGameFileName(), Bytes());
    nand.deleteFileQuietly(getSaveGameFileName());
    startWithSlotAtLevel(3);
    m_poSave->updateTempSlotFromSaveFileSlot(0);
    gActiveSlot.m_oPersistentData.m_eCurrentLevel = 5;
    fault.inject();
    m_poSave->saveGame();
    settle();
    if (fault.eAfter != S_INVALID) {
      EXPECT_EQ(state(), fault.eAfter);
    }
    NANDHostRestorePower();
    NANDHostResetCapacity();
    DynamicString error;
    ASSERT_TRUE(m_poSave->bBlockingLoad(error)) << static_cast<const char*>(error);
    EXPECT_EQ(gSaveFile.m_aoSlots[0].m_oPersistentData.m_eCurrentLevel, 3) << "the old save is whole";
    EXPECT_EQ(gSaveFile.m_aoSlots[0].m_bDamaged, 0);
    if (m_poSave->m_pDialog != nullptr) {
      m_poSave->m_pDialog->close();
      m_poSave->m_pDialog = nullptr;
    }
  }
}

// Every operation of a save failing in turn: the file holds the old save or the new one,
// whole.
TEST_F(CSaveGameTest, AnyFailingStepKeepsAWholeSave) {
  int failedSaves = 0;
  for (int nth = 1; nth <= 40; ++nth) {
    SCOPED_TRACE(nth);
    resetSaveSystem();
    NANDHostRestorePower();
    nand.deleteFileQuietly(getSaveGameFileName());
    startWithSlotAtLevel(3);
    m_poSave->updateTempSlotFromSaveFileSlot(0);
    gActiveSlot.m_oPersistentData.m_eCurrentLevel = 5;
    NANDHostFailOperation(nth, kNANDResultCorrupt);
    m_poSave->saveGame();
    settle();
    NANDHostRestorePower();
    DynamicString error;
    ASSERT_TRUE(m_poSave->bBlockingLoad(error)) << static_cast<const char*>(error);
    const int level = gSaveFile.m_aoSlots[0].m_oPersistentData.m_eCurrentLevel;
    EXPECT_TRUE(level == 3 || level == 5) << level;
    EXPECT_EQ(gSaveFile.m_aoSlots[0].m_bDamaged, 0);
    failedSaves += level == 3 ? 1 : 0;
    if (m_poSave->m_pDialog != nullptr) {
      m_poSave->m_pDialog->close();
      m_poSave->m_pDialog = nullptr;
    }
  }
  EXPECT_GT(failedSaves, 0) << "some step of the save was hit";
}

TEST_F(CSaveGameTest, AFullDeviceDialogLeadsToTheDataManagementOrDisablesSaving) {
  NANDHostSetCapacity(100000, 1000, 4, 100);
  m_poSave->init();
  ASSERT_EQ(state(), S_FULLDEVICE) << "no room for a new file";
  ASSERT_NE(m_poSave->m_pDialog, nullptr);
  EXPECT_EQ(m_poSave->m_pDialog->m_aoOptions[0].m_nValue, 1);
  CSaveGame_Wii::saveDialogCallBack(2);
  m_poSave->process(1.0f / 30.0f);
  EXPECT_EQ(state(), S_IDLE_SAVE_DISABLED);
  EXPECT_FALSE(m_poSave->m_bSaveEnabled);
  EXPECT_EQ(m_poSave->m_pDialog, nullptr);
  m_poSave->saveGame();
  EXPECT_EQ(state(), S_IDLE_SAVE_DISABLED) << "saving stays off";
}

TEST_F(CSaveGameTest, DeleteWritesTheClearedSlotAndKeepsItActive) {
  SGameSaveSlot used;
  used.bInUse = true;
  used.currentLevel = 6;
  putFile(writeGameSaveFile({used, used, used}));
  m_poSave->init();
  ASSERT_EQ(state(), S_IDLE_SAVE_ENABLED);
  ASSERT_TRUE(m_poSave->deleteSlot(1));
  settle();
  EXPECT_EQ(m_poSave->m_nActiveSlot, 1);
  Bytes stored;
  ASSERT_TRUE(readFile(stored));
  EXPECT_EQ(stored, writeGameSaveFile({used, SGameSaveSlot(), used}));
}

TEST_F(CSaveGameTest, ASaveAskedForWhileOneRunsIsKeptAndWritten) {
  startWithSlotAtLevel(0);
  // The test holds the writer's lock: the thread waits with its count taken.
  lockMutex(saveThreadMutex);
  gActiveSlot.m_oPersistentData.m_eCurrentLevel = 7;
  m_poSave->saveGame();
  EXPECT_EQ(state(), S_SAVE);
  EXPECT_TRUE(m_poSave->isSaveInProgress());
  DynamicString error;
  EXPECT_FALSE(m_poSave->bStartSaveThread(error)) << "one thread at a time";
  gActiveSlot.m_oPersistentData.m_eCurrentLevel = 8;
  m_poSave->saveGame();
  EXPECT_TRUE(m_poSave->m_bSavePending);
  unlockMutex(saveThreadMutex);
  settle();
  EXPECT_FALSE(m_poSave->isSaveInProgress());
  EXPECT_EQ(saveInProgress.load(), 0);
  EXPECT_EQ(state(), S_IDLE_SAVE_ENABLED);
  ASSERT_TRUE(m_poSave->bBlockingLoad(error));
  EXPECT_EQ(gSaveFile.m_aoSlots[0].m_oPersistentData.m_eCurrentLevel, 8) << "the later save was written";
}

TEST_F(CSaveGameTest, StorageErrorsTurnIntoTheirEvents) {
  struct SCase {
    int nCode, nEvent;
  };
  const SCase cases[] = {{0, E_DONE},    {5, E_DONE},  {-5, E_NAND_ECC_CRIT}, {-9, E_NAND_MAXBLOCKS},
                         {-11, E_NAND_MAXFILES}, {-15, E_NAND_AUTHENTICATION}, {-1, -1}, {-128, -1}};
  for (const SCase& c : cases) EXPECT_EQ(CSaveGame_Wii::eEventForNANDError(c.nCode), c.nEvent) << c.nCode;
  // A code without an event is shown to the player, and the dialog goes once answered.
  startWithSlotAtLevel(0);
  m_poSave->vHandleNANDError(true, -1);
  ASSERT_NE(m_poSave->m_pDialog, nullptr);
  CSaveGame_Wii::saveDialogCallBack(1);
  m_poSave->process(1.0f / 30.0f);
  EXPECT_EQ(m_poSave->m_pDialog, nullptr);
}

}  // namespace
