// The AI controller's walking and the obstacle avoidance grid under it.
//
// The grid: CObstacleAvoid::solve on a 24-foot straight path over a square mesh of 3-foot
// cells, clear (the straight test passes, no search) and with one crate across it (the
// search and the rewritten path); cold (the look-up cache and the walkable map emptied
// before each solve, as after a move of the grid or a change of the mesh) and warm (both
// reused, as while the character stands in one cell).
//
// The controller: on the chase benchmark's mesh (48 by 48 cells of 4 feet with a pillar
// every third cell of every third row), 64 characters each hold a go-to-point command to a
// goal 8 to 40 cells away; one iteration is one controller frame of one character (goal
// choice, the path length, a fresh path query, the start's smoothing, the obstacle grid and
// the steering). Beside it, in the same run, Detour's dtNavMeshQuery::findPath answers the
// same start and goal pairs on a one-tile mesh of the same polygons, its ends located
// beforehand; the ratio benchmark times both in turn and reports Detour's time over ours.
#include "actors/Prop.h"
#include "bench/BenchPillarMesh.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "game/actors/Character.h"
#include "game/ai/AiControllerBase.h"
#include "game/ai/ObstacleAvoid.h"
#include "io/MemoryStream.h"
#include "tests/TestGameBase.h"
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

bool loadBenchMesh(CNavMesh& mesh, const SNavMeshWriterDesc& desc) {
  const Bytes bytes = writeNavMeshBlock(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  return loadNavigationBlock(stream, mesh, error);
}

// ---- The grid ----------------------------------------------------------------------------------

class CBenchCrate : public CProp {
 public:
  explicit CBenchCrate(const CVector& at) {
    setBoundingBox(CBoundingBox3D(CVector(-1.5f, 0.0f, -7.5f), CVector(1.5f, 3.0f, 7.5f)));
    const CEulerAngles level(0.0f, 0.0f, 0.0f);
    setPosEulerAngles(&at, &level);
    gPortalSet.putActorIntoBsp(this);
  }
  ~CBenchCrate() override { gPortalSet.removeActorFromBsp(this); }
  bool isAIObstacle(CActor*) override { return true; }
};

// Args: crate (1) or clear (0), cold (1) or warm (0).
void BM_ObstacleAvoidSolve(benchmark::State& state) {
  const bool bCrate = state.range(0) != 0, bCold = state.range(1) != 0;
  CNavMesh* previous = gNavMesh;
  // 40 by 40 cells of 3 feet: the grid of a 1.5-foot radius lies on them.
  if (!loadBenchMesh(theNavMesh, benchCellMeshDesc(std::vector<std::string>(40, std::string(40, 'a')), 3.0f))) {
    theNavMesh.empty();
    return state.SkipWithError("mesh did not load");
  }
  gNavMesh = &theNavMesh;
  std::unique_ptr<CBenchCrate> crate(bCrate ? new CBenchCrate(CVector(72, 0, 60)) : nullptr);
  CObstacleAvoid solver;
  SNavMeshPathQuery path;
  CObstacleAvoid::SObstacleAvoidInput input;
  input.poPath = &path;
  CObstacleAvoid::SObstacleAvoidOutput output;
  const int expected = bCrate ? CObstacleAvoid::eState_DetourWritten : CObstacleAvoid::eState_NoDetour;
  double points = 0.0;
  for (auto _ : state) {
    path.m_nPathCount = 2;
    path.m_avecPath[0] = CVector(60, 0, 60);
    path.m_avecPath[1] = CVector(84, 0, 60);
    if (bCold) CObstacleAvoid::navMeshChangedCallback(&solver);
    solver.solve(input, output);
    if (output.nState != expected) {
      state.SkipWithError("unexpected answer");
      break;
    }
    points += path.m_nPathCount;
  }
  state.counters["path_points"] = points / static_cast<double>(state.iterations() ? state.iterations() : 1);
  state.counters["solves"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  gNavMesh = previous;
  theNavMesh.empty();
}
BENCHMARK(BM_ObstacleAvoidSolve)->ArgsProduct({{0, 1}, {0, 1}});

// ---- The controller --------------------------------------------------------------------------------

const int kControllerBenchSide = 48;
const float kControllerBenchCell = 4.0f;
const int kControllerBenchPairs = 64;

class CBenchWalker : public CCharacter {
 public:
  explicit CBenchWalker(const CVector& at) : m_controller(this) {
    m_fCapsuleRadius = 1.0f;
    const CEulerAngles level(0.0f, 0.0f, 0.0f);
    setPosEulerAngles(&at, &level);
    setAiController(&m_controller);
    m_controller.setup();
    m_controller.slamToIdleGoal("bench");
  }
  ~CBenchWalker() override { setAiController(nullptr); }
  CAiControllerBase m_controller;
};

struct SControllerBenchPair {
  CVector vecStart;
  CVector vecGoal;
};

class CControllerBenchScene {
 public:
  CControllerBenchScene() {
    // The floor rays under the destinations take their query from the scratch stack.
    if (!gScratchMemory) initScratchMemory();
    m_desc = benchPillarMeshDesc(kControllerBenchSide, kControllerBenchCell);
    m_poMesh.reset(new CNavMesh);
    if (!loadBenchMesh(*m_poMesh, m_desc)) return;
    m_poPreviousMesh = gNavMesh;
    gNavMesh = m_poMesh.get();
#ifdef GAME_BENCH_DETOUR
    if (!m_detour.build(m_desc, kControllerBenchSide * kControllerBenchCell)) return;
#endif
    choosePairs();
  }
  ~CControllerBenchScene() {
    m_walkers.clear();
    if (m_poMesh && gNavMesh == m_poMesh.get()) gNavMesh = m_poPreviousMesh;
  }
  bool ready() const { return static_cast<int>(m_pairs.size()) == kControllerBenchPairs; }
  CBenchWalker& walker(int i) { return *m_walkers[i]; }
  const SControllerBenchPair& pair(int i) const { return m_pairs[i]; }
  // One controller frame of walker i, with the turn a character allows itself.
  static void frame(CBenchWalker& walker) {
    walker.m_nMoveState = 0;
    walker.m_fTurnAllowance = 0.3f;
    walker.m_controller.updateTimers(1.0f / 30.0f);
    walker.m_controller.process(1.0f / 30.0f);
  }
#ifdef GAME_BENCH_DETOUR
  CBenchDetourMesh& detour() { return m_detour; }
#endif

 private:
  void choosePairs() {
    std::mt19937 random(63);
    std::uniform_int_distribution<int> cell(0, kControllerBenchSide - 1);
    for (int attempt = 0; attempt < 10000 && static_cast<int>(m_pairs.size()) < kControllerBenchPairs; ++attempt) {
      const int x0 = cell(random), z0 = cell(random), x1 = cell(random), z1 = cell(random);
      if (benchIsPillar(x0, z0) || benchIsPillar(x1, z1)) continue;
      const int cells = std::abs(x1 - x0) + std::abs(z1 - z0);
      if (cells < 8 || cells > 40) continue;
      SControllerBenchPair pair;
      pair.vecStart = CVector((x0 + 0.5f) * kControllerBenchCell, 0.0f, (z0 + 0.5f) * kControllerBenchCell);
      pair.vecGoal = CVector((x1 + 0.5f) * kControllerBenchCell, 0.0f, (z1 + 0.5f) * kControllerBenchCell);
      std::unique_ptr<CBenchWalker> walker(new CBenchWalker(pair.vecStart));
      SAiCommand command;
      command.nKind = SAiCommand::eGoToPoint;
      command.vecDest = pair.vecGoal;
      command.fAtDestTol = 1.0f;
      walker->m_controller.setCommand(command);
      frame(*walker);
      if (walker->m_controller.getNavigationState() != CAiControllerBase::eNavEnRoute) continue;
#ifdef GAME_BENCH_DETOUR
      dtPolyRef corridor[CBenchDetourMesh::kMaxCorridor];
      int corridorCount = 0;
      if (m_detour.solve(pair.vecStart, pair.vecGoal, corridor, corridorCount) == 0) continue;
#endif
      m_walkers.push_back(std::move(walker));
      m_pairs.push_back(pair);
    }
  }

  SNavMeshWriterDesc m_desc;
  std::unique_ptr<CNavMesh> m_poMesh;
  CNavMesh* m_poPreviousMesh = nullptr;
#ifdef GAME_BENCH_DETOUR
  CBenchDetourMesh m_detour;
#endif
  std::vector<SControllerBenchPair> m_pairs;
  std::vector<std::unique_ptr<CBenchWalker>> m_walkers;
};

void BM_ControllerFrame(benchmark::State& state) {
  CTestGameBase game;
  CControllerBenchScene scene;
  if (!scene.ready()) return state.SkipWithError("the mesh or its pairs did not come out");
  size_t next = 0;
  for (auto _ : state) CControllerBenchScene::frame(scene.walker(static_cast<int>(next++ % kControllerBenchPairs)));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControllerFrame);

#ifdef GAME_BENCH_DETOUR
// Detour's polys under each pair's ends; false when one is missing.
bool findDetourEnds(CControllerBenchScene& scene, std::vector<dtPolyRef>& starts, std::vector<dtPolyRef>& goals) {
  starts.assign(kControllerBenchPairs, 0);
  goals.assign(kControllerBenchPairs, 0);
  for (int i = 0; i < kControllerBenchPairs; ++i)
    if (!scene.detour().ends(scene.pair(i).vecStart, scene.pair(i).vecGoal, starts[i], goals[i])) return false;
  return true;
}

// Detour's findPath for pair i between its end polys; the corridor's length.
int detourFindPath(CControllerBenchScene& scene, int i, dtPolyRef startPoly, dtPolyRef goalPoly) {
  const CVector& a = scene.pair(i).vecStart;
  const CVector& b = scene.pair(i).vecGoal;
  const float start[3] = {a.x, a.y, a.z};
  const float goal[3] = {b.x, b.y, b.z};
  dtPolyRef corridor[CBenchDetourMesh::kMaxCorridor];
  int corridorCount = 0;
  scene.detour().query().findPath(startPoly, goalPoly, start, goal, &scene.detour().filter(), corridor, &corridorCount,
                                  CBenchDetourMesh::kMaxCorridor);
  return corridorCount;
}

// findPath alone, between the ends' polys found beforehand.
void BM_ControllerFindPath_Detour(benchmark::State& state) {
  CTestGameBase game;
  CControllerBenchScene scene;
  if (!scene.ready()) return state.SkipWithError("the mesh or its pairs did not come out");
  std::vector<dtPolyRef> starts, goals;
  if (!findDetourEnds(scene, starts, goals)) return state.SkipWithError("no ends");
  size_t next = 0;
  for (auto _ : state) {
    const int i = static_cast<int>(next++ % kControllerBenchPairs);
    benchmark::DoNotOptimize(detourFindPath(scene, i, starts[i], goals[i]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ControllerFindPath_Detour);

// Both in turn on the same pair: microseconds each and "ratio", Detour's findPath time over
// our controller frame (below 1: the frame costs more than Detour's bare search).
void BM_ControllerFrame_Ratio(benchmark::State& state) {
  CTestGameBase game;
  CControllerBenchScene scene;
  if (!scene.ready()) return state.SkipWithError("the mesh or its pairs did not come out");
  std::vector<dtPolyRef> starts, goals;
  if (!findDetourEnds(scene, starts, goals)) return state.SkipWithError("no ends");
  size_t next = 0;
  double ours = 0.0, peer = 0.0;
  for (auto _ : state) {
    const int i = static_cast<int>(next++ % kControllerBenchPairs);
    const auto t0 = std::chrono::steady_clock::now();
    CControllerBenchScene::frame(scene.walker(i));
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(detourFindPath(scene, i, starts[i], goals[i]));
    const auto t2 = std::chrono::steady_clock::now();
    ours += std::chrono::duration<double, std::micro>(t1 - t0).count();
    peer += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  benchSetDetourRatio(state, ours, peer);
}
BENCHMARK(BM_ControllerFrame_Ratio);
#endif

}  // namespace
