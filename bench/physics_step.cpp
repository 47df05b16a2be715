// The world step: microseconds per substep for resting boxes, columns, ragdolls and a field
// of crates, and solver rows x iterations per second. The 52-box column and the crates are
// also run in Bullet's discrete dynamics world with the same iteration count, so the
// ratio of the two times can be read off the same run. Bullet's column and crates solve the
// rows ours do (four contact points per box, a normal and two friction rows each:
// "contacts" counts its points); its default of fewer rows is the crates' second figure,
// DefaultRows. Our scenes hand the solver contacts already found, while Bullet's step finds
// its own: "us_without_collision" is Bullet's time a step less its collision detection,
// the figure to set beside ours.
#include "physics/Body.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/StepFast.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

#include <chrono>
#include <memory>
#include <vector>

namespace {

const float kBenchStep = 1.0f / 60.0f;

// Unit boxes in columns on the ground at y = 0, each box knowing the one it rests on; the
// contacts are made afresh before every substep, one corner per contact, as a contact pass
// would make them.
class CBoxScene {
 public:
  CBoxScene() : m_poWorld(WorldCreate()), m_poGroup(JointGroupCreate(0)) {
    WorldSetGravity(m_poWorld, 0, -32, 0);
    WorldSetERP(m_poWorld, 0.5f);
  }
  ~CBoxScene() {
    JointGroupDestroy(m_poGroup);
    WorldDestroy(m_poWorld);
  }

  void column(float x, float z, int nHeight) {
    for (int i = 0; i < nHeight; i++) add(x, 0.5f + i, z, i == 0 ? -1 : static_cast<int>(m_vecBoxes.size()) - 1);
  }

  // A 15-body chain of ball joints lying on the ground; its bodies run at high fidelity.
  void ragdoll(float x, float z) {
    int nFirst = static_cast<int>(m_vecBoxes.size());
    for (int i = 0; i < 15; i++) {
      dxBody* b = add(x + 1.05f * i, 0.5f, z, -1);
      BodySetFidelity(b, eSimFidelityHigh);
      if (i == 0) continue;
      dxJoint* j = JointCreateBall(m_poWorld, nullptr);
      JointAttach(j, m_vecBoxes[nFirst + i - 1], b);
      JointSetBallAnchor(j, x + 1.05f * i - 0.525f, 0.5f, z);
    }
  }

  // Every substep starts from the scene's resting pose, so a long run measures the scene
  // as built rather than whatever it has collapsed into.
  void substep() {
    for (size_t i = 0; i < m_vecBoxes.size(); i++) {
      dxBody* b = m_vecBoxes[i];
      const float* p = &m_vecStart[3 * i];
      BodySetPosition(b, p[0], p[1], p[2]);
      BodySetRotation(b, m_aIdentity);
      BodySetLinearVel(b, 0, 0, 0);
      BodySetAngularVel(b, 0, 0, 0);
    }
    for (size_t i = 0; i < m_vecBoxes.size(); i++) {
      touch(m_vecBoxes[i], m_vecBelow[i] >= 0 ? m_vecBoxes[m_vecBelow[i]] : nullptr);
    }
    WorldStepFast1(m_poWorld, kBenchStep, 0);
    JointGroupClear(m_poGroup);
  }

 private:
  dxBody* add(float x, float y, float z, int nBelow) {
    dxBody* b = BodyCreate(m_poWorld);
    BodySetPosition(b, x, y, z);
    Mass m;
    MassSetBoxTotal(&m, 1.0f, 1, 1, 1);
    BodySetMass(b, &m);
    BodyEnable(b);
    m_vecBoxes.push_back(b);
    m_vecBelow.push_back(nBelow);
    m_vecStart.insert(m_vecStart.end(), {x, y, z});
    dRSetIdentity(m_aIdentity);
    return b;
  }

  void touch(dxBody* upper, dxBody* lower) {
    float fSurface = lower ? lower->m_vecPosition[1] + 0.5f : 0.0f;
    ContactGeom points[4] = {};
    for (int k = 0; k < 4; k++) {
      float local[4] = {(k & 1) ? 0.5f : -0.5f, -0.5f, (k & 2) ? 0.5f : -0.5f, 0.0f};
      float world[4];
      dMultiply0_331(world, upper->m_oRotation, local);
      for (int i = 0; i < 3; i++) points[k].pos[i] = upper->m_vecPosition[i] + world[i];
      points[k].normal[1] = 1.0f;
      points[k].depth = fSurface - points[k].pos[1];
    }
    dSurfaceParameters surface = {};
    surface.friction = 1.0f;
    addContactGroup(m_poWorld, m_poGroup, nullptr, nullptr, upper, lower, points, 4, surface);
  }

  dxWorld* m_poWorld;
  dxJointGroup* m_poGroup;
  std::vector<dxBody*> m_vecBoxes;
  std::vector<int> m_vecBelow;
  std::vector<float> m_vecStart;
  dMatrix3 m_aIdentity;
};

void runScene(benchmark::State& state, CBoxScene& scene) {
  double fRowIterations = 0.0;
  for (auto _ : state) {
    scene.substep();
    fRowIterations += static_cast<double>(gSolverStats.nRows) * gSolverStats.nIterations;
  }
  state.counters["iterations"] = gSolverStats.nIterations;
  state.counters["rows"] = gSolverStats.nRows;
  state.counters["rowIterations/s"] = benchmark::Counter(fRowIterations, benchmark::Counter::kIsRate);
}

void BM_RestingBox(benchmark::State& state) {
  CBoxScene scene;
  scene.column(0, 0, 1);
  runScene(state, scene);
}

void BM_Column(benchmark::State& state) {
  CBoxScene scene;
  scene.column(0, 0, static_cast<int>(state.range(0)));
  runScene(state, scene);
}

void BM_TenRagdolls(benchmark::State& state) {
  CBoxScene scene;
  for (int i = 0; i < 10; i++) scene.ragdoll(0, 2.0f * i);
  runScene(state, scene);
}

void BM_FiveHundredCrates(benchmark::State& state) {
  CBoxScene scene;
  for (int i = 0; i < 500; i++) scene.column(1.5f * (i % 25), 1.5f * (i / 25), 1);
  runScene(state, scene);
}

BENCHMARK(BM_RestingBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Column)->Arg(12)->Arg(13)->Arg(52)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TenRagdolls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiveHundredCrates)->Unit(benchmark::kMicrosecond);

#ifdef GAME_BENCH_BULLET
// Bullet's discrete dynamics world, timing its collision detection apart from the rest of
// the step.
class CTimedCollisionWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void performDiscreteCollisionDetection() override {
    const auto start = std::chrono::steady_clock::now();
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    m_fCollisionSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  double m_fCollisionSeconds = 0.0;
};

// The same boxes in Bullet's discrete dynamics world, its own collision included.
class CBulletScene {
 public:
  // bSameRows: each box on the ground gets four contact points (its bottom corners) and
  // two friction directions per point, as ours do, instead of Bullet's default of the one
  // point a fresh manifold holds and one friction direction.
  CBulletScene(int nIterations, bool bSameRows)
      : m_dispatcher(&m_configuration),
        m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_configuration),
        m_box(btVector3(0.5f, 0.5f, 0.5f)),
        m_ground(btVector3(0, 1, 0), 0) {
    m_world.setGravity(btVector3(0, -32, 0));
    m_world.getSolverInfo().m_numIterations = nIterations;
    if (bSameRows) {
      m_configuration.setPlaneConvexMultipointIterations(8, 4);
      m_world.getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
    }
    addBody(&m_ground, 0.0f, btVector3(0, 0, 0));
  }
  // Contact points in the manifolds after the last step.
  int contactPoints() {
    int points = 0;
    for (int i = 0; i < m_dispatcher.getNumManifolds(); i++) points += m_dispatcher.getManifoldByIndexInternal(i)->getNumContacts();
    return points;
  }
  ~CBulletScene() {
    for (int i = m_world.getNumCollisionObjects() - 1; i >= 0; i--) {
      btRigidBody* body = btRigidBody::upcast(m_world.getCollisionObjectArray()[i]);
      m_world.removeRigidBody(body);
      delete body->getMotionState();
      delete body;
    }
  }
  void box(float x, float y, float z) { addBody(&m_box, 1.0f, btVector3(x, y, z)); }
  // From the resting pose every substep, as our scenes.
  void substep() {
    for (size_t i = 0; i < m_vecBodies.size(); i++) {
      btTransform pose;
      pose.setIdentity();
      pose.setOrigin(m_vecStart[i]);
      m_vecBodies[i]->setWorldTransform(pose);
      m_vecBodies[i]->setLinearVelocity(btVector3(0, 0, 0));
      m_vecBodies[i]->setAngularVelocity(btVector3(0, 0, 0));
    }
    m_world.stepSimulation(kBenchStep, 0, kBenchStep);
  }
  // Bullet's time a step without its collision detection, from the benchmark's own clock.
  void reportWithoutCollision(benchmark::State& state, double fSeconds) {
    const double steps = static_cast<double>(state.iterations());
    state.counters["us_without_collision"] = steps > 0 ? (fSeconds - m_world.m_fCollisionSeconds) * 1e6 / steps : 0.0;
    state.counters["contacts"] = contactPoints();
  }

 private:
  void addBody(btCollisionShape* shape, float fMass, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (fMass > 0.0f) shape->calculateLocalInertia(fMass, inertia);
    btTransform pose;
    pose.setIdentity();
    pose.setOrigin(at);
    btRigidBody::btRigidBodyConstructionInfo info(fMass, new btDefaultMotionState(pose), shape, inertia);
    info.m_friction = 1.0f;
    btRigidBody* body = new btRigidBody(info);
    body->setActivationState(DISABLE_DEACTIVATION);
    m_world.addRigidBody(body);
    if (fMass > 0.0f) {
      m_vecBodies.push_back(body);
      m_vecStart.push_back(at);
    }
  }

  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher;
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  CTimedCollisionWorld m_world;
  btBoxShape m_box;
  btStaticPlaneShape m_ground;
  std::vector<btRigidBody*> m_vecBodies;
  btAlignedObjectArray<btVector3> m_vecStart;
};

// Steps the scene, then reports its time without collision detection.
void runBulletScene(benchmark::State& state, CBulletScene& scene) {
  scene.substep();  // the manifolds made before the timing starts, as ours are
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) scene.substep();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  scene.reportWithoutCollision(state, seconds);
}

void BM_Bullet_Column52(benchmark::State& state) {
  CBulletScene scene(100, true);  // the iteration count our step picks for this column
  for (int i = 0; i < 52; i++) scene.box(0, 0.5f + i, 0);
  runBulletScene(state, scene);
}

// The crates with the rows ours solve (four points, two friction directions each), and
// Bullet's default of fewer rows as a second figure.
void bulletCrates(benchmark::State& state, bool bSameRows) {
  CBulletScene scene(10, bSameRows);
  for (int i = 0; i < 500; i++) scene.box(1.5f * (i % 25), 0.5f, 1.5f * (i / 25));
  runBulletScene(state, scene);
}
void BM_Bullet_FiveHundredCrates(benchmark::State& state) { bulletCrates(state, true); }
void BM_Bullet_FiveHundredCratesDefaultRows(benchmark::State& state) { bulletCrates(state, false); }

BENCHMARK(BM_Bullet_Column52)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_FiveHundredCrates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet_FiveHundredCratesDefaultRows)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
