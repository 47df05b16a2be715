// Emitters: the particle modules that create particles. The shape emitter places new
// particles on its shape at a steady rate or in bursts, spread in time over the frame and
// along the emitter's motion, so the schedule does not depend on the frame length; the
// skeletal emitter lays a line of particles along the bones of the model its effect is
// attached to.
#pragma once

#include "core/math/XForm.h"
#include "effects/ParticleSystem.h"

class CFloatBase;
class CModel;

// The six schedule fields every emitter record starts with: velocity from normal, normal
// speed, rate, burst mode, burst count, burst interval.
bool readEmitterSchedule(CLxbReader& in, bool& velocityFromNormal, CFloatBase*& normalSpeed, CFloatBase*& rate,
                         bool& burstMode, CFloatBase*& burstCount, CFloatBase*& burstInterval);

class CEmitterModule : public CParticleSystemModule {
 public:
  struct SEmitterInstance {
    int32_t m_header;
    float m_timer;  // kEmitterNotStarted until the first emission
    CXForm m_prevXForm;
    CXForm m_curXForm;
    float m_emitOffset;
    float m_interval;
    float m_lodK;
  };
  static constexpr float kEmitterNotStarted = -10000.0f;
  // However small the burst interval, no more bursts than this fire in one frame: the
  // schedule then restarts from the end of the frame.
  static constexpr int kMaxBurstsPerFrame = 256;

  CEmitterModule();
  int getType() const override { return kLumivexModuleEmitter; }
  int getMemorySizeInBytes() const override;
  bool loadBinary(CLxbReader& in) override;
  bool setupInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance*) override { return sizeof(SEmitterInstance); }
  void processEmission(CEffectInstance* instance, SParticleSystemInstance* pool, float dt) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  bool m_velocityFromNormal = true;
  CFloatBase* m_normalSpeed;
  CFloatBase* m_rate;
  bool m_burstMode = false;
  CFloatBase* m_burstCount;
  CFloatBase* m_burstInterval;
  float m_lodDistance = 0.0f;
  float m_minRate = 0.0f;

 private:
  void emitBursts(CEffectInstance* instance, SEmitterInstance* memory, float dt);
  void emitAtRate(CEffectInstance* instance, SEmitterInstance* memory, float dt, bool first);
};

// An emitter over the vertices of a model in order. It keeps its model and schedule but
// adds no particles; its schedule still counts in its particle system's first capacity.
class COrderedMeshEmitterModule : public CParticleSystemModule {
 public:
  struct SOrderedMeshInstance {
    int32_t m_header;
    float m_timer;
    CXForm m_prevXForm;
    CXForm m_curXForm;
    float m_emitOffset;
    float m_interval;
    int32_t m_index;
    int32_t m_direction;  // 0 or 1
    float m_progress;
    uint8_t m_scratch[256];
  };

  COrderedMeshEmitterModule();
  ~COrderedMeshEmitterModule() override;
  int getType() const override { return kLumivexModuleOrderedMeshEmitter; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  // A model that cannot be loaded leaves m_mesh null, without a message.
  void cache() override;
  bool setupInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance*) override { return sizeof(SOrderedMeshInstance); }

  bool m_velocityFromNormal = true;
  CFloatBase* m_normalSpeed;
  CFloatBase* m_rate;
  bool m_burstMode = false;
  CFloatBase* m_burstCount;
  CFloatBase* m_burstInterval;
  DynamicString m_meshName;
  CModel* m_mesh = nullptr;
  // Stored and kept; [2] is the start index, [4] the order mode (2: either way at random).
  int32_t m_values[5] = {0, 0, 0, 0, 0};
  bool m_switches[3] = {false, false, false};
  CFloatBase* m_extra[2];
};

class CSkeletalEmitterModule : public CParticleSystemModule {
 public:
  static const int kMaxBones = 200;
  struct SSkeletalEmitterInstance {
    int32_t m_header;
    const void* m_model;
  };

  CSkeletalEmitterModule();
  int getType() const override { return kLumivexModuleSkeletalEmitter; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  // A bone table longer than 200 entries is refused.
  bool loadBinary(CLxbReader& in) override;
  bool setupInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance*) override { return sizeof(SSkeletalEmitterInstance); }
  void processEmission(CEffectInstance* instance, SParticleSystemInstance* pool, float dt) override;
  void processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* first) override;

  uint8_t m_raw[80] = {};
  int m_boneCount = 0;
  bool m_boneEnabled[kMaxBones];
  float m_boneSize[kMaxBones];
  float m_boneDensity[kMaxBones];
};

// operator*= of a point by a transform, row vector: p = p R + t.
inline CVector& operator*=(CVector& p, const CXForm& x) {
  p = p * x;
  return p;
}
