#include "anim/SkeletonCache.h"

void CSkeletonCache::packageHandler__skl(int tag, const char* name, CInStream& stream) {}
