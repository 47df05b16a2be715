// Queries through a room's triangle tree: a bumpy 50 by 100 quad terrain (10,000
// triangles) written by the tree writer and loaded as a room tree would be, asked by rays
// (down onto it, and long slanted ones across it) and by falling spheres. The same rays
// over the flat list of the tree's triangles show what the tree saves. Counters are
// queries per second.
#include "collision/CollisionInfo.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/BoundingVolumeTree.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

const int kTreeQueryCount = 256;

struct STreeSegment {
  CVector start, end;
};

class CTreeTerrain {
 public:
  CTreeTerrain() {
    const int nx = 51, nz = 101;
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
      }
    }
    const Bytes bytes = writeBoundingVolumeTree(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    tree.loadBinary(stream, nullptr, error);
    collect(tree.getTree());
    std::uniform_real_distribution<float> px(1.0f, 49.0f), pz(1.0f, 99.0f);
    for (int i = 0; i < kTreeQueryCount; ++i) {
      const float x0 = px(rng);
      const float z0 = pz(rng);
      const float x1 = px(rng);
      const float z1 = pz(rng);
      down.push_back({CVector(x0, 5.0f, z0), CVector(x0, -1.0f, z0)});
      across.push_back({CVector(x0, 1.5f, z0), CVector(x1, 0.1f, z1)});
    }
  }
  CBoundingVolumeTree tree;
  std::vector<SCollisionTri> flat;
  std::vector<STreeSegment> down, across;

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

const CTreeTerrain& treeTerrain() {
  static CTreeTerrain terrain;
  return terrain;
}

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

}  // namespace

BENCHMARK(BM_TreeRaysDown);
BENCHMARK(BM_TreeRaysAcross);
BENCHMARK(BM_FlatListRaysDown);
BENCHMARK(BM_TreeFallingSpheres);
