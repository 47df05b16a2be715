// Sphere and capsule sweeps against 10,000 triangles (a bumpy 50 by 100 quad terrain),
// hit-rich (falling onto it) and miss-rich (passing over it). The first figures sweep
// through the terrain's triangle tree, as a room's collision does, beside Bullet's
// collision world walking its own tree over the same triangles, so the ratio of the two
// can be read off one run. The "EveryTriangle" figures test every triangle of the soup
// per sweep (the triangle tests alone, no tree). The counter tris_per_us is triangles of
// the soup per microsecond for every figure (so it compares sweeps, not triangles
// touched); the benchmark library prints it with "/s".
#include "collision/CollisionInfo.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/BoundingVolumeTree.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include "bench/BenchBulletLevel.h"
#endif

#include <cmath>
#include <random>
#include <vector>

namespace {

// Number of start points; each one yields a falling sweep and a passing sweep.
const int kSweepCount = 64;

// The motion is the whole displacement, not a velocity or a unit direction: the sweep ends at
// start + motion.
struct SSweep {
  CVector start, motion;
};

// Holds the terrain and both sets of sweeps, all made in the constructor from one fixed seed and
// not changed afterwards. That is what lets the tree be built once on demand and then reused.
class CTriangleSoup {
 public:
  CTriangleSoup() {
    // Vertices, not quads, are counted here: 51 by 101 points enclose 50 * 100 * 2 = 10,000
    // triangles.
    const int nx = 51, nz = 101;  // 50 x 100 quads, two triangles each
    std::mt19937 rng(2290);
    std::uniform_real_distribution<float> bump(0.0f, 0.5f);
    std::vector<CVector> grid(nx * nz);
    for (int z = 0; z < nz; ++z) {
      for (int x = 0; x < nx; ++x) {
        const float y = bump(rng);
        // Rows run along x, so the neighbour in z is nx entries further on; the quad loop below
        // depends on that.
        grid[z * nx + x] = CVector(static_cast<float>(x), y, static_cast<float>(z));
      }
    }
    for (int z = 0; z + 1 < nz; ++z) {
      for (int x = 0; x + 1 < nx; ++x) {
        const CVector& a = grid[z * nx + x];
        const CVector& b = grid[z * nx + x + 1];
        const CVector& c = grid[(z + 1) * nx + x];
        const CVector& d = grid[(z + 1) * nx + x + 1];
        // Both triangles share the diagonal b to c and are wound alike: on a flat quad (c - a) x
        // (b - a) and (c - b) x (d - b) both point to +y. Changing the order in just one of them
        // would make the facings alternate.
        add(a, c, b);
        add(b, c, d);
      }
    }
    // Starts keep 2 units from the border and a step is at most 2, so the centre stays over the
    // terrain: from x = 2 a step of -2 ends at x = 0, the very edge.
    std::uniform_real_distribution<float> px(2.0f, 48.0f), pz(2.0f, 98.0f), step(-2.0f, 2.0f);
    for (int i = 0; i < kSweepCount; ++i) {
      SSweep hit, miss;
      hit.start.x = px(rng);
      hit.start.z = pz(rng);
      // Falling from 3 by 4 ends at y = -1, below the lowest possible terrain point at 0, so the
      // path has to cross the surface.
      hit.start.y = 3.0f;
      hit.motion.x = step(rng);
      hit.motion.z = step(rng);
      hit.motion.y = -4.0f;
      // Same footprint as the falling sweep but level at y = 2. With radius 0.5 the shape's
      // underside is at 1.5, a full unit above the highest possible bump.
      miss.start = CVector(hit.start.x, 2.0f, hit.start.z);
      miss.motion = CVector(hit.motion.x, 0.0f, hit.motion.z);
      m_hits.push_back(hit);
      m_misses.push_back(miss);
    }
  }
  const std::vector<SCollisionTri>& tris() const { return m_tris; }
  // The soup's triangle tree, built once by the tree writer and loaded as a room's is.
  CBoundingVolumeNode* tree() const {
    // A function static, so it is shared by all instances and keeps the triangles of whichever one
    // calls first. That suits the single soup handed out by benchSoup.
    static CBoundingVolumeTree s_tree;
    if (s_tree.isEmpty()) {
      SBvtTreeDesc desc;
      for (const SCollisionTri& tri : m_tris) {
        SBvtTriDesc out;
        const CVector* corners[3] = {&tri.m_vecP0, &tri.m_vecP1, &tri.m_vecP2};
        for (int c = 0; c < 3; ++c) {
          out.corners[c][0] = corners[c]->x;
          out.corners[c][1] = corners[c]->y;
          out.corners[c][2] = corners[c]->z;
        }
        desc.tris.push_back(out);
      }
      // The tree is written to memory and read back through the loader. The bytes stay in scope
      // until loading is over because the stream is given a bare pointer to them.
      const Bytes bytes = writeBoundingVolumeTree(desc);
      CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
      DynamicString error;
      s_tree.loadBinary(stream, nullptr, error);
    }
    // The node belongs to the static tree, so callers must not free it. They fetch it before their
    // timed loops, which keeps the building out of the figures.
    return s_tree.getTree();
  }
  const std::vector<SSweep>& sweeps(bool hits) const { return hits ? m_hits : m_misses; }

 private:
  // The corners go in before computeNormal, which takes no arguments and so has only the
  // triangle's own fields to work from.
  void add(const CVector& a, const CVector& b, const CVector& c) {
    SCollisionTri tri{};
    tri.m_vecP0 = a;
    tri.m_vecP1 = b;
    tri.m_vecP2 = c;
    tri.computeNormal();
    tri.m_nFlags = 0x3F;
    m_tris.push_back(tri);
  }
  std::vector<SCollisionTri> m_tris;
  std::vector<SSweep> m_hits, m_misses;
};

// Built on first use and then shared, so the tree sweeps, the exhaustive sweeps and Bullet all
// meet identical triangles.
const CTriangleSoup& benchSoup() {
  static const CTriangleSoup soup;
  return soup;
}

// One pass counts as 64 sweeps * 10,000 triangles = 640,000, however few are really tested. The
// factor 1e-6 turns a rate per second into one per microsecond: a pass of 1 ms reports 640.
void reportTriangles(benchmark::State& state, size_t perIteration) {
  state.counters["tris_per_us"] = benchmark::Counter(static_cast<double>(state.iterations() * perIteration) * 1e-6,
                                                     benchmark::Counter::kIsRate);
}

// Through the tree: only the leaves the sweep's bounds reach run their triangle tests.
void BM_SphereSweep(benchmark::State& state) {
  const CTriangleSoup& soup = benchSoup();
  const std::vector<SSweep>& sweeps = soup.sweeps(state.range(0) != 0);
  CBoundingVolumeNode* tree = soup.tree();
  int hits = 0;
  for (auto _ : state) {
    for (const SSweep& s : sweeps) {
      // A new query for each sweep means no earlier hit is carried over; its construction is part
      // of the time measured.
      CCollisionInfo query;
      query.setupMovingSphere(s.start, 0.5f, s.motion);
      hits += query.intersectBVT(tree);
    }
  }
  benchmark::DoNotOptimize(hits);
  // A check on the inputs: by the geometry of the sweeps, expect about 1 for the falling set and 0
  // for the passing set.
  state.counters["hit_fraction"] = static_cast<double>(hits) / (state.iterations() * sweeps.size());
  reportTriangles(state, sweeps.size() * soup.tris().size());
}
BENCHMARK(BM_SphereSweep)->Arg(1)->Arg(0)->ArgName("hit_rich");

void BM_CapsuleSweep(benchmark::State& state) {
  const CTriangleSoup& soup = benchSoup();
  const std::vector<SSweep>& sweeps = soup.sweeps(state.range(0) != 0);
  CBoundingVolumeNode* tree = soup.tree();
  int hits = 0;
  for (auto _ : state) {
    for (const SSweep& s : sweeps) {
      CCollisionInfo query;
      // The axis runs 0.5 to each side of start along x, so with its round ends the capsule is 2
      // long. Its underside is as low as the sphere's, and the clearance of the passing sweeps
      // holds for it too.
      query.setupCapsule(s.start - CVector(0.5f, 0.0f, 0.0f), s.start + CVector(0.5f, 0.0f, 0.0f), 0.5f, s.motion);
      hits += query.intersectBVT(tree);
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hit_fraction"] = static_cast<double>(hits) / (state.iterations() * sweeps.size());
  reportTriangles(state, sweeps.size() * soup.tris().size());
}
BENCHMARK(BM_CapsuleSweep)->Arg(1)->Arg(0)->ArgName("hit_rich");

void BM_SphereSweepEveryTriangle(benchmark::State& state) {
  const CTriangleSoup& soup = benchSoup();
  const std::vector<SSweep>& sweeps = soup.sweeps(state.range(0) != 0);
  CCollisionInfo query;
  int hits = 0;
  for (auto _ : state) {
    for (const SSweep& s : sweeps) {
      // This query outlives the sweep, unlike the one in the tree version, so it has to be reset
      // before each setup.
      query.setDefaults();
      query.setupMovingSphere(s.start, 0.5f, s.motion);
      bool any = false;
      // The |= operator does not short-circuit, so all 10,000 triangles are tested even after a
      // hit. Writing it with || would stop the tests early and falsify the count of triangles.
      for (const SCollisionTri& tri : soup.tris()) any |= query.sphereSweepTriangle(query.getSphere(), tri);
      hits += any;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hit_fraction"] = static_cast<double>(hits) / (state.iterations() * sweeps.size());
  reportTriangles(state, sweeps.size() * soup.tris().size());
}
BENCHMARK(BM_SphereSweepEveryTriangle)->Arg(1)->Arg(0)->ArgName("hit_rich");

void BM_CapsuleSweepEveryTriangle(benchmark::State& state) {
  const CTriangleSoup& soup = benchSoup();
  const std::vector<SSweep>& sweeps = soup.sweeps(state.range(0) != 0);
  CCollisionInfo query;
  int hits = 0;
  for (auto _ : state) {
    for (const SSweep& s : sweeps) {
      query.setDefaults();
      // Must stay the same capsule as in BM_CapsuleSweep, or the two figures no longer compare the
      // same work.
      query.setupCapsule(s.start - CVector(0.5f, 0.0f, 0.0f), s.start + CVector(0.5f, 0.0f, 0.0f), 0.5f, s.motion);
      bool any = false;
      for (const SCollisionTri& tri : soup.tris())
        any |= query.capsuleSweepTriangle(query.m_primitive.capsule, tri);
      hits += any;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hit_fraction"] = static_cast<double>(hits) / (state.iterations() * sweeps.size());
  reportTriangles(state, sweeps.size() * soup.tris().size());
}
BENCHMARK(BM_CapsuleSweepEveryTriangle)->Arg(1)->Arg(0)->ArgName("hit_rich");

#ifdef GAME_BENCH_BULLET

CBenchBulletQueryWorld& bulletSoup() {
  // Three corners per triangle in soup order, with no sharing between neighbours: 30,000 points.
  // Being declared before the world, this vector is also destroyed after it.
  static const std::vector<CVector> corners = [] {
    std::vector<CVector> out;
    for (const SCollisionTri& tri : benchSoup().tris()) out.insert(out.end(), {tri.m_vecP0, tri.m_vecP1, tri.m_vecP2});
    return out;
  }();
  static CBenchBulletQueryWorld soup(corners);
  return soup;
}

// Shared by the sphere and capsule runs, which differ only in the shape passed in. The world is
// fetched before the loop so that building it is not timed.
void bulletSweeps(benchmark::State& state, const btConvexShape& shape) {
  const CTriangleSoup& soup = benchSoup();
  const std::vector<SSweep>& sweeps = soup.sweeps(state.range(0) != 0);
  btCollisionWorld& world = bulletSoup().world();
  int hits = 0;
  for (auto _ : state) {
    for (const SSweep& s : sweeps) {
      btTransform from, to;
      // Identity rotation at both ends makes this a pure translation, like the sweeps it is
      // compared with.
      from.setIdentity();
      to.setIdentity();
      from.setOrigin(benchBt(s.start));
      to.setOrigin(benchBt(s.start + s.motion));
      // The callback remembers the closest hit so far, so each sweep needs a new one; a reused one
      // would still report the previous hit.
      btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
      world.convexSweepTest(&shape, from, to, callback);
      hits += callback.hasHit();
    }
  }
  benchmark::DoNotOptimize(hits);
  state.counters["hit_fraction"] = static_cast<double>(hits) / (state.iterations() * sweeps.size());
  reportTriangles(state, sweeps.size() * soup.tris().size());
}

void BM_BulletSphereSweep(benchmark::State& state) {
  const btSphereShape sphere(0.5f);
  bulletSweeps(state, sphere);
}
BENCHMARK(BM_BulletSphereSweep)->Arg(1)->Arg(0)->ArgName("hit_rich");

void BM_BulletCapsuleSweep(benchmark::State& state) {
  // Bullet's height is the distance between the centres of the end spheres, without the caps. So
  // 1.0 matches the axis from -0.5 to +0.5 in BM_CapsuleSweep.
  const btCapsuleShapeX capsule(0.5f, 1.0f);
  bulletSweeps(state, capsule);
}
BENCHMARK(BM_BulletCapsuleSweep)->Arg(1)->Arg(0)->ArgName("hit_rich");

#endif

}  // namespace
