// Damage of physics objects: attacks spread from the hit point over the components, pieces
// hold or break, accumulate modes, collisions turned into damage, pieces cut off by the
// isolation check, gibs, and death.
#include "tests/actors/PhysicsObjectFixture.h"

#include "core/math/MathUtil.h"
#include "game/flow/DamageInfo.h"
#include "physics/Body.h"

namespace {

// A row of four breakable pieces, each joined to the next.
std::vector<SRowComponent> fourPieces(float hitPoints) {
  return {{2, hitPoints, {1}}, {2, hitPoints, {0, 2}}, {2, hitPoints, {1, 3}}, {2, hitPoints, {2}}};
}

TEST_F(PhysicsObjectTest, AHitBreaksTheNearestPieceIntoAChunk) {
  CTestPhysicsObject* o = place(load(rowFile(fourPieces(10.0f))));
  SDamageInfo& d = hit(CVector(6.2f, 0, 0), 10.0f);  // nearest to piece 3 (centre x = 6)
  EXPECT_TRUE(o->getHurt(d));
  EXPECT_EQ(o->getComponentStatus(3).enabled, 0);
  EXPECT_EQ(o->getComponentStatus(2).enabled, 1);
  EXPECT_FLOAT_EQ(o->getHitPoints(), 30.0f);
  ASSERT_EQ(o->m_vecChunks.size(), 1u);
  // One piece alone becomes a chunk of its piece definition.
  EXPECT_STREQ(o->m_vecChunks[0]->getDefinition()->name, "piece");
  EXPECT_TRUE(o->m_vecChunks[0]->getActorFlags() & CPhysicsObjectBase::kFlagChunkPushed);
  // Its geom went with the part's removal.
  EXPECT_EQ(o->getChildGeom(3), nullptr);
  EXPECT_EQ(o->getLogicalPartStatus(3), CPhysicsObjectBase::kPartRemoved);
  // The caller's record is left as it came.
  EXPECT_FLOAT_EQ(d.strength, 10.0f);
}

TEST_F(PhysicsObjectTest, TheSameAttackDamagesOnce) {
  CTestPhysicsObject* o = place(load(rowFile(fourPieces(10.0f))));
  SDamageInfo& d = hit(CVector(0, 0, 0), 10.0f);
  o->getHurt(d);
  const float after = o->getHitPoints();
  EXPECT_TRUE(o->getHurt(d));
  EXPECT_FLOAT_EQ(o->getHitPoints(), after);
  // Repeated or not, the caller's strength stays for whoever the record reaches next.
  EXPECT_FLOAT_EQ(d.strength, 10.0f);
}

TEST_F(PhysicsObjectTest, AStrongPieceHoldsAndCarriesTheDamageToTheNextHit) {
  // 100 hit points against 20: 100 > 2 x (0 + 20 + 0), so it holds.
  CTestPhysicsObject* o = place(load(rowFile({{2, 100.0f, {}}})));
  SDamageInfo& first = hit(CVector(0, 0, 0), 20.0f);
  o->getHurt(first);
  EXPECT_EQ(o->getComponentStatus(0).enabled, 1);
  EXPECT_FLOAT_EQ(o->getAccumulatedDamage(), 20.0f);
  // 100 > 2 x (20 + 20) still holds; 30 more (100 <= 2 x (30 + 40)) breaks it.
  SDamageInfo& second = hit(CVector(0, 0, 0), 20.0f);
  o->getHurt(second);
  EXPECT_EQ(o->getComponentStatus(0).enabled, 1);
  EXPECT_FLOAT_EQ(o->getAccumulatedDamage(), 40.0f);
  SDamageInfo& third = hit(CVector(0, 0, 0), 30.0f);
  o->getHurt(third);
  EXPECT_EQ(o->getComponentStatus(0).enabled, 0);
}

TEST_F(PhysicsObjectTest, WithoutSpreadingAPieceAbsorbsWhatItIsGiven) {
  SPhysFileDesc desc = rowFile({{2, 100.0f, {}}});
  desc.properties[1].propertyFlags = 0x40;  // the piece's record: damage does not spread
  CTestPhysicsObject* o = place(load(desc));
  SDamageInfo& d = hit(CVector(0, 0, 0), 20.0f);
  o->getHurt(d);
  EXPECT_FLOAT_EQ(o->getComponentStatus(0).hitPoints, 80.0f);
  EXPECT_FLOAT_EQ(o->getAccumulatedDamage(), 0.0f);
}

TEST_F(PhysicsObjectTest, SpreadingBreaksNeighboursUntilHalfTheBreakablesAreGone) {
  CTestPhysicsObject* o = place(load(rowFile(fourPieces(5.0f))));
  SDamageInfo& d = hit(CVector(0, 0, 0), 20.0f);
  o->getHurt(d);
  // Two of four may break in a pass; the rest of the damage starts another pass.
  int broken = 0;
  for (int i = 0; i < 4; ++i) broken += o->getComponentStatus(i).enabled ? 0 : 1;
  EXPECT_EQ(broken, 4);
  EXPECT_FLOAT_EQ(o->getHitPoints(), 0.0f);
  EXPECT_TRUE(o->getDieCalled());
}

TEST_F(PhysicsObjectTest, AccumulateModesBurstOnlyWhenTheTotalIsReached) {
  for (int flags : {0x4, 0x10}) {
    SCOPED_TRACE(flags);
    SPhysFileDesc desc = rowFile({{2, 10.0f, {1}}, {2, 10.0f, {0}}});
    desc.properties[0].propertyFlags = flags;
    CTestPhysicsObject* o = place(load(desc));
    SDamageInfo& small = hit(CVector(0, 0, 0), 15.0f);
    o->getHurt(small);
    EXPECT_FLOAT_EQ(o->getAccumulatedDamage(), 15.0f);
    EXPECT_EQ(o->getComponentStatus(0).enabled, 1);
    SDamageInfo& more = hit(CVector(0, 0, 0), 5.0f);
    o->getHurt(more);
    EXPECT_EQ(o->getComponentStatus(0).enabled, 0);
    EXPECT_EQ(o->getComponentStatus(1).enabled, 0);
    EXPECT_EQ(o->m_vecChunks.size(), 2u);
  }
}

TEST_F(PhysicsObjectTest, PiecesCutOffByABreakAreTossedOnTheirOwn) {
  // 0 anchored - 1 - 2 (kind 2) and 3 (kind 1) hanging on 2.
  std::vector<SRowComponent> row = {{2, 100.0f, {1}, 1}, {2, 1.0f, {0, 2}}, {2, 100.0f, {1, 3}}, {1, 5.0f, {2}}};
  CTestPhysicsObject* o = place(load(rowFile(row)));
  EXPECT_EQ(o->getLockFlags() & CPhysicsObjectBase::kLockAnchored, CPhysicsObjectBase::kLockAnchored);
  SDamageInfo& d = hit(CVector(2, 0, 0), 1.0f);
  o->getHurt(d);
  // 1 broke; 2 lost its way to the anchor and left, and the kind-1 part cut off with it
  // simply disappeared.
  EXPECT_EQ(o->getComponentStatus(0).enabled, 1);
  EXPECT_EQ(o->getComponentStatus(1).enabled, 0);
  EXPECT_EQ(o->getComponentStatus(2).enabled, 0);
  EXPECT_EQ(o->getComponentStatus(3).enabled, 0);
  EXPECT_EQ(o->m_vecChunks.size(), 2u);
}

TEST_F(PhysicsObjectTest, AnUnanchoredObjectKeepsThePieceOfItsFirstComponent) {
  std::vector<SRowComponent> row = {{2, 100.0f, {1}}, {2, 1.0f, {0, 2}}, {2, 100.0f, {1, 3}}, {2, 100.0f, {2}}};
  CTestPhysicsObject* o = place(load(rowFile(row)));
  SDamageInfo& d = hit(CVector(2, 0, 0), 1.0f);
  o->getHurt(d);
  EXPECT_EQ(o->getComponentStatus(0).enabled, 1);
  // 2 and 3 left together: one chunk of the object's own definition owning both.
  ASSERT_EQ(o->m_vecChunks.size(), 2u);
  CPhysicsObjectBase* pair = o->m_vecChunks[1];
  EXPECT_STREQ(pair->getDefinition()->name, "row");
  EXPECT_EQ(pair->getComponentStatus(0).enabled, 0);
  EXPECT_EQ(pair->getComponentStatus(2).enabled, 1);
  EXPECT_EQ(pair->getComponentStatus(3).enabled, 1);
  EXPECT_NE(pair->getChildGeom(2), nullptr);
  EXPECT_NE(pair->getChildGeom(3), nullptr);
  EXPECT_EQ(o->getChildGeom(2), nullptr);
  EXPECT_FLOAT_EQ(pair->getHitPoints(), 200.0f);
}

TEST_F(PhysicsObjectTest, ChipsFadeOutAndDie) {
  std::vector<SRowComponent> row = {{3, 1.0f, {1}}, {2, 100.0f, {0}}};
  CTestPhysicsObject* o = place(load(rowFile(row)));
  SDamageInfo& d = hit(CVector(0, 0, 0), 1.0f);
  o->getHurt(d);
  ASSERT_EQ(o->m_vecChunks.size(), 1u);
  CPhysicsObjectBase* chip = o->m_vecChunks[0];
  EXPECT_FLOAT_EQ(chip->getDeathTimer(), m_game.m_fChipFadeTime);
  EXPECT_TRUE(chip->getActorFlags() & CPhysicsObjectBase::kFlagChip);
  chip->process(m_game.m_fChipFadeTime + 0.1f);
  EXPECT_TRUE(chip->getDieCalled());
  EXPECT_EQ(m_game.m_pFirstRecycled, chip);
}

TEST_F(PhysicsObjectTest, RandomGibsAreAtMostTwenty) {
  SPhysFileDesc desc = rowFile({{1, 10.0f, {}}});
  desc.gibSets = {{{0, 0}, {0, 1}, {0, 2}}};
  desc.records[1].components[0].gibSetIndex = 0;
  desc.properties[0].propertyFlags = 0x8;  // random gibs
  CTestPhysicsObject* o = place(load(desc));
  EXPECT_EQ(o->gibComponent(const_cast<CPhysicsObjectDefinition*>(o->getDefinition()), 0, nullptr), 20);
  desc.properties[0].propertyFlags = 0;  // one gib per entry
  CTestPhysicsObject* p = place(load(desc));
  EXPECT_EQ(p->gibComponent(const_cast<CPhysicsObjectDefinition*>(p->getDefinition()), 0, nullptr), 3);
}

TEST_F(PhysicsObjectTest, AnObjectWhosePartsAreAllGoneDiesOnce) {
  CTestPhysicsObject* o = place(load(rowFile({{2, 10.0f, {}}})));
  SDamageInfo& d = hit(CVector(0, 0, 0), 50.0f);
  o->getHurt(d);
  EXPECT_TRUE(o->getDieCalled());
  EXPECT_EQ(o->m_nDeaths, 1);
  EXPECT_FALSE(o->isEnabled());
  EXPECT_FLOAT_EQ(o->getHitPoints(), 0.0f);
}

// Without a gib chance the components of an object whose hit points run out are gibbed
// whole; their parts go with them and the object dies, an explosive one as well as a plain
// one. Breaking also ends its being a target, a shield target and a secret.
TEST_F(PhysicsObjectTest, AnObjectWithoutGibChanceDiesWhenItsHitPointsRunOut) {
  for (int flags : {0, 0x4}) {
    SCOPED_TRACE(flags);
    SPhysFileDesc desc = rowFile({{1, 10.0f, {}}});
    desc.properties[0].propertyFlags = flags;
    CTestPhysicsObject* o = place(load(desc));
    o->vSetGameActorFlagTargetable(true);
    o->vSetGameActorFlagShieldTarget(true);
    o->vSetGameActorFlagSecret(true);
    SDamageInfo& d = hit(CVector(0, 0, 0), 20.0f);
    o->getHurt(d);
    EXPECT_EQ(o->getComponentStatus(0).enabled, 0);
    EXPECT_EQ(o->getLogicalPartStatus(0), CPhysicsObjectBase::kPartRemoved);
    EXPECT_EQ(o->m_nDeaths, 1);
    EXPECT_FALSE(o->isEnabled());
    EXPECT_FALSE(o->bGetGameActorFlag(c_mGameActorFlag_Targetable));
    EXPECT_FALSE(o->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget));
    EXPECT_FALSE(o->bGetGameActorFlag(c_mGameActorFlag_Secret));
  }
}

// Collisions become damage above the threshold: the approach speed times the reduced mass
// in pounds, less the threshold, times the scale.
TEST_F(PhysicsObjectTest, CollisionsBecomeDamageAboveTheThreshold) {
  struct Case {
    float speed;
    float threshold;
    bool bDamaged;
  };
  const Case cases[] = {{10.0f, 1e30f, false}, {10.0f, 0.0f, true}, {0.0f, 0.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    SPhysFileDesc desc = rowFile({{1, 1000.0f, {}}});
    desc.properties[0].limitValue = c.threshold;
    desc.properties[0].baseValue3 = 1.0f;  // scale
    CTestPhysicsObject* o = place(load(desc));
    SCollisionNotify n;
    n.setActor(o);
    n.m_result.m_vecPoint = o->getWorldPosition();
    n.m_result.m_vecNormal = CVector(0, 1, 0);
    n.m_vecPointVelocity = CVector(0, -c.speed, 0);
    n.m_fInvEffectiveMass = 0.0f;
    o->convertCollisionToDamage(1, &n);
    EXPECT_EQ(o->getHitPoints() < 1000.0f, c.bDamaged);
    EXPECT_EQ(o->getContactState(), 1);
  }
}

TEST_F(PhysicsObjectTest, TwoNotifiesOfOneStepHitWithTheLargerDamage) {
  SPhysFileDesc desc = rowFile({{1, 1000.0f, {}}});
  desc.properties[0].limitValue = 0.0f;
  desc.properties[0].baseValue3 = 1.0f;
  CTestPhysicsObject* o = place(load(desc));
  SCollisionNotify n[2];
  const float speeds[2] = {10.0f, 20.0f};
  for (int i = 0; i < 2; ++i) {
    n[i].setActor(o);
    n[i].m_result.m_vecPoint = o->getWorldPosition() + o->getBodyCog();
    n[i].m_result.m_vecNormal = CVector(0, 1, 0);
    n[i].m_vecPointVelocity = CVector(0, -speeds[i], 0);
  }
  o->convertCollisionToDamage(2, n);
  const float larger = 20.0f * CPhysics::convertMassToLbs(BodyGetMassValue(o->getODEBody(nullptr)));
  EXPECT_NEAR(o->getHitPoints(), std::max(1000.0f - larger, 0.0f), 0.01f);
}

}  // namespace

namespace {

// The spreading queue holds at most 100 entries and gives back the smallest key first, the
// earliest of equal keys first.
TEST(DamageSpreadQueue, IsBoundedAndTakesTheNearestFirst) {
  CDamageSpreadQueue queue;
  for (int i = 0; i < CDamageSpreadQueue::kCapacity; ++i) EXPECT_TRUE(queue.push(i, static_cast<float>(200 - i)));
  EXPECT_TRUE(queue.full());
  EXPECT_FALSE(queue.push(500, 0.0f));
  EXPECT_EQ(queue.count(), CDamageSpreadQueue::kCapacity);
  EXPECT_EQ(queue.pop(), 99);  // key 101, the smallest
  EXPECT_EQ(queue.pop(), 98);
  CDamageSpreadQueue ties;
  ties.push(7, 1.0f);
  ties.push(3, 1.0f);
  ties.push(5, 2.0f);
  EXPECT_EQ(ties.pop(), 7);
  EXPECT_EQ(ties.pop(), 3);
  EXPECT_EQ(ties.pop(), 5);
  EXPECT_EQ(ties.pop(), -1);
}

}  // namespace
