// The debris step: 512 large chunks (bodies of the debris world, each a box between 1.2 and
// 2.5 ft a side) thrown over a room whose floor and four walls are 2,304 triangles, one
// second of frames from the throw, with each frame's chunk pass and physics frame (the
// debris chunk space against the level's triangle set, then the debris world's step). The
// same 512 boxes, thrown the same way, run beside it in Bullet's discrete dynamics world
// against one triangle-mesh shape of the same triangles, colliding with the level only as
// our chunks do, so the ratio of the two times can be read off one run. Counters: frames
// per second, chunk steps (chunks x frames) per second, the chunks still live after the
// second and those that ended it below the floor (none, when the level holds them).
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "tests/world/SetLoadFixture.h"
#include "tests/world/WorldQueryTri.h"
#include "world/BoundingVolumeTree.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include "bench/BenchBulletLevel.h"

#include <btBulletDynamicsCommon.h>
#endif

#include <memory>
#include <random>
#include <vector>

namespace {

const int kDebrisChunks = CPortalSet::kMaxChunks;
const int kDebrisFrames = 30;
const float kDebrisFrameStep = 1.0f / 30.0f;
const float kDebrisRoomSize = 96.0f;
const float kDebrisTile = 4.0f;
const float kDebrisWallHeight = 24.0f;

struct SDebrisThrow {
  CVector size, position, velocity;
};

float debrisDraw(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

// The room's triangles (three corners each, facing in) and the chunks' throws, on a grid
// over the floor so that no two start inside each other.
class CDebrisScene {
 public:
  CDebrisScene() {
    const int tiles = static_cast<int>(kDebrisRoomSize / kDebrisTile);
    for (int i = 0; i < tiles; ++i) {
      for (int j = 0; j < tiles; ++j) {
        const float x = kDebrisTile * i, z = kDebrisTile * j, s = kDebrisTile;
        quad(CVector(x, 0, z), CVector(x, 0, z + s), CVector(x + s, 0, z), CVector(x + s, 0, z + s));
      }
      const float a = kDebrisTile * i, b = a + kDebrisTile, h = kDebrisWallHeight, w = kDebrisRoomSize;
      quad(CVector(0, 0, a), CVector(0, h, a), CVector(0, 0, b), CVector(0, h, b));  // x = 0, facing +x
      quad(CVector(w, 0, a), CVector(w, 0, b), CVector(w, h, a), CVector(w, h, b));  // x = w, facing -x
      quad(CVector(a, 0, 0), CVector(b, 0, 0), CVector(a, h, 0), CVector(b, h, 0));  // z = 0, facing +z
      quad(CVector(a, 0, w), CVector(a, h, w), CVector(b, 0, w), CVector(b, h, w));  // z = w, facing -z
    }
    std::mt19937 rng(1234);
    const int side = 23;  // 23 x 23 places for 512 chunks
    for (int i = 0; i < kDebrisChunks; ++i) {
      SDebrisThrow t;
      const float sx = debrisDraw(rng, 1.2f, 2.5f);
      const float sy = debrisDraw(rng, 1.2f, 2.5f);
      const float sz = debrisDraw(rng, 1.2f, 2.5f);
      t.size = CVector(sx, sy, sz);
      const float y = debrisDraw(rng, 3.0f, 9.0f);
      t.position = CVector(6.0f + 3.6f * (i % side), y, 6.0f + 3.6f * (i / side));
      const float vx = debrisDraw(rng, -8.0f, 8.0f);
      const float vy = debrisDraw(rng, 0.0f, 10.0f);
      const float vz = debrisDraw(rng, -8.0f, 8.0f);
      t.velocity = CVector(vx, vy, vz);
      m_throws.push_back(t);
    }
  }
  // Corners a, b, c, d of a square, a-b-c facing the way the square faces.
  void quad(const CVector& a, const CVector& b, const CVector& c, const CVector& d) {
    m_tree.tris.push_back(worldQueryTri(a, b, c));
    m_tree.tris.push_back(worldQueryTri(c, b, d));
    m_corners.insert(m_corners.end(), {a, b, c, c, b, d});
  }

  SBvtTreeDesc m_tree;
  std::vector<CVector> m_corners;
  std::vector<SDebrisThrow> m_throws;
};

const CDebrisScene& debrisScene() {
  static const CDebrisScene scene;
  return scene;
}

// The set with the room, its triangle tree over all rooms and the physics with the level's
// triangle set geom, as a level start leaves them; false when the set is refused.
bool startDebrisLevel() {
  static bool started = false;
  static bool ok = false;
  if (started) return ok;
  started = true;
  if (!gScratchMemory) initScratchMemory();
  gSweepObjects->init();
  SSetFixtureDesc desc = describeSetGrid(1, kDebrisRoomSize);
  SSetCollisionPartDesc part;
  part.name = "room";
  desc.rooms[0].collisionParts.push_back(part);
  desc.rooms[0].tree = writeBoundingVolumeTree(debrisScene().m_tree);
  DynamicString error;
  ok = loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error) && CBoundingVolumeNode::buildSetBVT(error);
  if (!ok) return false;
  gPortalSet.m_fBoundsMinY = 0.0f;
  gPhysics->init();
  gPhysics->initSet();
  return true;
}

void throwDebris() {
  gPortalSet.resetChunks();
  gRandomNumber = 12345;
  for (const SDebrisThrow& t : debrisScene().m_throws)
    gPortalSet.createChunkFromModel(nullptr, t.position, CEulerAngles(0.3f, 0.2f, 0.1f), t.velocity, t.size);
}

void reportDebrisFrames(benchmark::State& state) {
  const double frames = static_cast<double>(state.iterations()) * kDebrisFrames;
  state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["chunk_steps_per_s"] = benchmark::Counter(frames * kDebrisChunks, benchmark::Counter::kIsRate);
}

void BM_DebrisStep512(benchmark::State& state) {
  if (!startDebrisLevel()) {
    state.SkipWithError("the debris room was refused");
    return;
  }
  int live = 0;
  for (auto _ : state) {
    state.PauseTiming();
    throwDebris();
    state.ResumeTiming();
    for (int f = 0; f < kDebrisFrames; ++f) {
      gPortalSet.processChunks(kDebrisFrameStep);
      gPhysics->process(kDebrisFrameStep, 2);
    }
    live += gPortalSet.activeChunkCount;
  }
  int below = 0;
  for (int i = 0; i < gPortalSet.activeChunkCount; ++i) below += gPortalSet.activeChunkList[i]->m_vPosition.y < 0.0f;
  gPortalSet.resetChunks();
  state.counters["live_after_1s"] = static_cast<double>(live) / static_cast<double>(state.iterations());
  state.counters["below_floor"] = below;
  reportDebrisFrames(state);
}
BENCHMARK(BM_DebrisStep512)->Unit(benchmark::kMillisecond);

#ifdef GAME_BENCH_BULLET
// The boxes collide with the level only, as the chunk space pairs a chunk with the level
// geometry alone.
const int kBulletDebrisLevelGroup = 1;
const int kBulletDebrisBoxGroup = 2;

class CBulletDebris {
 public:
  CBulletDebris()
      : m_dispatcher(&m_configuration), m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_configuration),
        m_level(m_world, debrisScene().m_corners) {
    m_world.setGravity(btVector3(0, -32, 0));
    for (const SDebrisThrow& t : debrisScene().m_throws) {
      m_shapes.emplace_back(new btBoxShape(benchBt(t.size * 0.5f)));
      btVector3 inertia(0, 0, 0);
      m_shapes.back()->calculateLocalInertia(1.0f, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, m_shapes.back().get(), inertia);
      m_bodies.emplace_back(new btRigidBody(info));
      m_world.addRigidBody(m_bodies.back().get(), kBulletDebrisBoxGroup, kBulletDebrisLevelGroup);
    }
  }
  ~CBulletDebris() {
    for (auto& body : m_bodies) m_world.removeRigidBody(body.get());
  }
  void throwBoxes() {
    for (size_t i = 0; i < m_bodies.size(); ++i) {
      const SDebrisThrow& t = debrisScene().m_throws[i];
      btRigidBody* body = m_bodies[i].get();
      m_world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(body->getBroadphaseHandle(),
                                                                                &m_dispatcher);
      btTransform pose;
      pose.setIdentity();
      pose.getBasis().setEulerZYX(0.1f, 0.2f, 0.3f);
      pose.setOrigin(benchBt(t.position));
      body->setWorldTransform(pose);
      body->setLinearVelocity(benchBt(t.velocity));
      body->setAngularVelocity(btVector3(1.0f, 0.5f, -0.5f));
      body->clearForces();
      body->forceActivationState(ACTIVE_TAG);
      body->setDeactivationTime(0.0f);
    }
  }
  void frame() { m_world.stepSimulation(kDebrisFrameStep, 1, kDebrisFrameStep); }
  int belowFloor() const {
    int n = 0;
    for (const auto& body : m_bodies) n += body->getWorldTransform().getOrigin().y() < 0.0f;
    return n;
  }
  int awake() const {
    int n = 0;
    for (const auto& body : m_bodies) n += body->isActive();
    return n;
  }

 private:
  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btDiscreteDynamicsWorld m_world;
  CBenchBulletLevel m_level;
  std::vector<std::unique_ptr<btBoxShape>> m_shapes;
  std::vector<std::unique_ptr<btRigidBody>> m_bodies;
};

void BM_BulletDebrisStep512(benchmark::State& state) {
  CBulletDebris bullet;
  int live = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bullet.throwBoxes();
    state.ResumeTiming();
    for (int f = 0; f < kDebrisFrames; ++f) bullet.frame();
    live += bullet.awake();
  }
  state.counters["below_floor"] = bullet.belowFloor();
  state.counters["live_after_1s"] = static_cast<double>(live) / static_cast<double>(state.iterations());
  reportDebrisFrames(state);
}
BENCHMARK(BM_BulletDebrisStep512)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
