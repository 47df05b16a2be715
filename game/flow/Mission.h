// A level's mission or objective: a script object kept in the mission system's table. The
// record is what scripts see: every member a 32-bit word at the position the script class
// declares (references to actors and missions are script words, script functions their
// bound addresses), then the name.
#pragma once

#include <cstdint>

enum EStatus : int32_t {
  STATUS_INACTIVE = 0,
  STATUS_ACTIVE_PENDING = 1,
  STATUS_ACTIVE = 2,
  STATUS_COMPLETED = 3,
  STATUS_FAILED = 4,
  STATUS_UKNOWN = 5,  // only getMissionStatus of a null mission
};

class CActor;
class CNodeMesh;
class CMissionIndicator;

class CMission {
 public:
  static constexpr int kNameSize = 128;

  CMission() {
    reset();
    missionIndicator = 0;
    name[0] = 0;
  }

  // Every member but the indicator and the name to its start value.
  void reset();
  // From active-pending only: active, the actor activated, the indicator and the arrow
  // set up, the mission id published, onEnable called.
  void enable();
  // From active only: completed, the actor activated, onCompletion called, the indicator
  // hidden, the arrow's mission flag cleared, the next mission enabled.
  void completed();
  // From active only: failed, the actor activated, onFailure called.
  void failed();

  // The live objects the reference words name (null for none or a dead one).
  CActor* poActor(uint32_t reference) const;
  CNodeMesh* poNodeMesh() const;
  CMissionIndicator* poIndicator() const;
  CMission* poNextMission() const;

  // Calls one of the four script events (the update event takes no mission).
  void vCallEvent(uint32_t function, const char* prototype, bool bWithMission);

  int32_t status;
  int32_t groupNumber;
  int32_t index;
  int32_t missionID;
  int32_t useTimeLimit;
  float timeLimit;
  uint32_t activateOnEnabled;
  uint32_t activateOnCompleted;
  uint32_t activateOnFailed;
  int32_t endLevelOnComplete;
  int32_t displayIndicator;
  uint32_t nextMissionOrObjective;
  uint32_t nodeMeshToUse;
  uint32_t missionIndicator;
  uint32_t onEnable;
  uint32_t onCompletion;
  uint32_t onFailure;
  uint32_t updateEvent;
  int32_t isOptional;
  int32_t isObjective;
  char name[kNameSize];
};
