// Local obstacle avoidance: a whole steering answer worked out fresh (actors gathered, the
// grid set up, footprints drawn, the search and the sweeps) and one served from the cache,
// by the number of actors around; then the grid search alone beside a plain breadth-first
// search over the same 32 x 32 occupancy, the baseline of the field (no path-finding
// library is installed), so that the ratio of the two can be read off one run.
#include "core/ScratchMemory.h"
#include "core/math/EulerAngles.h"
#include "game/actors/Actor.h"
#include "world/ObsAvoidQuery.h"
#include "world/ObstacleAvoidance.h"
#include "world/PortalSet.h"
#include "world/VoxelGrid.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace {

class CBenchObstacle : public CActor {
 public:
  bool isAIObstacle(CActor*) override { return true; }
};

// The grid search and the avoidance both take their work records from the scratch stack.
void vEnsureScratchMemory() {
  if (!gScratchMemory) initScratchMemory();
}

// Actors standing across the way from (0, 0, 0) to (0, 0, 20), and one character.
class CAvoidanceScene {
 public:
  explicit CAvoidanceScene(int actors) {
    vEnsureScratchMemory();
    for (int i = 0; i < actors; ++i) {
      m_actors.emplace_back(new CBenchObstacle);
      CBenchObstacle* actor = m_actors.back().get();
      actor->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 5, 1)));
      // The first in the way, the others in a loose ring beside it.
      const CVector position(i == 0 ? 0.0f : static_cast<float>((i % 2) ? 1 : -1) * (3.5f + 0.5f * i),
                             0.0f, 7.0f + static_cast<float>(i % 3));
      actor->setPosEulerAngles(&position, &kZeroEulerAngles);
      actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
      gPortalSet.putActorIntoBsp(actor);
    }
    const CVector start(0, 0, 0);
    m_character.setPosEulerAngles(&start, &kZeroEulerAngles);
    gObstacleAvoidance->reset();
  }
  ~CAvoidanceScene() { gObstacleAvoidance->reset(); }

  CObsAvoidQuery query(CActor* owner) const {
    CObsAvoidQuery q;
    q.m_poOwner = owner;
    q.m_vecStart = CVector(0, 0, 0);
    q.m_vecGoal = q.m_vecDesiredPoint = CVector(0, 0, 20);
    q.m_nFlags = CObsAvoidQuery::kFlagSeekGoal;
    return q;
  }

  CBenchObstacle m_character;
  std::vector<std::unique_ptr<CBenchObstacle>> m_actors;
};

void reportSolves(benchmark::State& state) {
  state.counters["solves_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Args: actors around. A query without a character is never cached: every solve is fresh.
void BM_AvoidanceSolveFresh(benchmark::State& state) {
  CAvoidanceScene scene(static_cast<int>(state.range(0)));
  int failed = 0;
  for (auto _ : state) {
    CObsAvoidQuery q = scene.query(nullptr);
    benchmark::DoNotOptimize(gObstacleAvoidance->solve(q));
    failed += (q.m_nFlags & CObsAvoidQuery::kResultFailed) != 0;
  }
  reportSolves(state);
  state.counters["failed"] = static_cast<double>(failed) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AvoidanceSolveFresh)->Arg(1)->Arg(4)->Arg(8);

// Args: actors around. The character's answer is remembered after the first solve.
void BM_AvoidanceSolveCached(benchmark::State& state) {
  CAvoidanceScene scene(static_cast<int>(state.range(0)));
  CObsAvoidQuery first = scene.query(&scene.m_character);
  gObstacleAvoidance->solve(first);
  for (auto _ : state) {
    CObsAvoidQuery q = scene.query(&scene.m_character);
    benchmark::DoNotOptimize(gObstacleAvoidance->solve(q));
  }
  reportSolves(state);
  state.counters["cached"] = CObstacleAvoidance::getCachedAnswerCount();
}
BENCHMARK(BM_AvoidanceSolveCached)->Arg(1)->Arg(8);

// The grid searches: from the middle of the near edge to the middle of the far edge
// around a wall across most of the grid (arg 1) or over an open grid (arg 0).
std::array<bool, kVoxelCount> benchOccupancy(bool wall) {
  std::array<bool, kVoxelCount> blocked{};
  if (wall)
    for (int x = 3; x < 30; ++x) blocked[x + 32 * 14] = blocked[x + 32 * 15] = true;
  return blocked;
}
const short kBenchSearchStart = 16 + 32 * 1;
const short kBenchSearchTarget = 16 + 32 * 30;

void BM_VoxelGridSearch(benchmark::State& state) {
  vEnsureScratchMemory();
  std::unique_ptr<CVoxelGrid> grid(new CVoxelGrid);
  grid->setup(CVector(0, 0, 0), kZeroEulerAngles);
  const std::array<bool, kVoxelCount> blocked = benchOccupancy(state.range(0) != 0);
  for (int v = 0; v < kVoxelCount; ++v)
    if (blocked[v]) grid->markVoxel(v % 32, v / 32);
  int found = 0;
  for (auto _ : state) found += grid->solve(kBenchSearchStart, kBenchSearchTarget);
  state.counters["searches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  grid->reset();
}
BENCHMARK(BM_VoxelGridSearch)->Arg(0)->Arg(1);

// The baseline: breadth-first over the eight neighbours, with a parent array and a queue,
// cleared for every search, and the path walked back as ours is.
void BM_BreadthFirstGridSearch(benchmark::State& state) {
  const std::array<bool, kVoxelCount> blocked = benchOccupancy(state.range(0) != 0);
  std::array<int16_t, kVoxelCount> parent;
  std::array<int16_t, kVoxelCount> queue;
  std::array<int16_t, kVoxelCount> path;
  int found = 0;
  for (auto _ : state) {
    parent.fill(-2);
    int head = 0, tail = 0;
    queue[tail++] = kBenchSearchStart;
    parent[kBenchSearchStart] = -1;
    bool reached = false;
    while (head < tail) {
      const int v = queue[head++];
      if (v == kBenchSearchTarget) {
        reached = true;
        break;
      }
      const int x = v % 32, z = v / 32;
      for (int k = 0; k < 8; ++k) {
        const int nx = x + COABase::kNeighbourStepX[k], nz = z + COABase::kNeighbourStepZ[k];
        if (nx < 0 || nx >= 32 || nz < 0 || nz >= 32) continue;
        const int n = nx + 32 * nz;
        if (blocked[n] || parent[n] != -2) continue;
        parent[n] = static_cast<int16_t>(v);
        queue[tail++] = static_cast<int16_t>(n);
      }
    }
    int length = 0;
    if (reached)
      for (int v = kBenchSearchTarget; v >= 0; v = parent[v]) path[length++] = static_cast<int16_t>(v);
    benchmark::DoNotOptimize(path.data());
    found += reached;
  }
  state.counters["searches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BreadthFirstGridSearch)->Arg(0)->Arg(1);

}  // namespace
