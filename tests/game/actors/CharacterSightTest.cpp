// A character's sight: the field of view, the line of sight past a wall or another
// character, the tolerance near the aim point, rooms that cannot see each other, points
// seen; its eyes, aim and focus points; and the turns scripts ask for, held to their speed.
#include "tests/game/actors/CharacterSightFixture.h"

#include "core/math/MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Turns degrees into radians, which sines, cosines and headings take.
const float kSightDegree = kPi / 180.0f;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class CharacterSight : public CCharacterSightFixture {};

// The observer stands at (20, 0, 10) facing +z; the wall is 20 feet to its right.
TEST_F(CharacterSight, FieldOfViewLineOfSightAndTolerance) {
  struct SCase {
    const char* szWhat;
    CVector vecTarget;
    float fFov;
    float fTolerance;
    bool bSeen;
  };
  // Despite the name this is where the observer's feet are put; without a head bone he sees from
  // 5.5 feet above it.
  const CVector eye(20, 0, 10);
  // A place at the given distance, 50 degrees from +z toward the wall. At 20 feet it is about
  // (35.3, 0, 22.9), still on the near side of the wall, so only the field of view decides.
  auto at50 = [&](float distance) {
    return eye + CVector(std::sin(50.0f * kSightDegree), 0, std::cos(50.0f * kSightDegree)) * distance;
  };
  // The field of view is counted to each side, so 50 degrees off fails at 45 and passes at 60,
  // while 360 sees all round. Tolerance forgives a block close to the target: 2 covers the 1.5
  // feet to the wall, 1 does not.
  const SCase cases[] = {
      {"straight ahead", CVector(20, 0, 30), 45.0f, 0.0f, true},
      {"50 degrees off with 45 each way", at50(20.0f), 45.0f, 0.0f, false},
      {"50 degrees off with 60 each way", at50(20.0f), 60.0f, 0.0f, true},
      {"50 degrees off, all round", at50(20.0f), 360.0f, 0.0f, true},
      {"behind, all round", CVector(20, 0, 1), 360.0f, 0.0f, true},
      {"behind with 90 each way", CVector(20, 0, 1), 90.0f, 0.0f, false},
      {"far behind the wall", CVector(70, 0, 10), 360.0f, 0.0f, false},
      {"far behind the wall, tolerance 2", CVector(70, 0, 10), 360.0f, 2.0f, false},
      // The box's near side is 1.5 feet past the wall.
      {"just behind the wall", CVector(42.5f, 0, 10), 360.0f, 0.0f, false},
      {"just behind the wall, tolerance 2", CVector(42.5f, 0, 10), 360.0f, 2.0f, true},
      {"just behind the wall, tolerance 1", CVector(42.5f, 0, 10), 360.0f, 1.0f, false},
      {"past the wall's end", CVector(70, 0, 60), 360.0f, 0.0f, true},
      {"standing in the observer", CVector(20, 0, 10.5f), 360.0f, 0.0f, true},
  };
  CCharacter* observer = make("Observer", eye);
  CCharacter* target = make("Target", CVector(20, 0, 30));
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    // One target serves all the cases and is filed in the level again after each move, because
    // sight also depends on the rooms an actor is filed in.
    moveTo(target, c.vecTarget);
    EXPECT_EQ(observer->canSeeActor(target, c.fFov, c.fTolerance), c.bSeen);
  }
  EXPECT_FALSE(observer->canSeeActor(nullptr, 360.0f, 0.0f));
}

TEST_F(CharacterSight, AnotherCharacterBlocksTheLineOfSight) {
  CCharacter* observer = make("Observer", CVector(20, 0, 10));
  CCharacter* target = make("Target", CVector(20, 0, 30));
  CCharacter* blocker = make("Blocker", CVector(20, 0, 20));
  EXPECT_FALSE(observer->canSeeActor(target, 360.0f, 0.0f));
  // Ten feet to the side clears the line, which shows that the blocker alone hid the target.
  moveTo(blocker, CVector(30, 0, 20));
  EXPECT_TRUE(observer->canSeeActor(target, 360.0f, 0.0f)) << "stepped aside";
}

TEST_F(CharacterSight, ATargetInNoRoomIsNotSeen) {
  CCharacter* observer = make("Observer", CVector(20, 0, 10));
  CCharacter* target = make("Target", CVector(20, 0, 30));
  // Proves that the target is visible from here, so the failure below can come only from its
  // removal from the level.
  ASSERT_TRUE(observer->canSeeActor(target, 360.0f, 0.0f));
  gPortalSet.removeActorFromBsp(target);
  EXPECT_FALSE(observer->canSeeActor(target, 360.0f, 0.0f)) << "no room of the observer's sees one of the target's";
  EXPECT_FALSE(target->canSeeActor(observer, 360.0f, 0.0f));
}

TEST_F(CharacterSight, PointsInTheOpenAndBehindTheWall) {
  CCharacter* observer = make("Observer", CVector(20, 0, 10));
  EXPECT_TRUE(observer->canSeePoint(CVector(30, 5, 30)));
  EXPECT_FALSE(observer->canSeePoint(CVector(60, 5.5f, 10)));
  EXPECT_TRUE(observer->canSeePoint(CVector(kSightWallX, 5.5f, 10))) << "a point on the wall itself is seen";
  // The point is the eye itself, so the line of sight has no length or direction, and it must
  // still count as seen.
  EXPECT_TRUE(observer->canSeePoint(observer->getEyeWPos())) << "no way to look along";
}

TEST_F(CharacterSight, EyesAimAndFocusPoints) {
  // Turned by one radian, so an aim point given in world space instead of body space could be told
  // apart by its position.
  CCharacter* plain = make("Plain", CVector(20, 0, 10), 1.0f);
  EXPECT_EQ(plain->getEyeWPos(), CVector(20, 5.5f, 10)) << "no head bone: 5.5 feet above the feet";
  CVector points[4];
  ASSERT_EQ(plain->getAimPointList(points), 1);
  // The box is 6 feet high, so its centre is at 3 and the raised point at 4.
  EXPECT_EQ(points[0], CVector(0, 4, 0)) << "the box's centre raised a foot, in body space";
  EXPECT_EQ(plain->getFocusPoint(), CVector(20, 8, 10)) << "two feet above the capsule";
  // Death removes the aim points and moves the focus from above the capsule to the centre of the
  // bounds.
  plain->setDeadState(CCharacter::kDeadStateDead);
  EXPECT_EQ(plain->getAimPointList(points), 0);
  EXPECT_EQ(plain->getFocusPoint(), plain->getBoundsCenter());
  EXPECT_STREQ(plain->getTagNameForAiming(0), "R_hand");

  CCharacter* headed = make("Headed", CVector(30, 0, 10));
  giveModel(headed);
  headed->m_nHeadBone = kSightHeadBone;
  // The bone's place is in body space. This character faces heading 0, so adding his position
  // gives the world place without a rotation.
  const CVector head = headed->m_modelInstance.getBoneOrgInBodySpace(kSightHeadBone);
  EXPECT_EQ(headed->getEyeWPos(), CVector(30, 0, 10) + head) << "the head bone's place";
}

// A shot is tested against a character's capsule wherever the capsule reaches, though the
// box of his pose (whence his aim and sight points) stands apart from it: here a capsule
// far taller than the figure, and rays across it above the pose's sphere.
TEST_F(CharacterSight, AShotMeetsTheCapsuleWhereThePoseDoesNotReach) {
  CCharacter* tall = make("Tall", CVector(20, 0, 30));
  giveModel(tall);
  tall->processPresentationPostPose(0.0f);
  const CBoundingBox3D pose = tall->getBoundingBox();
  // Two feet above the top of the pose's sphere, so a ray at this height can meet only the
  // capsule, which is then made to reach two feet higher still.
  const float height = tall->getBoundsCenter().y + tall->getBoundingSphereRadius() + 2.0f;
  tall->m_fCapsuleHeight = height + 2.0f;
  // Run again after the capsule has changed, so that the bounds are brought up to date before they
  // are compared with the earlier pose.
  tall->processPresentationPostPose(0.0f);
  EXPECT_EQ(tall->getBoundingBox().max.y, pose.max.y) << "the pose's box still gives the aim points";
  const struct {
    const char* szWhat;
    // The capsule stands at x = 20 with a radius of 1, so a ray at 21.5 passes half a foot outside
    // it.
    float fX;
    bool bHit;
  } cases[] = {{"through the capsule", 20.0f, true}, {"half a foot beside it", 21.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szWhat);
    CCollisionInfo query;
    query.setupRay(CVector(c.fX, height, 10), CVector(c.fX, height, 50));
    // Level geometry is left out, so a hit can come only from the character.
    query.m_bActorsOnly = true;
    EXPECT_EQ(gPortalSet.collisionDetection(query), c.bHit);
  }
}

TEST_F(CharacterSight, TurnsAreHeldToSpeedTimesTime) {
  CCharacter* c = make("Turner", CVector(20, 0, 10));
  const CVector right(30, 0, 10);  // a quarter turn to the right
  c->vTurnTowardPos(right, 0.0f, 0.5f);
  EXPECT_EQ(c->m_fDeltaHeading, 0.0f) << "speed 0 does not turn";
  EXPECT_EQ(c->m_fTurnAllowance, 0.0f);
  c->vTurnTowardPos(right, 1.0f, -0.5f);
  EXPECT_EQ(c->m_fDeltaHeading, 0.0f) << "nor does a negative time";
  // A quarter turn is about 1.571 radians, but speed 1 for 0.5 s allows only 0.5.
  c->vTurnTowardPos(right, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(c->m_fDeltaHeading, 0.5f);
  // The target lies 0.2 radian to the right, within the 0.5 allowed. The result replaces the
  // earlier 0.5 rather than adding to it.
  c->vTurnTowardPos(CVector(20 + std::sin(0.2f), 50, 10 + std::cos(0.2f)), 1.0f, 0.5f);
  EXPECT_NEAR(c->m_fDeltaHeading, 0.2f, 1e-5f) << "a smaller turn is made whole; the height does not matter";
  // Cleared so that a turn made for the missing actor below would show.
  c->m_fDeltaHeading = 0.0f;
  c->vTurnTowardActor(nullptr, 1.0f, 0.5f);
  EXPECT_EQ(c->m_fDeltaHeading, 0.0f);
  CCharacter* other = make("Other", CVector(10, 0, 10));
  c->vTurnTowardActor(other, 2.0f, 0.5f);
  EXPECT_FLOAT_EQ(c->m_fDeltaHeading, -1.0f) << "a quarter turn to the left, held to 1";
  c->vFaceActor(nullptr);
  // The turns above only stored a heading change; the orientation itself is still 0, and facing no
  // actor leaves it so.
  EXPECT_EQ(c->getOrientation().heading, 0.0f);
  c->vFaceActor(other);
  // Wrapped before comparing, since the same direction could also be stored as three quarters of a
  // turn to the right.
  EXPECT_NEAR(wrapPi(c->getOrientation().heading), -kHalfPi, 1e-5f) << "at once";
  EXPECT_EQ(c->getWorldPosition(), CVector(20, 0, 10));
}

}  // namespace
