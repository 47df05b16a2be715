// The sweep-and-prune broadphase: one collide for 100 to 1536 moving boxes (nanoseconds per
// object and the pairs it reports), an entry burst of 500 boxes, and the narrow phase per
// collider pair, touching and apart. Bullet's axis sweep broadphase runs the same motion
// as the peer.
#include "physics/Sweep.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/CollisionSpace.h"
#include "physics/Body.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

#include <cmath>
#include <random>
#include <vector>

namespace {

int gnBenchPairs = 0;
void countBenchPair(void*, dxGeom*, dxGeom*) { gnBenchPairs++; }

// Boxes on bodies scattered over a 200 ft square, each drifting a little every collide.
class CSweepBenchScene {
 public:
  explicit CSweepBenchScene(int n) : m_poWorld(WorldCreate()) {
    // The broadphase takes its object lists from its own heap, as the game's start sets up.
    gSweepObjects->init();
    gSweepObjects->reset();
    const float level[6] = {-100, 100, -20, 20, -100, 100};
    gSweepObjects->initQuadtree(level);
    m_poSpace = dSweepSpaceCreate(nullptr);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-95.0f, 95.0f);
    for (int i = 0; i < n; ++i) {
      dxGeom* g = CreateBox(m_poSpace, 2, 2, 2);
      dxBody* b = BodyCreate(m_poWorld);
      const float x = coord(rng);
      const float z = coord(rng);
      BodySetPosition(b, x, 0, z);
      BodyEnable(b);
      GeomSetBody(g, b);
      m_vecGeoms.push_back(g);
    }
    m_poSpace->collide(nullptr, countBenchPair);
  }
  ~CSweepBenchScene() {
    SpaceDestroy(m_poSpace);
    WorldDestroy(m_poWorld);
    gSweepObjects->freeQuadtree();
    gSweepObjects->reset();
  }
  void move(int nFrame) {
    for (size_t i = 0; i < m_vecGeoms.size(); ++i) {
      dxBody* b = m_vecGeoms[i]->m_poBody;
      const float f = 0.05f * std::sin(0.1f * nFrame + static_cast<float>(i));
      BodySetPosition(b, b->m_vecPosition[0] + f, 0, b->m_vecPosition[2] - f);
    }
  }

  dxWorld* m_poWorld;
  dxSpace* m_poSpace;
  std::vector<dxGeom*> m_vecGeoms;
};

void BM_SweepCollideMoving(benchmark::State& state) {
  CSweepBenchScene scene(static_cast<int>(state.range(0)));
  int nFrame = 0;
  gnBenchPairs = 0;
  for (auto _ : state) {
    scene.move(nFrame++);
    scene.m_poSpace->collide(nullptr, countBenchPair);
  }
  state.counters["objects"] = static_cast<double>(state.range(0));
  state.counters["pairs/collide"] = static_cast<double>(gnBenchPairs) / static_cast<double>(state.iterations());
  state.counters["ns/object"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SweepCollideMoving)->Arg(100)->Arg(400)->Arg(1000)->Arg(1536);

void BM_SweepEntryBurst500(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      CSweepBenchScene scene(0);
      std::vector<dxGeom*> geoms;
      std::mt19937 rng(11);
      std::uniform_real_distribution<float> coord(-95.0f, 95.0f);
      for (int i = 0; i < 500; ++i) {
        dxGeom* g = CreateBox(scene.m_poSpace, 2, 2, 2);
        const float x = coord(rng);
        const float z = coord(rng);
        GeomSetPosition(g, x, 0, z);
      }
      state.ResumeTiming();
      scene.m_poSpace->cleanGeoms();
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SweepEntryBurst500);

// One collider pair through Collide: range 0 the pair, range 1 touching (1) or apart (0).
void BM_ColliderPair(benchmark::State& state) {
  const bool bTouching = state.range(1) != 0;
  const float fGap = bTouching ? 0.9f : 3.0f;
  dxGeom* a = nullptr;
  dxGeom* b = nullptr;
  switch (state.range(0)) {
    case 0:
      a = CreateSphere(nullptr, 0.5f);
      b = CreateSphere(nullptr, 0.5f);
      state.SetLabel("sphere-sphere");
      break;
    case 1:
      a = CreateSphere(nullptr, 0.5f);
      b = CreateBox(nullptr, 1, 1, 1);
      state.SetLabel("sphere-box");
      break;
    case 2:
      a = CreateBox(nullptr, 1, 1, 1);
      b = CreateBox(nullptr, 1, 1, 1);
      state.SetLabel("box-box");
      break;
    case 3:
      a = CreateCapsule(nullptr, 0.5f, 1);
      b = CreateBox(nullptr, 1, 1, 1);
      state.SetLabel("capsule-box");
      break;
    default:
      a = CreateCapsule(nullptr, 0.5f, 1);
      b = CreateCapsule(nullptr, 0.5f, 1);
      state.SetLabel("capsule-capsule");
      break;
  }
  GeomSetPosition(a, 0, fGap, 0.1f);
  ContactGeom contacts[12];
  int nTotal = 0;
  for (auto _ : state) {
    nTotal += Collide(a, b, 5, contacts, static_cast<int>(sizeof(ContactGeom)));
    benchmark::DoNotOptimize(contacts);
  }
  state.counters["contacts"] = static_cast<double>(nTotal) / static_cast<double>(state.iterations());
  GeomDestroy(a);
  GeomDestroy(b);
}
BENCHMARK(BM_ColliderPair)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}});

#ifdef GAME_BENCH_BULLET
// The same drifting boxes in Bullet's axis sweep broadphase.
void BM_BulletAxisSweepMoving(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  btAxisSweep3 broadphase(btVector3(-100, -20, -100), btVector3(100, 20, 100), 2048);
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  std::vector<btBroadphaseProxy*> proxies;
  std::vector<btVector3> centres;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(-95.0f, 95.0f);
  for (int i = 0; i < n; ++i) {
    const float x = coord(rng);
    const float z = coord(rng);
    btVector3 c(x, 0, z);
    centres.push_back(c);
    proxies.push_back(broadphase.createProxy(c - btVector3(1, 1, 1), c + btVector3(1, 1, 1), 0, nullptr, 1, -1,
                                             &dispatcher));
  }
  int nFrame = 0;
  double fPairs = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      const float f = 0.05f * std::sin(0.1f * nFrame + static_cast<float>(i));
      centres[i] += btVector3(f, 0, -f);
      broadphase.setAabb(proxies[i], centres[i] - btVector3(1, 1, 1), centres[i] + btVector3(1, 1, 1), &dispatcher);
    }
    broadphase.calculateOverlappingPairs(&dispatcher);
    fPairs += broadphase.getOverlappingPairCache()->getNumOverlappingPairs();
    nFrame++;
  }
  for (btBroadphaseProxy* p : proxies) broadphase.destroyProxy(p, &dispatcher);
  state.counters["objects"] = n;
  state.counters["pairs/collide"] = fPairs / static_cast<double>(state.iterations());
  state.counters["ns/object"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BulletAxisSweepMoving)->Arg(100)->Arg(400)->Arg(1000)->Arg(1536);
#endif

}  // namespace
