// The hook through which a model instance poses its blend channels and tells its owner
// about animation events and changes. An actor derives its own poser; instances without
// one use gDefaultDeformableModelPoser, which overrides nothing.
#pragma once

class CAnimInfo;
class CAnimationVarContext;
class CDeformableModelInstance;
struct SAnimationEvent;
struct SGetPoseInfo;
struct SPoseBone;

class IDeformableModelPoser {
 public:
  IDeformableModelPoser() {}
  virtual ~IDeformableModelPoser() {}

  // Poses the request through the instance's model: the skeleton's tree, then the model's
  // bone origins for the request's bones.
  virtual void getModelPoseFrame(const CDeformableModelInstance& instance, const SGetPoseInfo& request);
  // Blends, copies or adds the channel's pose into the instance's pose by the channel's
  // weight, and invalidates the matrices of the channel's bones.
  virtual void applyChannelToModel(CDeformableModelInstance& instance, int channel);
  // The channel's pose into pose (a pose of every bone); the weight to apply it with.
  virtual float getModelChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose, int channel);
  virtual void animationEventHandler(const SAnimationEvent* event) {}
  virtual void onAnimationChanging(CAnimInfo& request) {}
  virtual void onAnimationChanged(int channel) {}

 protected:
  // The channel kinds' poses under the eased tween weight t; the weight to apply them with.
  float blendChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose, int channel, float t);
  float additiveChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose, int channel, float t);
  float lookChannelPose(const CDeformableModelInstance& instance, SPoseBone* pose, int channel, float t);
  static void applyLook(const CDeformableModelInstance& instance, bool bHead, SPoseBone* pose,
                        const CAnimationVarContext* context);
};

extern IDeformableModelPoser theDefaultDeformableModelPoser;
extern IDeformableModelPoser* const gDefaultDeformableModelPoser;
