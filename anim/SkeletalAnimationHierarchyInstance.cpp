/*
 * Points a node at another hierarchy without owning it: binding copies the hierarchy's name, and
 * queries then go to the bound pointer.
 */
#include "anim/SkeletalAnimationHierarchyInstance.h"

#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "entity/EntityClassType.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationHierarchyInstance, CSkeletalAnimation, 1)

const CSkeletalAnimation* CSkeletalAnimationHierarchyInstance::getForwardTarget() const { return m_reference; }

void CSkeletalAnimationHierarchyInstance::setHierarchy(CSkeletalAnimationHierarchyOutput* hierarchy) {
  m_name.empty();
  m_reference = hierarchy;
  if (hierarchy) m_name = hierarchy->getName();
}

void CSkeletalAnimationHierarchyInstance::setManualCacheFlag(bool bOn) {
  if (!m_reference) return;
  for (int i = 0; i < m_reference->getNodeCount(); ++i) {
    CSkeletalAnimation* node = m_reference->getNode(i);
    // Nodes with an empty name are passed over, so their flag keeps the value it had.
    if (node->getName()[0] != 0) node->setManualCacheFlag(bOn);
  }
}

