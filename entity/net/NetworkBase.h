// The network transport as the replication layer sees it, the records it carries and the
// listener of its events. The transport is outside this system and nothing creates it:
// gNetwork stays null and gMultiplayer false, so every caller takes its local path.
#pragma once

#include <cstdint>

class CEntity;

// Network messages: records handed to the transport.
struct SNetMessageBase {
  virtual ~SNetMessageBase() {}
};

struct SServerCommandBase : SNetMessageBase {
  uint16_t m_nSize = 0;
  int32_t m_nType = 0;  // 0: a command to execute
};

struct SServerCommand_GameState : SServerCommandBase {
  SServerCommand_GameState() { m_nSize = static_cast<uint16_t>(sizeof(SServerCommand_GameState)); }
  SServerCommand_GameState(int state, int parameter) : SServerCommand_GameState() {
    m_nGameState = state;
    m_nParameter = parameter;
  }
  int32_t m_nGameState = 0;
  int32_t m_nParameter = 0;
};

struct SClientEventBase : SNetMessageBase {
  uint16_t m_nSize = 0;
  int32_t m_nType = 0;  // 0: finished loading
};

struct SClientEvent_FinishLoading : SClientEventBase {
  SClientEvent_FinishLoading() { m_nSize = static_cast<uint16_t>(sizeof(SClientEvent_FinishLoading)); }
  int32_t m_nLevelChecksum = 0;
};

class CPlayerNetInfo {
 public:
  // No player is ever valid without a transport.
  bool isPlayerValid() const { return false; }
};

class CStationInfo {
 public:
  static const int kMaxPlayersPerStation = 4;
  int getPlayerCount() const;
  // A copy of the last state command recorded for the station.
  SServerCommand_GameState getLastStateCommand() const { return m_lastStateCommand; }
  void setLastStateCommand(const SServerCommand_GameState& command) {
    m_previousStateCommand = m_lastStateCommand;
    m_lastStateCommand = command;
  }
  SServerCommand_GameState getPreviousStateCommand() const { return m_previousStateCommand; }

  int m_nState = 0;  // 0 none, 1 joining, 2 joined
  CPlayerNetInfo m_aPlayers[kMaxPlayersPerStation];

 private:
  SServerCommand_GameState m_lastStateCommand;
  SServerCommand_GameState m_previousStateCommand;
};

// What a listener of the network's events hears.
class INetEventListener {
 public:
  virtual ~INetEventListener() {}
  virtual void onServerCommand(const SServerCommand_GameState& command) = 0;
  virtual void onClientEvent(CStationInfo* station, const SClientEvent_FinishLoading& event) = 0;
  virtual void onStationInfoUpdate(CStationInfo* station) = 0;
  virtual void onStationJoined(CStationInfo* station) = 0;
  virtual void onPlayerJoined(CStationInfo* station) = 0;
  virtual void onStationLeft(CStationInfo* station) = 0;
  virtual void onPlayerLeft(CStationInfo* station) = 0;
  virtual void onSessionTerminated() = 0;
  virtual void onHostMigration(bool bOtherPlayersRemain) = 0;
  virtual void onNetworkError(int kind) = 0;
};

// The transport's interface. Only its shape is used here.
class CNetworkBase {
 public:
  static const int kMaxStations = 16;

  virtual ~CNetworkBase() {}
  virtual bool isServer() = 0;
  virtual CStationInfo* getStation(int index) = 0;
  virtual CStationInfo* getLocalStation() = 0;
  virtual void sendToStation(CStationInfo* station, const SNetMessageBase& message) = 0;
  virtual void sendToServer(const SNetMessageBase& message) = 0;
  virtual void createNetworkEntity(int mode, CEntity* entity) = 0;
  virtual int getConnectedPlayerCount() = 0;
  virtual void resetToRemoveEntityList() = 0;
  // The state machine's game state changed (state, and the level index it concerns).
  virtual void onGameStateChanged(int state, int levelIndex) = 0;
  // A level was loaded: its networked entities can be made ready before it is readied.
  virtual void prepareLevel() = 0;
  // The server took over after a host migration with players remaining.
  virtual void onHostMigrated() = 0;
  // A joining station finished loading the current level while the others load or wait.
  virtual void joinStationToLevel(CStationInfo* station) = 0;
  // A joining station finished loading the current level while it is being played.
  virtual void joinStationToPlay(CStationInfo* station) = 0;

  // Walks the station table from index 0: selection 0 keeps joining stations (state 1), 1
  // joined ones (state 2), 2 any in use (state above 0). Ends at once without a transport.
  class CStationIterator {
   public:
    explicit CStationIterator(int selection);
    void next();
    bool end() const { return m_nIndex >= kMaxStations; }
    CStationInfo* current() const;

   private:
    bool keeps(int index) const;
    int m_nSelection;
    int m_nIndex;
  };

  // The transport's critical section: there is no transport thread, so it takes no lock.
  struct SScopedNetThreadCS {
    SScopedNetThreadCS() {}
  };
};

extern CNetworkBase* gNetwork;
extern bool gMultiplayer;
