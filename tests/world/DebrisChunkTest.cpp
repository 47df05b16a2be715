// Debris chunks: large bodies against small particles, the random draws of the set-up, the
// bounce impulse, lying down on the thinnest face, the ring of 512, the fall limit and the
// life of a chunk that hits nothing.
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "physics/core/CollisionKernel.h"
#include "tests/world/SetLoadFixture.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/BoundingVolumeTree.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Throws debris chunks into the global portal set and steps them, either singly through process or
// together through processChunks. Some tests overwrite a fresh chunk's impact plane and time, so
// that the outcome of one step can be worked out by hand. The base fixture loads no level and
// starts the physics only on request; the derived one loads a one-room set, so that impacts come
// from triangles. The portal set, physics and random number are globals shared by the tests, so
// the fixtures clear the chunks before and after each one, and clear them before the physics that
// holds their bodies is killed.
class DebrisChunks : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    gPortalSet.resetChunks();
    m_fSavedFloor = gPortalSet.m_fBoundsMinY;
    gPortalSet.m_fBoundsMinY = 0.0f;
    // A fixed seed makes the spins and widened sides the same on each run.
    gRandomNumber = 12345;
  }
  void TearDown() override {
    // Ending the chunks destroys their bodies, so this has to come before the physics and its
    // debris world are killed.
    gPortalSet.resetChunks();
    gPortalSet.m_fBoundsMinY = m_fSavedFloor;
    if (m_bPhysics) gPhysics->kill();
  }
  void startPhysics() {
    gPhysics->init();
    // Tells TearDown that there is physics to kill; tests that never call this run without a
    // debris world.
    m_bPhysics = true;
  }
  CChunkable* throwChunk(const CVector& size, const CVector& position, const CVector& velocity) {
    // The slot has to be taken before the call, because creating a chunk moves nextChunk on, from
    // 511 back to 0.
    CChunkable* chunk = &gPortalSet.chunkList[gPortalSet.nextChunk];
    gPortalSet.createChunkFromModel(nullptr, position, CEulerAngles(0, 0, 0), velocity, size);
    return chunk;
  }
  // A particle chunk that will meet the plane through the origin with normal n after
  // timeToImpact, without gravity or spin, so that only the bounce changes its motion.
  CChunkable* aimedChunk(const CVector& velocity, const CVector& normal, float timeToImpact) {
    // The throw draws a random spin and looks for an impact itself, so the fields below are
    // overwritten after it, not before.
    CChunkable* chunk = throwChunk(CVector(1, 1, 1), CVector(0, 5, 0), velocity);
    chunk->m_vGravity = CVector(0, 0, 0);
    chunk->m_vAngularVelocity = CVector(0, 0, 0);
    chunk->m_vImpactNormal = normal;
    // Puts the plane far behind the chunk, at y = -100 for an upward normal, so that the step has
    // no reason to move the chunk back onto it.
    chunk->m_fImpactPlaneDist = -100.0f;
    chunk->m_fTimeToImpact = timeToImpact;
    return chunk;
  }
  // A 1 x 0.2 x 1 slab, resting, tilted, that meets the floor y = 0 after timeToImpact.
  CChunkable* restingSlab(const CEulerAngles& orientation, float timeToImpact) {
    CChunkable* chunk = throwChunk(CVector(1, 0.2f, 1), CVector(0, 5, 0), CVector(0, -1, 0));
    chunk->m_oOrientation = orientation;
    // The world matrix is derived from the orientation and does not follow it by itself; the tests
    // read the slab's axes from the matrix.
    chunk->updateWorldTransform();
    chunk->m_bResting = true;
    chunk->m_vImpactNormal = CVector(0, 1, 0);
    chunk->m_fImpactPlaneDist = 0.0f;
    chunk->m_fTimeToImpact = timeToImpact;
    return chunk;
  }
  float m_fSavedFloor = 0.0f;
  bool m_bPhysics = false;
};

// Repeats the game's random step on its own, so that comparing seeds counts the draws exactly. The
// product wraps modulo 2 to the 32nd and the mask keeps the low 31 bits; with no draws the seed
// comes back unchanged.
uint32_t seedAfterDraws(uint32_t seed, int draws) {
  for (int i = 0; i < draws; ++i) seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
  return seed;
}

// A chunk is large when its diagonal exceeds 2 ft: 2 x 1 x 1 measures 2.45 ft, the unit cube only
// 1.73. The inertia factors of a particle follow the sums of the squares of the other two sides.
// For 1.5 x 1 x 0.5 these are 1.25, 2.5 and 3.25, scaled by 1.6 to 2, 4 and 5.2.
TEST_F(DebrisChunks, LargeChunksAreBodiesAndSmallOnesParticles) {
  startPhysics();
  struct {
    CVector size;
    bool large;
    int draws;  // the spin's four, and one for each side of a body under half a foot
    float inertia[3];
  } cases[] = {
      {CVector(3, 3, 0.1f), true, 5, {1, 1, 1}},
      {CVector(3, 0.2f, 0.1f), true, 6, {1, 1, 1}},
      {CVector(2, 1, 1), true, 4, {1, 1, 1}},
      {CVector(1, 1, 1), false, 4, {2, 2, 2}},
      {CVector(1.5f, 1, 0.5f), false, 4, {2, 4, 5.2f}},
      {CVector(2, 0, 0), false, 4, {1, 1, 1}},  // exactly 2 ft corner to corner; no thickness
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y << " x " << c.size.z);
    // Read anew for each case, since the random sequence runs on from one throw to the next.
    const uint32_t seed = gRandomNumber;
    CChunkable* chunk = throwChunk(c.size, CVector(0, 50, 0), CVector(0, 0, 0));
    EXPECT_EQ(gRandomNumber, seedAfterDraws(seed, c.draws));
    EXPECT_EQ(chunk->isLarge(), c.large);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(chunk->m_afInertia[i], c.inertia[i]);
    for (float w : {chunk->m_vAngularVelocity.x, chunk->m_vAngularVelocity.y, chunk->m_vAngularVelocity.z})
      EXPECT_LE(std::fabs(w), kPi * 0.25f + 1e-6f);
    EXPECT_EQ(chunk->m_fLife, 8.0f);
    EXPECT_EQ(chunk->getObjType(), eTimeFactorObjectFlying);
    // The checks below read the geom and the body, which belong to large chunks.
    if (!c.large) continue;
    float sides[3];
    GeomBoxGetLengths(chunk->m_poGeom, sides);
    const float size[3] = {c.size.x, c.size.y, c.size.z};
    for (int i = 0; i < 3; ++i) {
      // A side of half a foot or more is kept exactly; a thinner one is replaced by a random
      // length from 0.5 up to 0.6, which is where its extra draw goes.
      if (size[i] >= 0.5f) {
        EXPECT_EQ(sides[i], size[i]);
      } else {
        EXPECT_GE(sides[i], 0.5f);
        EXPECT_LT(sides[i], 0.6f);
      }
      EXPECT_FLOAT_EQ(chunk->m_oLocalBox.max.x * 2.0f, sides[0]);
    }
    EXPECT_EQ(chunk->m_poGeom->m_nCategoryBits, 8u);
    EXPECT_EQ(chunk->m_poGeom->m_nCollideBits, 1u);
    EXPECT_EQ(chunk->m_poBody->m_poWorld, gPhysics->m_poDebrisWorld);
    EXPECT_FLOAT_EQ(BodyGetPosition(chunk->m_poBody)[1], 50.0f);
  }
  // Nothing has been processed yet, so bodies and particles of all six cases are still in the one
  // active list.
  EXPECT_EQ(gPortalSet.activeChunkCount, 6);
  gPortalSet.resetChunks();
  EXPECT_EQ(gPhysics->m_poDebrisWorld->m_nBodyCount, 0) << "ending a chunk destroys its body";
}

TEST_F(DebrisChunks, WithoutADebrisWorldALargeChunkFliesAsAParticle) {
  // The diagonal is 5.2 ft, well over the limit for a body, but startPhysics has not been called.
  CChunkable* chunk = throwChunk(CVector(3, 3, 3), CVector(0, 50, 0), CVector(0, 0, 0));
  EXPECT_FALSE(chunk->isLarge());
  EXPECT_EQ(gPortalSet.activeChunkCount, 1);
}

// The 1.25 is 1 plus the corner's share: its lever arm crossed with the normal has a squared
// length of 0.5, divided by the inertia factor 2. The spin gained is 12.8 * 0.5 / 2 = 3.2 about
// each axis across the normal and is not damped. Damping takes the whole velocity, so a sideways 3
// becomes 2.25. Four corners tie for deepest, and the signs of the expected spin fix the choice to
// the positive side of both other axes.
TEST_F(DebrisChunks, ABounceHasRestitutionPointSixAndDampingPointSevenFive) {
  // A unit cube has inertia factors 2; its deepest corner lies half a foot out on each axis.
  // The impulse is 1.6 * 10 / 1.25 = 12.8, so the speed off the surface is 2.8 * 0.75; at
  // 50 ft/s it is 14 * 0.75, above the resting speed of about 8.66.
  struct {
    CVector velocity;
    CVector normal;
    CVector velocityAfter;
    CVector spinAfter;
    bool resting;  // slow off a floor-like surface
  } cases[] = {
      {CVector(0, -10, 0), CVector(0, 1, 0), CVector(0, 2.1f, 0), CVector(-3.2f, 0, 3.2f), true},
      {CVector(-10, 0, 0), CVector(1, 0, 0), CVector(2.1f, 0, 0), CVector(0, 3.2f, -3.2f), false},
      {CVector(3, -10, 0), CVector(0, 1, 0), CVector(2.25f, 2.1f, 0), CVector(-3.2f, 0, 3.2f), true},
      {CVector(0, -50, 0), CVector(0, 1, 0), CVector(0, 10.5f, 0), CVector(-16, 0, 16), false},
  };
  for (const auto& c : cases) {
    // The impact falls halfway through the step of 0.1, so the step has to bounce the chunk and
    // then fly on for the rest.
    CChunkable* chunk = aimedChunk(c.velocity, c.normal, 0.05f);
    ASSERT_TRUE(chunk->process(0.1f));
    for (int i = 0; i < 3; ++i) {
      // Reads x, y and z as three floats lying one after another, starting at x.
      const float* got = &chunk->m_vVelocity.x;
      EXPECT_NEAR(got[i], (&c.velocityAfter.x)[i], 1e-4f);
      EXPECT_NEAR((&chunk->m_vAngularVelocity.x)[i], (&c.spinAfter.x)[i], 1e-4f);
    }
    EXPECT_EQ(chunk->m_bResting, c.resting);
    EXPECT_EQ(chunk->m_fTimeToImpact, CChunkable::kNoImpact) << "nothing further to hit";
  }
}

TEST_F(DebrisChunks, AChunkPushedBehindTheImpactPlaneIsPutBackOnIt) {
  CChunkable* chunk = aimedChunk(CVector(0, -10, 0), CVector(0, 1, 0), 0.05f);
  chunk->m_fImpactPlaneDist = 10.0f;  // the chunk is at y = 5 - 0.5, behind the plane y = 10
  ASSERT_TRUE(chunk->process(0.1f));
  // The centre is set on the plane at the moment of impact, then rises at the bounced speed of 2.1
  // for the remaining 0.05, to 10.105.
  EXPECT_NEAR(chunk->m_vPosition.y, 10.0f + 2.1f * 0.05f, 1e-4f);
}

TEST_F(DebrisChunks, ARestingChunkEndsAtItsNextImpactLyingOnItsThinnestFace) {
  CChunkable* chunk = restingSlab(CEulerAngles(0.7f, 0.3f, 0.4f), 0.05f);
  EXPECT_FALSE(chunk->process(0.1f));
  // The slab is thinnest along its own y axis. It may land on either face, so only the size of the
  // axis's vertical part counts.
  const CVector thinnest = chunk->m_oWorld.getYAxis_L2P();
  EXPECT_NEAR(std::fabs(thinnest.y), 1.0f, 1e-4f) << "lying flat";
}

TEST_F(DebrisChunks, ARestingChunkTurnsTowardsLyingFlatBeforeItLands) {
  CChunkable* chunk = restingSlab(CEulerAngles(0.8f, 0.0f, 0.0f), 1.1f);
  const float before = std::fabs(chunk->m_oWorld.getYAxis_L2P().y);
  ASSERT_TRUE(chunk->process(0.1f));
  const float after = std::fabs(chunk->m_oWorld.getYAxis_L2P().y);
  EXPECT_GT(after, before);
  EXPECT_LT(after, 1.0f - 1e-3f) << "a tenth of the way only";
  // The pitch loses a tenth, 0.8 to 0.72. The step of 0.1 is a tenth of the 1.0 left until impact
  // after it; a share of 0.1 / 1.1 would give 0.727, outside the tolerance. The random spin of the
  // throw is not cleared, so this also demands that a resting chunk ignores it.
  EXPECT_NEAR(chunk->m_oOrientation.pitch, 0.72f, 1e-3f);
}

TEST_F(DebrisChunks, TheFiveHundredThirteenthChunkReusesSlotZero) {
  for (int i = 0; i < CPortalSet::kMaxChunks; ++i) throwChunk(CVector(1, 1, 1), CVector(0, 50, 0), CVector(0, 0, 0));
  EXPECT_EQ(gPortalSet.nextChunk, 0);
  EXPECT_EQ(gPortalSet.activeChunkCount, CPortalSet::kMaxChunks);
  // The x of 7 tells the new chunk from the old one in the same slot, which stood at 0.
  CChunkable* again = throwChunk(CVector(1, 1, 1), CVector(7, 50, 0), CVector(0, 0, 0));
  EXPECT_EQ(again, &gPortalSet.chunkList[0]);
  EXPECT_EQ(again->m_vPosition.x, 7.0f);
  EXPECT_EQ(gPortalSet.activeChunkCount, CPortalSet::kMaxChunks) << "a reused slot is listed once";
  EXPECT_EQ(gPortalSet.nextChunk, 1);
}

TEST_F(DebrisChunks, AChunkFallingTenFeetBelowTheFloorEnds) {
  struct {
    float y;
    float floor;
    bool lives;
  } cases[] = {
      {-9.9f, 0.0f, true},
      {-10.1f, 0.0f, false},
      {-59.0f, -50.0f, true},
      {-61.0f, -50.0f, false},
  };
  for (const auto& c : cases) {
    gPortalSet.m_fBoundsMinY = c.floor;
    CChunkable* chunk = throwChunk(CVector(1, 1, 1), CVector(0, c.y, 0), CVector(0, 0, 0));
    // A step of zero time moves nothing, so only the limit decides: 10 ft under the floor, which
    // is y = -60 for a floor at -50.
    EXPECT_EQ(chunk->process(0.0f), c.lives) << c.y << " over a floor at " << c.floor;
  }
}

TEST_F(DebrisChunks, WithNothingToHitAChunkFliesUntilItsLifeEnds) {
  // High enough that 8 seconds of falling, about 1024 ft at 32 ft/s/s, never comes near the fall
  // limit.
  CChunkable* chunk = throwChunk(CVector(1, 1, 1), CVector(0, 10000, 0), CVector(1, 0, 0));
  EXPECT_EQ(chunk->m_fTimeToImpact, CChunkable::kNoImpact);
  int frames = 0;
  // The cap on frames makes a chunk that never ends fail the test instead of hanging it.
  while (gPortalSet.activeChunkCount > 0 && frames < 100) {
    gPortalSet.processChunks(0.5f);
    ++frames;
  }
  EXPECT_EQ(frames, 16) << "8 seconds of life";
  EXPECT_EQ(chunk->m_fLife, 0.0f);
  // 16 steps of 0.5 at 1 ft/s make 8 ft, so the last frame moves the chunk as well.
  EXPECT_NEAR(chunk->m_vPosition.x, 8.0f, 1e-3f);
}

TEST_F(DebrisChunks, AnEndingChunkMakesRoomForTheLastWhichRunsTheSameFrame) {
  CChunkable* low = throwChunk(CVector(1, 1, 1), CVector(0, -20, 0), CVector(0, 0, 0));
  CChunkable* a = throwChunk(CVector(1, 1, 1), CVector(0, 50, 0), CVector(1, 0, 0));
  CChunkable* b = throwChunk(CVector(1, 1, 1), CVector(0, 50, 0), CVector(1, 0, 0));
  // The list starts as low, a, b. The first is below y = -10 and ends, b takes place 0, and that
  // place has to be run again before the loop goes on to a; otherwise b would miss this frame.
  gPortalSet.processChunks(0.5f);
  EXPECT_EQ(gPortalSet.activeChunkCount, 2);
  EXPECT_EQ(gPortalSet.activeChunkList[0], b);
  EXPECT_EQ(gPortalSet.activeChunkList[1], a);
  EXPECT_FLOAT_EQ(b->m_vPosition.x, 0.5f) << "moved into the ended chunk's place and run";
  EXPECT_EQ(low->m_fLife, 0.0f);
}

TEST_F(DebrisChunks, BodiesBeyondTheWorldOrAsleepEnd) {
  startPhysics();
  CChunkable* far = throwChunk(CVector(3, 3, 3), CVector(40000, 0, 0), CVector(0, 0, 0));
  CChunkable* asleep = throwChunk(CVector(3, 3, 3), CVector(0, 50, 0), CVector(0, 0, 0));
  CChunkable* awake = throwChunk(CVector(3, 3, 3), CVector(0, 60, 0), CVector(0, 0, 0));
  BodyDisable(asleep->m_poBody);
  // The body is moved by hand and the physics is never stepped, so the new position can reach the
  // chunk only by process copying it from the body.
  BodySetPosition(awake->m_poBody, 1, 61, 2);
  EXPECT_FALSE(far->process(0.1f));
  EXPECT_FALSE(asleep->process(0.1f));
  EXPECT_TRUE(awake->process(0.1f));
  EXPECT_EQ(awake->m_oWorld.extractTrans(), CVector(1, 61, 2)) << "the body moves the chunk";
}

// One 40-ft room whose floor (a collision part that no query purpose ignores) lies at
// y = 1, with a wall facing into the room at x = 40, in the set the chunks query.
class DebrisOnAFloor : public DebrisChunks {
 protected:
  void SetUp() override {
    DebrisChunks::SetUp();
    SSetFixtureDesc desc = describeSetGrid(1, 40.0f);
    SSetCollisionPartDesc floor;
    floor.name = "floor";
    desc.rooms[0].collisionParts.push_back(floor);
    SBvtTreeDesc tree;
    // Two triangles cover the floor from 0 to 40 at y = 1, and two the wall from y = 1 to 21. The
    // corner order sets the facing: by the right-hand rule the floor's normals point up and the
    // wall's towards -x, into the room.
    const float corners[4][3][3] = {{{0, 1, 0}, {0, 1, 40}, {40, 1, 0}},
                                    {{40, 1, 0}, {0, 1, 40}, {40, 1, 40}},
                                    {{40, 1, 0}, {40, 1, 40}, {40, 21, 0}},
                                    {{40, 21, 0}, {40, 1, 40}, {40, 21, 40}}};
    for (const auto& corner : corners) {
      SBvtTriDesc tri;
      std::memcpy(tri.corners, corner, sizeof tri.corners);
      tree.tris.push_back(tri);
    }
    desc.rooms[0].tree = writeBoundingVolumeTree(tree);
    desc.bsp.nodes[desc.bsp.root].box = desc.rooms[0].box;
    DynamicString error;
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
    // Set again after the load, so that the fall limit stays at y = -10 whatever bounds the set
    // brings.
    gPortalSet.m_fBoundsMinY = 0.0f;
  }
  void TearDown() override {
    // Takes things down from user to used: the chunks' bodies, the level geom, the trees it runs
    // over, then the rooms and the BSP, and the physics last.
    gPortalSet.resetChunks();
    if (m_bLevelGeom) gPhysics->killSet();
    CBoundingVolumeNode::freeSetBVT();
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
    DebrisChunks::TearDown();
  }
  // The physics with the level's triangle set geom over the rooms' trees, as a level start
  // makes it.
  void startPhysicsWithLevel() {
    gSweepObjects->init();  // the colliders' scratch heap, as the game base makes it at start-up
    startPhysics();
    DynamicString error;
    ASSERT_TRUE(CBoundingVolumeNode::buildSetBVT(error)) << static_cast<const char*>(error);
    gPhysics->initSet();
    // Set last, so that a failed tree build leaves TearDown no level geom to remove.
    m_bLevelGeom = true;
  }
  bool m_bLevelGeom = false;
};

TEST_F(DebrisOnAFloor, ADroppedChunkBouncesComesToRestLyingFlatAndEnds) {
  CChunkable* chunk = throwChunk(CVector(1, 0.2f, 1), CVector(20, 6, 20), CVector(0, 0, 0));
  chunk->m_oOrientation = CEulerAngles(0.5f, 0.2f, 0.3f);
  chunk->updateWorldTransform();
  // The square root of 2 * 5 / 32, for the centre falling from y = 6 to the floor at y = 1.
  EXPECT_NEAR(chunk->m_fTimeToImpact, 0.5590f, 1e-3f) << "5 ft at 32 ft/s/s";
  EXPECT_NEAR(chunk->m_vImpactNormal.y, 1.0f, 1e-5f);
  EXPECT_NEAR(chunk->m_fImpactPlaneDist, 1.0f, 1e-5f);
  int frames = 0;
  float highestAfterFirstBounce = 0.0f;
  bool bounced = false;
  while (gPortalSet.activeChunkCount > 0 && frames < 240) {
    // Taken before the frame: a velocity that points down before it and up after it can only mean
    // a bounce.
    const float vy = chunk->m_vVelocity.y;
    gPortalSet.processChunks(1.0f / 30.0f);
    if (vy < 0.0f && chunk->m_vVelocity.y > 0.0f) bounced = true;
    if (bounced && chunk->m_vPosition.y > highestAfterFirstBounce) highestAfterFirstBounce = chunk->m_vPosition.y;
    ++frames;
  }
  EXPECT_TRUE(bounced);
  // The chunk lands at about 17.9 ft/s. Without spin at most 0.6 * 0.75 of that is left, about 8
  // ft/s, which lifts the centre 1 ft to y = 2; the limit of 3 leaves room for what the spin adds.
  EXPECT_LT(highestAfterFirstBounce, 6.0f * 0.5f) << "restitution and damping keep the bounce low";
  EXPECT_LT(frames, 240) << "it comes to rest long before its life ends";
  EXPECT_EQ(gPortalSet.activeChunkCount, 0);
  // A particle comes to rest with its centre on the impact plane, not half its thickness above it.
  EXPECT_NEAR(chunk->m_vPosition.y, 1.0f, 0.05f) << "on the floor";
  EXPECT_NEAR(std::fabs(chunk->m_oWorld.getYAxis_L2P().y), 1.0f, 1e-3f) << "on its thinnest face";
}

TEST_F(DebrisOnAFloor, AChunkFallingThroughAHoleEndsTenFeetBelowTheSet) {
  CChunkable* chunk = throwChunk(CVector(1, 1, 1), CVector(60, 6, 20), CVector(0, 0, 0));
  EXPECT_EQ(chunk->m_fTimeToImpact, CChunkable::kNoImpact) << "outside the floor";
  int frames = 0;
  while (gPortalSet.activeChunkCount > 0 && frames < 240) {
    gPortalSet.processChunks(1.0f / 30.0f);
    ++frames;
  }
  EXPECT_LT(chunk->m_vPosition.y, -10.0f);
  // After falling 16 ft the chunk does 32 ft/s, about 1.07 ft in a frame, so one frame past -10
  // cannot reach -12.
  EXPECT_GT(chunk->m_vPosition.y, -12.0f) << "ended on the frame it passed the limit";
}

TEST_F(DebrisOnAFloor, ASlabBodyStandingOnEdgeIsHandedOverToTheParticleStep) {
  startPhysics();
  struct {
    CEulerAngles orientation;
    // Without rotation the 0.1 side is horizontal and the slab stands on edge; a pitch of a
    // quarter turn points that side up, so the slab already lies flat and stays a body.
    bool converts;  // the thinnest side (z) lies level: standing on edge
  } cases[] = {{CEulerAngles(0, 0, 0), true}, {CEulerAngles(kHalfPi, 0, 0), false}};
  for (const auto& c : cases) {
    CChunkable* chunk = &gPortalSet.chunkList[gPortalSet.nextChunk];
    gPortalSet.createChunkFromModel(nullptr, CVector(20, 3, 20), c.orientation, CVector(0, 0, 0), CVector(3, 3, 0.1f));
    ASSERT_TRUE(chunk->isLarge());
    chunk->m_poBody->m_fAutoDisableTimer = 0.5f;  // nearly at rest
    EXPECT_TRUE(chunk->process(1.0f / 30.0f));
    EXPECT_EQ(chunk->isLarge(), !c.converts);
    if (!c.converts) continue;
    EXPECT_TRUE(chunk->m_bResting);
    // Raised 0.01 ft, 2.01 ft above the floor, less the frame it has fallen since.
    EXPECT_NEAR(chunk->m_fTimeToImpact, std::sqrt(2.0f * 2.01f / 32.0f) - 1.0f / 30.0f, 1e-3f);
  }
  EXPECT_EQ(gPhysics->m_poDebrisWorld->m_nBodyCount, 1) << "the converted slab's body is gone";
}

TEST_F(DebrisOnAFloor, ALargeChunkThrownAtAWallCollidesWithTheLevelAndComesToRest) {
  startPhysicsWithLevel();
  struct {
    CVector size;
    CVector position;
    CVector velocity;
    float restingHeight;  // of the centre over the floor when lying on its largest face
  } cases[] = {
      {CVector(3, 1, 2), CVector(30, 6, 20), CVector(25, 4, 3), 0.5f},
      {CVector(2.5f, 2.5f, 0.1f), CVector(20, 8, 12), CVector(30, 0, 10), 0.25f},  // 0.1 made 0.5 to 0.6
      {CVector(4, 4, 4), CVector(10, 10, 30), CVector(40, -10, -5), 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y << " x " << c.size.z);
    CChunkable* chunk = &gPortalSet.chunkList[gPortalSet.nextChunk];
    gPortalSet.createChunkFromModel(nullptr, c.position, CEulerAngles(0.3f, 0.2f, 0.1f), c.velocity, c.size);
    ASSERT_TRUE(chunk->isLarge());
    float sides[3];
    GeomBoxGetLengths(chunk->m_poGeom, sides);
    // Half the box's diagonal, the farthest its centre can be from the wall while touching it. For
    // the 4-ft cube this is 3.46, so its centre has to get past x = 36.04.
    const float reach = 0.5f * std::sqrt(sides[0] * sides[0] + sides[1] * sides[1] + sides[2] * sides[2]);
    float lowest = c.position.y, farthest = c.position.x;
    int frames = 0;
    while (chunk->m_fLife > 0.0f && frames < 240) {
      gPortalSet.processChunks(1.0f / 30.0f);
      gPhysics->process(1.0f / 30.0f, 2);
      // processChunks may just have ended the chunk and destroyed its body.
      if (chunk->m_poBody != nullptr) {
        const float* at = BodyGetPosition(chunk->m_poBody);
        lowest = std::min(lowest, at[1]);
        farthest = std::max(farthest, at[0]);
      }
      ++frames;
    }
    EXPECT_GT(farthest, 40.0f - reach - 0.5f) << "it reached the wall";
    EXPECT_LT(farthest, 40.0f) << "and did not pass through it";
    EXPECT_GT(lowest, 1.0f) << "nor through the floor";
    // 240 frames at 30 a second are the full 8 seconds of life, so ending sooner shows that
    // something other than age ended the chunk.
    EXPECT_LT(frames, 8 * 30) << "the body fell asleep before the chunk's life ended";
    EXPECT_EQ(chunk->m_poBody, nullptr);
    // The world matrix keeps the last pose after the body is gone.
    const CVector rest = chunk->m_oWorld.extractTrans();
    // The 3 x 1 x 2 box rests with its centre at 1 + 0.5. The thin slab, widened to between 0.5
    // and 0.6, rests at 1.25 to 1.3, within the tolerance.
    EXPECT_NEAR(rest.y, 1.0f + c.restingHeight, 0.1f) << "lying on the floor";
    EXPECT_LT(rest.x, 40.0f);
  }
  EXPECT_EQ(gPhysics->m_poDebrisWorld->m_nBodyCount, 0);
}

}  // namespace
