// Look-at on a pose: the neck takes half the turn toward the head's look point within a
// cone of its parent's forward axis and the head the rest within a cone of the neck's; the
// eyes aim straight at theirs, held to the range the "eye_moves" animation shows, with the
// lids following the left eye. A head standing on the spine (no neck) takes the whole turn.
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/DeformableModelPoser.h"
#include "anim/LookatController.h"
#include "anim/SkeletalAnimation.h"
#include "anim/ScratchPose.h"
#include "core/math/MathUtil.h"

#include <cmath>

namespace {

const float kLookConeAngle = 0.5235988f;  // 30 degrees
const char* const kEyeLidBoneNames[4] = {"bone_L_eye_lolid", "bone_R_eye_lolid", "bone_L_eye_uplid",
                                         "bone_R_eye_uplid"};

CQuat conjugateOf(const CQuat& q) { return CQuat(q.w, -q.x, -q.y, -q.z); }

CXForm boneToParentOf(const SPoseBone& bone) {
  CXForm local;
  bone.computeBoneToParentMatrix(&local);
  return local;
}

// A body direction in the frame's own axes (the inverse of its rotation, scale aside).
CVector intoAxes(const CXForm& frame, const CVector& d) {
  return CVector(d.x * frame.m[0][0] + d.y * frame.m[0][1] + d.z * frame.m[0][2],
                 d.x * frame.m[1][0] + d.y * frame.m[1][1] + d.z * frame.m[1][2],
                 d.x * frame.m[2][0] + d.y * frame.m[2][1] + d.z * frame.m[2][2]);
}

// The body orientation of a bone from the pose itself.
CQuat poseOrientInBody(const CSkeleton* skeleton, const SPoseBone* pose, int bone) {
  CQuat orient = pose[bone].m_orient;
  for (int parent = skeleton->getBone(bone).m_parent; parent >= 0; parent = skeleton->getBone(parent).m_parent)
    orient = orient * pose[parent].m_orient;
  return orient;
}

// The look point the three variables name under the context.
CVector lookPoint(SAnimationVarDef* const vars[3], const CAnimationVarContext* context) {
  return CVector(context->getValue(vars[0])->m_value, context->getValue(vars[1])->m_value,
                 context->getValue(vars[2])->m_value);
}

// Turns the bone of the pose (whose parent's body orientation is parentOrient) so that its
// +Z axis, now cur in body space, turns by the fraction of the way to dir.
void turnBoneToward(SPoseBone& bone, const CQuat& parentOrient, const CVector& cur, CVector dir, float fraction) {
  dir.normalize();
  CQuat q = quatRotVectorIntoVector(cur, dir);
  if (fraction != 1.0f) {
    float angle = 0.0f;
    CVector axis(0.0f, 0.0f, 0.0f);
    q.extractAngleAndAxis(&angle, &axis);
    q = quatRotAxis(angle * fraction, axis);
  }
  bone.m_orient = bone.m_orient * parentOrient * q * conjugateOf(parentOrient);
}

}  // namespace

CVector constrainLookVector(float maxAngle, CVector v, CXForm*) {
  float d = v.z;
  if (d < 0.1f) {
    d = 0.1f;
    v.z = 0.1f;
  }
  const CVector axial(0.0f, 0.0f, d);
  CVector lateral = v - axial;
  const float radius = std::tan(maxAngle) * d;
  if (lateral.length() > radius) lateral.setLength(radius);
  return lateral + axial;
}

void CDeformableModelInstance::applyHeadLookAt(SPoseBone* pose, const CAnimationVarContext* context) const {
  const CSkeleton* skeleton = m_skeleton;
  if (!skeleton || !m_headLookVars[0] || !m_headLookVars[1] || !m_headLookVars[2]) return;
  const int head = skeleton->getHeadBone();
  if (head < 0) return;
  const int neck = skeleton->getBone(head).m_parent;
  if (neck < 0) return;
  const int base = skeleton->getBone(neck).m_parent;
  if (base < 0) return;
  const CVector target = lookPoint(m_headLookVars, context);
  const CVector forward(0.0f, 0.0f, 1.0f);
  const CXForm baseFrame = computeMatrixHelper(skeleton, pose, base);
  CXForm neckFrame;
  matrixConcatenate(&neckFrame, boneToParentOf(pose[neck]), baseFrame);
  CVector v;
  // Turning a spine that carries the head toward the look point would turn the arms and what
  // they hold with it: there the head takes the whole turn.
  if (skeleton->headHasNeck()) {
    const CVector neckAt = neckFrame.extractTrans();
    v = constrainLookVector(kLookConeAngle, intoAxes(baseFrame, target - neckAt), nullptr);
    turnBoneToward(pose[neck], poseOrientInBody(skeleton, pose, base), neckFrame.rotate(forward),
                   baseFrame.rotate(v), 0.5f);
    matrixConcatenate(&neckFrame, boneToParentOf(pose[neck]), baseFrame);
  }
  CXForm headFrame;
  matrixConcatenate(&headFrame, boneToParentOf(pose[head]), neckFrame);
  const CVector headAt = headFrame.extractTrans();
  v = constrainLookVector(kLookConeAngle, intoAxes(neckFrame, target - headAt), nullptr);
  turnBoneToward(pose[head], poseOrientInBody(skeleton, pose, neck), headFrame.rotate(forward),
                 neckFrame.rotate(v), 1.0f);
}

void CDeformableModelInstance::applyEyeLookAt(SPoseBone* pose, const CAnimationVarContext* context) const {
  const CSkeleton* skeleton = m_skeleton;
  if (!skeleton || !m_eyeLookVars[0] || !m_eyeLookVars[1] || !m_eyeLookVars[2]) return;
  const int head = skeleton->getHeadBone();
  const int eyes[2] = {skeleton->getLeftEyeBone(), skeleton->getRightEyeBone()};
  if (head < 0 || skeleton->getBone(head).m_parent < 0 || eyes[0] < 0 || eyes[1] < 0) return;
  const CVector target = lookPoint(m_eyeLookVars, context);
  const CXForm headFrame = computeMatrixHelper(skeleton, pose, head);
  const CQuat headOrient = xform2quat(headFrame);
  CQuat turned[2];
  for (int e = 0; e < 2; ++e) {
    CXForm eyeFrame;
    matrixConcatenate(&eyeFrame, boneToParentOf(pose[eyes[e]]), headFrame);
    turned[e] = euler2quat_L2P(delta2Orient(target - eyeFrame.extractTrans())) * conjugateOf(headOrient);
  }
  const int eyeMoves = skeleton->findAnimationByName("eye_moves");
  if (eyeMoves >= 0) {
    CEulerAngles angles[2] = {quat2euler_L2P(turned[0]), quat2euler_L2P(turned[1])};
    CBoneSet lids;
    for (const char* name : kEyeLidBoneNames) {
      const int bone = skeleton->findBoneByName(name);
      if (bone >= 0) lids.addBone(bone, 1.0f);
    }
    CScratchPose scratch(m_boneCount);
    SPoseBone* moved = scratch.get();
    SGetPoseInfo request;
    request.m_animation = eyeMoves;
    request.m_boneSet = &lids;
    request.m_pose = moved;
    const float pitch = angles[0].pitch, heading = angles[0].heading;
    const bool bDown = pitch > 0.0f, bRight = heading > 0.0f;
    const float lidWeights[2] = {pitch / (bDown ? m_eyePitchMax : m_eyePitchMin),
                                 heading / (bRight ? m_eyeHeadingMax : m_eyeHeadingMin)};
    const float lidFrames[2] = {bDown ? m_eyePitchMaxFrame : m_eyePitchMinFrame,
                                bRight ? m_eyeHeadingMaxFrame : m_eyeHeadingMinFrame};
    for (int k = 0; k < 2; ++k) {
      // A ratio that is not a number (no range measured) moves nothing.
      const float w = std::isnan(lidWeights[k]) ? 0.0f : limit(lidWeights[k], 0.0f, 1.0f);
      if (lids.getBlockCount() == 0) continue;
      request.m_frame = lidFrames[k];
      getPoseFrameRaw(request);
      ::tweenPoses(pose, moved, w, lids);
    }
    for (int e = 0; e < 2; ++e) {
      angles[e].pitch = limit(angles[e].pitch, m_eyePitchMin, m_eyePitchMax);
      angles[e].heading = limit(angles[e].heading, m_eyeHeadingMin, m_eyeHeadingMax);
      turned[e] = euler2quat_L2P(angles[e]);
    }
  }
  pose[eyes[0]].m_orient = turned[0];
  pose[eyes[1]].m_orient = turned[1];
}

void CDeformableModelInstance::applyLookAt() {
  bool bFromHere = false;
  for (int i = 0; i < m_channelCount; ++i) {
    const int c = m_channelOrder[i];
    const CBlendChannel& channel = m_channels[c];
    if (channel.m_animation <= 0 && channel.m_tweenBlend <= 0.0f) continue;
    if (channel.m_type == CHANNEL_HEAD_LOOK || channel.m_type == CHANNEL_EYE_LOOK) bFromHere = true;
    if (bFromHere) m_poser->applyChannelToModel(*this, c);
  }
}
