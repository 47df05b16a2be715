// Characters walking about the sample level's courtyard (its paved floor, its four walls
// and the pool's curb), a frame at a time: each character's own frame (processAutonomy and
// process) with its body locked, so that it sweeps its own capsule through the world and
// slides along what it meets. Measured at 1, 20 and 100 characters: the time per
// character-frame, the capsule sweeps per frame and the heap allocations per frame (which
// must be 0). Beside them, Bullet's kinematic character controller walks the same number of
// capsules of the same size over the same triangles (its sweeps go through its ghost
// objects, out of reach from here: only its time and allocations are counted).
#include "bench/BenchCourtyard.h"
#include "core/Heap.h"
#include "core/ScratchMemory.h"
#include "game/actors/Character.h"
#include "game/actors/CharacterMovement.h"
#include "tests/TestGameBase.h"
#include "world/PortalSet.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_BULLET
#include "bench/BenchBulletLevel.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#endif

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The game's heaps' activity so far: every free (a split's remainder included) moves a heap's
// free stamp on and every block kept raises its used count, so an unchanged figure means
// that nothing was allocated in between.
uint64_t gameHeapActivity() {
  return gOurHeap.m_nFreeStamp + gOurMem2Heap.m_nFreeStamp + gOurHeap.m_nUsedBlocks + gOurMem2Heap.m_nUsedBlocks;
}

#ifdef GAME_BENCH_BULLET
// Bullet allocates through its own hooks, counted here.
unsigned long gnBulletBenchAllocations = 0;
void* countedBulletAlloc(size_t size) {
  ++gnBulletBenchAllocations;
  return std::malloc(size);
}
void countedBulletFree(void* block) { std::free(block); }
#endif

const float kCourtDt = 1.0f / 30.0f;
const float kCourtWalkSpeed = 6.0f;  // feet per second

// Where character i starts and the way it walks: rings round the middle of the courtyard,
// each walking round its ring, so that they meet the walls, the curb and one another.
CVector courtStart(int i, int count) {
  const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
  const float r = 6.0f + static_cast<float>(i % 5) * 3.0f;
  return kBenchCourtOrigin + CVector(-10.0f + r * std::cos(a), 0.0f, r * std::sin(a));
}

CVector courtWalk(int i, int frame) {
  const float a = 0.05f * static_cast<float>(frame) + static_cast<float>(i);
  return CVector(std::cos(a), 0.0f, std::sin(a)) * (kCourtWalkSpeed * kCourtDt);
}

class CCourtScene {
 public:
  CCourtScene() {
    if (!gScratchMemory) initScratchMemory();
    m_corners = benchCourtyardCorners();
    DynamicString error;
    m_bReady = loadBenchCourtyard(gPortalSet, m_corners, error);
    m_game.m_fDt = kCourtDt;
  }
  ~CCourtScene() {
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
  }
  bool ready() const { return m_bReady; }
  const std::vector<CVector>& corners() const { return m_corners; }

 private:
  CTestGameBase m_game;
  std::vector<CVector> m_corners;
  bool m_bReady = false;
};

void BM_CharacterFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  CCourtScene scene;
  if (!scene.ready()) {
    state.SkipWithError("the courtyard did not load");
    return;
  }
  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < count; ++i) characters.push_back(benchCourtCharacter(courtStart(i, count), 0.0f));
  int frame = 0;
  const unsigned long sweeps0 = gnCharacterSweepCount;
  const uint64_t heap0 = gameHeapActivity();
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      CCharacter& c = *characters[i];
      c.processAutonomy(kCourtDt);
      CVector walk = courtWalk(i, frame);
      c.updateBodyForDisp(walk, 0.0f);
      c.process(kCourtDt);
    }
    ++frame;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["character_frame"] =
      benchmark::Counter(frames * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["sweeps_per_frame"] = static_cast<double>(gnCharacterSweepCount - sweeps0) / frames;
  state.counters["heap_ops_per_frame"] = static_cast<double>(gameHeapActivity() - heap0) / frames;
}
BENCHMARK(BM_CharacterFrame)->Arg(1)->Arg(20)->Arg(100);

#ifdef GAME_BENCH_BULLET
void BM_BulletKinematicCharacter(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  btAlignedAllocSetCustom(countedBulletAlloc, countedBulletFree);
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btGhostPairCallback ghostPairs;
  broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  CBenchBulletLevel level(world, benchCourtyardCorners());
  // The same capsule: radius 1, 6 feet from the feet to the top.
  btCapsuleShape shape(1.0f, 4.0f);
  std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
  std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
  for (int i = 0; i < count; ++i) {
    ghosts.emplace_back(new btPairCachingGhostObject);
    btPairCachingGhostObject& ghost = *ghosts.back();
    btTransform start;
    start.setIdentity();
    start.setOrigin(benchBt(courtStart(i, count) + CVector(0.0f, 3.0f, 0.0f)));
    ghost.setWorldTransform(start);
    ghost.setCollisionShape(&shape);
    ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                             btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
    controllers.emplace_back(new btKinematicCharacterController(&ghost, &shape, 2.5f, btVector3(0, 1, 0)));
    controllers.back()->setGravity(btVector3(0, -32.0f, 0));
  }
  int frame = 0;
  const unsigned long allocations0 = gnBulletBenchAllocations;
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      controllers[i]->setWalkDirection(benchBt(courtWalk(i, frame)));
      controllers[i]->updateAction(&world, kCourtDt);
    }
    ++frame;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["character_frame"] =
      benchmark::Counter(frames * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] = static_cast<double>(gnBulletBenchAllocations - allocations0) / frames;
  for (auto& ghost : ghosts) world.removeCollisionObject(ghost.get());
}
BENCHMARK(BM_BulletKinematicCharacter)->Arg(1)->Arg(20)->Arg(100);
#endif

}  // namespace
