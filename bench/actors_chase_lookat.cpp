// The chase's re-plan and the look-at controller's candidate tests.
//
// The chase: on a generated mesh of 2,048 square 4-foot polys (48 by 48 cells with a pillar
// left out every third cell of every third row, so that routes bend), chasers re-plan to
// fixed goals exactly as the chase does on its re-plan interval (bMotionSetup_Chase: the
// query's set-up, the solve with the chase's clearance, the fallbacks and the obstacle
// avoidance), and the bare solve of the same queries is timed on its own. Beside them, in
// the same run, Detour answers the same start and goal pairs on a one-tile mesh made of the
// same polygons: findPath alone, and the whole query that matches our solve (both ends
// located with findNearestPoly, findPath, then findStraightPath for the points). Detour's
// path has no clearance from the walls; ours keeps the chase's 2 feet.
//
// The look-at: 8, 32 and 128 characters stand about the sample level's courtyard and each
// one, every frame, scores the others as its look-at controller builds its candidate list
// (in the game's character order, each candidate through testLookatObjectHelper, one sight
// ray each, until ten are listed). Measured as sight rays per second.
#include "bench/BenchCourtyard.h"
#include "bench/BenchPillarMesh.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "game/actors/BCCharacter.h"
#include "game/actors/Character.h"
#include "game/actors/CharacterLookatController.h"
#include "io/MemoryStream.h"
#include "tests/TestGameBase.h"
#include "tools/NavMeshWriter.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const int kChaseBenchSide = 48;
const float kChaseBenchCell = 4.0f;
const int kChaseBenchPairs = 64;
// Routes longer than this many cells would pass the query's 64 polys.
const int kChaseBenchMaxCells = 40;

SNavMeshWriterDesc chaseBenchDesc() { return benchPillarMeshDesc(kChaseBenchSide, kChaseBenchCell); }

class CBenchChaser : public CBCCharacter {
 public:
  explicit CBenchChaser(const CVector& at) {
    m_nCreateStatus = kStateEnabled;
    m_fCapsuleRadius = 1.0f;
    setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 6, 1)));
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    setPosEulerAngles(&at, &angles);
  }
  const SNavMeshPathQuery& query() const { return *m_poPathQuery; }
};

struct SChaseBenchPair {
  CVector vecStart;
  CVector vecGoal;
};

// The mesh (ours, and Detour's of the same polygons), the start and goal pairs both answer,
// and a chaser standing at each start.
class CChaseBenchScene {
 public:
  CChaseBenchScene() {
    m_desc = chaseBenchDesc();
    const Bytes bytes = writeNavMeshBlock(m_desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    m_poMesh.reset(new CNavMesh);
    if (!loadNavigationBlock(stream, *m_poMesh, error)) return;
    m_poPreviousMesh = gNavMesh;
    gNavMesh = m_poMesh.get();
#ifdef GAME_BENCH_DETOUR
    if (!buildDetour()) return;
#endif
    choosePairs();
  }
  ~CChaseBenchScene() {
    m_chasers.clear();
    if (m_poMesh && gNavMesh == m_poMesh.get()) gNavMesh = m_poPreviousMesh;
  }
  bool ready() const { return static_cast<int>(m_pairs.size()) == kChaseBenchPairs; }
  int polyCount() const { return m_poMesh->getPolyCount(); }
  const std::vector<SChaseBenchPair>& pairs() const { return m_pairs; }
  CBenchChaser& chaser(int i) { return *m_chasers[i]; }
  // The chase's own query for pair i, as its set-up leaves it.
  const SNavMeshPathQuery& chaseQuery(int i) const { return m_queries[i]; }

  static bool chaseTo(CBenchChaser& chaser, const CVector& goal) {
    CBCCharacter::SChaseInfo info;
    info.bUseGoal = true;
    info.vecGoal = goal;
    return chaser.bMotionSetup_Chase(info);
  }

#ifdef GAME_BENCH_DETOUR
  dtNavMeshQuery& detourQuery() { return m_detour.query(); }
  const dtQueryFilter& detourFilter() const { return m_detour.filter(); }
  int detourSolve(const SChaseBenchPair& pair, dtPolyRef* corridor, int& corridorCount) {
    return m_detour.solve(pair.vecStart, pair.vecGoal, corridor, corridorCount);
  }
  bool detourEnds(const SChaseBenchPair& pair, dtPolyRef& startRef, dtPolyRef& goalRef) const {
    return m_detour.ends(pair.vecStart, pair.vecGoal, startRef, goalRef);
  }
  static const int kDetourMaxCorridor = CBenchDetourMesh::kMaxCorridor;
#endif

 private:
  void choosePairs() {
    std::mt19937 random(63);
    std::uniform_int_distribution<int> cell(0, kChaseBenchSide - 1);
    for (int attempt = 0; attempt < 10000 && static_cast<int>(m_pairs.size()) < kChaseBenchPairs; ++attempt) {
      const int x0 = cell(random), z0 = cell(random), x1 = cell(random), z1 = cell(random);
      if (benchIsPillar(x0, z0) || benchIsPillar(x1, z1)) continue;
      const int cells = std::abs(x1 - x0) + std::abs(z1 - z0);
      if (cells < 8 || cells > kChaseBenchMaxCells) continue;
      SChaseBenchPair pair;
      pair.vecStart = CVector((x0 + 0.5f) * kChaseBenchCell, 0.0f, (z0 + 0.5f) * kChaseBenchCell);
      pair.vecGoal = CVector((x1 + 0.5f) * kChaseBenchCell, 0.0f, (z1 + 0.5f) * kChaseBenchCell);
      std::unique_ptr<CBenchChaser> chaser(new CBenchChaser(pair.vecStart));
      if (!chaseTo(*chaser, pair.vecGoal) || chaser->query().m_eStatus != eSolveOk) continue;
#ifdef GAME_BENCH_DETOUR
      dtPolyRef corridor[kDetourMaxCorridor];
      int corridorCount = 0;
      if (detourSolve(pair, corridor, corridorCount) == 0) continue;
#endif
      m_queries.push_back(chaser->query());
      m_chasers.push_back(std::move(chaser));
      m_pairs.push_back(pair);
    }
  }

#ifdef GAME_BENCH_DETOUR
  bool buildDetour() { return m_detour.build(m_desc, kChaseBenchSide * kChaseBenchCell); }
  CBenchDetourMesh m_detour;
#endif

  SNavMeshWriterDesc m_desc;
  std::unique_ptr<CNavMesh> m_poMesh;
  CNavMesh* m_poPreviousMesh = nullptr;
  std::vector<SChaseBenchPair> m_pairs;
  std::vector<std::unique_ptr<CBenchChaser>> m_chasers;
  std::vector<SNavMeshPathQuery> m_queries;
};

// A re-plan of the chase: each chaser in turn sets its chase up again to its goal.
void BM_ChaseReplan(benchmark::State& state) {
  CChaseBenchScene scene;
  if (!scene.ready()) return state.SkipWithError("the mesh or its pairs did not come out");
  size_t next = 0;
  for (auto _ : state) {
    const int i = static_cast<int>(next++ % kChaseBenchPairs);
    if (!CChaseBenchScene::chaseTo(scene.chaser(i), scene.pairs()[i].vecGoal)) return state.SkipWithError("no path");
  }
  state.counters["replans"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["mesh_polys"] = scene.polyCount();
}
BENCHMARK(BM_ChaseReplan);

// The bare solve of the chase's own queries (ends placed, the search, the clearance and the
// points).
void BM_ChaseSolve_Ours(benchmark::State& state) {
  CChaseBenchScene scene;
  if (!scene.ready()) return state.SkipWithError("the mesh or its pairs did not come out");
  std::vector<SNavMeshPathQuery> queries;
  for (int i = 0; i < kChaseBenchPairs; ++i) queries.push_back(scene.chaseQuery(i));
  size_t next = 0;
  double polys = 0.0, points = 0.0;
  for (auto _ : state) {
    SNavMeshPathQuery& query = queries[next++ % kChaseBenchPairs];
    gNavMesh->solve(&query);
    if (query.m_eStatus != eSolveOk) return state.SkipWithError("no path");
    polys += query.m_nPolyCount;
    points += query.m_nPathCount;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["route_polys"] = polys / n;
  state.counters["points"] = points / n;
  state.counters["mesh_polys"] = scene.polyCount();
  state.counters["solves"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChaseSolve_Ours);

#ifdef GAME_BENCH_DETOUR
// Detour's whole query: both ends, the corridor and its straight path.
void BM_ChaseSolve_Detour(benchmark::State& state) {
  CChaseBenchScene scene;
  if (!scene.ready()) return state.SkipWithError("the mesh or its pairs did not come out");
  dtPolyRef corridor[CChaseBenchScene::kDetourMaxCorridor];
  size_t next = 0;
  double polys = 0.0, points = 0.0;
  for (auto _ : state) {
    int corridorCount = 0;
    const int count = scene.detourSolve(scene.pairs()[next++ % kChaseBenchPairs], corridor, corridorCount);
    if (count == 0) return state.SkipWithError("no path");
    polys += corridorCount;
    points += count;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["route_polys"] = polys / n;
  state.counters["points"] = points / n;
  state.counters["solves"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChaseSolve_Detour);

// findPath alone, between the ends' polys found beforehand.
void BM_ChaseFindPath_Detour(benchmark::State& state) {
  CChaseBenchScene scene;
  if (!scene.ready()) return state.SkipWithError("the mesh or its pairs did not come out");
  std::vector<dtPolyRef> starts(kChaseBenchPairs), goals(kChaseBenchPairs);
  for (int i = 0; i < kChaseBenchPairs; ++i)
    if (!scene.detourEnds(scene.pairs()[i], starts[i], goals[i])) return state.SkipWithError("no ends");
  dtPolyRef corridor[CChaseBenchScene::kDetourMaxCorridor];
  size_t next = 0;
  for (auto _ : state) {
    const int i = static_cast<int>(next++ % kChaseBenchPairs);
    const SChaseBenchPair& pair = scene.pairs()[i];
    const float start[3] = {pair.vecStart.x, pair.vecStart.y, pair.vecStart.z};
    const float goal[3] = {pair.vecGoal.x, pair.vecGoal.y, pair.vecGoal.z};
    int corridorCount = 0;
    scene.detourQuery().findPath(starts[i], goals[i], start, goal, &scene.detourFilter(), corridor, &corridorCount,
                                 CChaseBenchScene::kDetourMaxCorridor);
    benchmark::DoNotOptimize(corridorCount);
  }
  state.counters["solves"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChaseFindPath_Detour);

// Both answer the same pair in turn, each timed on its own: microseconds per solve and
// "ratio", Detour's whole query's time over ours (above 1: ours is faster).
void BM_ChaseSolve_Ratio(benchmark::State& state) {
  CChaseBenchScene scene;
  if (!scene.ready()) return state.SkipWithError("the mesh or its pairs did not come out");
  std::vector<SNavMeshPathQuery> queries;
  for (int i = 0; i < kChaseBenchPairs; ++i) queries.push_back(scene.chaseQuery(i));
  dtPolyRef corridor[CChaseBenchScene::kDetourMaxCorridor];
  size_t next = 0;
  double ours = 0.0, peer = 0.0;
  for (auto _ : state) {
    const int i = static_cast<int>(next++ % kChaseBenchPairs);
    const auto t0 = std::chrono::steady_clock::now();
    gNavMesh->solve(&queries[i]);
    const auto t1 = std::chrono::steady_clock::now();
    int corridorCount = 0;
    benchmark::DoNotOptimize(scene.detourSolve(scene.pairs()[i], corridor, corridorCount));
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
    peer += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  benchSetDetourRatio(state, ours, peer);
}
BENCHMARK(BM_ChaseSolve_Ratio);
#endif

// ---- Look-at -------------------------------------------------------------------------------------

const int kLookatBenchMaxListed = CCharacterLookatController::kMaxObjects;

// Characters on a grid over the paving (10..70 by 30..70 in the cell), all within the
// look-at range of one another, facing round the compass.
CVector lookatBenchStart(int i, int count) {
  int columns = 1;
  while (columns * columns < count) ++columns;
  const float step = 56.0f / static_cast<float>(columns);
  const float x = 12.0f + step * (static_cast<float>(i % columns) + 0.5f);
  const float z = 32.0f + 36.0f / 56.0f * step * (static_cast<float>(i / columns) + 0.5f);
  return CVector(x, kBenchCourtOrigin.y, z);
}

void BM_LookatRays(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  CTestGameBase game;
  if (!gScratchMemory) initScratchMemory();
  DynamicString error;
  if (!loadBenchCourtyard(gPortalSet, benchCourtyardCorners(), error))
    return state.SkipWithError("the courtyard did not load");
  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < count; ++i) {
    const float heading = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
    characters.push_back(benchCourtCharacter(lookatBenchStart(i, count), heading));
  }
  double rays = 0.0, listed = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      int kept = 0;
      for (int k = 0; k < count && kept < kLookatBenchMaxListed; ++k) {
        if (k == i) continue;
        CCharacter& other = *characters[k];
        const CVector& at = other.getWorldPosition();
        float score = 0.0f;
        rays += 1.0;
        if (testLookatObjectHelper(characters[i].get(), CVector(at.x, other.getLookAtPoint().y, at.z), score)) ++kept;
      }
      listed += kept;
    }
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["rays"] = benchmark::Counter(rays, benchmark::Counter::kIsRate);
  state.counters["rays_per_frame"] = rays / frames;
  state.counters["listed_per_character"] = listed / (frames * count);
  characters.clear();
  gPortalSet.unloadRooms();
  gPortalSet.resetBsp();
}
BENCHMARK(BM_LookatRays)->Arg(8)->Arg(32)->Arg(128);

}  // namespace
