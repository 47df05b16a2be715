// Particle systems: a module of an effect that keeps, for every effect instance, a pool of
// particles whose records hold only the attributes its child modules ask for. The child
// modules (emitters, initial values, behaviour, renderers) act through the hooks the
// particle system calls in a fixed order each frame.
//
// A particle record is a packed run of attributes in attribute order with no padding; the
// pool is one block: a 12-byte header (size, capacity, count) and then the records. Every
// value is read and written through memcpy so no record is ever used through a pointer
// whose alignment the compiler would assume.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "effects/LumivexModule.h"
#include "effects/LxbReader.h"

#include <cstdint>
#include <cstring>

class CFloatBase;
struct SLxaFrameInstance;

enum EParticleAttrib : int {
  kParticlePosition = 0,
  kParticleVelocity = 1,
  kParticleInitialSize = 2,
  kParticleCurrentSize = 3,
  kParticleAge = 4,
  kParticleLifetime = 5,
  kParticleOrientation = 6,
  kParticleRotationRate = 7,
  kParticleColor = 8,
  kParticleInitialAnimationFrame = 9,
  kParticleCurrentAnimationFrame = 10,
  kParticleChildEffectHandle = 11,
  kParticleDeformableModelInstance = 12,
  kParticlePreviousPosition = 13,
  kParticleFlags = 14,
  kParticleCurrentColor = 15,
  kParticleLodK = 16,
  kParticlePivotPos = 17,
  kParticleModelInstanceIndex = 18,
  kParticleAttribCount = 19,
};

// Bytes of each attribute in a record. The skinned-model instance of a particle lives out
// of line in its renderer's side pool; the record keeps its index there (-1 none), so a
// record can be moved bytewise without breaking the instance's pointers into itself.
int particleAttribSize(int attrib);

// The hooks a particle module asks for (its m_hookMask).
enum : uint32_t {
  kParticleHookDeath = 0x01,
  kParticleHookEmission = 0x02,
  kParticleHookBeforeMove = 0x04,
  kParticleHookAfterMove = 0x08,
  kParticleHookNew = 0x10,
  kParticleHookPostNew = 0x20,
  kParticleHookPostDeath = 0x40,
  kParticleHookKeepOrder = 0x80,
};

const int kParticlePoolHeaderBytes = 12;

// The pool header; the records follow it directly.
struct SParticleSystemInstance {
  int32_t m_size;
  int32_t m_capacity;
  int32_t m_count;
  char* records() { return reinterpret_cast<char*>(this) + kParticlePoolHeaderBytes; }
};
static_assert(sizeof(SParticleSystemInstance) == kParticlePoolHeaderBytes, "the pool header is three words");

class CParticleSystem;

class CParticleSystemModule : public CLumivexModule {
 public:
  void render(SDisplayListCallbackInfo*, CEffectInstance*) override {}

  virtual void processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* first) {}
  virtual void processEmission(CEffectInstance* instance, SParticleSystemInstance* pool, float dt) {}
  virtual void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps,
                                float* ages, char* first) {}
  virtual void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) {}
  virtual void processPostNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) {}
  virtual void processPostDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* particle) {}

  // The parent particle system (null for a module placed elsewhere in the tree).
  CParticleSystem* system() const;
  bool hasAttrib(int attrib) const;
  float getFloat(const char* particle, int attrib) const;
  void setFloat(char* particle, int attrib, float value) const;
  CVector getVector(const char* particle, int attrib) const;
  void setVector(char* particle, int attrib, const CVector& value) const;
  CEulerAngles getEulerAngles(const char* particle, int attrib) const;
  void setEulerAngles(char* particle, int attrib, const CEulerAngles& value) const;
  uint32_t getColor(const char* particle, int attrib) const;
  void setColor(char* particle, int attrib, uint32_t value) const;
  int32_t getInt(const char* particle, int attrib) const;
  void setInt(char* particle, int attrib, int32_t value) const;
  // age / lifetime, 0 for a lifetime of exactly 0.
  float getAgeT(const char* particle) const;
  // The world position of a particle: its position through the particle system's frame.
  CVector getWorldPosition(CEffectInstance* instance, const char* particle) const;

  uint32_t m_attribMask = 0;
  uint32_t m_attribMaskHigh = 0;
  uint32_t m_hookMask = 0;
};

class CParticleSystem : public CLumivexModule {
 public:
  CParticleSystem();

  int getType() const override { return kLumivexModuleParticleSystem; }
  void cache() override;
  void process(float dt, CEffectInstance* instance) override;
  bool setupInstance(CEffectInstance* instance) override;
  void killInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance* instance) override;
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  // The stored size and offsets are read and replaced when the definition is cached; a
  // table of more than 19 offsets is refused.
  bool loadBinary(CLxbReader& in) override;

  void calculateParticleFormat();
  void calculateInitialParticleAlloc();
  // Appends a particle and runs the new-particle hooks; null when the pool cannot grow.
  // The pool may move: fetch it again from the instance afterwards.
  char* addParticle(CEffectInstance* instance, SParticleSystemInstance* pool, float dt);
  // Runs the post-death hooks; the record then holds another particle or nothing.
  void removeParticle(CEffectInstance* instance, SParticleSystemInstance* pool, char* particle);
  // Removes every particle bDead(particle) answers true for, running the post-death hooks of
  // each, in record order. Where the order is kept the survivors are packed in one pass:
  // moving every later record up at each death made a frame of many deaths quadratic.
  template <class FDead>
  void removeParticlesWhere(CEffectInstance* instance, SParticleSystemInstance* pool, FDead bDead);
  void removeAllParticles(CEffectInstance* instance);
  int getParticleCount(CEffectInstance* instance) const;
  // The most particles a pool of this system holds, however long-lived or fast its
  // emitters: as many as the effect heap could hold, wherever the pool's memory comes
  // from. The initial capacity is clamped to it and growth stops there.
  int getMaxCapacity() const;
  SParticleSystemInstance* getPool(const CEffectInstance* instance) const {
    return static_cast<SParticleSystemInstance*>(getInstanceMemory(instance));
  }
  bool hasAttrib(int attrib) const { return attrib >= 0 && attrib < kParticleAttribCount && m_attribOffset[attrib] >= 0; }
  void resetParticle(char* particle) const;
  // The first child of this type, or null.
  CLumivexModule* findChildOfType(int type) const;

  int m_particleSize = -1;
  int32_t m_attribOffset[kParticleAttribCount];
  int m_initialParticleAlloc = 0;
  bool m_keepOrder = false;
  bool m_useFixedStep = false;
  float m_fixedStepRate = 30.0f;
  float m_startTime = 0.0f;
  int m_releaseMode = 0;

 private:
  void runHook(uint32_t hook, CEffectInstance* instance, float* steps, float* ages);
  void runPostDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* particle);
  void packRecord(SParticleSystemInstance* pool, int from, int to) const;
};

template <class FDead>
void CParticleSystem::removeParticlesWhere(CEffectInstance* instance, SParticleSystemInstance* pool, FDead bDead) {
  if (!m_keepOrder) {
    // Swapping the last record in is already constant work; the swapped-in one is tried next.
    int i = 0;
    while (i < pool->m_count) {
      char* particle = pool->records() + i * m_particleSize;
      if (bDead(particle)) {
        removeParticle(instance, pool, particle);
      } else {
        ++i;
      }
    }
    return;
  }
  int kept = 0;
  for (int i = 0; i < pool->m_count; ++i) {
    char* particle = pool->records() + i * m_particleSize;
    if (bDead(particle)) {
      runPostDeath(instance, pool, particle);
    } else {
      packRecord(pool, i, kept++);
    }
  }
  pool->m_count = kept;
}

// A value a renderer reads either from a variable or from a particle attribute.
struct SLXAGeneralParam {
  uint32_t m_id = 0;
  int32_t m_source = 0;  // 0 zero, 1 variable, 2 particle attribute
  CLumivexVariable* m_variable = nullptr;
  int32_t m_attrib = -1;
  int32_t m_useEffectTime = 0;

  float getScalar(const CEffectInstance* instance, const CParticleSystemModule* module, const char* particle) const;
  CVector getVector(const CEffectInstance* instance, const CParticleSystemModule* module, const char* particle) const;
  bool loadBinary(CLxbReader& in);
};

inline float distanceSq(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}
template <class T>
inline T squared(T x) {
  return x * x;
}

// A module's variable reference of the given category; a record naming no variable (-8)
// keeps the module's default.
template <class T>
bool readParticleVariable(CLxbReader& in, T*& slot, int category) {
  CLumivexVariable* variable = nullptr;
  if (!in.variable(&variable, category)) return false;
  if (variable) slot = static_cast<T*>(variable);
  return true;
}

// The frame instance of a module for an instance; a module without a frame gets the
// identity frame.
SLxaFrameInstance* lxaModuleFrameInstance(const CEffectInstance* instance, const CLumivexModule* module);

// Frees the frame's per-particle scratch arrays (at shut-down).
void freeParticleScratch();
