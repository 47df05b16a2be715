// Soft-body description files (".sbs"): the text reader, then set-up on a small skeleton,
// a start with a push and a few frames of stepping and a tween.
#include "anim/AnimationSystemClasses.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "physics/Body.h"
#include "physics/SoftBody.h"
#include "physics/core/CollisionSpace.h"
#include "tools/DeformableModelWriter.h"
#include "tools/SkeletonWriter.h"

#include <cstddef>
#include <cstdint>

namespace {

// A chain of four bones, each a foot above the one before.
void buildSoftBodyFuzzModel(CSkeleton& skeleton, CDeformableModel& model) {
  // The animation classes are registered first because the skeleton loaded below carries a
  // hierarchy node.
  initAnimationSystemClasses();
  if (!gScratchMemory) initScratchMemory();
  // The rest animation the sim starts its instance on.
  SSkeletonFileDesc desc = skeletonOfBones({"bone0", "bone1", "bone2", "bone3"}, {-1, 0, 1, 2});
  desc.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  const Bytes bytes = writeSkeletonFile(desc);
  // The stream is laid over the vector's memory, so the bytes are kept in a local that lives until
  // the load is over.
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  skeleton.loadStreamBinary(stream, "chain");
  // An offset is taken from the bone's parent, so the chain runs from 0 to 3 along z.
  const Bytes modelBytes =
      writeDeformableModel(boneOffsetsModel("chain.skl", {{{0, 0, 0}}, {{0, 0, 1}}, {{0, 0, 1}}, {{0, 0, 1}}}));
  CInStreamMemory modelStream(modelBytes.data(), static_cast<int>(modelBytes.size()));
  model.loadHeader(modelStream, "chain.bfm");
  DynamicString error;
  // The skeleton has to be loaded by now, since the model is tied to its bones here.
  model.setSkeletonPtr(&skeleton, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInStreamMemory stream(data, static_cast<int>(size));
  CSoftBodySim sim;
  DynamicString error;
  // A refused description leaves here before a world or space exists, so there is nothing to tear
  // down.
  if (!sim.load(stream, error)) return 0;
  static CSkeleton* s_skeleton = nullptr;
  static CDeformableModel* s_model = nullptr;
  // Skeleton and model are built once and shared by later inputs; the sim, instance, world and
  // space are made afresh for each input.
  if (!s_skeleton) {
    s_skeleton = new CSkeleton;
    s_model = new CDeformableModel;
    buildSoftBodyFuzzModel(*s_skeleton, *s_model);
  }
  CDeformableModelInstance instance;
  instance.setModelPtr(s_model);
  dxWorld* world = WorldCreate();
  dxSpace* space = new dxSpace(nullptr);
  if (sim.setup(instance, error, world, space)) {
    CMatrix orientation;
    orientation.identity();
    const CVector position(0.0f, 0.0f, 0.0f), push(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
    sim.startSBS(nullptr, instance, &position, &orientation, &push, &at, false);
    // Three steps of a thirtieth make a tenth of a second, and only the middle one passes true for
    // the first flag.
    for (int i = 0; i < 3; ++i) sim.process(1.0f / 30.0f, instance, nullptr, &position, &orientation, i == 1, false);
    sim.tweenToAnimation(0, 0.0f, 0.05f);
    for (int i = 0; i < 3; ++i) sim.process(1.0f / 30.0f, instance, nullptr, &position, &orientation, false, false);
    sim.getDelta();
  }
  // Reset also runs when setup failed, and it comes while the space and world given to setup still
  // exist.
  sim.reset();
  SpaceDestroy(space);
  WorldDestroy(world);
  return 0;
}
