/*
 * Runs breakable props from set-up through damage to death, and brings them back from a saved
 * state. Hits enter through getHurt, which may hold them back until they add up, then hands them
 * to the engine base and tells the AI and the attacker about a hit that hurt. Death takes one of
 * two paths: the loud one with event, noise and shake, or the silent one for a loaded object that
 * was already dead. Loading picks between silent death, the broken form and the unhurt form. The
 * bullseye reuses all of this and adds its own notices; the water surface is only registered here.
 */
#include "game/props/PhysicsObject.h"

#include "collision/CollisionInfo.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "game/ai/Awareness.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/GameView.h"
#include "game/props/PropSupport.h"
#include "game/props/Spawner.h"
#include "game/props/VexlerChallenge.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

int CPhysicsObject::fileVersion = 1;
int CWaterActor::fileVersion = 21;
int CVexlerTarget::fileVersion = 1;

namespace {

const char* const kPhysicsObjectClassName = "CPhysicsObject";
// The geom category and collide mask an unhurt object returns to.
const uint32_t kPhysicsObjectDefaultCategory = 4;
const uint32_t kPhysicsObjectDefaultCollide = 0xFFFEFFFFu;
// The query purposes the collide filter answers itself.
const int kPhysicsObjectQueryLineOfSight = 1;
const int kPhysicsObjectQueryFiltered = 4;
// The strength of the damage that shows a loaded object's broken form.
const float kPhysicsObjectBrokenStrength = 999999.0f;

CPhysicsObject* physicsObjectThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CPhysicsObject>(offset, kPhysicsObjectClassName, method);
}

void CPhysicsObject_addVelocity_proxy(void* block) {
  COstrelArguments args(block);
  // A push of nothing is no fault: the object is simply not there.
  CPhysicsObject* o = args.entity<CPhysicsObject>(0);
  // The block holds the object at 0 and the vector's three floats at 4, so the impact position's
  // pointer follows at 4 + 12 = 16.
  if (o) o->addVelocity(args.vector(4), args.object<CVector>(16));
}
void CPhysicsObject_hurtObject_proxy(void* block) {
  COstrelArguments args(block);
  if (CPhysicsObject* o = physicsObjectThis(args, 0, "hurtObject")) o->hurtObject(args.number(4));
}
void CPhysicsObject_setAsInvulnerable_proxy(void* block) {
  COstrelArguments args(block);
  if (CPhysicsObject* o = physicsObjectThis(args, 0, "setAsInvulnerable")) o->setAsInvulnerable(args.flag(4));
}
void CPhysicsObject_getName_proxy(void* block) {
  COstrelArguments args(block);
  // The slot for the returned string comes first in the block, so the object sits at 4 here and
  // not at 0 as in the void methods.
  if (CPhysicsObject* o = physicsObjectThis(args, 4, "getName")) args.setString(0, o->getName());
}

}  // namespace

// ---- Class ---------------------------------------------------------------------------------

CEntityClassType& CPhysicsObject::registryEntry() {
  static CEntityClassType type("CPhysicsObject", &CPhysicsObject::create, &fileVersion, 1,
                               &CPhysicsObjectBase::registryEntry(), sizeof(CPhysicsObject), nullptr);
  return type;
}

void CPhysicsObject::initProperties(CEntityClassType& type) {
  type.add(CEntityProperty::kTypeEventCommand, "Chunk created event", "chunkCreatedEvent",
           ENTITY_MEMBER_OFFSET(CPhysicsObject, chunkCreatedEvent), true, sizeof(CEventCommand));
}

void CPhysicsObject::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CPhysicsObject", "CPhysicsObjectBase", -1);
  static const SOstrelNativeExport natives[] = {
      {"void addVelocity(Vector velocity, @Vector wImpactPos = NULL)", &CPhysicsObject_addVelocity_proxy},
      {"void hurtObject(float fValue)", &CPhysicsObject_hurtObject_proxy},
      {"void setAsInvulnerable(bool bInvulnerable)", &CPhysicsObject_setAsInvulnerable_proxy},
      {"string getName()", &CPhysicsObject_getName_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CPhysicsObject", natives);
}

CPhysicsObject::CPhysicsObject()
    : chunkCreatedEvent("void <actor>_chunkCreated(@CPhysicsObject physicsActor, @CPhysicsObject chunk)", 8),
      m_fAccumulatedDamage(0.0f),
      m_vecInitialPos(kZeroVector),
      m_oInitialOrient(kZeroEulerAngles),
      m_bInvulnerable(false),
      m_bGotHurt(false),
      m_bInitialPlacementKept(false) {
  m_szDefinitionName = "50Gallondrumgreen.phys2";
}

CPhysicsObject::~CPhysicsObject() {}

// ---- Set-up --------------------------------------------------------------------------------

bool CPhysicsObject::setup(String& error, CStrList& warnings) {
  if (!CPhysicsObjectBase::setup(error, warnings)) return false;
  if (!chunkCreatedEvent.setup(error)) return false;
  // An object set up for the first time during an in-place restart has no placement to go back to,
  // so it records its current one like any new object.
  if (gGameBase && gGameBase->m_bRestartInPlace && m_bInitialPlacementKept) {
    warpToEulerAngles(m_vecInitialPos, m_oInitialOrient);
  } else {
    m_vecInitialPos = m_vecWorldPosition;
    m_oInitialOrient = m_oOrientation;
    m_bInitialPlacementKept = true;
  }
  m_actorFlags |= kFlagListedForRendering;
  return true;
}

// ---- Damage --------------------------------------------------------------------------------

bool CPhysicsObject::bFullHitPoints() const { return m_poDefinition && m_fHitPoints == m_poDefinition->defValue; }

// While hit points are full and a threshold is set, hits are only summed. With a threshold of 50,
// hits of 20, 20 and 15 make 20, 40 and 55: the first two return false, the third passes 55 to the
// base as one blow. A sum of exactly 50 is still held back. Once the sum is over the threshold,
// later hits go straight to the base, even if the hit points are still full.
bool CPhysicsObject::getHurt(SDamageInfo& damage) {
  if (m_bInvulnerable) return false;
  const CPhysicsObjectProperties* r = getProperties();
  // Without a property record the threshold is 0, which turns collecting off and sends each hit
  // directly to the base.
  const float threshold = r ? r->m_fDamageThreshold : 0.0f;
  bool bHurt = false;
  if (bFullHitPoints() && threshold > 0.0f && m_fAccumulatedDamage < threshold) {
    // A repeated attack adds nothing; the caller's record keeps its strength for the
    // other victims it reaches.
    float strength = damage.strength;
    float continuous = damage.continuousStrength;
    if (gGameBase && !gGameBase->actorDamagedByAttack(this, damage.attackId)) strength = continuous = 0.0f;
    m_fAccumulatedDamage += strength + continuous;
    if (m_fAccumulatedDamage > threshold) {
      SDamageInfo sum = damage;
      // The sum stands for several attacks, so it travels under an id of its own and not under
      // that of the last hit. It is a copy: the caller's strengths must stay as they were for
      // other victims.
      sum.attackId = SDamageInfo::getNextAttackId();
      sum.strength = m_fAccumulatedDamage;
      sum.continuousStrength = 0.0f;
      bHurt = CPhysicsObjectBase::getHurt(sum);
    }
  } else {
    bHurt = CPhysicsObjectBase::getHurt(damage);
  }
  // The enemies hear the hit and look for the hero, who is taken for its cause.
  if (bHurt && getHitPoints() > 0.0f)
    CAwareness::vSoundBroadcast(CAwarenessDefs::c_szSound_PhysicsObjectHit, getWorldPosition(), kAwarenessSoundRadius,
                                gHeroList[0]);
  if (bHurt) {
    // The weapon takes precedence: when the damage names one, the one who fired is not notified.
    // Without a weapon, only an AI character is told.
    if (CActor* weapon = damage.getWeapon()) {
      weapon->notifyYouHurtMe(this, damage);
    } else if (CActor* attacker = damage.getWhoFired()) {
      if (attacker->isOfType("CAICharacter")) attacker->notifyYouHurtMe(this, damage);
    }
  }
  m_bGotHurt = bHurt;
  // When a collected sum was dealt, the base saw only the copy, so the caller's record has to be
  // marked here.
  if (bHurt) damage.damageTaken = true;
  return bHurt;
}

void CPhysicsObject::hurtObject(float fValue) {
  // The first id the game has not yet recorded against this object; the search records it.
  int32_t id = 0;
  if (gGameBase)
    while (!gGameBase->actorDamagedByAttack(this, id)) ++id;
  SDamageInfo damage;
  damage.reset();
  damage.damageType = eDamageGeneric;
  damage.strength = fValue;
  // With ids 0 to 4 already recorded, the search stops at 5 and the damage carries 6, because
  // asking about 5 has used it up. Without a game object the id is 1.
  damage.attackId = id + 1;
  getHurt(damage);
}

void CPhysicsObject::addVelocity(const CVector& velocity, const CVector* wImpactPos) {
  wakeUp();
  // An impulse changes speed by impulse / mass, so multiplying by the mass makes the push
  // independent of weight: a velocity of 3 on a mass of 20 needs an impulse of 60.
  receiveImpulseForce(velocity * getMass(), wImpactPos);
}

void CPhysicsObject::onChunkCreated(CPhysicsObjectBase* chunk, const SDamageInfo* damage) {
  CPhysicsObject* piece = dynamic_cast<CPhysicsObject*>(chunk);
  // The piece inherits the event before the base handles the chunk, so that pieces breaking off
  // this piece can raise the same script event.
  if (piece) piece->chunkCreatedEvent = chunkCreatedEvent;
  CPhysicsObjectBase::onChunkCreated(chunk, damage);
  if (chunkCreatedEvent.getData().isEmpty()) return;
  // Two 32-bit addresses, 8 bytes in all, in the order of the event's parameters: this object,
  // then the chunk. This must match the signature and the size given in the constructor.
  uint32_t block[2] = {pointerToAddress32(this), chunk ? pointerToAddress32(chunk) : 0u};
  chunkCreatedEvent.call(block, sizeof block, nullptr);
}

bool CPhysicsObject::bCollideWithMeFilter(CCollisionInfo& query) {
  // A filtered query is answered by the component's flag alone, and an object without a property
  // record answers false. The base sees neither this purpose nor line of sight.
  if (query.m_nPurpose == kPhysicsObjectQueryFiltered) {
    const CPhysicsObjectProperties* r = getProperties();
    return r && (r->m_nFlags & eFlagCollideFilter) != 0;
  }
  if (query.m_nPurpose == kPhysicsObjectQueryLineOfSight) return blocksLineOfSight();
  return CPhysicsObjectBase::bCollideWithMeFilter(query);
}

// ---- Death ---------------------------------------------------------------------------------

void CPhysicsObject::die() {
  // The base's death comes last, so the challenge, the noise and the shake still work from the
  // object as it was before that.
  vSetGameActorFlagTargetable(false);
  vSetGameActorFlagShieldTarget(false);
  CVexlerChallenge::vPostEvent(c_eTokenSpawnType_PhysicsObjectDestroyed, this);
  CAwareness::vSoundBroadcast(szAwareness_GetDieSound(), getWorldPosition(), fAwareness_GetDieSoundRadius(), gHeroList[0]);
  const CPhysicsObjectProperties* r = getProperties();
  if (r && r->m_fCameraShakeStrength > 0.0f && gMainView)
    gMainView->shakeDueToScript(r->m_fCameraShakeStrength, r->m_fCameraShakeDuration, r->m_fCameraShakeRampUp,
                                r->m_fCameraShakeRampDown, r->m_fCameraShakeSpeed);
  CPhysicsObjectBase::die();
}

// Repeats the lasting effects of a death without calling die(), which would post the challenge
// event, make the noise and shake the camera again on every load.
void CPhysicsObject::dieSilently() {
  m_bDieCalled = true;
  vSetGameActorFlagTargetable(false);
  vSetGameActorFlagShieldTarget(false);
  // The qualified call runs CActor's own detachMe and bypasses any override.
  if (getAttachParent()) CActor::detachMe();
  // Must come before the object is disabled: bodies sleeping against it are woken with its island,
  // so they can react when their support goes.
  if (m_poBody && gPhysics) gPhysics->activateIsland(m_poBody);
  m_fDeathTimer = 0.0f;
  for (int i = 0; i < kMaxJoints; ++i) destroyJoint(i);
  if (gGameBase) gGameBase->enableActor(this, false);
  // Only a dynamic object is handed to the recycler; a placed one just stays disabled.
  if (m_actorFlags & kFlagDynamic) addToTransientRecycler();
}

// ---- Saved state ---------------------------------------------------------------------------

void CPhysicsObject::saveState(COutStream& stream) {
  // Three flag bytes and a 4-byte integer make the 7 bytes of kSaveStateBytes. loadState reads
  // them in this order, so a change here needs the same change there and in that constant.
  const uint8_t bytes[3] = {static_cast<uint8_t>(m_bDieCalled ? 1 : 0), static_cast<uint8_t>(m_bGotHurt ? 1 : 0),
                            static_cast<uint8_t>(isEnabled() ? 1 : 0)};
  stream.write(bytes, sizeof bytes);
  propWriteInt32(stream, static_cast<int32_t>(m_mGameActorFlags));
}

bool CPhysicsObject::loadState(CInStream& stream, String& error) {
  static const char* const kFields[3] = {"dieCalled", "gotHurt", "bCreated"};
  bool values[3] = {false, false, false};
  for (int i = 0; i < 3; ++i)
    if (!propReadBool(stream, values[i])) return propLoadFail(error, kPhysicsObjectClassName, kFields[i]);
  int32_t flags = 0;
  if (!propReadInt32(stream, flags)) return propLoadFail(error, kPhysicsObjectClassName, "m_mGameActorFlags");
  // Nothing is applied until every field has been read, so a short read leaves the object
  // untouched. The flags must be in place before dieSilently(), which clears the two target flags
  // in them.
  m_bGotHurt = values[1];
  m_mGameActorFlags = static_cast<uint32_t>(flags);
  m_nCreateStatus = values[2] ? kStateEnabled : kStateDisabled;
  // Death outranks hurt: an object saved as both is only killed silently and its broken form is
  // not rebuilt.
  if (values[0]) {
    dieSilently();
  } else if (m_bGotHurt) {
    restoreBrokenForm();
  } else {
    enableBodyAndGeoms();
    m_nCollideCategory = kPhysicsObjectDefaultCategory;
    m_nCollideMask = kPhysicsObjectDefaultCollide;
  }
  return true;
}

void CPhysicsObject::restoreBrokenForm() {
  if (!m_poDefinition) return;
  bool bGeometryChanged = false;
  // Takes the smaller of the two counts, so that neither array is read past its end: 5 statuses
  // against 3 components gives 3.
  const int count = m_aComponentStatus.n() < m_poDefinition->components.n() ? m_aComponentStatus.n()
                                                                             : m_poDefinition->components.n();
  for (int i = 0; i < count; ++i) {
    SComponentStatus& status = m_aComponentStatus[i];
    if (!status.enabled) continue;
    const int kind = m_poDefinition->components[i].kind;
    // Kinds 2 and 3 are switched off, which changes the geometry; kind 1 stays enabled with no hit
    // points left. Other kinds keep their status.
    if (kind == 2 || kind == 3) {
      status.enabled = 0;
      bGeometryChanged = true;
    } else if (kind == 1) {
      status.hitPoints = 0.0f;
    }
  }
  // The geometry is updated once after the loop, however many components went, and not at all when
  // none was switched off.
  if (bGeometryChanged) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = eDamageGeneric;
    damage.strength = kPhysicsObjectBrokenStrength;
    onDamageChangedGeometry(&damage);
  }
  updatePartStatus();
}

// ---- Water and the bullseye ----------------------------------------------------------------

CEntityClassType& CWaterActor::registryEntry() {
  static CEntityClassType type("CWaterActor", &CWaterActor::create, &fileVersion, 21,
                               &CWaterActorBase::registryEntry(), sizeof(CWaterActor), nullptr);
  return type;
}

void CWaterActor::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CWaterActor", "CWaterActorBase", -1);
}

// The constructor has already named the drum's definition; the bullseye's replaces it before the
// object is handed out, and so before setup() runs.
CEntity* CVexlerTarget::create() {
  CVexlerTarget* target = new CVexlerTarget;
  target->m_szDefinitionName = "objects\\bullseye\\bullseye.phys2";
  return target;
}

CEntityClassType& CVexlerTarget::registryEntry() {
  static CEntityClassType type("CVexlerTarget", &CVexlerTarget::create, &fileVersion, 1,
                               &CPhysicsObject::registryEntry(), sizeof(CVexlerTarget), nullptr);
  return type;
}

void CVexlerTarget::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CVexlerTarget", "CPhysicsObject", -1);
}

// The target flags are set on each set-up because die() clears them; a target set up again after a
// restart can be aimed at once more.
bool CVexlerTarget::setup(String& error, CStrList& warnings) {
  if (!CPhysicsObject::setup(error, warnings)) return false;
  m_bInvulnerable = false;
  vSetGameActorFlagTargetable(true);
  vSetGameActorFlagShieldTarget(true);
  return true;
}

void CVexlerTarget::die() {
  // Struck to breaking: the challenge and its spawner hear of it.
  vNoteAct(eActTriggered);
  // Only a dynamic target reports to the spawners, and it does so before the base's death runs;
  // one placed in the level skips this.
  if (m_actorFlags & kFlagDynamic) CSpawner::vBroadcastActorDone(this);
  m_bInvulnerable = false;
  CPhysicsObject::die();
}
