/*
 * Extends the key-driven CSpawner so that each key also carries settings for an AI character. A
 * key is initialised, read and written through the overrides here, each of which also calls the
 * base for its part; at spawn time its values reach the character in two steps, before and after
 * his set-up. Activation notes whether the watched door is already closed, and process uses that
 * note to decide when enemies inside the safety trigger are killed. Scripts reach the alert
 * methods through the proxies, which unpack a raw argument block.
 */
#include "game/props/AISpawner.h"

#include "actors/Trigger.h"
#include "core/Fatal.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/ai/AICharacter.h"
#include "game/props/AnimatedSwitch.h"
#include "game/props/DoorActor.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <new>
#include <strings.h>

int CSpawnerAI::fileVersion = 1;

// The row count is fixed by kActorTypeCount, which the constructor also hands to the base with
// this table, so a new enemy class needs both changed.
const CSpawner::SActorTypeEntry CSpawnerAI::c_aoEnumProperty_ActorType[CSpawnerAI::kActorTypeCount] = {
    {"", 0},           {"CDirerEreduze", 1},   {"CCommander", 2},  {"CTrumboltZododi", 3}, {"CSkorvaAssassin", 4},
    {"CAdvancedGrunt", 5}, {"CBatonGrunt", 6}, {"CBerserker", 7}, {"CStrongGrunt", 8}};

namespace {

const char* const kAISpawnerChannel = "Character";

// Offsets are bytes in a block of 4-byte words. A method without a result has its object at 0 and
// arguments from 4; one with a result keeps word 0 for it, so the object moves to 4 and the
// arguments to 8. When no object comes back the call is dropped.
CSpawnerAI* aiSpawnerThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CSpawnerAI>(offset, "CSpawnerAI", method);
}

void CSpawnerAI_vAlert_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawnerAI* s = aiSpawnerThis(args, 0, "vAlert")) s->vAlert(args.entity<CActor>(4));
}
void CSpawnerAI_bAlerted_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawnerAI* s = aiSpawnerThis(args, 4, "bAlerted")) args.setBool(0, s->bAlerted(args.integer(8)));
}
void CSpawnerAI_bAnyAlerted_proxy(void* block) {
  COstrelArguments args(block);
  if (CSpawnerAI* s = aiSpawnerThis(args, 4, "bAnyAlerted")) args.setBool(0, s->bAnyAlerted());
}

}  // namespace

// The static is built on first use, and naming the base's entry in its arguments builds that one
// first, so registration does not depend on the order of static initialisation between source
// files.
CEntityClassType& CSpawnerAI::registryEntry() {
  static CEntityClassType type("CSpawnerAI", &CSpawnerAI::create, &fileVersion, 1, &CSpawner::registryEntry(),
                               sizeof(CSpawnerAI), nullptr);
  return type;
}

void CSpawnerAI::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeBool, "Use key alerted anim.", "m_bAlertedAnimUseKey",
           ENTITY_MEMBER_OFFSET(CSpawnerAI, m_bAlertedAnimUseKey), true, 1);
  type.add(P::kTypeBool, "Play alerted anim", "m_bPlayAlertedAnim", ENTITY_MEMBER_OFFSET(CSpawnerAI, m_bPlayAlertedAnim),
           true, 1);
  type.add(P::kTypeHActor, "CTrigger to kill stuck AI", "m_hActor_SafetyTrigger",
           ENTITY_MEMBER_OFFSET(CSpawnerAI, m_hActor_SafetyTrigger), true, sizeof(CEntityHandle<CActor>));
  type.add(P::kTypeHActor, "Door to watch for closing", "m_hActor_Door", ENTITY_MEMBER_OFFSET(CSpawnerAI, m_hActor_Door),
           true, sizeof(CEntityHandle<CActor>));
}

void CSpawnerAI::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CSpawnerAI", "CSpawner", -1);
  static const SOstrelNativeExport natives[] = {
      {"void vAlert(@CActor poActor)", &CSpawnerAI_vAlert_proxy},
      {"bool bAlerted(int nKey)", &CSpawnerAI_bAlerted_proxy},
      {"bool bAnyAlerted()", &CSpawnerAI_bAnyAlerted_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CSpawnerAI", natives);
}

// The base is told the size of the larger key struct, so that each key has room for the fields
// added here. Actor type 1, the default, is "CDirerEreduze" in the table.
CSpawnerAI::CSpawnerAI()
    : CSpawner(static_cast<int>(sizeof(SSpawnerAIKey))),
      m_bStuckKilled(false),
      m_bAlertedAnimUseKey(false),
      m_bPlayAlertedAnim(true) {
  m_nDefaultActorType = 1;
  m_nActorTypeCount = kActorTypeCount;
  m_paoActorType = c_aoEnumProperty_ActorType;
}

CSpawnerAI::~CSpawnerAI() { setKeyCount(0); }

// ---- Keys ----------------------------------------------------------------------------------

void CSpawnerAI::vInitKey(SLineKey* key) const {
  CSpawner::vInitKey(key);
  SSpawnerAIKey* k = static_cast<SSpawnerAIKey*>(key);
  // The 4 is the size of the event's argument block: one 4-byte reference to the character.
  k->oSetupEvent.setPrototype("void Foo_onSetup(@CAICharacter oAICharacter)", 4);
  k->nWeapon = 0;
  k->nInitialAIMode = 0;
  k->hEnterWaypoint = CEntityHandle<CActor>();
  k->bPlayAlertedAnim = true;
}

// Placement new builds the key in storage the caller already owns; nothing is allocated here.
void CSpawnerAI::initKey(void* key) const { vInitKey(new (key) SSpawnerAIKey); }

void CSpawnerAI::killKey(void* key) const {
  // The handle added by this class is let go first, then the base deals with its own part of the
  // key.
  static_cast<SSpawnerAIKey*>(key)->hEnterWaypoint = CEntityHandle<CActor>();
  CSpawner::killKey(key);
}

// Names match without regard to case. An unknown name, or any name when the key does not exist,
// falls through to the base, which gives the final answer.
bool CSpawnerAI::readKeyProperty(int key, const char* name, CReader& reader, String& error) {
  SSpawnerAIKey* k = getSpawnerAIKey(key);
  if (k && strcasecmp(name, "Weapon") == 0) return reader.read_int(name, &k->nWeapon, error);
  if (k && strcasecmp(name, "InitialAIMode") == 0) return reader.read_int(name, &k->nInitialAIMode, error);
  if (k && strcasecmp(name, "EnterWaypoint") == 0) return reader.read_HActor(name, &k->hEnterWaypoint, error);
  if (k && strcasecmp(name, "PlayAlertedAnim") == 0) return reader.read_bool(name, &k->bPlayAlertedAnim, error);
  return CSpawner::readKeyProperty(key, name, reader, error);
}

bool CSpawnerAI::writeKey(int key, CWriter& writer, String& error) {
  SSpawnerAIKey* k = getSpawnerAIKey(key);
  if (!k) {
    error.printf("Invalid key %d", key);
    return false;
  }
  // The names must stay those readKeyProperty looks for. The chain stops at the first failed
  // write, so the base part is written only after all four fields succeed.
  return writer.write_int("Weapon", &k->nWeapon, error) && writer.write_int("InitialAIMode", &k->nInitialAIMode, error) &&
         writer.write_HActor("EnterWaypoint", &k->hEnterWaypoint, error) &&
         writer.write_bool("PlayAlertedAnim", &k->bPlayAlertedAnim, error) && CSpawner::writeKey(key, writer, error);
}

// ---- Around the enemies' set-up ------------------------------------------------------------

void CSpawnerAI::vPreSetUpActor(CActor* actor, int key) {
  CAICharacter* ai = dynamic_cast<CAICharacter*>(actor);
  SSpawnerAIKey* k = getSpawnerAIKey(key);
  if (!ai || !k) {
    REDTEXT(kAISpawnerChannel, "CSpawnerAI::vPreSetUpActor: poActor not AICharacter\n");
    return;
  }
  // Weapon, mode and way point are handed over ahead of the character's set-up; the alerted
  // animation choice waits for vPostSetUpActor.
  ai->m_eWeaponPreset = k->nWeapon;
  ai->m_eAIModeInitial = k->nInitialAIMode;
  ai->vSetGoTo_EnterWaypoint(k->hEnterWaypoint);
}

void CSpawnerAI::vPostSetUpActor(CActor* actor, int key) {
  CAICharacter* ai = dynamic_cast<CAICharacter*>(actor);
  SSpawnerAIKey* k = getSpawnerAIKey(key);
  if (!ai || !k) {
    REDTEXT(kAISpawnerChannel, "CSpawnerAI::vPreSetUpActor: poActor not AICharacter\n");
    return;
  }
  // m_bAlertedAnimUseKey picks the source: the key's own choice when set, otherwise one value for
  // all of the spawner's enemies.
  ai->m_bPlayAlertedAnim = m_bAlertedAnimUseKey ? k->bPlayAlertedAnim : m_bPlayAlertedAnim;
}

void CSpawnerAI::vPreDisableActor(CActor* actor) {
  if (CAICharacter* ai = dynamic_cast<CAICharacter*>(actor)) ai->vDisable(true);
}

// ---- Activation and the watched door -------------------------------------------------------

bool CSpawnerAI::setup(String& error, CStrList& warnings) {
  if (!CSpawner::setup(error, warnings)) return false;
  m_bStuckKilled = false;
  return true;
}

bool CSpawnerAI::bDoorClosed() const {
  CActor* door = m_hActor_Door.ptr();
  if (CDoorActor* d = dynamic_cast<CDoorActor*>(door)) return d->eGetState() == S_STATE0 || d->eGetState() == S_STATE1;
  if (CAnimatedSwitch* s = dynamic_cast<CAnimatedSwitch*>(door)) return s->getCurrState() == 0;
  return false;
}

void CSpawnerAI::_vActivate() {
  // Runs over all of the game's characters, not just those this spawner made.
  if (gGameBase)
    for (int i = 0; i < gGameBase->getCharacterCount(); ++i)
      if (CAICharacter* ai = dynamic_cast<CAICharacter*>(gGameBase->getCharacter(i))) ai->vForceDeadFade();
  // A door already closed at activation sets the flag, which holds process back until the door has
  // been seen open. Open, then closed: the flag falls to false on the open frame and the kills
  // start on the closed one.
  m_bStuckKilled = bDoorClosed();
  CSpawner::_vActivate();
}

void CSpawnerAI::process(float dt) {
  CTrigger* trigger = dynamic_cast<CTrigger*>(m_hActor_SafetyTrigger.ptr());
  if (bActive() && trigger) {
    if (!bDoorClosed()) {
      m_bStuckKilled = false;
    } else if (!m_bStuckKilled) {
      // The flag is left as it is: while the door stays closed the test runs every frame.
      for (int i = 0; i < m_nKeyCount; ++i) {
        CActor* actor = poKeyActor(i);
        if (actor && trigger->containsActor(actor)) vKillActor(i);
      }
    }
  }
  CSpawner::process(dt);
}

// ---- Script operations ---------------------------------------------------------------------

CAICharacter* CSpawnerAI::poKeyAICharacter(int key) { return dynamic_cast<CAICharacter*>(poGetActor(key)); }

// Keys that have no AI character at the moment yield null and are skipped, here and in
// bAnyAlerted.
void CSpawnerAI::vAlert(CActor* poActor) {
  for (int i = 0; i < m_nKeyCount; ++i)
    if (CAICharacter* ai = dynamic_cast<CAICharacter*>(poKeyActor(i))) ai->vAlert(poActor);
}

bool CSpawnerAI::bAlerted(int key) {
  CAICharacter* ai = poKeyAICharacter(key);
  return ai && ai->bAlerted();
}

bool CSpawnerAI::bAnyAlerted() {
  for (int i = 0; i < m_nKeyCount; ++i) {
    CAICharacter* ai = dynamic_cast<CAICharacter*>(poKeyActor(i));
    if (ai && ai->bAlerted()) return true;
  }
  return false;
}
