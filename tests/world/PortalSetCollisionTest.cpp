// The world query over the actors of the set, the room lookup without a partition tree and
// the room-part flags a query ignores.
#include "collision/CollisionInfo.h"
#include "game/actors/Actor.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Answers every query with a hit, noting what the query said while it asked.
class CWorldQueryActor : public CActor {
 public:
  bool collideWithMe(CCollisionInfo& info) override {
    ++m_nAsked;
    m_poContextActor = info.m_context.m_entity.m_poActor;
    return true;
  }
  int m_nAsked = 0;
  CActor* m_poContextActor = nullptr;
};

class WorldQuery : public ::testing::Test {
 protected:
  CWorldQueryActor* add(bool bCollides = true) {
    m_actors.emplace_back(new CWorldQueryActor);
    CWorldQueryActor* actor = m_actors.back().get();
    if (bCollides) actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    m_set->putActorIntoBsp(actor);
    return actor;
  }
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
  EXPECT_TRUE(m_set->collisionDetection(query));
  EXPECT_EQ(first->m_nAsked, 1);
  EXPECT_EQ(ignored->m_nAsked, 0);
  EXPECT_EQ(unflagged->m_nAsked, 0);
  EXPECT_EQ(last->m_nAsked, 1);
  EXPECT_EQ(first->m_poContextActor, first) << "the context names the actor asked";
  EXPECT_EQ(query.m_context.m_entity.m_poActor, nullptr) << "and is cleared afterwards";
  EXPECT_EQ(query.m_nNodesVisited, 1);

  query.m_bAnyHit = true;
  EXPECT_TRUE(m_set->collisionDetection(query));
  EXPECT_EQ(first->m_nAsked, 2);
  EXPECT_EQ(last->m_nAsked, 1) << "any-hit stops at the first hit";

  query.ignoreAllActors();
  EXPECT_FALSE(m_set->collisionDetection(query));
  EXPECT_EQ(first->m_nAsked, 2);
  EXPECT_EQ(query.m_nNodesVisited, 3);
}

TEST_F(WorldQuery, NoRoomWithoutAPartitionTree) {
  EXPECT_EQ(m_set->findRoomForPoint(CVector(0, 0, 0)), -1);
  CCollisionInfo query;
  query.setupRay(CVector(0, 0, 0), CVector(0, -10, 0));
  EXPECT_FALSE(m_set->collisionDetection(query)) << "an empty set has nothing to hit";
}

TEST(WorldQueryPurposes, TheRoomPartFlagsToIgnore) {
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
