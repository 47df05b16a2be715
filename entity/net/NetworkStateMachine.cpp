/*
 * Drives a game from level to level as a chain of state commands. On the server, think() chooses
 * the next command from the current state and usually hands it to executeRemoteStateCommand(),
 * which tells the stations in multiplayer and then runs it through executeLocalStateCommand(). A
 * client's think() instead takes commands from the queue that onServerCommand() fills. Host
 * migration and network errors only set m_nPendingRequest, which think() examines before its
 * normal step. After reset() the state is 0, from which the server's normal step starts no level,
 * so a start command has to be executed first.
 */
#include "entity/net/NetworkStateMachine.h"

#include "core/Fatal.h"
#include "entity/EntityClassType.h"
#include "entity/EntityProperty.h"
#include "entity/net/NetEntityClassType.h"
#include "entity/net/NetworkHistory.h"
#include "entity/net/NetEventManager.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "io/FileInfo.h"
#include "io/codecs/CrcCalc.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>
#include <cstring>

CNetworkStateMachine* gNetworkStateMachine = nullptr;
int CNetworkStateMachine::roundTimePropertyIndex = -1;

namespace {

CNetEntityClassType NetCNetworkStateMachine_networkPropertyList;
// The script global "@CNetworkStateMachine gNetworkStateMachine": the reference word of
// the machine that lived when the class was exported, 0 once it is gone.
uint32_t networkStateMachineScriptReference = 0;

CEntity* createNetworkStateMachine() { return new CNetworkStateMachine; }

// The build's revision, the last ingredient of a level checksum.
const char* const kNetChecksumRevision = "30865";

// Appends behind the text already in out, which must be terminated, so several lists can share one
// buffer. snprintf returns the length it wanted to write, so used can pass size once text is cut;
// the used < size tests then stop further writes.
void appendNetMessageBlock(char* out, int size, const char* heading, CStrList& list) {
  if (list.getCount() == 0) return;
  int used = static_cast<int>(strlen(out));
  used += snprintf(out + used, static_cast<size_t>(size - used), "%s\n", heading);
  for (int i = 0; i < list.getCount() && used < size; ++i)
    used += snprintf(out + used, static_cast<size_t>(size - used), "%s\n", list.get(i));
  if (used < size) snprintf(out + used, static_cast<size_t>(size - used), "\n\n");
}

}  // namespace

CEntityClassType& CNetworkStateMachine::registryEntry() {
  // Built on the first call, which also fetches the parent's entry, so the parent exists first
  // whatever the order of registration.
  static CEntityClassType type("CNetworkStateMachine", &createNetworkStateMachine, nullptr, 1,
                               &CEntity::registryEntry(), sizeof(CNetworkStateMachine),
                               &NetCNetworkStateMachine_networkPropertyList);
  return type;
}

CEntityClassType* CNetworkStateMachine::getClassType() const { return &registryEntry(); }

void CNetworkStateMachine::initClass(CEntityClassTypeRegistry* registry) {
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    NetCNetworkStateMachine_networkPropertyList.setAssociatedClassType(&type);
    CEntityProperty* roundTime = type.add(CEntityProperty::kTypeFloat, "Round time", "roundTime",
                                          ENTITY_MEMBER_OFFSET(CNetworkStateMachine, m_fRoundTime), true, 4);
    roundTime->setFlag(CEntityProperty::kFlagSynchronized, true);
    // markRoundTimeChanged() needs this index and does nothing while it is still -1.
    roundTimePropertyIndex = roundTime->m_index;
    CSynchronizedProperty* synchronized = NetCNetworkStateMachine_networkPropertyList.add(roundTime, &type, false);
    synchronized->setNetReckoningFunction(&CNetworkStateMachine_roundTime_shouldUpdate, 0.0f, 0);
    synchronized->setNetRecvFunction(&CNetworkStateMachine_roundTime_recv);
  }
  // The one machine is made in code; level text cannot create another.
  type.setFactory(nullptr);
  OstrelVirtualMachine::exportClass("CNetworkStateMachine", "CEntity", -1);
  networkStateMachineScriptReference =
      gNetworkStateMachine ? OstrelVirtualMachine::getScriptAddress(gNetworkStateMachine) : 0;
  OstrelVirtualMachine::exportGlobalVariable("@CNetworkStateMachine gNetworkStateMachine",
                                             &networkStateMachineScriptReference, nullptr, nullptr, 4);
}

bool CNetworkStateMachine_roundTime_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float,
                                                 SNetViewerInfo* viewer, float, int) {
  CNetworkHistory* history = CSynchronizedProperty::getAs_networkHistory(entity);
  const void* sent = history && viewer ? history->getCurrentHistory(viewer->m_nIndex) : nullptr;
  // A viewer that holds no value yet must be sent one.
  if (!sent || !property) return true;
  float fSent = 0.0f;
  // The record is an untyped byte address with no promise of alignment, so the float is copied out
  // rather than read through a cast pointer.
  std::memcpy(&fSent, sent, sizeof fSent);
  const float fNow = static_cast<CNetworkStateMachine*>(entity)->getRoundTime();
  // Fractions are cut off: 12.1 in the history and 12.9 now both give 12 and the answer is false,
  // while 13.0 now gives 13 and true.
  return static_cast<long long>(fNow) != static_cast<long long>(fSent);
}

void CNetworkStateMachine_roundTime_recv(CEntity*, CSynchronizedProperty*, void*, bool) {}

CNetworkStateMachine::CNetworkStateMachine() {
  if (gNetworkStateMachine) GTFO("There can only be one");
  // Inside a constructor this virtual call runs this class's own reset(). That function leaves the
  // server flag and the round time alone, so both are set separately.
  reset();
  m_bServer = 0;
  m_fRoundTime = 0.0f;
  gNetworkStateMachine = this;
}

CNetworkStateMachine::~CNetworkStateMachine() {
  // Done here as well as in kill(), so that a machine destroyed without kill() does not stay
  // behind as a dangling listener.
  theNetEventManager.removeListener(this);
  if (gNetworkStateMachine == this) {
    gNetworkStateMachine = nullptr;
    networkStateMachineScriptReference = 0;
  }
}

void CNetworkStateMachine::init() {
  reset();
  theNetEventManager.addListener(this);
}

void CNetworkStateMachine::kill() {
  m_levelList.removeAll();
  // With index -1, a server that is started again goes from the start state straight to ended
  // instead of loading.
  m_nLevelIndex = -1;
  theNetEventManager.removeListener(this);
}

// The level list, round time, server flag and message count are kept, so levels added before
// init() survive it. Setting the count to 0 is enough to empty the queue.
void CNetworkStateMachine::reset() {
  m_nGameState = 0;
  m_nQueuedCommands = 0;
  m_nLevelChecksum = 0;
  m_nPendingRequest = 0;
  m_szLevelName[0] = 0;
  m_nLevelIndex = 0;
}

bool CNetworkStateMachine::isServer() const {
  // While loading, the role is the one saved on entering that state, so it cannot change halfway
  // through a load whatever the transport reports.
  if (m_nGameState == eStateLoading) return m_bServer != 0;
  return gNetwork ? gNetwork->isServer() : true;
}

void CNetworkStateMachine::initSession() { setLocalRole(gNetwork && !gNetwork->isServer() ? 1 : 0); }

void CNetworkStateMachine::createNetworkEntity(ENetCreateMode mode, CEntity* entity) {
  if (gNetwork) gNetwork->createNetworkEntity(mode, entity);
}

void CNetworkStateMachine::tellTransportGameState() {
  if (gNetwork) gNetwork->onGameStateChanged(m_nGameState, m_nLevelIndex);
}

void CNetworkStateMachine::markRoundTimeChanged() {
  if (roundTimePropertyIndex >= 0) setPropertyChanged(roundTimePropertyIndex);
}

bool CNetworkStateMachine::processGameLoop(int& result) {
  // Without a game base this go-on result stands and the method returns true, so the playing state
  // just continues.
  CGameBase::EGameLoopResult loopResult = CGameBase::eGameLoopGoOn;
  const bool bGoOn = !gGameBase || gGameBase->gameLoopProcess(&loopResult);
  result = loopResult;
  return bGoOn;
}

bool CNetworkStateMachine::onHeroActorLoaded(int, const CEntityHandle<CActor>& actor, int index) {
  if (index != 0) return false;
  if (gGameBase) gGameBase->setHero(actor.ptr(), 0);
  return true;
}

// Returns early without a transport or station, so m_nMessagesSent counts only commands that were
// really handed over.
void CNetworkStateMachine::sendToStation(CStationInfo* station, const SServerCommand_GameState& command) {
  if (!gNetwork || !station) return;
  gNetwork->sendToStation(station, command);
  ++m_nMessagesSent;
}

bool CNetworkStateMachine::queueServerCommand(const SServerCommand_GameState& command) {
  if (m_nQueuedCommands >= kMaxQueuedCommands) return false;
  m_aCommandQueue[m_nQueuedCommands++] = command;
  return true;
}

// Shifts the rest down so that slot 0 is the oldest command, which think() and stationReadyToGo()
// both rely on.
void CNetworkStateMachine::popQueuedCommand() {
  for (int i = 1; i < m_nQueuedCommands; ++i) m_aCommandQueue[i - 1] = m_aCommandQueue[i];
  if (m_nQueuedCommands > 0) --m_nQueuedCommands;
}

void CNetworkStateMachine::onServerCommand(const SServerCommand_GameState& command) {
  if (isServer() || command.m_nType != 0) return;
  // Only queued here; think() executes it later, so an arriving command cannot change the state in
  // the middle of a step.
  queueServerCommand(command);
}

void CNetworkStateMachine::onClientEvent(CStationInfo* station, const SClientEvent_FinishLoading& event) {
  if (!isServer() || !station || event.m_nType != 0) return;
  // The client's checksum is stored as the parameter of a wait-for-stations command, the form in
  // which areStationsReady() and updateJIPStation() compare it with m_nLevelChecksum.
  SServerCommand_GameState loaded(eStateWaitForStations, event.m_nLevelChecksum);
  if (station->m_nState == 1) updateJIPStation(station, loaded);
  else station->setLastStateCommand(loaded);
}

// Brings a newly joined station up to the current state. If it arrives while level 2 is being
// played, it gets start, then loading with parameter 2, and its finish event later comes back
// through onClientEvent(). In the start and wait-for-level states it gets start alone.
void CNetworkStateMachine::onStationJoined(CStationInfo* station) {
  if (!isServer() || m_nGameState < eStateStart || m_nGameState > eStateNextLevel || !station || !gNetwork) return;
  const SServerCommand_GameState start(eStateStart, 0);
  sendToStation(station, start);
  updateJIPStation(station, start);
  if (m_nGameState >= eStateLoading && m_nGameState <= eStatePlaying) {
    const SServerCommand_GameState load(eStateLoading, m_nLevelIndex);
    sendToStation(station, load);
    updateJIPStation(station, load);
  } else if (m_nGameState >= eStateRoundOver) {
    if (anotherLevelFollows()) {
      const SServerCommand_GameState wait(eStateWaitForLevel, 0);
      sendToStation(station, wait);
      updateJIPStation(station, wait);
    } else {
      SServerCommand_GameState ended(eStateEnded, eEndNoFurtherLevel);
      sendToStation(station, ended);
      station->setLastStateCommand(ended);
    }
  }
}

// Request 7 lets think() carry on with the game, while 6 makes it end the game with 6 as the
// reason.
void CNetworkStateMachine::onHostMigration(bool bOtherPlayersRemain) { m_nPendingRequest = bOtherPlayersRemain ? 7 : 6; }

// Kinds other than 0 and 2 leave the pending request as it was. Both 9 and 12 make think() end the
// game and become the end reason.
void CNetworkStateMachine::onNetworkError(int kind) {
  if (kind == 0) m_nPendingRequest = 9;
  else if (kind == 2) m_nPendingRequest = 12;
}

void CNetworkStateMachine::updateJIPStation(CStationInfo* station, const SServerCommand_GameState& command) {
  // Recording comes first: it moves the station's earlier command into the previous slot, where
  // the loading test below looks for it.
  station->setLastStateCommand(command);
  if (command.m_nGameState != eStateWaitForStations) return;
  // While the server is still loading, m_nLevelChecksum is 0 or belongs to an earlier level, so
  // the comparison is made only from the waiting state on.
  if (m_nGameState >= eStateWaitForStations && command.m_nParameter != m_nLevelChecksum) {
    SServerCommand_GameState mismatch(eStateEnded, eEndChecksumMismatch);
    sendToStation(station, mismatch);
    return;
  }
  if (m_nGameState == eStateLoading || m_nGameState == eStateWaitForStations) {
    // Only a station that loaded the current level can join it.
    const SServerCommand_GameState previous = station->getPreviousStateCommand();
    // With level 2 current, the station must have been told to load 2; a late report for level 1
    // is ignored.
    if (gNetwork && previous.m_nGameState == eStateLoading && previous.m_nParameter == m_nLevelIndex)
      gNetwork->joinStationToLevel(station);
    return;
  }
  if (m_nGameState == eStatePlaying) {
    if (gNetwork) gNetwork->joinStationToPlay(station);
    return;
  }
  SServerCommand_GameState next = anotherLevelFollows() ? SServerCommand_GameState(eStateWaitForLevel, 0)
                                                        : SServerCommand_GameState(eStateEnded, eEndNoFurtherLevel);
  sendToStation(station, next);
  station->setLastStateCommand(next);
}

// Looks at joined stations only. One that has not reported its level makes the answer false at
// once; one with a different checksum is told to end but does not hold up the rest. Without a
// transport the loop has no steps and the answer is true, so a local game moves on to playing.
bool CNetworkStateMachine::areStationsReady(bool) {
  bool bReady = true;
  for (CNetworkBase::CStationIterator it(1); !it.end(); it.next()) {
    CStationInfo* station = it.current();
    if (!station || (gNetwork && station == gNetwork->getLocalStation())) continue;
    SServerCommand_GameState last = station->getLastStateCommand();
    if (last.m_nGameState != eStateWaitForStations) return false;
    if (last.m_nParameter != m_nLevelChecksum) sendToStation(station, SServerCommand_GameState(eStateEnded, eEndChecksumMismatch));
  }
  return bReady;
}

void CNetworkStateMachine::executeRemoteStateCommand(const SServerCommand_GameState& command, int executeType) {
  if (gMultiplayer) {
    for (CNetworkBase::CStationIterator it(2); !it.end(); it.next()) {
      CStationInfo* station = it.current();
      if (!station || (gNetwork && station == gNetwork->getLocalStation())) continue;
      if (station->m_nState == 2) {
        sendToStation(station, command);
        station->setLastStateCommand(command);
      } else if (station->m_nState == 1 && executeType == 0) {
        sendToStation(station, command);
        updateJIPStation(station, command);
      }
    }
  }
  // Runs last because a loading command does the whole load in this call and can move the state on
  // again before it returns; the stations should hear this command before any that follows from
  // it.
  executeLocalStateCommand(command);
}

bool CNetworkStateMachine::loadLevel(const char* name, CStrList& errors, CStrList& warnings) {
  if (!gGameBase) {
    errors.add("no game");
    return false;
  }
  // The flag is cleared for the load and restored ahead of both returns below; a return added in
  // between would leave it cleared.
  const uint8_t bNoDisk = gShouldNotHitTheDisk;
  gShouldNotHitTheDisk = 0;
  // The old level goes before the new one is tried, so a failed load does not bring it back.
  gGameBase->unloadEverything();
  if (gNetwork) gNetwork->resetToRemoveEntityList();
  DynamicString error;
  bool bLoaded = gGameBase->loadLevel(name, error);
  if (!bLoaded) errors.add(error);
  if (bLoaded && gNetwork) gNetwork->prepareLevel();
  if (bLoaded) bLoaded = gGameBase->getReady(errors, warnings, false);
  gShouldNotHitTheDisk = bNoDisk;
  if (!bLoaded) return false;
  // The checksum depends on order: two stations agree only if their actor lists match in sequence,
  // serial, slot and class name, and their revision text is the same. It is taken after
  // getReady(), from the list as that call left it.
  CCrcCalc crc;
  for (CActor* actor = gGameBase->m_pFirstActor; actor; actor = actor->getNextActor()) {
    crc.calcInt(actor->getSerial());
    crc.calcInt(actor->getSlot());
    if (const char* className = actor->getClassName()) crc.calcString(className);
  }
  crc.calcString(kNetChecksumRevision);
  m_nLevelChecksum = static_cast<int>(crc.getCrc());
  // A longer name is cut to 63 characters and the terminator.
  snprintf(m_szLevelName, sizeof m_szLevelName, "%s", name);
  return true;
}

bool CNetworkStateMachine::stationReadyToGo() {
  // Request 7 does not stop the station, because think() continues the game for it; other requests
  // leave the state at loading until think() ends the game.
  if (m_nPendingRequest != 0 && m_nPendingRequest != 7) return false;
  executeLocalStateCommand(SServerCommand_GameState(eStateWaitForStations, 0));
  // Entering the loading state removed loads from the head of the queue, so one found here arrived
  // during this load. The level just loaded is about to be replaced, and its finish is not
  // reported.
  const bool bLoadQueued = m_nQueuedCommands > 0 && m_aCommandQueue[0].m_nGameState == eStateLoading;
  if (!isServer() && !bLoadQueued && gNetwork) {
    SClientEvent_FinishLoading finished;
    finished.m_nLevelChecksum = m_nLevelChecksum;
    gNetwork->sendToServer(finished);
    ++m_nMessagesSent;
  }
  return true;
}

void CNetworkStateMachine::executeLocalStateCommand(const SServerCommand_GameState& command) {
  // Read before m_nGameState changes: once the state is loading, isServer() answers from
  // m_bServer, which holds the value of an earlier load until it is set below.
  const bool bServer = isServer();
  // Closes the run that gameLoopBegin() opened, and has to look at the old state before it is
  // overwritten.
  if (m_nGameState == eStatePlaying && command.m_nGameState != eStatePlaying && gGameBase) gGameBase->gameLoopEnd();
  m_nGameState = command.m_nGameState;
  switch (m_nGameState) {
    case eStateStart:
      initSession();
      break;
    case eStateLoading: {
      while (m_nQueuedCommands > 0 && m_aCommandQueue[0].m_nGameState == eStateLoading) popQueuedCommand();
      m_bServer = bServer ? 1 : 0;
      m_nLevelIndex = command.m_nParameter;
      // The index comes from the command, possibly from another station, so it is checked before
      // the list is read.
      const char* name = m_nLevelIndex >= 0 && m_nLevelIndex < m_levelList.getCount() ? m_levelList.get(m_nLevelIndex) : "";
      tellTransportGameState();
      CStrList errors;
      CStrList warnings;
      if (loadLevel(name, errors, warnings)) {
        stationReadyToGo();
      } else {
        char blocks[2048] = "";
        appendNetMessageBlock(blocks, sizeof blocks, "Errors:", errors);
        appendNetMessageBlock(blocks, sizeof blocks, "Warnings:", warnings);
        gEd.error("NETWORK: failed to load map '%s'\n\n%s%s\n", name, blocks, "");
        // A pending request takes precedence as the reason: 9 after a network error of kind 0,
        // otherwise 4 for the failed level.
        executeLocalStateCommand(
            SServerCommand_GameState(eStateEnded, m_nPendingRequest ? m_nPendingRequest : eEndLevelFailed));
      }
      // The nested commands above have usually moved the state on to waiting or ended, and this
      // second call reports that.
      tellTransportGameState();
      break;
    }
    case eStatePlaying:
      tellTransportGameState();
      if (gGameBase) gGameBase->gameLoopBegin();
      if (m_fRoundTime != 0.0f) {
        m_fRoundTime = 0.0f;
        markRoundTimeChanged();
      }
      break;
    case eStateRoundOver:
      // Only the server advances the index; clients receive it as the parameter of the next
      // loading command. From level 1, parameter 0 leads to level 2, while parameter 2 stays at 1.
      if (bServer && command.m_nParameter != 2) ++m_nLevelIndex;
      // Only a running script machine has threads to end.
      if (OstrelVirtualMachine::threadList) OstrelVirtualMachine::killAllThreads();
      break;
    case eStateNextLevel:
      tellTransportGameState();
      break;
    case eStateEnded:
      // A later start command then begins with the first level of the list.
      m_nLevelIndex = 0;
      break;
    default:
      break;
  }
}

void CNetworkStateMachine::think(float dt) {
  const bool bServer = isServer();
  if (m_nPendingRequest == 7) {
    m_nPendingRequest = 0;
    if (bServer) {
      if (gNetwork) gNetwork->onHostMigrated();
      // No round-over command is run here, so the level index is not advanced and the next-level
      // state loads the same level again.
      if (m_nGameState < eStateRoundOver) executeRemoteStateCommand(SServerCommand_GameState(eStateNextLevel, 7), 1);
    }
    return;
  }
  // On the server the state is now ended, so neither the player check nor the switch below does
  // anything more in this call.
  if (m_nPendingRequest != 0) executeLocalStateCommand(SServerCommand_GameState(eStateEnded, m_nPendingRequest));
  if (!bServer) {
    if (m_nQueuedCommands > 0) {
      // Copied out first, because popQueuedCommand() overwrites slot 0. One command is taken per
      // call.
      SServerCommand_GameState command = m_aCommandQueue[0];
      popQueuedCommand();
      executeLocalStateCommand(command);
    }
    int result = 0;
    // A client ends by itself only on a stop; after other results it keeps playing until the
    // server sends a command.
    if (m_nGameState == eStatePlaying && !processGameLoop(result) && result == CGameBase::eGameLoopStop)
      executeLocalStateCommand(SServerCommand_GameState(eStateEnded, eEndNormal));
    return;
  }
  if (gMultiplayer && m_nGameState != eStateEnded && gNetwork && gNetwork->getConnectedPlayerCount() < 1)
    executeRemoteStateCommand(SServerCommand_GameState(eStateEnded, eEndNoPlayers), 1);
  switch (m_nGameState) {
    case eStateStart:
      if (m_nLevelIndex < 0) executeRemoteStateCommand(SServerCommand_GameState(eStateEnded, eEndNormal), 1);
      else executeRemoteStateCommand(SServerCommand_GameState(eStateLoading, m_nLevelIndex), 0);
      break;
    case eStateWaitForStations:
      if (areStationsReady(false)) executeRemoteStateCommand(SServerCommand_GameState(eStatePlaying, 0), 1);
      break;
    case eStatePlaying: {
      m_fRoundTime += dt;
      markRoundTimeChanged();
      int result = 0;
      if (!processGameLoop(result)) serverEndGameLoop(result);
      break;
    }
    case eStateRoundOver:
      executeRemoteStateCommand(SServerCommand_GameState(eStateNextLevel, 0), 1);
      break;
    case eStateNextLevel:
      // Round over has already advanced the index: after the last of two levels it is 2, outside
      // the list, and the game ends normally.
      if (m_nLevelIndex >= 0 && m_nLevelIndex < m_levelList.getCount())
        executeRemoteStateCommand(SServerCommand_GameState(eStateLoading, m_nLevelIndex), 0);
      else
        executeRemoteStateCommand(SServerCommand_GameState(eStateEnded, eEndNormal), 0);
      break;
    default:
      break;
  }
}

// Turns the finished run's result into a state command. A stop ends the game on this machine
// without sending anything, while 2 also tells the stations. A restart and the remaining results
// both pass through round over, where the parameter decides whether the level index advances.
void CNetworkStateMachine::serverEndGameLoop(int result) {
  switch (result) {
    case CGameBase::eGameLoopStop:
      executeLocalStateCommand(SServerCommand_GameState(eStateEnded, eEndNormal));
      break;
    case 2:  // the network game ends for every station
      executeRemoteStateCommand(SServerCommand_GameState(eStateEnded, eEndNormal), 0);
      break;
    case CGameBase::eGameLoopRestart:
      // Parameter 2 replays the same level.
      executeRemoteStateCommand(SServerCommand_GameState(eStateRoundOver, 2), 1);
      break;
    default:
      executeRemoteStateCommand(SServerCommand_GameState(eStateRoundOver, 0), 1);
      break;
  }
}
