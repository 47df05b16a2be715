// The game's animation interface, for 1, 20 and 100 instances sharing one skeleton of 40
// animations. "us_per_frame" is the cost of one game frame for all of them:
// - PlayAndQueryByEnum: each instance replays (unforced) its animation through the class's
//   enumeration table, asks whether it is inside its "strike" range by range id, and which
//   enumeration plays;
// - PlayAndQueryByName: the same asked by animation and range names, as scripts and data
//   do (every call looks the names up in the skeleton);
// - SyncFrame: one frame of a paired animation per pair of instances (the master steps
//   and advances, the slave follows its frame and is placed), a pair restarted when it
//   ends; the count is the number of pairs.
// An internal comparison (names against the resolved enumeration): no peer library.
#include "anim/AnimationSystemClasses.h"
#include "anim/DeformableModel.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "io/MemoryStream.h"
#include "tests/TestGameBase.h"
#include "tools/DeformableModelWriter.h"
#include "tools/SkeletonWriter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kBenchAnimations = 40;
const int kBenchRangeStrike = 1;
const int kBenchRangeSync = 2;

class CBenchAnimatedActor : public CActor {
 public:
  CGameModelInstance* poGetGameModelInstance() override { return &m_oModel; }
  CDeformableModelInstance* getDFMInstancePtr() override { return &m_oModel; }
  CGameModelInstance m_oModel;
};

// Animations "anim00".. of 31 frames (the first the rest); every one has a "strike" range
// 10..20 and every even one a "sync" range 10..20 and two signals.
struct SGameModelBenchFigure {
  CSkeleton skeleton;
  CDeformableModel model;
  std::vector<std::string> names;
  std::vector<CGameModelInstance::SAnimationLookup> table;

  SGameModelBenchFigure() {
    if (!gScratchMemory) initScratchMemory();
    initAnimationSystemClasses();
    SSkeletonFileDesc desc = skeletonOfBones({"root", "spine", "arm", "leg"}, {-1, 0, 1, 0});
    desc.ranges = {{"strike", kBenchRangeStrike}, {"sync", kBenchRangeSync}};
    for (int a = 0; a < kBenchAnimations; ++a) {
      names.push_back((a < 10 ? "anim0" : "anim") + std::to_string(a));
      SAnimNodeDesc node = hierarchyNode(names.back(), {rawNode(names.back(), "none.ani")}, 0);
      node.nextAnimation = -3;
      node.ranges = {{kBenchRangeStrike, 10.0f, 20.0f, {}}};
      if (a % 2 == 0) {
        node.ranges.push_back({kBenchRangeSync, 10.0f, 20.0f, {}});
        node.events = {{4, 0, 7, {}}, {16, 0, 7, {}}};
      }
      desc.animations.push_back(node);
    }
    const Bytes bytes = writeSkeletonFile(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    skeleton.loadStreamBinary(stream, "bench", error);
    for (int a = 0; a < skeleton.getAnimationCount(); ++a) skeleton.getAnimation(a)->setFrameCount(31);
    const std::vector<std::array<float, 3>> offsets = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 1, 0}}, {{0, -1, 0}}};
    const Bytes modelBytes = writeDeformableModel(boneOffsetsModel("bench.skl", offsets));
    CInStreamMemory modelStream(modelBytes.data(), static_cast<int>(modelBytes.size()));
    model.loadHeader(modelStream, "bench.bfm", error);
    model.setSkeletonPtr(&skeleton, error);
    for (int a = 0; a < kBenchAnimations; ++a) table.push_back({1000 + a, nullptr});
    for (int a = 0; a < kBenchAnimations; ++a) table[a].szAnimation = names[a].c_str();
  }
};

// The figure, a game base and count actors with bound, table-resolved instances.
struct SGameModelBenchScene {
  SGameModelBenchFigure figure;
  CTestGameBase game;
  std::vector<CBenchAnimatedActor*> actors;

  explicit SGameModelBenchScene(int count) {
    CEntity::initClass(gActorClassRegistry);
    for (int i = 0; i < count; ++i) {
      CBenchAnimatedActor* actor = new CBenchAnimatedActor;
      actor->setName(("Bench" + std::to_string(i)).c_str());
      const CVector position(static_cast<float>(i % 2) * 4.0f, 0.0f, static_cast<float>(i / 2) * 10.0f);
      actor->setWorldPosition(position);
      game.addActorToList(actor);
      actor->m_oModel.setModelPtr(&figure.model);
      DynamicString error;
      CStrList warnings;
      actor->m_oModel.setup(actor, error, warnings);
      actor->m_oModel.vAnimation_SetLookupArray(figure.table.data(), static_cast<int>(figure.table.size()));
      actors.push_back(actor);
    }
  }
  ~SGameModelBenchScene() {
    for (CBenchAnimatedActor* actor : actors) actor->m_oModel.setModelPtr(nullptr);
    game.unloadLevel();
  }
};

void setGameModelCounter(benchmark::State& state) {
  state.counters["us_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlayAndQueryByEnum(benchmark::State& state) {
  SGameModelBenchScene scene(static_cast<int>(state.range(0)));
  int frame = 0;
  for (auto _ : state) {
    int found = 0;
    for (size_t i = 0; i < scene.actors.size(); ++i) {
      CGameModelInstance& model = scene.actors[i]->m_oModel;
      const int row = static_cast<int>((i * 7 + static_cast<size_t>(frame / 30)) % kBenchAnimations);
      model.bAnimation_PlayByEnum(1000 + row, 0, false, 0.1f);
      found += model.bAnimation_InRange(kBenchRangeStrike, 0) ? 1 : 0;
      found += model.eAnimation_GetAnimationEnumCurrent(0);
      model.advance(1.0f / 30.0f);
    }
    benchmark::DoNotOptimize(found);
    ++frame;
  }
  setGameModelCounter(state);
}

void BM_PlayAndQueryByName(benchmark::State& state) {
  SGameModelBenchScene scene(static_cast<int>(state.range(0)));
  int frame = 0;
  for (auto _ : state) {
    int found = 0;
    for (size_t i = 0; i < scene.actors.size(); ++i) {
      CGameModelInstance& model = scene.actors[i]->m_oModel;
      const size_t row = (i * 7 + static_cast<size_t>(frame / 30)) % kBenchAnimations;
      model.bAnimation_PlayByName(scene.figure.names[row].c_str(), 0, false, 0.1f);
      found += model.bAnimation_InRange("strike", 0) ? 1 : 0;
      found += model.bAnimation_PlayingByName(scene.figure.names[row].c_str(), 0) ? 1 : 0;
      model.advance(1.0f / 30.0f);
    }
    benchmark::DoNotOptimize(found);
    ++frame;
  }
  setGameModelCounter(state);
}

void BM_SyncFrame(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  SGameModelBenchScene scene(pairs * 2);
  const float dt = 1.0f / 30.0f;
  for (auto _ : state) {
    for (int p = 0; p < pairs; ++p) {
      CBenchAnimatedActor* master = scene.actors[p * 2];
      CBenchAnimatedActor* slave = scene.actors[p * 2 + 1];
      if (!master->m_oModel.bSync_IsSyncing())
        CGameModelInstance::bSync_Start(master, slave, "anim02", "anim03", true);
      master->m_oModel.process(dt);
      master->m_oModel.advance(dt);
      slave->m_oModel.process(dt);
    }
    benchmark::DoNotOptimize(scene.actors.data());
  }
  setGameModelCounter(state);
}

BENCHMARK(BM_PlayAndQueryByEnum)->Arg(1)->Arg(20)->Arg(100);
BENCHMARK(BM_PlayAndQueryByName)->Arg(1)->Arg(20)->Arg(100);
BENCHMARK(BM_SyncFrame)->Arg(1)->Arg(20)->Arg(100);

}  // namespace
