#include "anim/SkeletalAnimationHierarchyInstance.h"

#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "entity/EntityClassType.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationHierarchyInstance, CSkeletalAnimation, 1)

void CSkeletalAnimationHierarchyInstance::setHierarchy(CSkeletalAnimationHierarchyOutput* hierarchy) {
  m_name.empty();
  m_reference = hierarchy;
  if (hierarchy) m_name = hierarchy->getName();
}

void CSkeletalAnimationHierarchyInstance::setManualCacheFlag(bool bOn) {
  if (!m_reference) return;
  for (int i = 0; i < m_reference->getNodeCount(); ++i) {
    CSkeletalAnimation* node = m_reference->getNode(i);
    if (node->getName()[0] != 0) node->setManualCacheFlag(bOn);
  }
}

void CSkeletalAnimationHierarchyInstance::getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const {
  poseOrIdentity(m_reference, request, skeleton);
}

float CSkeletalAnimationHierarchyInstance::getFPS(const CAnimationVarContext& context,
                                                  const CSkeleton* skeleton) const {
  return fpsOrDefault(m_reference, context, skeleton);
}

int CSkeletalAnimationHierarchyInstance::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn,
                                                             bool mirror, const CAnimationVarContext& context,
                                                             const CSkeleton* skeleton) const {
  return movementOrNone(m_reference, from, to, move, turn, mirror, context, skeleton);
}

bool CSkeletalAnimationHierarchyInstance::getTagToBodyMatrix(const CDeformableModelInstance* instance,
                                                             const char* tag, CXForm* out, float frame, bool mirror,
                                                             const CAnimationVarContext& context,
                                                             const CSkeleton* skeleton) const {
  return tagOrNone(m_reference, instance, tag, out, frame, mirror, context, skeleton);
}
