// The sweep-and-prune broadphase: one collide for 100 to 1536 moving boxes (nanoseconds per
// object and the pairs it reports), an entry burst of 500 boxes, and the narrow phase per
// collider pair, touching and apart. Bullet's axis sweep broadphase runs the same motion
// as the peer; before it is timed, both sides run the same 60 collides from the start and
// their pairs are compared collide by collide: the benchmark fails where they differ for
// another reason than the peer's boxes, stored on a grid of 65,534 steps a side, reaching a
// box closer than two of its steps (pairs_differing counts every difference).
#include "physics/Sweep.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/CollisionSpace.h"
#include "physics/Body.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <unordered_map>
#include <utility>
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
// A collide's pairs as the boxes' indices, the lower first, sorted.
using SBenchPairs = std::vector<std::pair<int, int>>;

void addBenchPair(SBenchPairs& pairs, int a, int b) { pairs.push_back(a < b ? std::make_pair(a, b) : std::make_pair(b, a)); }

struct SBenchPairCollector {
  std::unordered_map<const dxGeom*, int> index;
  SBenchPairs pairs;
};

void collectBenchPair(void* data, dxGeom* a, dxGeom* b) {
  SBenchPairCollector* collector = static_cast<SBenchPairCollector*>(data);
  addBenchPair(collector->pairs, collector->index.at(a), collector->index.at(b));
}

const int kBenchComparedCollides = 60;

// Ours, from the start: the pairs of each of the first collides.
std::vector<SBenchPairs> sweepBenchPairs(int n) {
  CSweepBenchScene scene(n);
  SBenchPairCollector collector;
  for (int i = 0; i < n; ++i) collector.index[scene.m_vecGeoms[i]] = i;
  std::vector<SBenchPairs> collides;
  for (int nFrame = 0; nFrame < kBenchComparedCollides; ++nFrame) {
    scene.move(nFrame);
    collector.pairs.clear();
    scene.m_poSpace->collide(&collector, collectBenchPair);
    std::sort(collector.pairs.begin(), collector.pairs.end());
    collides.push_back(collector.pairs);
  }
  return collides;
}

// The same drifting boxes in Bullet's axis sweep broadphase, each proxy holding its box's index.
class CBulletSweepBenchScene {
 public:
  explicit CBulletSweepBenchScene(int n)
      : m_oBroadphase(btVector3(-100, -20, -100), btVector3(100, 20, 100), 2048), m_oDispatcher(&m_oConfiguration) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(-95.0f, 95.0f);
    for (int i = 0; i < n; ++i) {
      const float x = coord(rng);
      const float z = coord(rng);
      btVector3 c(x, 0, z);
      m_vecCentres.push_back(c);
      void* index = reinterpret_cast<void*>(static_cast<intptr_t>(i));
      m_vecProxies.push_back(m_oBroadphase.createProxy(c - btVector3(1, 1, 1), c + btVector3(1, 1, 1), 0, index, 1, -1,
                                                       &m_oDispatcher));
    }
  }
  ~CBulletSweepBenchScene() {
    for (btBroadphaseProxy* p : m_vecProxies) m_oBroadphase.destroyProxy(p, &m_oDispatcher);
  }
  void collide(int nFrame) {
    for (size_t i = 0; i < m_vecProxies.size(); ++i) {
      const float f = 0.05f * std::sin(0.1f * nFrame + static_cast<float>(i));
      m_vecCentres[i] += btVector3(f, 0, -f);
      m_oBroadphase.setAabb(m_vecProxies[i], m_vecCentres[i] - btVector3(1, 1, 1),
                            m_vecCentres[i] + btVector3(1, 1, 1), &m_oDispatcher);
    }
    m_oBroadphase.calculateOverlappingPairs(&m_oDispatcher);
  }
  int pairCount() { return m_oBroadphase.getOverlappingPairCache()->getNumOverlappingPairs(); }
  SBenchPairs pairs() {
    SBenchPairs out;
    btBroadphasePairArray& array = m_oBroadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < array.size(); ++i) {
      addBenchPair(out, static_cast<int>(reinterpret_cast<intptr_t>(array[i].m_pProxy0->m_clientObject)),
                   static_cast<int>(reinterpret_cast<intptr_t>(array[i].m_pProxy1->m_clientObject)));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // How far apart two boxes are along the axis that parts them most (0 or less: touching).
  float gap(int a, int b) const {
    const btVector3 d = (m_vecCentres[a] - m_vecCentres[b]).absolute() - btVector3(2, 2, 2);
    return std::max(d.x(), std::max(d.y(), d.z()));
  }

 private:
  btAxisSweep3 m_oBroadphase;
  btDefaultCollisionConfiguration m_oConfiguration;
  btCollisionDispatcher m_oDispatcher;
  std::vector<btBroadphaseProxy*> m_vecProxies;
  std::vector<btVector3> m_vecCentres;
};

// Both sides' pairs compared over the same collides; a pair only the peer finds is explained
// where its boxes are closer than two of the peer's grid steps, which it rounds its boxes out by.
bool sameSweepBenchPairs(benchmark::State& state, int n) {
  const std::vector<SBenchPairs> ours = sweepBenchPairs(n);
  CBulletSweepBenchScene peer(n);
  const float fPeerStep = 200.0f / 65534.0f;
  int differing = 0, unexplained = 0;
  for (int nFrame = 0; nFrame < kBenchComparedCollides; ++nFrame) {
    peer.collide(nFrame);
    const SBenchPairs theirs = peer.pairs();
    SBenchPairs onlyOurs, onlyTheirs;
    std::set_difference(ours[nFrame].begin(), ours[nFrame].end(), theirs.begin(), theirs.end(),
                        std::back_inserter(onlyOurs));
    std::set_difference(theirs.begin(), theirs.end(), ours[nFrame].begin(), ours[nFrame].end(),
                        std::back_inserter(onlyTheirs));
    differing += static_cast<int>(onlyOurs.size() + onlyTheirs.size());
    unexplained += static_cast<int>(onlyOurs.size());
    for (const std::pair<int, int>& p : onlyTheirs) unexplained += peer.gap(p.first, p.second) < 2.0f * fPeerStep ? 0 : 1;
  }
  state.counters["pairs_differing"] = differing;
  if (unexplained == 0) return true;
  state.SkipWithError("the peer and ours find different pairs");
  return false;
}

void BM_BulletAxisSweepMoving(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!sameSweepBenchPairs(state, n)) return;
  CBulletSweepBenchScene scene(n);
  int nFrame = 0;
  double fPairs = 0;
  for (auto _ : state) {
    scene.collide(nFrame++);
    fPairs += scene.pairCount();
  }
  state.counters["objects"] = n;
  state.counters["pairs/collide"] = fPairs / static_cast<double>(state.iterations());
  state.counters["ns/object"] = benchmark::Counter(static_cast<double>(state.iterations() * n),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BulletAxisSweepMoving)->Arg(100)->Arg(400)->Arg(1000)->Arg(1536);
#endif

}  // namespace
