// The world query over the actors of the set, the room lookup without a partition tree and
// the room-part flags a query ignores.
#include "collision/CollisionInfo.h"
#include "game/actors/Actor.h"
#include "render/Water.h"
#include "tests/world/WorldQueryFixture.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Answers every query with a hit, noting what the query said while it asked.
class CWorldQueryActor : public CActor {
 public:
  // Reports a hit without recording a result, so tests count the calls and the return value, not
  // hit points. The context has to be noted here because the set clears it once the query is over.
  bool collideWithMe(CCollisionInfo& info) override {
    ++m_nAsked;
    m_poContextActor = info.m_context.m_entity.m_poActor;
    return true;
  }
  int m_nAsked = 0;
  CActor* m_poContextActor = nullptr;
};

// Works on a private set with no level loaded, which therefore has no partition tree and a single
// leaf. Actors are owned here and filed in that set, not in gPortalSet.
class WorldQuery : public ::testing::Test {
 protected:
  CWorldQueryActor* add(bool bCollides = true) {
    m_actors.emplace_back(new CWorldQueryActor);
    CWorldQueryActor* actor = m_actors.back().get();
    // The collide flag is set before filing, so the actor's entry starts out with it.
    if (bCollides) actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    m_set->putActorIntoBsp(actor);
    return actor;
  }
  // Takes the actors out while both they and the set are alive. Members are destroyed in reverse
  // order, so m_actors would otherwise go first and the set after it.
  void TearDown() override {
    for (auto& actor : m_actors) m_set->removeActorFromBsp(actor.get());
  }
  std::unique_ptr<CPortalSet> m_set = std::unique_ptr<CPortalSet>(new CPortalSet);
  std::vector<std::unique_ptr<CWorldQueryActor>> m_actors;
};

TEST_F(WorldQuery, ActorsAreAskedUnlessIgnored) {
  CWorldQueryActor* first = add();
  CWorldQueryActor* ignored = add();
  CWorldQueryActor* unflagged = add(false);
  CWorldQueryActor* last = add();
  CCollisionInfo query;
  query.setupRay(CVector(0, 0, 0), CVector(0, -10, 0));
  query.ignoreActor(ignored);
  // A query that is not any-hit goes on after a hit, which is why both the first and the last
  // actor are asked.
  EXPECT_TRUE(m_set->collisionDetection(query));
  EXPECT_EQ(first->m_nAsked, 1);
  EXPECT_EQ(ignored->m_nAsked, 0);
  EXPECT_EQ(unflagged->m_nAsked, 0);
  EXPECT_EQ(last->m_nAsked, 1);
  EXPECT_EQ(first->m_poContextActor, first) << "the context names the actor asked";
  EXPECT_EQ(query.m_context.m_entity.m_poActor, nullptr) << "and is cleared afterwards";
  EXPECT_EQ(query.m_nNodesVisited, 1);

  // The same query object is used again, so its node count and the actors' call counts go on from
  // the first pass.
  query.m_bAnyHit = true;
  EXPECT_TRUE(m_set->collisionDetection(query));
  EXPECT_EQ(first->m_nAsked, 2);
  EXPECT_EQ(last->m_nAsked, 1) << "any-hit stops at the first hit";

  query.ignoreAllActors();
  // With all actors ignored nothing can be hit, yet the leaf is still visited and counted.
  EXPECT_FALSE(m_set->collisionDetection(query));
  EXPECT_EQ(first->m_nAsked, 2);
  EXPECT_EQ(query.m_nNodesVisited, 3) << "each query visits the one leaf of a set without a partition";
}

// The game's set, whose node entries follow an actor's collide bit wherever it is written:
// an actor whose bit is turned on after it was filed is asked in its filing order, and one
// whose bit is turned off is not asked at all.
TEST(WorldQueryColliders, TheCollideBitIsFollowedAfterFiling) {
  // Shared by all five actors through a reference, so it records the order of the calls across
  // them and not just their number.
  std::vector<CActor*> asked;
  class COrderedActor : public CActor {
   public:
    explicit COrderedActor(std::vector<CActor*>& asked) : m_asked(asked) {}
    // Returning true does not cut the query short, because cast() leaves any-hit off; each
    // colliding actor gets its turn.
    bool collideWithMe(CCollisionInfo&) override {
      m_asked.push_back(this);
      return true;
    }
    std::vector<CActor*>& m_asked;
  };
  std::vector<std::unique_ptr<COrderedActor>> actors;
  for (int i = 0; i < 5; ++i) {
    actors.emplace_back(new COrderedActor(asked));
    // Every other one collides when filed.
    if (i % 2 == 0) actors.back()->setActorFlags(actors.back()->getActorFlags() | CActorBase::kFlagCollides);
    gPortalSet.putActorIntoBsp(actors.back().get());
  }
  // Casts one ray and returns a copy of the calls it caused. Clearing first keeps the casts
  // independent of each other.
  auto cast = [&] {
    asked.clear();
    CCollisionInfo query;
    query.setupRay(CVector(0, 0, 0), CVector(0, -10, 0));
    gPortalSet.collisionDetection(query);
    return asked;
  };
  CActor* a[5];
  for (int i = 0; i < 5; ++i) a[i] = actors[i].get();
  EXPECT_EQ(cast(), (std::vector<CActor*>{a[0], a[2], a[4]}));

  // The steps build on one another: each expectation includes the bits changed by the steps before
  // it. After actor 1 and then actor 3 are turned on, all five are asked, still in filing order.
  struct {
    int actor;
    bool collides;
    std::vector<int> expected;
  } const steps[] = {
      {1, true, {0, 1, 2, 4}},   // turned on: asked in its filing place, not last
      {3, true, {0, 1, 2, 3, 4}},
      {0, false, {1, 2, 3, 4}},  // turned off through the flags word itself
      {0, true, {0, 1, 2, 3, 4}},
      {4, false, {0, 1, 2, 3}},
  };
  for (const auto& step : steps) {
    // The flags are written through the base class pointer, so the set has to notice the change
    // without help from the derived actor.
    CActorBase* actor = a[step.actor];
    if (step.collides) actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    else actor->setActorFlags(actor->getActorFlags() & ~static_cast<uint32_t>(CActorBase::kFlagCollides));
    std::vector<CActor*> expected;
    for (int i : step.expected) expected.push_back(a[i]);
    EXPECT_EQ(cast(), expected) << "after actor " << step.actor << (step.collides ? " collides" : " stops colliding");
  }
  // Moving keeps its place; refiling after leaving goes last; gone means never asked.
  a[1]->setWorldPosition(CVector(1, 0, 0));
  // Filing an actor that is already in the set does not move it to the end, so actor 1 remains
  // second.
  gPortalSet.putActorIntoBsp(a[1]);
  EXPECT_EQ(cast(), (std::vector<CActor*>{a[0], a[1], a[2], a[3]}));
  // Leaving gives up the place: actor 0 is filed anew behind 1, 2 and 3.
  gPortalSet.removeActorFromBsp(a[0]);
  gPortalSet.putActorIntoBsp(a[0]);
  EXPECT_EQ(cast(), (std::vector<CActor*>{a[1], a[2], a[3], a[0]}));
  // Once removed, actor 2 has its bit turned off and on again. That change may update an existing
  // entry but must not create one.
  gPortalSet.removeActorFromBsp(a[2]);
  a[2]->setActorFlags(a[2]->getActorFlags() & ~static_cast<uint32_t>(CActorBase::kFlagCollides));
  a[2]->setActorFlags(a[2]->getActorFlags() | CActorBase::kFlagCollides);
  EXPECT_EQ(cast(), (std::vector<CActor*>{a[1], a[3], a[0]})) << "an actor out of the tree is not put back by its bit";
  // The game's set is shared with other tests and would be left with entries for destroyed actors.
  // Actor 2 is already out by now, and removing it again changes nothing.
  for (auto& actor : actors) gPortalSet.removeActorFromBsp(actor.get());
  EXPECT_TRUE(cast().empty());
}

TEST_F(WorldQuery, NoRoomWithoutAPartitionTree) {
  // Rooms are found by descending the partition tree; without one the answer is -1, the value for
  // no room.
  EXPECT_EQ(m_set->findRoomForPoint(CVector(0, 0, 0)), -1);
  CCollisionInfo query;
  query.setupRay(CVector(0, 0, 0), CVector(0, -10, 0));
  EXPECT_FALSE(m_set->collisionDetection(query)) << "an empty set has nothing to hit";
}

TEST(WorldQueryPurposes, TheRoomPartFlagsToIgnore) {
  // An override of -1 leaves the choice to the purpose's table entry. Another value replaces that
  // entry entirely: purpose 5 with 0x20 gives 0x20, without the table's 0x1000 bit. Purpose 16
  // gives 0, which no table entry can be, so it lies past the end of the table.
  struct {
    int purpose;
    int override;
    int mask;
  } const cases[] = {
      {0, -1, 0x5004}, {1, -1, 0x1204}, {3, -1, 0x1001002}, {7, -1, 0x1000},
      {11, -1, 0x20005004}, {15, -1, 0x401004}, {16, -1, 0}, {5, 0x20, 0x20},
  };
  for (const auto& c : cases) {
    CCollisionInfo query;
    query.m_nPurpose = c.purpose;
    query.m_nIgnoreRoomPartFlags = c.override;
    EXPECT_EQ(CPortalSet::roomPartFlagsToIgnore(query), c.mask) << c.purpose;
  }
  for (int purpose = 0; purpose < kQueryPurposeCount; ++purpose)
    EXPECT_TRUE(ignoreRoomPartFlagsForPurposeTable[purpose] & 0x1000) << "a disabled part never collides";
}

}  // namespace

namespace {

// A query set-up drawn from the generator, in a fixed order of draws.
typedef void (*TWorldQuerySetup)(std::mt19937& rng, CCollisionInfo& q);

// Width of the cell grid along one axis, used as the upper bound for all three coordinates.
const float kWorldQuerySpan = WorldQuerySet::kCells * WorldQuerySet::kCellSize;

// Each draw goes into its own local first. C++ does not fix the order in which arguments are
// evaluated, so drawing both points inside the call could give different rays on different
// compilers.
void setupWorldRay(std::mt19937& rng, CCollisionInfo& q) {
  const CVector a = worldQueryPoint(rng, 0.5f, kWorldQuerySpan - 0.5f);
  const CVector b = worldQueryPoint(rng, 0.5f, kWorldQuerySpan - 0.5f);
  q.setupRay(a, b);
}
void setupWorldSphere(std::mt19937& rng, CCollisionInfo& q) {
  const CVector c = worldQueryPoint(rng, 1.0f, kWorldQuerySpan - 1.0f);
  q.setupSphere(c, worldQueryDraw(rng, 0.3f, 3.0f));
}
void setupWorldPhysicsSphere(std::mt19937& rng, CCollisionInfo& q) {
  const CVector c = worldQueryPoint(rng, 1.0f, kWorldQuerySpan - 1.0f);
  // The physics set-up takes the centre as a pointer to its first float, so x, y and z must lie
  // next to each other.
  q.setupSphereODE(&c.x, worldQueryDraw(rng, 0.3f, 3.0f));
}
void setupWorldMovingSphere(std::mt19937& rng, CCollisionInfo& q) {
  const CVector c = worldQueryPoint(rng, 2.0f, kWorldQuerySpan - 2.0f);
  const float r = worldQueryDraw(rng, 0.2f, 1.5f);
  // The movement is the way to a second point drawn from the same range. Start and end centres
  // both keep 2 units from the border, more than the largest radius of 1.5, so the whole sweep
  // stays inside the world.
  const CVector m = worldQueryPoint(rng, 2.0f, kWorldQuerySpan - 2.0f) - c;
  q.setupMovingSphere(c, r, m);
}
void setupWorldParticle(std::mt19937& rng, CCollisionInfo& q) {
  const CVector p = worldQueryPoint(rng, 2.0f, kWorldQuerySpan - 2.0f);
  // Each component may have either sign, so particles start out upwards as well as downwards
  // against the constant downward vector.
  const CVector v = worldQueryPoint(rng, -15.0f, 15.0f);
  q.setupParticle(p, v, CVector(0.0f, -32.0f, 0.0f), 0.8f);
}
void setupWorldMovingCapsule(std::mt19937& rng, CCollisionInfo& q) {
  const CVector a = worldQueryPoint(rng, 3.0f, kWorldQuerySpan - 3.0f);
  // The second end lies within 2 units of the first on each axis. With the largest radius of 1
  // that makes 3, the margin kept by the first end, so the capsule just fits inside the world.
  const CVector b = a + worldQueryPoint(rng, -2.0f, 2.0f);
  const float r = worldQueryDraw(rng, 0.2f, 1.0f);
  // Moves the first end to another drawn point; the second end travels along with the same offset.
  const CVector m = worldQueryPoint(rng, 3.0f, kWorldQuerySpan - 3.0f) - a;
  q.setupCapsule(a, b, r, m);
}
void setupWorldCapsule(std::mt19937& rng, CCollisionInfo& q) {
  const CVector a = worldQueryPoint(rng, 3.0f, kWorldQuerySpan - 3.0f);
  const CVector b = a + worldQueryPoint(rng, -2.0f, 2.0f);
  q.setupCapsule(a, b, worldQueryDraw(rng, 0.2f, 1.5f));
}
void setupWorldOrientedBox(std::mt19937& rng, CCollisionInfo& q) {
  const CVector p = worldQueryPoint(rng, 3.0f, kWorldQuerySpan - 3.0f);
  const float h = worldQueryDraw(rng, 0.3f, 2.0f);
  // An offset and not a target, of up to 4 units on each axis, so a box that starts 3 units from
  // the border can leave the world.
  const CVector m = worldQueryPoint(rng, -4.0f, 4.0f);
  CMatrix identity;
  identity.identity();
  q.setupOrientedBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)), p, identity, m);
}
void setupWorldRestingBox(std::mt19937& rng, CCollisionInfo& q) {
  const CVector p = worldQueryPoint(rng, 3.0f, kWorldQuerySpan - 3.0f);
  const float h = worldQueryDraw(rng, 0.3f, 2.0f);
  CMatrix identity;
  identity.identity();
  // The same box as in the moving case but with zero movement, which covers the resting form of
  // the query.
  q.setupOrientedBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)), p, identity, CVector(0, 0, 0));
}
void setupWorldPhysicsBox(std::mt19937& rng, CCollisionInfo& q) {
  const CVector p = worldQueryPoint(rng, 3.0f, kWorldQuerySpan - 3.0f);
  const float side = worldQueryDraw(rng, 0.5f, 3.0f);
  // An identity rotation as three rows of four floats, the matrix layout of the ODE physics
  // library; the fourth value of each row is padding.
  const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float sides[3] = {side, side, side};
  q.setupBoxODE(&p.x, rotation, sides);
}

// Checks the set's walk against testing everything, over one fixed world with actors spread
// through it. The seeds are constants, so a failing query number points to the same query in each
// run.
class WorldQueryWalks : public WorldQuerySet {
 protected:
  void SetUp() override {
    load(describeWorld(5, 3109));
    addSeededActors(24, 3110);
  }
  // Each seeded query through the walk and by brute force: the same answer; for the
  // sweeps also the same time and point. Also with any-hit and with every actor ignored.
  void compare(const char* what, TWorldQuerySetup setup, bool sweep) {
    // The seed is the same for each kind of query, so a kind can be run alone and still draw the
    // same sequence.
    std::mt19937 rng(3111);
    int hits = 0, misses = 0;
    for (int i = 0; i < 120; ++i) {
      CCollisionInfo walked, brute;
      setup(rng, walked);
      // The modes take turns, which gives each of them 40 of the 120 queries.
      const int mode = i % 3;  // nearest, any hit, actors ignored
      walked.m_bAnyHit = mode == 1;
      if (mode == 2) walked.ignoreAllActors();
      // Copied after the mode is set and before the walk runs, so both ways start from the same
      // untouched query.
      brute = walked;
      const bool walkHit = m_set->collisionDetection(walked);
      const bool bruteHit = bruteForce(brute);
      ASSERT_EQ(walkHit, bruteHit) << what << " query " << i;
      walkHit ? ++hits : ++misses;
      // Any-hit queries may stop at different faces and still both be right, so beyond the yes or
      // no there is nothing to compare. Kinds that are not marked as sweeps end here too.
      if (!walkHit || !sweep || mode == 1) continue;
      EXPECT_NEAR(walked.m_fT, brute.m_fT, 1e-4f) << what << " query " << i;
      EXPECT_LT((walked.getResult()->m_vecPoint - brute.getResult()->m_vecPoint).length(), 1e-3f)
          << what << " query " << i;
      // Time and point could agree where surfaces touch, so the owner of the hit is compared as
      // well.
      EXPECT_EQ(walked.getResult()->m_context.m_entity.m_nIndex1, brute.getResult()->m_context.m_entity.m_nIndex1)
          << what << " query " << i << ": the room hit";
      EXPECT_EQ(walked.getResult()->m_context.m_entity.m_poActor, brute.getResult()->m_context.m_entity.m_poActor)
          << what << " query " << i << ": the actor hit";
    }
    // Guards against a comparison that proves nothing, such as one where all the queries miss or
    // all of them hit.
    EXPECT_GT(hits, 10) << what;
    EXPECT_GT(misses, 0) << what;
  }
};

}  // namespace

TEST_F(WorldQueryWalks, EveryWalkAnswersAsBruteForceDoes) {
  const struct {
    const char* what;
    TWorldQuerySetup setup;
    // Chooses how much is compared: the time, point and owner of the hit as well, or just whether
    // something was hit.
    bool sweep;
  } walks[] = {
      {"ray", setupWorldRay, true},
      {"sphere", setupWorldSphere, true},
      {"physics sphere", setupWorldPhysicsSphere, false},
      {"moving sphere", setupWorldMovingSphere, true},
      {"particle", setupWorldParticle, true},
      {"moving capsule", setupWorldMovingCapsule, true},
      {"capsule", setupWorldCapsule, false},
      {"moving box", setupWorldOrientedBox, false},
      {"resting box", setupWorldRestingBox, false},
      {"physics box", setupWorldPhysicsBox, false},
  };
  for (const auto& walk : walks) compare(walk.what, walk.setup, walk.sweep);
}

TEST_F(WorldQueryWalks, ActorsOutOfReachOfTheQueryAreNeverAsked) {
  // Both actors lie well within the sphere of radius 4, at about 1.4 and 2.2 units from its
  // centre. That they are not asked is due to the flag and the ignore list, not to distance.
  CWorldBoxActor* unflagged = addActor(CVector(15, 15, 15), 1.0f, false);
  CWorldBoxActor* ignored = addActor(CVector(15, 15, 12), 1.0f);
  CCollisionInfo q;
  q.setupSphere(CVector(15, 14, 14), 4.0f);
  q.ignoreActor(ignored);
  m_set->collisionDetection(q);
  EXPECT_EQ(unflagged->m_nAsked, 0) << "without bit 0x4";
  EXPECT_EQ(ignored->m_nAsked, 0);
  // Purpose 3 and a negative ignore count test no actor at all.
  CWorldBoxActor* plain = addActor(CVector(15, 17, 15), 1.0f);
  // The actor is 1 unit from the centre of both queries, so each of the two settings has to keep
  // it out without help from the other.
  for (int c = 0; c < 2; ++c) {
    CCollisionInfo other;
    other.setupSphere(CVector(15, 16, 15), 4.0f);
    if (c == 0) other.m_nPurpose = 3;
    else other.ignoreAllActors();
    m_set->collisionDetection(other);
  }
  EXPECT_EQ(plain->m_nAsked, 0);
}

TEST_F(WorldQueryWalks, ARayFromInsideAnActorsSphereAlwaysAsksIt) {
  CWorldBoxActor* around = addActor(CVector(5, 5, 5), 1.5f);
  CCollisionInfo q;
  // Starts 1 unit from the actor's centre and so inside its sphere. A test on direction alone
  // would reject it, since the ray never gets closer to the centre.
  q.setupRay(CVector(6, 5, 5), CVector(9.5f, 5, 5));  // pointing away from the centre
  m_set->collisionDetection(q);
  EXPECT_EQ(around->m_nAsked, 1);
  EXPECT_EQ(around->m_poContextActor, around) << "the context names the actor asked";
  EXPECT_EQ(q.m_context.m_entity.m_poActor, nullptr) << "and is cleared afterwards";
  // The same ray starting outside, pointing away: the stored sphere rejects it.
  CCollisionInfo away;
  // Starts 3 units from the centre, outside the sphere, and leads away; the call count must stay
  // at 1.
  away.setupRay(CVector(8, 5, 5), CVector(9.5f, 5, 5));
  m_set->collisionDetection(away);
  EXPECT_EQ(around->m_nAsked, 1);
}

TEST_F(WorldQuerySet, ARoomNamedByTwoLeavesIsTestedOnce) {
  // One wall across room 0's cell; the leaf of room 1 names room 0 as well.
  SSetFixtureDesc desc = describeWorld(0, 1);
  SBvtTreeDesc wall;
  // Two triangles make up a square of 10 by 10 at x = 5, split along the line where y + z = 10.
  wall.tris.push_back(worldQueryTri(CVector(5, 0, 0), CVector(5, 10, 0), CVector(5, 0, 10)));
  wall.tris.push_back(worldQueryTri(CVector(5, 10, 0), CVector(5, 10, 10), CVector(5, 0, 10)));
  desc.rooms[0].tree = writeBoundingVolumeTree(wall);
  int named = 0;
  // Hands room 1's leaf to room 0, so that a ray through both cells comes upon room 0 twice.
  for (SSetBspNodeDesc& node : desc.bsp.nodes) {
    if (node.room == 1) {
      node.room = 0;
      ++named;
    }
  }
  // The set-up rests on exactly one leaf being renamed; with none, the test would pass without
  // testing anything.
  ASSERT_EQ(named, 1);
  load(desc);
  // Keep-best rays record every face they cross, so a second test of the room would show.
  SCollisionResult results[8];
  for (int oneSided = 0; oneSided < 2; ++oneSided) {
    CCollisionInfo q;
    // Crosses the wall at y = 3, z = 4. Their sum is 7, off the shared edge at 10, so one triangle
    // is met and a second result could come from a repeated test alone.
    q.setupRay(CVector(15, 3, 4), CVector(1, 3, 4));  // from the cell of room 1 into room 0
    q.m_bIsRay = oneSided == 1;
    // The list has room for eight results, so a duplicate would be counted and not lost to a full
    // list.
    q.setResultList(results, 0, 8);
    q.m_bKeepBest = true;
    EXPECT_TRUE(m_set->collisionDetection(q));
    EXPECT_EQ(q.getResultCount(), 1);
    EXPECT_EQ(results[0].m_context.m_entity.m_nIndex1, 0);
  }
}

TEST_F(WorldQuerySet, ANearHitKeepsTheRayOutOfTheFarSide) {
  SSetFixtureDesc desc = describeWorld(0, 1);
  SBvtTreeDesc nearWall, farWall;
  // Both walls cover the part where y + z is at most 10. The rays run at y = 2, z = 2 and so pass
  // through each wall they reach.
  nearWall.tris.push_back(worldQueryTri(CVector(6, 0, 0), CVector(6, 10, 0), CVector(6, 0, 10)));
  farWall.tris.push_back(worldQueryTri(CVector(25, 0, 0), CVector(25, 10, 0), CVector(25, 0, 10)));
  desc.rooms[0].tree = writeBoundingVolumeTree(nearWall);
  desc.rooms[2].tree = writeBoundingVolumeTree(farWall);
  load(desc);
  const CVector start(2, 2, 2);
  // The wall is met at t = 0.15: the nodes visited are those of a ray that ends before
  // the first plane.
  CCollisionInfo blocked, shortRay, clear;
  // The length along x is 26.667 and the wall is 4 units from the start, which gives t = 4 /
  // 26.667 = 0.15.
  blocked.setupRay(start, CVector(28.667f, 2, 2));
  blocked.m_bIsRay = false;
  // Ends at x = 5, before the near wall at 6, so it misses and its node count serves as the
  // measure for the blocked ray.
  shortRay.setupRay(start, CVector(5.0f, 2, 2));
  EXPECT_TRUE(m_set->collisionDetection(blocked));
  EXPECT_NEAR(blocked.m_fT, 0.15f, 1e-4f);
  EXPECT_EQ(blocked.getResult()->m_context.m_entity.m_nIndex1, 0);
  EXPECT_FALSE(m_set->collisionDetection(shortRay));
  // Equal counts mean that the hit shortened the ray before the walk chose its next cells;
  // otherwise the blocked ray would have visited the nodes on the far side as well.
  EXPECT_EQ(blocked.m_nNodesVisited, shortRay.m_nNodesVisited);
  // From beyond the near wall the far room is reached.
  clear.setupRay(CVector(7, 2, 2), CVector(28.667f, 2, 2));
  // Starts 1 unit past the near wall and meets the far one at t = 18 / 21.667, about 0.83, so the
  // walk has to go through more nodes.
  clear.m_bIsRay = false;
  EXPECT_TRUE(m_set->collisionDetection(clear));
  EXPECT_EQ(clear.getResult()->m_context.m_entity.m_nIndex1, 2);
  EXPECT_GT(clear.m_nNodesVisited, blocked.m_nNodesVisited);
}

TEST_F(WorldQuerySet, LineOfSightBetweenRoomsThatCannotSeeEachOther) {
  SSetFixtureDesc desc = describeWorld(0, 1);
  for (SSetBspNodeDesc& node : desc.bsp.nodes)
    if (node.room == 26) node.room = -1;  // the far corner is in no room
  load(desc);
  CRoom* room = m_set->getRoom(0);
  // Room 0 is left with room 1 as the single entry in its visible set, so room 2 counts as hidden
  // from it.
  room->m_nPvsCount = 1;
  room->m_anPvs[0] = roomLink(1);
  // Stands halfway between rooms 0 and 2, so the number of times it is asked tells a real walk
  // from an answer given by visibility alone.
  CWorldBoxActor* between = addActor(CVector(15, 5, 5), 1.0f);
  const struct {
    CVector from, to;
    int purpose;
    bool anyHit;
    bool hit;
    int asked;  // the actor's collideWithMe calls
  } cases[] = {
      {CVector(5, 5, 5), CVector(25, 5, 5), 1, true, true, 0},    // room 0 cannot see room 2: blocked untested
      {CVector(5, 5, 5), CVector(25, 5, 5), 0, true, true, 1},    // another purpose walks
      {CVector(5, 5, 5), CVector(25, 5, 5), 1, false, true, 1},   // so does a nearest-hit query
      {CVector(5, 5, 5), CVector(15, 5, 5), 1, true, true, 1},    // room 1 is visible
      {CVector(2, 2, 5), CVector(8, 2, 5), 1, true, false, 0},    // the same room
      {CVector(25, 25, 25), CVector(5, 5, 5), 1, true, true, 0},  // from outside every room
  };
  for (const auto& c : cases) {
    between->m_nAsked = 0;
    CCollisionInfo q;
    q.setupRay(c.from, c.to);
    q.m_nPurpose = c.purpose;
    q.m_bAnyHit = c.anyHit;
    EXPECT_EQ(m_set->collisionDetection(q), c.hit) << c.from.x << " to " << c.to.x << " purpose " << c.purpose;
    EXPECT_EQ(between->m_nAsked, c.asked) << c.from.x << " to " << c.to.x << " purpose " << c.purpose;
    // A ray blocked by visibility returns true without a point, normal or entity, so callers must
    // not expect a result after such a hit.
    if (c.asked == 0 && c.hit) {
      EXPECT_EQ(q.getResultCount(), 0) << "nothing recorded";
    }
  }
}

TEST_F(WorldQuerySet, RaysMeetTheWaterPlaneOnlyWhenAsked) {
  load(describeWorld(0, 1));
  // gWater is global, so its state is noted here and put back at the end for the tests that
  // follow.
  const bool hadWater = m_set->m_oWater.bHasWater;
  const uint8_t wasEnabled = gWater->m_bEnabled;
  const float wasHeight = gWater->getHeightLevel();
  // The set's own flag and the global water are both switched on, so a case that finds no water
  // does so because of its ray or its m_bWater.
  m_set->m_oWater.bHasWater = true;
  gWater->m_bEnabled = 1;
  gWater->setHeight(4.0f);
  const struct {
    CVector from, to;
    bool water;
    bool hit;
  } cases[] = {
      {CVector(5, 9, 5), CVector(5, 1, 5), true, true},     // down through the water
      {CVector(5, 1, 5), CVector(5, 9, 5), true, true},     // up through it
      {CVector(5, 9, 5), CVector(5, 1, 5), false, false},   // not asked
      {CVector(5, 9, 5), CVector(5, 5, 5), true, false},    // ends above it
      {CVector(1, 4, 5), CVector(9, 4, 5), true, false},    // horizontal, on the plane
      {CVector(1, 4, 5), CVector(9, 4.0000001f, 5), true, false},  // all but horizontal
  };
  for (const auto& c : cases) {
    CCollisionInfo q;
    q.setupRay(c.from, c.to);
    q.m_bWater = c.water;
    ASSERT_EQ(m_set->collisionDetection(q), c.hit) << c.from.y << " to " << c.to.y;
    if (!c.hit) continue;
    ASSERT_EQ(q.getResultCount(), 1);
    const SCollisionResult* result = q.getResult();
    EXPECT_NEAR(result->m_vecPoint.y, 4.0f, 1e-5f);
    // From 9 down to 1 the plane at 4 is met at -5 / -8 = 0.625; from 1 up to 9 it is 3 / 8 =
    // 0.375.
    EXPECT_NEAR(q.m_fT, (4.0f - c.from.y) / (c.to.y - c.from.y), 1e-5f);
    // The normal points up for both directions, so a ray from below gets one that does not face
    // it.
    EXPECT_EQ(result->m_vecNormal, CVector(0, 1, 0));
    EXPECT_EQ(result->m_context.m_nSurface, 6);
    // The surface is left in the query's own context as well as in the recorded result.
    EXPECT_EQ(q.m_context.m_nSurface, 6);
    EXPECT_EQ(result->m_context.m_entity.m_nIndex1, 0) << "the room of the point";
  }
  // A kind without a walk does not reach the water step.
  CCollisionInfo none;
  none.setupRay(CVector(5, 9, 5), CVector(5, 1, 5));
  // The type is changed after the ray is set up, so the segment is the one that met the water in
  // the first case and the kind alone accounts for the miss.
  none.setPrimitiveType(kPrimCapsuleNoTests);
  none.m_bWater = true;
  EXPECT_FALSE(m_set->collisionDetection(none));
  // Geometry nearer than the water wins.
  SSetFixtureDesc desc = describeWorld(0, 1);
  SBvtTreeDesc floor;
  floor.tris.push_back(worldQueryTri(CVector(0, 6, 0), CVector(0, 6, 10), CVector(10, 6, 0)));
  floor.tris.push_back(worldQueryTri(CVector(10, 6, 0), CVector(0, 6, 10), CVector(10, 6, 10)));
  desc.rooms[0].tree = writeBoundingVolumeTree(floor);
  load(desc);
  // Set again because a new level has been loaded since; the global water is still enabled at
  // height 4.
  m_set->m_oWater.bHasWater = true;
  CCollisionInfo q;
  q.setupRay(CVector(5, 9, 5), CVector(5, 1, 5));
  q.m_bWater = true;
  EXPECT_TRUE(m_set->collisionDetection(q));
  // The floor at 6 is met at t = 0.375, before the water at 0.625. The surface value checked next
  // tells the two apart, being 0 here and 6 for water.
  EXPECT_NEAR(q.getResult()->m_vecPoint.y, 6.0f, 1e-5f);
  EXPECT_EQ(q.getResult()->m_context.m_nSurface, 0);
  m_set->m_oWater.bHasWater = hadWater;
  gWater->m_bEnabled = wasEnabled;
  gWater->setHeight(wasHeight);
}
