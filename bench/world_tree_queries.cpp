// Queries through a room's triangle tree: a bumpy 50 by 100 quad terrain (10,000
// triangles) written by the tree writer and loaded as a room tree would be, asked by rays
// (down onto it, and long slanted ones across it) and by falling spheres. The same rays
// over the flat list of the tree's triangles show what the tree saves. Short rays (a
// tenth of a foot to a foot, from just above the ground in any direction: the probes of
// feet, wheels and debris) run through terrains of 1,000, 10,000 and 100,000 triangles,
// and through Bullet's collision world over the same triangles where it is built in;
// both sides test both faces and look for the nearest hit. Counters are queries per
// second.
#include "collision/CollisionInfo.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/BoundingVolumeTree.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include "bench/BenchBulletLevel.h"
#endif

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

const int kTreeQueryCount = 256;

struct STreeSegment {
  CVector start, end;
};

class CTreeTerrain {
 public:
  // quadsX by quadsZ quads of one foot, two triangles each.
  CTreeTerrain(int quadsX, int quadsZ) {
    const int nx = quadsX + 1, nz = quadsZ + 1;
    std::mt19937 rng(3011);
    std::uniform_real_distribution<float> bump(0.0f, 0.5f);
    std::vector<float> heights(nx * nz);
    for (float& h : heights) h = bump(rng);
    SBvtTreeDesc desc;
    auto corner = [&](int x, int z, float* out) {
      out[0] = static_cast<float>(x);
      out[1] = heights[z * nx + x];
      out[2] = static_cast<float>(z);
    };
    for (int z = 0; z + 1 < nz; ++z) {
      for (int x = 0; x + 1 < nx; ++x) {
        SBvtTriDesc a, b;
        corner(x, z, a.corners[0]);
        corner(x, z + 1, a.corners[1]);
        corner(x + 1, z, a.corners[2]);
        corner(x + 1, z, b.corners[0]);
        corner(x, z + 1, b.corners[1]);
        corner(x + 1, z + 1, b.corners[2]);
        desc.tris.push_back(a);
        desc.tris.push_back(b);
        for (const SBvtTriDesc* tri : {&a, &b})
          for (const float* c : tri->corners) corners.push_back(CVector(c[0], c[1], c[2]));
      }
    }
    const Bytes bytes = writeBoundingVolumeTree(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    tree.loadBinary(stream, nullptr, error);
    collect(tree.getTree());
    std::uniform_real_distribution<float> px(1.0f, quadsX - 1.0f), pz(1.0f, quadsZ - 1.0f);
    for (int i = 0; i < kTreeQueryCount; ++i) {
      const float x0 = px(rng);
      const float z0 = pz(rng);
      const float x1 = px(rng);
      const float z1 = pz(rng);
      down.push_back({CVector(x0, 5.0f, z0), CVector(x0, -1.0f, z0)});
      across.push_back({CVector(x0, 1.5f, z0), CVector(x1, 0.1f, z1)});
    }
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), lift(0.05f, 0.75f), length(0.1f, 1.0f);
    for (int i = 0; i < kTreeQueryCount; ++i) {
      // Drawn one by one: the order of a call's arguments is the compiler's to choose.
      const float x = px(rng);
      const float y = 0.5f + lift(rng);
      const float z = pz(rng);
      const CVector start(x, y, z);
      CVector direction;
      do {
        const float dx = unit(rng);
        const float dy = unit(rng);
        const float dz = unit(rng);
        direction = CVector(dx, dy, dz);
      } while (direction.length() < 0.1f || direction.length() > 1.0f);
      shortRays.push_back({start, start + direction * (length(rng) / direction.length())});
    }
  }
  CBoundingVolumeTree tree;
  std::vector<SCollisionTri> flat;
  std::vector<CVector> corners;  // three per triangle, for the peer
  std::vector<STreeSegment> down, across, shortRays;

 private:
  void collect(const CBoundingVolumeNode* node) {
    if (node == nullptr) return;
    if (node->isLeaf()) {
      for (int f = 0; f < node->leaf->faceCount; ++f) {
        SCollisionTri tri;
        node->leaf->getTri(f, tri);
        flat.push_back(tri);
      }
      return;
    }
    collect(node->child0);
    collect(node->child1);
  }
};

// The terrain of about that many triangles.
const CTreeTerrain& treeTerrainOf(int triangles) {
  static std::map<int, std::unique_ptr<CTreeTerrain>> s_terrains;
  std::unique_ptr<CTreeTerrain>& terrain = s_terrains[triangles];
  if (!terrain) {
    if (triangles == 10000) terrain.reset(new CTreeTerrain(50, 100));
    else if (triangles < 10000) terrain.reset(new CTreeTerrain(25, 20));
    else terrain.reset(new CTreeTerrain(250, 200));
  }
  return *terrain;
}

const CTreeTerrain& treeTerrain() { return treeTerrainOf(10000); }

void runTreeRays(benchmark::State& state, const std::vector<STreeSegment>& segments, bool useTree) {
  const CTreeTerrain& terrain = treeTerrain();
  int hits = 0;
  for (auto _ : state) {
    for (const STreeSegment& s : segments) {
      CCollisionInfo query;
      query.setupRay(s.start, s.end);
      const bool hit = useTree ? query.intersectBVT(terrain.tree.getTree())
                               : query.intersectTriList(terrain.flat.data(), static_cast<int>(terrain.flat.size()));
      hits += hit;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["queries_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * segments.size(), benchmark::Counter::kIsRate);
}

void BM_TreeRaysDown(benchmark::State& state) { runTreeRays(state, treeTerrain().down, true); }
void BM_TreeRaysAcross(benchmark::State& state) { runTreeRays(state, treeTerrain().across, true); }
void BM_FlatListRaysDown(benchmark::State& state) { runTreeRays(state, treeTerrain().down, false); }

void BM_TreeFallingSpheres(benchmark::State& state) {
  const CTreeTerrain& terrain = treeTerrain();
  int hits = 0;
  for (auto _ : state) {
    for (const STreeSegment& s : terrain.down) {
      CCollisionInfo query;
      query.setupMovingSphere(s.start, 0.5f, s.end - s.start);
      hits += query.intersectBVT(terrain.tree.getTree());
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["queries_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * terrain.down.size(), benchmark::Counter::kIsRate);
}

void BM_TreeShortRays(benchmark::State& state) {
  const CTreeTerrain& terrain = treeTerrainOf(static_cast<int>(state.range(0)));
  int hits = 0;
  for (auto _ : state) {
    for (const STreeSegment& s : terrain.shortRays) {
      CCollisionInfo query;
      query.setupRay(s.start, s.end);
      query.m_bIsRay = false;  // both faces, as the peer's rays
      hits += query.intersectBVT(terrain.tree.getTree());
    }
  }
  const double queries = static_cast<double>(state.iterations()) * terrain.shortRays.size();
  state.counters["queries_per_s"] = benchmark::Counter(queries, benchmark::Counter::kIsRate);
  state.counters["hit_share"] = queries > 0 ? hits / queries : 0.0;
}

#ifdef GAME_BENCH_BULLET
void BM_BulletShortRays(benchmark::State& state) {
  const CTreeTerrain& terrain = treeTerrainOf(static_cast<int>(state.range(0)));
  CBenchBulletQueryWorld bullet(terrain.corners);
  btCollisionWorld& world = bullet.world();
  int hits = 0;
  for (auto _ : state) {
    for (const STreeSegment& s : terrain.shortRays) {
      const btVector3 from = benchBt(s.start), to = benchBt(s.end);
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      world.rayTest(from, to, callback);
      hits += callback.hasHit();
    }
  }
  const double queries = static_cast<double>(state.iterations()) * terrain.shortRays.size();
  state.counters["queries_per_s"] = benchmark::Counter(queries, benchmark::Counter::kIsRate);
  state.counters["hit_share"] = queries > 0 ? hits / queries : 0.0;
}
#endif

// Ours and the peer side by side at each size.
void registerShortRayBenchmarks() {
  for (int triangles : {1000, 10000, 100000}) {
    benchmark::RegisterBenchmark("BM_TreeShortRays", BM_TreeShortRays)->Arg(triangles);
#ifdef GAME_BENCH_BULLET
    benchmark::RegisterBenchmark("BM_BulletShortRays", BM_BulletShortRays)->Arg(triangles);
#endif
  }
}

const int s_nShortRayBenchmarksRegistered = (registerShortRayBenchmarks(), 0);

}  // namespace

BENCHMARK(BM_TreeRaysDown);
BENCHMARK(BM_TreeRaysAcross);
BENCHMARK(BM_FlatListRaysDown);
BENCHMARK(BM_TreeFallingSpheres);
