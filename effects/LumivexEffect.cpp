/*
 * Loads an effect definition from a binary stream and steps the instances started from it. Loading
 * runs in file order and creates every variable and module before reading its record, since
 * records refer to each other by position. cache then derives the render groups and the code-input
 * count, which setting up an instance and drawing it depend on, so it has to run between loading
 * and the first instance. process carries an instance from queued through active and released to
 * inactive, updating attachment, then frames, then modules. The effect owns its modules and
 * variables, while state that changes during play sits in the instance.
 */
#include "effects/LumivexEffect.h"

#include "effects/DeformableModelRenderer.h"
#include "effects/LumivexShapes.h"
#include "effects/LumivexVariables.h"
#include "effects/LxbReader.h"
#include "effects/ModelRenderer.h"
#include "effects/ParticleEmitters.h"
#include "effects/ParticleInitialModules.h"
#include "effects/ParticleMotionModules.h"
#include "effects/ParticleWorldModules.h"
#include "effects/QuadRenderer.h"
#include "effects/StripRenderer.h"
#include "framework/GameBase.h"
#include "io/FixBytes.h"
#include "render/BaseView.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"

#include <cstring>

// Sound and camera shake have no case here because createNewModule builds them itself. m_effect is
// left for the caller to set. A new module type needs a case here to be loadable and another in
// createNewDuplicateModule to be copyable.
CLumivexModule* createParticleModule(int type) {
  switch (type) {
    case kLumivexModuleParticleSystem: return new CParticleSystem;
    case kLumivexModuleEmitter: return new CEmitterModule;
    case kLumivexModuleInitialVelocity: return new CInitialVelocityModule;
    case kLumivexModuleInitialSize: return new CInitialSizeModule;
    case kLumivexModuleInitialOrientation: return new CInitialOrientationModule;
    case kLumivexModuleInitialRotationRate: return new CInitialRotationRateModule;
    case kLumivexModuleInitialColor: return new CInitialColorModule;
    case kLumivexModuleLifetime: return new CLifetimeModule;
    case kLumivexModuleAcceleration: return new CAccelerationModule;
    case kLumivexModuleDrag: return new CDragModule;
    case kLumivexModuleAttraction: return new CAttractionModule;
    case kLumivexModuleSizeMultiplier: return new CSizeMultiplierModule;
    case kLumivexModuleColor: return new CColorModule;
    case kLumivexModuleAnimatedTexture: return new CAnimatedTextureModule;
    case kLumivexModuleOrientWithVelocity: return new COrientWithVelocityModule;
    case kLumivexModuleQuadRenderer: return new CQuadRendererModule;
    case kLumivexModuleStripRenderer: return new CStripRendererModule;
    case kLumivexModuleModelRenderer: return new CModelRendererModule;
    case kLumivexModuleDeformableModelRenderer: return new CDeformableModelRendererModule;
    case kLumivexModuleMetaEffect: return new CMetaEffectModule;
    case kLumivexModuleCollisionPlane: return new CCollisionPlaneModule;
    case kLumivexModuleCollision: return new CCollisionModule;
    case kLumivexModuleSkeletalEmitter: return new CSkeletalEmitterModule;
    case kLumivexModuleOrderedMeshEmitter: return new COrderedMeshEmitterModule;
    case kLumivexModuleRegion: return new CLumivexRegion;
    case kLumivexModuleSphereShape: return new CSphereShapeModule;
    case kLumivexModuleBoxShape: return new CBoxShapeModule;
    case kLumivexModuleCylinderShape: return new CCylinderShapeModule;
    case kLumivexModuleConeShape: return new CConeShapeModule;
    case kLumivexModuleRotationalAcceleration: return new CRotationalAccelerationModule;
    case kLumivexModuleRotationalDrag: return new CRotationalDragModule;
    default: return nullptr;
  }
}

namespace {
// Variables whose values the game sets per instance; each gets a slot in the instance.
bool isLumivexCodeInput(int type) {
  // cache counts with this test and setupEffectInstance fills slots with it, so the block
  // allocated there matches the slots written. A type added here also needs its own default branch
  // in setupEffectInstance, where the last else assumes a colour.
  return type == kLumivexFloatCodeInput || type == kLumivexVectorCodeInput || type == kLumivexOrientCodeInput ||
         type == kLumivexColorCodeInput;
}
}  // namespace

CEffect::CEffect() {
  m_flags |= kLumivexModuleOwnsInstances;
  m_effect = this;
  m_frames.m_effect = this;
  m_renderGroups[0].m_count = 0;
}

// Modules are deleted from the list rather than through the tree: a file may name a
// module nobody owns, and every module is still freed exactly once.
CEffect::~CEffect() {
  // Every child count is cleared before the first delete, so a module's destructor finds no
  // children to follow into modules the loop has already freed.
  m_childCount = 0;
  for (int i = 0; i < m_moduleCount; ++i)
    if (m_modules[i]) m_modules[i]->m_childCount = 0;
  for (int i = 0; i < m_moduleCount; ++i) delete m_modules[i];
  for (int i = 0; i < m_variables.n(); ++i) delete m_variables[i];
  m_variables.n(0);
}

// Any index is accepted: a negative one or one past the last module gives null, which callers have
// to test for.
CLumivexModule* CEffect::getModuleFromIndex(int index) const {
  return index >= 0 && index < m_moduleCount ? m_modules[index] : nullptr;
}

// The new module is not entered in m_modules, so it belongs to the caller until readModules stores
// it. Codes inside the valid range that have no class still come back as null from
// createParticleModule.
CLumivexModule* CEffect::createNewModule(int type) {
  CLumivexModule* module = nullptr;
  if (type == kLumivexModuleSound) {
    module = new CLumivexSoundEffect;
  } else if (type == kLumivexModuleCameraShake) {
    module = new CLumivexCameraShake;
  } else if (type > 0 && type < kLumivexModuleTypeCount) {
    module = createParticleModule(type);
  }
  if (module) module->m_effect = this;
  return module;
}

namespace {
// The copy of the source into the new module of its class.
template <class T>
void lumivexCopyModuleAs(CLumivexModule* copy, const CLumivexModule* source) {
  *static_cast<T*>(copy) = *static_cast<const T*>(source);
}
}  // namespace

// The casts are unchecked. They hold because createNewModule built the copy from the same type
// code that picks the case, so getType must name the object's real class. The result is not listed
// in m_modules, so the effect's destructor will not free it and the caller has to.
CLumivexModule* CEffect::createNewDuplicateModule(const CLumivexModule* source) {
  if (!source) return nullptr;
  const int type = source->getType();
  // The orient-with-velocity module has no copy of its own.
  if (type == kLumivexModuleOrientWithVelocity) return nullptr;
  CLumivexModule* copy = createNewModule(type);
  if (!copy) return nullptr;
  switch (type) {
    case kLumivexModuleParticleSystem: lumivexCopyModuleAs<CParticleSystem>(copy, source); break;
    case kLumivexModuleEmitter: lumivexCopyModuleAs<CEmitterModule>(copy, source); break;
    case kLumivexModuleInitialVelocity: lumivexCopyModuleAs<CInitialVelocityModule>(copy, source); break;
    case kLumivexModuleInitialSize: lumivexCopyModuleAs<CInitialSizeModule>(copy, source); break;
    case kLumivexModuleInitialOrientation: lumivexCopyModuleAs<CInitialOrientationModule>(copy, source); break;
    case kLumivexModuleInitialRotationRate: lumivexCopyModuleAs<CInitialRotationRateModule>(copy, source); break;
    case kLumivexModuleInitialColor: lumivexCopyModuleAs<CInitialColorModule>(copy, source); break;
    case kLumivexModuleLifetime: lumivexCopyModuleAs<CLifetimeModule>(copy, source); break;
    case kLumivexModuleAcceleration: lumivexCopyModuleAs<CAccelerationModule>(copy, source); break;
    case kLumivexModuleDrag: lumivexCopyModuleAs<CDragModule>(copy, source); break;
    case kLumivexModuleAttraction: lumivexCopyModuleAs<CAttractionModule>(copy, source); break;
    case kLumivexModuleSizeMultiplier: lumivexCopyModuleAs<CSizeMultiplierModule>(copy, source); break;
    case kLumivexModuleColor: lumivexCopyModuleAs<CColorModule>(copy, source); break;
    case kLumivexModuleAnimatedTexture: lumivexCopyModuleAs<CAnimatedTextureModule>(copy, source); break;
    case kLumivexModuleQuadRenderer: lumivexCopyModuleAs<CQuadRendererModule>(copy, source); break;
    case kLumivexModuleStripRenderer: lumivexCopyModuleAs<CStripRendererModule>(copy, source); break;
    case kLumivexModuleMetaEffect: lumivexCopyModuleAs<CMetaEffectModule>(copy, source); break;
    case kLumivexModuleCollisionPlane: lumivexCopyModuleAs<CCollisionPlaneModule>(copy, source); break;
    case kLumivexModuleModelRenderer: lumivexCopyModuleAs<CModelRendererModule>(copy, source); break;
    case kLumivexModuleDeformableModelRenderer:
      lumivexCopyModuleAs<CDeformableModelRendererModule>(copy, source);
      break;
    case kLumivexModuleSound: lumivexCopyModuleAs<CLumivexSoundEffect>(copy, source); break;
    case kLumivexModuleCollision: lumivexCopyModuleAs<CCollisionModule>(copy, source); break;
    case kLumivexModuleSkeletalEmitter: lumivexCopyModuleAs<CSkeletalEmitterModule>(copy, source); break;
    case kLumivexModuleRegion: lumivexCopyModuleAs<CLumivexRegion>(copy, source); break;
    case kLumivexModuleSphereShape: lumivexCopyModuleAs<CSphereShapeModule>(copy, source); break;
    case kLumivexModuleBoxShape: lumivexCopyModuleAs<CBoxShapeModule>(copy, source); break;
    case kLumivexModuleCylinderShape: lumivexCopyModuleAs<CCylinderShapeModule>(copy, source); break;
    case kLumivexModuleConeShape: lumivexCopyModuleAs<CConeShapeModule>(copy, source); break;
    case kLumivexModuleOrderedMeshEmitter: lumivexCopyModuleAs<COrderedMeshEmitterModule>(copy, source); break;
    case kLumivexModuleRotationalAcceleration:
      lumivexCopyModuleAs<CRotationalAccelerationModule>(copy, source);
      break;
    case kLumivexModuleRotationalDrag: lumivexCopyModuleAs<CRotationalDragModule>(copy, source); break;
    case kLumivexModuleCameraShake: lumivexCopyModuleAs<CLumivexCameraShake>(copy, source); break;
    default:
      // Reached by a type that can be created but has no copy case above; the fresh module is
      // freed so that null leaks nothing.
      delete copy;
      return nullptr;
  }
  // Set after the assignment, so the mark does not depend on what the source held.
  copy->m_bDuplicate = true;
  return copy;
}

// The error string is written on failure only; after a successful load it still holds what the
// caller put there.
bool CEffect::loadBinary(CInStream& stream, String& error) {
  CLxbReader in(stream, this);
  if (loadBinary(in)) return true;
  error = in.error();
  return false;
}

// Variables and modules are appended without clearing earlier ones, so this is meant to run once
// on a fresh effect. A failure returns at once and leaves what was read so far in the effect,
// where the destructor frees it.
bool CEffect::loadBinary(CLxbReader& in) {
  uint32_t version = 0;
  if (!in.u32(version)) return false;
  // Only an exact match passes: older files are refused just like newer ones, as there is no
  // conversion.
  if (version != static_cast<uint32_t>(kCurrentLumivexBinaryVersion))
    return in.fail("Invalid effect version %d.  Current version is %d.", static_cast<int>(version),
                   kCurrentLumivexBinaryVersion);
  DynamicString dependencyError;
  if (!skipAssetBuildDependencyList(in.stream(), dependencyError))
    return in.fail("%s", static_cast<const char*>(dependencyError));
  uint32_t variableCount = 0;
  // The pre-roll test below is written as a negated <= so that a NaN is refused too; a plain
  // greater-than would let it through. At the limit of 60 seconds the start runs about 1800 steps.
  // A negative pre-roll loads and is ignored by process.
  if (!in.f32(m_duration) || !in.f32(m_sortBias) || !in.f32(m_startDelay) || !in.f32(m_preRoll) ||
      !in.count(variableCount, 0x100000, 4, "variables"))
    return false;
  // The pre-roll runs in steps of 1/30 s when an instance starts: an endless one would
  // never let the start return.
  if (!(m_preRoll <= kLumivexMaxPreRoll)) return in.fail("Pre-roll %g is longer than %g seconds", m_preRoll, kLumivexMaxPreRoll);
  for (uint32_t i = 0; i < variableCount; ++i) {
    int32_t type = 0;
    if (!in.s32(type)) return false;
    CLumivexVariable* variable = createLumivexVariable(type);
    if (!variable) return in.fail("Unknown variable type %d", type);
    variable->m_effect = this;
    // Once stored, the variable belongs to the list, so a failure further on cannot leak it.
    m_variables.n(m_variables.n() + 1);
    m_variables[m_variables.n() - 1] = variable;
  }
  // The file holds all type codes first and then all records in the same order, so this loop
  // cannot be merged with the one above.
  for (int i = 0; i < m_variables.n(); ++i)
    if (!m_variables[i]->loadBinary(in)) return false;
  if (!m_frames.loadBinary(in)) return false;
  // readModules takes frame 0 as the effect's own frame, so an empty frame array has to stop the
  // load here.
  if (m_frames.getFrameCount() == 0) return in.fail("An effect needs its own frame");
  return readModules(in);
}

// The count is capped at the size of m_modules, which is what keeps the unchecked append below
// within the array.
bool CEffect::readModules(CLxbReader& in) {
  uint32_t count = 0;
  if (!in.count(count, kLumivexMaxModules, 4, "modules")) return false;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t type = 0;
    if (!in.s32(type)) return false;
    CLumivexModule* module = createNewModule(type);
    if (!module) return in.fail("Unknown module type %d", type);
    // The count grows with each stored module: if the third of five codes is unknown, the first
    // two are already listed and the destructor deletes them.
    m_modules[m_moduleCount++] = module;
  }
  // Every module knows its index before any record is read: a record may name a later
  // module as its child.
  for (int i = 0; i < m_moduleCount; ++i) m_modules[i]->m_index = i;
  for (int i = 0; i < m_moduleCount; ++i)
    if (!m_modules[i]->loadBinary(in)) return false;
  // The effect's own module record follows those of its modules. The base class is named
  // explicitly because a virtual call would come straight back to CEffect::loadBinary.
  if (!CLumivexModule::loadBinary(in)) return false;
  // Assigned after the base record is read, so frame 0 holds whatever that record left in m_frame.
  m_frame = m_frames.getFrame(0);
  return true;
}

int CEffect::getMemorySizeInBytes() const {
  int size = sizeof(*this) + m_frames.getMemorySizeInBytes();
  for (int i = 0; i < m_moduleCount; ++i) size += m_modules[i]->getMemorySizeInBytes();
  for (int i = 0; i < m_variables.n(); ++i) size += m_variables[i]->getMemorySizeInBytes();
  return size;
}

// Only references to the variable are dropped. It stays in m_variables, and the effect still owns
// and deletes it.
void CEffect::removeVariablePointer(CLumivexVariable* variable) {
  m_frames.removeVariablePointer(variable);
  for (int i = 0; i < m_moduleCount; ++i) m_modules[i]->removeVariablePointer(variable);
  for (int i = 0; i < m_variables.n(); ++i) m_variables[i]->removeVariablePointer(variable);
}

// m_cached is not tested, so a repeated call computes everything again. Modules are reached
// through the child tree here, not through m_modules.
void CEffect::cache() {
  if (m_caching) return;
  m_caching = true;
  calculateRenderOrder();
  for (int i = 0; i < m_childCount; ++i) m_children[i]->cache();
  // The count starts at -1 before the first cache, and setupEffectInstance allocates slots only
  // when it is above zero, so an instance set up too early would have no code inputs.
  m_codeInputCount = 0;
  for (int i = 0; i < m_variables.n(); ++i)
    if (isLumivexCodeInput(m_variables[i]->m_type)) ++m_codeInputCount;
  m_cached = true;
  m_caching = false;
}

// Sorts the renderers' module indices by render order, then cuts the sorted list into runs of
// equal key. With keys 5, 2, 5, 2 for modules 0 to 3, the order becomes 1, 3, 0, 2 and the groups
// are {1, 3} and {0, 2}.
void CEffect::calculateRenderOrder() {
  int order[kLumivexMaxModules];
  int count = 0;
  for (int i = 0; i < m_moduleCount; ++i) {
    if (!(m_modules[i]->m_flags & kLumivexModuleRenderer)) continue;
    // Insertion after every entry of a key not above this one keeps the sort stable.
    int at = count;
    while (at > 0 && m_modules[order[at - 1]]->m_renderOrder > m_modules[i]->m_renderOrder) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = i;
    ++count;
  }
  int groups = 0;
  for (int k = 0; k < count; ++k) {
    const int key = m_modules[order[k]]->m_renderOrder;
    SRenderGroup* current = groups > 0 ? &m_renderGroups[groups - 1] : nullptr;
    // Equal keys are adjacent after the sort, so comparing with the first member of the latest
    // group is enough.
    if (current && m_modules[current->m_slots[0]]->m_renderOrder == key) {
      // Renderers past the sixteenth of one key are left out and not drawn, because the upper
      // slots are reserved for distances in the display-list copy.
      if (current->m_count < kLumivexMaxGroupRenderers) current->m_slots[current->m_count++] = order[k];
      continue;
    }
    // Keys are ascending, so when the groups run out it is the highest render orders that are
    // dropped.
    if (groups == kLumivexMaxRenderGroups) break;
    m_renderGroups[groups].m_slots[0] = order[k];
    m_renderGroups[groups].m_count = 1;
    ++groups;
  }
  // With all sixteen groups in use there is no end mark, so loops over the groups must also stop
  // at kLumivexMaxRenderGroups. With no renderers, group 0 itself becomes the end mark.
  if (groups < kLumivexMaxRenderGroups) m_renderGroups[groups].m_count = -1;
}

// Instances ------------------------------------------------------------------------------

bool CEffect::setupEffectInstance(CEffectInstance* instance) {
  // A failure here or below returns without undoing the earlier steps; the instance's destructor
  // releases what they set up.
  for (int i = 0; i < m_moduleCount; ++i)
    if (!m_modules[i]->setupInstance(instance)) return false;
  if (!instance->m_frameInstances.setFrameInstanceCount(m_frames.getFrameCount(), instance)) return false;
  for (int i = 0; i < instance->m_frameInstances.getCount(); ++i)
    instance->m_frameInstances.getFrameInstance(i)->m_instance = instance;
  if (m_codeInputCount > 0) {
    void* block = instance->allocInstanceMemory(m_codeInputCount * static_cast<int>(sizeof(SCodeInputValue)));
    if (!block) return false;
    instance->m_codeInputs = static_cast<SCodeInputValue*>(block);
    instance->m_codeInputCount = 0;
    for (int i = 0; i < m_variables.n(); ++i) {
      const CLumivexVariable* variable = m_variables[i];
      const int type = variable->m_type;
      if (!isLumivexCodeInput(type)) continue;
      SCodeInputValue& slot = instance->m_codeInputs[instance->m_codeInputCount++];
      // Clearing the slot leaves m_source null, which keeps the default in place until game code
      // supplies a source or a value.
      std::memset(&slot, 0, sizeof(slot));
      slot.m_variable = variable;
      if (type == kLumivexFloatCodeInput) {
        slot.m_value.m_float = static_cast<const CFloatCodeInput*>(variable)->m_default;
      } else if (type == kLumivexVectorCodeInput) {
        const CVector& v = static_cast<const CVectorCodeInput*>(variable)->m_default;
        slot.m_value.m_vector[0] = v.x, slot.m_value.m_vector[1] = v.y, slot.m_value.m_vector[2] = v.z;
      } else if (type == kLumivexOrientCodeInput) {
        const CEulerAngles& e = static_cast<const COrientCodeInput*>(variable)->m_default;
        // Angles share the vector storage in the order pitch, heading, bank, so whatever reads or
        // writes the slot has to keep that order.
        slot.m_value.m_vector[0] = e.pitch, slot.m_value.m_vector[1] = e.heading, slot.m_value.m_vector[2] = e.bank;
      } else {
        slot.m_value.m_color = static_cast<const CColorCodeInput*>(variable)->m_default;
      }
    }
  }
  return true;
}

// A released instance lives on while a particle system that lets its particles finish
// still holds some; systems whose release removes their particles do so here.
bool CEffect::releasedInstanceLives(CEffectInstance* instance) {
  bool alive = false;
  // The loop does not stop at the first living system, because later ones in release mode 1 still
  // have to be emptied. A disabled system never keeps the instance alive, even if it holds
  // particles.
  for (int i = 0; i < m_moduleCount; ++i) {
    if (m_modules[i]->getType() != kLumivexModuleParticleSystem) continue;
    CParticleSystem* system = static_cast<CParticleSystem*>(m_modules[i]);
    if (system->m_releaseMode == 1) system->removeAllParticles(instance);
    if (system->m_enabled && system->m_releaseMode == 0 && system->getParticleCount(instance) > 0) alive = true;
  }
  return alive;
}

void CEffect::processWithTimeSlice(float time, float slice, CEffectInstance* instance) {
  while (time > slice) {
    process(slice, instance);
    time -= slice;
  }
  process(time, instance);
}

void CEffect::process(float dt, CEffectInstance* instance) {
  if (instance->m_state == INSTANCE_INACTIVE || instance->m_state == INSTANCE_HIBERNATING) return;
  if (instance->m_state == INSTANCE_QUEUED) {
    // With a delay of 0.05 and steps of 0.03, the first step leaves 0.02 and returns. The second
    // reaches -0.01 and starts the instance, which then runs the whole 0.03 and not just the
    // overshoot.
    instance->m_startDelay -= dt;
    if (instance->m_startDelay > 0.0f) return;
    // Must precede the pre-roll, which calls process again: an instance still queued would start
    // its pre-roll anew inside each call without end.
    instance->m_state = INSTANCE_ACTIVE;
    // These steps add to m_age, so the pre-roll uses up part of a limited duration.
    if (m_preRoll > 0.0f) processWithTimeSlice(m_preRoll, kLumivexPrerunDT, instance);
  }
  instance->m_age += dt;
  if (instance->m_state == INSTANCE_RELEASED && !releasedInstanceLives(instance)) {
    instance->m_state = INSTANCE_INACTIVE;
    return;
  }
  // A duration of zero or less never ends by age. The step that reaches the duration still runs in
  // full; releasedInstanceLives is first asked on the next one.
  if (instance->m_duration > 0.0f && instance->m_age >= instance->m_duration) instance->m_state = INSTANCE_RELEASED;
  // Comes before the frame pass, so that the frames are computed from this step's placement.
  processAttachment(instance);
  // The placement reaches the effect frames through the frame pass alone: written ahead of
  // it, frame 0 was overwritten even when a file made it a child or orientation frame, and
  // a move on a pass the frame cache skipped left the frames placed from it behind.
  m_frames.computeAllXForms(instance->m_age, instance);
  CLumivexModule::process(dt, instance);
}
