#include "anim/DeformableModelInstance.h"

#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"

#include <cstdio>

CDeformableModelInstance::CDeformableModelInstance() { m_szModelName[0] = 0; }

void CDeformableModelInstance::setModelName(const char* name) {
  std::snprintf(m_szModelName, sizeof m_szModelName, "%s", name ? name : "");
}

void CDeformableModelInstance::setModelPtr(CDeformableModel* model) {
  m_poModel = model;
  const CSkeleton* skeleton = model ? model->getSkeletonPtr() : nullptr;
  m_vecPose.n(0);
  m_vecPose.n(skeleton ? skeleton->getBoneCount() : 0);
}

void CDeformableModelInstance::poseToHome(const void* boneSet) {
  for (int i = 0; i < m_vecPose.n(); ++i) m_vecPose[i] = SBonePose();
}

void CDeformableModelInstance::setBoneOrgInBodySpace(int bone, const CVector& origin) {
  if (bone >= 0 && bone < m_vecPose.n()) m_vecPose[bone].origin = origin;
}

void CDeformableModelInstance::setBoneOrientInBodySpace(int bone, const CQuat& orientation) {
  if (bone >= 0 && bone < m_vecPose.n()) m_vecPose[bone].orientation = orientation;
}
