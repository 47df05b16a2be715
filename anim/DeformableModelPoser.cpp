#include "anim/DeformableModelPoser.h"

#include "anim/BlendChannel.h"
#include "anim/DeformableModelInstance.h"
#include "core/ScratchMemory.h"

IDeformableModelPoser theDefaultDeformableModelPoser;
IDeformableModelPoser* const gDefaultDeformableModelPoser = &theDefaultDeformableModelPoser;

void IDeformableModelPoser::getModelPoseFrame(const CDeformableModelInstance& instance, const SGetPoseInfo& request) {
  instance.getPoseFrameRaw(request);
}

float IDeformableModelPoser::getModelChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose,
                                                 int channel) {
  return 0.0f;
}

void IDeformableModelPoser::applyChannelToModel(CDeformableModelInstance& instance, int channel) {
  const int bytes = instance.getBoneCount() * static_cast<int>(sizeof(SPoseBone));
  SPoseBone* pose = static_cast<SPoseBone*>(pushScratchMemoryFunction(bytes, __FILE__, __LINE__));
  const float weight = getModelChannelPose(instance, pose, channel);
  const CBlendChannel& blend = instance.getChannel(channel);
  const CBoneSet* bones = &blend.m_bones;
  if (blend.m_type == CHANNEL_ADDITIVE) {
    if (weight > 0.001f || weight < -0.001f) {
      applyDifferenceToPose(instance.getPoseArray(), instance.getPoseArray(), pose, weight, blend.m_bones);
      instance.invalidateMatrices(bones);
    }
  } else if (weight > 0.001f) {
    if (weight > 0.999f)
      instance.copyPose(instance.getPoseArray(), pose, bones);
    else
      tweenPoses(instance.getPoseArray(), pose, weight, blend.m_bones);
    instance.invalidateMatrices(bones);
  }
  popScratchMemoryFunction(bytes, __FILE__, __LINE__);
}
