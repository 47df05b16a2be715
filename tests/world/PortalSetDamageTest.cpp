// The damage query: every target in the volume is hurt, nothing shadows anything, the
// callback sees each hit first, and every kind of query descends the partition.
#include "core/ScratchMemory.h"
#include "tests/world/WorldQueryFixture.h"

#include <map>
#include <set>

namespace {

// Compares the damage query on a loaded world with a plain loop over the same actors. The loop
// uses no partition, so an actor lost while descending the tree shows up as a difference between
// the two sets.
class WorldDamage : public WorldQuerySet {
 protected:
  void SetUp() override {
    // Scratch memory has to exist before the world is loaded. TearDown mirrors this, releasing the
    // world through the base class first and the scratch memory last.
    initScratchMemory();
    load(describeWorld(4, 3120));
  }
  void TearDown() override {
    WorldQuerySet::TearDown();
    killScratchMemory();
  }
  // The actors a fresh copy of the query touches, tried one by one: whom the damage
  // query must hurt.
  std::set<CActor*> touchedByBruteForce(const CCollisionInfo& query) {
    std::set<CActor*> touched;
    for (auto& actor : m_actors) {
      // These skips restate the damage query's own rules: an actor without the collides flag, a
      // disabled one and an ignored one are left out before any shape is tested.
      if (!(actor->getActorFlags() & CActorBase::kFlagCollides) || actor->isDisabled()) continue;
      if (query.isActorIgnored(actor.get())) continue;
      // Each actor gets a new copy, so whatever one actor's test writes into the query cannot
      // shorten or change the test of the next.
      CCollisionInfo copy(query);
      if (actor->collideWithMe(copy)) touched.insert(actor.get());
    }
    return touched;
  }
  // Reading also resets both counters, so a result covers just the time since the previous call.
  // Calling it and dropping the result therefore starts a new count.
  std::set<CActor*> hurtSinceLastLook() {
    std::set<CActor*> hurt;
    for (auto& actor : m_actors) {
      if (actor->m_nHurt > 0) hurt.insert(actor.get());
      actor->m_nHurt = 0;
      actor->m_nAsked = 0;
    }
    return hurt;
  }
};

typedef void (*TDamageQuerySetup)(std::mt19937& rng, CCollisionInfo& q);

// Edge length of the cubic world. The setups below draw their points between a margin and this
// length less the same margin.
const float kDamageSpan = WorldQuerySet::kCells * WorldQuerySet::kCellSize;

void damageRay(std::mt19937& rng, CCollisionInfo& q) {
  // The points are drawn into named constants one after the other. C++ leaves the evaluation order
  // of function arguments open, so two draws inside one call could give different queries from the
  // same seed on different compilers.
  const CVector a = worldQueryPoint(rng, 0.5f, kDamageSpan - 0.5f);
  const CVector b = worldQueryPoint(rng, 0.5f, kDamageSpan - 0.5f);
  q.setupRay(a, b);
}
void damageSphere(std::mt19937& rng, CCollisionInfo& q) {
  const CVector c = worldQueryPoint(rng, 1.0f, kDamageSpan - 1.0f);
  q.setupSphere(c, worldQueryDraw(rng, 1.0f, 6.0f));
}
void damageMovingSphere(std::mt19937& rng, CCollisionInfo& q) {
  const CVector c = worldQueryPoint(rng, 2.0f, kDamageSpan - 2.0f);
  const float r = worldQueryDraw(rng, 0.5f, 2.0f);
  // The move is a target point less the start, so both ends keep the margin of 2. With a radius of
  // at most 2 the sphere stays inside the world: a start x of 4 and a target x of 10 give a move
  // of 6.
  const CVector m = worldQueryPoint(rng, 2.0f, kDamageSpan - 2.0f) - c;
  q.setupMovingSphere(c, r, m);
}
void damageCapsule(std::mt19937& rng, CCollisionInfo& q) {
  const CVector a = worldQueryPoint(rng, 1.0f, kDamageSpan - 1.0f);
  const CVector b = worldQueryPoint(rng, 1.0f, kDamageSpan - 1.0f);
  q.setupCapsule(a, b, worldQueryDraw(rng, 0.5f, 2.0f));
}
void damageMovingCapsule(std::mt19937& rng, CCollisionInfo& q) {
  const CVector a = worldQueryPoint(rng, 3.0f, kDamageSpan - 3.0f);
  // The second end lies within 2 of the first on each axis, which keeps the capsule short. With
  // the first end 3 or more from the border, the second is still at least 1 inside it.
  const CVector b = a + worldQueryPoint(rng, -2.0f, 2.0f);
  const float r = worldQueryDraw(rng, 0.3f, 1.5f);
  const CVector m = worldQueryPoint(rng, 3.0f, kDamageSpan - 3.0f) - a;
  q.setupCapsule(a, b, r, m);
}
void damageCylinder(std::mt19937& rng, CCollisionInfo& q) {
  const CVector a = worldQueryPoint(rng, 1.0f, kDamageSpan - 1.0f);
  const CVector b = worldQueryPoint(rng, 1.0f, kDamageSpan - 1.0f);
  q.setupCylinder(a, b, worldQueryDraw(rng, 0.5f, 2.0f));
}
void damageMovingBox(std::mt19937& rng, CCollisionInfo& q) {
  // The half size is at most 3, the same as the margin, so the box starts inside the world. The
  // move of up to 6 per axis may carry it across the border.
  const CVector p = worldQueryPoint(rng, 3.0f, kDamageSpan - 3.0f);
  const float h = worldQueryDraw(rng, 0.5f, 3.0f);
  const CVector m = worldQueryPoint(rng, -6.0f, 6.0f);
  CMatrix identity;
  identity.identity();
  q.setupOrientedBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)), p, identity, m);
}
void damagePhysicsBox(std::mt19937& rng, CCollisionInfo& q) {
  const CVector p = worldQueryPoint(rng, 3.0f, kDamageSpan - 3.0f);
  const float side = worldQueryDraw(rng, 1.0f, 6.0f);
  // An unrotated box in ODE's matrix layout: three rows of four floats, the fourth of each row
  // being padding.
  const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // Full edge lengths, unlike the half size of the moving box above. A side of 6 reaches 3 from
  // the centre, which again equals the margin.
  const float sides[3] = {side, side, side};
  // Passing the address of x relies on x, y and z lying next to each other in CVector.
  q.setupBoxODE(&p.x, rotation, sides);
}

// Callbacks are plain functions without an object of their own, so what they count or note lives
// in globals. A test has to reset these before its query.
int damageCallbackCalls = 0;

// What each actor took, as the after-hit callback saw it.
std::map<CActor*, bool> damageTakenSeen;

// Keyed by victim, so a second call for the same actor would overwrite the first entry instead of
// adding one.
void damageNoteTaken(CActor* victim, const SDamageInfo& dealt, void*) { damageTakenSeen[victim] = dealt.damageTaken; }

// The user pointer names the actor to spare. Returning false vetoes the damage to that actor; for
// the others the strength is doubled in the record the callback was given.
bool damageDoubleAllButTheFirst(const CCollisionInfo& hit, SDamageInfo* damage, void* user) {
  ++damageCallbackCalls;
  EXPECT_EQ(hit.m_context.m_entity.m_poActor, nullptr) << "the copy's context actor is cleared";
  // The newest hit is in the last used slot: a count of 3 gives slot 2, while counts of 0 and 1
  // both give slot 0.
  const int last = hit.getResultCount() > 1 ? hit.getResultCount() - 1 : 0;
  EXPECT_EQ(damage->collisionNotify.getActor(), hit.m_pResults[last].m_context.m_entity.m_poActor)
      << "the damage carries the hit";
  CActor* vetoed = static_cast<CActor*>(user);
  if (damage->collisionNotify.getActor() == vetoed) return false;
  damage->strength *= 2.0f;
  return true;
}

}  // namespace

TEST_F(WorldDamage, EveryActorTheQueryTouchesIsHurtWhateverItsKind) {
  addSeededActors(40, 3121);
  const struct {
    const char* what;
    TDamageQuerySetup setup;
  } kinds[] = {
      {"ray", damageRay},
      {"sphere", damageSphere},
      {"moving sphere", damageMovingSphere},
      {"capsule", damageCapsule},
      {"moving capsule", damageMovingCapsule},
      {"cylinder", damageCylinder},
      {"moving box", damageMovingBox},
      {"physics box", damagePhysicsBox},
  };
  for (const auto& kind : kinds) {
    // Reseeding for each kind makes its queries independent of the kinds before it, so adding or
    // reordering rows leaves the other rows' queries as they were.
    std::mt19937 rng(3122);
    int several = 0;
    for (int i = 0; i < 60; ++i) {
      CCollisionInfo query;
      kind.setup(rng, query);
      const std::set<CActor*> expected = touchedByBruteForce(query);
      // Drops whatever the counters held, so the next look reports this query alone.
      hurtSinceLastLook();
      const SDamageInfo damage;
      const int count = m_set->damageWorld(query, damage, nullptr, nullptr);
      const std::set<CActor*> hurt = hurtSinceLastLook();
      ASSERT_EQ(hurt, expected) << kind.what << " query " << i;
      // The set hides repeats, the count does not. An actor reached through two leaves and counted
      // twice would give a count of 2 against a set of 1.
      ASSERT_EQ(count, static_cast<int>(hurt.size())) << kind.what << " query " << i;
      if (hurt.size() > 1) ++several;
    }
    // Guards against an empty proof: if no query had touched two actors, the comparisons above
    // could not tell whether one target shadows another.
    EXPECT_GT(several, 0) << kind.what << ": no occlusion";
  }
}

TEST_F(WorldDamage, ActorsInLineAreAllHurtAndOnlyTrueAnswersCount) {
  CWorldBoxActor* first = addActor(CVector(5, 5, 5), 1.0f);
  CWorldBoxActor* second = addActor(CVector(8, 5, 5), 1.0f);
  CCollisionInfo query;
  query.setupRay(CVector(1, 5, 5), CVector(9.5f, 5, 5));
  query.ignoreAllActors();
  // Puts the ignore count back to zero, which undoes the call above. The two hits expected next
  // show that the query ignores nobody.
  query.m_nIgnoreCount = 0;
  SDamageInfo damage;
  EXPECT_EQ(m_set->damageWorld(query, damage, nullptr, nullptr), 2);
  EXPECT_EQ(first->m_nHurt, 1);
  EXPECT_EQ(second->m_nHurt, 1);
  // From here the second actor answers false. It still takes the damage, so its own counter rises
  // to 2 while the returned count drops to 1.
  second->m_bHurtAnswer = false;
  EXPECT_EQ(m_set->damageWorld(query, damage, nullptr, nullptr), 1);
  EXPECT_EQ(second->m_nHurt, 2) << "hurt, but not counted";
  // Disabled, ignored and unflagged actors are left alone; a query of every actor ignored
  // or of a kind without a shape hurts none.
  second->setCreateStatus(CActorBase::kStateDisabled);
  CWorldBoxActor* unflagged = addActor(CVector(6.5f, 5, 5), 0.5f, false);
  EXPECT_EQ(m_set->damageWorld(query, damage, nullptr, nullptr), 1);
  EXPECT_EQ(second->m_nHurt, 2);
  // The unflagged actor lies on the ray between the other two, yet it is not even asked for a
  // collision: the flag is checked before the shape.
  EXPECT_EQ(unflagged->m_nAsked, 0);
  CCollisionInfo ignoring(query);
  ignoring.ignoreActor(first);
  // The first actor is ignored, the second is disabled and the third has no flag, so nobody is
  // left to hurt.
  EXPECT_EQ(m_set->damageWorld(ignoring, damage, nullptr, nullptr), 0);
  ignoring.ignoreAllActors();
  EXPECT_EQ(m_set->damageWorld(ignoring, damage, nullptr, nullptr), 0);
  EXPECT_EQ(first->m_nHurt, 3);
  // Three queries reached the first actor so far. The two ignoring ones added nothing to either
  // counter, so an ignored actor is skipped before its collision test.
  EXPECT_EQ(first->m_nAsked, 3);
  // Actors only: the actors are still hurt.
  query.m_bActorsOnly = true;
  EXPECT_EQ(m_set->damageWorld(query, damage, nullptr, nullptr), 1);
}

// The after-hit callback sees what each actor took of its own copy, whatever the caller's
// record said, and what the actors answered still counts.
TEST_F(WorldDamage, TheTakenCallbackSeesWhatEachActorTook) {
  CWorldBoxActor* changed = addActor(CVector(5, 5, 5), 1.0f);
  CWorldBoxActor* touched = addActor(CVector(8, 5, 5), 1.0f);
  // This actor still answers true but leaves the damage untaken, so it counts towards the returned
  // 2 while the callback sees false.
  touched->m_bTakesHit = false;
  CCollisionInfo query;
  query.setupRay(CVector(1, 5, 5), CVector(9.5f, 5, 5));
  SDamageInfo damage;
  // Starting from true makes the check strict: if the flag were carried over from the caller's
  // record, the second actor would show true as well.
  damage.damageTaken = true;
  damageTakenSeen.clear();
  EXPECT_EQ(m_set->damageWorld(query, damage, nullptr, nullptr, damageNoteTaken), 2);
  EXPECT_EQ(damageTakenSeen, (std::map<CActor*, bool>{{changed, true}, {touched, false}}));
  EXPECT_TRUE(damage.damageTaken) << "the caller's record is unchanged";
}

TEST_F(WorldDamage, TheCallbackVetoesOrEditsItsOwnCopy) {
  CWorldBoxActor* vetoed = addActor(CVector(15, 15, 15), 1.0f);
  CWorldBoxActor* doubled = addActor(CVector(15, 18, 15), 1.0f);
  CWorldBoxActor* below = addActor(CVector(5, 5, 5), 1.0f);  // in a leaf far below the root
  CCollisionInfo query;
  // The centre lies 1.5 from the centres of both actors and the radius is 2, so both are touched
  // while the one at (5, 5, 5) is far out of reach.
  query.setupSphere(CVector(15, 16.5f, 15), 2.0f);
  SDamageInfo damage;
  damage.strength = 10.0f;
  damageCallbackCalls = 0;
  EXPECT_EQ(m_set->damageWorld(query, damage, damageDoubleAllButTheFirst, vetoed), 1);
  // The veto comes from the callback itself, so the spared actor costs a call too: two calls, one
  // actor hurt.
  EXPECT_EQ(damageCallbackCalls, 2);
  EXPECT_EQ(vetoed->m_nHurt, 0);
  EXPECT_EQ(doubled->m_nHurt, 1);
  EXPECT_EQ(doubled->m_fLastStrength, 20.0f);
  EXPECT_EQ(doubled->m_nLastAttackId, damage.attackId) << "the copy carries the caller's attack";
  EXPECT_EQ(damage.strength, 10.0f) << "the caller's record is unchanged";
  EXPECT_EQ(below->m_nHurt, 0);
  // A capsule reaches the actor in its leaf below the root.
  CCollisionInfo capsule;
  capsule.setupCapsule(CVector(2, 5, 5), CVector(5, 5, 5), 0.5f);
  ASSERT_NE(m_set->getBspNode(below->getBspNode()), nullptr);
  // An actor held by the root would be found without descending. With this check, the hit below
  // proves that the query went down the tree.
  EXPECT_NE(below->getBspNode(), m_set->getBspRoot());
  EXPECT_EQ(m_set->damageWorld(capsule, damage, nullptr, nullptr), 1);
  EXPECT_EQ(below->m_nHurt, 1);
}

namespace {

int damageRoomCallbacks = 0;

bool damageCountRooms(const CCollisionInfo& hit, SDamageInfo*, void* veto) {
  ++damageRoomCallbacks;
  EXPECT_EQ(hit.m_pResults[0].m_context.m_entity.m_nIndex1, 0) << "the hit names its room";
  // Any non-null user pointer serves as a veto, so the test simply passes its own address.
  return veto == nullptr;
}

// Room 0 of the grid holds three walls across x, at 3 and 5 of breakers A and B and at 7
// of no breaker; the set is the global one, whose breakers the tree queries consult.
class WorldDamageBreakers : public WorldQuerySet {
 protected:
  void SetUp() override {
    initScratchMemory();
    SSetFixtureDesc desc = describeWorld(0, 1);
    SSetRoomDesc& room = desc.rooms[0];
    // One collision part for each wall, all copied from the room's first part. The breaker indices
    // are set further down, once the set is loaded.
    room.collisionParts.resize(3, room.collisionParts[0]);
    SBvtTreeDesc walls;
    // The first wall faces +x, the others -x: a sphere between the first two meets both
    // from the front.
    for (int part = 0; part < 3; ++part) {
      const float x = 3.0f + 2.0f * part;
      const CVector a(x, 0, 0), b(x, 10, 0), c(x, 0, 10), d(x, 10, 10);
      // The order of the corners decides the facing. For the first wall, (b - a) x (c - a) is (0,
      // 10, 0) x (0, 0, 10) = (100, 0, 0), which is +x; swapping two corners turns it to -x. The
      // last argument ties the triangle to its part.
      walls.tris.push_back(part == 0 ? worldQueryTri(a, b, c, part) : worldQueryTri(a, c, b, part));
      walls.tris.push_back(part == 0 ? worldQueryTri(b, d, c, part) : worldQueryTri(b, c, d, part));
    }
    room.tree = writeBoundingVolumeTree(walls);
    DynamicString error;
    ASSERT_TRUE(loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
    const char* names[] = {"A", "B"};
    ASSERT_TRUE(gPortalSet.setupBreakers(names, 2));
    for (int b = 0; b < 2; ++b) {
      // Breakers keep their state from case to case, so they get far more hit points than the
      // strength of 5 used for each case.
      gPortalSet.getBreaker(b)->m_oProperties.m_fMaxHitPoints = 1000.0f;
      gPortalSet.getRoom(0)->m_aoCollisionParts[b].m_nBreakerIndex = b;
    }
    // The global set has just been given other contents, so collision answers cached before this
    // point no longer apply.
    invalidateCollisionCache();
    damageRoomCallbacks = 0;
  }
  void TearDown() override {
    // The global set outlives the test and has to be emptied by hand: rooms, then breakers, then
    // the cache that may still refer to them. The scratch memory goes last.
    gPortalSet.unloadRooms();
    gPortalSet.allocBreakerMemory(0);
    invalidateCollisionCache();
    killScratchMemory();
  }
  // Which breakers the damage reached: those that took the attack.
  static std::vector<int> hurtBy(const SDamageInfo& damage) {
    // A breaker remembers the id of its last attack, so this relies on each case using a damage
    // record with an id of its own. With a shared id, breakers hurt in an earlier case would be
    // reported again.
    std::vector<int> hurt;
    for (int b = 0; b < gPortalSet.getBreakerCount(); ++b)
      if (gPortalSet.getBreaker(b)->m_nLastAttackId == damage.attackId) hurt.push_back(b);
    return hurt;
  }
  SCollisionResult m_aoResults[8];
};

}  // namespace

TEST_F(WorldDamageBreakers, BreakersByTheirMasterSwitchAndTheQuerysResults) {
  const struct {
    const char* what;
    bool ray;
    int results;          // result slots of the query, kept best
    bool switchAOff;
    bool ignoreActors;
    bool actorsOnly;
    void* veto;
    int count;
    std::vector<int> hurt;
    int callbacks;
  } cases[] = {
      {"a sphere reaching both, keeping several results", false, 8, false, false, false, nullptr, 2, {0, 1}, 1},
      {"a ray with one result: the nearest breaker face", true, 1, false, false, false, nullptr, 1, {0}, 1},
      {"a ray keeping several results: every breaker crossed", true, 8, false, false, false, nullptr, 2, {0, 1}, 1},
      {"breaker A switched off", false, 8, true, false, false, nullptr, 1, {1}, 1},
      {"the ray behind A's wall switched off reaches B", true, 1, true, false, false, nullptr, 1, {1}, 1},
      {"every actor ignored still damages breakers", false, 8, false, true, false, nullptr, 2, {0, 1}, 1},
      {"actors only: no breaker", false, 8, false, false, true, nullptr, 0, {}, 0},
      {"the callback vetoes the room", false, 8, false, false, false, this, 0, {}, 1},
  };
  for (const auto& c : cases) {
    // Both switches are set for each case, because a breaker switched off in one case would
    // otherwise stay off in the next.
    gPortalSet.getBreaker(0)->setMasterEnableSwitch(!c.switchAOff);
    gPortalSet.getBreaker(1)->setMasterEnableSwitch(true);
    CCollisionInfo query;
    if (c.ray) {
      query.setupRay(CVector(1, 5, 5), CVector(9, 5, 5));
      query.m_bIsRay = false;
    } else {
      // Spans x from 2.5 to 5.5, so it meets the walls at 3 and 5 but not the one at 7.
      query.setupSphere(CVector(4, 5, 5), 1.5f);
    }
    if (c.results > 1) {
      // The query writes into the fixture's array, whose 8 slots match the largest count in the
      // table. Cases with one result keep the query's own default.
      query.setResultList(m_aoResults, 0, c.results);
      query.m_bKeepBest = true;
    }
    if (c.ignoreActors) query.ignoreAllActors();
    query.m_bActorsOnly = c.actorsOnly;
    damageRoomCallbacks = 0;
    SDamageInfo damage;
    damage.strength = 5.0f;
    // The count is of breakers, not rooms: two hurt breakers in the one room give 2, with a single
    // callback.
    EXPECT_EQ(gPortalSet.damageWorld(query, damage, damageCountRooms, c.veto), c.count) << c.what;
    EXPECT_EQ(hurtBy(damage), c.hurt) << c.what;
    EXPECT_EQ(damageRoomCallbacks, c.callbacks) << c.what << ": one callback for the room";
    EXPECT_FALSE(bvt_getDamageWorldFlag()) << c.what << ": damage mode ends with the room's test";
  }
  // A plain world query afterwards hits the plain wall as before.
  CCollisionInfo ray;
  // Starts behind both breaker walls, so the first wall ahead is the plain one at 7. Finding it
  // shows that ordinary queries do not keep the damage mode.
  ray.setupRay(CVector(6, 5, 5), CVector(9, 5, 5));
  ray.m_bIsRay = false;
  EXPECT_TRUE(gPortalSet.collisionDetection(ray));
  EXPECT_NEAR(ray.getResult()->m_vecPoint.x, 7.0f, 1e-4f);
}
