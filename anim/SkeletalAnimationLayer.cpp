/*
 * Adds a fixed offset to a moving pose. The base input is sampled at the requested frame, and the
 * offset is the difference between two other poses, both sampled at frame 0. Frame rate, root
 * motion and tags come from the base input alone, so the offset does not affect them. The layer
 * type must be loaded before inputs are assigned, because it sets how many the node accepts.
 */
#include "anim/SkeletalAnimationLayer.h"

#include "core/ScratchMemory.h"
#include "entity/EntityClassType.h"
#include "entity/EntityProperty.h"
#include "io/FixBytes.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationLayer, CSkeletalAnimation, 2)

CSkeletalAnimationLayer::CSkeletalAnimationLayer() : m_variable(nullptr), m_inputs(), m_layerType(0) {}

void CSkeletalAnimationLayer::initProperties(CEntityClassType& type) {
  type.add(CEntityProperty::kTypeInt, "type", "layerType", ENTITY_MEMBER_OFFSET(CSkeletalAnimationLayer, m_layerType),
           true, 4);
}

CSkeletalAnimation* CSkeletalAnimationLayer::getAnimationInput(int index) const {
  return index >= 0 && index < kInputSlots ? m_inputs[index] : nullptr;
}

void CSkeletalAnimationLayer::initAnimationInputList(int count, CSkeletalAnimation** list) {
  // Slots past the count are cleared, so a shorter list leaves no pointer from an earlier one.
  for (int i = 0; i < kInputSlots; ++i) m_inputs[i] = i < count ? list[i] : nullptr;
}

void CSkeletalAnimationLayer::initVariableInputList(int count, const SAnimationVarDef** list) {
  m_variable = count > 0 ? list[0] : nullptr;
}

bool CSkeletalAnimationLayer::loadStreamBinary(CInStream& stream, CSkeleton* skeleton, String& error) {
  if (!CSkeletalAnimation::loadStreamBinary(stream, skeleton, error)) return false;
  if (readBinary(stream, &m_layerType)) return true;
  error.printf("CSkeletalAnimationLayer::loadStreamBinary - the layer type is cut short in skeleton %s",
               skeleton->getName());
  return false;
}

void CSkeletalAnimationLayer::getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const {
  // The base pose goes straight into the caller's buffer, which the difference is later applied to
  // in place.
  poseOrIdentity(m_inputs[0], request, skeleton);
  const int bytes = skeleton->getBoneCount() * static_cast<int>(sizeof(SPoseBone));
  // Returns before anything is pushed, so there is nothing to pop.
  if (bytes <= 0) return;
  // Only type 1 measures from input 2; any other value measures from the base input's own first
  // frame.
  const CSkeletalAnimation* source = m_layerType == 1 ? m_inputs[2] : m_inputs[0];
  SPoseBone* difference = static_cast<SPoseBone*>(pushScratchMemoryFunction(bytes, __FILE__, __LINE__));
  SPoseBone* target = static_cast<SPoseBone*>(pushScratchMemoryFunction(bytes, __FILE__, __LINE__));
  // The copy keeps the caller's variables, mirror flag and bone set, so both frame-0 poses are
  // sampled under the same conditions as the base.
  SGetPoseInfo atStart = request;
  atStart.m_frame = 0.0f;
  atStart.m_pose = difference;
  poseOrIdentity(source, atStart, skeleton);
  atStart.m_pose = target;
  poseOrIdentity(m_inputs[1], atStart, skeleton);
  const CBoneSet& set = request.m_boneSet ? *request.m_boneSet : skeleton->getAllBones();
  // The buffer holds the source pose on entry and the difference on return. For a bone at 2 in the
  // source and 3 in the target, the difference is 1, and a base position of 5 ends at 6.
  computePoseDifference(difference, difference, target, set);
  applyDifferenceToPose(request.m_pose, request.m_pose, difference, 1.0f, set);
  // The two blocks have equal size, so two pops of that size release both. A return added between
  // the pushes and here would leave them on the scratch stack.
  popScratchMemoryFunction(bytes, __FILE__, __LINE__);
  popScratchMemoryFunction(bytes, __FILE__, __LINE__);
}

float CSkeletalAnimationLayer::getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  return fpsOrDefault(m_inputs[0], context, skeleton);
}

int CSkeletalAnimationLayer::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                                                 const CAnimationVarContext& context,
                                                 const CSkeleton* skeleton) const {
  *move = CVector(0.0f, 0.0f, 0.0f);
  // Move and turn start as no motion, so the results are defined even if the base input is
  // missing.
  turn->identity();
  return movementOrNone(m_inputs[0], from, to, move, turn, mirror, context, skeleton);
}

bool CSkeletalAnimationLayer::getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag,
                                                 CXForm* out, float frame, bool mirror,
                                                 const CAnimationVarContext& context,
                                                 const CSkeleton* skeleton) const {
  return tagOrNone(m_inputs[0], instance, tag, out, frame, mirror, context, skeleton);
}
