#include "anim/SkeletonCache.h"

void CSkeletonCache::packageHandler__skl(int tag, const char* name, CInStream& stream) {}

int CSkeletonCache::getSkeletalAnimationFilenameList(const char* animationName, CStrList& files) { return 0; }

void initSkeletalSystem() {}

void killSkeletalSystem() {}
