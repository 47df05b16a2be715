// Bone matrix costs of a model instance. "us_per_update": a full recomputation of every
// bone's body matrix (what drawing and boxes do once per pose change) beside one
// getOneMatrix of a leaf whose chain is stale (what attaching a weapon or an effect to a
// bone costs), for skeletons of 60 and 200 bones shaped as figures: a spine of eight bones
// with the rest in limbs of four. "uploads_per_draw": the bone palette uploads one direct
// draw of a model of eight packets makes when its packets are stored grouped by palette and
// when they alternate. There is no peer library here: the figures stand on their own.
#include "anim/AnimationSystemClasses.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/Mini3D.h"
#include "render/RenderContext.h"
#include "tools/DeformableModelWriter.h"
#include "tools/SkeletonWriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A spine of eight, then limbs of four bones hanging from the spine in turn.
SSkeletonFileDesc figureOfBones(int bones) {
  std::vector<std::string> names;
  std::vector<int> parents;
  for (int i = 0; i < bones; ++i) {
    names.push_back("b" + std::to_string(i));
    if (i < 8) parents.push_back(i - 1);
    else if ((i - 8) % 4 == 0) parents.push_back((i - 8) / 4 % 8);
    else parents.push_back(i - 1);
  }
  return skeletonOfBones(names, parents);
}

struct SBenchFigure {
  CSkeleton skeleton;
  CDeformableModel model;
  CDeformableModelInstance instance;

  SBenchFigure(int bones, const std::vector<int>& packetPalettes) {
    if (!gScratchMemory) initScratchMemory();
    initAnimationSystemClasses();
    const Bytes skeletonBytes = writeSkeletonFile(figureOfBones(bones));
    CInStreamMemory skeletonStream(skeletonBytes.data(), static_cast<int>(skeletonBytes.size()));
    skeleton.loadStreamBinary(skeletonStream, "bench");
    SDeformableModelDesc desc = boneOffsetsModel("bench.skl", std::vector<std::array<float, 3>>(bones, {{0, 0.1f, 0}}));
    desc.materials.push_back(plainModelMaterial(""));
    desc.parts.push_back(SDeformableModelPartDesc());
    desc.palettes = {{0, 1, 2}, {3, 4, 5}, {6, 7}};
    desc.lods.resize(1);
    for (int palette : packetPalettes) {
      SBonePacketWriterDesc packet;
      packet.paletteIndex = palette;
      desc.lods[0].packets.push_back(packet);
    }
    const Bytes modelBytes = writeDeformableModel(desc);
    CInStreamMemory modelStream(modelBytes.data(), static_cast<int>(modelBytes.size()));
    DynamicString error;
    model.loadHeader(modelStream, "bench.bfm", error);
    model.loadData(modelStream, error);
    model.setSkeletonPtr(&skeleton, error);
    instance.setModelPtr(&model);
  }
  ~SBenchFigure() { instance.setModelPtr(nullptr); }
};

void setMicroseconds(benchmark::State& state, const char* name) {
  state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FullRecompute(benchmark::State& state) {
  const int bones = static_cast<int>(state.range(0));
  SBenchFigure figure(bones, {0});
  std::vector<SPoseBone> pose(bones);
  figure.instance.getPose(pose.data());
  std::vector<CXForm> matrices(bones);
  for (auto _ : state) {
    figure.skeleton.computeMatricesForPose(matrices.data(), pose.data());
    benchmark::DoNotOptimize(matrices.data());
  }
  setMicroseconds(state, "us_per_update");
}

// The leaf of the last limb: its chain is the limb, the spine above it and the root.
void BM_OneMatrixOfAStaleLeaf(benchmark::State& state) {
  const int bones = static_cast<int>(state.range(0));
  SBenchFigure figure(bones, {0});
  const int leaf = bones - 1;
  figure.instance.getGoodBoundingBox();
  const bool bEverythingStale = state.range(1) != 0;
  for (auto _ : state) {
    if (bEverythingStale) figure.instance.invalidateMatrices(nullptr);
    else figure.instance.setOneBonePose(leaf, figure.instance.getOneBonePose(leaf));
    // A whole-pose change leaves the state partly stale after this, so the next one makes
    // everything stale again without a recomputation in between.
    benchmark::DoNotOptimize(figure.instance.getOneMatrix(leaf));
  }
  setMicroseconds(state, "us_per_update");
  state.SetLabel(bEverythingStale ? "after a whole-pose change" : "after a change of the leaf alone");
}

void BM_PaletteUploadsPerDraw(benchmark::State& state) {
  const std::vector<int> grouped = {0, 0, 0, 1, 1, 1, 2, 2}, alternating = {0, 1, 2, 0, 1, 2, 0, 1};
  SBenchFigure figure(60, state.range(0) ? alternating : grouped);
  SRenderContext context;
  context.reset();
  context.m_eRenderMode = eRenderModeCheapShadow;  // batches and uploads, draws nothing
  SDeformableModelRenderOptions options;
  options.m_lod = 0;
  const int before = CMini3D::stats.m_nBonePalettes;
  for (auto _ : state) figure.instance.render(context, options);
  state.counters["uploads_per_draw"] =
      static_cast<double>(CMini3D::stats.m_nBonePalettes - before) / static_cast<double>(state.iterations());
  setMicroseconds(state, "us_per_draw");
  state.SetLabel(state.range(0) ? "packets alternating palettes" : "packets grouped by palette");
}

}  // namespace

BENCHMARK(BM_FullRecompute)->Arg(60)->Arg(200);
BENCHMARK(BM_OneMatrixOfAStaleLeaf)->Args({60, 0})->Args({200, 0})->Args({60, 1})->Args({200, 1});
BENCHMARK(BM_PaletteUploadsPerDraw)->Arg(0)->Arg(1);
