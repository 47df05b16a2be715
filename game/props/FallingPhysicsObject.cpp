/*
 * Wakes a resting object when it is hit and turns its death into a crash on the floor below.
 * getHurt() plays the sound and wakes the body; die() finds the floor point, sends one radius
 * query around it and then runs the base death. The query uses two callbacks with the object as
 * user pointer: fallingDamageCallback() scales each hit beforehand, and fallingDamageTaken() looks
 * at what the hit did. They report back through m_bCrashHurt, which die() clears before the query
 * and reads after it.
 */
#include "game/props/FallingPhysicsObject.h"

#include "collision/CollisionInfo.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "game/flow/DamageInfo.h"
#include "game/props/PhysicsObjectDamage.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cmath>

int CFallingPhysicsObject::fileVersion = 1;

namespace {

const char* const kFallingDefinition = "objects\\explosive_barrel\\explosive_barrel.phys2";
const char* const kFallingEffects[] = {
    "Explosion\\Explosion_Small.lxa", "Explosion\\Generic_Explosion_Medium.lxa",
    "Explosion\\Generic_Explosion_Large.lxa", "Explosion\\Generic_Explosion.lxa",
    "Objects\\BarrelFire\\BarrelFire.lxa"};
// The floor is looked for from this far above the object, this far down.
const float kFloorRayRise = 10.0f;
// Twice the rise, so the ray reaches as far below the position as it starts above it. The fallback
// in getFloorHeight() relies on this.
const float kFloorRayLength = 20.0f;
const float kFallingLeastShare = 0.1f;
const float kFallingLeastStrength = 1.0f;

}  // namespace

CEntity* CFallingPhysicsObject::create() { return new CFallingPhysicsObject; }

CEntityClassType& CFallingPhysicsObject::registryEntry() {
  static CEntityClassType type("CFallingPhysicsObject", &CFallingPhysicsObject::create, &fileVersion, 1,
                               &CPhysicsObject::registryEntry(), sizeof(CFallingPhysicsObject), nullptr);
  return type;
}

void CFallingPhysicsObject::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  typedef CFallingPhysicsObject C;
  type.add(P::kTypeFloat, "Radius", "m_fExplosionRadius", ENTITY_MEMBER_OFFSET(C, m_fExplosionRadius), true, 4);
  type.add(P::kTypeFloat, "Damage", "m_fDamage", ENTITY_MEMBER_OFFSET(C, m_fDamage), true, 4);
  type.add(P::kTypeFloat, "Impulse Magnitude", "m_fImpulseMagnitude", ENTITY_MEMBER_OFFSET(C, m_fImpulseMagnitude),
           true, 4);
  type.add(P::kTypeBool, "Damage players", "m_bDamagePlayers", ENTITY_MEMBER_OFFSET(C, m_bDamagePlayers), true, 1);
  type.add(P::kTypeString, "Start falling sound", "m_szStartFalling", ENTITY_MEMBER_OFFSET(C, m_szStartFalling), true,
           sizeof(DynamicString));
  type.add(P::kTypeEventCommand, "On Explode event", "explodeEvent", ENTITY_MEMBER_OFFSET(C, explodeEvent), true,
           sizeof(CEventCommand));
}

void CFallingPhysicsObject::initClass(CEntityClassTypeRegistry* registry) {
  // A registration that returns false adds no properties, while the export to the scripts is made
  // regardless.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CFallingPhysicsObject", "CPhysicsObject", -1);
}

CFallingPhysicsObject::CFallingPhysicsObject()
    : m_fExplosionRadius(10.0f),
      m_fDamage(100.0f),
      m_fImpulseMagnitude(10.0f),
      m_bDamagePlayers(true),
      explodeEvent("void <actor>_onExplode(@CFallingPhysicsObject obj)", 4),
      m_nStartFallingCount(0),
      m_bCrashHurt(false) {
  m_szDefinitionName = kFallingDefinition;
}

CFallingPhysicsObject::~CFallingPhysicsObject() {}

bool CFallingPhysicsObject::setup(String& error, CStrList& warnings) {
  if (!CPhysicsObject::setup(error, warnings)) return false;
  // The effects are only kept ready: one that is missing leaves the object without it.
  for (const char* effect : kFallingEffects) {
    DynamicString missing;
    if (!gFx.cacheEffect(effect, missing, warnings)) warnings.add(missing);
  }
  // The result is not checked, so a sound that fails to cache does not fail the set-up; getHurt()
  // tests the handle before playing it.
  if (!m_szStartFalling.isEmpty()) m_hStartFalling.cache(m_szStartFalling, error, warnings, true);
  return true;
}

bool CFallingPhysicsObject::getHurt(SDamageInfo& damage) {
  // The damage is passed by reference, so the cleared flag holds for the base class below and also
  // for the caller afterwards.
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 0;
  // Has to be read before wakeUp(), which would hide that the body was at rest. An object without
  // a body counts as asleep, and a body found disabled again at a later hit plays the sound once
  // more.
  const bool bAsleep = !m_poBody || !BodyIsEnabled(m_poBody);
  if (bAsleep && m_hStartFalling) {
    m_hStartFalling.start(m_vecWorldPosition, this);
    ++m_nStartFallingCount;
  }
  wakeUp();
  return CPhysicsObject::getHurt(damage);
}

// For a position at height 5 the ray runs from 15 down to -5. With nothing hit the answer is -5,
// the ray's lower end, so the caller gets a usable height either way.
float CFallingPhysicsObject::getFloorHeight(const CVector& position) {
  const CVector top = position + CVector(0.0f, kFloorRayRise, 0.0f);
  CCollisionInfo ray;
  ray.setupRay(top, top - CVector(0.0f, kFloorRayLength, 0.0f));
  ray.ignoreActor(this);
  // Characters and shields are passed through, so someone standing under the object is not taken
  // for the floor.
  ray.ignoreActorType("CCharacter");
  ray.ignoreActorType("CShield");
  if (gPortalSet.collisionDetection(ray) && ray.getResultCount() > 0) return ray.getResult()->m_vecPoint.y;
  return position.y - kFloorRayRise;
}

void CFallingPhysicsObject::die() {
  CVector centre = m_vecWorldPosition;
  // Only the height changes. Distances and pushes are therefore measured from the floor point
  // under the object and not from where it hangs.
  centre.y = getFloorHeight(m_vecWorldPosition);
  CCollisionInfo query;
  query.setupSphere(centre, m_fExplosionRadius);
  query.m_bActorsOnly = true;
  if (!m_bDamagePlayers) query.ignoreActorType("CHarvik");
  SDamageInfo damage;
  damage.reset();
  damage.damageType = eDamageExplosion;
  damage.strength = m_fDamage;
  damage.wSourceOfDamage = centre;
  damage.attackId = SDamageInfo::getNextAttackId();
  damage.collisionNotify.m_fInvEffectiveMass = physicsObjectExplosionImpulseScale();
  // Its crash is a strike when it hurts something around the floor point (its health, its
  // state or a break changed): the query deals each hit, and what it took tells. The object
  // itself and the pieces of its whole are not struck by it.
  m_bCrashHurt = false;
  // The last argument is called with the outcome of a hit, the one before the user pointer with
  // the hit still to be dealt.
  gPortalSet.damageWorld(query, damage, fallingDamageCallback, this, fallingDamageTaken);
  if (m_bCrashHurt) vNoteAct(eActHit);
  CPhysicsObject::die();
}

float CFallingPhysicsObject::fallingFalloff(float d, float radius) {
  // Written as a negated test so that NaN is caught along with zero and negative radii; all of
  // them give the full share instead of a division by zero.
  if (!(radius > 0.0f)) return 1.0f;
  // Falls in a straight line, with the distance capped at the radius. For radius 10, distance 4
  // gives 0.6, distance 9.5 gives 0.05 and is raised to 0.1, and distance 30 counts as 10 and also
  // ends at 0.1.
  const float share = (radius - std::fmin(d, radius)) / radius;
  return std::fmin(1.0f, std::fmax(kFallingLeastShare, share));
}

bool CFallingPhysicsObject::fallingDamageCallback(const CCollisionInfo& hit, SDamageInfo* damage, void* user) {
  CFallingPhysicsObject* self = static_cast<CFallingPhysicsObject*>(user);
  if (!damage || !self || !hit.m_pResults || hit.getResultCount() <= 0) return false;
  const SCollisionResult& result = hit.m_pResults[hit.getResultCount() > 1 ? hit.getResultCount() - 1 : 0];
  CActor* victim = result.m_context.m_entity.m_poActor;
  if (!victim) return false;
  const CVector centre = victim->getBoundsCenter();
  const CVector offset = centre - damage->wSourceOfDamage;
  const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  // No actor is turned down for its distance: one that the sphere only touches at its edge, with
  // its centre outside, still takes the least share.
  const float f = fallingFalloff(d, self->m_fExplosionRadius);
  // The floor of 1 matters for weak objects: a strength of 5 at share 0.1 would be 0.5 and becomes
  // 1, while 100 at the same share stays 10. The push has no such floor and only follows the
  // share.
  damage->strength = std::fmax(kFallingLeastStrength, f * damage->strength);
  setPhysicsObjectPush(*damage, result, centre, self->m_fImpulseMagnitude * f);
  return true;
}

void CFallingPhysicsObject::fallingDamageTaken(CActor* victim, const SDamageInfo& dealt, void* user) {
  CFallingPhysicsObject* self = static_cast<CFallingPhysicsObject*>(user);
  // Hits that changed nothing are dropped here, so a crash among actors that took no damage is not
  // noted as a strike.
  if (!self || !dealt.damageTaken) return;
  const CPhysicsObjectBase* piece = dynamic_cast<const CPhysicsObjectBase*>(victim);
  // The object itself, a piece of it, or a piece of the same whole it is a piece of.
  const bool bOwn = victim == self || (piece != nullptr && piece->poWhole() == self->poWhole());
  if (!bOwn) self->m_bCrashHurt = true;
}
