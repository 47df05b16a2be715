// Skeleton files (".skb", and the same bytes as a ".atb" transition table): the
// recoverable reader, then every animation posed at times around and past its clip, with
// and without mirroring, a bone set and variable values, its rate, root motion and tags,
// the lookups, the statistics, the body matrices of a pose and the caching of sounds and
// effects. The raw nodes find one animation file of every key kind on a scratch disc.
#include "anim/AnimationSystemClasses.h"
#include "anim/AnimationVarContext.h"
#include "anim/AnimationVarDef.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "fuzz/ScratchFolder.h"
#include "io/MemoryStream.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/AnimationFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace {

const float kSkeletonFuzzTimes[] = {-2.0f, 0.0f, 3.5f, 10.0f, 1e6f};

struct SSkeletonFuzzDisc : SScratchFolder {
  SSkeletonFuzzDisc() : SScratchFolder("/tmp/skeleton_fuzz.") {
    std::filesystem::create_directories(path + "/animations");
    const Bytes bytes = writeAnimationFile(everyKeyKindAnimationFile(7));
    FILE* file = std::fopen((path + "/animations/every.ani").c_str(), "wb");
    if (file) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
    DVDHostSetRoot(path.c_str());
    initScratchMemory();
    initAnimationSystemClasses();
  }
};

void poseSkeleton(const CSkeleton& skeleton) {
  CAnimationVarContext context;
  for (int i = 0; i < skeleton.getVariableDefinitionCount(); ++i)
    context.set(skeleton.getVariableDefByIndex(i), {0.37f * static_cast<float>(i + 1)});
  CBoneSet some;
  if (skeleton.getBoneCount() > 1) some.reset(&skeleton, skeleton.getBoneCount() / 2, 0.5f);
  static SPoseBone s_pose[CSkeleton::kMaxBones];
  static CXForm s_matrices[CSkeleton::kMaxBones];
  for (int a = 0; a < skeleton.getAnimationCount(); ++a) {
    const CSkeletalAnimationHierarchyOutput* animation = skeleton.getAnimation(a);
    for (float time : kSkeletonFuzzTimes) {
      SGetPoseInfo request;
      request.m_animation = a;
      request.m_frame = time;
      request.m_mirror = time > 1.0f;
      request.m_pose = s_pose;
      request.m_varContext = time < 5.0f ? &context : nullptr;
      request.m_boneSet = time == 0.0f ? &some : nullptr;
      skeleton.getPoseFrame(request);
      animation->getFPS(context, &skeleton);
      CVector move;
      CQuat turn;
      animation->sumCanceledMovement(0.0f, time, &move, &turn, request.m_mirror, context, &skeleton);
      CXForm tag;
      animation->getTagToBodyMatrix(nullptr, "hand", &tag, time, request.m_mirror, context, &skeleton);
      animation->getTagToBodyMatrix(nullptr, "mark", &tag, time, false, context, &skeleton);
    }
    animation->getEndFrame();
  }
  skeleton.computeMatricesForPose(s_matrices, s_pose);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SSkeletonFuzzDisc s_disc;
  static const uint8_t s_nothing = 0;
  CSkeleton* skeleton = new CSkeleton;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  DynamicString error;
  if (skeleton->loadStreamBinary(stream, "fuzz", error)) {
    poseSkeleton(*skeleton);
    skeleton->findBoneByName("b1");
    skeleton->findAnimationByName("moves");
    skeleton->findRangeByName("strike");
    skeleton->boneBranchLevel(skeleton->getBoneCount() - 1, -1);
    CSkeleton::SStats stats;
    skeleton->getStats(&stats);
    CStrList messages;
    skeleton->cache(error, messages);
  }
  CInStreamMemory table(size > 0 ? data : &s_nothing, static_cast<int>(size));
  skeleton->loadStreamBinary_ATB(table, "fuzz", error);
  delete skeleton;
  return 0;
}
