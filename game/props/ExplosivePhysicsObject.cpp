/*
 * Carries a barrel from its first hit to its explosion. getHurt() can light it, process() then
 * counts m_fBurnTime down and calls die(), which starts the effects, marks the ground, damages the
 * actors around and adds a light before the base class's death. The damage query calls back into
 * explosionDamageCallback() with the barrel as its user pointer, and the strength and push are
 * worked out there. setup() has to run first, because it reads from the component whether and how
 * long the barrel burns. Once m_bExploded is set, the barrel cannot be lit again until it is set
 * up anew.
 */
#include "game/props/ExplosivePhysicsObject.h"

#include "collision/CollisionInfo.h"
#include "core/Address32.h"
#include "core/StrList.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/Game.h"
#include "game/props/PhysicsObjectDamage.h"
#include "physics/Physics.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cmath>

int CExplosivePhysicsObject::fileVersion = 1;

namespace {

const char* const kExplosiveDefinition = "objects\\explosive_barrel\\explosive_barrel.phys2";
// The scorch mark is looked for below the barrel: from this far above it, this far down.
const float kScorchRayRise = 2.0f;
// Measured from the raised start, so with a rise of 2 the ray ends 18 below the barrel's position.
const float kScorchRayLength = 20.0f;
const float kScorchLift = 0.1f;
// The burn time until the component gives its own.
const float kDefaultBurnTime = 5.0f;

}  // namespace

CEntity* CExplosivePhysicsObject::create() { return new CExplosivePhysicsObject; }

CEntityClassType& CExplosivePhysicsObject::registryEntry() {
  // Built on the first call, which also builds the parent's entry through its own registryEntry(),
  // so the order in which classes are registered cannot leave the parent pointer unset.
  static CEntityClassType type("CExplosivePhysicsObject", &CExplosivePhysicsObject::create, &fileVersion, 1,
                               &CPhysicsObject::registryEntry(), sizeof(CExplosivePhysicsObject), nullptr);
  return type;
}

// Each entry ties a property to a member by type tag, offset and byte size, so a member that
// changes type needs its entry changed with it. The light and the fire group share labels such as
// "Color" and "Intensity"; the member name is what tells them apart.
void CExplosivePhysicsObject::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  typedef CExplosivePhysicsObject C;
  type.add(P::kTypeBool, "Create light", "m_bCreateLight", ENTITY_MEMBER_OFFSET(C, m_bCreateLight), true, 1);
  type.add(P::kTypeFloat, "Size", "m_fLightSize", ENTITY_MEMBER_OFFSET(C, m_fLightSize), true, 4);
  type.add(P::kTypeUnsigned, "Color", "m_nLightColor", ENTITY_MEMBER_OFFSET(C, m_nLightColor), true, 4);
  type.add(P::kTypeFloat, "Intensity", "m_fLightIntensity", ENTITY_MEMBER_OFFSET(C, m_fLightIntensity), true, 4);
  type.add(P::kTypeFloat, "Duration", "m_fLightDuration", ENTITY_MEMBER_OFFSET(C, m_fLightDuration), true, 4);
  type.add(P::kTypeFloat, "Ramp Up", "m_fLightRampUp", ENTITY_MEMBER_OFFSET(C, m_fLightRampUp), true, 4);
  type.add(P::kTypeFloat, "Ramp Down", "m_fLightRampDown", ENTITY_MEMBER_OFFSET(C, m_fLightRampDown), true, 4);
  type.add(P::kTypeBool, "Light Actors", "m_bLightActors", ENTITY_MEMBER_OFFSET(C, m_bLightActors), true, 1);
  type.add(P::kTypeBool, "Light Set", "m_bLightSet", ENTITY_MEMBER_OFFSET(C, m_bLightSet), true, 1);
  type.add(P::kTypeBool, "(Ignored)Cast Shadows", "m_bCastShadows", ENTITY_MEMBER_OFFSET(C, m_bCastShadows), true, 1);
  type.add(P::kTypeBool, "Create fire.", "m_bCreateFire", ENTITY_MEMBER_OFFSET(C, m_bCreateFire), true, 1);
  type.add(P::kTypeString, "Fire vfx", "m_szFireFX", ENTITY_MEMBER_OFFSET(C, m_szFireFX), true,
           sizeof(DynamicString));
  type.add(P::kTypeFloat, "Fire radius", "m_fFireDamageRadius", ENTITY_MEMBER_OFFSET(C, m_fFireDamageRadius), true,
           4);
  type.add(P::kTypeFloat, "Fire damage", "m_fFireDamageStrength", ENTITY_MEMBER_OFFSET(C, m_fFireDamageStrength),
           true, 4);
  type.add(P::kTypeFloat, "life time", "m_fFireLifeTime", ENTITY_MEMBER_OFFSET(C, m_fFireLifeTime), true, 4);
  type.add(P::kTypeFloat, "enemy burn time", "m_fEnemyBurnTime", ENTITY_MEMBER_OFFSET(C, m_fEnemyBurnTime), true, 4);
  type.add(P::kTypeUnsigned, "Color", "m_nFireColor", ENTITY_MEMBER_OFFSET(C, m_nFireColor), true, 4);
  type.add(P::kTypeFloat, "Intensity", "m_fFireIntensity", ENTITY_MEMBER_OFFSET(C, m_fFireIntensity), true, 4);
  type.add(P::kTypeInt, "Flicker amount", "m_nFlickerAmount", ENTITY_MEMBER_OFFSET(C, m_nFlickerAmount), true, 4);
  type.add(P::kTypeFloat, "Flicker out time.", "m_fFlickerOutTime", ENTITY_MEMBER_OFFSET(C, m_fFlickerOutTime), true,
           4);
  type.add(P::kTypeFloat, "Flicker cool down", "m_fFlickerCoolDown", ENTITY_MEMBER_OFFSET(C, m_fFlickerCoolDown),
           true, 4);
  type.add(P::kTypeFloat, "Radius", "m_fFireRadius", ENTITY_MEMBER_OFFSET(C, m_fFireRadius), true, 4);
  type.add(P::kTypeBool, "Light actors", "m_bFireLightActors", ENTITY_MEMBER_OFFSET(C, m_bFireLightActors), true, 1);
  type.add(P::kTypeBool, "Cast shadows", "m_bFireCastShadows", ENTITY_MEMBER_OFFSET(C, m_bFireCastShadows), true, 1);
  type.add(P::kTypeEventCommand, "On Burn event", "burnEvent", ENTITY_MEMBER_OFFSET(C, burnEvent), true,
           sizeof(CEventCommand));
}

void CExplosivePhysicsObject::initClass(CEntityClassTypeRegistry* registry) {
  // The properties are added only when registerClass() reports true; the script export below
  // happens either way.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CExplosivePhysicsObject", "CPhysicsObject", -1);
}

// m_bBurns and m_fBurnTime hold these values only until setup() reads the component. The 4 given
// to burnEvent matches the four-byte block getHurt() passes when it raises the event.
CExplosivePhysicsObject::CExplosivePhysicsObject()
    : m_bCreateLight(false),
      m_fLightSize(30.0f),
      m_nLightColor(0xFFAA5028u),
      m_fLightIntensity(1.0f),
      m_fLightDuration(0.2f),
      m_fLightRampUp(0.0f),
      m_fLightRampDown(0.1f),
      m_bLightActors(true),
      m_bLightSet(true),
      m_bCastShadows(false),
      m_bCreateFire(false),
      m_fFireDamageRadius(10.0f),
      m_fFireDamageStrength(100.0f),
      m_fFireLifeTime(0.0f),
      m_fEnemyBurnTime(3.0f),
      m_nFireColor(0xFFAA5028u),
      m_fFireIntensity(2.0f),
      m_nFlickerAmount(30),
      m_fFlickerOutTime(1.0f),
      m_fFlickerCoolDown(0.1f),
      m_fFireRadius(40.0f),
      m_bFireLightActors(true),
      m_bFireCastShadows(true),
      burnEvent("void <actor>_onBurn(@CExplosivePhysicsObject obj)", 4),
      m_bBurning(false),
      m_bExploded(false),
      m_nBurnEffect(0),
      m_bBurns(false),
      m_fBurnTime(kDefaultBurnTime) {
  m_szDefinitionName = kExplosiveDefinition;
}

CExplosivePhysicsObject::~CExplosivePhysicsObject() {
  // Still set only when the barrel goes away while burning; die() has already killed the effect
  // and zeroed the handle otherwise.
  if (m_nBurnEffect) gFx.killEffect(m_nBurnEffect);
}

bool CExplosivePhysicsObject::setup(String& error, CStrList& warnings) {
  if (!CPhysicsObject::setup(error, warnings)) return false;
  if (!burnEvent.setup(error)) return false;
  m_bBurning = m_bExploded = false;
  const CPhysicsObjectProperties* r = getProperties();
  // Without a component the barrel does not burn at all: the default burn time is stored below,
  // but process() leaves before counting it.
  m_bBurns = r && (r->m_nFlags & eFlagBurns) != 0;
  m_fBurnTime = r ? r->m_fExplosiveValue : kDefaultBurnTime;
  // A component that names no explosion effect is fine, but one whose named effect cannot be
  // cached fails the whole set-up.
  if (r && !r->m_szExplosionEffectName.isEmpty() && !gFx.cacheEffect(r->m_szExplosionEffectName, error, warnings))
    return false;
  return true;
}

bool CExplosivePhysicsObject::getHurt(SDamageInfo& damage) {
  if (m_bInvulnerable) return false;
  CActor* attacker = damage.getWhoFired();
  // Goes by the attacker's class, so damage without an attacker passes, and so does another
  // barrel's explosion, which names that barrel as the one who fired. That is how one barrel can
  // light the next.
  if (attacker && attacker->isOfType("CAICharacter")) return false;
  if (m_bBurns && !m_bExploded) {
    if (!m_bBurning) {
      const CPhysicsObjectProperties* r = getProperties();
      if (r && !r->m_szBurnEffectName.isEmpty() && !m_nBurnEffect) {
        m_nBurnEffect = gFx.startEffect(r->m_szBurnEffectName, 0, false);
        if (m_nBurnEffect) gFx.setEffectPositionAndOrientation(m_nBurnEffect, m_vecWorldPosition, m_oOrientation);
        // Set even when startEffect() gave no handle: the countdown depends on the component
        // naming a burn effect, not on the effect really running.
        m_bBurning = true;
      }
      if (!burnEvent.getData().isEmpty()) {
        // The script receives the object as a 32-bit address, so the argument block is a single
        // uint32_t and not a native pointer.
        uint32_t block = pointerToAddress32(this);
        burnEvent.call(&block, sizeof block, nullptr);
      }
    }
    // The countdown lives in process(), so a barrel that can burn has to be allowed to process
    // from its first hit on.
    m_actorFlags |= kFlagMayProcess;
  }
  // The hit that lights the barrel still goes through the normal damage rules, so it can cost hit
  // points as well.
  return CPhysicsObject::getHurt(damage);
}

void CExplosivePhysicsObject::process(float dt) {
  CPhysicsObject::process(dt);
  if (!m_bBurning || !m_bBurns || m_bExploded) return;
  // With 3 seconds of burn time and frames of 0.5 the barrel explodes in the sixth frame. Hit
  // points at 0 or below end the wait early, but here only for a barrel that is already burning.
  m_fBurnTime -= dt;
  if (m_fBurnTime <= 0.0f || m_fHitPoints <= 0.0f) {
    m_bExploded = true;
    die();
  }
}

// ---- The explosion -------------------------------------------------------------------------

void CExplosivePhysicsObject::die() {
  m_bDieCalled = true;
  // Both states change before the blast goes out. If a neighbour explodes in turn and its blast
  // reaches back here, getHurt() finds m_bExploded set and does not start the burn again.
  m_bExploded = true;
  m_bBurning = false;
  if (m_nBurnEffect) {
    gFx.killEffect(m_nBurnEffect);
    // Zeroed so that the destructor does not kill the same handle a second time.
    m_nBurnEffect = 0;
  }
  const CPhysicsObjectProperties* r = getProperties();
  if (r && !r->m_szExplosionEffectName.isEmpty()) {
    // The handle stays local: unlike the burn effect, nothing in this class stops the explosion
    // effect once it has started.
    const LumivexHandle h = gFx.startEffect(r->m_szExplosionEffectName, 0, false);
    if (h) gFx.setEffectPositionAndOrientation(h, m_vecWorldPosition, m_oOrientation);
  }
  if (r && !r->m_szEffectName2.isEmpty()) startScorchMark(r->m_szEffectName2);
  // damageAround() uses the component without checking it, so this test is its precondition. An
  // outer radius of 0 gives an explosion that shows but hurts nobody.
  if (r && r->m_fExplosionOuterRadius > 0.0f) damageAround();
  if (m_bCreateLight) addExplosionLight();
  // Comes last, after every step that reads the barrel's position, orientation and component.
  CPhysicsObject::die();
}

void CExplosivePhysicsObject::startScorchMark(const char* effect) {
  // Starting above the position lets the ray still find ground that lies level with the barrel's
  // origin or slightly over it.
  const CVector top = m_vecWorldPosition + CVector(0.0f, kScorchRayRise, 0.0f);
  CCollisionInfo ray;
  ray.setupRay(top, top - CVector(0.0f, kScorchRayLength, 0.0f));
  // The ray starts at the barrel's own place and would otherwise be able to stop on the barrel
  // itself.
  ray.ignoreActor(this);
  // A barrel with nothing within reach below it, such as one high in the air, leaves no mark.
  if (!gPortalSet.collisionDetection(ray) || ray.getResultCount() <= 0) return;
  const SCollisionResult& hit = *ray.getResult();
  // Placed at the ground that was hit, not at the barrel, and turned to the surface normal so that
  // it follows a slope.
  const LumivexHandle h = gFx.startEffect(effect, 0, false);
  if (h)
    gFx.setEffectPositionAndOrientation(h, hit.m_vecPoint + CVector(0.0f, kScorchLift, 0.0f),
                                        physicsObjectMatrixFacing(hit.m_vecNormal));
}

void CExplosivePhysicsObject::damageAround() {
  const CPhysicsObjectProperties* r = getProperties();
  CCollisionInfo query;
  query.setupSphere(m_vecWorldPosition, r->m_fExplosionOuterRadius);
  query.m_bActorsOnly = true;
  query.ignoreActor(this);
  // The player is left out of the query altogether unless the component's flag asks for it, so
  // neither damage nor push reaches him.
  if ((r->m_nFlags & eFlagHurtsPlayer) == 0) query.ignoreActorType("CPlayer");
  SDamageInfo damage;
  damage.reset();
  damage.damageType = eDamageExplosion;
  // Only a starting value: the callback computes the strength afresh from the component for each
  // actor, so one victim's reduced share cannot carry over to the next.
  damage.strength = r->m_afExplosionValues[0];
  damage.wSourceOfDamage = m_vecWorldPosition;
  damage.setWhoFired(this);
  // Taken once per explosion, so all hits of the same blast carry the same attack id.
  damage.attackId = SDamageInfo::getNextAttackId();
  damage.collisionNotify.m_fInvEffectiveMass = physicsObjectExplosionImpulseScale();
  gPortalSet.damageWorld(query, damage, explosionDamageCallback, this);
}

void CExplosivePhysicsObject::addExplosionLight() {
  // Value-initialised, so fields not set below are zero.
  CGame::SLight light = CGame::SLight();
  light.m_nType = 1;
  light.m_vPosition = m_vecWorldPosition;
  light.m_vSize = CVector(m_fLightSize, m_fLightSize, m_fLightSize);
  light.m_oOrientation.identity();
  // Forces the top byte to full whatever the property holds: 0x00AA5028 goes in as 0xFFAA5028.
  light.m_nColor = m_nLightColor | 0xFF000000u;
  light.m_fIntensity = m_fLightIntensity;
  light.m_fDuration = m_fLightDuration;
  light.m_fFadeIn = m_fLightRampUp;
  light.m_fFadeOut = m_fLightRampDown;
  light.m_anWords[0] = m_bLightSet ? 1 : 0;
  light.m_anWords[1] = m_bLightActors ? 1 : 0;
  light.m_anWords[2] = 0;
  gGame.addLight(light);
}

// Works on squares throughout, so no square root is needed and the share falls along the squared
// distance. With inner 2 and outer 6, an actor 4 away gives (36 - 16) / (36 - 4) = 0.625, where a
// straight line would give 0.5.
float CExplosivePhysicsObject::explosionFalloff(float d2, float inner, float outer) {
  const float outer2 = outer * outer;
  const float inner2 = inner * inner;
  if (d2 > outer2) return 0.0f;
  // The second test also keeps the division below from a zero or negative divisor: with an inner
  // radius as large as the outer one, everything inside takes the full share.
  if (d2 <= inner2 || outer2 <= inner2) return 1.0f;
  return (outer2 - d2) / (outer2 - inner2);
}

bool CExplosivePhysicsObject::explosionDamageCallback(const CCollisionInfo& hit, SDamageInfo* damage, void* user) {
  CExplosivePhysicsObject* self = static_cast<CExplosivePhysicsObject*>(user);
  if (!damage || !self || !hit.m_pResults || hit.getResultCount() <= 0) return false;
  // Takes the last result when there are several: of three results, index 2.
  const SCollisionResult& result = hit.m_pResults[hit.getResultCount() > 1 ? hit.getResultCount() - 1 : 0];
  CActor* victim = result.m_context.m_entity.m_poActor;
  const CPhysicsObjectProperties* r = self->getProperties();
  if (!victim || !r) return false;
  const CVector centre = victim->getBoundsCenter();
  const CVector offset = centre - damage->wSourceOfDamage;
  const float d2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
  const float outer = r->m_fExplosionOuterRadius;
  // The sphere can touch an actor whose bounds centre lies outside it. Such an actor is turned
  // down before its strength or push is written.
  if (d2 > outer * outer) return false;
  const float f = explosionFalloff(d2, r->m_fExplosionInnerRadius, outer);
  // Value 0 is the strength at the centre and value 1 the least. With 100 and 20, a share of 0.625
  // gives 62.5, while a share of 0.1 is raised from 10 to 20. Values 2 and 3 do the same for the
  // push.
  damage->strength = std::fmax(r->m_afExplosionValues[1], r->m_afExplosionValues[0] * f);
  const float impulse = std::fmax(r->m_afExplosionValues[3], r->m_afExplosionValues[2] * f);
  setPhysicsObjectPush(*damage, result, centre, impulse);
  return true;
}
