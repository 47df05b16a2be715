// The dormant replication layer: its queues and tables hold their caps, the state machine
// listens only to the authority, and without a transport nothing is ever sent.
#include "entity/EntityProperty.h"
#include "entity/net/NetEntityClassType.h"
#include "entity/net/NetEventManager.h"
#include "entity/net/NetUtils.h"
#include "entity/net/NetworkHistory.h"
#include "entity/net/NetworkStateMachine.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "tests/TestGameBase.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class CRecordingNetListener : public INetEventListener {
 public:
  void onServerCommand(const SServerCommand_GameState& command) override { m_vecStates.push_back(command.m_nGameState); }
  void onClientEvent(CStationInfo*, const SClientEvent_FinishLoading&) override {}
  void onStationInfoUpdate(CStationInfo*) override {}
  void onStationJoined(CStationInfo*) override {}
  void onPlayerJoined(CStationInfo*) override {}
  void onStationLeft(CStationInfo*) override {}
  void onPlayerLeft(CStationInfo*) override {}
  void onSessionTerminated() override {}
  void onHostMigration(bool) override {}
  void onNetworkError(int) override {}
  std::vector<int> m_vecStates;
};

class CStateNetEvent : public CNetEvent {
 public:
  explicit CStateNetEvent(int state) : m_nState(state) {}
  void deliver(INetEventListener* listener) override {
    listener->onServerCommand(SServerCommand_GameState(m_nState, 0));
  }
  int m_nState;
};

TEST(NetEventManager, TheRingRefusesWhenFullAndDeliversInOrderToEveryListener) {
  CNetEventManager manager;
  CRecordingNetListener listeners[5];
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(manager.addListener(&listeners[i]));
  EXPECT_FALSE(manager.addListener(&listeners[4]));  // four at most
  EXPECT_FALSE(manager.addListener(&listeners[0]));  // already there
  EXPECT_FALSE(manager.addListener(nullptr));
  EXPECT_TRUE(manager.removeListener(&listeners[1]));
  EXPECT_FALSE(manager.removeListener(&listeners[1]));
  EXPECT_EQ(manager.getListenerCount(), 3);

  std::vector<CStateNetEvent*> refused;
  for (int i = 0; i < CNetEventManager::kMaxEvents + 2; ++i) {
    CStateNetEvent* event = new CStateNetEvent(i);
    if (!manager.post(event)) refused.push_back(event);
  }
  EXPECT_EQ(refused.size(), 2u);
  EXPECT_EQ(manager.getPendingCount(), CNetEventManager::kMaxEvents);
  for (CStateNetEvent* event : refused) delete event;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(manager.broadcastOne());
  // Room again, and the ring keeps its order across the wrap.
  EXPECT_TRUE(manager.post(new CStateNetEvent(100)));
  while (manager.broadcastOne()) {
  }
  EXPECT_FALSE(manager.broadcastOne());
  std::vector<int> expected;
  for (int i = 0; i < CNetEventManager::kMaxEvents; ++i) expected.push_back(i);
  expected.push_back(100);
  EXPECT_EQ(listeners[0].m_vecStates, expected);
  EXPECT_EQ(listeners[3].m_vecStates, expected);
  EXPECT_TRUE(listeners[1].m_vecStates.empty());
}

TEST(NetEntityClassType, ASynchronizedPropertyTableHoldsItsCap) {
  CNetEntityClassType netType;
  CEntityProperty property{};
  property.m_index = 7;
  property.m_tagHash = 0x1234;
  for (int i = 0; i < CNetEntityClassType::kMaxSynchronizedProperties; ++i)
    ASSERT_NE(netType.add(&property, nullptr, i % 2 == 0), nullptr);
  EXPECT_EQ(netType.add(&property, nullptr, true), nullptr);
  EXPECT_EQ(netType.getNumProperties(), CNetEntityClassType::kMaxSynchronizedProperties);
  EXPECT_EQ(netType.getSynchronizedPropertyByIndex(-1), nullptr);
  EXPECT_EQ(netType.getSynchronizedPropertyByIndex(CNetEntityClassType::kMaxSynchronizedProperties), nullptr);
  CSynchronizedProperty* first = netType.getSynchronizedPropertyByIndex(0);
  EXPECT_EQ(first->getPropertyIndex(), 7);
  EXPECT_EQ(first->getTagHash(), 0x1234u);
  EXPECT_TRUE(first->isReliable());
  EXPECT_FALSE(netType.getSynchronizedPropertyByIndex(1)->isReliable());
  EXPECT_EQ(first->getNetInterpFunction(), nullptr);
}

TEST(NetUtils, DeadReckoningTests) {
  const CVector zero(0, 0, 0);
  // Predicted (1, 0, 0) after one second at (1, 0, 0): the threshold is base + factor x 1.
  EXPECT_FALSE(NetUtils::shouldUpdatePos(zero, CVector(1, 0, 0), 1.0f, CVector(1.5f, 0, 0), CVector(1, 0, 0), 0.2f, 0.1f));
  EXPECT_TRUE(NetUtils::shouldUpdatePos(zero, CVector(1, 0, 0), 1.0f, CVector(1.6f, 0, 0), CVector(1, 0, 0), 0.2f, 0.1f));
  // The smaller speed counts: a stopped entity gets no allowance for speed.
  EXPECT_TRUE(NetUtils::shouldUpdatePos(zero, CVector(1, 0, 0), 1.0f, CVector(1.5f, 0, 0), zero, 0.2f, 10.0f));
  EXPECT_TRUE(NetUtils::shouldUpdateRot(CQuat(0.9f, 0.3f, 0, 0), 1.0f, 0.05f, 0.04f));
  EXPECT_FALSE(NetUtils::shouldUpdateRot(CQuat(0.9f, 0.3f, 0, 0), 1.0f, 0.05f, 0.05f));

  const CQuat start(1, 0, 0, 0);
  const CQuat still = NetUtils::calcOrientDR(start, zero, 5.0f);
  EXPECT_EQ(still.w, 1.0f);
  // A whole turn more ends where the short spin ends.
  const CQuat quarter = NetUtils::calcOrientDR(start, CVector(0, 1.5707963f, 0), 1.0f);
  const CQuat turnAndQuarter = NetUtils::calcOrientDR(start, CVector(0, 1.5707963f + 6.2831853f, 0), 1.0f);
  EXPECT_NEAR(quarter.w, turnAndQuarter.w, 1e-4f);
  EXPECT_NEAR(quarter.y, turnAndQuarter.y, 1e-4f);
  EXPECT_NEAR(quarter.w, std::cos(0.785398f), 1e-4f);
}

TEST(NetworkBase, WithoutATransportThereAreNoStationsOrPlayers) {
  ASSERT_EQ(gNetwork, nullptr);
  EXPECT_FALSE(gMultiplayer);
  for (int selection = 0; selection < 3; ++selection) {
    CNetworkBase::CStationIterator it(selection);
    EXPECT_TRUE(it.end());
    EXPECT_EQ(it.current(), nullptr);
  }
  CStationInfo station;
  EXPECT_EQ(station.getPlayerCount(), 0);
  CNetHandleBase handle;
  EXPECT_FALSE(handle.isValid());
  EXPECT_EQ(handle.pack(), -1);
  EXPECT_EQ(SServerCommand_GameState().m_nSize, sizeof(SServerCommand_GameState));
}

TEST(NetworkHistory, TheHeadAndTheViewerSelectARecordInsideTheRing) {
  uint8_t records[6 * 4] = {};
  CNetworkHistory history;
  EXPECT_EQ(history.getCurrentHistory(0), nullptr);  // empty
  history.m_pRecords = records;
  history.m_nRecordSize = 4;
  history.m_nCount = 6;
  const struct {
    int head, viewer, record;  // -1: none
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {-1, 0, 5}, {-6, 0, 0}, {1, 2, 5}, {2, 2, -1}, {-7, 0, -1}, {6, 0, -1}, {0, -1, -1}};
  for (const auto& c : cases) {
    history.m_nHeadIndex = c.head;
    void* expected = c.record < 0 ? nullptr : records + c.record * 4;
    EXPECT_EQ(history.getCurrentHistory(c.viewer), expected) << c.head << "/" << c.viewer;
  }
  history.m_nHeadIndex = 0;
  history.m_nRecordSize = 0;
  EXPECT_EQ(history.getCurrentHistory(0), nullptr);
}

class CNetworkStateMachineTest : public ::testing::Test {
 protected:
  CTempDisc m_disc;
  CTestGameBase m_game;
};

TEST_F(CNetworkStateMachineTest, TheDormantMachineIsItsOwnServerAndSendsNothing) {
  CNetworkStateMachine machine;
  machine.init();
  EXPECT_EQ(gNetworkStateMachine, &machine);
  EXPECT_TRUE(machine.isServer());
  EXPECT_EQ(machine.getLocalRole(), 0);
  // The server is the authority: a command from elsewhere is ignored.
  machine.onServerCommand(SServerCommand_GameState(CNetworkStateMachine::eStateEnded, 0));
  EXPECT_EQ(machine.getQueuedCommandCount(), 0);
  // The queue itself holds 64 and refuses the 65th.
  for (int i = 0; i < CNetworkStateMachine::kMaxQueuedCommands; ++i)
    EXPECT_TRUE(machine.queueServerCommand(SServerCommand_GameState(2, i)));
  EXPECT_FALSE(machine.queueServerCommand(SServerCommand_GameState(2, 99)));
  EXPECT_EQ(machine.getQueuedCommand(63).m_nParameter, 63);
  machine.reset();

  // A level that is not on the disc ends the game with reason 4 and names the level.
  machine.getLevelList().add("nowhere.lvl");
  machine.executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStateStart, 0));
  machine.think(1.0f / 30.0f);
  EXPECT_EQ(machine.getGameState(), CNetworkStateMachine::eStateEnded);
  EXPECT_EQ(machine.getLevelIndex(), 0);
  EXPECT_NE(strstr(gEd.szGetLastError(), "NETWORK: failed to load map 'nowhere.lvl'"), nullptr);
  EXPECT_NE(strstr(gEd.szGetLastError(), "Errors:\n"), nullptr);

  // Playing: the server's step counts the round time; a round over moves to the next level.
  machine.executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStatePlaying, 0));
  machine.think(0.5f);
  EXPECT_FLOAT_EQ(machine.getRoundTime(), 0.5f);
  machine.executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStateRoundOver, 0));
  EXPECT_EQ(machine.getLevelIndex(), 1);
  machine.think(0.0f);  // to state 7
  machine.think(0.0f);  // no level 1: the game ends
  EXPECT_EQ(machine.getGameState(), CNetworkStateMachine::eStateEnded);
  EXPECT_EQ(machine.getMessagesSent(), 0);
  machine.kill();
  EXPECT_EQ(machine.getLevelIndex(), -1);
}

TEST_F(CNetworkStateMachineTest, OnlyTheFirstLoadedHeroBecomesTheHero) {
  CNetworkStateMachine machine;
  CActor hero;
  CActor other;
  EXPECT_FALSE(machine.onHeroActorLoaded(0, CEntityHandle<CActor>(&other), 1));
  EXPECT_NE(gHeroList[0], &other);
  EXPECT_TRUE(machine.onHeroActorLoaded(0, CEntityHandle<CActor>(&hero), 0));
  EXPECT_EQ(gHeroList[0], &hero);
  m_game.setHero(nullptr, 0);
}

TEST_F(CNetworkStateMachineTest, ThereCanOnlyBeOne) {
  CNetworkStateMachine machine;
  EXPECT_DEATH(CNetworkStateMachine second, "There can only be one");
}

}  // namespace
