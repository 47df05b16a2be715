// A line path whose keys are spawn points: each key names the class of one actor (directly
// by its name, or through the spawner's actor-type list) and carries a set-up event. When
// a script activates the spawner, every free key spawns its actor at the key; the spawner
// then watches the actors and raises "OneDone" (key, count done) as each one is done
// (destroyed, disabled, or reported dead through vBroadcastActorDone) and "AllDone" when
// every key is. Spawned actors are dynamic: they are never saved and go back to the
// game's transient recycler, so a later activation reuses them.
#pragma once

#include "core/Array.h"
#include "entity/EntityHandle.h"
#include "game/actors/LinePath.h"
#include "script/EventCommand.h"

class CSpawner : public CLinePath {
 public:
  enum ESpawnerState { eSpawnerInactive = 0, eSpawnerActive = 1, eSpawnerDone = 2 };

  // One entry of an actor-type list: the class a key's ActorType names (empty: the key's
  // own name is the class).
  struct SActorTypeEntry {
    const char* szClassName;
    int nValue;
  };

  // A spawn point: the line path's key, then the actor type and the set-up event.
  struct SSpawnerKey : SLineKey {
    int nActorType;
    CEventCommand oSetupEvent;
  };

  CSpawner();
  ~CSpawner() override;

  static CEntity* create() { return new CSpawner; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CLinePath) with its two events and its script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The path's set-up, then the events; a key whose ActorType lies outside the actor-type
  // list, or whose class name names no registered class, refuses the set-up. Every key is
  // spawned once and recycled (pre-warming); the spawner is left inactive.
  bool setup(String& error, CStrList& warnings) override;
  // While active, a key whose actor is gone or disabled is done.
  void process(float dt) override;

  // ---- Keys ----
  void vInitKey(SLineKey* key) const override;
  void initKey(void* key) const override;
  void killKey(void* key) const override;
  // "ActorType" and "SetupEvent"; other names go to the line path.
  bool readKeyProperty(int key, const char* name, CReader& reader, String& error) override;
  bool writeKey(int key, CWriter& writer, String& error) override;
  SSpawnerKey* getSpawnerKey(int key) const { return static_cast<SSpawnerKey*>(getKey(key)); }

  // ---- Hooks around a spawned actor's life, empty here ----
  virtual void vPreSetUpActor(CActor* actor, int key) {}
  virtual void vPostSetUpActor(CActor* actor, int key) {}
  virtual void vPreDisableActor(CActor* actor) {}
  // State active, processed every frame, count 0; every free key spawns and its actor is
  // enabled and handed to the key's set-up event.
  virtual void _vActivate();

  // ---- Script operations ----
  // Activates when inactive or done; warns and changes nothing when active.
  void vActivate();
  void vForceActivate();
  // While active: every key's actor recycled, the spawner done, no event raised.
  void vKill();
  bool bActive() const { return m_eSpawnerState == eSpawnerActive; }
  bool bDone() const { return m_eSpawnerState == eSpawnerDone; }
  // The key's actor, or null; a key outside the keys warns.
  CActor* poGetActor(int key);

  // ---- Operations ----
  // Every spawner in the game's actor list whose key holds the actor marks that key done.
  static void vBroadcastActorDone(CActor* actor);
  // The key done: its handle emptied, the count raised and OneDone called; AllDone when
  // every key is done. Nothing for a free key.
  void vSetActorDone(int key);
  // The key's actor disabled and recycled, the key free and counted done, silently.
  void vKillActor(int key);
  // A free key takes an actor of its class (recycled or new), placed at the key and set up;
  // the activation counts it as spawned once it is let into play.
  void vSpawn(int key);
  // The class a key spawns: its actor-type entry's, else its name; null for no key.
  const char* szGetClassName(int key) const;

  int getSpawnerState() const { return m_eSpawnerState; }
  int getDoneCount() const { return m_nDoneCount; }
  bool bKeyFree(int key) const { return key >= 0 && key < m_abDone.n() && m_abDone[key]; }

  // ---- Properties ----
  CEventCommand m_oEventCommand_OneDone;
  CEventCommand m_oEventCommand_AllDone;

 protected:
  // A derived spawner's key record of keySize bytes.
  explicit CSpawner(int keySize);
  bool bKeyInRange(int key, const char* operation) const;
  // The arrays sized to the current key count, every handle empty and every key free.
  void resetKeyArrays();
  // The actor of a key whose handle still resolves, or null.
  CActor* poKeyActor(int key) const;
  bool bCheckKeyClasses(String& error) const;

  Array<CEntityHandle<CActor>> m_ahActor;
  Array<bool> m_abDone;
  int m_nDoneCount;
  int m_eSpawnerState;
  int m_nDefaultActorType;
  int m_nActorTypeCount;
  const SActorTypeEntry* m_paoActorType;
};
