// The part every pass-through node shares (outputs, hierarchy outputs, library instances
// and hierarchy instances): the four queries are its target's, and without a target it
// answers as a missing input does.
#pragma once

#include "anim/SkeletalAnimation.h"

class CSkeletalAnimationForward : public CSkeletalAnimation {
 public:
  void getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const override;
  float getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  int sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                          const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  bool getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag, CXForm* out, float frame,
                          bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton) const override;

 protected:
  // The node the queries go to; null when there is none.
  virtual const CSkeletalAnimation* getForwardTarget() const = 0;
};
