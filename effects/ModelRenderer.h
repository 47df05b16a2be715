// The model renderer: draws a static model at every live particle of its particle system,
// placed at the particle's position, turned by its world rotation, scaled by its size and
// tinted with its colour. Every particle picks one of the renderer's models at birth and
// keeps it for life; particles sharing a model draw the same instance with their own
// transforms.
#pragma once

#include "core/Array.h"
#include "core/math/Matrix.h"
#include "effects/ParticleSystem.h"

class CModelInstance;
class CVectorBase;
struct SDisplayListCallbackInfo;

// The two effect inputs a model renderer stores (a material would take them; nothing hands
// them to the drawn models yet).
struct SLxaModelInputs {
  char m_name[64];
  bool m_asScalars = false;
  SLXAGeneralParam m_params[4];
};

class CModelRendererModule : public CParticleSystemModule {
 public:
  CModelRendererModule();
  ~CModelRendererModule() override;
  int getType() const override { return kLumivexModuleModelRenderer; }
  void cache() override;
  void render(SDisplayListCallbackInfo* info, CEffectInstance* instance) override;
  void calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance) override;
  unsigned int getDisplayListFlags() override;
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  int getMaterialInputsUsed() const;
  // Where a particle's model goes: its world rotation (scaled by its size) and the model's
  // origin; true when the size is not 1 on every axis, so the push needs the scaled form.
  bool placeParticle(CEffectInstance* instance, const char* particle, const SLxaFrameInstance* moduleFrame,
                     const SLxaFrameInstance* systemFrame, int frameKind, CMatrix* rotation, CVector* origin) const;
  // The model a particle draws, or null when its index is out of range or the model did
  // not load.
  CModelInstance* modelOf(const char* particle) const;

  int m_destBlend = 0;
  // Owned; destroyed last first with the module.
  Array<CModelInstance*> m_models;
  SLxaModelInputs m_input1;
  SLxaModelInputs m_input2;
  CVectorBase* m_modelOffset;
  int m_renderInAllPasses = 0;
};
