// Trigger volumes watching actors, a frame at a time: each trigger's tracking step over a
// crowd that walks about. "Cached" triggers look only at the candidates they gathered at
// set-up (at most 64); "searching" triggers, with more candidates than that, ask the
// world's partition for the actors near them every frame. Beside them, the same boxes in
// Bullet's dynamic AABB tree (btDbvt): the actors' leaves moved each frame and the trees
// of triggers and actors tested for overlapping pairs, the field's usual broad phase.
#include "actors/Trigger.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/math/EulerAngles.h"
#include "framework/GameBase.h"
#include "tests/world/SetLoadFixture.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

const int kTriggerBenchCells = 4;
const float kTriggerBenchCellSize = 50.0f;
const float kTriggerBenchSpan = kTriggerBenchCells * kTriggerBenchCellSize;
const float kTriggerBenchDt = 1.0f / 30.0f;

class CTriggerBenchGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
};

// A crowd of actors over a level of 4 x 4 x 4 rooms and a row of triggers among them.
class CTriggerScene {
 public:
  CTriggerScene(int triggers, int actors) {
    if (!gScratchMemory) initScratchMemory();
    SSetFixtureDesc desc = describeSetGrid(kTriggerBenchCells, kTriggerBenchCellSize);
    DynamicString error;
    m_bReady = loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(10.0f, kTriggerBenchSpan - 10.0f);
    for (int i = 0; i < actors; ++i) {
      m_actors.emplace_back(new CActor);
      CActor* actor = m_actors.back().get();
      actor->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 6, 1)));
      const float x = across(random);
      const float z = across(random);
      const CVector position(x, 1.0f, z);
      actor->setPosEulerAngles(&position, &kZeroEulerAngles);
      m_game.addActorToList(actor);
      gPortalSet.putActorIntoBsp(actor);
      m_velocity.push_back(CVector(std::cos(x) * 4.0f, 0.0f, std::sin(z) * 4.0f));
    }
    for (int i = 0; i < triggers; ++i) {
      m_triggers.emplace_back(new CTrigger);
      CTrigger* trigger = m_triggers.back().get();
      trigger->m_nActivationType = CTrigger::eActivationContainsActor;
      trigger->m_vecTriggerSize = CVector(12, 10, 12);
      const CVector position(across(random), 4.0f, across(random));
      trigger->setPosEulerAngles(&position, &kZeroEulerAngles);
      CStrList warnings;
      trigger->setup(error, warnings);
    }
  }
  ~CTriggerScene() {
    for (auto& actor : m_actors) gPortalSet.removeActorFromBsp(actor.get());
    m_triggers.clear();
    m_actors.clear();
    gPortalSet.unloadRooms();
  }
  // Every actor a step along its way, bouncing off the level's sides.
  void walk() {
    for (size_t i = 0; i < m_actors.size(); ++i) {
      CActor* actor = m_actors[i].get();
      CVector next = actor->getWorldPosition() + m_velocity[i] * kTriggerBenchDt;
      if (next.x < 5.0f || next.x > kTriggerBenchSpan - 5.0f) m_velocity[i].x = -m_velocity[i].x;
      if (next.z < 5.0f || next.z > kTriggerBenchSpan - 5.0f) m_velocity[i].z = -m_velocity[i].z;
      next = actor->getWorldPosition() + m_velocity[i] * kTriggerBenchDt;
      actor->setPosEulerAngles(&next, &kZeroEulerAngles);
    }
  }
  int frame() {
    walk();
    int active = 0;
    for (auto& trigger : m_triggers) {
      trigger->processAutonomy(kTriggerBenchDt);
      active += trigger->m_bActive ? 1 : 0;
    }
    return active;
  }

  CTriggerBenchGame m_game;
  bool m_bReady = false;
  std::vector<std::unique_ptr<CActor>> m_actors;
  std::vector<CVector> m_velocity;
  std::vector<std::unique_ptr<CTrigger>> m_triggers;
};

void reportFrames(benchmark::State& state, int triggers, int actors) {
  state.counters["trigger_actor_pairs"] = static_cast<double>(triggers) * actors;
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Args: triggers, actors. 64 actors or fewer fit every trigger's cache; more make every
// trigger search the partition each frame.
void BM_TriggerFrame(benchmark::State& state) {
  const int triggers = static_cast<int>(state.range(0));
  const int actors = static_cast<int>(state.range(1));
  CTriggerScene scene(triggers, actors);
  if (!scene.m_bReady) {
    state.SkipWithError("the level did not load");
    return;
  }
  state.SetLabel(scene.m_triggers.front()->m_nCandidateCount > 0 ? "cached" : "searching");
  for (auto _ : state) benchmark::DoNotOptimize(scene.frame());
  reportFrames(state, triggers, actors);
}
BENCHMARK(BM_TriggerFrame)->Args({16, 64})->Args({16, 65})->Args({16, 256})->Args({64, 64})->Args({64, 256});

#ifdef GAME_BENCH_BULLET
// The peer: the same boxes in two dynamic AABB trees, actors' leaves moved every frame and
// the overlapping pairs of the two trees collected.
struct SDbvtPairs : btDbvt::ICollide {
  void Process(const btDbvtNode*, const btDbvtNode*) override { ++pairs; }
  int pairs = 0;
};

btDbvtVolume triggerBenchVolume(const CActorBase& actor) {
  const CBoundingBox3D& box = actor.getBoundingBox();
  const CVector& p = actor.getWorldPosition();
  return btDbvtVolume::FromMM(btVector3(p.x + box.min.x, p.y + box.min.y, p.z + box.min.z),
                              btVector3(p.x + box.max.x, p.y + box.max.y, p.z + box.max.z));
}

void BM_BulletDbvtFrame(benchmark::State& state) {
  const int triggers = static_cast<int>(state.range(0));
  const int actors = static_cast<int>(state.range(1));
  CTriggerScene scene(triggers, actors);
  btDbvt triggerTree, actorTree;
  for (auto& trigger : scene.m_triggers) triggerTree.insert(triggerBenchVolume(*trigger), trigger.get());
  std::vector<btDbvtNode*> leaves;
  for (auto& actor : scene.m_actors) leaves.push_back(actorTree.insert(triggerBenchVolume(*actor), actor.get()));
  for (auto _ : state) {
    scene.walk();
    for (size_t i = 0; i < leaves.size(); ++i) {
      btDbvtVolume volume = triggerBenchVolume(*scene.m_actors[i]);
      actorTree.update(leaves[i], volume);
    }
    SDbvtPairs pairs;
    triggerTree.collideTT(triggerTree.m_root, actorTree.m_root, pairs);
    benchmark::DoNotOptimize(pairs.pairs);
  }
  reportFrames(state, triggers, actors);
}
BENCHMARK(BM_BulletDbvtFrame)->Args({16, 64})->Args({16, 65})->Args({16, 256})->Args({64, 64})->Args({64, 256});
#endif

}  // namespace
