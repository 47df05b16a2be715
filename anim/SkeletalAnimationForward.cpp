/*
 * Passes pose, frame rate, root motion and tag queries on to the node that getForwardTarget()
 * returns. The work is done by shared helper functions, which receive the target along with the
 * caller's arguments.
 */
#include "anim/SkeletalAnimationForward.h"

// The target is fetched anew for each query, here and in the methods below, so this code keeps no
// pointer that could go stale.
void CSkeletalAnimationForward::getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const {
  poseOrIdentity(getForwardTarget(), request, skeleton);
}

float CSkeletalAnimationForward::getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  return fpsOrDefault(getForwardTarget(), context, skeleton);
}

int CSkeletalAnimationForward::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                                                   const CAnimationVarContext& context,
                                                   const CSkeleton* skeleton) const {
  // Times and the mirror flag go through unchanged: no rescaling to the target's length happens
  // here.
  return movementOrNone(getForwardTarget(), from, to, move, turn, mirror, context, skeleton);
}

bool CSkeletalAnimationForward::getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag,
                                                   CXForm* out, float frame, bool mirror,
                                                   const CAnimationVarContext& context,
                                                   const CSkeleton* skeleton) const {
  return tagOrNone(getForwardTarget(), instance, tag, out, frame, mirror, context, skeleton);
}
