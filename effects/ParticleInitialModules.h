// Initial-value modules: each new particle's starting velocity, size, orientation,
// rotation rate, colour and lifetime, drawn from the effect's variables at the effect
// instance's age; the lifetime module also removes particles whose age reached it.
#pragma once

#include "core/math/Matrix.h"
#include "effects/ParticleSystem.h"

class CColorBase;
class CFloatBase;
class COrientBase;
class CVectorBase;

// out = a x b (rows times columns); out may be a or b.
void matrixConcatonate(CMatrix* out, const CMatrix& a, const CMatrix& b);
// The basis whose third column is the unit vector n (near the poles a fixed one).
CMatrix lxaBasisAlong(const CVector& n);

class CInitialVelocityModule : public CParticleSystemModule {
 public:
  CInitialVelocityModule();
  int getType() const override { return kLumivexModuleInitialVelocity; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  CVectorBase* m_velocity;
};

class CInitialSizeModule : public CParticleSystemModule {
 public:
  CInitialSizeModule();
  int getType() const override { return kLumivexModuleInitialSize; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  bool m_useAspect = true;
  CFloatBase* m_aspect;
  CFloatBase* m_sizeX;
  CFloatBase* m_sizeY;
  CFloatBase* m_sizeZ;
};

class CInitialOrientationModule : public CParticleSystemModule {
 public:
  struct SOrientationInstance {
    int32_t m_header;
    CMatrix m_prevMatrix;
    CMatrix m_curMatrix;
    int32_t m_matrixState;  // 0 none, 2 computed this frame, 1 computed last frame
  };

  CInitialOrientationModule();
  int getType() const override { return kLumivexModuleInitialOrientation; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  void cache() override;
  bool loadBinary(CLxbReader& in) override;
  bool setupInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance*) override { return sizeof(SOrientationInstance); }
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;
  void processPostNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  COrientBase* m_orientation;
  int m_mode = 0;
  CLumivexModule* m_renderer = nullptr;
};

class CInitialRotationRateModule : public CParticleSystemModule {
 public:
  CInitialRotationRateModule();
  int getType() const override { return kLumivexModuleInitialRotationRate; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  COrientBase* m_rotationRate;
};

// c x m per channel, in single precision x 1/255, truncated and clamped to 0..255.
uint32_t lxaModulateColor(uint32_t c, uint32_t m);

class CInitialColorModule : public CParticleSystemModule {
 public:
  CInitialColorModule();
  int getType() const override { return kLumivexModuleInitialColor; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processPostNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  CColorBase* m_color;
};

class CLifetimeModule : public CParticleSystemModule {
 public:
  CLifetimeModule();
  int getType() const override { return kLumivexModuleLifetime; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;
  void processDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* first) override;

  CFloatBase* m_lifetime;
};
