/*
 * Keeps each effect instance's particles as packed records in one pool and drives the child
 * modules that create, change and remove them. When a definition is cached, the children's
 * attribute masks decide which fields a record carries, and the lifetime and emitter modules
 * decide how many records a pool starts with. In each frame the enabled children emit first, then
 * the hooks before the move run, then the system integrates position, orientation and age, and
 * then the hooks after the move and the death hooks run. Modules reach a field through the
 * system's offset table, so the layout must be computed before a pool is set up. A pool can move
 * in memory when it grows, so pointers into it must be fetched again after particles are added.
 */
#include "effects/ParticleSystem.h"

#include "core/Heap.h"
#include "core/math/MathUtil.h"
#include "effects/Lumivex.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "effects/LxbReader.h"
#include "effects/ParticleEmitters.h"
#include "effects/ParticleInitialModules.h"

#include <cmath>
#include <cfloat>

namespace {
// Bytes per attribute, indexed by attribute number: 12 for three floats, 4 for a single value. The
// record layout is built from these, so they must agree with the sizes the accessors and
// resetParticle copy.
const int kParticleAttribSizes[kParticleAttribCount] = {12, 12, 12, 12, 4, 4, 12, 12, 4, 4, 4, 4, 4, 12, 4, 4, 4, 12, 4};

// The per-particle time steps and normalised ages of a frame: grown when a frame has more
// particles than any before, so a frame never allocates once the pool sizes have settled,
// and never put on the call stack however many particles there are.
struct SParticleScratch {
  float* m_block = nullptr;
  int m_capacity = 0;  // floats
};
// Shared by all the systems, so its contents hold only for the process call that filled them.
SParticleScratch gParticleScratch;

float* particleScratch(int floats) {
  if (floats > gParticleScratch.m_capacity) {
    // Capacity starts at 256 and doubles: 300 particles that need both steps and ages ask for 600
    // floats and get 1024.
    int capacity = gParticleScratch.m_capacity > 0 ? gParticleScratch.m_capacity : 256;
    while (capacity < floats) capacity *= 2;
    // The old block goes before the new one is requested, so its values are lost on growth.
    // Callers must fill the scratch afresh each time.
    ourFree2(gParticleScratch.m_block);
    gParticleScratch.m_block = static_cast<float*>(ourMalloc2(capacity * static_cast<int>(sizeof(float))));
    // After a failed allocation the capacity is 0, so the null pointer is returned and the next
    // request tries again.
    gParticleScratch.m_capacity = gParticleScratch.m_block ? capacity : 0;
  }
  return gParticleScratch.m_block;
}

SLxaFrameInstance gParticleIdentityFrame;
}  // namespace

// Clears the pointer and the capacity along with the memory, so a later frame simply allocates
// again. It must not run while process still holds its steps and ages.
void freeParticleScratch() {
  ourFree2(gParticleScratch.m_block);
  gParticleScratch = SParticleScratch();
}

// Gives 0 for a number outside the table, which lets a number read from a file be tested without a
// range check first.
int particleAttribSize(int attrib) {
  return attrib >= 0 && attrib < kParticleAttribCount ? kParticleAttribSizes[attrib] : 0;
}

SLxaFrameInstance* lxaModuleFrameInstance(const CEffectInstance* instance, const CLumivexModule* module) {
  SLxaFrameInstance* frame = module && module->m_frame ? instance->getFrameInstance(module) : nullptr;
  if (frame) return frame;
  // The fallback is one shared object, reset on each use so that nothing written to it by an
  // earlier caller survives. Two fallback results point to the same frame, so don't hold one
  // across calls expecting it to stay unchanged.
  gParticleIdentityFrame = SLxaFrameInstance();
  return &gParticleIdentityFrame;
}

// Module base ----------------------------------------------------------------------------

CParticleSystem* CParticleSystemModule::system() const {
  // The type test is what makes the cast valid. A module without a parent, or under a parent of
  // another type, gets null.
  return m_parent && m_parent->getType() == kLumivexModuleParticleSystem ? static_cast<CParticleSystem*>(m_parent)
                                                                         : nullptr;
}

bool CParticleSystemModule::hasAttrib(int attrib) const {
  const CParticleSystem* owner = system();
  return owner && owner->hasAttrib(attrib);
}

// There is no check here: system() must not be null and the attribute must be carried. An
// attribute the record lacks has offset -1 and would address the byte before the record, so test
// hasAttrib first.
#define PARTICLE_FIELD(particle, attrib) ((particle) + system()->m_attribOffset[(attrib)])

float CParticleSystemModule::getFloat(const char* particle, int attrib) const {
  float value;
  std::memcpy(&value, PARTICLE_FIELD(particle, attrib), sizeof(value));
  return value;
}
void CParticleSystemModule::setFloat(char* particle, int attrib, float value) const {
  std::memcpy(PARTICLE_FIELD(particle, attrib), &value, sizeof(value));
}
CVector CParticleSystemModule::getVector(const char* particle, int attrib) const {
  float v[3];
  std::memcpy(v, PARTICLE_FIELD(particle, attrib), sizeof(v));
  return CVector(v[0], v[1], v[2]);
}
void CParticleSystemModule::setVector(char* particle, int attrib, const CVector& value) const {
  const float v[3] = {value.x, value.y, value.z};
  std::memcpy(PARTICLE_FIELD(particle, attrib), v, sizeof(v));
}
CEulerAngles CParticleSystemModule::getEulerAngles(const char* particle, int attrib) const {
  const CVector v = getVector(particle, attrib);
  return CEulerAngles(v.x, v.y, v.z);
}
void CParticleSystemModule::setEulerAngles(char* particle, int attrib, const CEulerAngles& value) const {
  // The three floats are stored as pitch, heading, bank, and getEulerAngles hands them back in
  // stored order. Change the two together.
  setVector(particle, attrib, CVector(value.pitch, value.heading, value.bank));
}
uint32_t CParticleSystemModule::getColor(const char* particle, int attrib) const {
  uint32_t value;
  std::memcpy(&value, PARTICLE_FIELD(particle, attrib), sizeof(value));
  return value;
}
void CParticleSystemModule::setColor(char* particle, int attrib, uint32_t value) const {
  std::memcpy(PARTICLE_FIELD(particle, attrib), &value, sizeof(value));
}
int32_t CParticleSystemModule::getInt(const char* particle, int attrib) const {
  int32_t value;
  std::memcpy(&value, PARTICLE_FIELD(particle, attrib), sizeof(value));
  return value;
}
void CParticleSystemModule::setInt(char* particle, int attrib, int32_t value) const {
  std::memcpy(PARTICLE_FIELD(particle, attrib), &value, sizeof(value));
}
#undef PARTICLE_FIELD

float CParticleSystemModule::getAgeT(const char* particle) const {
  const float lifetime = getFloat(particle, kParticleLifetime);
  // Age 1.5 of lifetime 2 gives 0.75. A zero lifetime gives 0 rather than a division by zero, and
  // the result is not clamped, so it passes 1 once the age exceeds the lifetime.
  return lifetime == 0.0f ? 0.0f : getFloat(particle, kParticleAge) / lifetime;
}

CVector CParticleSystemModule::getWorldPosition(CEffectInstance* instance, const char* particle) const {
  // The stored position is taken through the system's own frame, not the calling module's. A
  // system without a frame uses the fallback frame.
  return getVector(particle, kParticlePosition) * lxaModuleFrameInstance(instance, system())->m_localToWorld;
}

// Particle system ------------------------------------------------------------------------

CParticleSystem::CParticleSystem() {
  // A negative offset marks an attribute the record does not carry. All are absent until
  // calculateParticleFormat runs.
  for (int32_t& offset : m_attribOffset) offset = -1;
}

bool CParticleSystem::loadBinary(CLxbReader& in) {
  if (!CLumivexModule::loadBinary(in)) return false;
  // Every child is driven through the particle-module hooks and masks: a module of another
  // kind (a region, a sound) named as one would be read as what it is not.
  for (int i = 0; i < m_childCount; ++i) {
    // The later loops over the children use static_cast with no check of their own and depend on
    // this test having passed.
    if (!dynamic_cast<const CParticleSystemModule*>(m_children[i]))
      return in.fail("Module %d of type %d cannot be a particle system's child", m_children[i]->m_index,
                     m_children[i]->getType());
  }
  int32_t size = 0, count = 0;
  if (!in.s32(size) || !in.s32(count)) return false;
  // A table longer than the attribute set would run past the offsets.
  if (count > kParticleAttribCount)
    return in.fail("Particle attribute table of %d entries (at most %d)", count, kParticleAttribCount);
  // The stored layout is read past, not kept: the layout is computed when the definition
  // is cached, and records are never laid out from a file's word.
  (void)size;
  // The entries are read only to bring the reader to the fields that follow the table.
  for (int i = 0; i < count; ++i) {
    int32_t offset = 0;
    if (!in.s32(offset)) return false;
  }
  // The reads must stay in the order of the file, and the chain stops at the first that fails.
  return in.flag(m_useFixedStep) && in.f32(m_fixedStepRate) && in.f32(m_startTime) && in.s32(m_releaseMode);
}

// With several children of the type, the first in child order wins. Null means there is none.
CLumivexModule* CParticleSystem::findChildOfType(int type) const {
  for (int i = 0; i < m_childCount; ++i)
    if (m_children[i]->getType() == type) return m_children[i];
  return nullptr;
}

void CParticleSystem::cache() {
  // The base class is cached first, and the format is worked out after it from the children's
  // masks.
  CLumivexModule::cache();
  calculateParticleFormat();
}

void CParticleSystem::calculateParticleFormat() {
  m_keepOrder = false;
  uint32_t mask = 0, maskHigh = 0;
  for (int i = 0; i < m_childCount; ++i) {
    const CParticleSystemModule* child = static_cast<const CParticleSystemModule*>(m_children[i]);
    mask |= child->m_attribMask;
    maskHigh |= child->m_attribMaskHigh;
    // One child that needs the order kept is enough to make removeParticle close gaps by shifting
    // instead of moving the last record.
    if (child->m_hookMask & kParticleHookKeepOrder) m_keepOrder = true;
  }
  m_particleSize = 0;
  for (int n = 0; n < kParticleAttribCount; ++n) {
    // Attributes 0 to 17 have their bits in the low mask. The one after them is bit 0 of the high
    // mask.
    const bool carried = n < 18 ? (mask >> n) & 1u : maskHigh & 1u;
    // Fields are packed in attribute order with no gaps: a system carrying only attributes 0, 4
    // and 13 gets offsets 0, 12 and 16 and a record of 28 bytes.
    m_attribOffset[n] = carried ? m_particleSize : -1;
    if (carried) m_particleSize += kParticleAttribSizes[n];
  }
  // Has to come after the record size is final, because the allocation is capped by
  // getMaxCapacity, which divides by that size.
  calculateInitialParticleAlloc();
}

namespace {
// The particles an emitter's schedule can have alive at once over a lifetime, plus a
// frame's worth at 15 frames a second.
float emitterCapacity(bool burstMode, const CFloatBase* burstCount, const CFloatBase* burstInterval,
                      const CFloatBase* rate, float lifetime) {
  if (burstMode) {
    const float count = burstCount ? burstCount->getMax() : 0.0f;
    float interval = burstInterval ? burstInterval->getMin() : 0.0f;
    // A missing, zero or negative interval becomes about a thirtieth of a second, which keeps the
    // divisions below finite.
    if (interval <= 0.0f) interval = 0.0333333f;
    // Bursts of 10 every 0.5 seconds with a lifetime of 2 give 10 * 4 = 40 alive, plus one burst
    // of 10 for the extra frame, so 50.
    return std::trunc(std::ceil(count * std::ceil(lifetime / interval))) +
           std::trunc(std::ceil(count * std::ceil(1.0f / (15.0f * interval))));
  }
  const float perSecond = rate ? rate->getMax() : 0.0f;
  // A rate of 20 a second with a lifetime of 2.5 gives 50, plus 20 / 15 rounded up to 2, so 52.
  return std::trunc(std::ceil(perSecond * lifetime)) + std::trunc(std::ceil(perSecond / 15.0f));
}
}  // namespace

void CParticleSystem::calculateInitialParticleAlloc() {
  // -1 stands for no lifetime found. The longest maximum among the lifetime modules is used, so
  // the estimate covers the particles that live longest.
  float lifetime = -1.0f;
  for (int i = 0; i < m_childCount; ++i) {
    if (m_children[i]->getType() != kLumivexModuleLifetime) continue;
    const CFloatBase* variable = static_cast<const CLifetimeModule*>(m_children[i])->m_lifetime;
    if (variable && variable->getMax() > lifetime) lifetime = variable->getMax();
  }
  if (lifetime == -1.0f) {
    // Without a lifetime there is nothing to multiply the emission rates by, so a fixed starting
    // size is used and addParticle grows the pool as needed.
    m_initialParticleAlloc = 32;
    return;
  }
  float total = 0.0f;
  for (int i = 0; i < m_childCount; ++i) {
    const int type = m_children[i]->getType();
    if (type == kLumivexModuleSkeletalEmitter) {
      // A skeletal emitter adds a flat 150, whatever its schedule or the lifetime.
      total += 150.0f;
      continue;
    }
    if (type == kLumivexModuleEmitter) {
      const CEmitterModule* emitter = static_cast<const CEmitterModule*>(m_children[i]);
      total += emitterCapacity(emitter->m_burstMode, emitter->m_burstCount, emitter->m_burstInterval,
                               emitter->m_rate, lifetime);
    } else if (type == kLumivexModuleOrderedMeshEmitter) {
      const COrderedMeshEmitterModule* emitter = static_cast<const COrderedMeshEmitterModule*>(m_children[i]);
      total += emitterCapacity(emitter->m_burstMode, emitter->m_burstCount, emitter->m_burstInterval,
                               emitter->m_rate, lifetime);
    }
  }
  // Values from the file can make the sum anything, NaN included.
  const int most = getMaxCapacity();
  // The comparisons come before the conversion to int because converting NaN or an out-of-range
  // float is undefined. NaN fails the first test and gives 0, and infinity fails the second and
  // gives the maximum. A result of 0 still works, since addParticle can grow an empty pool.
  m_initialParticleAlloc = total > 0.0f ? (total < static_cast<float>(most) ? static_cast<int>(total) : most) : 0;
}

// Gives each carried field a neutral value, so a particle is complete even where no module sets a
// field.
void CParticleSystem::resetParticle(char* particle) const {
  const float zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
  const float largest = FLT_MAX, unit = 1.0f;
  const uint32_t white = 0xFFFFFFFFu;
  const int32_t none = -1, nothing = 0;
  for (int n = 0; n < kParticleAttribCount; ++n) {
    if (m_attribOffset[n] < 0) continue;
    char* field = particle + m_attribOffset[n];
    switch (n) {
      case kParticleInitialSize:
      case kParticleCurrentSize: std::memcpy(field, one, 12); break;
      // The largest float as lifetime keeps a particle that no module gives a lifetime from
      // reaching its end, and keeps its normalised age near 0.
      case kParticleLifetime: std::memcpy(field, &largest, 4); break;
      case kParticleColor:
      case kParticleCurrentColor: std::memcpy(field, &white, 4); break;
      case kParticleLodK: std::memcpy(field, &unit, 4); break;
      case kParticleDeformableModelInstance:
      case kParticleModelInstanceIndex: std::memcpy(field, &none, 4); break;
      case kParticleAge:
      case kParticleInitialAnimationFrame:
      case kParticleCurrentAnimationFrame:
      case kParticleChildEffectHandle:
      case kParticleFlags: std::memcpy(field, &nothing, 4); break;
      // The default writes 12 bytes. A new four-byte attribute needs a case above, or resetting it
      // would overwrite the fields that follow.
      default: std::memcpy(field, zero, 12); break;
    }
  }
}

bool CParticleSystem::setupInstance(CEffectInstance* instance) {
  // The header plus the starting records. With no attributes carried the block is the header
  // alone, and addParticle refuses to add to it.
  const int size = (m_particleSize > 0 ? m_particleSize : 0) * m_initialParticleAlloc + kParticlePoolHeaderBytes;
  void* block = instance->allocInstanceMemory(size);
  if (!block) return false;
  SParticleSystemInstance* pool = static_cast<SParticleSystemInstance*>(block);
  // The byte size is kept because reallocInstanceMemory is given the old size when the pool grows.
  pool->m_size = size;
  pool->m_capacity = m_initialParticleAlloc;
  pool->m_count = 0;
  // The instance's slot for this module is the pool's home. It must be updated whenever the pool
  // moves, as addParticle does.
  instance->m_moduleMemory[m_index] = pool;
  return true;
}

void CParticleSystem::killInstance(CEffectInstance* instance) {
  // The particles are removed first, while the pool is still there for the post-death hooks to
  // read. The base class has its turn after that.
  if (getPool(instance)) removeAllParticles(instance);
  CLumivexModule::killInstance(instance);
}

int CParticleSystem::getInstanceMemoryUsed(CEffectInstance* instance) {
  const SParticleSystemInstance* pool = getPool(instance);
  return pool ? pool->m_capacity * m_particleSize + kParticlePoolHeaderBytes : 0;
}

int CParticleSystem::getMaxCapacity() const {
  // The effect heap is all the memory effects are meant to have. A pool from general
  // memory is held to the same budget, so that no effect file can make a pool no heap would
  // hold: tens of megabytes of particles, each one worked on every frame.
  return m_particleSize > 0 ? (kLumivexHeapBytes - kParticlePoolHeaderBytes) / m_particleSize : 0;
}

int CParticleSystem::getParticleCount(CEffectInstance* instance) const {
  const SParticleSystemInstance* pool = getPool(instance);
  return pool ? pool->m_count : 0;
}

// Returns the new record, or null when the pool is at its limit or cannot grow. The caller's pool
// pointer and any record pointers may be stale afterwards, because growth can move the block.
char* CParticleSystem::addParticle(CEffectInstance* instance, SParticleSystemInstance* pool, float dt) {
  if (!pool || m_particleSize <= 0) return nullptr;
  if (pool->m_count >= pool->m_capacity) {
    const int most = getMaxCapacity();
    if (pool->m_capacity >= most) return nullptr;
    int capacity = pool->m_capacity * 4 / 3;
    // Growth is by a third, but the integer division adds nothing to small pools: 30 becomes 40,
    // while 0, 1 and 2 would stay as they are. This line makes the step at least one record.
    if (capacity < pool->m_capacity + 1) capacity = pool->m_capacity + 1;
    if (capacity > most) capacity = most;
    const int size = capacity * m_particleSize + kParticlePoolHeaderBytes;
    void* moved = instance->reallocInstanceMemory(pool, pool->m_size, size);
    // On failure the count, the capacity and the instance's slot are left as they were, so the
    // frame carries on without the new particle.
    if (!moved) return nullptr;
    pool = static_cast<SParticleSystemInstance*>(moved);
    instance->m_moduleMemory[m_index] = pool;
    pool->m_capacity = capacity;
    pool->m_size = size;
  }
  char* particle = pool->records() + pool->m_count * m_particleSize;
  ++pool->m_count;
  // The slot may still hold a removed particle's values, so it is reset before a module sees it.
  resetParticle(particle);
  for (int i = 0; i < m_childCount; ++i) {
    CParticleSystemModule* child = static_cast<CParticleSystemModule*>(m_children[i]);
    if (child->m_enabled && (child->m_hookMask & kParticleHookNew)) child->processNew(instance, pool, dt, particle);
  }
  // A second pass, so each post-new hook sees the fields after all the new-particle hooks have set
  // them, whatever the child order.
  for (int i = 0; i < m_childCount; ++i) {
    CParticleSystemModule* child = static_cast<CParticleSystemModule*>(m_children[i]);
    if (child->m_enabled && (child->m_hookMask & kParticleHookPostNew))
      child->processPostNew(instance, pool, dt, particle);
  }
  return particle;
}

void CParticleSystem::runPostDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* particle) {
  for (int i = 0; i < m_childCount; ++i) {
    CParticleSystemModule* child = static_cast<CParticleSystemModule*>(m_children[i]);
    if (child->m_enabled && (child->m_hookMask & kParticleHookPostDeath))
      child->processPostDeath(instance, pool, particle);
  }
}

// The arguments are record indices, not byte offsets. Different indices never overlap, so memcpy
// is enough, and equal ones are skipped. The count is left to the caller.
void CParticleSystem::packRecord(SParticleSystemInstance* pool, int from, int to) const {
  if (from == to) return;
  std::memcpy(pool->records() + to * m_particleSize, pool->records() + from * m_particleSize,
              static_cast<size_t>(m_particleSize));
}

void CParticleSystem::removeParticle(CEffectInstance* instance, SParticleSystemInstance* pool, char* particle) {
  // The hooks run before the record is overwritten, so they still see the dying particle's values.
  runPostDeath(instance, pool, particle);
  --pool->m_count;
  // With the count already lowered, this is the record that was last. If it is the one being
  // removed, nothing needs to move.
  char* last = pool->records() + pool->m_count * m_particleSize;
  if (particle == last) return;
  if (m_keepOrder) {
    // Removing index 2 of 5 shifts records 3 and 4 down by one. The ranges overlap, so this must
    // be memmove.
    std::memmove(particle, particle + m_particleSize, static_cast<size_t>(last - particle));
  } else {
    // Removing index 2 of 5 copies record 4 into its place. In both branches another particle now
    // sits at this address, so a forward walk must look at the same slot again before moving on.
    std::memcpy(particle, last, static_cast<size_t>(m_particleSize));
  }
}

void CParticleSystem::removeAllParticles(CEffectInstance* instance) {
  SParticleSystemInstance* pool = getPool(instance);
  if (!pool) return;
  for (int i = 0; i < m_childCount; ++i) {
    CParticleSystemModule* child = static_cast<CParticleSystemModule*>(m_children[i]);
    if (!child->m_enabled || !(child->m_hookMask & kParticleHookPostDeath)) continue;
    // The count stays in place until every hook has run, so each child sees all the particles.
    // This goes child by child, where runPostDeath takes one particle through all the children.
    for (int p = 0; p < pool->m_count; ++p)
      child->processPostDeath(instance, pool, pool->records() + p * m_particleSize);
  }
  // Only the count is cleared. The block keeps its capacity for later particles.
  pool->m_count = 0;
}

void CParticleSystem::runHook(uint32_t hook, CEffectInstance* instance, float* steps, float* ages) {
  for (int i = 0; i < m_childCount; ++i) {
    CParticleSystemModule* child = static_cast<CParticleSystemModule*>(m_children[i]);
    if (!child->m_enabled || !(child->m_hookMask & hook)) continue;
    // Fetched again for each child, because an earlier child may have added particles and moved
    // the pool.
    SParticleSystemInstance* pool = getPool(instance);
    if (hook == kParticleHookDeath) {
      // The death hook is called once per child with the first record, not once per particle, and
      // is skipped when an earlier child has emptied the pool.
      if (pool->m_count > 0) child->processDeath(instance, pool, pool->records());
    } else {
      child->processParticles(instance, pool, steps, ages, pool->records());
    }
  }
}

void CParticleSystem::process(float dt, CEffectInstance* instance) {
  if (!m_enabled || !getPool(instance) || m_particleSize <= 0) return;
  // The fixed step replaces the frame's dt for emission and movement alike, and one step is taken
  // per call: a rate of 50 gives 0.02 seconds however long the frame was.
  if (m_useFixedStep && m_fixedStepRate > 0.0f) dt = 1.0f / m_fixedStepRate;
  if (instance->m_age < m_startTime) return;
  // A released instance stops emitting, but its live particles still move and age below.
  if (instance->m_state != INSTANCE_RELEASED) {
    for (int i = 0; i < m_childCount; ++i) {
      CParticleSystemModule* child = static_cast<CParticleSystemModule*>(m_children[i]);
      if (child->m_enabled && (child->m_hookMask & kParticleHookEmission))
        child->processEmission(instance, getPool(instance), dt);
    }
  }
  // Read after emission, which may have moved the pool, so particles emitted this frame are
  // counted and moved as well.
  SParticleSystemInstance* pool = getPool(instance);
  const int count = pool->m_count;
  if (count < 1) return;
  const bool hasAge = hasAttrib(kParticleAge);
  const bool hasAges = hasAge && hasAttrib(kParticleLifetime);
  // One block serves both arrays: the steps fill the first count floats and the ages the next.
  // Entry i belongs to the record at index i, so a hook that removed or reordered particles before
  // the move would pair them with the wrong steps.
  float* steps = particleScratch(hasAges ? 2 * count : count);
  if (!steps) return;  // MEM2 exhausted: the particles stand still this frame
  float* ages = hasAges ? steps + count : nullptr;
  const int size = m_particleSize;
  char* records = pool->records();
  const int32_t* offset = m_attribOffset;
  for (int i = 0; i < count; ++i) {
    steps[i] = dt;
    if (!hasAge) continue;
    char* p = records + i * size;
    float age;
    std::memcpy(&age, p + offset[kParticleAge], 4);
    // A negative age holds the particle's own first step: at -0.01 it moves for 0.01 seconds
    // instead of dt, starts from age 0 and ends the frame at 0.01.
    if (age < 0.0f) {
      steps[i] = -age;
      age = 0.0f;
      std::memcpy(p + offset[kParticleAge], &age, 4);
    }
    if (ages) {
      float lifetime;
      std::memcpy(&lifetime, p + offset[kParticleLifetime], 4);
      // Normalised from the age before this frame's step. The hooks after the move receive the
      // same values, not refreshed ones.
      ages[i] = lifetime == 0.0f ? 0.0f : age / lifetime;
    }
  }
  // Copied before any hook or movement, so the field holds where the particle stood at the start
  // of the step.
  if (hasAttrib(kParticlePreviousPosition))
    for (int i = 0; i < count; ++i) {
      char* p = records + i * size;
      std::memcpy(p + offset[kParticlePreviousPosition], p + offset[kParticlePosition], 12);
    }
  runHook(kParticleHookBeforeMove, instance, steps, ages);
  // The hooks may have moved the pool, so the record pointer taken earlier can no longer be used.
  pool = getPool(instance);
  records = pool->records();
  const bool hasVelocity = hasAttrib(kParticleVelocity);
  // Turning needs somewhere to write the turn: without an orientation the rate is kept
  // but nothing turns.
  const bool turns = hasAttrib(kParticleRotationRate) && hasAttrib(kParticleOrientation);
  for (int i = 0; i < pool->m_count; ++i) {
    char* p = records + i * size;
    float pos[3], v[3];
    if (hasVelocity) {
      std::memcpy(pos, p + offset[kParticlePosition], 12);
      std::memcpy(v, p + offset[kParticleVelocity], 12);
      // The velocity has already been changed by the hooks before the move, so this frame's
      // acceleration and drag count in this frame's movement.
      for (int k = 0; k < 3; ++k) pos[k] += v[k] * steps[i];
      std::memcpy(p + offset[kParticlePosition], pos, 12);
    }
    if (turns) {
      float o[3], r[3];
      std::memcpy(o, p + offset[kParticleOrientation], 12);
      std::memcpy(r, p + offset[kParticleRotationRate], 12);
      for (int k = 0; k < 3; ++k) o[k] = wrapPi(o[k] + r[k] * steps[i]);
      std::memcpy(p + offset[kParticleOrientation], o, 12);
    }
    if (hasAge) {
      float age;
      std::memcpy(&age, p + offset[kParticleAge], 4);
      // Ages by the particle's own step, so one with a negative starting age is not aged by the
      // whole frame.
      age += steps[i];
      std::memcpy(p + offset[kParticleAge], &age, 4);
    }
  }
  runHook(kParticleHookAfterMove, instance, steps, ages);
  if (getPool(instance)->m_count > 0) runHook(kParticleHookDeath, instance, steps, ages);
}

// General parameter ----------------------------------------------------------------------

bool SLXAGeneralParam::loadBinary(CLxbReader& in) {
  return in.u32(m_id) && in.s32(m_source) && in.variable(&m_variable, -1) && in.s32(m_attrib) &&
         in.s32(m_useEffectTime);
}

float SLXAGeneralParam::getScalar(const CEffectInstance* instance, const CParticleSystemModule* module,
                                  const char* particle) const {
  if (m_source == 1 && m_variable && m_variable->getCategory() == kLumivexCategoryFloat) {
    // Time is the particle's age, unless the effect's time is asked for or the particles carry no
    // age. In those cases the instance's age is used.
    const float t = m_useEffectTime || !module->hasAttrib(kParticleAge) ? instance->m_age
                                                                         : module->getFloat(particle, kParticleAge);
    return static_cast<const CFloatBase*>(m_variable)->get(t, instance);
  }
  // A source that matches neither branch, or an attribute the record does not carry, gives 0.
  if (m_source == 2 && module->hasAttrib(m_attrib)) return module->getFloat(particle, m_attrib);
  return 0.0f;
}

CVector SLXAGeneralParam::getVector(const CEffectInstance* instance, const CParticleSystemModule* module,
                                    const char* particle) const {
  if (m_source == 1 && m_variable) {
    const float t = m_useEffectTime || !module->hasAttrib(kParticleAge) ? instance->m_age
                                                                         : module->getFloat(particle, kParticleAge);
    switch (m_variable->getCategory()) {
      case kLumivexCategoryVector: return static_cast<const CVectorBase*>(m_variable)->get(t, instance);
      case kLumivexCategoryOrient: {
        const CEulerAngles e = static_cast<const COrientBase*>(m_variable)->getAsEulerAngles(t, instance);
        return CVector(e.heading, e.pitch, e.bank);
      }
      case kLumivexCategoryColor: {
        const uint32_t c = static_cast<const CColorBase*>(m_variable)->get(t, instance);
        // Red, green and blue become x, y and z in the range 0 to 1, and the top byte is dropped:
        // 0xFFFF8000 gives about (1, 0.5, 0).
        return CVector(((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f);
      }
      default: return kZeroVector;
    }
  }
  // Only 12-byte attributes qualify, because the module's getVector copies 12 bytes. From a
  // four-byte field it would read on into the next fields or past the record.
  if (m_source == 2 && m_attrib != kParticleAge && module->hasAttrib(m_attrib) &&
      particleAttribSize(m_attrib) == 12)
    return module->getVector(particle, m_attrib);
  return kZeroVector;
}
