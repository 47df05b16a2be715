/*
 * Adds new particles to a particle system, either on a timed schedule or along the bones of an
 * attached model. In CEmitterModule, processEmission refreshes the emitter's transform and passes
 * control to emitBursts or emitAtRate, which write each birth time to m_emitOffset before calling
 * addParticle. processNew reads that time, the two transforms and m_lodK from the same instance
 * memory to set up the particle, so they must be written first. The skeletal emitter instead
 * positions its particles directly in processEmission and clears out aged ones in processDeath.
 * The ordered mesh emitter reads the same schedule as CEmitterModule and adds a mesh held through
 * the model cache.
 */
#include "effects/ParticleEmitters.h"

#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexFrame.h"
#include "effects/LumivexShapes.h"
#include "effects/LumivexVariables.h"
#include "effects/LxbReader.h"
#include "render/ModelInstance.h"

#include <cmath>
#include <cstring>

namespace {
// However high the rate, one frame adds no more particles than this.
const int kMaxEmittedPerFrame = 65536;

// The variable is evaluated at the age of the effect instance, not of a particle. The fallback
// serves only a null variable.
float emitterValue(const CFloatBase* variable, const CEffectInstance* instance, float fallback) {
  return variable ? variable->get(instance->m_age, instance) : fallback;
}

// A number of particles from an effect's value: none for what is not a positive number
// (NaN from a file among them), at most a frame's worth.
int emittedCount(float value) {
  if (!(value > 0.0f)) return 0;
  // The cap is tested before the cast, because converting a float too large for an int is
  // undefined. A value of 3.9 gives 3, and 70000 gives 65536.
  return value >= static_cast<float>(kMaxEmittedPerFrame) ? kMaxEmittedPerFrame : static_cast<int>(value);
}
}  // namespace

CEmitterModule::CEmitterModule()
    : m_normalSpeed(&kLumivexConstantOneFloat),
      m_rate(&kLumivexConstantOneFloat),
      m_burstCount(&kLumivexConstantOneFloat),
      m_burstInterval(&kLumivexConstantOneFloat) {
  m_attribMask = 1u << kParticlePosition | 1u << kParticleVelocity | 1u << kParticleAge | 1u << kParticleColor |
                 1u << kParticleLodK;
  m_hookMask = kParticleHookEmission | kParticleHookNew;
}

int CEmitterModule::getMemorySizeInBytes() const {
  return sizeof(*this) + (m_shape ? m_shape->getMemorySizeInBytes() : 0);
}

// Both emitters that have a schedule read it here, so a change of order affects both formats. The
// rate and the burst values are all present in the file, whatever burstMode says.
bool readEmitterSchedule(CLxbReader& in, bool& velocityFromNormal, CFloatBase*& normalSpeed, CFloatBase*& rate,
                         bool& burstMode, CFloatBase*& burstCount, CFloatBase*& burstInterval) {
  return in.flag(velocityFromNormal) && readParticleVariable(in, normalSpeed, kLumivexCategoryFloat) &&
         readParticleVariable(in, rate, kLumivexCategoryFloat) && in.flag(burstMode) &&
         readParticleVariable(in, burstCount, kLumivexCategoryFloat) &&
         readParticleVariable(in, burstInterval, kLumivexCategoryFloat);
}

bool CEmitterModule::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) &&
         readEmitterSchedule(in, m_velocityFromNormal, m_normalSpeed, m_rate, m_burstMode, m_burstCount,
                             m_burstInterval) &&
         in.f32(m_lodDistance) && in.f32(m_minRate);
}

// Ordered mesh emitter ---------------------------------------------------------------------

COrderedMeshEmitterModule::COrderedMeshEmitterModule()
    : m_normalSpeed(&kLumivexConstantOneFloat),
      m_rate(&kLumivexConstantOneFloat),
      m_burstCount(&kLumivexConstantOneFloat),
      m_burstInterval(&kLumivexConstantOneFloat),
      m_extra{&kLumivexConstantOneFloat, &kLumivexConstantOneFloat} {
  m_attribMask = 1u << kParticlePosition | 1u << kParticleVelocity | 1u << kParticleAge;
  m_hookMask = kParticleHookEmission | kParticleHookNew;
}

COrderedMeshEmitterModule::~COrderedMeshEmitterModule() {
  // Only a module that is not a duplicate gives back the reference taken in cache, so it is not
  // released twice.
  if (!m_bDuplicate) CModelCache::removeReference(m_mesh);
  m_mesh = nullptr;
  m_meshName = "";
}

bool COrderedMeshEmitterModule::loadBinary(CLxbReader& in) {
  if (!CLumivexModule::loadBinary(in) ||
      !readEmitterSchedule(in, m_velocityFromNormal, m_normalSpeed, m_rate, m_burstMode, m_burstCount,
                           m_burstInterval) ||
      !in.name(m_meshName))
    return false;
  // The order matters: setupInstance takes the starting index from m_values[2] and the direction
  // from m_values[4].
  for (int32_t& value : m_values)
    if (!in.s32(value)) return false;
  for (bool& on : m_switches)
    if (!in.flag(on)) return false;
  return readParticleVariable(in, m_extra[0], kLumivexCategoryFloat) &&
         readParticleVariable(in, m_extra[1], kLumivexCategoryFloat);
}

void COrderedMeshEmitterModule::cache() {
  if (m_meshName.isEmpty()) return;
  DynamicString error;
  CStrList warnings;
  // The new reference is taken before the old one is released, so a mesh that is loaded again
  // stays referenced throughout.
  CModel* loaded = CModelCache::load(m_meshName, error, warnings);
  // Caching again holds one reference, not two.
  CModelCache::removeReference(m_mesh);
  m_mesh = loaded;
}

bool COrderedMeshEmitterModule::setupInstance(CEffectInstance* instance) {
  void* block = instance->allocInstanceMemory(sizeof(SOrderedMeshInstance));
  if (!block) return false;
  SOrderedMeshInstance* memory = static_cast<SOrderedMeshInstance*>(block);
  std::memset(memory, 0, sizeof(*memory));
  memory->m_timer = CEmitterModule::kEmitterNotStarted;
  // An all-zero transform is not the identity, so both are set after the clear.
  memory->m_prevXForm = kXFormIdentity;
  memory->m_curXForm = kXFormIdentity;
  memory->m_index = m_values[2];
  memory->m_direction = m_values[4];
  // A direction of 2 means a random choice between 1 and 0, made once for each effect instance.
  if (m_values[4] == 2) memory->m_direction = fRandUnit() >= 0.5f ? 1 : 0;
  instance->m_moduleMemory[m_index] = memory;
  return true;
}

bool CEmitterModule::setupInstance(CEffectInstance* instance) {
  void* block = instance->allocInstanceMemory(sizeof(SEmitterInstance));
  if (!block) return false;
  SEmitterInstance* memory = static_cast<SEmitterInstance*>(block);
  memory->m_header = 0;
  memory->m_timer = kEmitterNotStarted;
  memory->m_prevXForm = kXFormIdentity;
  memory->m_curXForm = kXFormIdentity;
  memory->m_emitOffset = 0.0f;
  memory->m_interval = 0.0f;
  // The factor stays 1 for burst emitters and for those without a LOD distance, since only
  // emitAtRate changes it.
  memory->m_lodK = 1.0f;
  instance->m_moduleMemory[m_index] = memory;
  return true;
}

void CEmitterModule::processEmission(CEffectInstance* instance, SParticleSystemInstance*, float dt) {
  SEmitterInstance* memory = static_cast<SEmitterInstance*>(getInstanceMemory(instance));
  CParticleSystem* owner = system();
  if (!memory || !owner) return;
  // The timer doubles as the started mark. The answer is kept in first because the timer is reset
  // here, while emitAtRate still needs to know.
  const bool first = memory->m_timer == kEmitterNotStarted;
  if (first) {
    memory->m_timer = 0.0f;
    memory->m_interval = 0.0f;
  }
  // Read left to right: emitter to world, then world to the particle system's frame, which is the
  // frame that particle positions are stored in.
  memory->m_curXForm =
      lxaModuleFrameInstance(instance, this)->m_localToWorld * lxaModuleFrameInstance(instance, owner)->m_worldToLocal;
  // With no earlier frame to blend from, the previous transform is made equal to the current one,
  // so the first particles are not drawn towards the identity.
  if (first) memory->m_prevXForm = memory->m_curXForm;
  if (m_burstMode) {
    emitBursts(instance, memory, dt);
  } else {
    emitAtRate(instance, memory, dt, first);
  }
  // This has to follow the emission, because processNew blends between the two transforms.
  memory->m_prevXForm = memory->m_curXForm;
}

void CEmitterModule::emitBursts(CEffectInstance* instance, SEmitterInstance* memory, float dt) {
  CParticleSystem* owner = system();
  // s is the time of the last burst counted from the start of this frame. With dt 0.1 and an
  // interval of 0.04, the first frame bursts at 0, 0.04 and 0.08 and leaves 0.02 on the timer. The
  // next frame starts with s = -0.02 and bursts first at 0.02.
  float s = -memory->m_timer;
  memory->m_timer = dt - s;
  for (int bursts = 0; memory->m_timer >= memory->m_interval; ++bursts) {
    // This bounds the work when the interval is tiny beside dt. Zeroing the timer drops the bursts
    // still owed, so they do not pile up into the next frame.
    if (bursts == kMaxBurstsPerFrame) {
      memory->m_timer = 0.0f;
      return;
    }
    memory->m_emitOffset = s + memory->m_interval;
    memory->m_interval = emitterValue(m_burstInterval, instance, 1.0f);
    // The timer could never fall below such an interval, so the loop ends before this burst adds
    // anything. The value stays in m_interval, so the next call enters the loop again and
    // evaluates the variable afresh.
    if (memory->m_interval <= 0.0f) {
      memory->m_timer = 0.0f;
      return;
    }
    const int count = emittedCount(emitterValue(m_burstCount, instance, 1.0f));
    // A refused particle ends this burst only. The schedule moves on as if the burst had been
    // complete.
    for (int i = 0; i < count; ++i)
      if (!owner->addParticle(instance, owner->getPool(instance), dt)) break;
    s = memory->m_emitOffset;
    memory->m_timer = dt - s;
  }
}

void CEmitterModule::emitAtRate(CEffectInstance* instance, SEmitterInstance* memory, float dt, bool first) {
  CParticleSystem* owner = system();
  const float rate = emitterValue(m_rate, instance, 1.0f);
  float effective = rate;
  if (rate > 0.0f && m_lodDistance > 0.0f) {
    const float d2 = distanceSq(gLxaScreenFrameInstance.m_localToWorld.extractTrans(),
                                lxaModuleFrameInstance(instance, this)->m_localToWorld.extractTrans());
    const float l2 = m_lodDistance * m_lodDistance;
    // The factor falls with the square of the distance inside m_lodDistance, so an emitter close
    // to the screen frame emits less. At half the distance it is 0.25, and a rate of 40 becomes
    // 10. With m_minRate at 20 the rate is held at 20 and the factor becomes 20 / 40 = 0.5.
    memory->m_lodK = d2 >= l2 ? 1.0f : d2 / l2;
    if (rate * memory->m_lodK < m_minRate) {
      memory->m_lodK = m_minRate / rate;
      effective = m_minRate;
    } else {
      effective = rate * memory->m_lodK;
    }
    if (memory->m_lodK <= 0.0f) {
      memory->m_lodK = 0.0f;
      effective = 0.0f;
    } else if (memory->m_lodK > 1.0f) {
      // This happens when m_minRate is above the rate itself. Only the stored factor is limited;
      // the effective rate keeps the minimum.
      memory->m_lodK = 1.0f;
    }
  }
  float period = 0.0f;
  // A rate that is no number emits nothing, as a rate of zero: the timer stays a number.
  if (!(effective > 0.0f)) {
    effective = 0.0f;
    memory->m_timer = 0.0f;
  } else {
    period = 1.0f / effective;
  }
  // The timer holds the time since the last birth. At 20 per second the period is 0.05; with 0.03
  // on the timer and dt 0.1, due is 2.6, so two particles are born at 0.02 and 0.07, and 0.03 is
  // left over again.
  const float due = (memory->m_timer + dt) * effective;
  int n = emittedCount(due);
  float offset = period - memory->m_timer;
  // The first frame has an extra birth at time 0, ahead of those that the elapsed time brings.
  if (first) {
    if (effective > 0.0f) ++n;
    offset = 0.0f;
  }
  // When n is 0 this works out as the old timer plus dt, so slow rates build up over several
  // frames. It is set before the loop, so births refused by addParticle are not tried again later.
  memory->m_timer = dt - (offset + static_cast<float>(n - 1) * period);
  for (int i = 0; i < n; ++i) {
    memory->m_emitOffset = offset + static_cast<float>(i) * period;
    if (!owner->addParticle(instance, owner->getPool(instance), dt)) break;
  }
}

void CEmitterModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float dt, char* particle) {
  const SEmitterInstance* memory = static_cast<const SEmitterInstance*>(getInstanceMemory(instance));
  CParticleSystem* owner = system();
  if (!memory || !owner) return;
  // An emitter without a shape emits from its origin.
  CVector point = kZeroVector;
  if (m_velocityFromNormal) {
    const float speed = emitterValue(m_normalSpeed, instance, 1.0f);
    // At speed 0 the velocity would not change, so the normal is not needed.
    if (speed == 0.0f) {
      if (m_shape) point = m_shape->getPoint();
    } else {
      CVector normal = kZeroVector;
      if (m_shape) m_shape->getPointAndNormal(&point, &normal);
      // The normal is only rotated, from the emitter through the world into the system's frame, so
      // the emitter's position does not leak into the velocity. The result is added to the
      // velocity the particle already has.
      const CVector v = lxaModuleFrameInstance(instance, owner)
                            ->m_worldToLocal.rotate(lxaModuleFrameInstance(instance, this)->m_localToWorld.rotate(
                                normal * speed));
      if (owner->hasAttrib(kParticleVelocity))
        setVector(particle, kParticleVelocity, getVector(particle, kParticleVelocity) + v);
    }
  } else if (m_shape) {
    point = m_shape->getPoint();
  }
  CXForm placement = memory->m_curXForm;
  // Births at a rate are spread along the emitter's path during the frame. Born at 0.025 in a
  // frame of 0.1, f is 0.25 and the particle is placed a quarter of the way from the previous
  // transform to the current one. Bursts, and frames with a dt of 0, use the current transform.
  if (!m_burstMode && !(memory->m_prevXForm == memory->m_curXForm)) {
    const float f = dt > 0.0f ? memory->m_emitOffset / dt : 1.0f;
    if (f <= 0.0f) {
      placement = memory->m_prevXForm;
    } else if (f < 1.0f) {
      placement.setRotationFromQuat(slerp(xform2quat(memory->m_prevXForm), xform2quat(memory->m_curXForm), f));
      placement.setRow(3, memory->m_prevXForm.extractTrans() * (1.0f - f) + memory->m_curXForm.extractTrans() * f);
    }
  }
  const CVector position = point * placement;
  setVector(particle, kParticlePosition, position);
  // The age is stored as minus the time from birth to the end of the frame: born at 0.02 in a
  // frame of 0.1, a particle starts at -0.08.
  if (owner->hasAttrib(kParticleAge)) setFloat(particle, kParticleAge, memory->m_emitOffset - dt);
  // Both positions start out equal, so a new particle shows no movement from an unset point.
  if (owner->hasAttrib(kParticlePreviousPosition)) setVector(particle, kParticlePreviousPosition, position);
  if (m_lodDistance > 0.0f && owner->hasAttrib(kParticleLodK)) setFloat(particle, kParticleLodK, memory->m_lodK);
}

// Skeletal emitter -----------------------------------------------------------------------

CSkeletalEmitterModule::CSkeletalEmitterModule() {
  m_attribMask = 1u << kParticlePosition | 1u << kParticleVelocity | 1u << kParticleAge;
  m_hookMask = kParticleHookDeath | kParticleHookEmission | kParticleHookNew;
  // The file may list fewer bones than kMaxBones. The rest stay disabled, and processEmission
  // passes over them.
  for (int i = 0; i < kMaxBones; ++i) {
    m_boneEnabled[i] = false;
    m_boneSize[i] = 1.0f;
    m_boneDensity[i] = 10.0f;
  }
}

bool CSkeletalEmitterModule::loadBinary(CLxbReader& in) {
  if (!CLumivexModule::loadBinary(in)) return false;
  // These 80 bytes are kept as stored. Reading them word by word through the reader catches a file
  // that ends early.
  for (int i = 0; i < 20; ++i) {
    uint32_t word = 0;
    if (!in.u32(word)) return false;
    std::memcpy(m_raw + 4 * i, &word, 4);
  }
  uint32_t count = 0;
  // An entry is a flag, a size and a density of 4 bytes each, hence 12. The limit keeps the loop
  // below inside the fixed arrays.
  if (!in.count(count, kMaxBones, 12, "skeletal emitter bones")) return false;
  m_boneCount = static_cast<int>(count);
  for (int i = 0; i < m_boneCount; ++i)
    if (!in.flag(m_boneEnabled[i]) || !in.f32(m_boneSize[i]) || !in.f32(m_boneDensity[i])) return false;
  return true;
}

bool CSkeletalEmitterModule::setupInstance(CEffectInstance* instance) {
  void* block = instance->allocInstanceMemory(sizeof(SSkeletalEmitterInstance));
  if (!block) return false;
  SSkeletalEmitterInstance* memory = static_cast<SSkeletalEmitterInstance*>(block);
  memory->m_header = 0;
  memory->m_model = nullptr;
  instance->m_moduleMemory[m_index] = memory;
  return true;
}

void CSkeletalEmitterModule::processEmission(CEffectInstance* instance, SParticleSystemInstance*, float dt) {
  SSkeletalEmitterInstance* memory = static_cast<SSkeletalEmitterInstance*>(getInstanceMemory(instance));
  CParticleSystem* owner = system();
  // All three attachment pointers are needed: the model, the translation and the matrix. Without
  // them the call adds nothing.
  if (!memory || !owner || instance->m_attachKind != ATTACH_SKELETAL_EMITTER || !instance->m_attachFirst ||
      !instance->m_attachSecond || !instance->m_attachThird)
    return;
  const CDeformableModelInstance* model = static_cast<const CDeformableModelInstance*>(instance->m_attachFirst);
  memory->m_model = model;
  const CSkeleton* skeleton = model->getSkeletonPtr();
  if (!skeleton) return;
  const CMatrix& m = *instance->m_attachThird;
  const CVector& t = *static_cast<const CVector*>(instance->m_attachSecond);
  // Matrix times column vector, plus the translation. This is the opposite order to the point *
  // placement products above.
  const auto place = [&](const CVector& p) {
    return CVector(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + t.x,
                   m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + t.y,
                   m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + t.z);
  };
  // Holds how far past the end of each bone the next particle would fall, so the spacing runs on
  // into child bones. With length 1 and density 2.5 the step is 0.4: particles sit at 0, 0.4 and
  // 0.8, the next would be at 1.2, and a child bone starts at 0.2.
  float leftover[kMaxBones];
  const int bones = skeleton->getBoneCount() < kMaxBones ? skeleton->getBoneCount() : kMaxBones;
  for (int i = 0; i < bones; ++i) {
    leftover[i] = 0.0f;
    const int parent = skeleton->getBone(i).m_parent;
    // A child reads its parent's leftover, so the parent must have a lower index. A skipped bone
    // leaves 0, and its children start at their own beginning.
    if (!m_boneEnabled[i] || parent < 0 || parent >= i) continue;
    const CXForm* parentMatrix = model->getOneMatrix(parent);
    const CXForm* boneMatrix = model->getOneMatrix(i);
    if (!parentMatrix || !boneMatrix) continue;
    const CVector a = place(parentMatrix->extractTrans());
    const CVector b = place(boneMatrix->extractTrans());
    const CVector d = b - a;
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Avoids a division by zero. The direction is then zero, so particles on such a bone land on
    // the parent's joint.
    if (length == 0.0f) length = 0.0001f;
    const CVector u = d * (1.0f / length);
    // A density of 0 or less would never step along the bone.
    if (!(m_boneDensity[i] > 0.0f)) continue;
    const float step = 1.0f / m_boneDensity[i];
    float x = leftover[parent];
    while (x < length) {
      char* particle = owner->addParticle(instance, owner->getPool(instance), dt);
      // When no particle can be added, the remaining bones get none in this call either.
      if (!particle) return;
      setVector(particle, kParticlePosition, a + u * x);
      // Just below zero, so processDeath keeps the particle until its age has advanced.
      setFloat(particle, kParticleAge, -0.000001f);
      const float s = m_boneSize[i];
      if (owner->hasAttrib(kParticleInitialSize)) setVector(particle, kParticleInitialSize, CVector(s, s, s));
      x += step;
    }
    leftover[i] = x - length;
  }
}

// The whole pool is tested, not the particle passed in. Since new particles start just below zero,
// one ordinary time step takes them past the threshold, and processEmission lays out a new set
// along the bones.
void CSkeletalEmitterModule::processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char*) {
  CParticleSystem* owner = system();
  if (!owner) return;
  owner->removeParticlesWhere(instance, pool,
                              [this](const char* particle) { return getFloat(particle, kParticleAge) > 0.000001f; });
}
