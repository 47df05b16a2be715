// The cost of one death's report to the spawners: vBroadcastActorDone walks the level's
// actor list, and every spawner looks through its keys for the dead actor. 50 spawners of
// 20 keys each stand among 1000 spawned actors; each iteration reports one living actor
// dead and re-arms its key. Beside it, the same lookup through one hash map from actor to
// (spawner, key), the index a game could keep instead of the walk. Compare the times per
// iteration (one death each).
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/actors/LinePath.h"
#include "game/props/Spawner.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

const int kBenchSpawners = 50;
const int kBenchKeysPerSpawner = 20;

class CSpawnerBenchGrunt : public CActor {
 public:
  static CEntity* create() { return new CSpawnerBenchGrunt; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CSpawnerBenchGrunt", &CSpawnerBenchGrunt::create, &fileVersion, 1,
                                 &CActor::registryEntry(), sizeof(CSpawnerBenchGrunt), nullptr);
    return type;
  }
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};
int CSpawnerBenchGrunt::fileVersion = 1;

// Fifty active spawners whose keys all hold living grunts.
class CSpawnerScene {
 public:
  CSpawnerScene() {
    if (!gScratchMemory) initScratchMemory();
    CEntity::initClass(gActorClassRegistry);
    if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
      CActorBase::initProperties(CActorBase::registryEntry());
    if (CActor::registryEntry().registerClass(gActorClassRegistry)) CActor::initProperties(CActor::registryEntry());
    OstrelVirtualMachine::init();
    CLinePath::initClass(gActorClassRegistry);
    CSpawner::initClass(gActorClassRegistry);
    CSpawnerBenchGrunt::registryEntry().registerClass(gActorClassRegistry);
    for (int s = 0; s < kBenchSpawners; ++s) {
      CSpawner* spawner = new CSpawner;
      spawner->setKeyCount(kBenchKeysPerSpawner);
      for (int k = 0; k < kBenchKeysPerSpawner; ++k) spawner->getSpawnerKey(k)->keyName = "CSpawnerBenchGrunt";
      m_game.addActorToList(spawner);
      DynamicString error;
      CStrList warnings;
      m_bReady = spawner->setup(error, warnings) && m_bReady;
      spawner->vActivate();
      m_spawners.push_back(spawner);
      for (int k = 0; k < kBenchKeysPerSpawner; ++k) m_actors.push_back({spawner, k});
    }
  }
  ~CSpawnerScene() {
    for (CActor** head : {&m_game.m_pFirstActor, &m_game.m_pFirstRecycled})
      while (*head) (*head)->deleteThis();
    OstrelVirtualMachine::kill();
  }

  bool m_bReady = true;
  CTestGameBase m_game;
  std::vector<CSpawner*> m_spawners;
  std::vector<std::pair<CSpawner*, int>> m_actors;
};

void BM_BroadcastActorDone(benchmark::State& state) {
  CSpawnerScene scene;
  if (!scene.m_bReady) {
    state.SkipWithError("the spawners did not set up");
    return;
  }
  size_t next = 0;
  for (auto _ : state) {
    // Reported dead, then its key takes it back (forced activation of that spawner would
    // respawn all its done keys; the bookkeeping alone is put back here).
    const std::pair<CSpawner*, int>& slot = scene.m_actors[next];
    CActor* actor = slot.first->poGetActor(slot.second);
    CSpawner::vBroadcastActorDone(actor);
    state.PauseTiming();
    scene.m_game.enableActor(actor, false);
    scene.m_game.addActorToTransientRecycler(actor);
    slot.first->vForceActivate();
    state.ResumeTiming();
    next = (next + 1) % scene.m_actors.size();
  }
}
BENCHMARK(BM_BroadcastActorDone)->Unit(benchmark::kNanosecond);

// The yardstick: one hash lookup from the actor to its spawner and key.
void BM_HashMapActorDone(benchmark::State& state) {
  CSpawnerScene scene;
  std::unordered_map<const CActor*, std::pair<CSpawner*, int>> index;
  for (const std::pair<CSpawner*, int>& slot : scene.m_actors) index[slot.first->poGetActor(slot.second)] = slot;
  std::vector<const CActor*> actors;
  for (const std::pair<CSpawner*, int>& slot : scene.m_actors) actors.push_back(slot.first->poGetActor(slot.second));
  size_t next = 0;
  int found = 0;
  for (auto _ : state) {
    auto it = index.find(actors[next]);
    if (it != index.end()) found += it->second.second;
    benchmark::DoNotOptimize(found);
    next = (next + 1) % actors.size();
  }
}
BENCHMARK(BM_HashMapActorDone)->Unit(benchmark::kNanosecond);

}  // namespace
