/*
 * Switches the three caches on together and off one at a time, each sweep letting go of what the
 * next cache's assets are held by. A cache whose flag is clear is skipped, so ending twice does no
 * harm.
 */
#include "anim/SkeletalSystem.h"

#include "anim/DeformableModelCache.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletonCache.h"
#include "core/Fatal.h"

void initSkeletalSystem() {
  CDeformableModelCache::initted = true;
  CSkeletonCache::initted = true;
  CSkeletalAnimationFileCache::initted = true;
}

void killSkeletalSystem() {
  if (CDeformableModelCache::initted) {
    CDeformableModelCache::removeUnused(true);
    if (CDeformableModelCache::cacheUsedCount != 0)
      GTFO("%d model(s) left in the dfm cache.  See debug output for more info.",
           CDeformableModelCache::cacheUsedCount);
    CDeformableModelCache::initted = false;
  }
  if (CSkeletonCache::initted) {
    CSkeletonCache::removeUnused(true);
    // The sweep recounts the used slots as it goes, so what remains here is the number of
    // skeletons still referenced.
    if (CSkeletonCache::cacheUsedCount != 0)
      GTFO("%d skeleton(s) left in the cache.  See debug output for more info.", CSkeletonCache::cacheUsedCount);
    // Cleared last, because removeUnused returns at once when the flag is down.
    CSkeletonCache::initted = false;
  }
  if (CSkeletalAnimationFileCache::initted) {
    CSkeletalAnimationFileCache::removeUnused(true);
    if (CSkeletalAnimationFileCache::cacheUsedCount != 0)
      GTFO("%d animation(s) left in the animation file cache.  See debug output for more info.",
           CSkeletalAnimationFileCache::cacheUsedCount);
    CSkeletalAnimationFileCache::initted = false;
  }
}

void skeletalModelMemoryUsageReport(COutStream& out, bool bDetailed) {
  CSkeletalAnimationFileCache::memoryUsageReport(out, bDetailed);
  CSkeletonCache::memoryUsageReport(out, bDetailed);
  CDeformableModelCache::memoryUsageReport(out, bDetailed);
}
