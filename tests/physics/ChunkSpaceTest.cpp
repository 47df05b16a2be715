// The debris chunk space: what it reports against the level's set geom, what it never
// reports, its clean-up pass, and a chunk coming to rest on a level of triangles.
#include "physics/ChunkSpace.h"

#include "core/ScratchMemory.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/Mass.h"
#include "physics/core/PrimitiveSet.h"
#include "sdk/os/OSHost.h"
#include "tests/physics/PhysicsTestLevel.h"
#include "tests/physics/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using ChunkPair = std::pair<dxGeom*, dxGeom*>;

// The space hands each pair to this callback, which appends it to the vector behind the data
// pointer, so tests can check both the pairs and their order. The fixture makes chunks as unit
// boxes on awake bodies and stores the level's set geom in odeSetID, which the space consults when
// it collides. The last test does without the fixture and runs the physics manager's own debris
// space and world through whole frames.
void recordChunkPair(void* data, dxGeom* o1, dxGeom* o2) {
  static_cast<std::vector<ChunkPair>*>(data)->push_back({o1, o2});
}

bool refuseChunkPairs(void*, dxGeom*, dxGeom*) { return false; }

class ChunkSpaceRules : public PhysicsWorldTest {
 protected:
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    m_poSpace = dChunkSpaceCreate(nullptr);
    // Created outside m_poSpace, so the set geom is not itself one of the chunks.
    odeSetID = CreateSet(nullptr);
    GeomSetCategoryBits(odeSetID, 1);
  }
  void TearDown() override {
    SpaceDestroy(m_poSpace);
    GeomDestroy(odeSetID);
    // The global outlives the test and must not keep pointing at a destroyed geom.
    odeSetID = nullptr;
    PhysicsWorldTest::TearDown();
  }
  dxGeom* chunk(float x, float y, float z) {
    dxGeom* g = CreateBox(m_poSpace, 1, 1, 1);
    GeomSetBody(g, body(x, y, z));
    return g;
  }
  std::vector<ChunkPair> collide() {
    std::vector<ChunkPair> pairs;
    m_poSpace->collide(&pairs, recordChunkPair);
    return pairs;
  }
  static void destroy(dxGeom* g) {
    // The body has to be fetched before the geom that points to it is destroyed.
    dxBody* b = g->m_poBody;
    GeomDestroy(g);
    BodyDestroy(b);
  }

  dxSpace* m_poSpace = nullptr;
};

}  // namespace

TEST_F(ChunkSpaceRules, ChunksMeetTheLevelOnlyAndOnlyWhileAwakeAndEnabled) {
  dxGeom* lower = chunk(0, 0.5f, 0);
  // Its underside is at 0.9 and the lower chunk's top at 1.0, so the two overlap, yet no
  // chunk-to-chunk pair may appear.
  dxGeom* upper = chunk(0, 1.4f, 0);  // lying on the other
  dxGeom* conveyor = chunk(5, 0.5f, 0);
  GeomSetMaterial(conveyor, static_cast<EGeomMaterial>(kMaterialConveyor));
  dxGeom* filtered = chunk(9, 0.5f, 0);
  GeomSetCollideFilterCallback(filtered, refuseChunkPairs);
  dxGeom* far = chunk(0, 2e6f, 0);  // beyond the set geom's box
  std::vector<ChunkPair> pairs = collide();
  // The list runs newest first.
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], ChunkPair(odeSetID, conveyor)) << "a conveyor comes second";
  EXPECT_EQ(pairs[1], ChunkPair(upper, odeSetID));
  EXPECT_EQ(pairs[2], ChunkPair(lower, odeSetID));
  struct SCase {
    const char* name;
    void (*change)(dxGeom*);
    void (*undo)(dxGeom*);
  } const cases[] = {
      {"a sleeping chunk", [](dxGeom* g) { BodyDisable(g->m_poBody); }, [](dxGeom* g) { BodyEnable(g->m_poBody); }},
      {"a disabled chunk", [](dxGeom* g) { GeomDisable(g); }, [](dxGeom* g) { GeomEnable(g); }},
  };
  for (const SCase& c : cases) {
    c.change(lower);
    pairs = collide();
    EXPECT_EQ(pairs.size(), 2u) << c.name;
    // Looking at the first geom is enough, since lower is not a conveyor and would come first in
    // its pair.
    for (const ChunkPair& p : pairs) EXPECT_NE(p.first, lower) << c.name;
    c.undo(lower);
    EXPECT_EQ(collide().size(), 3u) << c.name << " is reported again";
  }
  GeomDisable(odeSetID);
  EXPECT_TRUE(collide().empty()) << "a disabled set geom meets nothing";
  GeomEnable(odeSetID);
  // The set geom's category is 1, and 1 & 2 is 0, so upper drops out and two pairs remain.
  GeomSetCollideBits(upper, 2);
  EXPECT_EQ(collide().size(), 2u) << "the masks must meet";
  for (dxGeom* g : {lower, upper, conveyor, filtered, far}) destroy(g);
}

TEST_F(ChunkSpaceRules, CleaningBringsTheMovedBoxesUpToDate) {
  dxGeom* a = chunk(0, 0, 0);
  dxGeom* b = chunk(3, 0, 0);
  m_poSpace->cleanGeoms();
  for (dxGeom* g : {a, b}) EXPECT_EQ(g->m_nFlags & (GEOM_DIRTY | GEOM_AABB_BAD), 0);
  // The box array holds minimum and maximum per axis, so [1] is the largest x, 0 + 0.5, and [2]
  // further down is the smallest y, 7 - 0.5 = 6.5.
  EXPECT_FLOAT_EQ(a->m_aabb[1], 0.5f);
  BodySetPosition(a->m_poBody, 0, 7, 0);
  // a was created before b and so stood behind it until the move.
  EXPECT_EQ(m_poSpace->m_poFirst, a) << "a moved geom goes to the head";
  m_poSpace->cleanGeoms();
  EXPECT_FLOAT_EQ(a->m_aabb[2], 6.5f);
  EXPECT_EQ(m_poSpace->m_nLock, 0);
  EXPECT_EQ(m_poSpace->getSizeInBytes(), static_cast<int>(sizeof(dxChunkSpace)));
  // The death test runs the aborting call in a child process, so the test can go on to destroy its
  // geoms.
  EXPECT_DEATH(m_poSpace->collide2(nullptr, a, recordChunkPair), "dxChunkSpace::collide2 - Not necessary");
  destroy(a);
  destroy(b);
}

TEST_F(ChunkSpaceRules, NoSetGeomNoPairs) {
  dxGeom* a = chunk(0, 0, 0);
  dxGeom* set = odeSetID;
  odeSetID = nullptr;
  EXPECT_TRUE(collide().empty());
  // Put back so that TearDown can destroy it.
  odeSetID = set;
  destroy(a);
}

TEST(ChunkSpaceFrame, ADebrisChunkComesToRestOnALevelOfTriangles) {
  OSHostSetOption("tv-format", "0");
  gSweepObjects->init();
  initScratchMemory();
  gPhysics->init();
  gPhysics->initSet();
  ASSERT_NE(gPhysics->m_poDebrisSpace, nullptr);
  {
    CPhysicsTestLevel level;
    level.floor(-8, -8, 0, 4, 4);
    level.load();
    dxGeom* g = CreateBox(gPhysics->m_poDebrisSpace, 0.5f, 0.5f, 0.5f);
    dxBody* b = BodyCreate(gPhysics->m_poDebrisWorld);
    Mass m;
    MassSetBoxTotal(&m, CPhysics::convertLbsToMass(5), 0.5f, 0.5f, 0.5f);
    BodySetMass(b, &m);
    BodySetPosition(b, 1, 2, 1);
    // A new body is asleep and would hang at its starting height without this.
    BodyEnable(b);
    GeomSetBody(g, b);
    // 60 frames of 1/30 s simulate two seconds.
    for (int frame = 0; frame < 60; ++frame) gPhysics->process(1.0f / 30.0f, 2);
    // At rest the centre is half the 0.5 side above the floor, with some tolerance for the
    // contact.
    EXPECT_NEAR(GeomGetPosition(g)[1], 0.25f, 0.06f);
    GeomDestroy(g);
    BodyDestroy(b);
  }
  // Shutdown runs in the reverse order of the set-up, after the level, geom and body are gone.
  gPhysics->killSet();
  gPhysics->kill();
  EXPECT_EQ(gPhysics->m_poDebrisSpace, nullptr);
  killScratchMemory();
}
