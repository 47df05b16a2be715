/*
 * Turns each blend channel of a model instance into a pose and a weight, and applies that to the
 * instance's own pose. applyChannelToModel builds the channel's pose in scratch memory through
 * getModelChannelPose, which eases the tween and picks the routine for the channel's type.
 * Throughout, t is the share still held by what the channel is tweening from: 0 is the current
 * animation alone, 1 the source alone. The source is a frozen pose if the channel has one, else
 * its previous animation. A returned weight of 0 means that the pose may hold nothing and must not
 * be read.
 */
#include "anim/DeformableModelPoser.h"

#include "anim/BlendChannel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimation.h"
#include "anim/ScratchPose.h"

IDeformableModelPoser theDefaultDeformableModelPoser;
IDeformableModelPoser* const gDefaultDeformableModelPoser = &theDefaultDeformableModelPoser;

// The hook for ordinary channels: blendChannelPose asks for its frames here, so a derived poser
// can change them. Additive and look channels do not pass through it.
void IDeformableModelPoser::getModelPoseFrame(const CDeformableModelInstance& instance, const SGetPoseInfo& request) {
  instance.getPoseFrameRaw(request);
}

namespace {

// Weights within 0.001 of 0 or 1 count as 0 or 1.
float snapChannelWeight(float weight) {
  if (weight < 0.001f) return 0.0f;
  if (weight > 0.999f) return 1.0f;
  return weight;
}

// The request for the channel's current animation into pose.
SGetPoseInfo channelRequest(const CBlendChannel& channel, SPoseBone* pose, int c) {
  // The request points into the channel for its bone set and variables, so it must not outlive the
  // channel.
  SGetPoseInfo request;
  request.m_animation = channel.m_animation;
  request.m_frame = channel.m_frame;
  request.m_mirror = channel.m_mirror;
  request.m_boneSet = &channel.m_bones;
  request.m_pose = pose;
  request.m_channel = c;
  request.m_varContext = &channel.m_varContext;
  return request;
}

// The frozen tween source over the pose: blended in by blend when the pose already holds
// something of weight, else copied. The weight with the source's share added.
float addFrozenPose(const CDeformableModelInstance& instance, const CBlendChannel& channel, SPoseBone* pose,
                    float weight, float blend, float t) {
  // A weight of 0 means nothing has been written to the pose yet, and blending would mix in
  // whatever the scratch memory held.
  if (weight > 0.0f)
    instance.tweenPoses(pose, channel.m_tweenPose, blend, &channel.m_bones);
  else
    instance.copyPose(pose, channel.m_tweenPose, &channel.m_bones);
  return weight + channel.m_prevWeight * t;
}

}  // namespace

// The weights of both sides are mixed by t: with weight 1, previous weight 0.5 and t 0.25 the
// result is 0.75 + 0.125 = 0.875.
float IDeformableModelPoser::blendChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose, int c,
                                              float t) {
  const CBlendChannel& channel = instance.getChannel(c);
  SGetPoseInfo request = channelRequest(channel, pose, c);
  float weight = 0.0f;
  if (channel.m_animation > 0) {
    getModelPoseFrame(instance, request);
    weight = channel.m_weight * (1.0f - t);
  }
  if (t > 0.001f) {
    if (channel.m_tweenPose) {
      weight = addFrozenPose(instance, channel, pose, weight, t, t);
    } else if (channel.m_prevAnimation > 0) {
      // The same request serves again for the source: pose, bone set and channel stay, and only
      // what differs between the two animations is replaced.
      request.m_animation = channel.m_prevAnimation;
      request.m_frame = channel.m_prevFrame;
      request.m_mirror = channel.m_prevMirror;
      request.m_varContext = &channel.m_prevVarContext;
      // At t = 1 the current side weighs 0, so the source frame overwrites the pose instead of
      // being blended into it.
      if (weight > 0.0f)
        instance.tweenPoseToFrame(request, t);
      else
        getModelPoseFrame(instance, request);
      weight += channel.m_prevWeight * t;
    }
  }
  return snapChannelWeight(weight);
}

// Like blendChannelPose, but the pose holds differences from a reference frame, to be added to the
// instance's pose.
float IDeformableModelPoser::additiveChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose, int c,
                                                 float t) {
  const CBlendChannel& channel = instance.getChannel(c);
  float weight = 0.0f;
  if (channel.m_animation > 0) {
    // A negative reference means the animation is its own: the difference is taken from its frame
    // m_diffRefFrame.
    const int reference = channel.m_diffRefAnimation < 0 ? channel.m_animation : channel.m_diffRefAnimation;
    instance.computeFrameDifference(pose, channel.m_animation, channel.m_frame, reference, channel.m_diffRefFrame,
                                    &channel.m_bones, channel.m_mirror, channel.m_mirror, &channel.m_varContext);
    weight = channel.m_weight * (1.0f - t);
  }
  if (t > 0.001f) {
    if (channel.m_tweenPose) {
      weight = addFrozenPose(instance, channel, pose, weight, t, t);
    } else if (channel.m_prevAnimation > 0) {
      const int reference =
          channel.m_prevDiffRefAnimation < 0 ? channel.m_prevAnimation : channel.m_prevDiffRefAnimation;
      if (weight > 0.0f) {
        // The current difference already occupies pose, so the previous one needs a buffer of its
        // own before the two can be blended.
        CScratchPose previous(instance.getBoneCount());
        instance.computeFrameDifference(previous.get(), channel.m_prevAnimation, channel.m_prevFrame, reference,
                                        channel.m_prevDiffRefFrame, &channel.m_bones, channel.m_prevMirror,
                                        channel.m_prevMirror, &channel.m_prevVarContext);
        instance.tweenPoses(pose, previous.get(), t, &channel.m_bones);
      } else {
        instance.computeFrameDifference(pose, channel.m_prevAnimation, channel.m_prevFrame, reference,
                                        channel.m_prevDiffRefFrame, &channel.m_bones, channel.m_prevMirror,
                                        channel.m_prevMirror, &channel.m_prevVarContext);
      }
      weight += channel.m_prevWeight * t;
    }
  }
  // Just the low end is snapped: a difference may be added at more than full strength, so 1.5
  // comes back as 1.5.
  return weight < 0.001f ? 0.0f : weight;
}

// A look has no frames of its own: it starts from the instance's present pose and turns that
// toward the target.
float IDeformableModelPoser::lookChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose, int c,
                                             float t) {
  const CBlendChannel& channel = instance.getChannel(c);
  const bool bHead = channel.m_type == CHANNEL_HEAD_LOOK;
  instance.getPose(pose);
  // While this flag is set the pose goes back without a look, at full weight.
  if (generatingPrevTweenPose) return 1.0f;
  CScratchPose source(instance.getBoneCount());
  const bool bSourceLook = channel.m_tweenBlend > 0.001f && !channel.m_tweenPose && channel.m_prevAnimation > 0 &&
                           channel.m_animation > 0;
  // Must come before applyLook changes pose, so that the previous look also starts from the
  // unturned pose.
  if (bSourceLook) instance.copyPose(source.get(), pose, nullptr);
  float weight = 0.0f;
  if (channel.m_animation > 0 && t < 1.0f) {
    applyLook(instance, bHead, pose, &channel.m_varContext);
    weight = channel.m_weight * (1.0f - t);
  }
  if (t > 0.001f) {
    // The head blends by t alone, the eyes by the previous weight too: with t 0.4 and previous
    // weight 0.5 that is 0.4 against 0.2.
    const float blend = bHead ? t : channel.m_prevWeight * t;
    if (channel.m_tweenPose) {
      weight = addFrozenPose(instance, channel, pose, weight, blend, t);
    } else if (channel.m_prevAnimation > 0) {
      if (weight > 0.0f && bSourceLook) {
        applyLook(instance, bHead, source.get(), &channel.m_prevVarContext);
        instance.tweenPoses(pose, source.get(), blend, &channel.m_bones);
      } else {
        applyLook(instance, bHead, pose, &channel.m_prevVarContext);
      }
      weight += channel.m_prevWeight * t;
    }
  }
  return snapChannelWeight(weight);
}

void IDeformableModelPoser::applyLook(const CDeformableModelInstance& instance, bool bHead, SPoseBone* pose,
                                      const CAnimationVarContext* context) {
  if (bHead)
    instance.applyHeadLookAt(pose, context);
  else
    instance.applyEyeLookAt(pose, context);
}

float IDeformableModelPoser::getModelChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose,
                                                 int channel) {
  const CBlendChannel& blend = instance.getChannel(channel);
  // The pose is left untouched here, which the weight of 0 tells the caller.
  if (!blend.isActive()) return 0.0f;
  const int32_t flags = static_cast<int32_t>(blend.m_flags);
  const float t = CDeformableModelInstance::tweenInterpFunctionOverride(blend.m_tweenBlend, flags);
  switch (blend.m_type) {
    case CHANNEL_ADDITIVE:
      return additiveChannelPose(instance, pose, channel, t);
    case CHANNEL_HEAD_LOOK:
    case CHANNEL_EYE_LOOK:
      return lookChannelPose(instance, pose, channel, t);
    case CHANNEL_EXTERNAL_POSE:
      if (!instance.m_externalPose) return 0.0f;  // nothing given to apply
      instance.copyPose(pose, instance.m_externalPose, &blend.m_bones);
      // With a current animation the external pose fades in, otherwise out: for weight 0.8 and t
      // 0.25 that gives 0.6 or 0.2.
      return blend.m_animation > 0 ? blend.m_weight * (1.0f - t) : blend.m_weight * t;
    default:
      return blendChannelPose(instance, pose, channel, t);
  }
}

void IDeformableModelPoser::applyChannelToModel(CDeformableModelInstance& instance, int channel) {
  // Built aside because look channels read the instance's pose while making theirs, and because
  // the weight is known only afterwards.
  CScratchPose scratch(instance.getBoneCount());
  SPoseBone* pose = scratch.get();
  const float weight = getModelChannelPose(instance, pose, channel);
  const CBlendChannel& blend = instance.getChannel(channel);
  const CBoneSet* bones = &blend.m_bones;
  if (blend.m_type == CHANNEL_ADDITIVE) {
    if (weight > 0.001f || weight < -0.001f) {
      applyDifferenceToPose(instance.getPoseArray(), instance.getPoseArray(), pose, weight, blend.m_bones);
      // The matrices follow from the pose, so those of the changed bones must be rebuilt. A
      // channel too weak to change anything skips this.
      instance.invalidateMatrices(bones);
    }
  } else if (weight > 0.001f) {
    if (weight > 0.999f)
      instance.copyPose(instance.getPoseArray(), pose, bones);
    else
      tweenPoses(instance.getPoseArray(), pose, weight, blend.m_bones);
    instance.invalidateMatrices(bones);
  }
}
