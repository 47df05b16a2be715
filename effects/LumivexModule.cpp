/*
 * Implements the tree of modules that makes up an effect, together with its sound and camera shake
 * modules. Loading links modules by index, and the base versions of cache, process and render hand
 * each call down to the children. A module is shared by the instances of its effect, so what
 * belongs to one instance lives in a block at the module's index: setupInstance makes it, process
 * reads it and killInstance releases it.
 */
#include "effects/LumivexModule.h"

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/StrList.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexShapes.h"
#include "effects/LxbReader.h"
#include "game/flow/GameView.h"
#include "platform/sound/SoundEngineBase.h"

// A module owns its children and shape, but a duplicate only borrows the pointers; deleting them
// there too would free them twice.
CLumivexModule::~CLumivexModule() {
  if (m_bDuplicate) return;
  for (int i = 0; i < m_childCount; ++i) delete m_children[i];
  m_childCount = 0;
  delete m_shape;
}

// Copies pointers, not the objects behind them, and leaves m_bDuplicate alone. The target must
// have that flag set, or both modules would delete the same children and shape.
CLumivexModule& CLumivexModule::operator=(const CLumivexModule& source) {
  if (this == &source) return *this;
  m_name = source.m_name;
  m_flags = source.m_flags;
  m_frame = source.m_frame;
  m_shape = source.m_shape;
  m_linkedModule = source.m_linkedModule;
  m_index = source.m_index;
  m_enabled = source.m_enabled;
  m_renderOrder = source.m_renderOrder;
  m_effect = source.m_effect;
  m_parent = source.m_parent;
  m_childCount = source.m_childCount;
  for (int i = 0; i < kLumivexMaxChildren; ++i) m_children[i] = source.m_children[i];
  return *this;
}

void CLumivexModule::cache() {
  if (!m_enabled) return;
  for (int i = 0; i < m_childCount; ++i) m_children[i]->cache();
}

// A disabled module silences its whole branch, as in cache and render. Children run in the order
// their record lists them, without regard to m_renderOrder.
void CLumivexModule::process(float dt, CEffectInstance* instance) {
  if (!m_enabled) return;
  for (int i = 0; i < m_childCount; ++i) m_children[i]->process(dt, instance);
}

void CLumivexModule::render(SDisplayListCallbackInfo* info, CEffectInstance* instance) {
  if (!m_enabled) return;
  for (int i = 0; i < m_childCount; ++i) m_children[i]->render(info, instance);
}

void CLumivexModule::calculateBoundingBox(CBoundingBox3D& box, CEffectInstance*) { box.setToEmpty(); }

// The base module needs no memory, so it only clears its slot and succeeds.
bool CLumivexModule::setupInstance(CEffectInstance* instance) {
  if (m_index >= 0 && m_index < kLumivexMaxModules) instance->m_moduleMemory[m_index] = nullptr;
  return true;
}

// Frees the raw block without running a destructor, so a module that keeps objects in it must
// destroy them first, as the sound module does. Clearing the slot makes a second call harmless.
void CLumivexModule::killInstance(CEffectInstance* instance) {
  if (m_index < 0 || m_index >= kLumivexMaxModules) return;
  if (instance->m_moduleMemory[m_index]) instance->freeInstanceMemory(instance->m_moduleMemory[m_index]);
  instance->m_moduleMemory[m_index] = nullptr;
}

void* CLumivexModule::getInstanceMemory(const CEffectInstance* instance) const {
  return m_index >= 0 && m_index < kLumivexMaxModules ? instance->m_moduleMemory[m_index] : nullptr;
}

bool CLumivexModule::loadBinary(CLxbReader& in) {
  int32_t frame = 0, shape = 0, linked = 0, renderOrder = 0;
  bool enabled = true;
  uint32_t children = 0;
  if (!in.s32(frame) || !in.s32(shape)) return false;
  // The shape's own record follows its type at once.
  if (shape != -1) {
    // Frees the shape of an earlier load. Type -1 skips this block and keeps m_shape as it is.
    delete m_shape;
    m_shape = CLumivexShape::createNewShape(shape);
    if (!m_shape) return in.fail("Unknown Lumivex shape type %d", shape);
    if (!m_shape->loadBinary(in)) return false;
  }
  if (!in.s32(linked) || !in.flag(enabled) || !in.s32(renderOrder) ||
      !in.count(children, kLumivexMaxChildren, 4, "children"))
    return false;
  // The effect's frames and module objects must exist before this runs, since both are looked up
  // by index. An index that finds nothing leaves null without failing the load, unlike a child
  // index below.
  m_frame = frame == kLxaFrameNone ? nullptr : m_effect->m_frames.getFrame(frame);
  m_linkedModule = linked == -1 ? nullptr : m_effect->getModuleFromIndex(linked);
  m_enabled = enabled;
  m_renderOrder = renderOrder;
  for (uint32_t i = 0; i < children; ++i) {
    int32_t index = 0;
    if (!in.s32(index)) return false;
    CLumivexModule* child = m_effect->getModuleFromIndex(index);
    if (!child) return in.fail("Child module %d does not exist", index);
    // A module may have one parent only, because the parent deletes it. If modules 2 and 5 both
    // list 7, the second record finds m_parent already set and fails.
    if (child == this || child->m_parent || child->m_index < 0)
      return in.fail("Module %d is named as a child twice or by itself", index);
    // A root module carries the definition as its parent while loading, so that no other
    // record can claim it; the mark is cleared once the root record is read.
    child->m_parent = this;
    m_children[m_childCount++] = child;
  }
  // From here on a null m_parent marks a root module, while the children of other modules keep
  // theirs.
  if (this == m_effect)
    for (int i = 0; i < m_childCount; ++i) m_children[i]->m_parent = nullptr;
  return true;
}

// Sound ----------------------------------------------------------------------------------

bool CLumivexSoundEffect::loadBinary(CLxbReader& in) {
  return CLumivexModule::loadBinary(in) && in.name(m_startSoundName) && in.name(m_releaseSoundName);
}

void CLumivexSoundEffect::cache() {
  DynamicString error;
  CStrList warnings;
  // Old handles are dropped first, so a repeated call starts afresh and an empty name leaves its
  // sound unset.
  m_startSound.release();
  m_releaseSound.release();
  if (!m_startSoundName.isEmpty()) m_startSound.cache(m_startSoundName, error, warnings);
  if (!m_releaseSoundName.isEmpty()) m_releaseSound.cache(m_releaseSoundName, error, warnings);
}

// The stage starts at 0 (nothing played), becomes 1 with the start sound and 2 with the release
// sound. The sound engine knows the instance by its address, registered here and unregistered in
// killInstance.
bool CLumivexSoundEffect::setupInstance(CEffectInstance* instance) {
  void* block = instance->allocInstanceMemory(sizeof(SSoundEffectInstance));
  if (!block) return false;
  SSoundEffectInstance* memory = new (block) SSoundEffectInstance;
  memory->m_stage = 0;
  instance->m_moduleMemory[m_index] = memory;
  const char* name = instance->m_effect ? static_cast<const char*>(instance->m_effect->m_name) : "Lumivex Effect";
  gSoundBase->registerNonActorGameObject(instance, name);
  return true;
}

// The release sound sounds once per instance: when the released instance is processed, or
// else when it ends.
void CLumivexSoundEffect::startReleaseSound(SSoundEffectInstance* memory, CEffectInstance* instance) {
  // An instance that never played its start sound gets no release sound, and at stage 2 it has had
  // one already.
  if (memory->m_stage != 1) return;
  memory->m_playing = m_releaseSound.start(&instance->m_position, instance);
  memory->m_stage = 2;
}

void CLumivexSoundEffect::process(float, CEffectInstance* instance) {
  SSoundEffectInstance* memory = static_cast<SSoundEffectInstance*>(getInstanceMemory(instance));
  // Without a start sound the stage stays 0, so the release sound is not played either.
  if (!m_enabled || !m_startSound || !memory) return;
  if (memory->m_stage == 0 && instance->m_state == INSTANCE_ACTIVE) {
    memory->m_playing = m_startSound.start(&instance->m_position, instance);
    memory->m_stage = 1;
  }
  if (instance->m_state == INSTANCE_RELEASED) startReleaseSound(memory, instance);
  // Sent on every call, since the instance can move or turn while its sound plays.
  const CVector direction = orient2Delta(instance->m_orientation.extractPBH());
  gSoundBase->setPositionAndOrientationForNonActorGameObject(instance, instance->m_position, direction);
}

void CLumivexSoundEffect::killInstance(CEffectInstance* instance) {
  SSoundEffectInstance* memory = static_cast<SSoundEffectInstance*>(getInstanceMemory(instance));
  if (memory) {
    // Goes first, while the memory is intact and the instance is still registered. An instance
    // that was released and processed is at stage 2, so nothing sounds again.
    startReleaseSound(memory, instance);
    memory->m_playing.release();
    // The block was filled with placement new, so the destructor is called by hand before the base
    // class frees the raw memory.
    memory->~SSoundEffectInstance();
  }
  gSoundBase->unregisterNonActorGameObject(instance);
  CLumivexModule::killInstance(instance);
}

// Camera shake ---------------------------------------------------------------------------

bool CLumivexCameraShake::loadBinary(CLxbReader& in) {
  // The reads follow the record's field order, and the chain stops at the first that fails.
  return CLumivexModule::loadBinary(in) && in.f32(m_triggerTime) && in.f32(m_shakeDuration) && in.f32(m_strength) &&
         in.f32(m_rampUp) && in.f32(m_rampDown) && in.f32(m_speed);
}

// The shake values are copied, so later changes to the module do not alter a running instance. The
// trigger time is not copied; process reads it from the module.
bool CLumivexCameraShake::setupInstance(CEffectInstance* instance) {
  SCameraShakeInstance* memory =
      static_cast<SCameraShakeInstance*>(instance->allocInstanceMemory(sizeof(SCameraShakeInstance)));
  if (!memory) return false;
  *memory = {m_strength, m_shakeDuration, m_rampUp, m_rampDown, m_speed};
  instance->m_moduleMemory[m_index] = memory;
  m_fired = false;
  return true;
}

void CLumivexCameraShake::process(float, CEffectInstance* instance) {
  const SCameraShakeInstance* memory = static_cast<const SCameraShakeInstance*>(getInstanceMemory(instance));
  // The comparison is strict: with a trigger time of 0.5, an age of exactly 0.5 still waits and
  // the next call past it shakes.
  if (!m_enabled || !memory || m_fired || !(instance->m_age > m_triggerTime)) return;
  m_fired = true;
  if (memory->m_strength == 0.0f) return;
  // The shake goes to every game view, and empty slots in the list are skipped.
  for (int i = 0; i < gGameViewCount; ++i)
    if (gGameViewList[i])
      gGameViewList[i]->shakeDueToScript(memory->m_strength, memory->m_shakeDuration, memory->m_rampUp,
                                         memory->m_rampDown, memory->m_speed);
}
