// The engine's game object: the base of the game's CGame, reached through gGameBase.
#pragma once

#include "core/String.h"

class CActor;
class CActorBase;
class CDialogDatabaseEntry;

class CGameBase {
 public:
  CGameBase();
  virtual ~CGameBase();

  virtual bool init() = 0;
  virtual void run() = 0;
  virtual void kill() = 0;

  // True when the program may be reset or powered off now.
  virtual bool canReset() { return true; }
  virtual bool bGamePaused() { return m_bGamePaused; }
  // Called once a disc problem is over, and after the HOME-button menu returns.
  virtual void postDiskErrorFunction() {}
  virtual void postHBMFunction() {}
  // The live actor whose name equals the text, letter case ignored, or null.
  virtual CActor* findActorByName(const char* name);
  // The entry of the user interface's dialogue lines with that tag, or null.
  virtual const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* tag) { return nullptr; }

  // ---- The level's actors ----
  static const int kMaxSetActors = 7000;

  // Called before an actor is removed from the game; the actor groups forget it.
  virtual void aboutToRemoveActor(CActor* actor) {}
  // An actor leaving a list: when it is the last of the level list or the recycler, that
  // list's last pointer moves to its predecessor (null when it was the only one).
  void updatePointerToLastActorInList(const CActorBase* actor);
  // Enables or disables the actor when that changes its state (null and deleted actors
  // are ignored); enabling an enabled actor only records the frame.
  void enableActor(CActor* actor, bool bEnable);
  // Takes the actor out of the set list, where present.
  void removeActorFromSetList(const CActorBase* actor);

  CActor* m_pFirstActor = nullptr;
  CActor* m_pLastActor = nullptr;
  CActor* m_pFirstRecycled = nullptr;
  CActor* m_pLastRecycled = nullptr;
  bool m_bActorListChanged = false;
  int m_nSetActorCount = 0;
  CActor* m_apSetActors[kMaxSetActors];

  // Keeps the first script error since the flag was last cleared; later ones are ignored
  // until the game's stage before physics has turned the kept one into a fatal error.
  void reportScriptException(String& text);

  float m_fDt = 1.0f / 30.0f;  // the simulation step, seconds

  // Brings up the low-level systems in their order, the render device last. False when
  // the render device cannot be brought up.
  virtual bool initLowLevelSystems();
  // The controllers, once the rest of the game is up.
  virtual void initLowLevelControls();
  // Stops the controllers, then everything initLowLevelSystems brought up, in reverse; the
  // string pool stays.
  virtual void killLowLevelSystems();

 protected:
  bool m_bGamePaused = false;
  bool m_bScriptExceptionReported = false;
  FastString m_szScriptException;
};

extern CGameBase* gGameBase;

// The hero: one entry, and whether it is set.
extern CActor* gHeroList[1];
extern int gHeroCount;

// Frame time, in 1/65,536 s unless named otherwise.
extern int deltaT;
extern int prevDeltaT;
extern const int clipDeltaT;  // the largest step accepted: 1/16 s
extern float videoDeltaT;     // seconds
extern bool gLockTo30Hz;
