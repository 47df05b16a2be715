/*
 * Runs the life of a projectile from creation to reuse. CreateProjectile takes a parked object or
 * builds a new one, setupProjectile loads its model and effects, and startProcessing enables it
 * and starts the flight effect. After that, process counts down its life, sets off a pending
 * explosion and ends it through OnDestroyed and die. Death parks the object in the game's recycler
 * instead of deleting it, so the same object can fly again. Drawing wraps the model's display
 * nodes so that opacity applies during their callbacks.
 */
#include "game/weapons/ProjectileBase.h"

#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/weapons/ProjectileTweaks.h"
#include "physics/Physics.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int CProjectile_Base::fileVersion = 1;
// Grows with each newly built projectile and makes its name unique; a recycled one keeps its name.
int CProjectile_Base::kSpawnID = 0;

namespace {

const int kProjectileSceneBits = 0x807;
const int kProjectileQueryWeaponDamage = 2;
const float kProjectileExplosionMassLbs = 6000.0f;
// The debug drawing: a sphere of a foot, the axes in ARGB red, green and blue.
const float kDebugSphereRadius = 1.0f;
const int kDebugSphereDetail = 8;
const unsigned int kDebugColorRed = 0xFFFF0000u;
const unsigned int kDebugColorGreen = 0xFF00FF00u;
const unsigned int kDebugColorBlue = 0xFF0000FFu;
// Cull mode of the model passes, and the polygon flag of the transparent one.
const int kProjectileCullMode = 2;
const int kProjectileTransparentPolyFlag = 0x40;

// What a projectile's model node draws with: the model's own callback, and the opacity.
struct SProjectilePassData {
  // The node's previous callback and data, kept so that the pass can still call them.
  SDisplayListChainData chain;
  float fAlpha;
};

// Saves the device state a pass changes and puts it back in the reverse order.
class CProjectilePassState {
 public:
  // Both conditions are stored as members so that the destructor undoes exactly what was changed
  // here. Opacity and blending are left alone at alpha 1. The current opacity must be read before
  // setOpacity overwrites it; the colour parts that come with it are dropped.
  CProjectilePassState(float alpha, bool bTransparent) : m_bBlend(alpha < 1.0f), m_bTransparent(bTransparent) {
    if (m_bBlend) {
      float r, g, b;
      CMini3D::getARGB(&m_fOpacity, &r, &g, &b);
      m_nBlendFlag = CMini3D::blendFlag;
      m_nDestBlend = CMini3D::destBlendFlag;
      CMini3D::setOpacity(alpha);
      CMini3D::blendFlag = 1;
      CMini3D::setDestBlend(0);
    }
    m_nCullMode = CMini3D::cullMode;
    CMini3D::setCullMode(kProjectileCullMode);
    if (m_bTransparent) {
      m_nPolyFlag = CMini3D::polyFlag;
      CMini3D::setPolyType(kProjectileTransparentPolyFlag);
    }
  }
  ~CProjectilePassState() {
    CMini3D::setCullMode(m_nCullMode);
    if (m_bTransparent) CMini3D::setPolyType(m_nPolyFlag);
    if (!m_bBlend) return;
    CMini3D::setDestBlend(m_nDestBlend);
    CMini3D::blendFlag = m_nBlendFlag;
    CMini3D::setOpacity(m_fOpacity);
  }
  // A copy would restore the device state a second time, so copying is ruled out.
  CProjectilePassState(const CProjectilePassState&) = delete;
  CProjectilePassState& operator=(const CProjectilePassState&) = delete;

 private:
  bool m_bBlend;
  bool m_bTransparent;
  float m_fOpacity = 1.0f;
  int m_nBlendFlag = 0;
  int m_nDestBlend = 0;
  int m_nCullMode = 0;
  int m_nPolyFlag = 0;
};

// Puts a callback in front of the node's own. The old callback and data are saved before they are
// overwritten, otherwise the pass would chain to itself. The record comes from the display list's
// allocator and isn't freed here. A null node, from a pass with nothing to draw, is skipped.
void vChainPass(CDisplayList& displayList, CDisplayListNode* node, float alpha,
                void (*callback)(SDisplayListCallbackInfo*)) {
  if (node == nullptr) return;
  SProjectilePassData* data =
      static_cast<SProjectilePassData*>(displayList.allocUserData(static_cast<int>(sizeof(SProjectilePassData))));
  data->chain.pfnCallback = node->m_pfnCallback;
  data->chain.pUserData = node->m_pUserData;
  data->fAlpha = alpha;
  node->m_pfnCallback = callback;
  node->m_pUserData = data;
}

void vRunPass(SDisplayListCallbackInfo* info, bool bTransparent) {
  const SProjectilePassData* data = static_cast<const SProjectilePassData*>(info->poNode->m_pUserData);
  // Lives until the function returns, so the changed state covers the chained draw and is put back
  // right after it.
  CProjectilePassState state(data->fAlpha, bTransparent);
  data->chain.chain(info);
}

}  // namespace

CEntityClassType& CProjectile_Base::registryEntry() {
  // The factory is null, so this class can't be built by name; a concrete projectile class
  // supplies its own.
  static CEntityClassType type("CProjectile_Base", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CProjectile_Base), nullptr);
  return type;
}

void CProjectile_Base::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CProjectile_Base", "CActor", -1);
}

CProjectile_Base::CProjectile_Base()
    : m_bDebugDraw(false),
      m_fDamage(0.0f),
      m_bHasModel(false),
      m_fAlpha(1.0f),
      m_fLife(0.0f),
      m_fDamageTimer(0.0f),
      m_fImpulseScaleDivisor(1.0f),
      m_bExplode(false),
      m_bParked(false),
      m_poLightTweaks(nullptr),
      m_poProjectileTweaks(nullptr) {
  m_damageInfo.reset();
  // A box two units wide for projectiles without a model; setup replaces it with the model's box.
  setBoundingBox(CBoundingBox3D(CVector(-1.0f, -1.0f, -1.0f), CVector(1.0f, 1.0f, 1.0f)));
  // bExplosionMayHurt tests this flag, which keeps one projectile's blast from hurting others.
  vSetGameActorFlag(c_mGameActorFlag_Projectile, true);
}

// The flight effect was given the addresses of this object's position and matrix, so it must not
// outlive them.
CProjectile_Base::~CProjectile_Base() { m_vfxFlight.kill(); }

CProjectile_Base* CProjectile_Base::CreateProjectile(const char* className) {
  if (gGameBase == nullptr || gActorClassRegistry == nullptr || className == nullptr) return nullptr;
  // Reuse comes first. A parked projectile was named and listed when it was built, so it skips
  // both steps below.
  if (CActor* parked = gGameBase->getActorFromTransientRecycler(className)) {
    if (CProjectile_Base* projectile = dynamic_cast<CProjectile_Base*>(parked)) {
      projectile->m_bParked = false;
      return projectile;
    }
    // An actor of another type goes back to the recycler, so it isn't lost.
    gGameBase->addActorToTransientRecycler(parked);
    return nullptr;
  }
  DynamicString error;
  CEntity* entity = gActorClassRegistry->createByClassName(className, error);
  CProjectile_Base* projectile = dynamic_cast<CProjectile_Base*>(entity);
  if (projectile == nullptr) {
    // Nothing else holds the entity yet, so one of the wrong type is deleted here.
    if (entity != nullptr) delete entity;
    REDTEXT("General", "CProjectile_Base::CreateProjectile: cannot create %s\n", className);
    return nullptr;
  }
  char name[64];
  // With the counter at 7, class CShotKolrath gives the name CShotKolrath7.
  std::snprintf(name, sizeof(name), "%s%d", className, kSpawnID++);
  projectile->setName(name);
  gGameBase->addActorToList(projectile);
  return projectile;
}

bool CProjectile_Base::setupProjectile() {
  // Set before setup because a failure leads to die, and vPark recycles only actors with this
  // flag.
  setActorFlags(getActorFlags() | kFlagDynamic);
  DynamicString error;
  CStrList warnings;
  if (setupGracefully(error, warnings)) return true;
  REDTEXT("General", "CProjectile_Base::setupProjectile: %s\n", static_cast<const char*>(error));
  die();
  return false;
}

bool CProjectile_Base::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  m_bHasModel = m_modelInstance.getModelName()[0] != '\0';
  // A model that is named but fails to load makes setup fail; an empty name is allowed and gives a
  // projectile that isn't drawn.
  if (m_bHasModel && !m_modelInstance.cache(error, warnings, false)) {
    m_bHasModel = false;
    return false;
  }
  if (m_bHasModel) {
    setBoundingBox(m_modelInstance.getBoundingBox());
    setActorFlags(getActorFlags() | kFlagListedForRendering);
  } else {
    setActorFlags(getActorFlags() & ~kFlagListedForRendering);
  }
  // Effects have their own error text: a failed one is logged, and the projectile still flies
  // without making setup fail.
  DynamicString effectError;
  for (CVFXWrapper* vfx : {&m_vfxFlight, &m_vfxExtra, &m_vfxImpact})
    if (!vfx->cache(effectError, warnings)) REDTEXT("General", "%s\n", static_cast<const char*>(effectError));
  // Passing addresses lets the effect follow the projectile without an update in process.
  m_vfxFlight.setAttachToPosOrient(&getWorldPosition(), &getOrientationMatrix());
  return true;
}

void CProjectile_Base::startProcessing() {
  setActorFlags(getActorFlags() | kFlagMayProcess | kFlagAlwaysProcess | kFlagDynamic);
  if (gGameBase != nullptr) gGameBase->enableActor(this, true);
  CActor::startProcessing();
  // Comes last, so the actor is already enabled and processing when the flight effect starts.
  OnCreated();
}

void CProjectile_Base::OnCreated() {
  m_damageInfo.reset();
  m_vfxFlight.start();
}

// process calls this before die, while the actor is still enabled and at the place where the
// flight ended.
void CProjectile_Base::OnDestroyed() {
  m_vfxFlight.kill();
  m_vfxImpact.start();
  m_vfxImpact.setPosOrient(getWorldPosition(), getOrientation());
}

// Does nothing for an actor that isn't live. Without the dynamic flag it is detached and disabled
// but not recycled.
void CProjectile_Base::vPark() {
  if (!isLive()) return;
  detachMe();
  if (gGameBase == nullptr) return;
  gGameBase->enableActor(this, false);
  // A second death (a chain ending on the frame its child ended) must not park it twice.
  if (m_bParked || (getActorFlags() & kFlagDynamic) == 0) return;
  m_bParked = true;
  gGameBase->addActorToTransientRecycler(this);
}

// The object may come back from CreateProjectile as a new shot, so a raw pointer kept past this
// call can end up meaning another flight.
void CProjectile_Base::die() { vPark(); }

// Ends the flight without OnDestroyed, so no impact effect is played.
void CProjectile_Base::InstantKill() {
  m_vfxFlight.kill();
  die();
}

// A pending explosion goes before expiry. Life is tested before it is reduced, so a projectile
// ends on the call after it runs out: with 0.05 left and steps of 0.033, it becomes 0.017, then
// -0.016, and the third call ends it.
void CProjectile_Base::process(float dt) {
  const SProjectileTweaks* tweaks = m_poProjectileTweaks;
  if (m_bExplode) {
    // Cleared at once so that the object doesn't carry the request into its next flight.
    m_bExplode = false;
    if (tweaks != nullptr && tweaks->fExplosionRadius > 0.0f) damageWorld();
    OnDestroyed();
    die();
  } else if (m_fLife <= 0.0f) {
    OnDestroyed();
    die();
    return;
  } else {
    m_fLife -= dt;
  }
  // Opacity falls in line with the remaining life: 0.2 left of a 0.5 fade gives 0.4. The lower
  // bound catches life that has just gone below zero.
  if (tweaks != nullptr && tweaks->fFadeOutTime > 0.0f && m_fLife < tweaks->fFadeOutTime)
    m_fAlpha = std::max(m_fLife / tweaks->fFadeOutTime, 0.0f);
  const CVector& p = getWorldPosition();
  // Leaving the world on any one axis is enough, and the projectile goes without an impact effect.
  if (std::fabs(p.x) > kWorldLimit || std::fabs(p.y) > kWorldLimit || std::fabs(p.z) > kWorldLimit) {
    InstantKill();
    return;
  }
  if (m_bDebugDraw) vDebugDraw();
}

// The projectile where it flies: a small sphere and its body axes (x red, y green, z blue),
// for one frame.
void CProjectile_Base::vDebugDraw() const {
  const CVector& p = getWorldPosition();
  CMatrix orientation;
  orientation.genMatrix(getOrientation());
  gEd.queueSphere(p, kDebugSphereRadius, kDebugSphereDetail, kDebugColorRed, 1, nullptr);
  gEd.queueLine(p, p + orientation.getBodyXAxisInInertialSpace(), kDebugColorRed, 1, nullptr);
  gEd.queueLine(p, p + orientation.getBodyYAxisInInertialSpace(), kDebugColorGreen, 1, nullptr);
  gEd.queueLine(p, p + orientation.getBodyZAxisInInertialSpace(), kDebugColorBlue, 1, nullptr);
}

// Falls in a straight line from 1 at the centre, but never below 0.1. With radius 10, distance 4
// gives 0.6, while 9.5 gives 0.05, raised to 0.1. A radius that isn't positive gives the full 1,
// which also avoids dividing by zero.
float CProjectile_Base::fExplosionFalloff(float distance, float radius) {
  if (!(radius > 0.0f)) return 1.0f;
  const float scale = (radius - std::min(distance, radius)) / radius;
  return std::min(std::max(scale, 0.1f), 1.0f);
}

bool CProjectile_Base::bExplosionMayHurt(const CActor* victim) const {
  if (victim == nullptr) return false;
  if (victim->bGetGameActorFlag(c_mGameActorFlag_Projectile)) return false;
  const uint32_t teams = c_mGameActorFlag_TeamA | c_mGameActorFlag_TeamB;
  // Only a team bit set on both sides spares the victim, so an actor on neither team can be hurt.
  if ((victim->getGameActorFlags() & getGameActorFlags() & teams) != 0) return false;
  return !victim->isOfType("CBarrier") && !victim->isOfType("CDoorActor");
}

void CProjectile_Base::damageWorld() {
  const SProjectileTweaks* tweaks = m_poProjectileTweaks;
  if (tweaks == nullptr || gPhysics == nullptr) return;
  CCollisionInfo query;
  query.setupSphere(getWorldPosition(), tweaks->fExplosionRadius);
  query.m_nPurpose = kProjectileQueryWeaponDamage;
  query.ignoreActorType("CSelectablePlayer");
  SDamageInfo damage;
  damage.reset();
  // Taken once per explosion, so the whole blast counts as one attack.
  damage.attackId = SDamageInfo::getNextAttackId();
  damage.damageType = eDamageExplosion;
  // The full strength at the centre; the callback reduces it by distance.
  damage.strength = tweaks->fExplosionDamage;
  damage.wSourceOfDamage = getWorldPosition();
  damage.setWeapon(poGetWeapon());
  damage.setWhoFired(poGetOwner());
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
  // An inverse mass, so the weight is converted and divided by: the blast pushes like a 6000 pound
  // body, scaled by the physics impulse factor.
  damage.collisionNotify.m_fInvEffectiveMass =
      gPhysics->getImpulseScalar2() / CPhysics::convertLbsToMass(kProjectileExplosionMassLbs);
  if (m_bDebugDraw)
    gEd.queueSphere(getWorldPosition(), tweaks->fExplosionRadius, kDebugSphereDetail, kDebugColorRed, 1, nullptr);
  gPortalSet.damageWorld(query, damage, explosionDamageCallback, this);
}

// Fits the blast's damage to one victim. Each rejection returns false before anything is written
// to the damage record.
bool CProjectile_Base::explosionDamageCallback(const CCollisionInfo& hit, SDamageInfo* damage, void* user) {
  const CProjectile_Base* self = static_cast<const CProjectile_Base*>(user);
  if (self == nullptr || damage == nullptr || hit.m_pResults == nullptr || hit.getResultCount() <= 0) return false;
  // Takes the last result: with three, index 2.
  const SCollisionResult& result = hit.m_pResults[hit.getResultCount() > 1 ? hit.getResultCount() - 1 : 0];
  CActor* victim = result.m_context.m_entity.m_poActor;
  if (!self->bExplosionMayHurt(victim)) return false;
  const float radius = self->m_poProjectileTweaks != nullptr ? self->m_poProjectileTweaks->fExplosionRadius : 0.0f;
  const CVector centre = victim->getBoundsCenter();
  const CVector blast = centre - damage->wSourceOfDamage;
  const float scale = fExplosionFalloff(blast.length(), radius);
  // Any hit does at least 1: strength 5 at scale 0.1 would be 0.5 and is raised to 1.
  damage->strength = std::max(damage->strength * scale, 1.0f);
  const float d = blast.length();
  // A victim centred exactly on the blast has no direction; the zero vector avoids the division
  // and leaves it without a push.
  const CVector direction = d > 0.0f ? blast * (1.0f / d) : kZeroVector;
  damage->collisionNotify.setResult(result);
  // Point and normal are set after setResult so that the victim's centre and the direction back to
  // the blast stand.
  damage->collisionNotify.m_result.m_vecPoint = centre;
  damage->collisionNotify.m_result.m_vecNormal = -direction;
  const float impulse = self->m_poProjectileTweaks != nullptr ? self->m_poProjectileTweaks->fExplosionImpulse : 0.0f;
  // Uses the same falloff as the damage, but without its minimum of 1.
  damage->collisionNotify.m_vecImpulse = direction * (impulse * scale);
  damage->collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
  return true;
}

CDisplayListNode* CProjectile_Base::addToDisplayList(CDisplayList& displayList) {
  if (!m_bHasModel || m_modelInstance.getModelPtr() == nullptr) return nullptr;
  // Needs a matching instanceRestore on each way out, including the early return for a culled box.
  instance(displayList);
  const int flags = displayList.checkBox(m_modelInstance.getBoundingBox(), m_modelInstance.getDisplayListFlags());
  if ((flags & kProjectileSceneBits) == 0) {
    displayList.instanceRestore();
    return nullptr;
  }
  SModelRenderOptions opaque;
  opaque.renderTransparent = false;
  SModelRenderOptions transparent;
  transparent.renderOpaque = false;
  // The model is added twice, once per kind of surface, because each pass needs its own device
  // state and callback. The flags are made exclusive to match the render options.
  CDisplayListNode* opaqueNode =
      m_modelInstance.addToDisplayListNoTrivialReject(displayList, (flags | kNodeOpaque) & ~kNodeTransparent, this, opaque);
  CDisplayListNode* transparentNode = m_modelInstance.addToDisplayListNoTrivialReject(
      displayList, (flags | kNodeTransparent) & ~kNodeOpaque, this, transparent);
  vChainPass(displayList, opaqueNode, m_fAlpha, vOpaquePassCallback);
  vChainPass(displayList, transparentNode, m_fAlpha, vTransparentPassCallback);
  displayList.instanceRestore();
  // Both nodes are in the list; the caller needs only the first.
  return opaqueNode != nullptr ? opaqueNode : transparentNode;
}

// A display callback receives only the info record, so the kind of pass is fixed by having two
// functions.
void CProjectile_Base::vOpaquePassCallback(SDisplayListCallbackInfo* info) { vRunPass(info, false); }
void CProjectile_Base::vTransparentPassCallback(SDisplayListCallbackInfo* info) { vRunPass(info, true); }
