/*
 * Poses its input at a frame chosen by a variable, whatever frame the caller asks for. The frame
 * rate and tags are the input's, and no root motion is reported. Without an input the pose is
 * identity.
 */
#include "anim/SkeletalAnimationSingleFrame.h"

#include "anim/AnimationVarContext.h"
#include "entity/EntityClassType.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationSingleFrame, CSkeletalAnimation, 1)

void CSkeletalAnimationSingleFrame::initAnimationInputList(int count, CSkeletalAnimation** list) {
  m_inputCount = count > 0 ? 1 : 0;
  m_input = count > 0 ? list[0] : nullptr;
}

void CSkeletalAnimationSingleFrame::initVariableInputList(int count, const SAnimationVarDef** list) {
  m_variable = count > 0 ? list[0] : nullptr;
}

void CSkeletalAnimationSingleFrame::getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const {
  if (!m_input) {
    writeIdentityPose(request, skeleton);
    return;
  }
  // Without a variable v stays 0, which selects the first frame.
  float v = 0.0f;
  if (m_variable) {
    // Stands in when the request carries no context, so the variable still yields a value.
    const CAnimationVarContext defaults;
    v = (request.m_varContext ? *request.m_varContext : defaults).getNormalizedValue(m_variable);
  }
  SGetPoseInfo frameRequest = request;
  // Scales the value to the input's frame range: with 31 frames, 0.5 gives frame 15 and 1 gives
  // the last, 30. The result may fall between frames, and the caller's request is untouched
  // because the frame is set on a copy.
  frameRequest.m_frame = v * static_cast<float>(m_input->getFrameCount() - 1);
  m_input->getPose(frameRequest, skeleton);
}

float CSkeletalAnimationSingleFrame::getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  return fpsOrDefault(m_input, context, skeleton);
}

int CSkeletalAnimationSingleFrame::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                                                       const CAnimationVarContext& context,
                                                       const CSkeleton* skeleton) const {
  return 0;
}

bool CSkeletalAnimationSingleFrame::getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag,
                                                       CXForm* out, float frame, bool mirror,
                                                       const CAnimationVarContext& context,
                                                       const CSkeleton* skeleton) const {
  return tagOrNone(m_input, instance, tag, out, frame, mirror, context, skeleton);
}
