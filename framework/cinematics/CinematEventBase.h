// One event of a cinematic timeline: an entity of the cinematic event registry with a
// start time and a duration on the cinematic's clock.
//
// The cinematic starts the event when its clock reaches the start time (execute) and then
// steps it every frame (process) until it reports that it is done. The result of both
// tells the cinematic what to do with the event:
//   1  running and holding the clock: the timeline waits until no running event holds it;
//   2  running;
//   anything else  done: the event leaves (or never joins) the running list.
#pragma once

#include "entity/Entity.h"

class CCinemat;
class CEntityClassTypeRegistry;

class CCinematEventBase : public CEntity {
 public:
  enum EResult { eHoldClock = 1, eRunning = 2, eDone = 3 };
  static const int kEventNameSize = 32;

  // Named "CE<n>" with the next number of a counter that is never reset.
  CCinematEventBase();
  ~CCinematEventBase() override;

  // Starts the event; its local time already counts the part of the frame past its start.
  virtual int execute() = 0;
  virtual int executePreview() { return eDone; }
  // One step of a running event; m_localTime is still the time before the step.
  virtual int process(float step) { return eDone; }
  virtual int processPreview(float step) { return eDone; }
  // About two seconds before the event starts.
  virtual void preExecute() {}
  // Once per level, after the level's actors are set up; false fails the cinematic.
  virtual bool setup(CCinemat* cinemat, int index) { return true; }
  // Why the last setup failed, naming the file it could not use ("" when it says nothing).
  virtual const char* getSetupFailure() const { return ""; }
  virtual void prepareForPreview(CCinemat* cinemat, int index) {}
  // The cinematic is skipped: undo or stop what the event started.
  virtual void onSkip() {}
  // The cinematic begins a run.
  virtual void startup() {}
  virtual void restart() {}

  // Cinematic events are never replicated.
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override {}
  CEntityClassType* getClassType() const override;

  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static int s_NextCinematEventID;

  CCinematEventBase* m_nextActive;
  char eventName[kEventNameSize];
  float startTime;
  float duration;
  float m_localTime;
};

// Registers the engine's cinematic event classes in gCinematEventRegistry and exports
// them to the scripts.
void initCinematBaseClasses();
