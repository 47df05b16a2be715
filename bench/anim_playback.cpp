// Playback and cloth costs. "us_per_frame": one advance of a model instance with nine
// active blend channels (each in a tween between two of its skeleton's animations, which
// restart in turn so that tweens keep running) followed by posing the instance from them,
// for skeletons of 60 and 200 bones. The nodes play no files, so this is the cost of the
// channel machinery, the tween poses and the blends (anim_posing measures key sampling).
// "us_per_step": one cloth step of a chain of simulated bones against capsule shapes on
// the chain, for 4, 16 and 32 bones against 0, 2 and 8 shapes. No peer library: the
// figures stand on their own.
#include "anim/AnimationSystemClasses.h"
#include "anim/ClothSim.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/ClothWriter.h"
#include "tools/DeformableModelWriter.h"
#include "tools/SkeletonWriter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kPlaybackAnimations = 10;

// A chain of bones "b0".. each a unit along z from its parent, animations "a0".. of 31
// frames (the first the rest), and an instance bound to it.
struct SPlaybackFigure {
  CSkeleton skeleton;
  CDeformableModel model;
  std::unique_ptr<CDeformableModelInstance> instance;

  SPlaybackFigure(int bones, bool bChain) {
    if (!gScratchMemory) initScratchMemory();
    initAnimationSystemClasses();
    std::vector<std::string> names;
    std::vector<int> parents;
    std::vector<std::array<float, 3>> offsets;
    std::vector<int32_t> children;
    for (int i = 0; i < bones; ++i) {
      names.push_back("b" + std::to_string(i));
      parents.push_back(bChain || i < 8 ? i - 1 : 7 - (i % 4));
      offsets.push_back({{0.0f, 0.0f, i > 0 ? 1.0f : 0.0f}});
      children.push_back(bChain && i + 1 < bones ? i + 1 : -1);
    }
    SSkeletonFileDesc desc = skeletonOfBones(names, parents);
    for (int a = 0; a < kPlaybackAnimations; ++a)
      desc.animations.push_back(hierarchyNode("a" + std::to_string(a), {rawNode("a", "none.ani")}, 0));
    const Bytes bytes = writeSkeletonFile(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    skeleton.loadStreamBinary(stream, "bench", error);
    for (int a = 0; a < skeleton.getAnimationCount(); ++a) skeleton.getAnimation(a)->setFrameCount(31);
    SDeformableModelDesc modelDesc = boneOffsetsModel("bench.skl", offsets);
    modelDesc.orientChildren = children;
    const Bytes modelBytes = writeDeformableModel(modelDesc);
    CInStreamMemory modelStream(modelBytes.data(), static_cast<int>(modelBytes.size()));
    model.loadHeader(modelStream, "bench.bfm", error);
    model.setSkeletonPtr(&skeleton, error);
    instance.reset(new CDeformableModelInstance);
    instance->setModelPtr(&model);
  }
  ~SPlaybackFigure() { instance.reset(); }
};

void setPlaybackCounter(benchmark::State& state, const char* name) {
  state.counters[name] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

void BM_AdvanceAndPoseNineChannels(benchmark::State& state) {
  SPlaybackFigure figure(static_cast<int>(state.range(0)), false);
  CDeformableModelInstance& instance = *figure.instance;
  for (int c = 1; c < CDeformableModelInstance::kMaxChannels; ++c)
    instance.addChannel(static_cast<float>(c), c % 2 ? -1 : 1, "bench", CHANNEL_BLEND);
  for (int c = 0; c < instance.getChannelCount(); ++c) {
    instance.setAnimation(1 + c % (kPlaybackAnimations - 1), 0.0f, 0.0f, c);
    instance.getChannel(c).m_weight = 0.5f;
  }
  int frame = 0;
  for (auto _ : state) {
    const int c = frame % instance.getChannelCount();
    if (frame % 3 == 0) instance.setAnimation(1 + (frame / 3) % (kPlaybackAnimations - 1), 0.0f, 0.25f, c);
    instance.advance(1.0f / 30.0f);
    instance.poseToAnimation();
    benchmark::DoNotOptimize(instance.getPoseArray());
    ++frame;
  }
  setPlaybackCounter(state, "us_per_frame");
}

void BM_ClothStep(benchmark::State& state) {
  const int bones = static_cast<int>(state.range(0));
  const int shapes = static_cast<int>(state.range(1));
  SPlaybackFigure figure(bones + 1, true);
  SClothFileDesc desc;
  for (int i = 1; i <= bones; ++i) {
    SClothFileBone bone;
    bone.name = "b" + std::to_string(i);
    bone.collide = 1;
    bone.stiffness = 1.0f;
    desc.bones.push_back(bone);
    if (i > 1) {
      SClothLink link;
      link.nameA = "b" + std::to_string(i - 1);
      link.nameB = bone.name;
      desc.links.push_back(link);
    }
  }
  for (int s = 0; s < shapes; ++s) {
    SClothCollideBone shape;
    shape.name = "b" + std::to_string(s * bones / (shapes > 0 ? shapes : 1));
    shape.offset[0] = 0.3f;
    desc.collideBones.push_back(shape);
  }
  const std::string text = writeClothText(desc);
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  CClothSim cloth;
  DynamicString error;
  if (!cloth.load(stream, error) || !cloth.setup(figure.instance.get(), error)) {
    state.SkipWithError(static_cast<const char*>(error));
    return;
  }
  CVector movement(0.01f, 0.0f, 0.0f);
  for (auto _ : state) {
    figure.instance->poseToHome(nullptr);
    cloth.process(1.0f / 30.0f, figure.instance.get(), &movement, nullptr, nullptr, 1);
    benchmark::DoNotOptimize(cloth.m_simBones);
  }
  setPlaybackCounter(state, "us_per_step");
}

}  // namespace

BENCHMARK(BM_AdvanceAndPoseNineChannels)->Arg(60)->Arg(200)->ArgName("bones");
BENCHMARK(BM_ClothStep)->ArgsProduct({{4, 16, 32}, {0, 2, 8}})->ArgNames({"bones", "shapes"});
