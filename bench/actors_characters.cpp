// Characters walking about the sample level's courtyard (its paved floor, its four walls
// and the pool's curb), a frame at a time: each character's own frame (processAutonomy and
// process) with its body locked, so that it sweeps its own capsule through the world and
// slides along what it meets. Measured at 1, 20 and 100 characters: the time per
// character-frame, the capsule sweeps per frame and the heap allocations per frame (which
// must be 0). Beside them, Bullet's kinematic character controller walks the same number of
// capsules of the same size over the same triangles (its sweeps go through its ghost
// objects, out of reach from here: only its time and allocations are counted).
#include "core/Heap.h"
#include "core/ScratchMemory.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/actors/CharacterMovement.h"
#include "tests/world/SetLoadFixture.h"
#include "tests/world/WorldQueryTri.h"
#include "tools/BoundingVolumeTreeWriter.h"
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

const float kCourtCellSize = 100.0f;
// The courtyard moved into the cell: its paving from (10, 1, 30) to (70, 1, 70).
const CVector kCourtOrigin(50.0f, 1.0f, 50.0f);
const float kCourtDt = 1.0f / 30.0f;
const float kCourtWalkSpeed = 6.0f;  // feet per second

// A quad as two triangles facing up the quad's winding, and two facing the other way.
void addCourtQuad(std::vector<CVector>& corners, const CVector& a, const CVector& b, const CVector& c,
                  const CVector& d) {
  const CVector quad[12] = {a, b, c, a, c, d, c, b, a, d, c, a};
  for (const CVector& v : quad) corners.push_back(kCourtOrigin + v);
}

// A slab's top and four sides.
void addCourtSlab(std::vector<CVector>& corners, float x0, float y0, float z0, float x1, float y1, float z1) {
  addCourtQuad(corners, CVector(x0, y1, z0), CVector(x0, y1, z1), CVector(x1, y1, z1), CVector(x1, y1, z0));
  addCourtQuad(corners, CVector(x0, y0, z0), CVector(x1, y0, z0), CVector(x1, y1, z0), CVector(x0, y1, z0));
  addCourtQuad(corners, CVector(x0, y0, z1), CVector(x0, y1, z1), CVector(x1, y1, z1), CVector(x1, y0, z1));
  addCourtQuad(corners, CVector(x0, y0, z0), CVector(x0, y1, z0), CVector(x0, y1, z1), CVector(x0, y0, z1));
  addCourtQuad(corners, CVector(x1, y0, z0), CVector(x1, y0, z1), CVector(x1, y1, z1), CVector(x1, y1, z0));
}

// The courtyard of the sample level (sample/disc/sets/courtyard.bst.txt): the paving, the
// walls round it and the pool's curb.
std::vector<CVector> courtyardCorners() {
  std::vector<CVector> corners;
  addCourtQuad(corners, CVector(-40, 0, -20), CVector(-40, 0, 20), CVector(20, 0, 20), CVector(20, 0, -20));
  addCourtSlab(corners, -41, 0, -21, -40, 6, 21);
  addCourtSlab(corners, -41, 0, 20, 21, 6, 21);
  addCourtSlab(corners, -41, 0, -21, 21, 6, -20);
  addCourtSlab(corners, 20, 0, -21, 21, 6, 21);
  addCourtSlab(corners, -2.5f, 0, -12.5f, 6.5f, 0.4f, -3.5f);
  return corners;
}

class CCourtBenchGame : public CGameBase {
 public:
  bool init() override { return true; }
  void run() override {}
  void kill() override {}
  void simulate() override {}
  void gameLoop() override {}
};

// Where character i starts and the way it walks: rings round the middle of the courtyard,
// each walking round its ring, so that they meet the walls, the curb and one another.
CVector courtStart(int i, int count) {
  const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
  const float r = 6.0f + static_cast<float>(i % 5) * 3.0f;
  return kCourtOrigin + CVector(-10.0f + r * std::cos(a), 0.0f, r * std::sin(a));
}

CVector courtWalk(int i, int frame) {
  const float a = 0.05f * static_cast<float>(frame) + static_cast<float>(i);
  return CVector(std::cos(a), 0.0f, std::sin(a)) * (kCourtWalkSpeed * kCourtDt);
}

class CCourtScene {
 public:
  CCourtScene() {
    if (!gScratchMemory) initScratchMemory();
    SSetFixtureDesc desc = describeSetGrid(1, kCourtCellSize);
    for (SSetBspNodeDesc& node : desc.bsp.nodes)
      if (node.room >= 0) node.box = desc.rooms[node.room].box;
    SSetCollisionPartDesc part;
    part.name = "part";
    desc.rooms[0].collisionParts.push_back(part);
    SBvtTreeDesc tree;
    m_corners = courtyardCorners();
    for (size_t i = 0; i + 2 < m_corners.size(); i += 3)
      tree.tris.push_back(worldQueryTri(m_corners[i], m_corners[i + 1], m_corners[i + 2]));
    desc.rooms[0].tree = writeBoundingVolumeTree(tree);
    DynamicString error;
    m_bReady = loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error);
    m_game.m_fDt = kCourtDt;
  }
  ~CCourtScene() {
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
  }
  bool ready() const { return m_bReady; }
  const std::vector<CVector>& corners() const { return m_corners; }

 private:
  CCourtBenchGame m_game;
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
  for (int i = 0; i < count; ++i) {
    characters.emplace_back(new CCharacter);
    CCharacter& c = *characters.back();
    c.m_fCapsuleRadius = 1.0f;
    c.m_fCapsuleHeight = 6.0f;
    c.setPhysicsMode(CCharacter::ePhysicsLocked);
    const CVector start = courtStart(i, count);
    c.setPos(&start, nullptr);
  }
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
  CBenchBulletLevel level(world, courtyardCorners());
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
