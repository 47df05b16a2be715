#include "anim/DeformableModel.h"

CDeformableModel::CDeformableModel() {
  for (int i = 0; i < CSkeleton::kMaxBones; ++i) m_boneOffsets[i] = m_boneBodyPositions[i] = kHomePoseBonePos;
}

void CDeformableModel::setSkeletonPtr(CSkeleton* skeleton) {
  m_poSkeleton = skeleton;
  computeBoneBodyPositions();
}

void CDeformableModel::setBoneOffsets(const CVector* offsets, int count) {
  for (int i = 0; i < CSkeleton::kMaxBones; ++i) m_boneOffsets[i] = i < count ? offsets[i] : kHomePoseBonePos;
  computeBoneBodyPositions();
}

void CDeformableModel::computeBoneBodyPositions() {
  const int count = m_poSkeleton ? m_poSkeleton->getBoneCount() : 0;
  // Parents come first, so each parent's position is final when its children need it.
  for (int i = 0; i < count; ++i) {
    const int parent = m_poSkeleton->getBone(i).m_parent;
    m_boneBodyPositions[i] = m_boneOffsets[i] + (parent >= 0 ? m_boneBodyPositions[parent] : kHomePoseBonePos);
  }
}
