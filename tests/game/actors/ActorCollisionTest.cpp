// An actor's contacts and damage: the collision response's impulse, contacts from the
// physics step and from damage queued for the frame's notifications.
#include "tests/game/actors/TestActors.h"

#include "collision/CollisionNotify.h"
#include "game/flow/DamageInfo.h"
#include "physics/Body.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/CollisionKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Keeps what reaches the actor: the number of notifications, the last one and the last impulse.
// The call is passed on so that the base class still works out the response, but the impulse ends
// here and does not push the body. A count of at least 1 is needed, since the last entry is
// copied.
class CNotedActor : public CTestActor {
 public:
  int collisionNotify(int count, SCollisionNotify* notifications) override {
    m_nNotified += count;
    m_last = notifications[count - 1];
    return CTestActor::collisionNotify(count, notifications);
  }
  void receiveImpulseForce(const CVector& impulse, const CVector* point) override { m_vecImpulse = impulse; }
  int m_nNotified = 0;
  SCollisionNotify m_last;
  CVector m_vecImpulse = CVector(0.0f, 0.0f, 0.0f);
};

class ActorCollision : public ::testing::Test {
 protected:
  void SetUp() override {
    CTestActor::initClass();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGame);
    m_body = dxBody{};
    m_body.m_mass.mass = 2.0f;
    m_body.m_fInvMass = 0.5f;
    m_actor.m_poBody = &m_body;
  }
  void TearDown() override {
    m_poGame->resetCollisionNotifyQueue();
    m_poGame.reset();
    gGameBase = m_poPrevious;
  }
  // Another actor of inverse mass 0.5 closing along the normal at the speed.
  SCollisionNotify closing(float speed, float restitution) {
    SCollisionNotify notify;
    notify.setActor(&m_actor);
    notify.m_result.m_vecNormal = CVector(0.0f, 0.0f, 1.0f);
    notify.m_vecPointVelocity = CVector(0.0f, 0.0f, -speed);
    notify.m_fInvEffectiveMass = 0.5f;
    notify.m_fRestitution = restitution;
    return notify;
  }

  std::unique_ptr<CTestGame> m_poGame;
  CGameBase* m_poPrevious = nullptr;
  // Stands before m_actor so that it is destroyed after the actor pointing at it.
  dxBody m_body;
  CNotedActor m_actor;
};

TEST_F(ActorCollision, AnImpulseOnlyAboveTheSlowestApproach) {
  // Filled with 7 so that the zero in x later proves that component is written too.
  CVector impulse(7.0f, 7.0f, 7.0f);
  EXPECT_FALSE(m_actor.computeCollisionResponse(closing(0.04f, 0.0f), &impulse));
  ASSERT_TRUE(m_actor.computeCollisionResponse(closing(1.0f, 0.0f), &impulse));
  // 1 / (0.5 + 0.5) along the reversed normal.
  EXPECT_FLOAT_EQ(impulse.z, -1.0f);
  EXPECT_FLOAT_EQ(impulse.x, 0.0f);
  // The approach counts twice at full restitution: (1 + 1) * 1 / (0.5 + 0.5) = 2.
  ASSERT_TRUE(m_actor.computeCollisionResponse(closing(1.0f, 1.0f), &impulse));
  EXPECT_FLOAT_EQ(impulse.z, -2.0f) << "restitution adds its share of the approach";
}

TEST_F(ActorCollision, NoImpulseWithoutMass) {
  m_actor.m_poBody = nullptr;
  CVector impulse;
  EXPECT_FALSE(m_actor.computeCollisionResponse(closing(5.0f, 0.0f), &impulse));
  // A body without mass against an immovable partner: no infinite impulse.
  m_body.m_mass.mass = 0.0f;
  m_body.m_fInvMass = 0.0f;
  m_actor.m_poBody = &m_body;
  SCollisionNotify notify = closing(5.0f, 0.0f);
  // Both inverse masses are now 0, so their sum cannot be divided by and the answer has to be
  // false.
  notify.m_fInvEffectiveMass = 0.0f;
  EXPECT_FALSE(m_actor.computeCollisionResponse(notify, &impulse));
}

TEST_F(ActorCollision, AZeroNormalPushesAgainstTheRelativeVelocity) {
  SCollisionNotify notify = closing(2.0f, 0.0f);
  // The direction now comes from the velocity (0, 0, -2): an approach of 2 over 0.5 + 0.5 gives
  // the same push along -z as the normal would.
  notify.m_result.m_vecNormal = CVector(0.0f, 0.0f, 0.0f);
  CVector impulse;
  ASSERT_TRUE(m_actor.computeCollisionResponse(notify, &impulse));
  EXPECT_FLOAT_EQ(impulse.z, -2.0f);
}

TEST_F(ActorCollision, OnlyResponseFlaggedNotificationsPush) {
  SCollisionNotify notify = closing(1.0f, 0.0f);
  // The flag is off first because m_vecImpulse keeps the last push: after a flagged call it would
  // no longer read zero.
  notify.m_nFlags[SCollisionNotify::kFlagResponse] = 0;
  m_actor.collisionNotify(1, &notify);
  EXPECT_FLOAT_EQ(m_actor.m_vecImpulse.z, 0.0f);
  notify.m_nFlags[SCollisionNotify::kFlagResponse] = 1;
  m_actor.collisionNotify(1, &notify);
  EXPECT_FLOAT_EQ(m_actor.m_vecImpulse.z, -1.0f);
}

TEST_F(ActorCollision, DamageWithAContactBecomesANotification) {
  SDamageInfo damage;
  // Without a contact nothing is queued, so the count of 1 at the end belongs to the second call
  // alone; that one arrives when the queue is processed.
  EXPECT_FALSE(m_actor.convertDamageToCollision(damage));
  damage.collisionNotify = closing(1.0f, 0.0f);
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
  EXPECT_TRUE(m_actor.convertDamageToCollision(damage));
  m_poGame->processCollisionNotify();
  EXPECT_EQ(m_actor.m_nNotified, 1);
}

TEST_F(ActorCollision, PhysicsContactsPointIntoTheActor) {
  dxBody otherBody{};
  otherBody.m_mass.mass = 4.0f;
  otherBody.m_fInvMass = 0.25f;
  otherBody.m_vecLastLinearVel[0] = 3.0f;
  dxGeom mine{};
  mine.m_poBody = &m_body;
  mine.m_poActor = &m_actor;
  dxGeom other{};
  other.m_poBody = &otherBody;
  dxJointContact contact{};
  contact.contact.normal[1] = 1.0f;
  contact.surface.mode = 9;
  dxJointContact* contacts[1] = {&contact};
  // The actor can be either geom of the group. As the first it gets the normal turned round, y = 1
  // becoming -1; as the second it gets it unchanged. Velocity and inverse mass come from the other
  // body either way.
  for (bool bFirst : {true, false}) {
    SCOPED_TRACE(bFirst);
    dxJointContactGroup group{};
    group.m_apoGeom[0] = bFirst ? &mine : &other;
    group.m_apoGeom[1] = bFirst ? &other : &mine;
    group.m_nCount = 1;
    group.m_apoContacts = contacts;
    CActorBase::standardActorODEContactNotify(&m_actor, &group);
    m_poGame->processCollisionNotify();
    EXPECT_FLOAT_EQ(m_actor.m_last.m_result.m_vecNormal.y, bFirst ? -1.0f : 1.0f);
    EXPECT_FLOAT_EQ(m_actor.m_last.m_vecPointVelocity.x, 3.0f);
    EXPECT_FLOAT_EQ(m_actor.m_last.m_fInvEffectiveMass, 0.25f);
    EXPECT_EQ(m_actor.m_last.m_result.m_context.m_nSurface, 9);
    // No response flag, so collisionNotify gives no impulse for a contact that came from the
    // physics step.
    EXPECT_EQ(m_actor.m_last.m_nFlags[SCollisionNotify::kFlagResponse], 0);
  }
  dxJointContactGroup strangers{};
  // Both geoms belong to the other body, so the count stays at the 2 from the loop.
  strangers.m_apoGeom[0] = strangers.m_apoGeom[1] = &other;
  strangers.m_nCount = 1;
  strangers.m_apoContacts = contacts;
  CActorBase::standardActorODEContactNotify(&m_actor, &strangers);
  m_poGame->processCollisionNotify();
  EXPECT_EQ(m_actor.m_nNotified, 2) << "a group without the actor queues nothing";
}

}  // namespace
