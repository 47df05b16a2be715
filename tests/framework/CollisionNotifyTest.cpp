// The collision-notification queue: grouping by recipient, the refusals and the cap, and
// removal before delivery.
#include "physics/Body.h"
#include "physics/core/CollisionKernel.h"
#include "tests/framework/LevelFixture.h"

namespace {

// Queues hand-built collision records on the game and reads back from recording actors what one
// delivery pass handed them. A test queues records, calls processCollisionNotify once, then checks
// m_vecNotifyCounts, which gains one element per call, holding the number of records in that call.
// Nothing reaches an actor until that pass runs, so the checks must follow it.
class CCollisionNotifyTest : public CLevelFixture {
 protected:
  // The default zero normal is accepted by the queue, so tests that don't care about the normal
  // can leave it out.
  void queue(CActor* actor, const CVector& normal = CVector(0.0f, 0.0f, 0.0f)) {
    SCollisionNotify notify;
    notify.setActor(actor);
    notify.m_result.m_vecNormal = normal;
    game().queueCollisionNotify(notify);
  }
};

TEST_F(CCollisionNotifyTest, EachRecipientGetsItsRecordsInOneCall) {
  auto* a = static_cast<CRecordingActor*>(addActor("A"));
  auto* b = static_cast<CRecordingActor*>(addActor("B"));
  for (CActor* actor : {static_cast<CActor*>(a), static_cast<CActor*>(b), static_cast<CActor*>(a),
                        static_cast<CActor*>(b), static_cast<CActor*>(a)})
    queue(actor);
  game().processCollisionNotify();
  // A's three records were interleaved with B's two, yet a single element of 3 shows one call;
  // separate deliveries would give {1, 1, 1}.
  EXPECT_EQ(a->m_vecNotifyCounts, std::vector<int>{3});
  EXPECT_EQ(b->m_vecNotifyCounts, std::vector<int>{2});
  game().processCollisionNotify();
  EXPECT_EQ(a->m_vecNotifyCounts.size(), 1u) << "delivery empties the queue";
}

TEST_F(CCollisionNotifyTest, BadNormalsNoRecipientAndThe513thAreDropped) {
  auto* a = static_cast<CRecordingActor*>(addActor("A"));
  // A normal of length 2 is refused, while the zero and unit normals used below are accepted.
  queue(a, CVector(0.0f, 2.0f, 0.0f));
  queue(nullptr);
  game().processCollisionNotify();
  EXPECT_TRUE(a->m_vecNotifyCounts.empty());

  queue(a, CVector(0.0f, 1.0f, 0.0f));
  // With the record above this queues kMaxCollisionNotifies + 1 in all, one more than the queue
  // takes.
  for (int i = 1; i < CGameBase::kMaxCollisionNotifies + 1; ++i) queue(a);
  game().processCollisionNotify();
  EXPECT_EQ(a->m_vecNotifyCounts, std::vector<int>{CGameBase::kMaxCollisionNotifies});
}

TEST_F(CCollisionNotifyTest, ARemovedActorReceivesNothing) {
  auto* a = static_cast<CRecordingActor*>(addActor("A"));
  auto* b = static_cast<CRecordingActor*>(addActor("B"));
  queue(a);
  queue(b);
  EXPECT_TRUE(game().removeActorFromCollisionNotifyQueue(a));
  EXPECT_TRUE(game().removeActorFromCollisionNotifyQueue(a)) << "the records stay queued, invalid";
  EXPECT_FALSE(game().removeActorFromCollisionNotifyQueue(nullptr));
  game().processCollisionNotify();
  EXPECT_TRUE(a->m_vecNotifyCounts.empty());
  EXPECT_EQ(b->m_vecNotifyCounts, std::vector<int>{1});
}

TEST_F(CCollisionNotifyTest, ARecordQueuedDuringDeliveryIsDeliveredInTheSamePass) {
  auto* a = static_cast<CRecordingActor*>(addActor("A"));
  auto* b = static_cast<CRecordingActor*>(addActor("B"));
  SCollisionNotify toB;
  toB.setActor(b);
  // B has nothing queued beforehand, so its one record can only come from A's notification.
  a->m_pQueueOnNotify = &toB;
  queue(a);
  game().processCollisionNotify();
  EXPECT_EQ(b->m_vecNotifyCounts, std::vector<int>{1});
}

TEST_F(CCollisionNotifyTest, APartnerBodysPointVelocityIsFilledIn) {
  auto* a = static_cast<CRecordingActor*>(addActor("A"));
  dxBody body{};
  body.m_vecLastLinearVel[0] = 1.0f;
  dxGeom geom{};
  geom.m_poBody = &body;
  SCollisionNotify notify;
  notify.setActor(a);
  notify.m_result.m_context.m_poGeom = &geom;
  // Deliberately wrong: the partner body's velocity of 1 along x must replace all of it, so y
  // comes back as 0.
  notify.m_vecPointVelocity = CVector(9.0f, 9.0f, 9.0f);
  game().queueCollisionNotify(notify);
  game().processCollisionNotify();
  EXPECT_EQ(a->m_vecLastPointVelocity.x, 1.0f);
  EXPECT_EQ(a->m_vecLastPointVelocity.y, 0.0f);
}

}  // namespace
