/*
 * Gives particles their own skinned model instances and keeps them in step with the particles'
 * lives. The slot index in the particle's record ties the hooks together: processNew takes a slot,
 * loads the model and stores the index, processParticles animates through it, and processPostDeath
 * clears it and gives the slot back. Drawing and bounds find the instance the same way, through
 * modelOf, and pass over particles that have none. setupInstance must have made the side pool, and
 * cache must have bound the template, before a birth can produce a model.
 */
#include "effects/DeformableModelRenderer.h"

#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "core/StrList.h"
#include "core/math/BoundingBox3D.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexFrame.h"
#include "effects/LumivexVariables.h"
#include "effects/QuadRenderer.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/RenderContext.h"

#include <cstring>
#include <new>

CDeformableModelRendererModule::CDeformableModelRendererModule()
    : m_modelOffset(&kLumivexConstantZeroVector) {
  m_animationName = "NULL";
  m_flags |= kLumivexModuleRenderer | kLumivexModuleDraws;
  m_attribMask = 1u << kParticlePosition | 1u << kParticleAge | 1u << kParticleLifetime |
                 1u << kParticleOrientation | 1u << kParticleDeformableModelInstance;
  // Post-death gives a dead particle's instance back; nothing else would free it.
  m_hookMask = kParticleHookAfterMove | kParticleHookNew | kParticleHookPostDeath;
  lxaSetModelInputDefaults(m_input1, "effect_input_1");
  lxaSetModelInputDefaults(m_input2, "effect_input_2");
}

CDeformableModelRendererModule& CDeformableModelRendererModule::operator=(
    const CDeformableModelRendererModule& source) {
  if (this == &source) return *this;
  CParticleSystemModule::operator=(source);
  m_destBlend = source.m_destBlend;
  // Just the name is copied, so this template stays unbound to the new model until cache runs. The
  // offset below is copied as a pointer, and both modules then refer to the same variable.
  m_template.setModelName(source.m_template.getModelName());
  m_animationName = source.m_animationName;
  m_input1 = source.m_input1;
  m_input2 = source.m_input2;
  m_modelOffset = source.m_modelOffset;
  m_renderInAllPasses = source.m_renderInAllPasses;
  return *this;
}

bool CDeformableModelRendererModule::loadBinary(CLxbReader& in) {
  DynamicString model;
  if (!CLumivexModule::loadBinary(in) || !in.s32(m_destBlend) || !in.name(model) || !in.name(m_animationName))
    return false;
  // Cut to the instance's field, the name would bind another model than the file names.
  if (std::strlen(model) >= static_cast<size_t>(CDeformableModelInstance::kModelNameSize))
    return in.fail("Model name '%s' is too long", static_cast<const char*>(model));
  // The name fits here: the test above also refuses a length equal to kModelNameSize, which leaves
  // room for the terminating zero.
  m_template.setModelName(model);
  return lxaReadModelInputs(in, m_input1) && lxaReadModelInputs(in, m_input2) &&
         readParticleVariable(in, m_modelOffset, kLumivexCategoryVector) && in.s32(m_renderInAllPasses);
}

void CDeformableModelRendererModule::cache() {
  if (!m_template.getModelName()[0]) return;
  // A model that cannot be found leaves the template unbound: no particle gets a model.
  DynamicString error;
  CStrList warnings;
  m_template.cache(error, warnings, true);
}

// The two values differ in bit 0x40, which is set when the module draws in the first pass only.
// The choice has to agree with the pass test at the top of render.
unsigned int CDeformableModelRendererModule::getDisplayListFlags() { return m_renderInAllPasses != 0 ? 2u : 0x42u; }

// The side pool ----------------------------------------------------------------------------

bool CDeformableModelRendererModule::setupInstance(CEffectInstance* instance) {
  CLumivexModule::setupInstance(instance);
  SPool* pool = static_cast<SPool*>(instance->allocInstanceMemory(static_cast<int>(sizeof(SPool))));
  if (!pool) return false;
  // Zeroing leaves null slot pointers and no live flags, the state that takeSlot and killInstance
  // rely on.
  std::memset(pool, 0, sizeof(SPool));
  instance->m_moduleMemory[m_index] = pool;
  return true;
}

void CDeformableModelRendererModule::killInstance(CEffectInstance* instance) {
  SPool* pool = getSidePool(instance);
  if (pool) {
    // Instances are built by placement new, so the destructor has to run explicitly before the
    // slot's memory is freed. The base class's teardown follows the loop because the pool must
    // stay readable until then.
    for (int i = 0; i < kPoolSlots; ++i) {
      if (pool->m_live[i]) giveSlotBack(pool, i);
      instance->freeInstanceMemory(pool->m_slots[i]);
      pool->m_slots[i] = nullptr;
    }
  }
  CLumivexModule::killInstance(instance);
}

int CDeformableModelRendererModule::getInstanceMemoryUsed(CEffectInstance* instance) {
  const SPool* pool = getSidePool(instance);
  if (!pool) return 0;
  int used = static_cast<int>(sizeof(SPool));
  // Counts slots that have memory, live or not: after five particles alive together, three of
  // which have died, five instances are still counted.
  for (const CDeformableModelInstance* slot : pool->m_slots)
    if (slot) used += static_cast<int>(sizeof(CDeformableModelInstance));
  return used;
}

// The lowest free slot wins, so memory left by a dead particle is reused before more is allocated:
// with slots 0 to 2 live, the death of 1 makes the next birth take 1 again. A failed allocation
// returns -1 too and leaves the slot free.
int CDeformableModelRendererModule::takeSlot(CEffectInstance* instance, SPool* pool) {
  for (int i = 0; i < kPoolSlots; ++i) {
    if (pool->m_live[i]) continue;
    if (!pool->m_slots[i]) {
      void* memory = instance->allocInstanceMemory(static_cast<int>(sizeof(CDeformableModelInstance)));
      if (!memory) return -1;
      pool->m_slots[i] = static_cast<CDeformableModelInstance*>(memory);
    }
    new (pool->m_slots[i]) CDeformableModelInstance;
    pool->m_live[i] = true;
    ++pool->m_liveCount;
    return i;
  }
  return -1;
}

// Ends the instance but keeps its memory for takeSlot to build in again. The slot must be live: a
// second call would destroy the instance twice and put the count off.
void CDeformableModelRendererModule::giveSlotBack(SPool* pool, int slot) {
  pool->m_slots[slot]->~CDeformableModelInstance();
  pool->m_live[slot] = false;
  --pool->m_liveCount;
}

CDeformableModelInstance* CDeformableModelRendererModule::modelOf(const CEffectInstance* instance,
                                                                  const char* particle) const {
  const SPool* pool = getSidePool(instance);
  const int slot = getInt(particle, kParticleDeformableModelInstance);
  // The range tests come before m_live is indexed, because a particle without a model carries -1.
  if (!pool || slot < 0 || slot >= kPoolSlots || !pool->m_live[slot]) return nullptr;
  CDeformableModelInstance* model = pool->m_slots[slot];
  return model->getModelPtr() ? model : nullptr;
}

// Particle hooks ---------------------------------------------------------------------------

void CDeformableModelRendererModule::processNew(CEffectInstance* instance, SParticleSystemInstance*, float,
                                                char* particle) {
  // Without the template's model every particle's load would fail the same way, on disc.
  SPool* pool = getSidePool(instance);
  if (!pool || !m_template.getModelPtr()) return;
  const int slot = takeSlot(instance, pool);
  if (slot < 0) return;
  CDeformableModelInstance* model = pool->m_slots[slot];
  model->setModelName(m_template.getModelName());
  DynamicString error;
  CStrList warnings;
  model->cache(error, warnings, true);
  // The slot was taken before the load could be tried, so a failed load must return it. The index
  // is stored after this check; on the earlier exits the record keeps the value it had.
  if (!model->getModelPtr()) {
    giveSlotBack(pool, slot);
    return;
  }
  setInt(particle, kParticleDeformableModelInstance, slot);
  const int animation = model->getSkeletonPtr()->findAnimationByName(m_animationName, nullptr);
  // A name that is not found starts no animation, but the particle keeps its model.
  if (animation != -1) model->setAnimation(animation, 0.0f, -1.0f, -1);
}

void CDeformableModelRendererModule::processParticles(CEffectInstance* instance, SParticleSystemInstance* pool,
                                                      float* steps, float*, char* first) {
  const int size = system()->m_particleSize;
  for (int i = 0; i < pool->m_count; ++i) {
    CDeformableModelInstance* model = modelOf(instance, first + i * size);
    if (!model) continue;
    // steps runs parallel to the records, one entry per particle. Posing follows the advance so
    // that the pose shows the new time.
    model->advance(steps[i]);
    model->poseToAnimation();
  }
}

void CDeformableModelRendererModule::processPostDeath(CEffectInstance* instance, SParticleSystemInstance*,
                                                      char* particle) {
  SPool* pool = getSidePool(instance);
  const int slot = getInt(particle, kParticleDeformableModelInstance);
  // The index is read first and then cleared, so a repeated call for this record cannot release a
  // slot that has since gone to another particle.
  setInt(particle, kParticleDeformableModelInstance, -1);
  if (pool && slot >= 0 && slot < kPoolSlots && pool->m_live[slot]) giveSlotBack(pool, slot);
}

// Drawing ----------------------------------------------------------------------------------

void CDeformableModelRendererModule::render(SDisplayListCallbackInfo* info, CEffectInstance* instance) {
  if (!isFirstPass(info->oContext.m_eRenderMode) && m_renderInAllPasses == 0) return;
  if (!m_template.getModelPtr()) return;
  CLxaModelDrawPass pass(this, instance);
  if (pass.count() == 0) return;
  CSaveDestBlend savedBlend;
  CMini3D::setDestBlend(m_destBlend);
  const SDeformableModelRenderOptions options;
  for (int i = 0; i < pass.count(); ++i) {
    const char* particle = pass.particle(i);
    CDeformableModelInstance* model = modelOf(instance, particle);
    // Skipping has to happen before CMini3D::instance, so that each call to it is matched by an
    // instanceRestore.
    if (!model) continue;
    CMatrix m;
    CVector origin;
    lxaPlaceModel(this, instance, particle, pass.m_moduleFrame, pass.m_systemFrame, pass.m_frameKind,
                  CVector(1.0f, 1.0f, 1.0f), m_modelOffset, &m, &origin);
    pass.tint(particle);
    CMini3D::instance(m, origin, false);
    model->render(info->oContext, options);
    CMini3D::instanceRestore();
  }
}

void CDeformableModelRendererModule::calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance) {
  // Emptied first, so the early return below reports an empty box when there are no particles or
  // no bound model.
  box.setToEmpty();
  CParticleSystem* owner = system();
  SParticleSystemInstance* pool = owner ? owner->getPool(instance) : nullptr;
  if (!pool || pool->m_count <= 0 || !m_template.getModelPtr()) return;
  const CXForm& toWorld = lxaModuleFrameInstance(instance, owner)->m_localToWorld;
  for (int i = 0; i < pool->m_count; ++i) {
    const char* particle = pool->records() + i * owner->m_particleSize;
    CDeformableModelInstance* model = modelOf(instance, particle);
    // Uses the same model lookup and offset as render, so particles that draw nothing add nothing
    // to the box.
    if (model) lxaAddPlacedModelBox(box, this, instance, particle, toWorld, *model->getGoodBoundingBox(), m_modelOffset);
  }
  lxaFinishRendererBox(box);
}
