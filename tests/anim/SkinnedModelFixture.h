// A disc of its own holding a small figure (skeleton and skinned model), the material
// cache up, and the skeletal caches started; every test ends with the caches swept, so the
// models give back their skeletons and materials before the material cache goes.
#pragma once

#include "anim/AnimationSystemClasses.h"
#include "anim/DeformableModelCache.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalSystem.h"
#include "anim/SkeletonCache.h"
#include "core/ScratchMemory.h"
#include "tests/anim/DeformableModelFixture.h"
#include "tests/render/MaterialFixture.h"
#include "tools/AnimationFileWriter.h"
#include "tools/SkeletonWriter.h"

// Bones: root (0), spine (1) on root, arm (2) on spine, leg (3) on root; the arm's
// canonical frame is turned a quarter about Z when asked. Animations: 0 "rest" (a raw node
// without a file) and 1 "swing", whose file "swing.ani" carries the tag "grip" on the arm.
inline SSkeletonFileDesc figureSkeletonFile(bool bTurnedArm = false) {
  SSkeletonFileDesc file = skeletonOfBones({"root", "spine", "arm", "leg"}, {-1, 0, 1, 0});
  if (bTurnedArm) {
    const float turned[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) file.bones[2].axis[i] = turned[i];
  }
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  file.animations.push_back(hierarchyNode("swing", {rawNode("swing", "swing.ani")}, 0));
  return file;
}

// Two frames; the tag "grip" a unit along x from the arm.
inline SAnimationFileDesc swingAnimationFile() {
  SAnimationFileDesc file;
  file.frameCount = 2;
  SAnimTagDesc grip;
  grip.name = "grip";
  grip.bone = "arm";
  SAnimKeyDesc key;
  key.value[0] = 1.0f;
  grip.position.keys.push_back(key);
  file.tags.push_back(grip);
  return file;
}

// The figure's body (tools/DeformableModelWriter.h).
inline SDeformableModelDesc figureModelFile() { return figureDeformableModelFile(); }

// The skeletal system up as the game has it, and its caches emptied of what is unused.
inline void initSkeletalTestSystems() {
  if (!gScratchMemory) initScratchMemory();
  initAnimationSystemClasses();
  initSkeletalSystem();
}
inline void sweepSkeletalTestCaches() {
  CDeformableModelCache::removeUnused(false);
  CSkeletonCache::removeUnused(false);
  CSkeletalAnimationFileCache::removeUnused(false);
}

class CSkinnedModelFixture : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    initSkeletalTestSystems();
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(figureSkeletonFile()));
    m_disc.write("skeletal/figure.bfm", writeDeformableModel(figureModelFile()));
    m_disc.write("animations/swing.ani", writeAnimationFile(swingAnimationFile()));
  }
  void TearDown() override {
    sweepSkeletalCaches();
    CMaterialFixture::TearDown();
  }
  static void sweepSkeletalCaches() { sweepSkeletalTestCaches(); }
};
