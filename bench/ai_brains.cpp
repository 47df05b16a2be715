// The utility brains' decision: the time of one decision over 100 and 1,000 actors with 1
// and 10 brains deciding in turn, and the game heaps' allocations per decision (none: the
// scratch is shared and made once). Beside it, in the same run, the same brain file
// evaluated naively (every condition of every action for every candidate, nothing cached,
// no early drop, the weights gathered in a vector) and drawn either by a linear walk or by
// std::discrete_distribution.
#include "core/Heap.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "game/ai/MeridaneAIBrain.h"
#include "game/ai/MeridaneAIManager.h"
#include "io/MemoryStream.h"
#include "tests/TestGameBase.h"
#include "tools/BrainFileWriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Only the difference between two readings has a use: the benchmarks take one before and one after
// a decision and add up the change.
uint64_t gameHeapActivity() {
  return gOurHeap.m_nFreeStamp + gOurMem2Heap.m_nFreeStamp + gOurHeap.m_nUsedBlocks + gOurMem2Heap.m_nUsedBlocks;
}

// The bench's conditions: the candidate within 20 ft of the deciding actor, the candidate
// on the other team (odd names), and an independent scalar.
bool benchNear(CActor* self, CActor* target) {
  if (self == nullptr || target == nullptr) return false;
  const CVector d = self->getWorldPosition() - target->getWorldPosition();
  // Squared lengths are compared, 20 * 20 = 400, so no square root is needed. Exactly 20 ft apart
  // is not near, and an actor is near itself.
  return d.dotProduct(d) < 400.0f;
}
bool benchEnemy(CActor* self, CActor* target) { return self != nullptr && self->bIsEnemy(target); }
bool benchYes(CActor*, CActor*) { return true; }
float benchHealth(CActor*, CActor*) { return 0.8f; }

// A condition's m_nCondition indexes this table in naiveWeigh, and the manager is given the row
// count separately as 3, so a new row must change that count too.
const SAIConditionDef kBenchConditions[] = {
    {"Near", 1, benchNear, nullptr},
    {"Enemy", 1, benchEnemy, nullptr},
    {"MyHealth", 0, benchYes, benchHealth},
};

// Each condition entry is a name, the result it expects and a factor. "Near" with 0 therefore
// favours candidates at 20 ft or more, as in StalkLeft and Shoot.
SBrainFileDesc benchBrainFile() {
  SBrainFileDesc brain;
  brain.nDefaultAction = 0;
  brain.actions = {
      {"Idle", 1.0f, 1.0f, 0.0f, 1.0f, {{"MyHealth", 1, 1.0f}}, {}},
      {"Melee", 4.0f, 4.0f, 1.0f, 2.0f, {{"Enemy", 1, 2.0f}, {"Near", 1, 3.0f}, {"MyHealth", 1, 1.0f}}, {{1, 0.5f}}},
      {"StalkLeft", 2.0f, 2.0f, 0.5f, 1.0f, {{"Enemy", 1, 1.5f}, {"Near", 0, 1.0f}}, {}},
      {"Shoot", 3.0f, 3.0f, 1.0f, 1.0f, {{"Enemy", 1, 1.0f}, {"Near", 0, 2.0f}, {"MyHealth", 1, 1.0f}}, {{0, 0.25f}}},
  };
  return brain;
}

// A level of actors in rings, every other one on the hero's team, the brains' owners first.
struct SBrainBenchWorld {
  // Both globals point at this world's own members while it lives, because naiveWeigh walks the
  // actor list through gGameBase. The old values are kept for the destructor.
  SBrainBenchWorld(int nActors, int nBrains) : manager(kBenchConditions, 3) {
    previousGame = gGameBase;
    previousManager = gMeridaneAIManager;
    gGameBase = &game;
    gMeridaneAIManager = &manager;
    manager.vSetCapacity(1);
    const Bytes bytes = writeBrainFile(benchBrainFile());
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    manager.bReadStream_Binary(stream, "bench");
    // Made before the first brain is constructed, and released only after the brains are gone.
    CMeridaneAIBrain::vAllocateStaticData(manager.getConditionCount());
    for (int i = 0; i < nActors; ++i) {
      CActor* actor = new CActor;
      // Rows of 40 actors, 3 ft apart both ways: actor 45 stands at x = 15, z = 3.
      const CVector at(static_cast<float>(i % 40) * 3.0f, 0.0f, static_cast<float>(i / 40) * 3.0f);
      actor->setPos(&at, nullptr);
      actor->vSetGameActorFlag(i % 2 ? c_mGameActorFlag_TeamHero | c_mGameActorFlag_EnemyVillain
                                     : c_mGameActorFlag_TeamVillain | c_mGameActorFlag_EnemyHero,
                               true);
      game.addActorToList(actor);
      actors.push_back(actor);
    }
    // The first nBrains actors become owners, so nBrains must not exceed nActors. The name must
    // match the one the brain file was read under.
    for (int i = 0; i < nBrains; ++i) brains.emplace_back(new CMeridaneAIBrain(actors[i], "bench"));
  }
  // Brains go first, since their owners are actors of the level unloaded next. The globals still
  // point at this world during both steps.
  ~SBrainBenchWorld() {
    brains.clear();
    game.unloadLevel();
    gGameBase = previousGame;
    gMeridaneAIManager = previousManager;
    CMeridaneAIBrain::vDeallocateStaticData();
  }
  CTestGameBase game;
  CMeridaneAIManager manager;
  // Plain pointers: this world never deletes the actors itself and leaves them to the game's
  // unloadLevel.
  std::vector<CActor*> actors;
  std::vector<std::unique_ptr<CMeridaneAIBrain>> brains;
  CGameBase* previousGame = nullptr;
  CMeridaneAIManager* previousManager = nullptr;
};

// The naive decision: every (action, candidate) weighed from scratch.
struct SNaiveChoice {
  int nAction;
  CActor* poTarget;
  float fWeight;
};
void naiveWeigh(const SAIBrainData& data, const CMeridaneAIManager& manager, CActor* owner,
                std::vector<SNaiveChoice>& out) {
  for (int a = 0; a < data.m_nActions; ++a) {
    const SAIAction& action = data.m_paoAction[a];
    // The owner is not skipped, so it can be its own candidate.
    for (CActor* candidate = gGameBase->m_pFirstActor; candidate; candidate = candidate->getNextActor()) {
      if (!candidate->isEnabled()) continue;
      float w = action.m_fWeightInitial;
      for (int c = 0; c < action.m_nConditions; ++c) {
        const SAICondition& condition = action.m_paoCondition[c];
        const SAIConditionDef& row = kBenchConditions[condition.m_nCondition];
        const bool bResult = row.pfbCondition(owner, row.bTargetActorDependent ? candidate : nullptr);
        if (bResult != condition.m_bExpected) continue;
        w *= condition.m_fValue * (row.pffScalar ? row.pffScalar(owner, candidate) : 1.0f);
      }
      // Up to one entry per action and enabled candidate: four actions and 100 actors give at most
      // 400.
      if (w > 0.0f) out.push_back({a, candidate, w});
    }
  }
}

// heap: the game heaps' activity inside the decisions alone (the benchmark's own
// bookkeeping between iterations is left out).
void setCounters(benchmark::State& state, int nBrains, uint64_t heap) {
  const double decisions = static_cast<double>(state.iterations()) * nBrains;
  state.counters["decisions"] = decisions;
  // An inverted rate is seconds per decision: 1,000,000 decisions in 0.5 s give 5e-7, which the
  // console shows as 500n.
  state.counters["ns_per_decision"] =
      benchmark::Counter(decisions, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["heap_per_decision"] = static_cast<double>(heap) / decisions;
}

void BM_BrainDecision(benchmark::State& state) {
  const int nBrains = static_cast<int>(state.range(1));
  SBrainBenchWorld world(static_cast<int>(state.range(0)), nBrains);
  gRandomNumber = 12345u;
  uint64_t heap = 0;
  for (auto _ : state) {
    for (auto& brain : world.brains) {
      const uint64_t heap0 = gameHeapActivity();
      brain->vDetermineActionAndTargetActor(nullptr);
      heap += gameHeapActivity() - heap0;
      // Outside the heap readings but inside the timed loop, so its time counts towards
      // ns_per_decision.
      brain->vProcess(1.0f / 30.0f);
      benchmark::DoNotOptimize(brain->m_nCurrentAction);
    }
  }
  setCounters(state, nBrains, heap);
}

void BM_NaiveLinearDraw(benchmark::State& state) {
  const int nBrains = static_cast<int>(state.range(1));
  SBrainBenchWorld world(static_cast<int>(state.range(0)), nBrains);
  const SAIBrainData& data = *world.manager.getBrainData(0);
  gRandomNumber = 12345u;
  uint64_t heap = 0;
  for (auto _ : state) {
    for (auto& brain : world.brains) {
      const uint64_t heap0 = gameHeapActivity();
      // Destroyed after the closing heap reading, so its release is not part of the count.
      std::vector<SNaiveChoice> choices;
      naiveWeigh(data, world.manager, brain->poGetOwner(), choices);
      float total = 0.0f;
      for (const SNaiveChoice& c : choices) total += c.fWeight;
      // With weights 2, 3 and 5 and a random 0.4, r starts at 4. The first weight is passed,
      // leaving 2, which is below 3, so the second choice is drawn.
      float r = total * fRandUnit();
      // Stays null when there are no choices, or if rounding carries r past the last weight.
      const SNaiveChoice* chosen = nullptr;
      for (const SNaiveChoice& c : choices) {
        if (r < c.fWeight) {
          chosen = &c;
          break;
        }
        r -= c.fWeight;
      }
      benchmark::DoNotOptimize(chosen);
      heap += gameHeapActivity() - heap0;
    }
  }
  setCounters(state, nBrains, heap);
}

void BM_NaiveDiscreteDistribution(benchmark::State& state) {
  const int nBrains = static_cast<int>(state.range(1));
  SBrainBenchWorld world(static_cast<int>(state.range(0)), nBrains);
  const SAIBrainData& data = *world.manager.getBrainData(0);
  std::mt19937 engine(12345u);
  uint64_t heap = 0;
  for (auto _ : state) {
    for (auto& brain : world.brains) {
      const uint64_t heap0 = gameHeapActivity();
      std::vector<SNaiveChoice> choices;
      naiveWeigh(data, world.manager, brain->poGetOwner(), choices);
      std::vector<float> weights;
      weights.reserve(choices.size());
      for (const SNaiveChoice& c : choices) weights.push_back(c.fWeight);
      // The distribution prepares its probabilities anew for every decision, and that cost is part
      // of the measurement.
      std::discrete_distribution<int> draw(weights.begin(), weights.end());
      // An empty distribution still draws 0, which would index an empty vector, hence the test
      // first.
      benchmark::DoNotOptimize(choices.empty() ? nullptr : &choices[draw(engine)]);
      heap += gameHeapActivity() - heap0;
    }
  }
  setCounters(state, nBrains, heap);
}

// The order is fixed by the benchmarks: range(0) is the actors, range(1) the brains.
void brainBenchArgs(benchmark::internal::Benchmark* b) {
  for (int actors : {100, 1000})
    for (int brains : {1, 10}) b->Args({actors, brains});
}

}  // namespace

BENCHMARK(BM_BrainDecision)->Apply(brainBenchArgs);
BENCHMARK(BM_NaiveLinearDraw)->Apply(brainBenchArgs);
BENCHMARK(BM_NaiveDiscreteDistribution)->Apply(brainBenchArgs);
