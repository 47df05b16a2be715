// The sonic pylon: its mount parts, its barrier (sized, filtered and owned at set-up, its
// geometry on only in the second position, following the pylon), the marks its shot hits
// carry, and the shield that never hurts it.
#include "game/props/SonicPylon.h"

#include "game/flow/SMTables.h"
#include "physics/GeomContainer.h"
#include "physics/core/CollisionKernel.h"
#include "tests/game/props/PuzzlePropFixture.h"

namespace {

// Builds pylons in a chosen position and checks the barrier each one owns, along with the marks
// left on queries that hit the pylon. The start position and the mount are fields that must be
// filled in before started() runs set-up, so pylon() takes them as arguments and tests needing
// other settings call make() and started() themselves. The barrier is reached through the pylon,
// and its geometry is expected to be on only while the pylon is in S_STATE2.
class SonicPylonTest : public CPuzzlePropFixture {
 protected:
  CSonicPylon* pylon(int initialState = 1, bool bWall = false) {
    CSonicPylon* p = make<CSonicPylon>("Pylon");
    p->m_nInitialState = initialState;
    p->m_bWallMounted = bWall;
    return started(p);
  }
  // Also gives false when there is no barrier or no geometry, so a false answer alone does not
  // prove the geometry was switched off. The set-up test therefore asserts separately that both
  // exist.
  static bool barrierGeomOn(const CSonicPylon* p) {
    const COrvantaBarrier* barrier = p->poGetBarrier();
    return barrier && barrier->m_poGeom && GeomIsEnabled(barrier->m_poGeom->m_poSingleGeom);
  }
};

TEST_F(SonicPylonTest, EachMountShowsItsOwnPartsAndHidesTheOthers) {
  for (bool bWall : {false, true}) {
    SCOPED_TRACE(bWall ? "wall" : "floor");
    const CDeformableModelInstance* model = pylon(1, bWall)->poGetGameModelInstance();
    EXPECT_EQ(model->getPartStatus(kPartFloorMount), !bWall);
    EXPECT_EQ(model->getPartStatus(kPartWallMount), bWall);
    EXPECT_TRUE(model->getPartStatus(kPartLens)) << "other parts are left alone";
  }
}

TEST_F(SonicPylonTest, TheBarrierIsSizedOwnedAndFilteredAtSetUpWithItsGeometryOff) {
  CSonicPylon* p = make<CSonicPylon>("Pylon");
  p->setWorldPosition(CVector(3, 0, 4));
  started(p);
  const COrvantaBarrier* barrier = p->poGetBarrier();
  ASSERT_NE(barrier, nullptr);
  const CBoundingBox3D& model = *p->poGetGameModelInstance()->getGoodBoundingBox();
  EXPECT_EQ(barrier->m_vecSize.x, model.max.x - model.min.x);
  EXPECT_EQ(barrier->m_vecSize.y, model.max.y - model.min.y);
  EXPECT_EQ(barrier->m_vecSize.z, model.max.z - model.min.z);
  // The box is centred on x, so its far side lies at half the width: a width of 2 would give 1.
  EXPECT_FLOAT_EQ(barrier->getBoundingBox().max.x, barrier->m_vecSize.x * 0.5f) << "the box built from that size";
  EXPECT_STREQ(static_cast<const char*>(barrier->m_szIgnoredClasses), "CShotBase");
  EXPECT_TRUE(barrier->m_bBlockEnergyShots);
  EXPECT_EQ(barrier->m_poOwner, p);
  EXPECT_EQ(barrier->m_nPushCamera, 0);
  EXPECT_EQ(barrier->getWorldPosition(), CVector(3, 0, 4));
  EXPECT_FALSE(barrierGeomOn(p));
  ASSERT_NE(barrier->m_poGeom, nullptr);
  EXPECT_TRUE(barrier->letsPass(shot(eShotType_Plain)));
}

TEST_F(SonicPylonTest, TheBarrierBlocksOnlyInTheSecondPositionAndFollowsThePylon) {
  CSonicPylon* p = pylon(2);
  ASSERT_EQ(p->eGetCurrentState(), S_STATE2);
  EXPECT_TRUE(barrierGeomOn(p));
  const CVector moved(5, 1, -2);
  p->setPos(&moved, nullptr);
  // The new place is checked after a frame, in which the pylon's process can bring the barrier
  // along.
  p->process(kFrame);
  EXPECT_EQ(p->poGetBarrier()->getWorldPosition(), moved);
  p->transition();
  // Only leaving S_STATE2 is required, as the pylon may be between positions here. No frame is
  // run, so the geometry must go off within the transition itself.
  EXPECT_NE(p->eGetCurrentState(), S_STATE2);
  EXPECT_FALSE(barrierGeomOn(p));
}

TEST_F(SonicPylonTest, ShotHitsAreMarkedInTheSecondPositionAndEnergyShotsAlways) {
  // The context column is the surface mark expected in the result. A plain shot with purpose 5
  // gives 0 in position 1 and 1 in position 2, while a laser gives 1 in both. With purpose 1 the
  // same plain shot misses altogether.
  const struct {
    const char* name;
    int state;
    int shotType;  // -1: a query of no shot
    int purpose;
    bool hit;
    int context;
  } cases[] = {
      {"plain shot, first position", 1, eShotType_Plain, 5, true, 0},
      {"plain shot, second position", 2, eShotType_Plain, 5, true, 1},
      {"energy shot, first position", 1, eShotType_Laser, 5, true, 1},
      {"energy shot, second position", 2, eShotType_Laser, 5, true, 1},
      {"plain shot's sight query, first position", 1, eShotType_Plain, 1, false, 0},
      {"camera query", 2, -1, 4, false, 0},
      {"sight query", 2, -1, 1, false, 0},
      {"general query", 1, -1, 0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSonicPylon* p = pylon(c.state);
    CCollisionInfo query;
    downRay(query, p, c.purpose, c.shotType < 0 ? nullptr : shot(c.shotType));
    EXPECT_EQ(p->collideWithMe(query), c.hit);
    // The mark belongs to the result; the query's own context must stay at 0 even when the hit is
    // marked 1.
    EXPECT_EQ(query.m_context.m_nSurface, 0);
    if (c.hit) {
      EXPECT_EQ(query.getResult()->m_context.m_nSurface, c.context);
    }
  }
}

TEST_F(SonicPylonTest, TheHerosShieldNeverDamagesIt) {
  CSonicPylon* p = make<CSonicPylon>("Pylon");
  // Makes the pylon a switch that damage can work, so the refusal below is due to the shield and
  // not to a pylon deaf to all hits.
  p->activationType = CMultiStateSwitch::eActivationDamage;
  p->m_nInitialState = 1;
  started(p);
  SDamageInfo byShield;
  byShield.reset();
  byShield.damageType = eDamageBlunt;
  byShield.strength = 10.0f;
  byShield.setWeapon(shield());
  EXPECT_FALSE(p->getHurt(byShield));
  SDamageInfo byBullet;
  byBullet.reset();
  byBullet.damageType = eDamageBullet;
  byBullet.strength = 10.0f;
  EXPECT_TRUE(p->getHurt(byBullet)) << "anything else by the switch's rule";
}

}  // namespace
