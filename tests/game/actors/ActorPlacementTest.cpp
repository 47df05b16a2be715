// Where an actor is: the rotation built from its angles, wrapped angles, its bounds, the
// position limits, moves and warps, the floor below it, its velocities, and how attached
// and resting actors follow a move.
#include "tests/game/actors/TestActors.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {


// Moves actors about and compares their position, rotation, bounds, velocities and box hits with
// values worked out by hand. Tests take their actors from make, which places them and sets them
// up; only the angle-wrapping test builds its own, because it must set the angles before set-up.
// The moves go through setPos, setPosEulerAngles and the warps, which also carry attached children
// and resting actors along. The scratch stack is opened before any actor exists and closed after
// the last one is deleted.
class ActorPlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    CTestActor::initClass();
    // The box queries take their local copies from the scratch stack.
    initScratchMemory();
  }
  void TearDown() override {
    for (CTestActor* actor : m_actors) delete actor;
    killScratchMemory();
  }
  // The position is stored before set-up, which checks it and places the actor in the tree. A
  // failed set-up is reported, but the actor is still returned.
  CTestActor* make(const char* name, const CVector& position = kZeroVector) {
    CTestActor* actor = new CTestActor;
    actor->setName(name);
    actor->setWorldPosition(position);
    m_actors.push_back(actor);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(actor->setupGracefully(error, warnings)) << static_cast<const char*>(error);
    return actor;
  }
  static void expectNear(const CVector& a, const CVector& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
  }
  std::vector<CTestActor*> m_actors;
};

// The rows of the rotation, from the sines and cosines of pitch, heading and bank.
TEST_F(ActorPlacement, RotationRowsAndWorldCentre) {
  // Each angle is tried alone before all three together, so a failure points to the axis at fault.
  const CEulerAngles cases[] = {CEulerAngles(0, 0, 0), CEulerAngles(0.3f, 0, 0), CEulerAngles(0, 1.2f, 0),
                                CEulerAngles(0, 0, -0.7f), CEulerAngles(0.4f, -2.1f, 1.3f)};
  for (const CEulerAngles& e : cases) {
    SCOPED_TRACE(e.heading);
    // The reference is computed in double precision, which leaves the tolerance to the actor's own
    // float arithmetic.
    double sp = std::sin(e.pitch), cp = std::cos(e.pitch), sh = std::sin(e.heading), ch = std::cos(e.heading);
    double sb = std::sin(e.bank), cb = std::cos(e.bank);
    const double rows[3][3] = {{ch * cb + sh * sp * sb, -ch * sb + sh * sp * cb, sh * cp},
                               {cp * sb, cp * cb, -sp},
                               {-sh * cb + ch * sp * sb, sh * sb + ch * sp * cb, ch * cp}};
    CTestActor* actor = make("Turned", CVector(5, 6, 7));
    // A null position turns the actor where it stands; a null angle pointer likewise moves it
    // without turning.
    actor->setPosEulerAngles(nullptr, &e);
    const CMatrix& m = actor->getOrientationMatrix();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], rows[r][c], 1e-6);
    // World centre: position + M times the local bounds' centre (0, 4, 0).
    expectNear(actor->getBoundsCenter(),
               CVector(5 + 4 * static_cast<float>(rows[0][1]), 6 + 4 * static_cast<float>(rows[1][1]),
                       7 + 4 * static_cast<float>(rows[2][1])));
  }
}

// Angles beyond pi are wrapped at set-up; angles within are kept as they are.
TEST_F(ActorPlacement, SetupWrapsAngles) {
  const float kTwoPiD = static_cast<float>(2.0 * M_PI);
  struct {
    float heading;
    float wrapped;
  } const cases[] = {{4.0f, 4.0f - kTwoPiD}, {3.0f, 3.0f}, {-4.0f, -4.0f + kTwoPiD}, {kPi, kPi},
                     {10.0f, 10.0f - 2 * kTwoPiD}, {-kPi, -kPi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    // Does not use make, which would finish set-up before the heading is given.
    CTestActor* actor = new CTestActor;
    m_actors.push_back(actor);
    actor->setOrientation(CEulerAngles(0, c.heading, 0));
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(actor->setupGracefully(error, warnings));
    // 4.0 becomes 4.0 - 6.283 = -2.283, and 10.0 needs two turns, giving -2.566. Both pi and -pi
    // lie within the range and stay as they are.
    EXPECT_NEAR(actor->getOrientation().heading, c.wrapped, 1e-5f);
    // The orientation is marked as changed only when wrapping altered it, so an angle already in
    // range causes no update.
    EXPECT_EQ(actor->isPropertyDirty(CActorBase::CNetVar_orient::propertyIndex), c.heading != c.wrapped);
  }
}

// An axis thinner than 0.01 is widened to 0.01 about its middle. In the second box z runs from 2
// to 2.004, so its middle 2.002 gives 1.997 to 2.007, while y is thick enough and stays.
TEST_F(ActorPlacement, ThinBoundsAreWidenedEvenly) {
  struct {
    CBoundingBox3D box;
    CBoundingBox3D widened;
  } const cases[] = {
      {CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 0, 1)), CBoundingBox3D(CVector(-1, -0.005f, -1), CVector(1, 0.005f, 1))},
      {CBoundingBox3D(CVector(2, 2, 2), CVector(2, 3, 2.004f)),
       CBoundingBox3D(CVector(1.995f, 2, 1.997f), CVector(2.005f, 3, 2.007f))},
      {CBoundingBox3D(CVector(0, 0, 0), CVector(1, 1, 1)), CBoundingBox3D(CVector(0, 0, 0), CVector(1, 1, 1))},
  };
  for (const auto& c : cases) {
    CTestActor* actor = make("Flat");
    actor->setBoundingBox(c.box);
    expectNear(actor->getBoundingBox().min, c.widened.min, 1e-6f);
    expectNear(actor->getBoundingBox().max, c.widened.max, 1e-6f);
    // The radius has to follow the widened box, not the one passed in.
    EXPECT_FLOAT_EQ(actor->getBoundingSphereRadius(), 0.5f * (actor->getBoundingBox().max - actor->getBoundingBox().min).length());
  }
}

// The limit is 32767 on each axis, itself included. NaN and infinity have to be refused outright,
// since a NaN fails every ordered comparison and could slip past a check written the other way
// round.
TEST_F(ActorPlacement, PositionLimitsLetNoNonFiniteValueThrough) {
  struct {
    CVector position;
    bool bValid;
  } const cases[] = {
      {CVector(0, 0, 0), true},          {CVector(32767, -32767, 0), true}, {CVector(32767.5f, 0, 0), false},
      {CVector(0, -40000, 0), false},    {CVector(kNaN, 0, 0), false},      {CVector(0, kNaN, 0), false},
      {CVector(0, 0, kInf), false},      {CVector(-kInf, 0, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << "," << c.position.y << "," << c.position.z);
    EXPECT_EQ(CActorBase::isValidPosition(c.position), c.bValid);
    CTestActor* actor = make("Mover", CVector(1, 2, 3));
    if (c.bValid) {
      actor->setPos(&c.position, nullptr);
      EXPECT_EQ(actor->getWorldPosition(), c.position);
    } else {
      // Without a physics body an invalid move is fatal. The message also gives the old position,
      // which shows that it had not been overwritten.
      EXPECT_DEATH(actor->setPos(&c.position, nullptr), "Actor Mover tried to move to invalid position .* actor pos 1,2,3");
    }
  }
}

// A body that leaves the limits is parked below the world, once.
TEST_F(ActorPlacement, ABodyOutsideTheLimitsIsParkedBelowTheWorld) {
  struct {
    CVector start;
    CVector target;
    bool bParked;
  } const cases[] = {
      {CVector(1, 10, 2), CVector(40000, 0, 0), true},
      {CVector(1, -1500, 2), CVector(40000, 0, 0), false},
      {CVector(1, 10, 2), CVector(kNaN, kNaN, kNaN), true},
      {CVector(1, -999, 2), CVector(0, kInf, 0), true},
  };
  for (const auto& c : cases) {
    dxBody body = {};
    CTestActor* actor = make("Body", c.start);
    actor->m_poBody = &body;
    // A known seed: if it has changed afterwards, a random height was drawn.
    gRandomNumber = 42;
    actor->setPos(&c.target, nullptr);
    const CVector& p = actor->getWorldPosition();
    EXPECT_EQ(p.x, c.start.x);
    EXPECT_EQ(p.z, c.start.z);
    if (c.bParked) {
      EXPECT_GE(p.y, -3000.0f);
      EXPECT_LE(p.y, -2000.0f);
      EXPECT_NE(gRandomNumber, 42u);
    } else {
      EXPECT_EQ(p.y, c.start.y);
    }
    // The body is a local of this loop, so the actor must let go of it before the body ends and
    // TearDown deletes the actor.
    actor->m_poBody = nullptr;
  }
}

// Position and rotation are judged separately: the good position is taken, while the bad angles
// leave both the stored angles and the matrix untouched.
TEST_F(ActorPlacement, ARotationThatIsNotFiniteIsRefused) {
  CTestActor* actor = make("Spinner");
  CEulerAngles bad(0, kNaN, 0);
  CVector there(1, 1, 1);
  actor->setPosEulerAngles(&there, &bad);
  EXPECT_EQ(actor->getWorldPosition(), there);
  EXPECT_EQ(actor->getOrientation().heading, 0.0f);
  CMatrix identity;
  identity.identity();
  EXPECT_TRUE(actor->getOrientationMatrix() == identity);
}

TEST_F(ActorPlacement, WarpToTheSamePlaceOnlyEndsResting) {
  CTestActor* carrier = make("Carrier");
  CTestActor* actor = make("Warper", CVector(1, 2, 3));
  actor->restOnActor(carrier, 2);
  ASSERT_EQ(actor->getRestingOn(), carrier);
  // Warping to its own place moves nothing, so the position is not marked as changed, but the
  // resting link is still cut on both sides.
  actor->warpTo(actor->getWorldPosition(), actor->getOrientationMatrix(), false);
  EXPECT_EQ(actor->getRestingOn(), nullptr);
  EXPECT_EQ(carrier->getFirstRestingActor(), nullptr);
  EXPECT_FALSE(actor->isPropertyDirty(CActorBase::CNetVar_pos::propertyIndex));
  EXPECT_EQ(actor->getWorldPosition(), CVector(1, 2, 3));
}

// The angles given are stored as they are and not worked out again from the matrix. Headings of pi
// and -pi describe the same rotation, so the sign could be lost on the way back.
TEST_F(ActorPlacement, GivenAnglesSurviveExactly) {
  CTestActor* actor = make("Exact");
  CEulerAngles half(0, kPi, 0);
  actor->setPosEulerAngles(nullptr, &half);
  EXPECT_EQ(actor->getOrientation().heading, kPi);
  CTestActor* other = make("Other", CVector(4, 5, 6));
  other->warpToEulerAngles(CVector(7, 8, 9), CEulerAngles(0.25f, -kPi, 0));
  EXPECT_EQ(other->getOrientation().heading, -kPi);
  EXPECT_EQ(other->getOrientation().pitch, 0.25f);
  // Warping to another actor takes over its stored angles too, so the sign survives here as well.
  actor->warpToActor(other);
  EXPECT_EQ(actor->getWorldPosition(), CVector(7, 8, 9));
  EXPECT_EQ(actor->getOrientation().heading, -kPi);
}

TEST_F(ActorPlacement, FloorWithNothingBelowIsNinetyEightFeetDown) {
  CTestActor* actor = make("Floating", CVector(3, 50, 4));
  EXPECT_FLOAT_EQ(actor->getFloorHeight(), 50.0f - 98.0f);
}

TEST_F(ActorPlacement, VelocitiesFromTheBodyAndFromTheParent) {
  dxBody body = {};
  body.m_vecLinearVel[0] = 1;
  body.m_vecAngularVel[1] = 2;
  body.m_mass.mass = 12.5f;
  CTestActor* parent = make("Spinning", CVector(0, 0, 0));
  parent->m_poBody = &body;
  EXPECT_EQ(parent->getMass(), 12.5f);
  // v + w x (p - position): (1, 0, 0) + (0, 2, 0) x (0, 0, 3) = (7, 0, 0).
  EXPECT_EQ(parent->getPointVelocity(CVector(0, 0, 3)), CVector(7, 0, 0));
  CTestActor* child = make("Riding", CVector(0, 0, 3));
  parent->attachActor(child);
  // The child has no body, so it takes the velocity of its parent at the point where it stands,
  // the same (0, 0, 3) as above.
  EXPECT_EQ(child->getInertialVelocity(), CVector(7, 0, 0));
  EXPECT_EQ(child->getAngularVelocity(), CVector(0, 2, 0));
  child->detachMe();
  // Detached and without a body, it has no source of motion left.
  EXPECT_EQ(child->getInertialVelocity(), kZeroVector);
  parent->m_poBody = nullptr;
}

TEST_F(ActorPlacement, AttachedChildrenFollowTheirParent) {
  CTestActor* parent = make("Parent", CVector(10, 0, 0));
  CTestActor* child = make("Child", CVector(12, 1, 0));
  parent->attachActor(child);
  CVector moved(20, 0, 5);
  parent->setPos(&moved, nullptr);
  // The child keeps its offset of (2, 1, 0): (20, 0, 5) plus that is (22, 1, 5).
  expectNear(child->getWorldPosition(), CVector(22, 1, 5));
  // A quarter turn about the parent's origin swings the child around it.
  CEulerAngles turn(0, kHalfPi, 0);
  parent->setPosEulerAngles(nullptr, &turn);
  // The turn takes the offset (2, 1, 0) to (0, 1, -2), which puts the child at (20, 1, 3).
  expectNear(child->getWorldPosition(), CVector(20, 1, 3));
  // A child that would land beyond the limits goes to the origin.
  CVector edge(32766, 0, 0);
  // Turning the parent back makes the offset point along +X again, so the child would land at
  // 32766 + 2 = 32768, just over the limit of 32767.
  CEulerAngles none(0, 0, 0);
  parent->setPosEulerAngles(&edge, &none);
  expectNear(child->getWorldPosition(), kZeroVector);
  CMatrix identity;
  identity.identity();
  EXPECT_TRUE(child->getOrientationMatrix() == identity);
}

TEST_F(ActorPlacement, CircularAttachmentIsFatal) {
  CTestActor* a = make("Alpha");
  CTestActor* b = make("Beta");
  a->attachActor(b);
  // The message names the actor that was asked to attach first, then the one it was given. Both
  // checks run in child processes, so the link from Alpha to Beta remains intact here.
  EXPECT_DEATH(b->attachActor(a), "CActorBase::attachActor - circular involving 'Beta' and 'Alpha'");
  EXPECT_DEATH(a->attachActor(a), "circular involving 'Alpha' and 'Alpha'");
}

TEST_F(ActorPlacement, AttachmentAndRestingExcludeEachOther) {
  CTestActor* carrier = make("Carrier");
  CTestActor* parent = make("Parent");
  CTestActor* child = make("Child");
  child->restOnActor(carrier, 1);
  ASSERT_EQ(child->getRestingOn(), carrier);
  EXPECT_EQ(child->getRestPart(), 1);
  child->attachToActor(parent);
  EXPECT_EQ(child->getRestingOn(), nullptr);
  EXPECT_EQ(carrier->getFirstRestingActor(), nullptr);
  // While the child is attached, a request to rest is ignored without an error; attaching, by
  // contrast, ends a rest already under way.
  child->restOnActor(carrier, 2);
  EXPECT_EQ(child->getRestingOn(), nullptr);
  // Attaching to null is the same as detaching, and the parent's child list must empty as well.
  child->attachToActor(nullptr);
  EXPECT_EQ(child->getAttachParent(), nullptr);
  EXPECT_EQ(parent->getFirstAttachedChild(), nullptr);
}

// Every resting actor moves with its carrier, not only the first of the list.
TEST_F(ActorPlacement, RestingActorsMoveWithTheirCarrier) {
  CTestActor* carrier = make("Carrier");
  CTestActor* riders[3] = {make("R1", CVector(1, 8, 0)), make("R2", CVector(-2, 8, 1)), make("R3", CVector(0, 8, -3))};
  for (CTestActor* rider : riders) rider->restOnActor(carrier, 0);
  CVector step(5, 1, 0);
  // The carrier moves from the origin by (5, 1, 0), and that same step is added to each rider.
  carrier->setPos(&step, nullptr);
  expectNear(riders[0]->getWorldPosition(), CVector(6, 9, 0));
  expectNear(riders[1]->getWorldPosition(), CVector(3, 9, 1));
  expectNear(riders[2]->getWorldPosition(), CVector(5, 9, -3));
  for (CTestActor* rider : riders) EXPECT_EQ(rider->m_vecNoticeKinds, std::vector<int>{1});

  // A carrier that forbids resting releases its riders at its first move.
  CTestActor* plank = make("Plank");
  plank->setRestOnActorValid(false);
  riders[0]->restOnActor(plank, 0);
  riders[1]->restOnActor(plank, 0);
  CVector nudge(0, 0, 1);
  plank->setPos(&nudge, nullptr);
  EXPECT_EQ(plank->getFirstRestingActor(), nullptr);
  // The rider stays where the first carrier left it; the plank's nudge along z does not reach it.
  expectNear(riders[0]->getWorldPosition(), CVector(6, 9, 0));
  // The 1 is from the first carrier's step and the 0 from the plank's release; going over from one
  // carrier to the other added nothing.
  EXPECT_EQ(riders[0]->m_vecNoticeKinds, (std::vector<int>{1, 0}));
}

// Box queries meet the local bounds in the actor's own frame; other kinds miss.
TEST_F(ActorPlacement, BoxQueriesHitTheBoundsInTheActorsFrame) {
  CTestActor* actor = make("Target", CVector(100, 0, 0));
  actor->setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 2, 5)));
  // After the turn the box covers x from 99 to 105 and z from -1 to 1 in the world. A ray from 120
  // going back 20 meets 105 at 15/20 = 0.75, one from 90 going forward 20 meets 99 at 9/20 = 0.45,
  // and one at z = 3 passes by.
  CEulerAngles turn(0, kHalfPi, 0);  // forward (+Z) now points along +X
  actor->setPosEulerAngles(nullptr, &turn);
  struct {
    const char* name;
    int kind;
    CVector start;
    CVector delta;
    // The nearest fraction found so far. At 0.4 the hit at 0.45 is farther away, so it is rejected
    // and the 0.4 must stay.
    float best;
    bool bHit;
    float t;
  } const cases[] = {
      {"along +X into the far end", CCollisionInfo::kQueryActorBox, CVector(120, 1, 0), CVector(-20, 0, 0), 1.0f, true,
       0.75f},
      {"along +X into the near end", CCollisionInfo::kQueryActorBox, CVector(90, 1, 0), CVector(20, 0, 0), 1.0f, true,
       0.45f},
      {"beyond the best so far", CCollisionInfo::kQueryActorBox, CVector(90, 1, 0), CVector(20, 0, 0), 0.4f, false,
       0.4f},
      {"passing beside it", CCollisionInfo::kQueryActorBox, CVector(90, 1, 3), CVector(20, 0, 0), 1.0f, false, 1.0f},
      {"a floor ray", CCollisionInfo::kQueryFloorRay, CVector(101, 5, 0), CVector(0, -10, 0), 1.0f, false, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CCollisionInfo info;
    info.m_nPurpose = c.kind;
    info.setupRay(c.start, c.start + c.delta);
    // Set after setupRay, so that the value from the table is the one the query starts with.
    info.m_fT = c.best;
    EXPECT_EQ(actor->collideWithMe(info), c.bHit);
    EXPECT_EQ(info.getResultCount(), c.bHit ? 1 : 0);
    EXPECT_NEAR(info.m_fT, c.t, 1e-5f);
  }
}

TEST_F(ActorPlacement, TheTreeHoldsEachActorOnce) {
  CTestActor* actor = make("Treed");
  // Taken with the actor already in the tree, so reinserting and moving it must leave the total
  // exactly as it is.
  int count = gPortalSet.getBspActorCount();
  ASSERT_TRUE(gPortalSet.isActorInBsp(actor));
  actor->reinsertIntoBsp();
  CVector moved(1, 1, 1);
  actor->setPos(&moved, nullptr);
  EXPECT_EQ(gPortalSet.getBspActorCount(), count);
  actor->removeFromBsp();
  EXPECT_FALSE(gPortalSet.isActorInBsp(actor));
  EXPECT_EQ(actor->getBspNode(), -1);
  actor->reinsertIntoBsp();  // not in the tree: stays out
  EXPECT_FALSE(gPortalSet.isActorInBsp(actor));
}

}  // namespace
