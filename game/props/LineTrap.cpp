/*
 * Runs a trap through four states and flies it as a projectile. Damage or the script call only
 * sets the state to perturbed; process then counts the wind-up down, calls launch, and from the
 * next frame steps the flight through updateShot. Each step casts a ray from the nose, sorts the
 * hits and lets handleHit decide whether one stops the trap. m_fLifeTime is the common way out:
 * running out and being set to 0 by a strike both end in explode. setup must come first, as it
 * records the starting orientation and life that loadState and a restart rely on.
 */
#include "game/props/LineTrap.h"

#include "anim/DeformableModel.h"
#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/StrList.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/props/PhysicsObject.h"
#include "game/props/PropSupport.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

int CLineTrap::fileVersion = 1;
const char* const CLineTrap::kSmokeEffect = "weapon\\Projectiles\\Rocket\\RocketSmoke1.lxa";
const char* const CLineTrap::kExplosionEffect = "Explosion\\CombustA.lxa";

namespace {

const char* const kIdleAnimation = "idle";
const char* const kPerturbedAnimation = "peturbed";  // so spelled in the models
const char* const kFiringAnimation = "firing";
const int kShotQueryPurpose = 5;
const float kVerticalLimit = 0.0001f;

// A zero vector stays zero instead of being divided by its length, so no NaN reaches the velocity
// or the position.
CVector normalisedOrZero(const CVector& v) {
  const float length = v.length();
  return length > 0.0f ? v * (1.0f / length) : CVector(0.0f, 0.0f, 0.0f);
}

// Block: trap, the (unused) flag.
void CLineTrap_activate_proxy(void* block) {
  COstrelArguments a(block);
  if (CLineTrap* trap = a.thisEntity<CLineTrap>(0, "CLineTrap", "activate")) trap->activate(a.flag(4));
}

const SOstrelNativeExport kLineTrapNatives[] = {
    {"void activate(bool bActive)", CLineTrap_activate_proxy},
};

}  // namespace

// ---- Registration ---------------------------------------------------------------------------

CEntityClassType& CLineTrap::registryEntry() {
  static CEntityClassType type("CLineTrap", &CLineTrap::CreateFunc, &fileVersion, 1, &CAnimatedActor::registryEntry(),
                               sizeof(CLineTrap), nullptr);
  return type;
}

void CLineTrap::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeFloat, "Damage To Do To Objects", "m_fDmg", ENTITY_MEMBER_OFFSET(CLineTrap, m_fDmg), true, 4);
    type.add(P::kTypeFloat, "Time to Wind up before firing", "m_fWindUpTime",
             ENTITY_MEMBER_OFFSET(CLineTrap, m_fWindUpTime), true, 4);
    type.add(P::kTypeFloat, "How long before we die", "m_fLifeTime", ENTITY_MEMBER_OFFSET(CLineTrap, m_fLifeTime),
             true, 4);
    type.add(P::kTypeFloat, "How fast we travel", "m_fSpeed", ENTITY_MEMBER_OFFSET(CLineTrap, m_fSpeed), true, 4);
    type.add(P::kTypeFloat, "How long till we accel", "m_fAccelTime", ENTITY_MEMBER_OFFSET(CLineTrap, m_fAccelTime),
             true, 4);
    type.add(P::kTypeString, "Ignored actors", "ignoredClasses", ENTITY_MEMBER_OFFSET(CLineTrap, ignoredClasses), true,
             sizeof(DynamicString));
    type.add(P::kTypeFloat, "Trap's Accel", "m_fAcceleration", ENTITY_MEMBER_OFFSET(CLineTrap, m_fAcceleration), true,
             4);
    type.add(P::kTypeFloat, "Trap's Max Speed", "m_fMaxSpeed", ENTITY_MEMBER_OFFSET(CLineTrap, m_fMaxSpeed), true, 4);
  }
  OstrelVirtualMachine::exportClass("CLineTrap", "CAnimatedActor", -1);
  OstrelVirtualMachine::exportNativeFunctions("CLineTrap", kLineTrapNatives);
}

// ---- Life cycle -----------------------------------------------------------------------------

CLineTrap::CLineTrap() {
  m_oDamageInfo.reset();
  m_oDamageInfo.damageTaken = true;
}

CLineTrap::~CLineTrap() { vVFXKill(m_nSmokeEffect); }

bool CLineTrap::setup(String& error, CStrList& warnings) {
  if (!CAnimatedActor::setup(error, warnings)) return false;
  m_actorFlags |= kFlagListedForRendering | kFlagCollides | kFlagMayProcess;
  m_bReady = true;
  m_nAnimChannel = 0;
  if (!gFx.cacheEffect(kSmokeEffect, error, warnings) || !gFx.cacheEffect(kExplosionEffect, error, warnings))
    return false;
  m_fWindUpTimer = m_fWindUpTime;
  // On a restart in place the values recorded first are kept: by then the trap may have flown off,
  // and updateShot counts m_fLifeTime itself down, so the level's value survives only in
  // m_fSavedLifeTime.
  if (gGameBase == nullptr || !gGameBase->m_bRestartInPlace) {
    m_vecOriginalPos = getWorldPosition();
    m_angOriginalOrient = getOrientation();
    m_fSavedLifeTime = m_fLifeTime;
  } else {
    m_fLifeTime = m_fSavedLifeTime;
  }
  if (const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox()) setBoundingBox(*box);
  // Read after the model's box is set. Forward is +Z, so the box's largest z is the distance from
  // the origin to the nose.
  m_fNoseOffset = getBoundingBox().max.z;
  return true;
}

// ---- Frame ----------------------------------------------------------------------------------

void CLineTrap::keepPlaying(const char* name) {
  if (!bHasAnimation(name)) return;
  const char* current = m_oModelInstance.szAnimation_GetAnimationCurrent(m_nAnimChannel);
  // Called every frame: starting the animation again each time would hold it at its beginning.
  if (current != nullptr && strcasecmp(current, name) == 0) return;
  playAnimation(name, true, m_nAnimChannel, 1.0f);
}

void CLineTrap::process(float dt) {
  if (m_bReady) {
    switch (m_nCurrState) {
      case eState_Idle:
        keepPlaying(kIdleAnimation);
        break;
      case eState_Perturbed:
        keepPlaying(kPerturbedAnimation);
        m_fWindUpTimer -= dt;
        if (m_fWindUpTimer <= 0.0f) launch();
        break;
      case eState_Firing:
        keepPlaying(kFiringAnimation);
        updateShot(dt);
        break;
      default:
        break;
    }
  }
  CAnimatedActor::process(dt);
}

void CLineTrap::launch() {
  m_vecDirection = normalisedOrZero(getOrientationMatrix().getBodyZAxisInInertialSpace());
  m_vecVelocity = m_vecDirection * m_fSpeed;
  m_nCurrState = eState_Firing;
  // Refilled for the next wind-up, since getHurt and activate set only the state.
  m_fWindUpTimer = m_fWindUpTime;
  vVFXKillAndPlay(m_nSmokeEffect, kSmokeEffect, getWorldPosition(), getOrientation());
  // updateShot subtracts the remaining life from this to get the time in flight, which it holds
  // against m_fAccelTime.
  m_fLifeAtFiring = m_fLifeTime;
}

void CLineTrap::explode() {
  m_nCurrState = eState_Spent;
  vVFXKill(m_nSmokeEffect);
  vVFXPlayAndForget(kExplosionEffect, getWorldPosition(), getOrientation());
  // Clearing the flags drops the rendering, collision and processing bits that setup raised, so
  // the spent trap is out of play without being deleted here.
  setActorFlags(0);
}

// Needs a unit direction. The x axis is kept horizontal, so the trap does not roll, and y is z
// cross x. For (0.6, 0, 0.8), h is 1, x becomes (0.8, 0, -0.6) and y becomes (0, 1, 0).
CMatrix CLineTrap::rotationAlong(const CVector& d) {
  CMatrix rotation;
  rotation.setBodyZAxisInInertialSpace(d);
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  // Near the vertical, h is too small to divide by, so world x is used; straight up, (0, 1, 0),
  // gives y = (0, 0, -1).
  if (h < kVerticalLimit) {
    rotation.setBodyXAxisInInertialSpace(CVector(1.0f, 0.0f, 0.0f));
    rotation.setBodyYAxisInInertialSpace(CVector(0.0f, 0.0f, -d.y));
  } else {
    rotation.setBodyXAxisInInertialSpace(CVector(d.z / h, 0.0f, -d.x / h));
    rotation.setBodyYAxisInInertialSpace(CVector(-d.x * d.y / h, h, -d.y * d.z / h));
  }
  return rotation;
}

int CLineTrap::collisionResultCmpFunc(const void* a, const void* b) {
  const SCollisionResult* first = *static_cast<const SCollisionResult* const*>(a);
  const SCollisionResult* second = *static_cast<const SCollisionResult* const*>(b);
  return first->m_fT > second->m_fT ? 1 : -1;
}

bool CLineTrap::handleHit(const SCollisionResult& result) {
  CActor* actor = result.m_context.m_entity.m_poActor;
  // What it strikes on its way is its job; the world it bursts on is no hit.
  if (actor == nullptr) return true;
  // An ignored actor is neither hurt nor an obstacle, physics objects included, because this test
  // comes before theirs.
  if (actor->isOfType(ignoredClasses)) return false;
  vNoteAct(eActHit);
  m_oDamageInfo.damageType = eDamageKnockdown;
  m_oDamageInfo.strength = m_fDmg;
  m_oDamageInfo.continuousStrength = 0.0f;
  m_oDamageInfo.wSourceOfDamage = getWorldPosition();
  m_oDamageInfo.setWeapon(this);
  m_oDamageInfo.setWhoFired(this);
  m_oDamageInfo.damageWhoFired = 0;
  m_oDamageInfo.collisionNotify.setResult(result);
  // A physics object stops the trap whatever its getHurt returns, and is hurt without asking about
  // the attack id.
  if (dynamic_cast<CPhysicsObject*>(actor) != nullptr) {
    actor->getHurt(m_oDamageInfo);
    return true;
  }
  // The ray can cross the same actor in several steps; the unchanged attack id lets the game
  // refuse the repeats, and the trap flies on either way.
  if (gGameBase == nullptr || gGameBase->actorDamagedByAttack(actor, m_oDamageInfo.attackId))
    actor->getHurt(m_oDamageInfo);
  return false;
}

void CLineTrap::updateShot(float dt) {
  m_fLifeTime -= dt;
  if (m_fLifeTime <= 0.0f) {
    explode();
    return;
  }
  const CVector acceleration = normalisedOrZero(m_vecVelocity) * m_fAcceleration;
  // With the default properties the trap holds a speed of 20 for 1 s, then gains 50 per second
  // squared and reaches its top speed of 50 about 0.6 s later.
  const CVector accelerated = m_fLifeAtFiring - m_fLifeTime > m_fAccelTime ? m_vecVelocity + acceleration * dt
                                                                             : m_vecVelocity;
  m_vecVelocity = accelerated;
  m_vecDirection = normalisedOrZero(accelerated);
  if (m_vecVelocity.dotProduct(m_vecVelocity) >= m_fMaxSpeed * m_fMaxSpeed) m_vecVelocity = m_vecDirection * m_fMaxSpeed;
  const CMatrix rotation = rotationAlong(m_vecDirection);
  // The ray runs from nose to nose, so a wall is struck by the front of the trap and not by its
  // origin.
  const CVector start = getWorldPosition() + m_vecDirection * m_fNoseOffset;
  // Below the top speed both terms are equal and the step is velocity times dt. In a frame that
  // clamps they differ: 53 and 50 over 0.1 s give (53 + 50) * 0.05 = 5.15.
  CVector end = start + (accelerated + m_vecVelocity) * (0.5f * dt);

  CScratchCollisionInfo query;
  query->setDefaults();
  query->m_bAnyHit = false;
  query->m_nPurpose = kShotQueryPurpose;
  query->ignoreActor(this);
  query->setupRay(start, end);
  query->m_poSourceActor = this;
  SCollisionResult results[kMaxHitsPerStep];
  query->setResultList(results, 0, kMaxHitsPerStep);
  query->m_bKeepBest = true;
  gPortalSet.collisionDetection(*query);
  const int count = query->getResultCount();
  if (count > 0) {
    const SCollisionResult* sorted[kMaxHitsPerStep];
    for (int i = 0; i < count; ++i) sorted[i] = &results[i];
    std::qsort(sorted, static_cast<size_t>(count), sizeof sorted[0], &CLineTrap::collisionResultCmpFunc);
    // The first hit that ends the flight is where the trap strikes: what lies behind it
    // along the ray is never reached, so it is not hurt.
    for (int i = 0; i < count; ++i) {
      if (!handleHit(*sorted[i])) continue;
      // Ending the life here rather than exploding at once lets the trap first move to the strike
      // point, so the explosion plays there.
      m_fLifeTime = 0.0f;
      end = sorted[i]->m_vecPoint;
      break;
    }
  }
  // The results array is local, so the query must let go of it before this call returns.
  query->setResultList(nullptr, 0, 0);

  // Back from nose to origin: with the nose 1.5 ahead, a strike at 14 along the path leaves the
  // origin at 12.5.
  const CVector position = end - m_vecDirection * m_fNoseOffset;
  setPos(&position, &rotation);
  if (m_nSmokeEffect != 0) gFx.setEffectPositionAndOrientation(m_nSmokeEffect, getWorldPosition(), getOrientation());
  if (m_fLifeTime <= 0.0f) explode();
}

// ---- Damage and collision -------------------------------------------------------------------

bool CLineTrap::getHurt(SDamageInfo& damage) {
  // A blow during the wind-up does not restart the timer, as only the state is set. In flight
  // nothing changes, and damageTaken is left as the caller set it.
  if (m_nCurrState != eState_Firing) {
    m_nCurrState = eState_Perturbed;
    damage.damageTaken = true;
  }
  return true;
}

bool CLineTrap::bReportState(String& state) const {
  static const char* const kLineTrapStateWords[] = {"idle", "winding up", "in flight", "spent"};
  const bool bKnown = m_nCurrState >= eState_Idle && m_nCurrState <= eState_Spent;
  state.printf("%s", bKnown ? kLineTrapStateWords[m_nCurrState] : "unknown");
  return true;
}

void CLineTrap::activate(bool) { m_nCurrState = eState_Perturbed; }

bool CLineTrap::collideWithMe(CCollisionInfo& info) {
  if (info.m_nPurpose == CCollisionInfo::kQueryFloorRay) return false;
  const bool bHit = collideWithMyBoundingBox(info);
  info.m_context.m_nSurface = 0;
  return bHit;
}

// ---- Saved state ----------------------------------------------------------------------------

int CLineTrap::getSaveStateSize() { return CAnimatedActor::getSaveStateSize() + 16; }

// Writes 4 + 12 = 16 bytes ahead of the base record, the figure getSaveStateSize adds; loadState
// must read in the same order.
void CLineTrap::saveState(COutStream& stream) {
  propWriteInt32(stream, m_nCurrState);
  propWriteFloat(stream, m_vecOriginalPos.x);
  propWriteFloat(stream, m_vecOriginalPos.y);
  propWriteFloat(stream, m_vecOriginalPos.z);
  CAnimatedActor::saveState(stream);
}

bool CLineTrap::loadState(CInStream& stream, String& error) {
  int32_t state = 0;
  if (!propReadInt32(stream, state)) return propLoadFail(error, "CLineTrap", "m_nCurrState");
  CVector original;
  if (!propReadFloat(stream, original.x) || !propReadFloat(stream, original.y) || !propReadFloat(stream, original.z))
    return propLoadFail(error, "CLineTrap", "m_vecOriginalPos");
  // A damaged save is refused before the trap changes: it is put back where it started.
  if (!isValidPosition(original)) {
    error.printf("CLineTrap::loadState - m_vecOriginalPos %g,%g,%g lies outside the world", original.x, original.y,
                 original.z);
    return false;
  }
  m_vecOriginalPos = original;
  vVFXKill(m_nSmokeEffect);
  // A trap caught winding up or in flight comes back idle where it started: the flight's
  // velocity is not saved, so a restored flight would have no direction to fly in.
  if (state == eState_Spent) {
    m_nCurrState = eState_Spent;
    setActorFlags(0);
  } else {
    m_nCurrState = eState_Idle;
  }
  CMatrix rotation;
  // The orientation is not in the save; it is the one setup recorded, so setup must have run
  // before a load.
  rotation.genMatrix(m_angOriginalOrient);
  setPos(&m_vecOriginalPos, &rotation);
  m_fWindUpTimer = m_fWindUpTime;
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_vecDirection = CVector(0.0f, 0.0f, 0.0f);
  return CAnimatedActor::loadState(stream, error);
}
