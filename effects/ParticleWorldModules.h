// Particle modules that reach outside their particle system: the meta-effect module gives
// every particle a child effect of its own; the collision-plane module bounces particles
// off a plane (its frame's, or the ground found below the effect); the collision module
// sweeps every particle through the world and bounces or kills it on contact.
#pragma once

#include "core/math/XForm.h"
#include "effects/ParticleSystem.h"

class CFloatBase;

class CMetaEffectModule : public CParticleSystemModule {
 public:
  CMetaEffectModule();
  int getType() const override { return kLumivexModuleMetaEffect; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  void cache() override;
  bool loadBinary(CLxbReader& in) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;
  void processPostDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* particle) override;
  // Starts the particle's child once its life reaches m_startAt percent, and places it.
  void processOneParticle(CEffectInstance* instance, char* particle, float ageT);

  DynamicString m_effectName;
  CFloatBase* m_startAt;
  bool m_bound = true;
};

class CCollisionPlaneModule : public CParticleSystemModule {
 public:
  struct SPlaneInstance {
    int32_t m_header;
    bool m_planeValid;
    CXForm m_worldToPlane;
    CXForm m_planeToWorld;
    CVector m_probePosition;
  };

  CCollisionPlaneModule();
  int getType() const override { return kLumivexModuleCollisionPlane; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  void cache() override;
  bool loadBinary(CLxbReader& in) override;
  bool setupInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance*) override { return sizeof(SPlaneInstance); }
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;
  void processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* first) override;
  float collisionRadius(const char* particle) const;

  int m_radiusFromSize = 1;
  float m_radius = 1.0f;
  float m_sizeScale = 1.0f;
  bool m_findGround = false;
  float m_groundOffset = 0.0f;
  bool m_killOnHit = false;
  bool m_separateBounce = false;
  CFloatBase* m_bounce;
  CFloatBase* m_normalBounce;
  CFloatBase* m_friction;
  float m_scatter = 0.0f;
  DynamicString m_hitEffectName;

 private:
  // The plane of this frame; false while no ground was found.
  bool updatePlane(CEffectInstance* instance, SPlaneInstance* memory);
};

class CCollisionModule : public CParticleSystemModule {
 public:
  struct SCollisionInstance {
    int32_t m_header;
    void* m_hitHook;
    void* m_queryHook;
    void* m_userData;
  };

  CCollisionModule();
  int getType() const override { return kLumivexModuleCollision; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  void cache() override;
  bool loadBinary(CLxbReader& in) override;
  bool setupInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance*) override { return sizeof(SCollisionInstance); }
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;
  void processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* first) override;

  int m_radiusFromSize = 1;
  float m_radius = 1.0f;
  float m_sizeScale = 1.0f;
  bool m_killOnHit = false;
  bool m_separateBounce = false;
  CFloatBase* m_bounce;
  CFloatBase* m_normalBounce;
  CFloatBase* m_friction;
  DynamicString m_hitEffectName;
};

// A particle's collision radius: fixed, or from its size (current, else initial, else 0).
float particleCollisionRadius(const CParticleSystemModule* module, const char* particle, int radiusFromSize,
                              float radius, float sizeScale);
