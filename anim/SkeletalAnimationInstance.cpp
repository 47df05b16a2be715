#include "anim/SkeletalAnimationInstance.h"

#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalAnimationLibraryOutput.h"
#include "entity/EntityClassType.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationInstance, CSkeletalAnimation, 1)

void CSkeletalAnimationInstance::getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const {
  poseOrIdentity(m_reference, request, skeleton);
}

float CSkeletalAnimationInstance::getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  return fpsOrDefault(m_reference, context, skeleton);
}

int CSkeletalAnimationInstance::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                                                    const CAnimationVarContext& context,
                                                    const CSkeleton* skeleton) const {
  return movementOrNone(m_reference, from, to, move, turn, mirror, context, skeleton);
}

bool CSkeletalAnimationInstance::getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag,
                                                    CXForm* out, float frame, bool mirror,
                                                    const CAnimationVarContext& context,
                                                    const CSkeleton* skeleton) const {
  return tagOrNone(m_reference, instance, tag, out, frame, mirror, context, skeleton);
}

bool CSkeletalAnimationInstance::cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages) {
  if (!m_reference) {
    error.printf("Library tree %s is not in skeleton %s", static_cast<const char*>(m_name), skeleton->getName());
    return true;
  }
  CSkeletalAnimationHierarchyOutput* library = m_reference->getLibrary();
  if (library && library->cacheAnimations(skeleton, error, messages)) return true;
  m_frameCount = m_reference->getFrameCount();
  return false;
}

void CSkeletalAnimationInstance::getStats(SAnimationStats* stats) const {
  if (m_reference && m_reference->getLibrary()) m_reference->getLibrary()->getStats(stats);
}
