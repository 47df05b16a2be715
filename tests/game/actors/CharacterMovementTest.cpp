// A character's own collide and slide (the locked body): sliding along a wall, stepping
// down a 2.5-foot ledge in the same frame and refusing a 3.5-foot one, a sweep that starts
// touching a wall, falling and landing, the kill height, broken numbers taking the
// character out of the game; and the answers it gives other systems' queries.
#include "game/actors/Character.h"
#include "game/actors/CharacterMovement.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "game/flow/BodyRecord.h"
#include "tests/TestGameBase.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The expected results are worked out from these: the floor lies at 10, so the ledge tops are at
// 12.5 and 13.5, and a capsule of radius 1 stops at the wall with its centre just short of x = 39.
const float kMoveFloorY = 10.0f;
const float kMoveWallX = 40.0f;
const float kLowLedgeTop = kMoveFloorY + 2.5f;
const float kHighLedgeTop = kMoveFloorY + 3.5f;
const float kLedgeEdgeX = 20.0f;

// A character that stands in for the game's: it counts its deaths.
class CMovingTestCharacter : public CCharacter {
 public:
  CMovingTestCharacter() {
    m_fCapsuleRadius = 1.0f;
    m_fCapsuleHeight = 6.0f;
    setPhysicsMode(ePhysicsLocked);
  }
  // Counts instead of running the base class's death and sets no state itself, so a dead state
  // seen after a move was set by the code that called this.
  void dieNow() override { ++m_nDeaths; }
  int m_nDeaths = 0;
};

// A box's top and its four sides as quads.
void addMoveTestBlock(std::vector<SBvtTriDesc>& tris, float x0, float x1, float z0, float z1, float top) {
  const float y = kMoveFloorY;
  addAvoidanceLevelQuad(tris, CVector(x0, top, z0), CVector(x1, top, z0), CVector(x1, top, z1), CVector(x0, top, z1));
  addAvoidanceLevelQuad(tris, CVector(x1, y, z0), CVector(x1, top, z0), CVector(x1, top, z1), CVector(x1, y, z1));
  addAvoidanceLevelQuad(tris, CVector(x0, y, z0), CVector(x0, top, z0), CVector(x0, top, z1), CVector(x0, y, z1));
  addAvoidanceLevelQuad(tris, CVector(x0, y, z0), CVector(x1, y, z0), CVector(x1, top, z0), CVector(x0, top, z0));
  addAvoidanceLevelQuad(tris, CVector(x0, y, z1), CVector(x1, y, z1), CVector(x1, top, z1), CVector(x0, top, z1));
}

// Each test gets its own game and a small level. It places a character, gives move() one frame's
// displacement and checks where the character ends up. Scratch memory is set up first and released
// last, around both the game and the level.
class CharacterMovement : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    // Read before the test game is made and put back after it is destroyed, so gGameBase does not
    // point at a dead game after the test.
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_poGame->m_fDt = 1.0f / 30.0f;
    std::vector<SBvtTriDesc> tris;
    // The floor, a wall across it at x = 40 and two ledges by the wall's other side.
    addAvoidanceLevelQuad(tris, CVector(0, kMoveFloorY, 0), CVector(80, kMoveFloorY, 0), CVector(80, kMoveFloorY, 80),
                          CVector(0, kMoveFloorY, 80));
    addAvoidanceLevelQuad(tris, CVector(kMoveWallX, kMoveFloorY, 0), CVector(kMoveWallX, 30, 0),
                          CVector(kMoveWallX, 30, 80), CVector(kMoveWallX, kMoveFloorY, 80));
    // Both ledges end at x = 20, short of the wall. The low one covers z 2 to 20 and the high one
    // z 40 to 60, so the z of a starting point picks the ledge.
    addMoveTestBlock(tris, 2.0f, kLedgeEdgeX, 2.0f, 20.0f, kLowLedgeTop);
    addMoveTestBlock(tris, 2.0f, kLedgeEdgeX, 40.0f, 60.0f, kHighLedgeTop);
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    unloadAvoidanceLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    killScratchMemory();
  }
  void place(CCharacter& c, const CVector& position) {
    c.setPos(&position, nullptr);
    // Without this, a floor height found at the old place could be answered for the new one.
    c.invalidateFloorHeight();
  }
  // One frame of the locked road with this world displacement and no gravity.
  void move(CCharacter& c, const CVector& disp) {
    c.invalidateFloorHeight();
    // This is the distance for the whole frame, not a speed: 12 means twelve feet in a thirtieth
    // of a second. The cancelled movement is cleared next so that nothing carries over from an
    // earlier frame.
    c.m_vecWorldDisp = disp;
    c.m_modelInstance.m_canceledMovement = kZeroVector;
    c.handleCollisionDetection(m_poGame->m_fDt, false);
  }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
};

TEST_F(CharacterMovement, StandingStillStaysOnTheFloor) {
  CMovingTestCharacter c;
  place(c, CVector(60, kMoveFloorY, 60));
  move(c, kZeroVector);
  EXPECT_FLOAT_EQ(c.getWorldPosition().y, kMoveFloorY);
  EXPECT_EQ(c.m_vecVelocity, kZeroVector);
  EXPECT_FLOAT_EQ(c.getFloorHeight(), kMoveFloorY);
}

TEST_F(CharacterMovement, SlidesAlongAWall) {
  CMovingTestCharacter c;
  place(c, CVector(30, kMoveFloorY, 30));
  // Unhindered, this would end at x = 42, z = 36, beyond the wall at 40. The centre reaches the
  // stopping place near x = 39 after three quarters of the move; z can still go on, but to no more
  // than 36.
  move(c, CVector(12, 0, 6));
  const CVector p = c.getWorldPosition();
  // Stopped by the wall short of it (the radius and a hundredth), the rest slid along it.
  EXPECT_LE(p.x, kMoveWallX - 1.0f);
  EXPECT_GT(p.x, kMoveWallX - 1.1f);
  EXPECT_GT(p.z, 33.0f) << "the slide carries the move along the wall";
  EXPECT_LE(p.z, 36.0f + 0.001f);
  EXPECT_NEAR(p.y, kMoveFloorY, 0.01f);
}

TEST_F(CharacterMovement, StartingWhileTouchingPushesOutAndDoesNotAdvance) {
  CMovingTestCharacter c;
  // The capsule's side is exactly at the wall: 39 plus the radius of 1. The move asks for one more
  // foot, and the result may lie only between 38.98 and 39.
  place(c, CVector(kMoveWallX - 1.0f, kMoveFloorY, 30));
  move(c, CVector(1, 0, 0));
  EXPECT_LE(c.getWorldPosition().x, kMoveWallX - 1.0f) << "never into the wall";
  EXPECT_GT(c.getWorldPosition().x, kMoveWallX - 1.02f);
}

TEST_F(CharacterMovement, StepsDownLowLedgesAndRefusesHighOnes) {
  struct SCase {
    const char* szName;
    float fTop;
    float fZ;
    float fEndY;
  } cases[] = {
      {"2.5 feet: down in the same frame", kLowLedgeTop, 10.0f, kMoveFloorY},
      {"3.5 feet: left in the air", kHighLedgeTop, 50.0f, kHighLedgeTop},
  };
  for (const SCase& k : cases) {
    SCOPED_TRACE(k.szName);
    CMovingTestCharacter c;
    // Starts two feet inside the edge and ends at x = 22, two feet past it, so the capsule is
    // wholly off the ledge. move() adds no gravity, so a character that does not step down stays
    // at 13.5.
    place(c, CVector(kLedgeEdgeX - 2.0f, k.fTop, k.fZ));
    ASSERT_NEAR(c.getFloorHeight(), k.fTop, 0.01f);
    move(c, CVector(4, 0, 0));
    EXPECT_NEAR(c.getWorldPosition().x, kLedgeEdgeX + 2.0f, 0.01f);
    EXPECT_NEAR(c.getWorldPosition().y, k.fEndY, 0.011f);
    // Stepping down is not falling: 2.5 feet in a thirtieth of a second would read as 75 feet per
    // second if it were taken as velocity.
    EXPECT_EQ(c.m_vecVelocity, kZeroVector);
  }
}

TEST_F(CharacterMovement, FallsUnderGravityAndLands) {
  CMovingTestCharacter c;
  place(c, CVector(60, kMoveFloorY + 10.0f, 60));
  float lowestSpeed = 0.0f;
  int frames = 0;
  // Falling 10 feet takes sqrt(2 * 10 / 32), about 0.79 seconds or 24 frames, and ends near 25
  // feet per second. The limit of 90 ends the loop for a character that never lands.
  for (; frames < 90; ++frames) {
    // move() overwrites m_vecWorldDisp with zero afterwards, so the fall has to come from what
    // addGravity() changes elsewhere.
    c.addGravity(m_poGame->m_fDt, 1.0f);
    move(c, kZeroVector);
    lowestSpeed = std::min(lowestSpeed, c.m_vecVelocity.y);
    if (c.getWorldPosition().y <= kMoveFloorY + 0.011f) break;
  }
  EXPECT_LT(frames, 40) << "ten feet take about 0.8 seconds at 32 feet per second squared";
  EXPECT_LT(lowestSpeed, -15.0f) << "the velocity is measured from the fall";
  EXPECT_NEAR(c.getWorldPosition().y, kMoveFloorY + 0.01f, 0.001f) << "lands on the floor, not through it";
  move(c, kZeroVector);
  EXPECT_EQ(c.m_vecVelocity, kZeroVector) << "standing again";
  EXPECT_NEAR(c.getWorldPosition().y, kMoveFloorY + 0.01f, 0.001f);
  // Standing still with gravity, frame after frame, neither sinks nor falls.
  for (int i = 0; i < 10; ++i) {
    c.addGravity(m_poGame->m_fDt, 1.0f);
    move(c, kZeroVector);
  }
  EXPECT_EQ(c.m_vecVelocity, kZeroVector);
  EXPECT_NEAR(c.getWorldPosition().y, kMoveFloorY + 0.01f, 0.001f);
}

TEST_F(CharacterMovement, KillHeightKillsOnceThenDisables) {
  m_poGame->m_fKillHeight = 0.0f;
  CMovingTestCharacter c;
  m_poGame->addActorToList(&c);
  m_poGame->enableActor(&c, true);
  // Five feet below the kill height is enough to die but not to be disabled; that takes 200 feet,
  // which the later -201 passes.
  place(c, CVector(60, -5.0f, 60));
  move(c, kZeroVector);
  EXPECT_EQ(c.m_nDeadState, int{CCharacter::kDeadStateDead});
  EXPECT_EQ(c.m_nDeaths, 1);
  move(c, kZeroVector);
  EXPECT_EQ(c.m_nDeaths, 1) << "once";
  EXPECT_FALSE(c.isDisabled());
  place(c, CVector(60, -201.0f, 60));
  move(c, kZeroVector);
  EXPECT_TRUE(c.isDisabled()) << "200 feet below the kill height";
  // The character is a local and the game outlives it, so it leaves the actor list before it is
  // destroyed.
  c.detachFromList();
}

TEST_F(CharacterMovement, BrokenNumbersTakeTheCharacterOutInsteadOfStopping) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CMovingTestCharacter c;
  m_poGame->addActorToList(&c);
  m_poGame->enableActor(&c, true);
  place(c, CVector(60, kMoveFloorY, 60));
  CVector disp(nan, 0.0f, 1.0f);
  // One NaN among the three components is enough. The call goes straight to the sweep code,
  // without move() or handleCollisionDetection().
  c.collisionDetection(disp);
  EXPECT_EQ(c.m_nDeadState, int{CCharacter::kDeadStateDead});
  EXPECT_EQ(c.m_nDeaths, 1);
  EXPECT_TRUE(c.isDisabled());
  EXPECT_EQ(c.getWorldPosition(), CVector(60, kMoveFloorY, 60)) << "not moved";
  c.detachFromList();
}

TEST_F(CharacterMovement, EachSlideSweepsAtMostThreeTimesAndOnceMore) {
  CMovingTestCharacter c;
  place(c, CVector(kMoveWallX - 1.5f, kMoveFloorY, 30));
  const unsigned long before = gnCharacterSweepCount;
  // The capsule's side is half a foot from the wall, so a three-foot move must hit it. The sweep
  // count is a running global, so only the difference over this call matters.
  c.bumpAround(CVector(3, 0, 0.001f), 3);
  EXPECT_LE(gnCharacterSweepCount - before, 3u);
  EXPECT_LE(c.getWorldPosition().x, kMoveWallX - 1.0f);
}

// Characters overlapping one that takes its character collision back pass through it
// until they have separated; it lists at most eight.
TEST_F(CharacterMovement, OverlappingCharactersPassUntilTheySeparate) {
  const int count = 10;
  std::vector<std::unique_ptr<CMovingTestCharacter>> crowd;
  // The centres run from x = 60 to 60.9 and each radius is 1, so all nine others overlap the
  // first. With room for eight, the last one made is left over.
  for (int i = 0; i < count; ++i) {
    crowd.emplace_back(new CMovingTestCharacter);
    place(*crowd.back(), CVector(60.0f + 0.1f * i, kMoveFloorY, 60));
    m_poGame->addActorToList(crowd.back().get());
    m_poGame->enableActor(crowd.back().get(), true);
  }
  m_poGame->buildActiveSetActorList();
  m_poGame->buildCharacterList();
  ASSERT_EQ(m_poGame->getCharacterCount(), count);
  CMovingTestCharacter& me = *crowd[0];
  CMovingTestCharacter& other = *crowd[1];
  EXPECT_TRUE(me.shouldCollideWithCharacter(&other));
  me.disableCharacterCollision(true);
  EXPECT_FALSE(me.shouldCollideWithCharacter(&other));
  EXPECT_FALSE(other.shouldCollideWithCharacter(&me)) << "either way";
  // Taking the collision back lists whoever overlaps at this moment. Listed characters go on
  // passing through, while the unlisted ninth collides at once.
  me.disableCharacterCollision(false);
  EXPECT_EQ(me.m_nOverlapCount, int{CCharacter::kMaxOverlapping}) << "the ninth is not listed";
  EXPECT_FALSE(me.shouldCollideWithCharacter(&other)) << "still overlapping";
  EXPECT_TRUE(me.shouldCollideWithCharacter(crowd[count - 1].get())) << "not listed";
  place(other, CVector(20, kMoveFloorY, 70));
  // This update drops characters that have moved clear: the other one is now about 41 feet away,
  // so the count goes from 8 to 7.
  me.processAutonomy(m_poGame->m_fDt);
  EXPECT_EQ(me.m_nOverlapCount, int{CCharacter::kMaxOverlapping} - 1);
  EXPECT_TRUE(me.shouldCollideWithCharacter(&other)) << "separated";
  // The crowd is destroyed at the end of this body, before the game is, so the actors are removed
  // and both lists rebuilt to hold no pointer to them.
  for (auto& c : crowd) m_poGame->removeActorFromList(c.get());
  m_poGame->buildActiveSetActorList();
  m_poGame->buildCharacterList();
}

// The record of bodies inside each other weighs only pairs whose collision holds between
// them: both alive and in the game, neither with its character collision off.
TEST_F(CharacterMovement, BodiesAreWeighedOnlyWhereTheirCollisionHolds) {
  struct SCase {
    const char* szCase;
    bool bOff, bDead, bDisabled, bSame;
    bool bHolds;
  };
  const SCase cases[] = {
      {"both colliding", false, false, false, false, true},
      {"collision off", true, false, false, false, false},
      {"one dead", false, true, false, false, false},
      {"one out of the game", false, false, true, false, false},
      {"one with itself", false, false, false, true, false},
  };
  for (const SCase& k : cases) {
    CMovingTestCharacter a, b;
    place(a, CVector(60, kMoveFloorY, 60));
    // One foot apart with radii of 1, so the two bodies overlap in each case and only their state
    // decides.
    place(b, CVector(61, kMoveFloorY, 60));
    for (CCharacter* c : {&a, &b}) {
      m_poGame->addActorToList(c);
      m_poGame->enableActor(c, true);
    }
    if (k.bOff) b.disableCharacterCollision(true);
    if (k.bDead) b.m_nDeadState = CCharacter::kDeadStateDead;
    if (k.bDisabled) m_poGame->enableActor(&b, false);
    CCharacter& other = k.bSame ? static_cast<CCharacter&>(a) : static_cast<CCharacter&>(b);
    EXPECT_EQ(CBodyRecord::bCollisionHolds(a, other), k.bHolds) << k.szCase;
    EXPECT_EQ(CBodyRecord::bCollisionHolds(other, a), k.bHolds) << k.szCase << ", either way";
    for (CCharacter* c : {&a, &b}) m_poGame->removeActorFromList(c);
  }
}

TEST_F(CharacterMovement, QueriesHitByPurposeAndDeadState) {
  // Purposes 0, 8 and 11 hit only the living; 2, 5 and 7 hit the dead as well; 1, 4, 10 and 12 hit
  // neither.
  struct SCase {
    int nPurpose;
    bool bAlive;
    bool bDead;
  } cases[] = {{0, true, false}, {1, false, false}, {2, true, true},  {4, false, false}, {5, true, true},
               {7, true, true},  {8, true, false},  {10, false, false}, {11, true, false}, {12, false, false}};
  for (const SCase& k : cases) {
    for (int dead = 0; dead < 2; ++dead) {
      SCOPED_TRACE(::testing::Message() << "purpose " << k.nPurpose << (dead ? " dead" : " alive"));
      CMovingTestCharacter c;
      place(c, CVector(60, kMoveFloorY, 60));
      c.m_nDeadState = dead ? CCharacter::kDeadStateDead : 0;
      CCollisionInfo query;
      // The ray passes through the capsule's axis at half its height of 6, so a miss can come only
      // from the purpose or the dead state.
      query.setupRay(CVector(60, kMoveFloorY + 3.0f, 50), CVector(60, kMoveFloorY + 3.0f, 70));
      query.m_nPurpose = k.nPurpose;
      EXPECT_EQ(c.collideWithMe(query), dead ? k.bDead : k.bAlive);
      EXPECT_EQ(query.m_context.m_nSurface, 0) << "the ground type is given back";
    }
  }
}

}  // namespace
