// The dormant replication layer: its queues and tables hold their caps, the state machine
// listens only to the authority, and without a transport nothing is ever sent.
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "entity/net/NetEntityClassType.h"
#include "entity/net/NetEventManager.h"
#include "entity/net/NetUtils.h"
#include "entity/net/NetworkHistory.h"
#include "entity/net/NetworkStateMachine.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Keeps the state number of each server command in order of arrival, so a test can compare the
// whole sequence at once. The other notifications are ignored.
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

// Carries one number and delivers it as the state of a server command, which makes the order of
// events visible in a listener's list.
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
  // Removes a listener from the middle; the one behind it, listeners[3], must still receive
  // everything later on.
  EXPECT_TRUE(manager.removeListener(&listeners[1]));
  EXPECT_FALSE(manager.removeListener(&listeners[1]));
  EXPECT_EQ(manager.getListenerCount(), 3);

  // A refused event still belongs to the caller, so the refused ones are collected and deleted
  // here. Accepted events are left to the manager.
  std::vector<CStateNetEvent*> refused;
  // Two posts more than the ring holds, so exactly the last two are refused.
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
  // Each call delivers one event to all listeners and returns false once the ring is empty.
  while (manager.broadcastOne()) {
  }
  EXPECT_FALSE(manager.broadcastOne());
  std::vector<int> expected;
  // The numbers kMaxEvents and kMaxEvents + 1 were refused and must not show up; 100 comes last
  // because it was posted after the others.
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
  // The same property is added each time, so duplicates count towards the cap like any other
  // entry. Even indices are made reliable, odd ones not.
  for (int i = 0; i < CNetEntityClassType::kMaxSynchronizedProperties; ++i)
    ASSERT_NE(netType.add(&property, nullptr, i % 2 == 0), nullptr);
  EXPECT_EQ(netType.add(&property, nullptr, true), nullptr);
  EXPECT_EQ(netType.getNumProperties(), CNetEntityClassType::kMaxSynchronizedProperties);
  // Both ends of the range are tested: -1 and the first index past a full table give null.
  EXPECT_EQ(netType.getSynchronizedPropertyByIndex(-1), nullptr);
  EXPECT_EQ(netType.getSynchronizedPropertyByIndex(CNetEntityClassType::kMaxSynchronizedProperties), nullptr);
  CSynchronizedProperty* first = netType.getSynchronizedPropertyByIndex(0);
  // Index and tag hash come from the property passed to add.
  EXPECT_EQ(first->getPropertyIndex(), 7);
  EXPECT_EQ(first->getTagHash(), 0x1234u);
  EXPECT_TRUE(first->isReliable());
  EXPECT_FALSE(netType.getSynchronizedPropertyByIndex(1)->isReliable());
  EXPECT_EQ(first->getNetInterpFunction(), nullptr);
}

TEST(NetUtils, DeadReckoningTests) {
  // The numbers fit a squared distance: with base 0.2, factor 0.1 and speed 1 the threshold is
  // 0.3. Being off by 0.5 gives 0.25, which is tolerated.
  const CVector zero(0, 0, 0);
  // Predicted (1, 0, 0) after one second at (1, 0, 0): the threshold is base + factor x 1.
  EXPECT_FALSE(NetUtils::shouldUpdatePos(zero, CVector(1, 0, 0), 1.0f, CVector(1.5f, 0, 0), CVector(1, 0, 0), 0.2f, 0.1f));
  // Off by 0.6 gives 0.36, which is over 0.3. In the next case 0.25 is over the bare base of 0.2,
  // while a speed of 1 would have raised the threshold to 10.2.
  EXPECT_TRUE(NetUtils::shouldUpdatePos(zero, CVector(1, 0, 0), 1.0f, CVector(1.6f, 0, 0), CVector(1, 0, 0), 0.2f, 0.1f));
  // The smaller speed counts: a stopped entity gets no allowance for speed.
  EXPECT_TRUE(NetUtils::shouldUpdatePos(zero, CVector(1, 0, 0), 1.0f, CVector(1.5f, 0, 0), zero, 0.2f, 10.0f));
  // The two calls differ only in the last argument: at 0.04 the turn still calls for an update, at
  // 0.05 it no longer does.
  EXPECT_TRUE(NetUtils::shouldUpdateRot(CQuat(0.9f, 0.3f, 0, 0), 1.0f, 0.05f, 0.04f));
  EXPECT_FALSE(NetUtils::shouldUpdateRot(CQuat(0.9f, 0.3f, 0, 0), 1.0f, 0.05f, 0.05f));

  const CQuat start(1, 0, 0, 0);
  const CQuat still = NetUtils::calcOrientDR(start, zero, 5.0f);
  // Compared exactly: with no spin there is no axis to normalize, and the start orientation must
  // come back unchanged.
  EXPECT_EQ(still.w, 1.0f);
  // A whole turn more ends where the short spin ends.
  const CQuat quarter = NetUtils::calcOrientDR(start, CVector(0, 1.5707963f, 0), 1.0f);
  // A quaternion holds half the angle, so an extra turn of 360 degrees would add 180 there and
  // flip the sign of w and y. Equal signs show that whole turns are removed first.
  const CQuat turnAndQuarter = NetUtils::calcOrientDR(start, CVector(0, 1.5707963f + 6.2831853f, 0), 1.0f);
  EXPECT_NEAR(quarter.w, turnAndQuarter.w, 1e-4f);
  EXPECT_NEAR(quarter.y, turnAndQuarter.y, 1e-4f);
  // A quarter turn is 1.5708 radians, and w is the cosine of half of it, about 0.7071.
  EXPECT_NEAR(quarter.w, std::cos(0.785398f), 1e-4f);
}

TEST(NetworkBase, WithoutATransportThereAreNoStationsOrPlayers) {
  // Tests that set gNetwork must put it back to null, or this one fails.
  ASSERT_EQ(gNetwork, nullptr);
  EXPECT_FALSE(gMultiplayer);
  for (int selection = 0; selection < 3; ++selection) {
    // Without a transport the iterator is at its end from the start, for each of the three
    // selections.
    CNetworkBase::CStationIterator it(selection);
    EXPECT_TRUE(it.end());
    EXPECT_EQ(it.current(), nullptr);
  }
  CStationInfo station;
  EXPECT_EQ(station.getPlayerCount(), 0);
  CNetHandleBase handle;
  EXPECT_FALSE(handle.isValid());
  EXPECT_EQ(handle.pack(), -1);
  // The default constructor has to fill in the size of the whole message.
  EXPECT_EQ(SServerCommand_GameState().m_nSize, sizeof(SServerCommand_GameState));
}

TEST(NetworkHistory, TheHeadAndTheViewerSelectARecordInsideTheRing) {
  // Six records of four bytes each, matching the count and record size set below.
  uint8_t records[6 * 4] = {};
  CNetworkHistory history;
  EXPECT_EQ(history.getCurrentHistory(0), nullptr);  // empty
  history.m_pRecords = records;
  history.m_nRecordSize = 4;
  history.m_nCount = 6;
  const struct {
    int head, viewer, record;  // -1: none
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {-1, 0, 5}, {-6, 0, 0}, {1, 2, 5}, {2, 2, -1}, {-7, 0, -1}, {6, 0, -1}, {0, -1, -1}};
  // A negative head wraps once: -1 + 6 gives record 5 and -6 + 6 gives 0, but -7 stays below the
  // ring. The viewer cases fit two records per viewer: 1 + 2 * 2 is 5, while 2 + 2 * 2 is 6, past
  // the end and not wrapped. A negative viewer gets nothing.
  for (const auto& c : cases) {
    history.m_nHeadIndex = c.head;
    void* expected = c.record < 0 ? nullptr : records + c.record * 4;
    EXPECT_EQ(history.getCurrentHistory(c.viewer), expected) << c.head << "/" << c.viewer;
  }
  history.m_nHeadIndex = 0;
  // Storage and head are valid here, so the record size of zero alone must give null.
  history.m_nRecordSize = 0;
  EXPECT_EQ(history.getCurrentHistory(0), nullptr);
}

// Members are built in this order and destroyed in reverse, so the disc exists for as long as the
// game does.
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
  // The last slot still holds parameter 63, so the refused command with 99 overwrote nothing.
  EXPECT_EQ(machine.getQueuedCommand(63).m_nParameter, 63);
  machine.reset();

  // A level that is not on the disc ends the game with reason 4 and names the level.
  machine.getLevelList().add("nowhere.lvl");
  // The command only puts the machine into the start state; the think call after it tries to load
  // level 0 of the list.
  machine.executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStateStart, 0));
  machine.think(1.0f / 30.0f);
  EXPECT_EQ(machine.getGameState(), CNetworkStateMachine::eStateEnded);
  EXPECT_EQ(machine.getLevelIndex(), 0);
  // Searches for parts of the message, since the full text holds more than either of them.
  EXPECT_NE(strstr(gEd.szGetLastError(), "NETWORK: failed to load map 'nowhere.lvl'"), nullptr);
  EXPECT_NE(strstr(gEd.szGetLastError(), "Errors:\n"), nullptr);

  // Playing: the server's step counts the round time and runs the game loop.
  machine.executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStatePlaying, 0));
  // One step of half a second both adds to the round time and runs one frame of the game loop.
  machine.think(0.5f);
  EXPECT_FLOAT_EQ(machine.getRoundTime(), 0.5f);
  // The test game's loop ends in its first frame: the round is over, the next level due.
  EXPECT_EQ(machine.getGameState(), CNetworkStateMachine::eStateRoundOver);
  EXPECT_EQ(machine.getLevelIndex(), 1);
  // Steps of zero length still move the machine on by one state each. The list has a single level,
  // so index 1 finds nothing to load.
  machine.think(0.0f);  // to state 7
  machine.think(0.0f);  // no level 1: the game ends
  EXPECT_EQ(machine.getGameState(), CNetworkStateMachine::eStateEnded);
  EXPECT_EQ(machine.getMessagesSent(), 0);
  // The qualified call reads the role stored by CEntity itself, bypassing an override in the
  // machine.
  EXPECT_EQ(machine.CEntity::getLocalRole(), 0);  // the session made it the server
  machine.kill();
  EXPECT_EQ(machine.getLevelIndex(), -1);
}

TEST_F(CNetworkStateMachineTest, OnlyTheFirstLoadedHeroBecomesTheHero) {
  CNetworkStateMachine machine;
  CActor hero;
  CActor other;
  // With 1 as the last argument the actor is refused and the hero list must not take it; with 0
  // the next actor is accepted.
  EXPECT_FALSE(machine.onHeroActorLoaded(0, CEntityHandle<CActor>(&other), 1));
  EXPECT_NE(gHeroList[0], &other);
  EXPECT_TRUE(machine.onHeroActorLoaded(0, CEntityHandle<CActor>(&hero), 0));
  EXPECT_EQ(gHeroList[0], &hero);
  // hero is a local object, so the global list has to let go of it before the test returns.
  m_game.setHero(nullptr, 0);
}

TEST_F(CNetworkStateMachineTest, ThereCanOnlyBeOne) {
  CNetworkStateMachine machine;
  // The death test runs the statement in a child process, so the abort does not take this process
  // or the first machine with it.
  EXPECT_DEATH(CNetworkStateMachine second, "There can only be one");
}

TEST(NetworkStateMachineClass, RegistersRoundTimeWithoutAFactoryAndNamesTheMachineToScripts) {
  // The virtual machine has to outlive the inner block, because the export is read and the machine
  // destroyed while it is still running.
  OstrelVirtualMachine::init();
  {
    // Playing begins the game loop of the game object: a stand-in's, not the program's own
    // game, which has no level.
    CTestGameBase game;
    // The machine is made before the class is exported, as the game makes it.
    std::unique_ptr<CNetworkStateMachine> machine(new CNetworkStateMachine);
    // A registry of its own, filled parent first, keeps the test independent of the global ones.
    CEntityClassTypeRegistry registry(4);
    CEntity::initClass(&registry);
    CNetworkStateMachine::initClass(&registry);
    CEntityClassType* type = registry.findByClassName("CNetworkStateMachine");
    ASSERT_EQ(type, &CNetworkStateMachine::registryEntry());
    // With no factory, the class cannot be created through its registry entry.
    EXPECT_EQ(type->getFactory(), nullptr);
    CEntityProperty* roundTime = type->findPropertyByTag("roundTime");
    ASSERT_NE(roundTime, nullptr);
    // The constant is used to mark the property as changed, so it has to match the index that
    // registration assigned.
    EXPECT_EQ(roundTime->m_index, CNetworkStateMachine::roundTimePropertyIndex);
    CNetEntityClassType* netType = type->getNetClassType();
    ASSERT_NE(netType, nullptr);
    EXPECT_EQ(netType->getAssociatedClassType(), type);
    ASSERT_EQ(netType->getNumProperties(), 1);
    CSynchronizedProperty* synchronized = netType->getSynchronizedPropertyByIndex(0);
    EXPECT_FALSE(synchronized->isReliable());
    EXPECT_EQ(synchronized->getPropertyIndex(), roundTime->m_index);
    EXPECT_EQ(synchronized->getNetReckoningFunction(), &CNetworkStateMachine_roundTime_shouldUpdate);
    EXPECT_EQ(synchronized->getNetRecvFunction(), &CNetworkStateMachine_roundTime_recv);

    const OstrelExport* global = OstrelVirtualMachine::findExport("@CNetworkStateMachine gNetworkStateMachine");
    ASSERT_NE(global, nullptr);
    // Scripts see a 32-bit variable. It holds the script address of the machine, not the host
    // pointer, hence the conversion in the comparison below.
    const uint32_t* word = static_cast<const uint32_t*>(OstrelVirtualMachine::resolveAddress(global->value, 4));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(*word, OstrelVirtualMachine::getScriptAddress(machine.get()));
    EXPECT_EQ(machine->getClassType(), type);
    // No history is kept without a transport: a viewer holds no value and must get one.
    SNetViewerInfo viewer;
    EXPECT_TRUE(CNetworkStateMachine_roundTime_shouldUpdate(machine.get(), synchronized, 0.0f, &viewer, 0.0f, 0));
    // Playing restarts the round time and marks it for sending.
    machine->executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStatePlaying, 0));
    machine->think(1.5f);
    EXPECT_TRUE(machine->isPropertyDirty(roundTime->m_index));
    machine.reset();
    // Destroying the machine must clear the variable, or scripts would keep an address to a dead
    // object. word itself remains readable until the virtual machine is killed.
    EXPECT_EQ(*word, 0u);
  }
  OstrelVirtualMachine::kill();
}

// A game whose every frame ends the level run with the chosen result.
class CEndingLoopGameBase : public CTestGameBase {
 public:
  // Returning false ends the loop after a single frame, and the caller may pass null if it does
  // not want the result.
  bool gameLoopProcess(EGameLoopResult* result) override {
    ++m_nFrames;
    if (result) *result = static_cast<EGameLoopResult>(m_nResult);
    return false;
  }
  // Kept as a plain int, so that a test table can list results by number.
  int m_nResult = 0;
  int m_nFrames = 0;
};

// A transport for tests: a station table, the server's answer, and a record of what the
// machine asked of it.
class CRecordingNetwork : public CNetworkBase {
 public:
  bool isServer() override { return m_bServer; }
  // Only indices 0 and 1 exist; anything else gives null. Station 0 is also the local one.
  CStationInfo* getStation(int index) override { return index >= 0 && index < 2 ? &m_aStations[index] : nullptr; }
  CStationInfo* getLocalStation() override { return &m_aStations[0]; }
  // Messages to stations and to the server share one counter.
  void sendToStation(CStationInfo*, const SNetMessageBase&) override { ++m_nSent; }
  void sendToServer(const SNetMessageBase&) override { ++m_nSent; }
  void createNetworkEntity(int, CEntity*) override {}
  int getConnectedPlayerCount() override { return 1; }
  void resetToRemoveEntityList() override {}
  void onGameStateChanged(int state, int) override { m_vecStates.push_back(state); }
  void prepareLevel() override {}
  void onHostMigrated() override { ++m_nMigrations; }
  void joinStationToLevel(CStationInfo*) override { ++m_nJoinedToLevel; }
  void joinStationToPlay(CStationInfo*) override { ++m_nJoinedToPlay; }

  bool m_bServer = true;
  CStationInfo m_aStations[2];
  int m_nSent = 0;
  int m_nMigrations = 0;
  int m_nJoinedToLevel = 0;
  int m_nJoinedToPlay = 0;
  std::vector<int> m_vecStates;
};

class CNetworkGameLoopTest : public ::testing::Test {
 protected:
  // m_network is declared last and so destroyed first. Clearing the pointer here, before any
  // member goes, keeps m_machine from reaching a dead transport in its destructor.
  void TearDown() override { gNetwork = nullptr; }
  CTempDisc m_disc;
  CEndingLoopGameBase m_game;
  CNetworkStateMachine m_machine;
  CRecordingNetwork m_network;
};

TEST_F(CNetworkGameLoopTest, TheServersGameLoopEndDecidesTheNextState) {
  struct SCase {
    int nResult;
    int nState;
    int nLevelIndex;
  };
  const SCase cases[] = {
      {0, CNetworkStateMachine::eStateRoundOver, 1},  // the next level
      {1, CNetworkStateMachine::eStateRoundOver, 0},  // the same level again
      {2, CNetworkStateMachine::eStateEnded, 0},
      {3, CNetworkStateMachine::eStateEnded, 0},
  };
  for (const SCase& c : cases) {
    // Puts the level index back to 0, so each case counts from the same start; result 0 moves it
    // to 1 and result 1 leaves it.
    m_machine.reset();
    m_game.m_nResult = c.nResult;
    m_machine.executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStatePlaying, 0));
    m_machine.think(0.25f);
    EXPECT_EQ(m_machine.getGameState(), c.nState) << c.nResult;
    EXPECT_EQ(m_machine.getLevelIndex(), c.nLevelIndex) << c.nResult;
    // 0.25 in each round, not a growing sum: entering the playing state restarts the time.
    EXPECT_FLOAT_EQ(m_machine.getRoundTime(), 0.25f);
  }
  // Four cases with one think each make four frames, so no case ran the loop twice.
  EXPECT_EQ(m_game.m_nFrames, 4);
  EXPECT_EQ(m_machine.getMessagesSent(), 0);
}

TEST_F(CNetworkGameLoopTest, AClientRunsItsQueuedCommandsAndTheGameLoop) {
  gNetwork = &m_network;
  // Set before the commands arrive, because a server ignores commands from elsewhere while a
  // client queues them.
  m_network.m_bServer = false;
  m_machine.onServerCommand(SServerCommand_GameState(CNetworkStateMachine::eStateStart, 0));
  m_machine.onServerCommand(SServerCommand_GameState(CNetworkStateMachine::eStatePlaying, 0));
  m_machine.think(0.1f);
  EXPECT_EQ(m_machine.CEntity::getLocalRole(), 1);
  // The first step takes on the client role but runs no frame of the game loop yet.
  EXPECT_EQ(m_game.m_nFrames, 0);
  // On the server this result would end the round; the client stays in the playing state and waits
  // for the server.
  m_game.m_nResult = 1;  // only a stopped loop ends a client's game
  m_machine.think(0.1f);
  EXPECT_EQ(m_machine.getGameState(), CNetworkStateMachine::eStatePlaying);
  m_game.m_nResult = 3;
  m_machine.think(0.1f);
  EXPECT_EQ(m_machine.getGameState(), CNetworkStateMachine::eStateEnded);
  EXPECT_EQ(m_game.m_nFrames, 2);
  // Three steps of 0.1 have passed, yet the client's own clock has not moved.
  EXPECT_FLOAT_EQ(m_machine.getRoundTime(), 0.0f);  // only the server counts it
  // Of the states passed through, only playing is reported to the transport; start and the
  // client's own end are not.
  EXPECT_EQ(m_network.m_vecStates, std::vector<int>{CNetworkStateMachine::eStatePlaying});
}

TEST_F(CNetworkGameLoopTest, AJoiningStationIsHandedOverOnlyWithTheCurrentLevelLoaded) {
  gNetwork = &m_network;
  CStationInfo& station = m_network.m_aStations[1];
  station.m_nState = 1;
  // For this state the second number is the checksum of the loaded level, while for the loading
  // state it is the level index.
  const SServerCommand_GameState loaded(CNetworkStateMachine::eStateWaitForStations, 0);
  m_machine.executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStateWaitForStations, 0));
  // The station reports level 1 while the machine is at level 0, so its loaded message must not
  // hand it over.
  m_machine.updateJIPStation(&station, SServerCommand_GameState(CNetworkStateMachine::eStateLoading, 1));
  m_machine.updateJIPStation(&station, loaded);  // loaded another level
  EXPECT_EQ(m_network.m_nJoinedToLevel, 0);
  // Now the station names level 0, and the same loaded message is accepted.
  m_machine.updateJIPStation(&station, SServerCommand_GameState(CNetworkStateMachine::eStateLoading, 0));
  m_machine.updateJIPStation(&station, loaded);
  EXPECT_EQ(m_network.m_nJoinedToLevel, 1);

  m_machine.executeLocalStateCommand(SServerCommand_GameState(CNetworkStateMachine::eStatePlaying, 0));
  // The report is unchanged, but the machine is playing by now, so the station joins the running
  // game instead of the level.
  m_machine.updateJIPStation(&station, loaded);
  EXPECT_EQ(m_network.m_nJoinedToPlay, 1);
  // Another checksum ends that station's game instead.
  m_machine.updateJIPStation(&station, SServerCommand_GameState(CNetworkStateMachine::eStateWaitForStations, 99));
  EXPECT_EQ(m_network.m_nJoinedToPlay, 1);
  // The one message of the whole test so far is the one that ends the game for the station with
  // checksum 99.
  EXPECT_EQ(m_network.m_nSent, 1);

  // A host migration with players left is reported before the next level is called.
  m_machine.onHostMigration(true);
  m_machine.think(0.0f);
  EXPECT_EQ(m_network.m_nMigrations, 1);
  EXPECT_EQ(m_machine.getGameState(), CNetworkStateMachine::eStateNextLevel);
  // The waiting state from the beginning is missing, as it is not reported to the transport.
  EXPECT_EQ(m_network.m_vecStates,
            (std::vector<int>{CNetworkStateMachine::eStatePlaying, CNetworkStateMachine::eStateNextLevel}));
}

}  // namespace
