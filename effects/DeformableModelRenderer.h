// The deformable-model renderer: draws an animated skinned model at every live particle of
// its particle system. Each new particle loads the renderer's model into an instance of its
// own and starts the named animation on it; every frame the instance advances by the
// particle's time step and is posed, and drawing places it at the particle's transform,
// tinted with its colour.
//
// The particles' instances live out of line, in a side pool of each effect instance: a
// particle's record holds only the index of its slot (-1 none). Records are moved bytewise
// when the particle pool grows or a particle is removed, while a skinned instance points
// into itself, so the instance itself never moves: each slot is built once in the effect
// instance's memory and stays where it is. A particle's death destroys its instance (its
// model references and pose buffers go) and gives the slot back for the next birth.
#pragma once

#include "anim/DeformableModelInstance.h"
#include "core/String.h"
#include "effects/ModelRenderer.h"

class CDeformableModelRendererModule : public CParticleSystemModule {
 public:
  // Particles alive at once with a model of their own, per effect instance; a particle born
  // while every slot is taken gets none and is not drawn.
  static const int kPoolSlots = 32;

  // The side pool of one effect instance. A slot's memory is taken when it is first needed
  // and kept until the effect instance ends; m_live says whether an instance is built there.
  struct SPool {
    CDeformableModelInstance* m_slots[kPoolSlots];
    bool m_live[kPoolSlots];
    int32_t m_liveCount;
  };

  CDeformableModelRendererModule();
  // For duplicates: the template names the same model and is cached by its own module.
  CDeformableModelRendererModule& operator=(const CDeformableModelRendererModule& source);
  int getType() const override { return kLumivexModuleDeformableModelRenderer; }
  void cache() override;
  void render(SDisplayListCallbackInfo* info, CEffectInstance* instance) override;
  void calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance) override;
  unsigned int getDisplayListFlags() override;
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool setupInstance(CEffectInstance* instance) override;
  // Destroys every instance still built and frees the slots' memory and the pool.
  void killInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance* instance) override;
  // A model name longer than an instance holds is refused.
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;
  void processPostDeath(CEffectInstance* instance, SParticleSystemInstance* pool, char* particle) override;

  int getMaterialInputsUsed() const { return lxaModelInputsUsed(m_input1, m_input2); }
  SPool* getSidePool(const CEffectInstance* instance) const {
    return static_cast<SPool*>(getInstanceMemory(instance));
  }
  // The particle's own instance, or null when it has none or its model is not bound.
  CDeformableModelInstance* modelOf(const CEffectInstance* instance, const char* particle) const;

  int m_destBlend = 0;
  // Holds the model every particle loads; cached with the module, never drawn.
  CDeformableModelInstance m_template;
  DynamicString m_animationName;
  SLxaModelInputs m_input1;
  SLxaModelInputs m_input2;
  CVectorBase* m_modelOffset;
  int m_renderInAllPasses = 0;

 private:
  // A free slot with a fresh instance built in it, or -1 when every slot is taken.
  int takeSlot(CEffectInstance* instance, SPool* pool);
  void giveSlotBack(SPool* pool, int slot);
};
