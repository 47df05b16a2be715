// The protective bars: the actor behind them is invulnerable from set-up or from the
// script's call, shots pass the bars and may hurt it, anything else meets the bars, and a
// blow the bars meet is counted as turned away.
#include "game/props/ProtectiveBars.h"

#include "core/Address32.h"
#include "game/flow/SMTables.h"
#include "tests/game/props/PuzzlePropFixture.h"
#include "tests/game/props/ScriptNullCall.h"

namespace {

class ProtectiveBarsTest : public CPuzzlePropFixture {
 protected:
  // A switch hurt by any hit, started in its first position: the actor behind the bars.
  CMultiStateSwitch* prisoner() {
    CMultiStateSwitch* s = make<CMultiStateSwitch>("Prisoner");
    s->activationType = CMultiStateSwitch::eActivationDamage;
    s->m_nInitialState = 1;
    return started(s);
  }
  static bool hurts(CMultiStateSwitch* victim, int attack) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = eDamageBullet;
    damage.strength = 1.0f;
    damage.attackId = attack;
    return victim->getHurt(damage);
  }
};

TEST_F(ProtectiveBarsTest, TheActorBehindCanBeShotButNotStruckThroughTheBars) {
  CMultiStateSwitch* victim = prisoner();
  CProtectiveBars* bars = make<CProtectiveBars>("Bars");
  bars->containedActor = CEntityHandle<CActor>(victim);
  started(bars);
  EXPECT_TRUE(victim->m_bInvulnerable) << "from set-up";

  CCollisionInfo bullet;
  downRay(bullet, bars, 5, shot(eShotType_Plain));
  EXPECT_FALSE(bars->collideWithMe(bullet)) << "the shot passes the bars";
  EXPECT_FALSE(victim->m_bInvulnerable);
  EXPECT_TRUE(hurts(victim, 501));
  EXPECT_EQ(bars->nGetActs(eActBlocked), 0) << "a shot let through is turned away from nothing";

  CCollisionInfo sword;
  downRay(sword, bars, 2, m_poHero);
  sword.m_context.m_nSurface = 3;
  EXPECT_TRUE(bars->collideWithMe(sword)) << "the blade meets the bars";
  EXPECT_EQ(sword.m_context.m_nSurface, 0);
  EXPECT_TRUE(victim->m_bInvulnerable);
  EXPECT_FALSE(hurts(victim, 502));
  EXPECT_EQ(bars->nGetActs(eActBlocked), 1) << "the blade turned away: the bars' job";
}

TEST_F(ProtectiveBarsTest, BarsWithNobodyBehindStillAnswerQueries) {
  CProtectiveBars* bars = started(make<CProtectiveBars>("Bars"));
  CCollisionInfo bullet;
  downRay(bullet, bars, 5, shot(eShotType_Laser));
  EXPECT_FALSE(bars->collideWithMe(bullet));
  CCollisionInfo sight;
  downRay(sight, bars, 1, nullptr);
  EXPECT_TRUE(bars->collideWithMe(sight));
  EXPECT_EQ(bars->nGetActs(eActBlocked), 0) << "a look meets the bars, but no blow was turned";
}

TEST_F(ProtectiveBarsTest, TheScriptSetsTheProtectedActorAndNullObjectsAreReported) {
  CMultiStateSwitch* victim = prisoner();
  CProtectiveBars* bars = started(make<CProtectiveBars>("Bars"));
  ASSERT_FALSE(victim->m_bInvulnerable);
  scriptCall("void CProtectiveBars::setProtectedActor{@CProtectiveBars}(@CActor)",
             {pointerToAddress32(bars), pointerToAddress32(victim)});
  EXPECT_EQ(bars->containedActor.ptr(), victim);
  EXPECT_TRUE(victim->m_bInvulnerable);
  const char* const keys[][2] = {{"void CProtectiveBars::setProtectedActor{@CProtectiveBars}(@CActor)",
                                  "CProtectiveBars::setProtectedActor - called on NULL object"}};
  expectNullCallMessages(keys);
}

}  // namespace
