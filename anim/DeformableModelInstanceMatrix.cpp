// A model instance's bone matrices: the whole set brought up to date once per pose change,
// single bones recomputed along their stale chain only; tags blended from the channels'
// animations; canonical, body and world frames of bones; a bone's change since the
// previous frame.
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "render/Mini3D.h"

#include <cmath>
#include <cstring>

namespace {

// Weights this close to 0 or 1 snap to the exact value, which lets later tests such as accumulated
// == 1.0f succeed.
const float kTweenWeightEpsilon = 0.001f;

// A CMatrix as the transform whose rows are its columns, without translation.
CXForm xformOfOrientation(const CMatrix& m) {
  CXForm out;
  out.setupLocalToParent(kZeroVector, m);
  return out;
}

}  // namespace

// Copies the current matrices aside on the first call in a frame; later calls in that frame return
// at once. It has to run before m_matrices is rewritten, which is why updateMatrices and
// getOneMatrix both begin with it. Called later, it would save the new pose as the previous one.
void CDeformableModelInstance::refreshPrevMatrices() const {
  const uint32_t frame = static_cast<uint32_t>(gFrameNumber);
  if (m_prevMatricesFrame == frame) return;
  m_prevMatricesFrame = frame;
  if (m_boneCount > 0 && m_matrices && m_prevMatrices)
    std::memcpy(static_cast<void*>(m_prevMatrices), m_matrices, m_boneCount * sizeof(CXForm));
}

// m_matrixState is negative when the whole set is stale and the per-bone flags mean nothing, 0
// when the flags decide bone by bone, and 1 when the whole set is current.
void CDeformableModelInstance::updateMatrices() const {
  refreshPrevMatrices();
  if (m_matrixState >= 1) return;
  getSkeletonPtr()->computeMatricesForPose(m_matrices, m_pose);
  m_matrixState = 1;
  // The flags must be cleared here because invalidateBoneRange later drops the state to 0 and
  // marks just its own range; leftover marks outside it would force needless work.
  std::memset(m_boneMatrixInvalid, 0, m_boneCount);
}

const CXForm* CDeformableModelInstance::getOneMatrix(int bone) const {
  refreshPrevMatrices();
  if (m_matrixState >= 0 && !m_boneMatrixInvalid[bone]) return &m_matrices[bone];
  const CSkeleton* skeleton = getSkeletonPtr();
  // The flags are not kept up while the state is negative, so they are all raised before state 0
  // gives them meaning again.
  if (m_matrixState < 0) {
    std::memset(m_boneMatrixInvalid, 0xFF, m_boneCount);
    m_matrixState = 0;
  }
  CXForm* scratch = static_cast<CXForm*>(pushScratchMemoryFunction(sizeof(CXForm), __FILE__, __LINE__));
  cacheOneMatrix(bone, &skeleton->getBone(0), scratch);
  popScratchMemoryFunction(sizeof(CXForm), __FILE__, __LINE__);
  return &m_matrices[bone];
}

// Climbs to the nearest ancestor whose matrix is still valid and works back down. With bones 0, 1
// and 2 in a chain and 1 and 2 stale, asking for 2 first builds 1 from 0, then 2 from 1.
void CDeformableModelInstance::cacheOneMatrix(int bone, const SSkeletonBone* bones, CXForm* scratch) const {
  const int parent = bones[bone].m_parent;
  if (parent >= 0 && m_boneMatrixInvalid[parent]) cacheOneMatrix(parent, bones, scratch);
  // Must follow the recursion: the ancestors share this one scratch transform and are finished
  // with it by now.
  m_pose[bone].computeBoneToParentMatrix(scratch);
  if (parent < 0)
    m_matrices[bone] = *scratch;
  else
    matrixConcatenate(&m_matrices[bone], *scratch, m_matrices[parent]);
  m_boneMatrixInvalid[bone] = 0;
}

// Works from the given pose alone and neither reads nor fills the cached matrices, so each call
// walks the whole chain up to the root.
CXForm CDeformableModelInstance::computeMatrixHelper(const CSkeleton* skeleton, const SPoseBone* pose, int bone) {
  CXForm local;
  pose[bone].computeBoneToParentMatrix(&local);
  const int parent = skeleton->getBone(bone).m_parent;
  if (parent < 0) return local;
  CXForm out;
  matrixConcatenate(&out, local, computeMatrixHelper(skeleton, pose, parent));
  return out;
}

// The left factor applies first: bone to parent, then parent to body.
void CDeformableModelInstance::matrixConcatenate(CXForm* out, const CXForm& a, const CXForm& b) { *out = a * b; }

void CDeformableModelInstance::getBoneCanonicalToBodyMatrix(int bone, CXForm* out) const {
  const CXForm& body = *getOneMatrix(bone);
  const CXForm canonical = boneCanonicalToBody(getSkeletonPtr()->getBone(bone).m_axisMatrix, body);
  // The fourth column of each row stays as it was.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) out->m[i][j] = canonical.m[i][j];
}

CXForm CDeformableModelInstance::getCanonicalToWorldTransform(int bone, const CVector& position,
                                                              const CMatrix& orientation) const {
  CXForm canonical;
  // getBoneCanonicalToBodyMatrix writes three columns per row, so the fourth has to be set
  // beforehand.
  canonical.identity();
  getBoneCanonicalToBodyMatrix(bone, &canonical);
  CXForm bodyToWorld;
  bodyToWorld.setupLocalToParent(position, orientation);
  return canonical * bodyToWorld;
}

void CDeformableModelInstance::poseCanonicalBoneInWorldSpace(int bone, const CVector& worldPosition,
                                                             const CMatrix& worldOrientation,
                                                             const CVector& actorPosition,
                                                             const CMatrix& actorOrientation) {
  const CVector body = actorOrientation.xformI2B(worldPosition - actorPosition);
  // Copying the actor's matrix element by element gives the transpose of what xformOfOrientation
  // builds, and for a pure rotation the transpose is the inverse.
  CXForm worldToBody;
  worldToBody.identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) worldToBody.m[i][j] = actorOrientation.m[i][j];
  const CXForm axis = xformOfOrientation(getSkeletonPtr()->getBone(bone).m_axisMatrix);
  // Read left to right: take off the bone's axis matrix, turn into the world, then turn back into
  // the actor's body space.
  const CXForm rotation = inverse(axis) * xformOfOrientation(worldOrientation) * worldToBody;
  setBoneOrgInBodySpace(bone, body);
  setBoneOrientInBodySpace(bone, xform2quat(rotation));
}

void CDeformableModelInstance::getBoneDelta(int bone, CVector* positionChange, CEulerAngles* angleChange) const {
  if (positionChange) *positionChange = m_matrices[bone].extractTrans() - m_prevMatrices[bone].extractTrans();
  if (!angleChange) return;
  getOneMatrix(bone);
  const CXForm toBone = inverse(xformOfOrientation(getSkeletonPtr()->getBone(bone).m_axisMatrix));
  const CEulerAngles now = (m_matrices[bone] * toBone).extractPBH_L2P();
  // Wrapping the differences keeps a turn across the half circle small: from 3.1 to -3.1 radians
  // is -6.2, which becomes about 0.083.
  const CEulerAngles before = (m_prevMatrices[bone] * toBone).extractPBH_L2P();
  *angleChange = CEulerAngles(wrapPi(now.pitch - before.pitch), wrapPi(now.heading - before.heading),
                              wrapPi(now.bank - before.bank));
}

// Multiplies pose orientations from the bone up to the root, so it needs no valid matrices. The
// bone stands on the left and its ancestors follow on the right, the order
// setBoneOrientInBodySpace relies on to undo the parent.
CQuat CDeformableModelInstance::calcBoneOrientInBodySpace(int bone) const {
  const CSkeleton* skeleton = getSkeletonPtr();
  CQuat orient = m_pose[bone].m_orient;
  for (int parent = skeleton->getBone(bone).m_parent; parent >= 0; parent = skeleton->getBone(parent).m_parent)
    orient = orient * m_pose[parent].m_orient;
  return orient;
}

// Easing takes the squared sine of a quarter turn, flat at both ends: 0.25 becomes about 0.146,
// while 0.5 stays 0.5.
float CDeformableModelInstance::tweenInterpFunctionOverride(const float& t, const int32_t& flags) {
  float shaped = t;
  if (flags & kAnimFlagEaseTween) {
    const float s = std::sin(t * 1.5707964f);
    shaped = s * s;
  }
  if (shaped < kTweenWeightEpsilon) return 0.0f;
  if (shaped > 1.0f - kTweenWeightEpsilon) return 1.0f;
  return shaped;
}

// Blends the tag between the channel's animation, with share 1 - b, and its tween source, with
// share b. At b = 0.3 the weight is 1 if both have the tag, 0.7 if just the current one does and
// 0.3 if just the source does. False means nothing contributed.
bool CDeformableModelInstance::getTagToBodyMatrixForChannel(int channel, const char* tag, CXForm* out,
                                                            float& weight) const {
  const CSkeleton* skeleton = getSkeletonPtr();
  const CBlendChannel& ch = m_channels[channel];
  weight = 0.0f;
  const float b = tweenInterpFunctionOverride(ch.m_tweenBlend, static_cast<int32_t>(ch.m_flags));
  const int animations = skeleton->getAnimationCount();
  if (ch.m_animation >= 0 && ch.m_animation < animations &&
      skeleton->getAnimation(ch.m_animation)
          ->getTagToBodyMatrix(this, tag, out, ch.m_frame, ch.m_mirror, ch.m_varContext, skeleton)) {
    weight = 1.0f - b;
    if (weight > 1.0f - kTweenWeightEpsilon) {
      weight = 1.0f;
      return true;
    }
  }
  if (b > 0.0f && ch.m_prevAnimation >= 0 && ch.m_prevAnimation < animations) {
    CXForm source;
    if (skeleton->getAnimation(ch.m_prevAnimation)
            ->getTagToBodyMatrix(this, tag, &source, ch.m_prevFrame, ch.m_prevMirror, ch.m_varContext, skeleton)) {
      *out = weight > 0.0f ? xformTween(*out, source, b) : source;
      weight += b;
    }
  }
  return weight > 0.0f;
}

// Channel -1 blends the active channels in index order. Weights 0.4 and 0.3 put the result 0.3 of
// the way from the first frame to the second and add up to 0.7; the model's own tag record
// supplies the missing 0.3, and the reported weight becomes 1.
bool CDeformableModelInstance::getTagToBodyMatrix(const char* tag, CXForm* out, float* weight, int32_t channel) const {
  float accumulated = 0.0f;
  if (channel == -1) {
    for (int i = 0; i < kMaxChannels; ++i) {
      if (!m_channels[i].isActive()) continue;
      CXForm frame;
      float w = 0.0f;
      if (!getTagToBodyMatrixForChannel(i, tag, &frame, w)) continue;
      *out = accumulated > 0.0f ? xformTween(*out, frame, w) : frame;
      accumulated += w;
    }
  } else if (channel >= 0 && channel < kMaxChannels) {
    getTagToBodyMatrixForChannel(channel, tag, out, accumulated);
  }
  accumulated = limit(accumulated, 0.0f, 1.0f);
  if (weight) *weight = accumulated;
  if (accumulated == 1.0f) return true;
  const int index = m_model ? m_model->findTagByName(tag) : -1;
  // Without a record in the model there is nothing to fill up with, so the caller gets the
  // channels' partial result and its weight below 1.
  if (index < 0) return accumulated > 0.0f;
  const SDeformableModelTag& record = m_model->getTag(index);
  // A record without a bone is already in body space.
  const CXForm still = record.m_bone >= 0 ? record.m_tagToBone * *getOneMatrix(record.m_bone) : record.m_tagToBone;
  *out = accumulated > 0.0f ? xformTween(still, *out, accumulated) : still;
  if (weight) *weight = 1.0f;
  return true;
}

// On failure the position is left untouched.
bool CDeformableModelInstance::getTagToBodyPos(const char* tag, CVector* out, float* weight, int32_t channel) const {
  CXForm frame;
  if (!getTagToBodyMatrix(tag, &frame, weight, channel)) return false;
  *out = frame.extractTrans();
  return true;
}

// Samples one animation directly, with no channels, tweens or fallback to the model's tag record.
bool CDeformableModelInstance::getTagToBodyMatrixForAnimation(const char* tag, CXForm* out, int32_t animation,
                                                              float frame, bool bMirror,
                                                              const CAnimationVarContext* context) const {
  const CSkeleton* skeleton = getSkeletonPtr();
  if (animation < 0 || animation >= skeleton->getAnimationCount()) return false;
  const CAnimationVarContext none;
  return skeleton->getAnimation(animation)
      ->getTagToBodyMatrix(this, tag, out, frame, bMirror, context ? *context : none, skeleton);
}
