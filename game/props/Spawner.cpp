/*
 * Turns the keys of a path into actors and follows them until they are finished. Set-up binds the
 * events, checks the class of each key and builds the actors ahead of time; activation spawns one
 * actor for each free key, and process or vBroadcastActorDone reports those that end. Two arrays
 * run parallel to the keys: a handle to the actor, and a flag that means both "done" and "free to
 * spawn". The done count is compared with the key count to end the activation. Killing takes a
 * separate, silent path that raises no events.
 */
#include "game/props/Spawner.h"

#include "core/Address32.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>
#include <new>
#include <strings.h>

int CSpawner::fileVersion = 1;

namespace {

const char* const kSpawnerChannel = "General";

// The offset is where the object sits in the argument block: 0 for a void method, 4 when the first
// four bytes hold the return value. Arguments follow the object, so poGetActor reads its key at 8.
CSpawner* spawnerThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CSpawner>(offset, "CSpawner", method);
}

void CSpawner_vActivate_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawner* s = spawnerThis(args, 0, "vActivate")) s->vActivate();
}
void CSpawner_vForceActivate_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawner* s = spawnerThis(args, 0, "vForceActivate")) s->vForceActivate();
}
void CSpawner_vKill_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawner* s = spawnerThis(args, 0, "vKill")) s->vKill();
}
void CSpawner_bActive_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawner* s = spawnerThis(args, 4, "bActive")) args.setBool(0, s->bActive());
}
void CSpawner_bDone_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawner* s = spawnerThis(args, 4, "bDone")) args.setBool(0, s->bDone());
}
void CSpawner_poGetActor_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawner* s = spawnerThis(args, 4, "ostrel_poGetActor")) args.setPointer(0, s->poGetActor(args.integer(8)));
}

// A set event command is bound now, so that a misnamed function refuses the level.
bool setUpSpawnerEvent(CEventCommand& command, String& error) {
  // An unset event is not an error; the places that raise events test for empty data again before
  // calling.
  if (command.getData().isEmpty()) return true;
  return command.setup(error);
}

}  // namespace

CEntityClassType& CSpawner::registryEntry() {
  static CEntityClassType type("CSpawner", &CSpawner::create, &fileVersion, 1, &CLinePath::registryEntry(),
                               sizeof(CSpawner), nullptr);
  return type;
}

void CSpawner::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeEventCommand, "OneDone Event", "m_oEventCommand_OneDone",
           ENTITY_MEMBER_OFFSET(CSpawner, m_oEventCommand_OneDone), true, sizeof(CEventCommand));
  type.add(P::kTypeEventCommand, "AllDone Event", "m_oEventCommand_AllDone",
           ENTITY_MEMBER_OFFSET(CSpawner, m_oEventCommand_AllDone), true, sizeof(CEventCommand));
}

void CSpawner::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CSpawner", "CLinePath", -1);
  static const SOstrelNativeExport natives[] = {
      {"void vActivate()", &CSpawner_vActivate_proxy},
      {"void vForceActivate()", &CSpawner_vForceActivate_proxy},
      {"void vKill()", &CSpawner_vKill_proxy},
      {"bool bActive()", &CSpawner_bActive_proxy},
      {"bool bDone()", &CSpawner_bDone_proxy},
      {"@CActor poGetActor(int nKey)", &CSpawner_poGetActor_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CSpawner", natives);
}

// The path allocates keys by byte size, so it has to be told the size of the larger record.
CSpawner::CSpawner() : CSpawner(static_cast<int>(sizeof(SSpawnerKey))) {}

// With an empty type list no ActorType is in range, so each key's own name serves as its class
// until a derived class supplies a list.
CSpawner::CSpawner(int keySize)
    : CLinePath(keySize),
      m_oEventCommand_OneDone("void <actor>_OneDone(int nKey, int nTotal)", 8),
      m_oEventCommand_AllDone("void <actor>_AllDone()", 0),
      m_nDoneCount(0),
      m_eSpawnerState(eSpawnerInactive),
      m_nDefaultActorType(0),
      m_nActorTypeCount(0),
      m_paoActorType(nullptr) {}

// The keys hold event commands: they go while this class's killKey is still the one called.
CSpawner::~CSpawner() { setKeyCount(0); }

// ---- Keys ----------------------------------------------------------------------------------

void CSpawner::vInitKey(SLineKey* key) const {
  CLinePath::vInitKey(key);
  SSpawnerKey* k = static_cast<SSpawnerKey*>(key);
  k->nActorType = m_nDefaultActorType;
  // The 4 is the size of the argument block, one 32-bit actor address, and must match what
  // _vActivate passes.
  k->oSetupEvent.setPrototype("void Foo_onSetup(@CActor oActor)", 4);
  k->oSetupEvent.setData("");
}

// The path hands over raw storage, so the record is constructed in place before its fields are
// set; the event command cannot be assigned to before that.
void CSpawner::initKey(void* key) const { vInitKey(new (key) SSpawnerKey); }

void CSpawner::killKey(void* key) const {
  // Only the command is destroyed here; the path's killKey then deals with the base part of the
  // key.
  static_cast<SSpawnerKey*>(key)->oSetupEvent.~CEventCommand();
  CLinePath::killKey(key);
}

bool CSpawner::readKeyProperty(int key, const char* name, CReader& reader, String& error) {
  SSpawnerKey* k = getSpawnerKey(key);
  // Names are matched without regard to case. A key that does not exist falls through to the line
  // path, which decides the outcome.
  if (k && strcasecmp(name, "ActorType") == 0) return reader.read_int(name, &k->nActorType, error);
  if (k && strcasecmp(name, "SetupEvent") == 0) return reader.read_CEventCommand(name, &k->oSetupEvent, error);
  return CLinePath::readKeyProperty(key, name, reader, error);
}

bool CSpawner::writeKey(int key, CWriter& writer, String& error) {
  if (!CLinePath::writeKey(key, writer, error)) return false;
  SSpawnerKey* k = getSpawnerKey(key);
  return writer.write_int("ActorType", &k->nActorType, error) &&
         writer.write_CEventCommand("SetupEvent", &k->oSetupEvent, error);
}

const char* CSpawner::szGetClassName(int key) const {
  const SSpawnerKey* k = getSpawnerKey(key);
  if (!k) return nullptr;
  // With three entries, ActorType 1 gives the second entry's class, while 5, -1 or an entry with
  // an empty name falls back to the key's own name.
  if (k->nActorType >= 0 && k->nActorType < m_nActorTypeCount && m_paoActorType[k->nActorType].szClassName[0] != '\0')
    return m_paoActorType[k->nActorType].szClassName;
  return k->keyName;
}

bool CSpawner::bCheckKeyClasses(String& error) const {
  for (int i = 0; i < m_nKeyCount; ++i) {
    const SSpawnerKey* k = getSpawnerKey(i);
    // The range is checked only when there is a list. With three entries, 3 is refused and
    // reported as outside 0..2, although szGetClassName alone would have fallen back to the key
    // name.
    if (m_nActorTypeCount > 0 && (k->nActorType < 0 || k->nActorType >= m_nActorTypeCount)) {
      error.printf("%s: key %d has ActorType %d outside 0..%d", getName(), i, k->nActorType, m_nActorTypeCount - 1);
      return false;
    }
    const char* className = szGetClassName(i);
    if (!className || className[0] == '\0' || !gActorClassRegistry->findByClassName(className)) {
      error.printf("%s: key %d names no actor class '%s'", getName(), i, className ? className : "");
      return false;
    }
  }
  return true;
}

// ---- Set-up and frames ---------------------------------------------------------------------

void CSpawner::resetKeyArrays() {
  // Sized by the keys the path holds now: a path whose keys were changed since the last
  // set-up must not index past the arrays.
  m_ahActor.n(0);
  m_ahActor.n(m_nKeyCount);
  m_abDone.n(m_nKeyCount);
  // True marks a key as free, so a fresh array lets the next activation spawn at each key.
  for (int i = 0; i < m_nKeyCount; ++i) m_abDone[i] = true;
  m_nDoneCount = 0;
}

bool CSpawner::setup(String& error, CStrList& warnings) {
  // The events and classes are checked before any actor is made, so a refused set-up leaves no
  // spawned actors behind.
  if (!CLinePath::setup(error, warnings)) return false;
  if (!setUpSpawnerEvent(m_oEventCommand_OneDone, error) || !setUpSpawnerEvent(m_oEventCommand_AllDone, error))
    return false;
  for (int i = 0; i < m_nKeyCount; ++i)
    if (!setUpSpawnerEvent(getSpawnerKey(i)->oSetupEvent, error)) return false;
  if (!bCheckKeyClasses(error)) return false;
  m_eSpawnerState = eSpawnerInactive;
  m_actorFlags &= ~(kFlagMayProcess | kFlagListedForRendering);
  resetKeyArrays();
  // Pre-warming: each key's actor is made and set up once and parked in the recycler, so
  // that the activation in play only takes it back.
  for (int i = 0; i < m_nKeyCount; ++i) {
    vSpawn(i);
    CActor* actor = poKeyActor(i);
    // A key that fails to pre-warm does not refuse the set-up; vSpawn has already reported it, and
    // activation will try again.
    if (!actor || !gGameBase) continue;
    gGameBase->enableActor(actor, false);
    gGameBase->addActorToTransientRecycler(actor);
  }
  // Pre-warming marked the keys busy and stored handles to parked actors. Without this second
  // reset _vActivate would find no free key and spawn nothing.
  resetKeyArrays();
  return true;
}

void CSpawner::process(float dt) {
  CLinePath::process(dt);
  if (m_eSpawnerState != eSpawnerActive) return;
  // The state is tested on each turn because vSetActorDone can end the activation, and the script
  // it calls can kill the spawner in mid-loop.
  for (int i = 0; i < m_abDone.n() && m_eSpawnerState == eSpawnerActive; ++i) {
    if (m_abDone[i]) continue;
    CActor* actor = poKeyActor(i);
    if (!actor || !actor->isEnabled()) vSetActorDone(i);
  }
}

CActor* CSpawner::poKeyActor(int key) const {
  if (key < 0 || key >= m_ahActor.n()) return nullptr;
  return m_ahActor[key].ptr();
}

bool CSpawner::bKeyInRange(int key, const char* operation) const {
  // Both limits count: the arrays keep their size from the last set-up, while the number of keys
  // may have changed since.
  if (key >= 0 && key < m_abDone.n() && key < m_nKeyCount) return true;
  REDTEXT(kSpawnerChannel, "%s::%s: nKey %d OOB (0-%d)\n", getName(), operation, key, m_nKeyCount - 1);
  return false;
}

// ---- Spawning ------------------------------------------------------------------------------

void CSpawner::vSpawn(int key) {
  if (!bKeyFree(key)) return;
  // The key is taken before anything can fail. A failed spawn therefore leaves it busy with an
  // empty handle, and the next process counts it as done, so AllDone can still be reached.
  m_abDone[key] = false;
  m_ahActor[key] = CEntityHandle<CActor>();
  SSpawnerKey* k = getSpawnerKey(key);
  if (!k) {
    REDTEXT(kSpawnerChannel, "%s::vSpawn(%d): key NULL\n", getName(), key);
    return;
  }
  const char* className = szGetClassName(key);
  if (!className || className[0] == '\0') {
    REDTEXT(kSpawnerChannel, "%s::vSpawn(%d): key name NULL\n", getName(), key);
    return;
  }
  if (!gGameBase) return;
  // The recycler is asked first; only an actor newly made here is added to the game's list.
  CActor* actor = gGameBase->getActorFromTransientRecycler(className);
  if (!actor) {
    actor = createActorOfType(className, nullptr, 0);
    if (!actor) {
      REDTEXT(kSpawnerChannel, "%s::vSpawn(%d): can't spawn '%s'\n", getName(), key, className);
      return;
    }
    gGameBase->addActorToList(actor);
  }
  // Position and enabled status are given before set-up, so the actor's own set-up already sees
  // them.
  actor->warpToEulerAngles(getWKeyPos(key), getWKeyOrient(key));
  actor->setCreateStatus(CActorBase::kStateEnabled);
  // The handle is still empty at this point, so poGetActor returns null for the key during this
  // hook and the actor's set-up.
  vPreSetUpActor(actor, key);
  DynamicString error;
  CStrList warnings;
  if (!actor->setupGracefully(error, warnings)) {
    REDTEXT(kSpawnerChannel, "%s::vSpawn(%d): can't set up actor '%s'\n", getName(), key, className);
    deleteActor(actor);
    return;
  }
  // Stored only after set-up succeeds, so the handle never refers to the actor deleted above.
  m_ahActor[key] = CEntityHandle<CActor>(actor);
  actor->setActorFlags(actor->getActorFlags() | kFlagDynamic);
  vPostSetUpActor(actor, key);
}

// ---- Activation ----------------------------------------------------------------------------

void CSpawner::_vActivate() {
  m_eSpawnerState = eSpawnerActive;
  m_actorFlags |= kFlagMayProcess;
  // The count restarts even when a forced activation finds actors still in play. With four keys,
  // two of them done, those two spawn again and the other two stay; all four are then busy, and
  // AllDone needs four more reports.
  m_nDoneCount = 0;
  for (int i = 0; i < m_nKeyCount && i < m_abDone.n(); ++i) {
    if (!m_abDone[i]) continue;
    vSpawn(i);
    CActor* actor = poKeyActor(i);
    if (!actor) continue;
    // A spawn in play; the set-up's pre-warming makes and parks actors that never play.
    vNoteAct(eActSpawned);
    // The actor is enabled before its set-up event runs, so the script receives one that is
    // already in play.
    if (gGameBase) gGameBase->enableActor(actor, true);
    SSpawnerKey* k = getSpawnerKey(i);
    if (!k->oSetupEvent.getData().isEmpty()) {
      uint32_t block = pointerToAddress32(actor);
      k->oSetupEvent.call(&block, sizeof block, nullptr);
    }
  }
}

void CSpawner::vActivate() {
  if (m_eSpawnerState == eSpawnerActive) {
    REDTEXT(kSpawnerChannel, "%s::vActivate: not in valid state to activate! \n", getName());
    return;
  }
  _vActivate();
}

void CSpawner::vForceActivate() { _vActivate(); }

void CSpawner::vKill() {
  if (m_eSpawnerState != eSpawnerActive) return;
  // vKillActor is used and not vSetActorDone, which would raise OneDone and AllDone. Keys already
  // done are skipped there.
  for (int i = 0; i < m_abDone.n(); ++i) vKillActor(i);
  m_actorFlags &= ~kFlagMayProcess;
  m_eSpawnerState = eSpawnerDone;
}

CActor* CSpawner::poGetActor(int key) {
  if (!bKeyInRange(key, "poGetActor")) return nullptr;
  return poKeyActor(key);
}

// ---- Done ----------------------------------------------------------------------------------

void CSpawner::vSetActorDone(int key) {
  if (!bKeyInRange(key, "vSetActorDone")) return;
  // An actor can be reported by a broadcast and also be found disabled by process; the flag makes
  // sure it counts once.
  if (m_abDone[key]) return;
  m_ahActor[key] = CEntityHandle<CActor>();
  m_abDone[key] = true;
  ++m_nDoneCount;
  if (!m_oEventCommand_OneDone.getData().isEmpty()) {
    // The block follows the prototype's order, key then total: if key 2 of three finishes first,
    // the script gets 2 and 1.
    int32_t block[2] = {key, m_nDoneCount};
    m_oEventCommand_OneDone.call(block, sizeof block, nullptr);
  }
  if (m_nDoneCount < m_nKeyCount) return;
  // The state changes before AllDone is called, so a script that calls vActivate from that event
  // is accepted and its new activation is not overwritten afterwards.
  m_eSpawnerState = eSpawnerDone;
  m_actorFlags &= ~kFlagMayProcess;
  if (!m_oEventCommand_AllDone.getData().isEmpty()) {
    uint32_t unused = 0;
    m_oEventCommand_AllDone.call(&unused, 0, nullptr);
  }
}

void CSpawner::vKillActor(int key) {
  if (!bKeyInRange(key, "vKillActor")) return;
  if (m_abDone[key]) return;
  if (CActor* actor = poKeyActor(key)) {
    // The hook runs while the actor is still enabled and its handle still set.
    vPreDisableActor(actor);
    if (gGameBase) {
      gGameBase->enableActor(actor, false);
      gGameBase->addActorToTransientRecycler(actor);
    }
    m_ahActor[key] = CEntityHandle<CActor>();
  }
  // A key whose actor has already gone is counted too, so a kill leaves each key free for the next
  // activation.
  m_abDone[key] = true;
  ++m_nDoneCount;
}

void CSpawner::vBroadcastActorDone(CActor* actor) {
  if (!gGameBase) return;
  for (CActor* a = gGameBase->m_pFirstActor; a; a = a->getNextActor()) {
    CSpawner* spawner = dynamic_cast<CSpawner*>(a);
    if (!spawner) continue;
    if (!actor) {
      REDTEXT(kSpawnerChannel, "%s::nGetKey: poActor NULL\n", spawner->getName());
      continue;
    }
    for (int i = 0; i < spawner->m_ahActor.n(); ++i) {
      // Done keys are passed over, and the search stops at the first match, so a report finishes
      // at most one key in each spawner.
      if (spawner->m_abDone[i] || spawner->m_ahActor[i].ptr() != actor) continue;
      spawner->vSetActorDone(i);
      break;
    }
  }
}
