// GJK with the expanding polytope on overlapping convex pairs (cube against cube, and
// 20-vertex hulls), in pairs per second, beside libccd's GJK/EPA on the very same pairs
// (its support functions walk the same vertex arrays); and box-against-triangle contact
// sets per second. libccd computes in double precision, we in float.
#include "collision/CollideGjk.h"
#include "collision/CollisionInfo.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_CCD
#include <ccd/ccd.h>
#endif

#include <cfloat>
#include <random>
#include <vector>

namespace {

// Queries per timed pass: shape pairs for the two GJK benchmarks, triangles for the box benchmark.
// The rate counters multiply the iteration count by it.
const int kPairCount = 256;

// One convex shape in the form both libraries need: the libccd support function reads points
// directly, while the mesh is set up from raw pointers into points and indices. Treat both vectors
// as fixed once benchBuildMesh has run.
struct SBenchShape {
  std::vector<CVector> points;
  std::vector<uint16_t> indices;
  SCollisionCollideMesh mesh;
};

void benchBuildMesh(SBenchShape& shape) {
  const int n = static_cast<int>(shape.points.size());
  // Rounds up so that each vertex is used by some triangle: 8 points give 3 triangles and 20 give
  // 7. The spare index wraps round to vertex 0 through the modulo below. These triangles merely
  // list the vertices; they are not the faces of the hull.
  const int tris = (n + 2) / 3;
  for (int t = 0; t < tris; ++t)
    for (int j = 0; j < 3; ++j) shape.indices.push_back(static_cast<uint16_t>((3 * t + j) % n));
  shape.mesh.constructor();
  shape.mesh.m_nType = SCollisionCollideMesh::kMeshTypeStatic;
  shape.mesh.resize(tris, false);
  SCollisionCollideMesh::SMeshSetup setup;
  setup.m_pVertices = shape.points.data();
  setup.m_nVertexCount = n;
  setup.m_pIndices = shape.indices.data();
  setup.m_nTriCount = tris;
  shape.mesh.initStart(setup, kXFormIdentity);
}

// Overlapping pairs: B at the origin, A offset by less than their size.
std::vector<SBenchShape>& benchPairs(int vertices) {
  // Each cache is filled on the first call that picks it and then reused, so both libraries get
  // the same shapes. Any count other than 8 shares the hulls cache, which keeps the vertex count
  // of its first call.
  static std::vector<SBenchShape> cubes, hulls;
  std::vector<SBenchShape>& out = vertices == 8 ? cubes : hulls;
  if (!out.empty()) return out;
  // All 512 shapes are made up front, so none of them moves in memory after its mesh has been set
  // up.
  out.resize(2 * kPairCount);
  std::mt19937 rng(1223);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  std::uniform_real_distribution<float> offset(-0.7f, 0.7f);
  for (int p = 0; p < kPairCount; ++p) {
    // Each offset stays within 0.7 while a cube is 2 wide, so two cubes overlap by at least 1.3 on
    // each axis: at 0.7, A spans -0.3 to 1.7 and B spans -1 to 1.
    const float ox = offset(rng), oy = offset(rng), oz = offset(rng);
    for (int s = 0; s < 2; ++s) {
      SBenchShape& shape = out[2 * p + s];
      // A pair sits at 2p (shifted) and 2p + 1 (at the origin); the benchmark loops rely on this
      // layout.
      const CVector shift = s == 0 ? CVector(ox, oy, oz) : kZeroVector;
      if (vertices == 8) {
        // The low three bits of i choose the signs of x, y and z: i = 5 gives (1, -1, 1).
        for (int i = 0; i < 8; ++i) shape.points.push_back(shift + CVector(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1));
      } else {
        for (int i = 0; i < vertices; ++i) {
          // Drawn into named variables because the order in which function arguments are evaluated
          // is unspecified, and another order would give other hulls from the same seed.
          const float x = coord(rng), y = coord(rng), z = coord(rng);
          shape.points.push_back(shift + CVector(x, y, z));
        }
      }
      benchBuildMesh(shape);
    }
  }
  return out;
}

void benchOurs(benchmark::State& state) {
  std::vector<SBenchShape>& pairs = benchPairs(static_cast<int>(state.range(0)));
  int64_t found = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPairCount; ++p) {
      CCollide_GJK gjk;
      // The solver and the starting vector are made anew for each pair, so no query starts from
      // values the previous one left in them.
      float v[3] = {0.0f, 1.0f, 0.0f}, pa[3], pb[3];
      found += gjk.penetrate(v, pa, pb, &pairs[2 * p].mesh, &pairs[2 * p + 1].mesh);
      benchmark::DoNotOptimize(v);
    }
  }
  state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPairCount,
                                                     benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(benchOurs)->Arg(8)->Arg(20);

#ifdef GAME_BENCH_CCD
// Scans for the vertex farthest along dir. Only the comparison matters, so dir need not have unit
// length, and on a tie the first vertex wins: for dir (0, -2, 0) and the unshifted cube, four
// corners score 2 and (-1, -1, -1) is returned.
void benchCcdSupport(const void* obj, const ccd_vec3_t* dir, ccd_vec3_t* out) {
  const SBenchShape& shape = *static_cast<const SBenchShape*>(obj);
  double best = -DBL_MAX;
  for (const CVector& p : shape.points) {
    const double s = p.x * dir->v[0] + p.y * dir->v[1] + p.z * dir->v[2];
    if (s > best) {
      best = s;
      out->v[0] = p.x;
      out->v[1] = p.y;
      out->v[2] = p.z;
    }
  }
}

void benchCcd(benchmark::State& state) {
  std::vector<SBenchShape>& pairs = benchPairs(static_cast<int>(state.range(0)));
  ccd_t ccd;
  // Fills in the defaults, so it must come before the assignments below or it would overwrite
  // them.
  CCD_INIT(&ccd);
  ccd.support1 = benchCcdSupport;
  ccd.support2 = benchCcdSupport;
  ccd.max_iterations = 100;
  int64_t found = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPairCount; ++p) {
      ccd_real_t depth;
      ccd_vec3_t dir, pos;
      // libccd returns 0 when the shapes intersect and a negative value otherwise, hence the
      // comparison before adding.
      found += ccdGJKPenetration(&pairs[2 * p], &pairs[2 * p + 1], &ccd, &depth, &dir, &pos) == 0;
      benchmark::DoNotOptimize(depth);
    }
  }
  state.counters["pairs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPairCount,
                                                     benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(benchCcd)->Arg(8)->Arg(20);
#endif

// A unit box resting on, tipped over or poking into triangles of varied orientation.
void benchBoxTriangle(benchmark::State& state) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> coord(-1.0f, 1.0f);
  std::vector<SCollisionTri> tris;
  for (int i = 0; i < kPairCount; ++i) {
    SCollisionTri tri{};
    const float a = coord(rng), b = coord(rng), c = coord(rng), d = coord(rng);
    // Corner heights fall between -0.65 and -0.25, on both sides of the box's underside at -0.5.
    // With d at 0 the edge from P1 to P2 passes straight below or through the box's middle, so the
    // contacts involve that edge as well as the face.
    tri.m_vecP0 = CVector(-3.0f + a, -0.45f + 0.2f * b, -3.0f);
    tri.m_vecP1 = CVector(-3.0f, -0.45f + 0.2f * c, 3.0f + d);
    // The product a * d stays within -1 to 1, so this height keeps the range of the other two
    // without a fifth draw.
    tri.m_vecP2 = CVector(3.0f, -0.45f + 0.2f * a * d, -3.0f);
    tri.computeNormal();
    tri.m_nFlags = 0x3F;
    tris.push_back(tri);
  }
  CCollisionInfo query;
  SCollisionResult results[12];
  // The rotation is the identity as three rows of four floats, the last of each row being padding.
  const float position[3] = {0, 0, 0}, rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, sides[3] = {1, 1, 1};
  int64_t contacts = 0;
  for (auto _ : state) {
    for (const SCollisionTri& tri : tris) {
      // The query object is reused, so it is reset before the box and the result list are set
      // again for each triangle. The 12 is the length of results and must change with it.
      query.setDefaults();
      query.setupBoxODE(position, rotation, sides);
      query.setResultList(results, 0, 12);
      query.boxPenetrateTriangle(query.m_primitive.box, tri);
      contacts += query.getResultCount();
    }
  }
  state.counters["sets_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPairCount,
                                                    benchmark::Counter::kIsRate);
  // Contacts per pass over all 256 triangles; a value of 512 would mean two per triangle on
  // average.
  state.counters["contacts"] = static_cast<double>(contacts) / static_cast<double>(state.iterations());
}
BENCHMARK(benchBoxTriangle);

}  // namespace
