// Cylinder contact pairs per second: a cylinder against a sphere, a box, a capsule,
// another cylinder and a plane, over 256 seeded poses each in which about half the pairs
// touch. The same poses run through Bullet's collision algorithms for cylinder shapes
// (the pair's algorithm is found once, as a broadphase pair keeps it), and a third
// benchmark runs both on every iteration and reports our time over Bullet's as "ratio". The
// counter pairs_per_us is pairs per microsecond; the library prints it with "/s".
#include "physics/core/CollisionKernel.h"
#include "physics/core/PrimitiveCylinder.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

const int kPoseCount = 256;
enum { eBenchSphere, eBenchBox, eBenchCapsule, eBenchCylinder, eBenchPlane, eBenchKinds };
const char* const kBenchKindNames[eBenchKinds] = {"sphere", "box", "capsule", "cylinder", "plane"};

// One pose: the other shape's centre and a unit quaternion (w, x, y, z) for each shape.
struct SBenchPose {
  float position[3];
  float cylinderTurn[4], otherTurn[4];
};

void benchRandomTurn(std::mt19937& rng, float* q) {
  std::normal_distribution<float> normal(0.0f, 1.0f);
  float length = 0.0f;
  for (int k = 0; k < 4; ++k) {
    q[k] = normal(rng);
    length += q[k] * q[k];
  }
  length = std::sqrt(length);
  for (int k = 0; k < 4; ++k) q[k] /= length;
}

// The cylinder: radius 1, length 2, at the origin. The others are sized near it, so that
// the poses within 2.4 ft touch about half the time.
const std::vector<SBenchPose>& benchPoses() {
  static std::vector<SBenchPose> poses;
  if (!poses.empty()) return poses;
  std::mt19937 rng(4033);
  std::uniform_real_distribution<float> offset(-2.4f, 2.4f);
  for (int i = 0; i < kPoseCount; ++i) {
    SBenchPose pose;
    for (float& p : pose.position) p = offset(rng);
    benchRandomTurn(rng, pose.cylinderTurn);
    benchRandomTurn(rng, pose.otherTurn);
    poses.push_back(pose);
  }
  return poses;
}

struct SBenchGeoms {
  dxGeom* cylinder;
  std::vector<dxGeom*> others;
};

dxGeom* benchMakeOther(int kind, const SBenchPose& pose) {
  dxGeom* g = nullptr;
  switch (kind) {
    case eBenchSphere: g = CreateSphere(nullptr, 0.8f); break;
    case eBenchBox: g = CreateBox(nullptr, 1.6f, 1.2f, 2.0f); break;
    case eBenchCapsule: g = CreateCapsule(nullptr, 0.5f, 1.5f); break;
    case eBenchCylinder: g = CreateCylinder(nullptr, 0.8f, 1.6f); break;
    default: {
      // A plane through the pose's point, facing along the turned y axis.
      float R[12];
      dQtoR(pose.otherTurn, R);
      const float n[3] = {R[1], R[5], R[9]};
      return new dxPlane(nullptr, n[0], n[1], n[2], dDot(n, pose.position));
    }
  }
  GeomSetPosition(g, pose.position[0], pose.position[1], pose.position[2]);
  float R[12];
  dQtoR(pose.otherTurn, R);
  GeomSetRotation(g, R);
  return g;
}

// Ours: one cylinder per pose (each has its own turn) and the other shape.
struct SBenchOurs {
  std::vector<dxGeom*> cylinders, others;
  explicit SBenchOurs(int kind) {
    for (const SBenchPose& pose : benchPoses()) {
      dxGeom* c = CreateCylinder(nullptr, 1.0f, 2.0f);
      float R[12];
      dQtoR(pose.cylinderTurn, R);
      GeomSetRotation(c, R);
      cylinders.push_back(c);
      others.push_back(benchMakeOther(kind, pose));
    }
  }
  ~SBenchOurs() {
    for (dxGeom* g : cylinders) GeomDestroy(g);
    for (dxGeom* g : others) GeomDestroy(g);
  }
  int run() {
    ContactGeom contacts[16];
    int total = 0;
    for (size_t i = 0; i < cylinders.size(); ++i)
      total += Collide(cylinders[i], others[i], 5, contacts, static_cast<int>(sizeof(ContactGeom)));
    return total;
  }
};

void reportPairs(benchmark::State& state, size_t perIteration) {
  state.counters["pairs_per_us"] =
      benchmark::Counter(static_cast<double>(state.iterations() * perIteration) * 1e-6, benchmark::Counter::kIsRate);
}

void BM_CylinderPairsOurs(benchmark::State& state) {
  SBenchOurs ours(static_cast<int>(state.range(0)));
  int contacts = 0;
  for (auto _ : state) contacts += ours.run();
  benchmark::DoNotOptimize(contacts);
  state.SetLabel(kBenchKindNames[state.range(0)]);
  state.counters["contacts_per_pair"] = static_cast<double>(contacts) / (state.iterations() * kPoseCount);
  reportPairs(state, kPoseCount);
}
BENCHMARK(BM_CylinderPairsOurs)->DenseRange(0, eBenchKinds - 1)->ArgName("kind");

#ifdef GAME_BENCH_BULLET

btTransform bulletTransform(const float* q, const float* p) {
  return btTransform(btQuaternion(q[1], q[2], q[3], q[0]), btVector3(p[0], p[1], p[2]));
}

// Bullet: the same poses through the dispatcher's algorithm for each pair of shapes.
class CBenchBullet {
 public:
  explicit CBenchBullet(int kind) : m_dispatcher(&m_config), m_cylinder(btVector3(1.0f, 1.0f, 1.0f)) {
    m_cylinder.setMargin(0.0f);
    const float origin[3] = {0, 0, 0};
    switch (kind) {
      case eBenchSphere: m_other = new btSphereShape(0.8f); break;
      case eBenchBox: m_other = new btBoxShape(btVector3(0.8f, 0.6f, 1.0f)); break;
      case eBenchCapsule: m_other = new btCapsuleShapeZ(0.5f, 1.5f); break;
      case eBenchCylinder: m_other = new btCylinderShape(btVector3(0.8f, 0.8f, 0.8f)); break;
      default: m_other = nullptr; break;
    }
    for (const SBenchPose& pose : benchPoses()) {
      SPair pair;
      pair.a = new btCollisionObject();
      pair.a->setCollisionShape(&m_cylinder);
      pair.a->setWorldTransform(bulletTransform(pose.cylinderTurn, origin));
      pair.b = new btCollisionObject();
      if (m_other) {
        pair.shape = nullptr;
        pair.b->setCollisionShape(m_other);
        pair.b->setWorldTransform(bulletTransform(pose.otherTurn, pose.position));
      } else {
        float R[12];
        dQtoR(pose.otherTurn, R);
        const btVector3 n(R[1], R[5], R[9]);
        pair.shape = new btStaticPlaneShape(n, n.dot(btVector3(pose.position[0], pose.position[1], pose.position[2])));
        pair.b->setCollisionShape(pair.shape);
      }
      btCollisionObjectWrapper wa(nullptr, pair.a->getCollisionShape(), pair.a, pair.a->getWorldTransform(), -1, -1);
      btCollisionObjectWrapper wb(nullptr, pair.b->getCollisionShape(), pair.b, pair.b->getWorldTransform(), -1, -1);
      pair.algorithm = m_dispatcher.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
      m_pairs.push_back(pair);
    }
  }
  ~CBenchBullet() {
    for (SPair& pair : m_pairs) {
      pair.algorithm->~btCollisionAlgorithm();
      m_dispatcher.freeCollisionAlgorithm(pair.algorithm);
      delete pair.a;
      delete pair.b;
      delete pair.shape;
    }
    delete m_other;
  }
  int run() {
    int total = 0;
    for (SPair& pair : m_pairs) {
      btCollisionObjectWrapper wa(nullptr, pair.a->getCollisionShape(), pair.a, pair.a->getWorldTransform(), -1, -1);
      btCollisionObjectWrapper wb(nullptr, pair.b->getCollisionShape(), pair.b, pair.b->getWorldTransform(), -1, -1);
      btManifoldResult result(&wa, &wb);
      pair.algorithm->processCollision(&wa, &wb, m_info, &result);
      btPersistentManifold* manifold = result.getPersistentManifold();
      if (manifold) {
        total += manifold->getNumContacts();
        // Each call answers for its pose alone, as ours does.
        manifold->clearManifold();
      }
    }
    return total;
  }

 private:
  struct SPair {
    btCollisionObject* a;
    btCollisionObject* b;
    btCollisionShape* shape;
    btCollisionAlgorithm* algorithm;
  };
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher;
  btDispatcherInfo m_info;
  btCylinderShape m_cylinder;
  btCollisionShape* m_other;
  std::vector<SPair> m_pairs;
};

void BM_CylinderPairsBullet(benchmark::State& state) {
  CBenchBullet bullet(static_cast<int>(state.range(0)));
  int contacts = 0;
  for (auto _ : state) contacts += bullet.run();
  benchmark::DoNotOptimize(contacts);
  state.SetLabel(kBenchKindNames[state.range(0)]);
  state.counters["contacts_per_pair"] = static_cast<double>(contacts) / (state.iterations() * kPoseCount);
  reportPairs(state, kPoseCount);
}
BENCHMARK(BM_CylinderPairsBullet)->DenseRange(0, eBenchKinds - 1)->ArgName("kind");

// Both on every iteration: "ratio" is our time over Bullet's for the same poses (below 1 we
// are faster), as every other benchmark states it; each side's contacts a pair beside it.
void BM_CylinderPairsRatio(benchmark::State& state) {
  SBenchOurs ours(static_cast<int>(state.range(0)));
  CBenchBullet bullet(static_cast<int>(state.range(0)));
  double oursSeconds = 0.0, bulletSeconds = 0.0;
  int oursContacts = 0, bulletContacts = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    oursContacts += ours.run();
    const auto t1 = std::chrono::steady_clock::now();
    bulletContacts += bullet.run();
    const auto t2 = std::chrono::steady_clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    bulletSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(oursContacts + bulletContacts);
  state.SetLabel(kBenchKindNames[state.range(0)]);
  state.counters["ratio"] = bulletSeconds > 0.0 ? oursSeconds / bulletSeconds : 0.0;
  const double pairs = static_cast<double>(state.iterations()) * kPoseCount;
  state.counters["ours_contacts_per_pair"] = oursContacts / pairs;
  state.counters["bullet_contacts_per_pair"] = bulletContacts / pairs;
}
BENCHMARK(BM_CylinderPairsRatio)->DenseRange(0, eBenchKinds - 1)->ArgName("kind");

#endif

}  // namespace
