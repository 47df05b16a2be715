// Skeletal animation files: the reader, then every list sampled at times around and past
// its keys, the root motion and tag matrices, the statistics, and the file played by a raw
// node of a small skeleton into a pose, mirrored and reversed.
#include "anim/AnimationSystemClasses.h"
#include "anim/AnimationVarContext.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimationFile.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/DeformableModelWriter.h"
#include "tools/SkeletonWriter.h"

#include <cstddef>
#include <cstdint>

namespace {

// Covers a time before the start, the start itself, fractions between whole frames and a time far
// beyond any likely last key.
const float kAnimationFuzzTimes[] = {-1.0f, 0.0f, 2.5f, 5.0f, 7.25f, 1e9f};

// The skeleton, model and instance that files are played on. The instance points at the model and
// the model at the skeleton, so the three must live and stay in place together.
struct SAnimationFuzzFigure {
  CSkeleton skeleton;
  CDeformableModel model;
  CDeformableModelInstance instance;
  SAnimationFuzzFigure() {
    initScratchMemory();
    initAnimationSystemClasses();
    // The name given here must match the one the entry point sets on each loaded file, since the
    // nodes look for their file by it.
    const Bytes bytes = writeSkeletonFile(everyNodeKindSkeletonFile("fuzz.ani"));
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    skeleton.loadStreamBinary(stream, "fuzz");
    const Bytes modelBytes = writeDeformableModel(boneOffsetsModel("fuzz.skl", {{{0, 0, 0}}, {{1, 0, 0}}, {{-1, 0, 0}}}));
    CInStreamMemory modelStream(modelBytes.data(), static_cast<int>(modelBytes.size()));
    model.loadHeader(modelStream, "fuzz.bfm");
    DynamicString error;
    model.setSkeletonPtr(&skeleton, error);
    instance.setModelPtr(&model);
  }
};

// The results are dropped; making the calls on whatever the file held is the whole point.
void sampleAnimationFile(const CSkeletalAnimationFile& file) {
  for (float time : kAnimationFuzzTimes) {
    for (int i = 0; i < file.getTrackCount(); ++i) {
      file.getTracks()[i].m_keys.vector(time);
      file.getTracks()[i].m_keys.quat(time);
    }
    for (int i = 0; i < file.getTagCount(); ++i) {
      file.getTag(i).getTagToBoneMatrixForFrame(time, false);
      file.getTag(i).getTagToBoneMatrixForFrame(time, true);
    }
    CVector move;
    CQuat turn;
    // The span runs from 0 to the time, so -1 also tries a backward one.
    file.sumCanceledMovement(0.0f, time, &move, &turn);
  }
  file.findTagByName("hand");
  SSkeletalAnimationFileStats stats = {0, 0, 0};
  file.getStats(&stats);
}

// Plays the file through every animation of the figure, whose raw nodes name it.
void playAnimationFile(SAnimationFuzzFigure& figure, CSkeletalAnimationFile* file) {
  CSkeleton& skeleton = figure.skeleton;
  // Nodes sit in the libraries as well as in the animations, so both are told about the file.
  for (int i = 0; i < skeleton.getLibraryCount(); ++i) skeleton.getLibrary(i)->notifyAnimationFileCached(&skeleton, file);
  for (int i = 0; i < skeleton.getAnimationCount(); ++i)
    skeleton.getAnimation(i)->notifyAnimationFileCached(&skeleton, file);
  CAnimationVarContext context;
  // Sized for the largest skeleton allowed, so the pose has room whatever the figure's bone count.
  SPoseBone pose[CSkeleton::kMaxBones];
  for (int a = 0; a < skeleton.getAnimationCount(); ++a) {
    for (float time : kAnimationFuzzTimes) {
      SGetPoseInfo request;
      request.m_animation = a;
      request.m_frame = time;
      // Mirrors 5, 7.25 and 1e9, and leaves -1, 0 and 2.5 plain.
      request.m_mirror = time > 3.0f;
      request.m_pose = pose;
      request.m_varContext = &context;
      skeleton.getPoseFrame(request);
      CXForm tag;
      skeleton.getAnimation(a)->getTagToBodyMatrix(&figure.instance, "hand", &tag, time, false, context, &skeleton);
      skeleton.getAnimation(a)->getTagToBodyMatrix(&figure.instance, "mark", &tag, time, true, context, &skeleton);
    }
  }
  // Every node is unbound, in libraries and animations alike, because the figure outlives the
  // file: a node left bound would point at deleted memory on the next input.
  for (int i = 0; i < skeleton.getLibraryCount(); ++i)
    for (int n = 0; n < skeleton.getLibrary(i)->getNodeCount(); ++n)
      skeleton.getLibrary(i)->getNode(n)->bindAnimationFile(&skeleton, nullptr);
  for (int i = 0; i < skeleton.getAnimationCount(); ++i)
    for (int n = 0; n < skeleton.getAnimation(i)->getNodeCount(); ++n)
      skeleton.getAnimation(i)->getNode(n)->bindAnimationFile(&skeleton, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for the whole process, so later inputs pay only for their
  // own file.
  static SAnimationFuzzFigure* s_figure = new SAnimationFuzzFigure;
  static const uint8_t s_nothing = 0;
  // An empty input may come with a null pointer, so the stream gets a real address and length 0.
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  CSkeletalAnimationFile* file = new CSkeletalAnimationFile;
  // The entry point's own reference, which keeps the count above zero when the nodes let go,
  // leaving the delete below as the only one.
  file->m_refCount = 1;
  DynamicString error;
  if (file->loadStreamBinary(stream, error)) {
    // Named before it is played, as the nodes are matched to it by name.
    file->setName("fuzz.ani");
    sampleAnimationFile(*file);
    playAnimationFile(*s_figure, file);
  }
  // The figure's nodes gave back their references; the file was never the cache's.
  delete file;
  return 0;
}
