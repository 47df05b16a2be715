/*
 * Stands in for a library tree: queries go to the bound library output, while caching and
 * statistics go to the whole hierarchy behind it. The skeleton must bind the reference before
 * caching, which otherwise fails.
 */
#include "anim/SkeletalAnimationInstance.h"

#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalAnimationLibraryOutput.h"
#include "entity/EntityClassType.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationInstance, CSkeletalAnimation, 1)

const CSkeletalAnimation* CSkeletalAnimationInstance::getForwardTarget() const { return m_reference; }

bool CSkeletalAnimationInstance::cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages) {
  if (!m_reference) {
    error.printf("Library tree %s is not in skeleton %s", static_cast<const char*>(m_name), skeleton->getName());
    return true;
  }
  CSkeletalAnimationHierarchyOutput* library = m_reference->getLibrary();
  if (library && library->cacheAnimations(skeleton, error, messages)) return true;
  // Taken after the library is cached, since caching can change the count.
  m_frameCount = m_reference->getFrameCount();
  return false;
}

void CSkeletalAnimationInstance::getStats(SAnimationStats* stats) const {
  if (m_reference && m_reference->getLibrary()) m_reference->getLibrary()->getStats(stats);
}
