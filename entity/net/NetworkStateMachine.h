// The network game's state machine, an entity whose round time is synchronized. It
// listens to the network's events, keeps the game state, the level list and a queue of
// commands from the server, and steps the game from level to level. No transport exists
// in this system: the machine is the server of a game of one, every command it would send
// to other stations is only executed locally, and the listener calls come from nothing.
#pragma once

#include "core/StrList.h"
#include "entity/Entity.h"
#include "entity/EntityHandle.h"
#include "entity/net/NetworkBase.h"

class CActor;
class CEntityClassType;
class CEntityClassTypeRegistry;
class CSynchronizedProperty;
struct SNetViewerInfo;

class CNetworkStateMachine : public CEntity, public INetEventListener {
 public:
  static constexpr int kMaxQueuedCommands = 64;
  enum EGameState {
    eStateStart = 1,
    eStateWaitForLevel = 2,
    eStateLoading = 3,
    eStateWaitForStations = 4,
    eStatePlaying = 5,
    eStateRoundOver = 6,
    eStateNextLevel = 7,
    eStateEnded = 8
  };
  // Reasons of state 8.
  enum EEndReason {
    eEndNormal = 0,
    eEndChecksumMismatch = 3,
    eEndLevelFailed = 4,
    eEndNoPlayers = 8,
    eEndNoFurtherLevel = 11
  };

  // Registers the class with the synchronized "roundTime" and exports the script global
  // "gNetworkStateMachine". The class has no factory: the one machine is made in code.
  static void initClass(CEntityClassTypeRegistry* registry);
  static CEntityClassType& registryEntry();
  CEntityClassType* getClassType() const override;
  // The index of "roundTime" in the class's properties; -1 until the class is registered.
  static int roundTimePropertyIndex;

  // A second machine is fatal ("There can only be one").
  CNetworkStateMachine();
  ~CNetworkStateMachine() override;
  CNetworkStateMachine(const CNetworkStateMachine&) = delete;
  CNetworkStateMachine& operator=(const CNetworkStateMachine&) = delete;

  // Resets and listens to theNetEventManager.
  virtual void init();
  // Empties the level list, level index -1, stops listening.
  virtual void kill();
  // State, queue, checksum, pending request, level name and level index to 0.
  virtual void reset();
  // The entity's local role from the transport: 1 on a client, 0 on the server.
  virtual void initSession();
  // False with a pending request other than 0 or 7; else waits for the other stations.
  virtual bool stationReadyToGo();
  // Unloads everything, loads and readies the level, and computes its checksum.
  virtual bool loadLevel(const char* name, CStrList& errors, CStrList& warnings);
  // The first loaded hero (index 0) becomes the game base's hero; true for it, false for
  // any other index.
  virtual bool onHeroActorLoaded(int result, const CEntityHandle<CActor>& actor, int index);

  // The server is the authority: a station that is the server ignores commands arriving
  // from elsewhere, and a full queue refuses further commands.
  void onServerCommand(const SServerCommand_GameState& command) override;
  // Only the server hears stations finish loading.
  void onClientEvent(CStationInfo* station, const SClientEvent_FinishLoading& event) override;
  void onStationInfoUpdate(CStationInfo*) override {}
  void onStationJoined(CStationInfo* station) override;
  void onPlayerJoined(CStationInfo*) override {}
  void onStationLeft(CStationInfo*) override {}
  void onPlayerLeft(CStationInfo*) override {}
  void onSessionTerminated() override {}
  void onHostMigration(bool bOtherPlayersRemain) override;
  void onNetworkError(int kind) override;
  virtual void think(float dt);

  // True when the command was queued.
  bool queueServerCommand(const SServerCommand_GameState& command);
  bool isServer() const;
  int getLocalRole() const override { return isServer() ? 0 : 1; }
  // Forwards to the transport; nothing to do without one.
  void createNetworkEntity(ENetCreateMode mode, CEntity* entity) override;
  void executeLocalStateCommand(const SServerCommand_GameState& command);
  // Sends the command to the stations (joining ones too for execute type 0) and executes
  // it here; without multiplayer only the local execution happens.
  void executeRemoteStateCommand(const SServerCommand_GameState& command, int executeType);
  void updateJIPStation(CStationInfo* station, const SServerCommand_GameState& command);
  bool areStationsReady(bool bForce);

  int getGameState() const { return m_nGameState; }
  int getQueuedCommandCount() const { return m_nQueuedCommands; }
  const SServerCommand_GameState& getQueuedCommand(int index) const { return m_aCommandQueue[index]; }
  int getPendingRequest() const { return m_nPendingRequest; }
  int getLevelIndex() const { return m_nLevelIndex; }
  int getLevelChecksum() const { return m_nLevelChecksum; }
  float getRoundTime() const { return m_fRoundTime; }
  CStrList& getLevelList() { return m_levelList; }
  // How many messages went to a transport: none can while there is none.
  int getMessagesSent() const { return m_nMessagesSent; }

 private:
  void sendToStation(CStationInfo* station, const SServerCommand_GameState& command);
  bool anotherLevelFollows() const { return m_nLevelIndex < m_levelList.getCount() - 1; }
  void popQueuedCommand();
  void tellTransportGameState();
  void markRoundTimeChanged();
  // The game base's frame; false when the level run ended, with its result.
  bool processGameLoop(int& result);
  // Ends, restarts or rounds off the level run after the game loop reported its end.
  void serverEndGameLoop(int result);

  float m_fRoundTime = 0.0f;
  uint8_t m_bServer = 0;
  int m_nLevelChecksum = 0;
  int m_nLevelIndex = 0;
  CStrList m_levelList;
  int m_nGameState = 0;
  int m_nPendingRequest = 0;
  SServerCommand_GameState m_aCommandQueue[kMaxQueuedCommands];
  int m_nQueuedCommands = 0;
  char m_szLevelName[64] = {};
  int m_nMessagesSent = 0;
};

// Dead reckoning of "roundTime": true when its whole seconds differ from the viewer's
// history, or when the viewer has no history yet.
bool CNetworkStateMachine_roundTime_shouldUpdate(CEntity* entity, CSynchronizedProperty* property, float time,
                                                 SNetViewerInfo* viewer, float threshold, int parameter);
// Receiving "roundTime" does nothing more than the transport's copy.
void CNetworkStateMachine_roundTime_recv(CEntity* entity, CSynchronizedProperty* property, void* data, bool bFlag);

extern CNetworkStateMachine* gNetworkStateMachine;
