// Posing a model instance: the home pose, frames sampled through the poser, blends and
// copies over bone sets, and single bones set in parent, body or canonical body space, each
// invalidating exactly the matrices it touches.
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/DeformableModelPoser.h"
#include "anim/SkeletalAnimation.h"
#include "anim/ScratchPose.h"

#include <cstring>

namespace {

// The set an operation works on: the given one, or every bone of the skeleton.
const CBoneSet& setOrAllBones(const CBoneSet* set, const CSkeleton* skeleton) {
  return set ? *set : skeleton->getAllBones();
}

}  // namespace

// Call this just when m_matrixState is 0 or more. From a negative state, setting 0 would make the
// flags outside the range count although they were not kept up.
void CDeformableModelInstance::invalidateBoneRange(int first, int last) {
  if (last >= MAX_BONES) last = MAX_BONES - 1;
  for (int b = first < 0 ? 0 : first; b <= last; ++b) m_boneMatrixInvalid[b] = 0xFF;
  m_matrixState = 0;
  m_boundingBoxDirty = true;
}

void CDeformableModelInstance::invalidateMatrices(const CBoneSet* set) {
  if (m_matrixState < 0) return;
  // Just a set of one contiguous block is marked bone by bone; other sets make the whole set of
  // matrices stale. A null set means all bones.
  if (!set || set->getBlockCount() != 1 || set->isAllBones()) {
    m_matrixState = -1;
    m_boundingBoxDirty = true;
    return;
  }
  invalidateBoneRange(set->getBlock(0).first, set->getBlock(0).last);
}

// A bone's descendants are numbered right after it, so a branch is one range: bone 3 with last
// descendant 7 marks 3 to 7. They must go stale too because their matrices are built on this one.
void CDeformableModelInstance::invalidateBranch(int bone) {
  if (m_matrixState < 0) return;
  const CSkeleton* skeleton = getSkeletonPtr();
  const int last = skeleton->getBone(bone).m_lastDescendant;
  if (bone == 0 && last >= skeleton->getBoneCount() - 1) {
    m_matrixState = -1;
    m_boundingBoxDirty = true;
    return;
  }
  invalidateBoneRange(bone, last);
}

void CDeformableModelInstance::poseToHome(const CBoneSet* set) {
  const CSkeleton* skeleton = getSkeletonPtr();
  const CBoneSet& bones = setOrAllBones(set, skeleton);
  invalidateMatrices(&bones);
  ::poseToHome(m_pose, bones, m_model->getBoneOffsets());
}

void CDeformableModelInstance::poseToAnimation() {
  // Starting from home gives bones that no channel touches a defined pose, and the channels are
  // then applied on top in m_channelOrder.
  poseToHome(nullptr);
  for (int i = 0; i < m_channelCount; ++i) {
    const int channel = m_channelOrder[i];
    if (m_channels[channel].isActive()) m_poser->applyChannelToModel(*this, channel);
  }
}

void CDeformableModelInstance::poseToFrame(const SGetPoseInfo& request) {
  SGetPoseInfo copy = request;
  // The result goes to the instance's own pose, whatever pose the request names.
  copy.m_pose = m_pose;
  if (!copy.m_varContext) copy.m_varContext = &m_varContext;
  if (!copy.m_boneSet) copy.m_boneSet = &getSkeletonPtr()->getAllBones();
  m_poser->getModelPoseFrame(*this, copy);
  // Comes after the write, so a matrix computed during sampling cannot stay marked as valid for
  // the new pose.
  invalidateMatrices(request.m_boneSet);
}

void CDeformableModelInstance::getPoseFrameRaw(const SGetPoseInfo& request) const {
  // Called for its effect, as the result is dropped and m_model is used right after. The request
  // then goes to the model as given, without the defaults poseToFrame fills in.
  if (!m_model) getSkeletonPtr();
  m_model->getPoseFrame(request);
}

// Blends the sampled frame into the request's pose. Near t = 0 nothing is sampled, and near 1 the
// frame is written straight there without a scratch pose. No matrices are invalidated, so that is
// left to the caller.
void CDeformableModelInstance::tweenPoseToFrame(const SGetPoseInfo& request, float t) const {
  if (t < 0.001f) return;
  SGetPoseInfo copy = request;
  if (!copy.m_varContext) copy.m_varContext = &m_varContext;
  if (!copy.m_boneSet) copy.m_boneSet = &getSkeletonPtr()->getAllBones();
  if (t > 0.999f) {
    m_poser->getModelPoseFrame(*this, copy);
    return;
  }
  CScratchPose sampled(m_boneCount);
  copy.m_pose = sampled.get();
  m_poser->getModelPoseFrame(*this, copy);
  ::tweenPoses(request.m_pose, sampled.get(), t, *copy.m_boneSet);
}

void CDeformableModelInstance::tweenPoses(SPoseBone* out, const SPoseBone* in, float t, const CBoneSet* set) const {
  if (t <= 0.001f) return;
  if (t > 0.999f) {
    copyPose(out, in, set);
    return;
  }
  ::tweenPoses(out, in, t, setOrAllBones(set, getSkeletonPtr()));
}

void CDeformableModelInstance::tweenToPose(const SPoseBone* target, float t, const CBoneSet* set) {
  // Leaving early also spares the matrices, since the pose has not changed.
  if (t <= 0.001f) return;
  tweenPoses(m_pose, target, t, set);
  invalidateMatrices(set);
}

void CDeformableModelInstance::computeFrameDifference(SPoseBone* out, int animA, float frameA, int animB, float frameB,
                                                      const CBoneSet* set, bool bMirrorA, bool bMirrorB,
                                                      const CAnimationVarContext* context) const {
  const CBoneSet& bones = setOrAllBones(set, getSkeletonPtr());
  CScratchPose poseA(m_boneCount), poseB(m_boneCount);
  SGetPoseInfo request;
  request.m_boneSet = &bones;
  request.m_varContext = context;
  request.m_animation = animA;
  request.m_frame = frameA;
  request.m_mirror = bMirrorA;
  request.m_pose = poseA.get();
  m_model->getPoseFrame(request);
  // Bone set and context stay from the first sample, so both poses cover the same bones.
  request.m_animation = animB;
  request.m_frame = frameB;
  request.m_mirror = bMirrorB;
  request.m_pose = poseB.get();
  m_model->getPoseFrame(request);
  // The difference that turns B (the reference) into A.
  computePoseDifference(out, poseB.get(), poseA.get(), bones);
}

void CDeformableModelInstance::copyPose(SPoseBone* out, const SPoseBone* in, const CBoneSet* set) const {
  if (!set || set->isAllBones()) {
    std::memcpy(static_cast<void*>(out), in, m_boneCount * sizeof(SPoseBone));
    return;
  }
  for (int k = 0; k < set->getBlockCount(); ++k) {
    const CBoneSet::Block& block = set->getBlock(k);
    // A block may reach past the skeleton's last bone, so the copy stops at m_boneCount.
    for (int b = block.first; b <= block.last && b < m_boneCount; ++b) out[b] = in[b];
  }
}

void CDeformableModelInstance::setPose(const SPoseBone* in, const CBoneSet* set) {
  copyPose(m_pose, in, set);
  invalidateMatrices(set);
}

void CDeformableModelInstance::getPose(SPoseBone* out) const {
  std::memcpy(static_cast<void*>(out), m_pose, m_boneCount * sizeof(SPoseBone));
}

void CDeformableModelInstance::setOneBonePose(int bone, const SPoseBone& pose) {
  m_pose[bone] = pose;
  invalidateBranch(bone);
}

CVector CDeformableModelInstance::getBoneOrgInBodySpace(int bone) const { return getOneMatrix(bone)->extractTrans(); }

void CDeformableModelInstance::setBoneOrgInBodySpace(int bone, const CVector& position) {
  const int parent = getSkeletonPtr()->getBone(bone).m_parent;
  // The inverse of the parent's matrix brings the position into parent space; getOneMatrix first
  // refreshes the parent if it is stale. With an unrotated parent at (0, 0, 10), a wanted (0, 2,
  // 13) is stored as (0, 2, 3).
  m_pose[bone].m_position = parent < 0 ? position : position * inverse(*getOneMatrix(parent));
  invalidateBranch(bone);
}

void CDeformableModelInstance::setBoneOrientInBodySpace(int bone, const CQuat& orient) {
  const int parent = getSkeletonPtr()->getBone(bone).m_parent;
  if (parent < 0) {
    m_pose[bone].m_orient = orient;
  } else {
    // Body orientation is the bone's own times its parent's, so multiplying by the parent's
    // conjugate on the right leaves the bone's own. This needs unit quaternions.
    m_pose[bone].m_orient = orient * conjugate(calcBoneOrientInBodySpace(parent));
  }
  invalidateBranch(bone);
}

void CDeformableModelInstance::setBoneOrientInCanonicalBodySpace(int bone, const CMatrix& m) {
  CXForm wanted, axis;
  wanted.setupLocalToParent(kZeroVector, m);
  axis.setupLocalToParent(kZeroVector, getSkeletonPtr()->getBone(bone).m_axisMatrix);
  // The pose stores the bone's own orientation, so the axis matrix is taken off the canonical one
  // first.
  const CXForm rotation = inverse(axis) * wanted;
  setBoneOrientInBodySpace(bone, euler2quat_L2P(rotation.extractPBH_L2P()));
}

void CDeformableModelInstance::setBoneOrientInParentBoneSpace(int bone, const CQuat& orient) {
  // The pose already keeps orientations relative to the parent, so no conversion is needed.
  m_pose[bone].m_orient = orient;
  invalidateBranch(bone);
}
