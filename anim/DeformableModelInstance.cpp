#include "anim/DeformableModelInstance.h"

#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"

#include <cstdio>

CDeformableModelInstance::CDeformableModelInstance() { m_szModelName[0] = 0; }

void CDeformableModelInstance::setModelName(const char* name) {
  std::snprintf(m_szModelName, sizeof m_szModelName, "%s", name ? name : "");
}

CSkeleton* CDeformableModelInstance::getSkeletonPtr() const {
  return m_poModel ? m_poModel->getSkeletonPtr() : nullptr;
}

void CDeformableModelInstance::setModelPtr(CDeformableModel* model) {
  m_poModel = model;
  const CSkeleton* skeleton = getSkeletonPtr();
  m_vecPose.n(0);
  m_vecPose.n(skeleton ? skeleton->getBoneCount() : 0);
  poseToHome(nullptr);
}

void CDeformableModelInstance::poseToHome(const void* boneSet) {
  const CSkeleton* skeleton = getSkeletonPtr();
  for (int i = 0; i < m_vecPose.n(); ++i) {
    m_vecPose[i] = SPoseBone();
    if (skeleton && i < skeleton->getBoneCount()) m_vecPose[i].m_position = m_poModel->getBoneBodyPosition(i);
  }
}

void CDeformableModelInstance::poseToAnimation() { poseToHome(nullptr); }

void CDeformableModelInstance::setAnimation(int animation, float tween, float startTime, int channel) {
  m_nAnimation = animation;
  m_fAnimationTween = tween;
}

void CDeformableModelInstance::setBoneOrgInBodySpace(int bone, const CVector& origin) {
  if (bone >= 0 && bone < m_vecPose.n()) m_vecPose[bone].m_position = origin;
}

void CDeformableModelInstance::setBoneOrientInBodySpace(int bone, const CQuat& orientation) {
  if (bone >= 0 && bone < m_vecPose.n()) m_vecPose[bone].m_orient = orientation;
}

void CDeformableModelInstance::setBoneOrientInCanonicalBodySpace(int bone, const CMatrix& orient) {
  const CSkeleton* skeleton = getSkeletonPtr();
  if (bone < 0 || bone >= m_vecPose.n() || !skeleton || bone >= skeleton->getBoneCount()) return;
  // orient = rotation x the bone's axis matrix (its canonical frame), so rotation = orient x
  // transpose(axis matrix).
  const CMatrix& canonical = skeleton->getBone(bone).m_axisMatrix;
  CMatrix rotation;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      rotation.m[r][c] = orient.m[r][0] * canonical.m[c][0] + orient.m[r][1] * canonical.m[c][1] +
                         orient.m[r][2] * canonical.m[c][2];
  rotation.toQuatL2P(m_vecPose[bone].m_orient);
}

CXForm CDeformableModelInstance::getOneMatrix(int bone) const {
  CXForm xform;
  xform.identity();
  if (bone < 0 || bone >= m_vecPose.n()) return xform;
  xform.setRotationFromQuat(m_vecPose[bone].m_orient);
  xform.setRow(3, m_vecPose[bone].m_position);
  return xform;
}

void CDeformableModelInstance::getBoneDelta(int bone, CVector& motion, CQuat& rotation) const {
  motion = CVector(0.0f, 0.0f, 0.0f);
  rotation.identity();
}

void CDeformableModelInstance::getPose(SPoseBone* pose) const {
  for (int i = 0; i < m_vecPose.n(); ++i) pose[i] = m_vecPose[i];
}

void CDeformableModelInstance::setPose(const SPoseBone* pose, const void* boneSet) {
  for (int i = 0; i < m_vecPose.n(); ++i) m_vecPose[i] = pose[i];
}

void CDeformableModelInstance::tweenToPose(const SPoseBone* pose, float weight, const void* boneSet) {
  for (int i = 0; i < m_vecPose.n(); ++i) {
    SPoseBone& bone = m_vecPose[i];
    bone.m_position = bone.m_position + (pose[i].m_position - bone.m_position) * weight;
    bone.m_orient = slerp(bone.m_orient, pose[i].m_orient, weight);
  }
}
