// The obstacle avoidance manager over actors filed in the level's set: when it answers at
// once, when it steers, its cache of answers per character, and a character walked around
// an obstacle frame by frame.
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "game/actors/Actor.h"
#include "tests/world/AvoidanceLevelFixture.h"
#include "world/ObsAvoidQuery.h"
#include "world/ObstacleAvoidance.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Puts small box actors in the way of a character and asks the one global avoidance manager which
// point to walk to. Actors are made through the fixture, which owns them, and obstacles are filed
// in gPortalSet, where solve() finds them. A query goes in by reference and comes back with result
// flags and the blocking actor filled in. Because the desired point of a fresh query equals the
// goal, getting the goal back means no detour, and any other point means steering. The manager and
// its cache outlive each test, so reset() has to run before a scenario that must not see earlier
// answers.
class CAvoidanceActor : public CActor {
 public:
  // The asker is ignored, so a test turns an actor into a non-obstacle for everyone by clearing
  // the flag.
  bool isAIObstacle(CActor* asker) override { return m_bObstacle; }
  bool m_bObstacle = true;
};

// The character looks straight along +z with its goal 20 feet off. The obstacle at 7 feet sits on
// that line and inside the grid, which reaches 8 feet ahead.
const CVector kAvoidCharacterStart(0.0f, 0.0f, 0.0f);
const CVector kAvoidCharacterGoal(0.0f, 0.0f, 20.0f);
const CVector kAvoidObstacleAhead(0.0f, 0.0f, 7.0f);
// Tests move an obstacle here to clear the way while keeping the actor alive and its pointer
// valid.
const CVector kAvoidFarAway(500.0f, 0.0f, 500.0f);

class ObstacleAvoidance : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gScratchMemory) initScratchMemory();  // the grid's world queries live there
    ASSERT_EQ(gObstacleAvoidance, &gTheOnlyObstacleAvoidance);
    // The cache is shared by the whole process, so answers left by an earlier test are dropped
    // before the first character is made.
    gObstacleAvoidance->reset();
    m_poOwner = character(kAvoidCharacterStart);
  }
  // The order matters: the actors are destroyed while the level and its set are still there for
  // them to leave, and the level is unloaded last.
  void TearDown() override {
    gObstacleAvoidance->reset();
    m_actors.clear();  // each leaves the set as it goes
    unloadAvoidanceLevel();
  }
  // Makes an actor that is neither filed in the set nor flagged as colliding, so characters made
  // here do not get in each other's way. The vector owns it; the returned pointer survives growth
  // of the vector because the actor itself sits on the heap.
  CAvoidanceActor* character(const CVector& position) {
    m_actors.emplace_back(new CAvoidanceActor);
    CAvoidanceActor* actor = m_actors.back().get();
    actor->setPosEulerAngles(&position, &kZeroEulerAngles);
    return actor;
  }
  // An actor 2 feet across and 5 high (or 16 high, centred on its position), filed in the set.
  CAvoidanceActor* obstacle(const CVector& position, bool tall = false) {
    // Builds on character(), so the newest obstacle is the last element of m_actors and pop_back()
    // destroys it. Position, box and collide flag are all set before the actor is filed.
    CAvoidanceActor* actor = character(position);
    actor->setBoundingBox(tall ? CBoundingBox3D(CVector(-1, -8, -1), CVector(1, 8, 1))
                               : CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 5, 1)));
    actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    gPortalSet.putActorIntoBsp(actor);
    return actor;
  }
  // Changes the position alone; box, flags and ownership stay as they were.
  static void move(CActor* actor, const CVector& position) { actor->setPosEulerAngles(&position, &kZeroEulerAngles); }
  // The query of a character at the start seeking the goal, steering straight to it.
  CObsAvoidQuery ask(CActor* owner, const CVector& start = kAvoidCharacterStart, const CVector& goal = kAvoidCharacterGoal) {
    CObsAvoidQuery query;
    query.m_poOwner = owner;
    query.m_vecStart = start;
    query.m_vecGoal = goal;
    // With the desired point on the goal, a solve() that finds the way free returns exactly the
    // goal, which is what the tests compare against.
    query.m_vecDesiredPoint = goal;
    query.m_nFlags = CObsAvoidQuery::kFlagSeekGoal;
    return query;
  }
  static int cached() { return CObstacleAvoidance::getCachedAnswerCount(); }

  // Creation order counts here: the character from SetUp is first, and tests use back() and
  // pop_back() to reach the actor made last.
  std::vector<std::unique_ptr<CAvoidanceActor>> m_actors;
  // Borrowed from m_actors, and therefore dangling once that vector is cleared.
  CAvoidanceActor* m_poOwner = nullptr;
};

TEST_F(ObstacleAvoidance, NothingInTheWayGivesTheDesiredPoint) {
  // Start, goal and desired point coincide, so there is no direction to steer in.
  CObsAvoidQuery query = ask(m_poOwner, kAvoidCharacterStart, kAvoidCharacterStart);
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterStart) << "a desired point at the start";

  query = ask(m_poOwner);
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterGoal) << "no actor around";
  // One actor is 5 feet behind the character, and the other spans 4 to 6 feet to its side, clear
  // of the straight line.
  obstacle(CVector(0, 0, -5));
  obstacle(CVector(5, 0, 3));
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterGoal) << "actors around, none ahead";
  // Filed and flagged like an obstacle, at the very start of the path, the character would block
  // itself if solve() did not leave out the asker.
  gPortalSet.putActorIntoBsp(m_poOwner);
  m_poOwner->setActorFlags(m_poOwner->getActorFlags() | CActorBase::kFlagCollides);
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterGoal) << "the character is not its own obstacle";
  // This one stands right on the path and collides, so its answer to isAIObstacle() is the sole
  // reason it is passed over.
  obstacle(kAvoidObstacleAhead)->m_bObstacle = false;
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterGoal) << "an actor that is no obstacle";
  // The same query object went through several solves, so this also shows that unobstructed
  // answers leave no flags or blocker behind and take no cache entry.
  EXPECT_EQ(query.m_nFlags, CObsAvoidQuery::kFlagSeekGoal);
  EXPECT_EQ(query.m_poBlocker, nullptr);
  EXPECT_EQ(cached(), 0);
}

TEST_F(ObstacleAvoidance, AnObstacleAheadIsSteeredAroundAndTheAnswerCached) {
  CAvoidanceActor* blocker = obstacle(kAvoidObstacleAhead);
  CObsAvoidQuery query = ask(m_poOwner);
  const CVector point = gObstacleAvoidance->solve(query);
  // The obstacle reaches 1 foot to each side and is grown by 1.25, which blocks 2.25 feet. A point
  // 2.5 feet or more across is therefore outside the grown footprint, on whichever side.
  EXPECT_GE(std::fabs(point.x), 2.5f) << "beside the obstacle: " << point.x << " " << point.z;
  EXPECT_EQ(query.m_poBlocker, blocker);
  EXPECT_EQ(query.getPFResult(), CObsAvoidQuery::kFlagSeekGoal);
  EXPECT_EQ(query.m_nFlags & CObsAvoidQuery::kResultFailed, 0);
  EXPECT_EQ(cached(), 1);
  // The grid, 8 feet ahead, holds the obstacle's footprint grown by 1.25 feet: columns
  // -2.25 to 2.25 across, with the voxels within its inner circle.
  const CVoxelGrid& grid = CObstacleAvoidance::collInstances;
  // A cost of 1 marks a blocked voxel and 0 a free one. The samples are the centre, a spot near a
  // corner of the grown footprint, and two spots 3.5 feet away, past its 2.25.
  EXPECT_EQ(grid.getZCostOfVoxel(grid.getVoxelForPoint(kAvoidObstacleAhead)), 1.0f);
  EXPECT_EQ(grid.getZCostOfVoxel(grid.getVoxelForPoint(kAvoidObstacleAhead + CVector(-1.7f, 0, 1.7f))), 1.0f);
  EXPECT_EQ(grid.getZCostOfVoxel(grid.getVoxelForPoint(kAvoidObstacleAhead + CVector(3.5f, 0, 0))), 0.0f);
  EXPECT_EQ(grid.getZCostOfVoxel(grid.getVoxelForPoint(kAvoidObstacleAhead + CVector(0, 0, -3.5f))), 0.0f);
  // A good answer lives as long as the way to it takes at 20 feet a second.
  EXPECT_NEAR(CObstacleAvoidance::collCache.getFirst()->value.fTimeToLive,
              limit((point - kAvoidCharacterStart).length() / 20.0f, 0.1f, 1.0f), 1e-6f);
}

TEST_F(ObstacleAvoidance, CachedAnswersUntilTheGoalMovesOrThePointIsReached) {
  struct {
    // The offsets pin the tolerance per axis. A move of 0.4 on both x and z is about 0.57 long yet
    // still accepted, so the limit just under 0.5 applies to each axis and not to the length.
    // Exactly 0.5 across, or exactly 2 in height, already misses.
    CVector goalMove;
    bool reachThePoint;
    bool cachedAnswer;
  } const cases[] = {
      {CVector(0, 0, 0), false, true},     {CVector(0.4f, 0, -0.4f), false, true}, {CVector(0, 1.9f, 0), false, true},
      {CVector(0.6f, 0, 0), false, false}, {CVector(0, 0, 0.5f), false, false},   {CVector(0, -2.0f, 0), false, false},
      {CVector(0, 0, 0), true, false},
  };
  CAvoidanceActor* blocker = obstacle(kAvoidObstacleAhead);
  for (const auto& c : cases) {
    // Each case starts from an empty cache and a blocked path, since the previous round left an
    // answer behind and the obstacle far away.
    gObstacleAvoidance->reset();
    move(blocker, kAvoidObstacleAhead);
    CObsAvoidQuery query = ask(m_poOwner);
    const CVector point = gObstacleAvoidance->solve(query);
    // A detour equal to the goal would make a cached answer and a fresh one look the same in the
    // cases with an unmoved goal.
    ASSERT_NE(point, kAvoidCharacterGoal);
    // With the obstacle gone, only the cache can still give the detour.
    move(blocker, kAvoidFarAway);
    query = ask(m_poOwner, c.reachThePoint ? point : kAvoidCharacterStart, kAvoidCharacterGoal + c.goalMove);
    const CVector again = gObstacleAvoidance->solve(query);
    // A fresh solve finds the way free and gives the moved goal, while a cached one still gives
    // the old detour, even though the goal has shifted a little.
    EXPECT_EQ(again, c.cachedAnswer ? point : query.m_vecDesiredPoint) << c.goalMove.x << " " << c.goalMove.y;
    // The blocker is kept with the answer: it is reported again although the actor no longer
    // stands in the way.
    EXPECT_EQ(query.m_poBlocker, c.cachedAnswer ? blocker : nullptr);
  }

  // Ageing: the answer lives at most a second.
  gObstacleAvoidance->reset();
  move(blocker, kAvoidObstacleAhead);
  CObsAvoidQuery query = ask(m_poOwner);
  gObstacleAvoidance->solve(query);
  // The life is read before ageing begins. Halving a float and subtracting it twice leaves exactly
  // zero, so the second step tests the boundary itself.
  const float timeToLive = CObstacleAvoidance::collCache.getFirst()->value.fTimeToLive;
  gObstacleAvoidance->process(timeToLive * 0.5f);
  EXPECT_EQ(cached(), 1);
  gObstacleAvoidance->process(timeToLive * 0.5f);
  EXPECT_EQ(cached(), 0) << "gone at zero";
}

TEST_F(ObstacleAvoidance, AFailedAnswerIsHeldWithItsFlagsForARandomWhile) {
  CAvoidanceActor* blocker = obstacle(kAvoidObstacleAhead);
  CObsAvoidQuery query = ask(m_poOwner);
  query.m_nFlags = 0;  // not seeking the goal: the grid has no target
  // The life of a failed answer is drawn from this global generator, so a fixed seed makes it
  // predictable.
  gRandomNumber = 12345;
  // One generator step, worked by hand: the unsigned product wraps, the low 31 bits are
  // 1406932606, and dividing by 2^31 gives about 0.655. The life is then 0.1 + 0.9 * 0.655, about
  // 0.69 seconds.
  const float expectedLife = 0.1f + 0.9f * (static_cast<float>((12345u * 1103515245u + 12345u) & 0x7FFFFFFFu) *
                                            (1.0f / 2147483648.0f));
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterStart) << "failed: the point is the start";
  // The cast is needed because the top bit is set, which a signed comparison would treat as
  // negative.
  EXPECT_EQ(static_cast<uint32_t>(query.m_nFlags), 0xA0000000u);
  EXPECT_FLOAT_EQ(CObstacleAvoidance::collCache.getFirst()->value.fTimeToLive, expectedLife);

  // Wherever the character goes, the failed answer comes back with its flags until it expires.
  move(blocker, kAvoidFarAway);
  // Both a new start and a clear path would change a fresh answer. Getting the old start back
  // shows that a failed answer is not tested against the character's position.
  query = ask(m_poOwner, CVector(3, 0, 2));
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterStart);
  // The stored result flags are added to the ones the new query came with, so its own seek flag
  // survives.
  EXPECT_EQ(static_cast<uint32_t>(query.m_nFlags), 0xA0000000u | CObsAvoidQuery::kFlagSeekGoal);
  EXPECT_EQ(query.m_poBlocker, blocker);
  gObstacleAvoidance->process(expectedLife);
  query = ask(m_poOwner, CVector(3, 0, 2));
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterGoal);
}

TEST_F(ObstacleAvoidance, AThirtyThirdCharacterIsAnsweredButNotRemembered) {
  CAvoidanceActor* blocker = obstacle(kAvoidObstacleAhead);
  std::vector<CAvoidanceActor*> owners;
  // These 33 characters stand on one spot but are not filed, so the obstacle is the one thing each
  // has to avoid.
  for (int i = 0; i < 33; ++i) owners.push_back(character(kAvoidCharacterStart));
  std::vector<CVector> points;
  for (CAvoidanceActor* owner : owners) {
    CObsAvoidQuery query = ask(owner);
    points.push_back(gObstacleAvoidance->solve(query));
    EXPECT_NE(points.back(), kAvoidCharacterGoal);
  }
  // The cache stops at 32 entries; a full cache keeps what it has and does not evict the oldest
  // for a newcomer.
  EXPECT_EQ(cached(), 32);
  move(blocker, kAvoidFarAway);
  // With the obstacle gone, a remembered detour and a newly solved answer differ, which tells the
  // first character from the last.
  CObsAvoidQuery first = ask(owners.front());
  EXPECT_EQ(gObstacleAvoidance->solve(first), points.front()) << "remembered";
  CObsAvoidQuery last = ask(owners.back());
  EXPECT_EQ(gObstacleAvoidance->solve(last), kAvoidCharacterGoal) << "worked out anew";
  EXPECT_EQ(cached(), 32);
}

TEST_F(ObstacleAvoidance, ActorsMoreThanSixFeetAboveOrBelowAreNoObstacles) {
  struct {
    float height;
    bool considered;
  } const cases[] = {{6.5f, false}, {-6.5f, false}, {5.5f, true}, {-5.5f, true}, {0.0f, true}};
  for (const auto& c : cases) {
    gObstacleAvoidance->reset();
    // The tall box reaches 8 feet up and down, so at a height of 6.5 it spans -1.5 to 14.5 and
    // still overlaps the character's level. It is left out because of its position's height, not
    // for want of contact.
    CAvoidanceActor* tall = obstacle(kAvoidObstacleAhead + CVector(0, c.height, 0), true);
    CObsAvoidQuery query = ask(m_poOwner);
    const CVector point = gObstacleAvoidance->solve(query);
    EXPECT_EQ(point != kAvoidCharacterGoal, c.considered) << c.height;
    EXPECT_EQ(query.m_poBlocker == tall, c.considered) << c.height;
    // Destroys this round's obstacle so that the next height is tested alone; the character, being
    // first in the vector, stays.
    m_actors.pop_back();
  }
}

TEST_F(ObstacleAvoidance, AnswersOfDestroyedActorsAreNeverUsed) {
  // The actor in the way is destroyed: its detour is not handed out again.
  CAvoidanceActor* blocker = obstacle(kAvoidObstacleAhead);
  CObsAvoidQuery query = ask(m_poOwner);
  const CVector detour = gObstacleAvoidance->solve(query);
  ASSERT_NE(detour, kAvoidCharacterGoal);
  // Destroys the obstacle, which was made last. From here the local pointer must not be followed.
  m_actors.pop_back();
  (void)blocker;
  query = ask(m_poOwner);
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterGoal);
  EXPECT_EQ(query.m_poBlocker, nullptr);

  // The character is destroyed: a character made after it (perhaps at its address) does
  // not get its answer, and ageing drops the answer at once.
  gObstacleAvoidance->reset();
  blocker = obstacle(kAvoidObstacleAhead);
  // Made after the obstacle, so that the pop_back() below destroys this character and leaves the
  // obstacle standing.
  CAvoidanceActor* doomed = character(kAvoidCharacterStart);
  query = ask(doomed);
  ASSERT_NE(gObstacleAvoidance->solve(query), kAvoidCharacterGoal);
  m_actors.pop_back();
  CAvoidanceActor* successor = character(kAvoidCharacterStart);
  // With the way clear, the successor gets the goal unless it is wrongly handed the detour of the
  // destroyed character.
  move(blocker, kAvoidFarAway);
  query = ask(successor);
  EXPECT_EQ(gObstacleAvoidance->solve(query), kAvoidCharacterGoal);
  // No time passes, so the entry cannot have run out; it goes because its character no longer
  // exists.
  gObstacleAvoidance->process(0.0f);
  EXPECT_EQ(cached(), 0);

  // A query without a character is answered and never cached.
  move(blocker, kAvoidObstacleAhead);
  query = ask(nullptr);
  // The obstacle still has to be steered around, which shows that the missing character affects
  // the caching and not the solving.
  EXPECT_NE(gObstacleAvoidance->solve(query), kAvoidCharacterGoal);
  EXPECT_EQ(cached(), 0);
}

TEST_F(ObstacleAvoidance, AWallFoundByTheSweepsTurnsTheDetour) {
  const CVector start(40, 10, 30), goal(40, 10, 50);
  move(m_poOwner, start);
  obstacle(CVector(40, 10, 37));
  CObsAvoidQuery query = ask(m_poOwner, start, goal);
  const CVector open = gObstacleAvoidance->solve(query);
  // Left is towards smaller x. The obstacle covers 39 to 41, or 37.75 to 42.25 once grown, so a
  // point under 38 passes on that side.
  EXPECT_LT(open.x, 38.0f) << "without walls the detour goes left";

  // A wall from the left up to half a foot short of the obstacle: the left way is shut.
  std::vector<SBvtTriDesc> wall;
  addAvoidanceLevelQuad(wall, CVector(30, 10, 37), CVector(38.5f, 10, 37), CVector(38.5f, 16, 37),
                        CVector(30, 16, 37));
  DynamicString error;
  ASSERT_TRUE(loadAvoidanceLevel(wall, error)) << static_cast<const char*>(error);
  // Loading the level comes between the two solves, and the obstacle, last in the vector, is filed
  // again afterwards.
  gPortalSet.putActorIntoBsp(m_actors.back().get());
  // Start and goal are unchanged, so without this the cached left-hand detour would be returned
  // and the wall never looked at.
  gObstacleAvoidance->reset();
  query = ask(m_poOwner, start, goal);
  const CVector turned = gObstacleAvoidance->solve(query);
  EXPECT_EQ(query.m_nFlags & CObsAvoidQuery::kResultFailed, 0);
  EXPECT_GT(turned.x, 42.0f) << turned.x << " " << turned.z;
  const CVoxelGrid& grid = CObstacleAvoidance::collInstances;
  // At x = 35 the sample is well outside the obstacle's grown footprint, which starts at 37.75, so
  // the mark can come from the wall alone.
  EXPECT_EQ(grid.getZCostOfVoxel(grid.getVoxelForPoint(CVector(35, 10, 37))), 1.0f) << "the wall is marked";
  m_actors.clear();
}

TEST_F(ObstacleAvoidance, ACharacterWalksAroundAnObstacleToItsGoal) {
  obstacle(kAvoidObstacleAhead);
  CObsAvoidQuery query = ask(m_poOwner);
  CVector position = kAvoidCharacterStart;
  float nearest = 1e9f;
  int frame = 0;
  // 300 frames of at most 0.25 feet allow 75 feet of walking for a straight distance of 20, so a
  // character that gets stuck ends the loop and fails the distance check below.
  for (; frame < 300 && (position - kAvoidCharacterGoal).length() > 1.0f; ++frame) {
    // Each frame asks for the goal afresh, so the steering of one frame does not become the wish
    // of the next.
    query.m_vecDesiredPoint = kAvoidCharacterGoal;
    const CVector steer = gObstacleAvoidance->solve(query);
    ASSERT_EQ(query.m_nFlags & CObsAvoidQuery::kResultFailed, 0) << "frame " << frame;
    CVector step = steer - position;
    step.y = 0.0f;
    // Long steps are cut to 0.25 feet, or 7.5 feet a second at 30 frames. Shorter ones are taken
    // whole so the character does not overshoot the point.
    if (step.length() > 0.25f) step.setLength(0.25f);
    position += step;
    move(m_poOwner, position);
    // The actor and the query must agree on the position before the next solve; the cache is then
    // aged by one frame.
    query.setStart(position, 0.25f, 1.0f);
    gObstacleAvoidance->process(1.0f / 30.0f);
    // The distance from the character to the obstacle's box, across.
    const float dx = max(std::fabs(position.x - kAvoidObstacleAhead.x) - 1.0f, 0.0f);
    const float dz = max(std::fabs(position.z - kAvoidObstacleAhead.z) - 1.0f, 0.0f);
    // Inside the box's span an axis counts as zero. At x = 2.5, z = 7 the parts are 1.5 and 0, a
    // clearance of 1.5 feet.
    nearest = min(nearest, std::sqrt(dx * dx + dz * dz));
  }
  EXPECT_LE((position - kAvoidCharacterGoal).length(), 1.0f) << "after " << frame << " frames at " << position.x << " "
                                                        << position.z;
  EXPECT_GT(nearest, 1.0f) << "kept clear of the obstacle";
}

}  // namespace
