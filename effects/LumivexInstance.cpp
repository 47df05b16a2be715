/*
 * Holds the state of one running effect: its memory, its frame instances, the values fed in by
 * game code and its attachment to something in the world. Modules and frames draw their blocks
 * from the instance, which takes them from one of two heaps according to m_useEffectHeap, and that
 * flag must stay the same from allocation to release. processAttachment refreshes the placement
 * and the code inputs from outside pointers, after which the modules read them through the
 * getters.
 */
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/GarbageHeap.h"
#include "core/Heap.h"
#include "effects/Lumivex.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"

#include <cstring>

// m_codeInputs must be null before reset runs, because reset starts by freeing it.
CEffectInstance::CEffectInstance() : m_codeInputs(nullptr) {
  m_useEffectHeap = true;
  reset();
}

// The modules go first, while the effect pointer, the placement and the heap choice still stand,
// since killInstance may use them.
CEffectInstance::~CEffectInstance() {
  m_serial = 0;
  if (m_effect) {
    for (int i = 0; i < m_effect->m_moduleCount; ++i) m_effect->m_modules[i]->killInstance(this);
  }
  freeCodeInputs();
  m_frameInstances.reset();
}

// Pointer and count are cleared together, so loops over m_codeInputCount cannot reach a freed
// block.
void CEffectInstance::freeCodeInputs() {
  if (m_codeInputs) freeInstanceMemory(m_codeInputs);
  m_codeInputs = nullptr;
  m_codeInputCount = 0;
}

// Blocks are released before m_useEffectHeap returns to its default, or they would go back to the
// wrong heap. Module memory pointers are only dropped here: killInstance of the modules frees
// those blocks and has to come earlier.
void CEffectInstance::reset() {
  freeCodeInputs();
  m_frameInstances.reset();
  m_serial = 0;
  m_group = 0;
  m_effect = nullptr;
  for (int i = 0; i < kLumivexMaxModules; ++i) m_moduleMemory[i] = nullptr;
  m_position = kZeroVector;
  m_orientation.identity();
  m_age = 0.0f;
  m_duration = 0.0f;
  m_state = INSTANCE_INACTIVE;
  m_startDelay = 0.0f;
  // Values that no ordinary view or time matches, so the first computeAllXForms does not take the
  // transforms for current.
  m_cachedViewPos = kMaxVector;
  m_cachedViewOrient = kMaxEulerAngles;
  m_cachedFrameTime = -1.0f;
  m_attachKind = ATTACH_NONE;
  m_attachFirst = nullptr;
  m_attachSecond = nullptr;
  m_attachThird = nullptr;
  m_attachBone = -1;
  m_attachTag[0] = 0;
  m_boundingBox.setToEmpty();
  m_chainCallback = nullptr;
  m_chainCallbackData = nullptr;
  m_useEffectHeap = true;
}

// Needs a module that has a frame; one whose record names frame -3 has none.
SLxaFrameInstance* CEffectInstance::getFrameInstance(const CLumivexModule* module) const {
  return m_frameInstances.getFrameInstance(module->m_frame->getFrameIndex());
}

// The sizes come from the effect file (a particle pool at its cap takes tens of megabytes,
// and an effect may hold several): a bank without room refuses the instance, as the effect
// heap does, instead of stopping the game.
void* CEffectInstance::allocInstanceMemory(int bytes) {
  // This heap hands out addresses as numbers, hence the cast. Callers test for null in either
  // case.
  if (m_useEffectHeap) return reinterpret_cast<void*>(gLumivexHeap.allocMemory(bytes));
  void* block = ourMalloc2(bytes);
  if (!block)
    REDTEXT(DEBUG_CHANNEL_LUMIVEX, "LUMIVEX: effect '%s' could not get %d bytes of instance memory - not started\n",
            m_effect ? static_cast<const char*>(m_effect->m_name) : "?", bytes);
  return block;
}

void CEffectInstance::freeInstanceMemory(void* block) {
  if (!block) return;
  if (m_useEffectHeap) {
    gLumivexHeap.freeMemory(reinterpret_cast<unsigned long>(block));
  } else {
    ourFree2(block);
  }
}

void* CEffectInstance::reallocInstanceMemory(void* block, int oldBytes, int newBytes) {
  // A bank without room keeps the old block, and the caller what it had.
  if (!m_useEffectHeap) return ourRealloc2(block, newBytes);
  // The new block is taken before the old one is freed, so growing from 100 to 200 bytes needs 200
  // free bytes while the 100 are still held. The smaller size is copied, and a null block makes
  // this a plain allocation.
  void* moved = allocInstanceMemory(newBytes);
  if (!moved) return nullptr;
  if (block) std::memcpy(moved, block, oldBytes < newBytes ? oldBytes : newBytes);
  freeInstanceMemory(block);
  return moved;
}

int CEffectInstance::getInstanceMemoryUsed() const {
  int used = m_frameInstances.getInstanceMemoryUsed();
  if (m_effect)
    for (int i = 0; i < m_effect->m_moduleCount; ++i)
      used += m_effect->m_modules[i]->getInstanceMemoryUsed(const_cast<CEffectInstance*>(this));
  return used;
}

// Matches by the variable's address. The getters below turn a missing slot into a neutral value:
// zero for numbers, vectors and angles, and all bits set for a color.
const SCodeInputValue* CEffectInstance::findCodeInput(const CLumivexVariable* variable) const {
  if (!m_effect) return nullptr;
  for (int i = 0; i < m_codeInputCount; ++i)
    if (m_codeInputs[i].m_variable == variable) return &m_codeInputs[i];
  return nullptr;
}

float CEffectInstance::getCodeInputValue(const CFloatCodeInput* variable) const {
  const SCodeInputValue* slot = findCodeInput(variable);
  return slot ? slot->m_value.m_float : 0.0f;
}

CVector CEffectInstance::getCodeInputValue(const CVectorCodeInput* variable) const {
  const SCodeInputValue* slot = findCodeInput(variable);
  return slot ? CVector(slot->m_value.m_vector[0], slot->m_value.m_vector[1], slot->m_value.m_vector[2]) : kZeroVector;
}

CEulerAngles CEffectInstance::getCodeInputValue(const COrientCodeInput* variable) const {
  const SCodeInputValue* slot = findCodeInput(variable);
  return slot ? CEulerAngles(slot->m_value.m_vector[0], slot->m_value.m_vector[1], slot->m_value.m_vector[2])
              : kZeroEulerAngles;
}

uint32_t CEffectInstance::getCodeInputValue(const CColorCodeInput* variable) const {
  const SCodeInputValue* slot = findCodeInput(variable);
  return slot ? slot->m_value.m_color : 0xFFFFFFFFu;
}

// Attachment -----------------------------------------------------------------------------

namespace {
// Computes a times b; for column vectors b is applied first.
CMatrix lumivexMatrixProduct(const CMatrix& a, const CMatrix& b) {
  CMatrix out;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
  return out;
}

// The body-space placement of the attachment point on the model; false when the model
// does not know the tag.
bool lumivexAttachPoint(const CEffectInstance* instance, CMatrix& orientation, CVector& position) {
  const CDeformableModelInstance* model = static_cast<const CDeformableModelInstance*>(instance->m_attachFirst);
  CXForm placement = kXFormIdentity;
  if (instance->m_attachBone < 0) {
    // The tag "null", in any case, stands for the model's own origin and leaves the placement as
    // identity. A negative bone index selects this route.
    if (__qev_stricmp(instance->m_attachTag, "null") != 0 &&
        !model->getTagToBodyMatrix(instance->m_attachTag, &placement, nullptr, -1))
      return false;
    // Scale is removed so that the orientation is a pure rotation, which lxaRigidInverse depends
    // on later.
    placement.noScale();
    placement.extractDirMatrix_L2P(orientation);
    position = placement.extractPos_L2P();
    return true;
  }
  const CXForm* bone = model->getOneMatrix(instance->m_attachBone);
  const CSkeleton* skeleton = model->getSkeletonPtr();
  if (!bone || !skeleton || instance->m_attachBone >= skeleton->getBoneCount()) return false;
  placement = *bone;
  placement.noScale();
  CMatrix boneMatrix;
  placement.extractDirMatrix_L2P(boneMatrix);
  // The bone's axis matrix is applied first, then the bone's own rotation.
  orientation = lumivexMatrixProduct(boneMatrix, skeleton->getBone(instance->m_attachBone).m_axisMatrix);
  position = placement.extractPos_L2P();
  return true;
}
}  // namespace

void CEffect::processAttachment(CEffectInstance* instance) {
  // The pointers are read on every call, so their targets must live as long as the attachment.
  // Here the first is a position and the second an orientation, and either may be null to leave
  // that part alone.
  if (instance->m_attachKind == ATTACH_POINTERS) {
    if (instance->m_attachFirst) instance->m_position = *static_cast<const CVector*>(instance->m_attachFirst);
    if (instance->m_attachSecond) instance->m_orientation = *static_cast<const CMatrix*>(instance->m_attachSecond);
  } else if (instance->m_attachKind == ATTACH_MODEL) {
    CMatrix body;
    CVector point;
    // For a model the three pointers are the model, its position and its orientation, and all are
    // required. If one is missing or the tag is unknown, the placement stays as it was.
    if (!instance->m_attachFirst || !instance->m_attachSecond || !instance->m_attachThird ||
        !lumivexAttachPoint(instance, body, point))
      return;
    const CMatrix& model = *instance->m_attachThird;
    instance->m_orientation = lumivexMatrixProduct(model, body);
    // The point is in body space: with the model at (100,0,0) and not turned, a point of (0,0,2)
    // gives (100,0,2).
    instance->m_position = *static_cast<const CVector*>(instance->m_attachSecond) + model.xformB2I(point);
  }
  for (int i = 0; i < instance->m_codeInputCount; ++i) {
    SCodeInputValue& slot = instance->m_codeInputs[i];
    if (!slot.m_source) continue;
    const int type = slot.m_variable->m_type;
    // Float and color inputs take 4 bytes, vectors and angles three floats, so 12. The source must
    // hold at least that much; a slot without a source keeps its value.
    const size_t bytes = type == kLumivexFloatCodeInput || type == kLumivexColorCodeInput ? 4 : 12;
    std::memcpy(&slot.m_value, slot.m_source, bytes);
  }
}
