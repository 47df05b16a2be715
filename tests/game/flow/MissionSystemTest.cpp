// Missions: the status rules of enable, completion and failure, time limits, the table's
// limits, and the checkpoint block with its restore.
#include "game/flow/MissionSystem.h"

#include "core/String.h"
#include "io/MemoryStream.h"
#include "script/OstrelVirtualMachine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Steps missions through their statuses, their time limits and a save and load, mostly on the one
// global table, gMissionSystem. Because that table outlives a test, the fixture empties it before
// and after each one. Missions are known by the order they are created in: the order gives a
// mission its index and decides which entry of the saved block it takes back. A mission's own
// steps change its status, and process() runs the clock and finishes a restore.
class CMissionSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { gMissionSystem->resetAllMissions(); }
  void TearDown() override { gMissionSystem->resetAllMissions(); }
};

TEST_F(CMissionSystemTest, StatusTransitions) {
  struct SCase {
    int nFrom;
    void (CMission::*pfnStep)();
    int nTo;
  };
  // Three rows change the status: pending to active by enable(), and active to completed or
  // failed. The others must leave it alone, so an ended mission can't be enabled again and a
  // pending one can't end before it is enabled.
  const SCase cases[] = {
      {STATUS_INACTIVE, &CMission::enable, STATUS_INACTIVE},
      {STATUS_ACTIVE_PENDING, &CMission::enable, STATUS_ACTIVE},
      {STATUS_ACTIVE, &CMission::enable, STATUS_ACTIVE},
      {STATUS_COMPLETED, &CMission::enable, STATUS_COMPLETED},
      {STATUS_FAILED, &CMission::enable, STATUS_FAILED},
      {STATUS_ACTIVE_PENDING, &CMission::completed, STATUS_ACTIVE_PENDING},
      {STATUS_ACTIVE, &CMission::completed, STATUS_COMPLETED},
      {STATUS_FAILED, &CMission::completed, STATUS_FAILED},
      {STATUS_ACTIVE_PENDING, &CMission::failed, STATUS_ACTIVE_PENDING},
      {STATUS_ACTIVE, &CMission::failed, STATUS_FAILED},
      {STATUS_COMPLETED, &CMission::failed, STATUS_COMPLETED},
  };
  for (const SCase& c : cases) {
    // A fresh mission for each row, made outside the table, so that no row starts from what the
    // one before it left.
    CMission mission;
    mission.status = c.nFrom;
    (mission.*c.pfnStep)();
    EXPECT_EQ(mission.status, c.nTo) << "from " << c.nFrom;
  }
}

TEST_F(CMissionSystemTest, CompletingEnablesTheNextAndPublishesItsId) {
  CMission* first = gMissionSystem->getNewMissionInstance("first");
  CMission* second = gMissionSystem->getNewMissionInstance("second");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->index, 1);
  EXPECT_EQ(second->status, STATUS_ACTIVE_PENDING);
  // An ID unlike the index, 1, so the check below shows that the ID is what gets published.
  second->missionID = 42;
  // The link is kept as a script address, not a C++ pointer, and must be set before completed()
  // follows it.
  first->nextMissionOrObjective = OstrelVirtualMachine::getScriptAddress(second);
  first->enable();
  EXPECT_EQ(gMissionSystem->m_nCurrentMissionID, 1);
  first->completed();
  EXPECT_EQ(second->status, STATUS_ACTIVE);
  EXPECT_EQ(gMissionSystem->m_nCurrentMissionID, 42);
  EXPECT_EQ(gMissionSystem->getMissionByName("second"), second);
  EXPECT_EQ(gMissionSystem->getMissionByName("Second"), nullptr) << "names compare exactly";
  // Two missions exist, at indexes 0 and 1, so -1 and 2 are the nearest indexes outside them; both
  // give null.
  EXPECT_EQ(gMissionSystem->getMissionByIndex(-1), nullptr);
  EXPECT_EQ(gMissionSystem->getMissionByIndex(2), nullptr);
  EXPECT_EQ(gMissionSystem->getMissionByIndex(1), second);
}

TEST_F(CMissionSystemTest, TimeLimitsFailAFrameAfterRunningOut) {
  struct SCase {
    float fLimit;
    int nFirstFailedFrame, nLastFailedFrame;
  };
  // A limit of 0 is already used up on the first frame. A limit of 1 second takes 30 steps of
  // 1/30, so the failure comes on frame 31; those steps summed as floats need not land exactly on
  // 1, which is why frame 32 passes too.
  const SCase cases[] = {{0.0f, 1, 1}, {1.0f, 31, 32}};
  for (const SCase& c : cases) {
    gMissionSystem->resetAllMissions();
    CMission* mission = gMissionSystem->getNewMissionInstance("timed");
    // The limit has a switch of its own because 0 is a real limit, as the first row shows, and
    // can't stand for "none".
    mission->useTimeLimit = 1;
    mission->timeLimit = c.fLimit;
    mission->enable();
    int frame = 0;
    // The cap at 100 frames ends the loop if the mission never fails, and the status check below
    // then reports it.
    while (mission->status == STATUS_ACTIVE && frame < 100) {
      ++frame;
      gMissionSystem->process(1.0f / 30.0f);
    }
    EXPECT_EQ(mission->status, STATUS_FAILED);
    EXPECT_GE(frame, c.nFirstFailedFrame) << c.fLimit;
    EXPECT_LE(frame, c.nLastFailedFrame) << c.fLimit;
  }
}

TEST_F(CMissionSystemTest, TheTableHoldsTwoHundredAndFiftySix) {
  // One name serves for all of them: a repeated name is no reason to refuse a mission, only a full
  // table is.
  for (int i = 0; i < CMissionSystem::kMaxMissions; ++i) ASSERT_NE(gMissionSystem->getNewMissionInstance("m"), nullptr);
  EXPECT_EQ(gMissionSystem->getNewMissionInstance("one too many"), nullptr);
}

TEST_F(CMissionSystemTest, TheBlockRoundTripsAndRestoresActiveMissions) {
  CMission* done = gMissionSystem->getNewMissionInstance("done");
  CMission* running = gMissionSystem->getNewMissionInstance("running");
  done->status = STATUS_COMPLETED;
  running->status = STATUS_ACTIVE;
  running->displayIndicator = 0;
  // The 0xEE fill keeps a byte that was never written from passing for a zero, and the 16 spare
  // bytes leave room for a write that runs past the block's end.
  std::vector<uint8_t> block(CMissionSystem::kSaveStateSize + 16, 0xEE);
  COutStreamMemory out(block.data(), static_cast<int>(block.size()));
  gMissionSystem->saveState(out);
  EXPECT_EQ(out.tell(), 2048);
  // Three entries of eight bytes, each a status and then a display indicator, high byte first:
  // "done" is 3 and 1, "running" is 2 and 0, and the third was never handed out. 256 such entries
  // make the 2048 bytes.
  const uint8_t expectedStart[] = {0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 24),
            std::vector<uint8_t>(expectedStart, expectedStart + 24))
      << "entries never handed out save status 0 and indicator 1";
  // The level starts again: its script creates the missions in the same order.
  gMissionSystem->resetAllMissions();
  DynamicString error;
  CInStreamMemory in(block.data(), CMissionSystem::kSaveStateSize);
  // The load comes before the missions are created: it fills the entries but hands none out, so
  // the count stays 0.
  ASSERT_TRUE(gMissionSystem->loadState(in, error));
  EXPECT_TRUE(gMissionSystem->m_bStateLoaded);
  EXPECT_EQ(gMissionSystem->m_nMissionCount, 0);
  CMission* doneAgain = gMissionSystem->getNewMissionInstance("done");
  CMission* runningAgain = gMissionSystem->getNewMissionInstance("running");
  EXPECT_EQ(doneAgain->status, STATUS_COMPLETED) << "a restored status survives creation";
  EXPECT_EQ(runningAgain->status, STATUS_ACTIVE);
  // The block holds no mission IDs, so the ID is set again before process() publishes it.
  runningAgain->missionID = 9;
  // The first process() after a load enables the restored active missions again and clears the
  // loaded flag.
  gMissionSystem->process(1.0f / 30.0f);
  EXPECT_FALSE(gMissionSystem->m_bStateLoaded);
  EXPECT_EQ(runningAgain->status, STATUS_ACTIVE);
  EXPECT_EQ(gMissionSystem->m_nCurrentMissionID, 9) << "the restored mission was enabled again";
  EXPECT_EQ(runningAgain->displayIndicator, 0);
}

TEST_F(CMissionSystemTest, ShortBlocksAreRefused) {
  std::vector<uint8_t> block(CMissionSystem::kSaveStateSize, 0);
  struct SCase {
    int nBytes;
    const char* szError;
  };
  // At eight bytes an entry, 0 bytes fail on the first status; 6 hold that status and half of its
  // indicator; 2047 hold 255 whole entries (2040), the last status (2044) and three of the last
  // indicator's four bytes.
  const SCase cases[] = {{0, "CMissionSystem::loadState - error reading missionList[i].status"},
                         {6, "CMissionSystem::loadState - error reading missionList[i].displayIndicator"},
                         {2047, "CMissionSystem::loadState - error reading missionList[i].displayIndicator"}};
  for (const SCase& c : cases) {
    gMissionSystem->resetAllMissions();
    DynamicString error;
    CInStreamMemory in(block.data(), c.nBytes);
    EXPECT_FALSE(gMissionSystem->loadState(in, error));
    EXPECT_STREQ(static_cast<const char*>(error), c.szError);
    EXPECT_FALSE(gMissionSystem->m_bStateLoaded);
  }
}

}  // namespace
