// The mission system: a level's missions in one table of 256, in creation order. Once a
// frame it runs the active missions' update events, counts their time limits down and
// turns the HUD arrow toward the current objective along its node mesh. Every entry's
// status and indicator switch go into each checkpoint (a block of 2048 bytes, big-endian)
// and come back with it by position.
#pragma once

#include "game/flow/Mission.h"

class CInStream;
class COutStream;
class String;

class CMissionSystem {
 public:
  static constexpr int kMaxMissions = 256;
  static constexpr int kSaveStateSize = kMaxMissions * 8;

  void init() {}
  void kill() {}
  void cache() {}
  // Every entry reset, none handed out, no node mesh, no load pending, no current id.
  void resetAllMissions();
  // One frame: missions restored by a load are enabled again, the active ones updated and
  // timed, the arrow turned.
  void process(float dt);

  int getSaveStateSize() const { return kSaveStateSize; }
  void saveState(COutStream& out) const;
  // Reads every entry's status and indicator switch; false with the reason at the first
  // short read (the entries read so far keep their new values).
  bool loadState(CInStream& in, String& error);

  bool bNodeMeshReadyForArrowToBeShown() const;

  // The next free entry, active-pending unless a restored status is active or completed;
  // null when all 256 are handed out.
  CMission* getNewMissionInstance(const char* name);
  CMission* getMissionByName(const char* name);
  CMission* getMissionByIndex(int index);
  void setMissionGroupStatus(int groupNumber, int status);

  int m_nMissionCount = 0;
  CMission m_aoMissions[kMaxMissions];
  float m_fArrowHeading = 0.0f;
  CNodeMesh* m_poCurrentNodeMesh = nullptr;
  bool m_bStateLoaded = false;
  int m_nCurrentMissionID = -1;
};

extern CMissionSystem theMissionManager;
extern CMissionSystem* gMissionSystem;

// Look-ahead along the node mesh's route (feet) and the depth of the HUD arrow.
extern const float sNodeActivationRange;
extern const float sHudArrowZOffSet;

// The missions' script interface: the EStatus enumeration, the mission functions and the
// CMission class.
struct MissionGlobals {
  static void initClass();
};
