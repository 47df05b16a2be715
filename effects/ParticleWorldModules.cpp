/*
 * Ties pooled particles to things in the world: child effects that follow them, a plane, and the
 * world's collision geometry. Particle positions and velocities are stored in the particle
 * system's frame, so contact work takes them through the frame instance and converts the result
 * back before writing it. Bouncing is done in processParticles, while killing is done in
 * processDeath through removeParticlesWhere, which moves records about. The plane module's death
 * pass relies on the plane its own processParticles stored; the collision module's death pass
 * makes its own sweep instead.
 */
#include "effects/ParticleWorldModules.h"

#include "collision/CollisionInfo.h"
#include "core/math/MathUtil.h"
#include "effects/Lumivex.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexFrame.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleInitialModules.h"
#include "effects/QuadRenderer.h"
#include "render/Mini3D.h"
#include "world/PortalSet.h"

#include <cmath>

float particleCollisionRadius(const CParticleSystemModule* module, const char* particle, int radiusFromSize,
                              float radius, float sizeScale) {
  // Any nonzero radiusFromSize selects the size path; the fixed radius is then ignored, and
  // sizeScale has no effect on a fixed radius.
  if (!radiusFromSize) return radius;
  CVector size = kZeroVector;
  if (module->hasAttrib(kParticleCurrentSize)) {
    size = module->getVector(particle, kParticleCurrentSize);
  } else if (module->hasAttrib(kParticleInitialSize)) {
    size = module->getVector(particle, kParticleInitialSize);
  }
  // The radius is the mean of x and y, scaled; z plays no part. A size of (2, 4, 9) with a scale
  // of 0.5 gives 3 * 0.5 = 1.5.
  return (size.x + size.y) * 0.5f * sizeScale;
}

namespace {
// Starts a hit effect at a point, turned by a rotation.
void worldStartHitEffect(const DynamicString& name, const CEffectInstance* instance, const CVector& point,
                         const CMatrix& orientation) {
  // The hit effect is optional: without a name the modules still bounce or kill, only silently.
  if (name.isEmpty()) return;
  const LumivexHandle handle = gLumivex.startEffect(name, instance->m_group, true);
  gLumivex.setEffectPosition(handle, point);
  gLumivex.setEffectOrientation(handle, orientation);
}

// Evaluates at the effect's age, not the particle's, so particles handled in the same pass are not
// told apart by their own ages.
float worldValue(const CFloatBase* variable, const CEffectInstance* instance) {
  return variable->get(instance->m_age, instance);
}

// Records are packed at a stride known only at run time, so the address is computed from the
// index. The pointer is good only while the pool stays put and no record is removed.
char* worldParticle(const CParticleSystemModule* module, SParticleSystemInstance* pool, int i) {
  return pool->records() + i * module->system()->m_particleSize;
}
}  // namespace

// Meta effect ----------------------------------------------------------------------------

CMetaEffectModule::CMetaEffectModule() : m_startAt(&kLumivexConstantZeroFloat) {
  m_flags |= kLumivexModuleDraws;
  // Age and lifetime are not requested here, which is why processPostDeath has to check for them
  // before asking for the age ratio.
  m_attribMask = 1u << kParticlePosition | 1u << kParticleOrientation | 1u << kParticleChildEffectHandle;
  m_hookMask = kParticleHookAfterMove | kParticleHookPostNew | kParticleHookPostDeath;
}

void CMetaEffectModule::cache() { gLumivex.cacheEffectUngracefully(m_effectName); }

bool CMetaEffectModule::loadBinary(CLxbReader& in) {
  // The reads follow the stored field order, and && stops at the first failure, so reordering the
  // terms would misread the record.
  return CLumivexModule::loadBinary(in) && in.name(m_effectName) &&
         readParticleVariable(in, m_startAt, kLumivexCategoryFloat) && in.flag(m_bound);
}

void CMetaEffectModule::processOneParticle(CEffectInstance* instance, char* particle, float ageT) {
  const CParticleSystem* owner = system();
  int32_t handle = getInt(particle, kParticleChildEffectHandle);
  // Zero marks a particle whose child has not been started; the stored handle is what keeps a
  // second child from being started on later calls.
  if (handle == 0) {
    // ageT is a fraction and m_startAt a percentage: with m_startAt at 25, a ratio of 0.2 gives 20
    // and waits, while 0.25 gives 25 and starts. The negated comparison also makes a NaN ratio
    // wait.
    if (!(ageT * 100.0f >= worldValue(m_startAt, instance))) return;
    handle = static_cast<int32_t>(gLumivex.startEffect(m_effectName, instance->m_group, true));
    setInt(particle, kParticleChildEffectHandle, handle);
    // The child takes over the parent instance's display-list callback and its data, if one is
    // set, when it is started.
    if (instance->m_chainCallback)
      gLumivex.setEffectSetupDisplayListChainDataCallback(handle, instance->m_chainCallback,
                                                          instance->m_chainCallbackData);
  } else if (!m_bound) {
    // An unbound child is placed only in the call that starts it; a bound one is placed again on
    // every call and so follows its particle.
    return;
  }
  const CVector world = getWorldPosition(instance, particle);
  gLumivex.setEffectPosition(handle, world);
  const int kind = lxaRendererFrameKind(this);
  const CMatrix r = getParticleToWorld(particle, lxaModuleFrameInstance(instance, this),
                                       lxaModuleFrameInstance(instance, owner), this, owner, kind == 6, kind == 7, 0,
                                       0, CVector(1.0f, 1.0f, 1.0f));
  gLumivex.setEffectOrientation(handle, r);
}

void CMetaEffectModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float*,
                                         float* ages, char*) {
  // Without an ages array each ratio counts as 0, so only a start percentage of zero or less can
  // start a child in this pass.
  for (int i = 0; i < pool->m_count; ++i) processOneParticle(instance, worldParticle(this, pool, i), ages ? ages[i] : 0.0f);
}

void CMetaEffectModule::processPostDeath(CEffectInstance* instance, SParticleSystemInstance*, char* particle) {
  // One last update before the particle goes. It lets a child with m_startAt at 100 start at the
  // place of death, if the age ratio has reached 1, and moves a bound child to the final position.
  // A particle killed at a ratio of 0.4 with m_startAt at 50 still starts nothing.
  processOneParticle(instance, particle, hasAttrib(kParticleLifetime) && hasAttrib(kParticleAge) ? getAgeT(particle) : 0.0f);
  // The handle is read after the update above because that call may just have stored it.
  const int32_t handle = getInt(particle, kParticleChildEffectHandle);
  if (m_bound && handle != 0) gLumivex.releaseEffect(handle);
}

// Collision plane ------------------------------------------------------------------------

namespace {
// The velocity v (world space) bounced in the space of a contact transform.
CVector worldBounce(const CVector& v, const CXForm& worldToContact, const CXForm& contactToWorld, bool separate,
                    float bounce, float normalBounce, float friction, float scatter) {
  // In contact space z runs along the surface normal, so x and y are the sliding part and z is the
  // part to be reversed.
  CVector local = worldToContact.rotate(v);
  if (separate) {
    // With friction and normal bounce both 0.5, (3, 0, -4) becomes (1.5, 0, 2). Clamping the
    // normal factor at zero keeps a negative value from sending an incoming particle on through
    // the surface; friction is not clamped.
    local = CVector(local.x * friction, local.y * friction, local.z * -std::fmax(0.0f, normalBounce));
  } else {
    const float e = std::fmax(0.0f, bounce);
    local = CVector(local.x * e, local.y * e, local.z * -e);
  }
  const float length2 = local.x * local.x + local.y * local.y + local.z * local.z;
  // The squared length is taken before the turn, both to leave a resting particle alone and to
  // restore the speed further down.
  if (scatter > 0.0f && length2 > 0.0f) {
    CVector turned = perturbVector(local, scatter * 0.0314159f);
    // Scatter may turn the velocity into the surface. It is then laid flat and stretched back to
    // the old speed: (3, 0, -4) with a speed of 5 becomes (5, 0, 0). If it points straight down
    // there is no flat direction to stretch, and dividing by flat would be a division by zero, so
    // the velocity becomes zero.
    if (turned.z < 0.0f) {
      turned.z = 0.0f;
      const float flat = std::sqrt(turned.x * turned.x + turned.y * turned.y);
      const float length = std::sqrt(length2);
      turned = flat > 0.0f ? CVector(turned.x * length / flat, turned.y * length / flat, 0.0f) : kZeroVector;
    }
    local = turned;
  }
  return contactToWorld.rotate(local);
}
}  // namespace

CCollisionPlaneModule::CCollisionPlaneModule()
    : m_bounce(&kLumivexConstantOneFloat), m_normalBounce(&kLumivexConstantOneFloat), m_friction(&kLumivexConstantOneFloat) {
  // No size attribute is requested, so with m_radiusFromSize set and no other module asking for a
  // size, the radius comes out as 0.
  m_attribMask = 1u << kParticlePosition | 1u << kParticleVelocity;
  m_hookMask = kParticleHookDeath | kParticleHookAfterMove;
}

void CCollisionPlaneModule::cache() { gLumivex.cacheEffectUngracefully(m_hitEffectName); }

bool CCollisionPlaneModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && in.s32(m_radiusFromSize) && in.f32(m_radius) && in.f32(m_sizeScale) &&
         in.flag(m_findGround) && in.f32(m_groundOffset) && in.flag(m_killOnHit) && in.flag(m_separateBounce) &&
         readParticleVariable(in, m_bounce, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_normalBounce, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_friction, kLumivexCategoryFloat) && in.f32(m_scatter) && in.name(m_hitEffectName);
}

bool CCollisionPlaneModule::setupInstance(CEffectInstance* instance) {
  void* block = instance->allocInstanceMemory(sizeof(SPlaneInstance));
  if (!block) return false;
  SPlaneInstance* memory = static_cast<SPlaneInstance*>(block);
  memory->m_header = 0;
  // processDeath does nothing until this turns true, so no particle is tested against the identity
  // placeholders below.
  memory->m_planeValid = false;
  memory->m_worldToPlane = kXFormIdentity;
  memory->m_planeToWorld = kXFormIdentity;
  // A position no effect is expected to have, so the first comparison in updatePlane fails and the
  // ground is probed.
  memory->m_probePosition = kMaxVector;
  instance->m_moduleMemory[m_index] = memory;
  return true;
}

float CCollisionPlaneModule::collisionRadius(const char* particle) const {
  return particleCollisionRadius(this, particle, m_radiusFromSize, m_radius, m_sizeScale);
}

bool CCollisionPlaneModule::updatePlane(CEffectInstance* instance, SPlaneInstance* memory) {
  // The frame's plane is copied on every call, so it follows a moving frame; only the ground plane
  // is cached.
  if (!m_findGround) {
    const SLxaFrameInstance* frame = lxaModuleFrameInstance(instance, this);
    memory->m_worldToPlane = frame->m_worldToLocal;
    memory->m_planeToWorld = frame->m_localToWorld;
    memory->m_planeValid = true;
    return true;
  }
  // The probe is repeated only when the effect's position changes. A failed probe is remembered
  // too, so an effect at rest over nothing does not cast a ray every frame, and ground that
  // changes under a resting effect goes unnoticed.
  if (instance->m_position == memory->m_probePosition) return memory->m_planeValid;
  memory->m_probePosition = instance->m_position;
  // The ray starts 2 above the effect, so ground slightly above its origin is still found, and
  // ends 98 below it. For an effect at height 10 it starts at 12, and a hit fraction of 0.12 puts
  // the ground at 12 - 12 = 0.
  const CVector start = instance->m_position + CVector(0.0f, 2.0f, 0.0f);
  const CVector drop(0.0f, -100.0f, 0.0f);
  CCollisionInfo query;
  query.setDefaults();
  query.setupRay(start, start + drop);
  query.m_nPurpose = CCollisionInfo::kQueryFloorRay;
  memory->m_planeValid = false;
  if (gPortalSet.collisionDetection(query)) {
    const CVector p = start + drop * query.m_fT;
    CVector n = query.getResultCount() > 0 ? query.getResult()->m_vecNormal : CVector(0.0f, 1.0f, 0.0f);
    // A normal whose squared length is off 1 by more than 0.001 is replaced by straight up, since
    // the transforms below are built from it.
    if (std::fabs(n.x * n.x + n.y * n.y + n.z * n.z - 1.0f) > 0.001f) n = CVector(0.0f, 1.0f, 0.0f);
    const CVector origin = p + n * m_groundOffset;
    // Both directions are built from the same origin and normal and must change together: contacts
    // are found with one and written back with the other.
    memory->m_worldToPlane.setupParentToLocal(origin, n);
    memory->m_planeToWorld.setupLocalToParent(origin, n);
    memory->m_planeValid = true;
  }
  query.setDefaults();
  return memory->m_planeValid;
}

void CCollisionPlaneModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float*,
                                             float*, char*) {
  SPlaneInstance* memory = static_cast<SPlaneInstance*>(getInstanceMemory(instance));
  // The plane must be updated before the early return below, because processDeath reads what this
  // call stores.
  if (!memory || !updatePlane(instance, memory)) return;
  // When hits kill and no effect is to be shown, there is nothing to do per particle here; removal
  // belongs to processDeath.
  if (m_killOnHit && m_hitEffectName.isEmpty()) return;
  const SLxaFrameInstance* frame = lxaModuleFrameInstance(instance, system());
  CMatrix planeRotation;
  memory->m_planeToWorld.extractDirMatrix_L2P(planeRotation);
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = worldParticle(this, pool, i);
    CVector q = getWorldPosition(instance, p) * memory->m_worldToPlane;
    const float r = collisionRadius(p);
    // In plane space z is the height of the centre, so the sphere touches once z is no more than
    // its radius. With a radius of 0.5, a centre at 0.3 is a hit and is lifted to 0.5.
    if (q.z > r) continue;
    q.z = r;
    const CVector world = q * memory->m_planeToWorld;
    worldStartHitEffect(m_hitEffectName, instance, world, planeRotation);
    // A particle about to be killed keeps its position and velocity; this pass only starts its hit
    // effect.
    if (m_killOnHit) continue;
    setVector(p, kParticlePosition, world * frame->m_worldToLocal);
    // Velocity is a direction, so it is only rotated between spaces; the full transform used for
    // positions would add the frame's translation to it.
    const CVector v = frame->m_localToWorld.rotate(getVector(p, kParticleVelocity));
    const CVector bounced = worldBounce(v, memory->m_worldToPlane, memory->m_planeToWorld, m_separateBounce,
                                        worldValue(m_bounce, instance), worldValue(m_normalBounce, instance),
                                        worldValue(m_friction, instance), m_scatter);
    setVector(p, kParticleVelocity, frame->m_worldToLocal.rotate(bounced));
  }
}

void CCollisionPlaneModule::processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char*) {
  SPlaneInstance* memory = static_cast<SPlaneInstance*>(getInstanceMemory(instance));
  // Uses the plane left by the latest processParticles and does not probe again; without a valid
  // plane nobody dies.
  if (!m_killOnHit || !memory || !memory->m_planeValid) return;
  system()->removeParticlesWhere(instance, pool, [this, instance, memory](const char* p) {
    // Touching counts as a hit, matching the test in processParticles, so both passes agree on
    // which heights are contacts.
    return (getWorldPosition(instance, p) * memory->m_worldToPlane).z <= collisionRadius(p);
  });
}

// World collision ------------------------------------------------------------------------

namespace {
// Sweeps a particle's sphere through the world over this frame's motion; true on a hit.
// A particle that is not at a finite place (values from an effect file can send it there)
// meets nothing, and its sweep is not made: its box would take the walk into every corner of
// the world's tree only for each triangle's test to refuse it, which, for thousands of such
// particles a frame, is most of the frame.
bool worldSweep(const CParticleSystemModule* module, CEffectInstance* instance, const char* particle, float radius,
                CCollisionInfo& query, CVector* a, CVector* b) {
  // Both ends go through the frame's present transform, so the sweep covers the particle's motion
  // within its system but not the movement of the system itself.
  const CXForm& toWorld = lxaModuleFrameInstance(instance, module->system())->m_localToWorld;
  *a = module->getVector(particle, kParticlePreviousPosition) * toWorld;
  *b = module->getVector(particle, kParticlePosition) * toWorld;
  if (!a->isOk() || !b->isOk() || !std::isfinite(radius)) return false;
  // Callers reuse one query for many particles, so it is reset before each sweep. A refused
  // particle returns before this point and leaves the earlier contents in place, so results may be
  // read only after a true return.
  query.setDefaults();
  query.setupMovingSphere(*a, radius, *b - *a);
  // A result record is required as well as a hit, because callers use getResult() without checking
  // it.
  return gPortalSet.collisionDetection(query) && query.getResultCount() > 0;
}
}  // namespace

CCollisionModule::CCollisionModule()
    : m_bounce(&kLumivexConstantOneFloat), m_normalBounce(&kLumivexConstantOneFloat), m_friction(&kLumivexConstantOneFloat) {
  // The previous position gives the sweep its start, and requesting the initial size guarantees a
  // size to take the radius from; a current size is still preferred when the record has one.
  m_attribMask = 1u << kParticlePosition | 1u << kParticleVelocity | 1u << kParticleInitialSize |
                 1u << kParticlePreviousPosition;
  m_hookMask = kParticleHookDeath | kParticleHookAfterMove;
}

void CCollisionModule::cache() { gLumivex.cacheEffectUngracefully(m_hitEffectName); }

bool CCollisionModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && in.name(m_name) && in.s32(m_radiusFromSize) && in.f32(m_radius) &&
         in.f32(m_sizeScale) && in.flag(m_killOnHit) && in.flag(m_separateBounce) &&
         readParticleVariable(in, m_bounce, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_normalBounce, kLumivexCategoryFloat) &&
         readParticleVariable(in, m_friction, kLumivexCategoryFloat) && in.name(m_hitEffectName);
}

bool CCollisionModule::setupInstance(CEffectInstance* instance) {
  void* block = instance->allocInstanceMemory(sizeof(SCollisionInstance));
  if (!block) return false;
  *static_cast<SCollisionInstance*>(block) = {0, nullptr, nullptr, nullptr};
  instance->m_moduleMemory[m_index] = block;
  return true;
}

void CCollisionModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float*, float*,
                                        char*) {
  // In kill mode processDeath does the sweep and starts the hit effect itself, so sweeping here
  // would start the effect twice.
  if (m_killOnHit) return;
  const SLxaFrameInstance* frame = lxaModuleFrameInstance(instance, system());
  CCollisionInfo query;
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = worldParticle(this, pool, i);
    CVector a, b;
    if (!worldSweep(this, instance, p, particleCollisionRadius(this, p, m_radiusFromSize, m_radius, m_sizeScale),
                    query, &a, &b))
      continue;
    const SCollisionResult* hit = query.getResult();
    worldStartHitEffect(m_hitEffectName, instance, hit->m_vecPoint, lxaBasisAlong(hit->m_vecNormal));
    // m_fT is the fraction of the sweep travelled before contact: from x = 0 to x = 10 with 0.3,
    // the particle is put at 3. The rest of this frame's motion is dropped.
    setVector(p, kParticlePosition, (a + (b - a) * query.m_fT) * frame->m_worldToLocal);
    // The normal is brought into the particle system's space, so the stored velocity can be used
    // as it is and needs no conversion back.
    const CVector n = frame->m_worldToLocal.rotate(hit->m_vecNormal);
    const CVector v = getVector(p, kParticleVelocity);
    // This is the normal part already reversed, so adding it to v cancels the incoming part and
    // leaves the tangent. For v = (3, -4, 0) and n = (0, 1, 0) the dot product is -4, normal is
    // (0, 4, 0) and tangent is (3, 0, 0); a plain bounce of 0.5 then gives (1.5, 2, 0).
    const CVector normal = n * -(v.x * n.x + v.y * n.y + v.z * n.z);
    const CVector tangent = v + normal;
    if (m_separateBounce) {
      setVector(p, kParticleVelocity,
                normal * std::fmax(0.0f, worldValue(m_normalBounce, instance)) + tangent * worldValue(m_friction, instance));
    } else {
      setVector(p, kParticleVelocity, (normal + tangent) * std::fmax(0.0f, worldValue(m_bounce, instance)));
    }
  }
  query.setDefaults();
}

void CCollisionModule::processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char*) {
  if (!m_killOnHit) return;
  CCollisionInfo query;
  // The test has a side effect, the hit effect, so it must run once per particle.
  // removeParticlesWhere keeps to that: a record swapped into a freed place comes from the end of
  // the pool and has not been tested yet.
  system()->removeParticlesWhere(instance, pool, [this, instance, &query](char* p) {
    CVector a, b;
    if (!worldSweep(this, instance, p, particleCollisionRadius(this, p, m_radiusFromSize, m_radius, m_sizeScale), query,
                    &a, &b))
      return false;
    const SCollisionResult* hit = query.getResult();
    worldStartHitEffect(m_hitEffectName, instance, hit->m_vecPoint, lxaBasisAlong(hit->m_vecNormal));
    return true;
  });
  query.setDefaults();
}
