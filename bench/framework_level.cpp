// The level's main road: a generated level of 2,000 actors read into the game base
// (actors created by class name, filled from their properties, listed and indexed by
// name), and the per-frame cost of the actor lists over those 2,000 actors (the active
// set, the process list and processing it).
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "actors/WayPoint.h"
#include "game/actors/Actor.h"
#include "io/MemoryStream.h"
#include "tools/LevelWriter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const int kActors = 2000;

class CBenchGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
};

void registerClasses() {
  CEntity::registryEntry().registerClass(gActorClassRegistry);
  // With its properties, so that the actors' property lines are read as in the game.
  if (CActorBase::registryEntry().registerClass(gActorClassRegistry))
    CActorBase::initProperties(CActorBase::registryEntry());
  CActor::registryEntry().registerClass(gActorClassRegistry);
  // The game actor is abstract: a level places its plainest subclass, the way point.
  CWayPoint::registryEntry().registerClass(gActorClassRegistry);
}

std::string generatedLevel() {
  SLevelWriterText level;
  for (int i = 0; i < kActors; ++i) {
    std::string x = std::to_string(i % 100), z = std::to_string(i / 100);
    level.actors.push_back({"Actor_" + std::to_string(i), "CWayPoint",
                            {{"pos", x + ", 0, " + z}, {"processRadius", "60"}, {"sortBias", "0.5"}}});
  }
  level.hero = "Actor_0";
  return writeLevelText(level);
}

void BM_LoadLevel(benchmark::State& state) {
  registerClasses();
  const std::string text = generatedLevel();
  CBenchGame* game = new CBenchGame;
  for (auto _ : state) {
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    DynamicString error;
    if (!game->loadLevelFromStream(stream, error)) {
      state.SkipWithError(static_cast<const char*>(error));
      break;
    }
    state.PauseTiming();
    game->unloadLevel();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kActors);
  delete game;
}
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond);

void BM_ActorListsPerFrame(benchmark::State& state) {
  registerClasses();
  const std::string text = generatedLevel();
  CBenchGame* game = new CBenchGame;
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  DynamicString error;
  if (!game->loadLevelFromStream(stream, error)) state.SkipWithError(static_cast<const char*>(error));
  for (CActor* a = game->m_pFirstActor; a; a = a->getNextActor())
    a->setActorFlags(a->getActorFlags() | CActorBase::kFlagMayProcess | CActorBase::kFlagAlwaysProcess |
                     CActorBase::kFlagListedForRendering);
  game->buildSetActorList();
  for (auto _ : state) {
    // A change every frame, as enabling and disabling actors makes it.
    game->m_bActorListChanged = true;
    game->buildActiveSetActorList();
    game->buildActorProcessList();
    game->processActorProcessList();
    benchmark::DoNotOptimize(game->getProcessCount());
  }
  state.SetItemsProcessed(state.iterations() * kActors);
  game->unloadLevel();
  delete game;
}
BENCHMARK(BM_ActorListsPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
