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
class CXForm;
struct SDisplayListCallbackInfo;

// The two effect inputs a model renderer stores (a material would take them; nothing hands
// them to the drawn models yet).
struct SLxaModelInputs {
  char m_name[64];
  bool m_asScalars = false;
  SLXAGeneralParam m_params[4];
};

// What both model renderers share: the tint's source (1 "currentColor", 2 "color", 0 none),
// the stored inputs, the placement of a particle's model and its box.
int lxaModelColorSource(const CParticleSystem* owner);
bool lxaReadModelInputs(CLxbReader& in, SLxaModelInputs& input);
void lxaSetModelInputDefaults(SLxaModelInputs& input, const char* name);
// Bit 0 input 1 in use, bit 1 input 2.
int lxaModelInputsUsed(const SLxaModelInputs& input1, const SLxaModelInputs& input2);
// The particle's world rotation scaled by scale, and the model's origin: the particle's
// world position less the offset carried by that rotation.
void lxaPlaceModel(const CParticleSystemModule* module, CEffectInstance* instance, const char* particle,
                   const SLxaFrameInstance* moduleFrame, const SLxaFrameInstance* systemFrame, int frameKind,
                   const CVector& scale, const CVectorBase* offsetVariable, CMatrix* rotation, CVector* origin);
// Adds the model's box placed at the particle's position and orientation in the world, grown
// by the offset's length when there is one.
void lxaAddPlacedModelBox(CBoundingBox3D& box, const CParticleSystemModule* module, CEffectInstance* instance,
                          const char* particle, const CXForm& toWorld, const CBoundingBox3D& modelBox,
                          const CVectorBase* offsetVariable);

// One draw of a model renderer's particles: its particle system's pool, the two frames
// and the frame kind, and where the tint comes from. The device colour is saved when the
// draw starts (white when the particles carry no colour) and restored when it ends.
class CLxaModelDrawPass {
 public:
  CLxaModelDrawPass(const CParticleSystemModule* module, CEffectInstance* instance);
  ~CLxaModelDrawPass();
  CLxaModelDrawPass(const CLxaModelDrawPass&) = delete;
  CLxaModelDrawPass& operator=(const CLxaModelDrawPass&) = delete;
  int count() const { return m_pool ? m_pool->m_count : 0; }
  const char* particle(int i) const;
  // Sets the device colour to the particle's, when the particles carry one.
  void tint(const char* particle) const;

  const CParticleSystemModule* m_module;
  SParticleSystemInstance* m_pool = nullptr;
  const SLxaFrameInstance* m_moduleFrame = nullptr;
  const SLxaFrameInstance* m_systemFrame = nullptr;
  int m_frameKind = 0;

 private:
  int m_colorSource = 0;
  float m_saved[4] = {};
};

class CModelRendererModule : public CParticleSystemModule {
 public:
  CModelRendererModule();
  ~CModelRendererModule() override;
  // For duplicates: the model instances are shared, the list copied.
  CModelRendererModule& operator=(const CModelRendererModule& source);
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
