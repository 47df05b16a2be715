// Shots in flight, a frame at a time: 10, 50, 100 and 500 plain shots fly across the sample
// level's courtyard (its paving, the walls round it and the pool's curb, loaded through the
// set's own readers), fired from inside its walls, level or a little downward, so that they
// end on a wall, the paving or the curb. A shot-frame is one shot's frame:
// its move, its one ray through the world (up to 20 hits kept, sorted) and its hit rules.
// Shots that hit the level or outlive their 1.5 seconds die into the game's transient
// recycler and are fired again at once, through the recycler (churn), so the count in
// flight stays. Beside it, Bullet's rayTest (all hits) against one triangle-mesh shape of
// the same triangles, for the same rays: each shot's segment of each frame, recorded from
// our own run. "per_shot_frame" is the time of one shot-frame; "ratio" is Bullet's time
// over ours (above 1: ours is faster).
#include "bench/BenchCourtyard.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/weapons/ShotBase.h"
#include "tests/TestGameBase.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include "bench/BenchBulletLevel.h"
#endif

#include <chrono>
#include <random>
#include <vector>

namespace {

const float kShotBenchFrame = 1.0f / 30.0f;
const float kShotBenchSpeed = 60.0f;
const float kShotBenchLife = 1.5f;

// One shot's segment of one frame.
struct SShotBenchRay {
  CVector start, end;
};

float shotBenchDraw(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// The level, the game object with its recycler, and the shots in flight.
class CShotBenchScene {
 public:
  explicit CShotBenchScene(int shots) : m_rng(4400u + static_cast<unsigned>(shots)) {
    if (!gScratchMemory) initScratchMemory();
    m_poPreviousGame = gGameBase;
    gGameBase = &m_game;
    registerBenchActorAncestors();
    CShotBase::registryEntry().registerClass(gActorClassRegistry);
    m_vecCorners = benchCourtyardCorners();
    DynamicString error;
    m_bReady = loadBenchCourtyardSeen(gPortalSet, m_vecCorners, error);
    for (int i = 0; m_bReady && i < shots; ++i) m_bReady = fire();
  }
  ~CShotBenchScene() {
    m_game.unloadLevel();
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
    gGameBase = m_poPreviousGame;
  }

  // One frame of every shot in flight; the dead are fired again. The shot-frames run. A
  // function of its own, so that a profile counts a frame's instructions apart from the
  // scene's making.
  [[gnu::noinline]] int frame(std::vector<SShotBenchRay>* record = nullptr) {
    int count = 0;
    for (size_t i = 0; i < m_vecShots.size(); ++i) {
      CShotBase* shot = m_vecShots[i];
      const CVector from = shot->getWorldPosition();
      shot->process(kShotBenchFrame);
      ++count;
      if (record != nullptr) record->push_back({from, shot->getWorldPosition()});
      if (!shot->isEnabled()) {
        m_vecShots[i] = m_vecShots.back();
        m_vecShots.pop_back();
        --i;
        ++m_nDied;
      }
    }
    while (m_vecShots.size() < m_nShots && fire()) {
    }
    return count;
  }

  bool m_bReady = false;
  long m_nDied = 0;
  std::vector<CVector> m_vecCorners;

 private:
  // A shot from a point inside the courtyard's walls, below their tops, flying level or a
  // little downward.
  bool fire() {
    SShotInfo info;
    info.hTarget = CEntityHandle<CActor>();
    const CVector start = kBenchCourtOrigin + CVector(shotBenchDraw(m_rng, -39.0f, 19.0f),
                                                      shotBenchDraw(m_rng, 0.5f, 5.0f),
                                                      shotBenchDraw(m_rng, -19.0f, 19.0f));
    CVector direction(shotBenchDraw(m_rng, -1.0f, 1.0f), shotBenchDraw(m_rng, -0.3f, 0.0f),
                      shotBenchDraw(m_rng, -1.0f, 1.0f));
    direction.normalize();
    info.xfMuzzle.setupLocalToParent(start, direction);
    info.vecDirection = direction;
    info.fSpeed = kShotBenchSpeed;
    info.fLifeTime = kShotBenchLife;
    DynamicString error;
    CStrList warnings;
    CShotBase* shot = CShotBase::poCreate(error, warnings, "CShotBase", info);
    if (shot == nullptr) return false;
    m_vecShots.push_back(shot);
    m_nShots = m_vecShots.size() > m_nShots ? m_vecShots.size() : m_nShots;
    return true;
  }

  std::mt19937 m_rng;
  CTestGameBase m_game;
  CGameBase* m_poPreviousGame = nullptr;
  std::vector<CShotBase*> m_vecShots;
  size_t m_nShots = 0;
};

void BM_ShotFrames(benchmark::State& state) {
  CShotBenchScene scene(static_cast<int>(state.range(0)));
  if (!scene.m_bReady) {
    state.SkipWithError("the level or the shots could not be made");
    return;
  }
  long shotFrames = 0;
  for (auto _ : state) shotFrames += scene.frame();
  state.counters["shot_frames_per_s"] =
      benchmark::Counter(static_cast<double>(shotFrames), benchmark::Counter::kIsRate);
  // Flat while a shot's frame does not grow with the shots round it.
  state.counters["per_shot_frame"] =
      benchmark::Counter(static_cast<double>(shotFrames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["deaths_per_frame"] =
      state.iterations() > 0 ? static_cast<double>(scene.m_nDied) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(BM_ShotFrames)->Arg(10)->Arg(50)->Arg(100)->Arg(500);

#ifdef GAME_BENCH_BULLET
// Frames of rays recorded for the peer.
const int kShotBenchRecordedFrames = 60;

// Every hit along the ray, as our shot's query keeps them.
int shotBenchBulletRays(btCollisionWorld& world, const std::vector<SShotBenchRay>& rays) {
  int hits = 0;
  for (const SShotBenchRay& ray : rays) {
    const btVector3 from = benchBt(ray.start), to = benchBt(ray.end);
    btCollisionWorld::AllHitsRayResultCallback callback(from, to);
    world.rayTest(from, to, callback);
    hits += callback.m_hitFractions.size();
  }
  return hits;
}

// Our shots' rays of the first frames, for the peer to cast.
bool recordShotBenchRays(CShotBenchScene& scene, std::vector<SShotBenchRay>& rays, benchmark::State& state) {
  for (int f = 0; scene.m_bReady && f < kShotBenchRecordedFrames; ++f) scene.frame(&rays);
  if (rays.empty()) state.SkipWithError("no rays recorded");
  return !rays.empty();
}

void BM_BulletShotRays(benchmark::State& state) {
  CShotBenchScene scene(static_cast<int>(state.range(0)));
  std::vector<SShotBenchRay> rays;
  if (!recordShotBenchRays(scene, rays, state)) return;
  CBenchBulletQueryWorld bullet(scene.m_vecCorners);
  long count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shotBenchBulletRays(bullet.world(), rays));
    count += static_cast<long>(rays.size());
  }
  state.counters["rays_per_s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BulletShotRays)->Arg(50)->Arg(100)->Arg(500);

// Ours records its rays over a few frames, then both run: our frames (the same count of
// shot-frames) and Bullet's rays of those frames. "ratio" is Bullet's time over ours.
void BM_ShotFrames_Ratio(benchmark::State& state) {
  CShotBenchScene scene(static_cast<int>(state.range(0)));
  std::vector<SShotBenchRay> rays;
  if (!recordShotBenchRays(scene, rays, state)) return;
  CBenchBulletQueryWorld bullet(scene.m_vecCorners);
  double ours = 0.0, peer = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    long shotFrames = 0;
    while (shotFrames < static_cast<long>(rays.size())) shotFrames += scene.frame();
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(shotBenchBulletRays(bullet.world(), rays));
    auto t2 = std::chrono::steady_clock::now();
    // Per shot-frame, as ours may run a few more than were recorded.
    ours += std::chrono::duration<double>(t1 - t0).count() / static_cast<double>(shotFrames);
    peer += std::chrono::duration<double>(t2 - t1).count() / static_cast<double>(rays.size());
  }
  state.counters["ratio"] = ours > 0.0 ? peer / ours : 0.0;
}
BENCHMARK(BM_ShotFrames_Ratio)->Arg(50)->Arg(100)->Arg(500);

#endif

}  // namespace
