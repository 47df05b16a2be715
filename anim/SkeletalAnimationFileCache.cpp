#include "anim/SkeletalAnimationFileCache.h"

CSkeletalAnimationFile* CSkeletalAnimationFileCache::load(const char* name, String& error, CStrList& warnings) {
  error.printf("CSkeletalAnimationFileCache::load - can't load animation file '%s': animation files are not read yet",
               name ? name : "");
  return nullptr;
}

void CSkeletalAnimationFileCache::removeReference(CSkeletalAnimationFile* file) {}

void CSkeletalAnimationFileCache::removeUnused() {}
