#include "anim/SkeletalAnimationOutput.h"

#include "entity/EntityClassType.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationOutput, CSkeletalAnimation, 1)

void CSkeletalAnimationOutput::getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const {
  poseOrIdentity(m_input, request, skeleton);
}

float CSkeletalAnimationOutput::getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  return fpsOrDefault(m_input, context, skeleton);
}

int CSkeletalAnimationOutput::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                                                  const CAnimationVarContext& context,
                                                  const CSkeleton* skeleton) const {
  return movementOrNone(m_input, from, to, move, turn, mirror, context, skeleton);
}

bool CSkeletalAnimationOutput::getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag,
                                                  CXForm* out, float frame, bool mirror,
                                                  const CAnimationVarContext& context,
                                                  const CSkeleton* skeleton) const {
  return tagOrNone(m_input, instance, tag, out, frame, mirror, context, skeleton);
}

void CSkeletalAnimationOutput::initAnimationInputList(int count, CSkeletalAnimation** list) {
  m_inputCount = count > 0 ? 1 : 0;
  m_input = count > 0 ? list[0] : nullptr;
}
