// After every test of the animation suite the skeletal caches let go of what no test holds
// any more: the files a skeleton's raw nodes cached stay cached when the skeleton goes, and
// the next test would find them.
#include "anim/DeformableModelCache.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalSystem.h"
#include "anim/SkeletonCache.h"

#include <gtest/gtest.h>

namespace {

class CSkeletalCacheSweep : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    initSkeletalSystem();
    CDeformableModelCache::removeUnused(false);
    CSkeletonCache::removeUnused(false);
    CSkeletalAnimationFileCache::removeUnused(false);
  }
};

struct SInstallSkeletalCacheSweep {
  SInstallSkeletalCacheSweep() { ::testing::UnitTest::GetInstance()->listeners().Append(new CSkeletalCacheSweep); }
} s_installSkeletalCacheSweep;

}  // namespace
