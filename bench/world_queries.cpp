// The world query through a geometry set: 64 box rooms of 25 feet (a 4 x 4 x 4 grid) under
// their partition, each with a triangle tree of bumpy floor and scattered panels, 10,000
// triangles in all, loaded through the set's own readers. Asked by rays (short, long, and
// any-hit lines of sight between rooms that see each other), by sphere sweeps and by
// capsule sweeps, each in queries per second, with the partition nodes visited per query.
// The same rays and sweeps run through Bullet's collision world against one triangle-mesh
// shape of the same triangles, so the ratio of the two can be read off one run; the
// peer's sweeps keep only hits on a triangle's front, as ours meet triangles. Before it
// times them, each of the peer's benchmarks compares the two sides' answers query by query
// and fails where they differ (hits_differing counts them), but for a sweep that starts
// touching a triangle: ours reports it at once, the peer's cast from inside a shape
// reports nothing.
#include "collision/CollisionInfo.h"
#include "tests/world/SetLoadFixture.h"
#include "tests/world/WorldQueryTri.h"
#include "tools/BoundingVolumeTreeWriter.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include "bench/BenchBulletLevel.h"
#endif

#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

const int kWorldCells = 4;
const float kWorldCellSize = 25.0f;
const float kWorldSpan = kWorldCells * kWorldCellSize;
const int kWorldTriangles = 10000;
const int kWorldQueries = 256;

struct SWorldSegment {
  CVector start, end;
};

float worldBenchDraw(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

CVector worldBenchPoint(std::mt19937& rng, float lo, float hi) {
  const float x = worldBenchDraw(rng, lo, hi);
  const float y = worldBenchDraw(rng, lo, hi);
  const float z = worldBenchDraw(rng, lo, hi);
  return CVector(x, y, z);
}

CVector worldBenchDirection(std::mt19937& rng) {
  for (;;) {
    const CVector d = worldBenchPoint(rng, -1.0f, 1.0f);
    const float l = d.length();
    if (l > 0.1f && l <= 1.0f) return d * (1.0f / l);
  }
}

class CWorldBenchSet {
 public:
  CWorldBenchSet() {
    SSetFixtureDesc desc = describeSetGrid(kWorldCells, kWorldCellSize);
    for (SSetBspNodeDesc& node : desc.bsp.nodes)
      if (node.room >= 0) node.box = desc.rooms[node.room].box;
    std::mt19937 rng(3131);
    const int perRoom = kWorldTriangles / static_cast<int>(desc.rooms.size());
    int left = kWorldTriangles;
    for (size_t r = 0; r < desc.rooms.size(); ++r) {
      SSetRoomDesc& room = desc.rooms[r];
      SSetCollisionPartDesc part;
      part.name = "part";
      room.collisionParts.push_back(part);
      const int count = r + 1 == desc.rooms.size() ? left : perRoom;
      left -= count;
      SBvtTreeDesc tree;
      const CVector lo(room.box[0], room.box[1], room.box[2]);
      for (int i = 0; i < count; ++i) {
        // Half the triangles a bumpy floor, half panels of up to 4 feet anywhere.
        CVector corners[3];
        if (i % 2 == 0) {
          const float x = worldBenchDraw(rng, 0.5f, kWorldCellSize - 4.5f);
          const float z = worldBenchDraw(rng, 0.5f, kWorldCellSize - 4.5f);
          corners[0] = lo + CVector(x, worldBenchDraw(rng, 0.2f, 0.6f), z);
          corners[1] = lo + CVector(x, worldBenchDraw(rng, 0.2f, 0.6f), z + 4.0f);
          corners[2] = lo + CVector(x + 4.0f, worldBenchDraw(rng, 0.2f, 0.6f), z);
        } else {
          corners[0] = lo + worldBenchPoint(rng, 2.5f, kWorldCellSize - 2.5f);
          corners[1] = corners[0] + worldBenchPoint(rng, -2.0f, 2.0f);
          corners[2] = corners[0] + worldBenchPoint(rng, -2.0f, 2.0f);
        }
        m_vertices.insert(m_vertices.end(), corners, corners + 3);
        tree.tris.push_back(worldQueryTri(corners[0], corners[1], corners[2]));
      }
      room.tree = writeBoundingVolumeTree(tree);
    }
    DynamicString error;
    if (!loadSetFixture(m_set, desc, writeSetFixture(desc), error)) return;
    // Every room sees every other, so the line-of-sight shortcut lets each ray be walked.
    for (int r = 0; r < m_set.getRoomCount(); ++r) {
      CRoom* room = m_set.getRoom(r);
      room->m_nPvsCount = m_set.getRoomCount();
      for (int other = 0; other < m_set.getRoomCount(); ++other) room->m_anPvs[other] = roomLink(other);
    }
    for (int i = 0; i < kWorldQueries; ++i) {
      const CVector start = worldBenchPoint(rng, 1.0f, kWorldSpan - 1.0f);
      const CVector direction = worldBenchDirection(rng);
      const float shortLength = worldBenchDraw(rng, 1.0f, 5.0f);
      const CVector far = worldBenchPoint(rng, 1.0f, kWorldSpan - 1.0f);
      const CVector sweep = worldBenchDirection(rng) * worldBenchDraw(rng, 5.0f, 20.0f);
      m_short.push_back({start, start + direction * shortLength});
      m_long.push_back({start, far});
      m_sweeps.push_back({start, start + sweep});
    }
  }
  CPortalSet m_set;
  std::vector<CVector> m_vertices;  // three per triangle
  std::vector<SWorldSegment> m_short, m_long, m_sweeps;
};

CWorldBenchSet& worldBenchSet() {
  static CWorldBenchSet set;
  return set;
}

enum EWorldBenchQuery { kBenchRay, kBenchLineOfSight, kBenchSphere, kBenchCapsule };

void setupWorldBenchQuery(CCollisionInfo& query, EWorldBenchQuery kind, const SWorldSegment& s) {
  switch (kind) {
    case kBenchRay:
    case kBenchLineOfSight:
      query.setupRay(s.start, s.end);
      query.m_bIsRay = false;  // both faces, as the peer's rays
      if (kind == kBenchLineOfSight) {
        query.m_nPurpose = 1;
        query.m_bAnyHit = true;
      }
      break;
    case kBenchSphere:
      query.setupMovingSphere(s.start, 0.5f, s.end - s.start);
      break;
    case kBenchCapsule:
      query.setupCapsule(s.start, s.start + CVector(0.0f, 1.5f, 0.0f), 0.4f, s.end - s.start);
      break;
  }
}

void runWorldQueries(benchmark::State& state, EWorldBenchQuery kind, const std::vector<SWorldSegment>& segments) {
  CWorldBenchSet& bench = worldBenchSet();
  int hits = 0;
  long nodes = 0;
  for (auto _ : state) {
    for (const SWorldSegment& s : segments) {
      CCollisionInfo query;
      setupWorldBenchQuery(query, kind, s);
      hits += bench.m_set.collisionDetection(query);
      nodes += query.m_nNodesVisited;
    }
  }
  const double queries = static_cast<double>(state.iterations()) * segments.size();
  state.counters["queries_per_s"] = benchmark::Counter(queries, benchmark::Counter::kIsRate);
  state.counters["nodes_per_query"] = queries > 0 ? nodes / queries : 0.0;
  state.counters["hit_share"] = queries > 0 ? hits / queries : 0.0;
}

void BM_WorldShortRays(benchmark::State& state) { runWorldQueries(state, kBenchRay, worldBenchSet().m_short); }
void BM_WorldLongRays(benchmark::State& state) { runWorldQueries(state, kBenchRay, worldBenchSet().m_long); }
void BM_WorldLineOfSight(benchmark::State& state) {
  runWorldQueries(state, kBenchLineOfSight, worldBenchSet().m_long);
}
void BM_WorldSphereSweeps(benchmark::State& state) {
  runWorldQueries(state, kBenchSphere, worldBenchSet().m_sweeps);
}
void BM_WorldCapsuleSweeps(benchmark::State& state) {
  runWorldQueries(state, kBenchCapsule, worldBenchSet().m_sweeps);
}

#ifdef GAME_BENCH_BULLET
// Each query's answer from ours: whether it hits, and when.
struct SWorldBenchHit {
  bool bHit;
  float fT;
};

std::vector<SWorldBenchHit> worldBenchHits(EWorldBenchQuery kind, const std::vector<SWorldSegment>& segments) {
  std::vector<SWorldBenchHit> hits;
  for (const SWorldSegment& s : segments) {
    CCollisionInfo query;
    setupWorldBenchQuery(query, kind, s);
    const bool hit = worldBenchSet().m_set.collisionDetection(query);
    hits.push_back({hit, query.m_fT});
  }
  return hits;
}

CBenchBulletQueryWorld& worldBenchBullet() {
  static CBenchBulletQueryWorld bullet(worldBenchSet().m_vertices);
  return bullet;
}

// Stops the ray at its first hit: no nearer hit is looked for.
struct SWorldBenchAnyHit : btCollisionWorld::ClosestRayResultCallback {
  SWorldBenchAnyHit(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    m_closestHitFraction = 0.0f;
    return 0.0f;
  }
};

// A sweep that ours finds touching within this share of its length is taken to start in
// contact.
const float kWorldBenchTouchingAtStart = 0.01f;

// The peer's hits beside ours, query by query: counted where they differ, and the benchmark
// fails where one differs for another reason than a sweep that starts touching.
bool sameWorldBenchHits(benchmark::State& state, EWorldBenchQuery kind, const std::vector<SWorldSegment>& segments,
                        const std::function<bool(const SWorldSegment&)>& peerHits) {
  const std::vector<SWorldBenchHit> ours = worldBenchHits(kind, segments);
  int differing = 0, unexplained = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const bool peer = peerHits(segments[i]);
    if (peer == ours[i].bHit) continue;
    ++differing;
    const bool touchingAtStart = kind >= kBenchSphere && !peer && ours[i].fT < kWorldBenchTouchingAtStart;
    unexplained += touchingAtStart ? 0 : 1;
  }
  state.counters["hits_differing"] = differing;
  if (unexplained == 0) return true;
  state.SkipWithError("the peer and ours find different hits");
  return false;
}

bool bulletRayHits(const SWorldSegment& s, bool anyHit) {
  btCollisionWorld& world = worldBenchBullet().world();
  const btVector3 from = benchBt(s.start), to = benchBt(s.end);
  if (anyHit) {
    SWorldBenchAnyHit callback(from, to);
    world.rayTest(from, to, callback);
    return callback.hasHit();
  }
  btCollisionWorld::ClosestRayResultCallback callback(from, to);
  world.rayTest(from, to, callback);
  return callback.hasHit();
}

void runBulletRays(benchmark::State& state, const std::vector<SWorldSegment>& segments, bool anyHit) {
  auto hitsOne = [anyHit](const SWorldSegment& s) { return bulletRayHits(s, anyHit); };
  if (!sameWorldBenchHits(state, anyHit ? kBenchLineOfSight : kBenchRay, segments, hitsOne)) return;
  int hits = 0;
  for (auto _ : state) {
    for (const SWorldSegment& s : segments) hits += hitsOne(s);
  }
  const double queries = static_cast<double>(state.iterations()) * segments.size();
  state.counters["queries_per_s"] = benchmark::Counter(queries, benchmark::Counter::kIsRate);
  state.counters["hit_share"] = queries > 0 ? hits / queries : 0.0;
}

// Our sweeps meet a triangle only from its front: moving against its normal (and a sphere
// from a centre in front of its plane). The peer's sweeps meet both sides, so its hits on a
// triangle's back are passed over here and the two sides hit the same triangles.
struct SWorldBenchFrontHit : btCollisionWorld::ClosestConvexResultCallback {
  SWorldBenchFrontHit(const btVector3& from, const btVector3& to, const std::vector<CVector>& corners,
                      bool bCentreInFront)
      : ClosestConvexResultCallback(from, to), m_corners(corners), m_bCentreInFront(bCentreInFront) {}
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    if (result.m_localShapeInfo != nullptr) {
      const CVector* tri = &m_corners[3 * static_cast<size_t>(result.m_localShapeInfo->m_triangleIndex)];
      const CVector normal = (tri[1] - tri[0]).crossProduct(tri[2] - tri[0]);
      const btVector3 n = benchBt(normal);
      if (n.dot(m_convexToWorld - m_convexFromWorld) >= 0.0f ||
          (m_bCentreInFront && n.dot(m_convexFromWorld - benchBt(tri[0])) < 0.0f))
        return m_closestHitFraction;
    }
    return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
  }
  const std::vector<CVector>& m_corners;
  bool m_bCentreInFront;
};

// A sweep with the shape's centre lifted above the segment's points.
bool bulletSweepHits(const btConvexShape& shape, float lift, const SWorldSegment& s) {
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  from.setOrigin(benchBt(s.start + CVector(0.0f, lift, 0.0f)));
  to.setOrigin(benchBt(s.end + CVector(0.0f, lift, 0.0f)));
  SWorldBenchFrontHit callback(from.getOrigin(), to.getOrigin(), worldBenchSet().m_vertices, lift == 0.0f);
  worldBenchBullet().world().convexSweepTest(&shape, from, to, callback);
  return callback.hasHit();
}

void runBulletSweeps(benchmark::State& state, EWorldBenchQuery kind, const btConvexShape& shape, float lift) {
  const std::vector<SWorldSegment>& segments = worldBenchSet().m_sweeps;
  auto hitsOne = [&shape, lift](const SWorldSegment& s) { return bulletSweepHits(shape, lift, s); };
  if (!sameWorldBenchHits(state, kind, segments, hitsOne)) return;
  int hits = 0;
  for (auto _ : state) {
    for (const SWorldSegment& s : segments) hits += hitsOne(s);
  }
  const double queries = static_cast<double>(state.iterations()) * segments.size();
  state.counters["queries_per_s"] = benchmark::Counter(queries, benchmark::Counter::kIsRate);
  state.counters["hit_share"] = queries > 0 ? hits / queries : 0.0;
}

void BM_BulletShortRays(benchmark::State& state) { runBulletRays(state, worldBenchSet().m_short, false); }
void BM_BulletLongRays(benchmark::State& state) { runBulletRays(state, worldBenchSet().m_long, false); }
void BM_BulletLineOfSight(benchmark::State& state) { runBulletRays(state, worldBenchSet().m_long, true); }
void BM_BulletSphereSweeps(benchmark::State& state) {
  const btSphereShape sphere(0.5f);
  runBulletSweeps(state, kBenchSphere, sphere, 0.0f);
}
void BM_BulletCapsuleSweeps(benchmark::State& state) {
  // Bullet's capsule stands along y about its centre: ours, centred.
  const btCapsuleShape capsule(0.4f, 1.5f);
  runBulletSweeps(state, kBenchCapsule, capsule, 0.75f);
}
#endif

}  // namespace

BENCHMARK(BM_WorldShortRays);
BENCHMARK(BM_WorldLongRays);
BENCHMARK(BM_WorldLineOfSight);
BENCHMARK(BM_WorldSphereSweeps);
BENCHMARK(BM_WorldCapsuleSweeps);
#ifdef GAME_BENCH_BULLET
BENCHMARK(BM_BulletShortRays);
BENCHMARK(BM_BulletLongRays);
BENCHMARK(BM_BulletLineOfSight);
BENCHMARK(BM_BulletSphereSweeps);
BENCHMARK(BM_BulletCapsuleSweeps);
#endif
