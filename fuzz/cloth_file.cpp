// Cloth files (".jug"): the text reader, then set-up on a strip of three bones and a few
// steps, whole and sub-stepped, with forces. Files whose bones or links name bones the
// strip lacks stop the game as data errors at set-up, so only those that fit are set up.
#include "anim/AnimationSystemClasses.h"
#include "anim/ClothSim.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/CString.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/DeformableModelWriter.h"
#include "tools/SkeletonWriter.h"

#include <cstddef>
#include <cstdint>

namespace {

struct SClothFuzzStrip {
  CSkeleton skeleton;
  CDeformableModel model;
  SClothFuzzStrip() {
    if (!gScratchMemory) initScratchMemory();
    initAnimationSystemClasses();
    const Bytes bytes = writeSkeletonFile(skeletonOfBones({"root", "cloth1", "cloth2"}, {-1, 0, 1}));
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    skeleton.loadStreamBinary(stream, "strip");
    SDeformableModelDesc desc = boneOffsetsModel("strip.skl", {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}});
    desc.orientChildren = {1, 2, -1};
    const Bytes modelBytes = writeDeformableModel(desc);
    CInStreamMemory modelStream(modelBytes.data(), static_cast<int>(modelBytes.size()));
    model.loadHeader(modelStream, "strip.bfm");
    DynamicString error;
    model.setSkeletonPtr(&skeleton, error);
  }
};

bool isStripBone(const char* name) {
  return __qev_stricmp(name, "cloth1") == 0 || __qev_stricmp(name, "cloth2") == 0;
}

// Set-up would succeed: every bone and link names a strip bone, each bone once, and the
// collide bones name a bone with an orienting child.
bool clothFitsStrip(const CClothSim& cloth) {
  if (cloth.m_simBoneCount > 2) return false;
  for (int i = 0; i < cloth.m_simBoneCount; ++i) {
    const SBoneSim& bone = cloth.m_simBones[i];
    if (currentVersion < 8 ? bone.m_bone != i + 1 : !isStripBone(bone.m_name)) return false;
    if (i == 1 && currentVersion >= 8 && __qev_stricmp(bone.m_name, cloth.m_simBones[0].m_name) == 0) return false;
  }
  for (int i = 0; i < cloth.m_collideCount; ++i)
    if (__qev_stricmp(cloth.m_collideBones[i].m_name, "root") != 0 && __qev_stricmp(cloth.m_collideBones[i].m_name, "cloth1") != 0)
      return false;
  if (cloth.m_linkCount > 4 || (cloth.m_linkCount > 0 && cloth.m_simBoneCount != 2)) return false;
  for (int i = 0; i < cloth.m_linkCount; ++i) {
    const SBoneLink& link = cloth.m_links[i];
    if (currentVersion >= 13 && (!isStripBone(link.m_nameA) || !isStripBone(link.m_nameB) ||
                                 __qev_stricmp(link.m_nameA, link.m_nameB) == 0))
      return false;
    if (currentVersion < 13 && link.m_a == link.m_b) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SClothFuzzStrip* s_strip = new SClothFuzzStrip;
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  CClothSim cloth;
  DynamicString error;
  if (!cloth.load(stream, error) || !clothFitsStrip(cloth)) return 0;
  CDeformableModelInstance instance;
  instance.setModelPtr(&s_strip->model);
  cloth.setup(&instance, error);
  CMatrix orientation;
  orientation.identity();
  CVector movement(0.0f, 0.0f, 0.1f);
  const CVector position(0.0f, 1.0f, 0.0f);
  for (int i = 0; i < 3; ++i) {
    instance.poseToHome(nullptr);
    cloth.process(1.0f / 30.0f, &instance, &movement, &position, &orientation, i);
  }
  cloth.applyForceToSystem(CVector(1.0f, 2.0f, 3.0f));
  cloth.applyForceToLocation(CVector(0.0f, 1.0f, 1.0f), CVector(0.0f, 1.0f, 0.0f));
  cloth.process(1.0f / 30.0f, 2, &instance, nullptr, &position, &orientation, 2);
  return 0;
}
