// The protective bars: the actor behind them is invulnerable from set-up or from the
// script's call, shots pass the bars and may hurt it, anything else meets the bars, and a
// blow the bars meet is counted as turned away when it would have reached what they keep.
#include "game/props/ProtectiveBars.h"

#include "core/Address32.h"
#include "game/props/BreakableConsoles.h"
#include "game/flow/SMTables.h"
#include "tests/game/props/PuzzlePropFixture.h"
#include "tests/game/props/ScriptNullCall.h"

namespace {

// Sends collision queries at the bars and then tries to hurt the actor kept behind them, reading
// both the query's answer and what it left behind. The order matters: collideWithMe switches the
// kept actor's m_bInvulnerable to suit the query it was given, and the getHurt that follows is
// judged by the flag as that query left it. The kept actor is made and started first, and its
// handle goes into containedActor before started() sets up the bars, or later through the script
// call. The eActBlocked count is checked apart from the flag, since bars can guard without
// counting a blow.
class ProtectiveBarsTest : public CPuzzlePropFixture {
 protected:
  void SetUp() override {
    CPuzzlePropFixture::SetUp();
    // The shared fixture registers the bars and the switch but not the power box, so this suite
    // adds it once the base set-up is done.
    CPowerBox::initClass(gActorClassRegistry);
  }
  // A switch hurt by any hit, started in its first position: the actor behind the bars.
  CMultiStateSwitch* prisoner() {
    CMultiStateSwitch* s = make<CMultiStateSwitch>("Prisoner");
    s->activationType = CMultiStateSwitch::eActivationDamage;
    s->m_nInitialState = 1;
    return started(s);
  }
  static bool hurts(CMultiStateSwitch* victim, int attack, EDamageType type = eDamageBullet) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = type;
    damage.strength = 1.0f;
    // Callers give every hit an id of its own, so a refused hit cannot be put down to a repeat of
    // an earlier one.
    damage.attackId = attack;
    return victim->getHurt(damage);
  }
  // A power box, which any hit from the world smashes, standing at the place.
  CPowerBox* box(const CVector& at) {
    CPowerBox* b = make<CPowerBox>("Box");
    b->causedByEnvironment = 2;
    b->setWorldPosition(at);
    return started(b);
  }
  // The sweep of a blow: a melee weapon's sphere about the place.
  static void blow(CCollisionInfo& query, const CVector& at, CActor* source) {
    // The radius of 1 decides what the blow can reach: a box at its centre is inside, one 30 along
    // x is far outside.
    query.setupSphere(at, 1.0f);
    query.m_nPurpose = 2;
    query.m_poSourceActor = source;
  }
  // Runs one frame of processing and autonomy after a hit, so that the state read next shows what
  // the hit led to.
  static void settle(CMultiStateSwitch* s) {
    s->process(kFrame);
    s->processAutonomy(kFrame);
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
  // The passing shot's query has lifted the guard given at set-up, which is why the hit on the
  // next line lands.
  EXPECT_FALSE(victim->m_bInvulnerable);
  EXPECT_TRUE(hurts(victim, 501));
  EXPECT_EQ(bars->nGetActs(eActBlocked), 0) << "a shot let through is turned away from nothing";

  CCollisionInfo sword;
  downRay(sword, bars, 2, m_poHero);
  // Starts the surface at 3 so that the 0 found afterwards must have been written by
  // collideWithMe.
  sword.m_context.m_nSurface = 3;
  EXPECT_TRUE(bars->collideWithMe(sword)) << "the blade meets the bars";
  EXPECT_EQ(sword.m_context.m_nSurface, 0);
  // The bullet left this flag false, so finding it true shows that the blade's query raised the
  // guard again.
  EXPECT_TRUE(victim->m_bInvulnerable);
  EXPECT_FALSE(hurts(victim, 502));
  EXPECT_EQ(bars->nGetActs(eActBlocked), 1) << "the blade turned away: the bars' job";
}

TEST_F(ProtectiveBarsTest, TheBoxBehindStandsTheBlowAndFallsToABulletAndWithoutBarsTheBlowSmashesIt) {
  const CVector at(0, 0, 0);
  CPowerBox* kept = box(at);
  CProtectiveBars* bars = make<CProtectiveBars>("Bars");
  bars->containedActor = CEntityHandle<CActor>(kept);
  started(bars);

  CCollisionInfo sword;
  blow(sword, at, m_poHero);
  EXPECT_TRUE(bars->collideWithMe(sword)) << "the blade meets the bars";
  EXPECT_FALSE(hurts(kept, 601, eDamageBlunt));
  settle(kept);
  EXPECT_EQ(kept->eGetCurrentState(), S_STATE1) << "the box stands";
  EXPECT_EQ(bars->nGetActs(eActBlocked), 1) << "a blow turned from the box";

  CCollisionInfo bullet;
  downRay(bullet, bars, 5, shot(eShotType_Plain));
  EXPECT_FALSE(bars->collideWithMe(bullet));
  EXPECT_TRUE(hurts(kept, 602));
  settle(kept);
  EXPECT_EQ(kept->eGetCurrentState(), S_DEAD) << "the bullet passed and smashed it";
  EXPECT_EQ(bars->nGetActs(eActBlocked), 1);

  // The control case: the same blunt damage at the same strength, but no bars. It shows that the
  // refusal above came from the bars and not from a box that ignores blunt hits.
  CPowerBox* bare = box(at);
  EXPECT_TRUE(hurts(bare, 603, eDamageBlunt)) << "no bars: the same blow lands";
  settle(bare);
  EXPECT_EQ(bare->eGetCurrentState(), S_DEAD);
}

TEST_F(ProtectiveBarsTest, ABlowThatCouldNotReachTheBoxIsNotCountedAsTurned) {
  struct SCase {
    const char* szName;
    CVector vecBox;
    bool bBoxPassedOver;  // the blow's window has struck the box already
  };
  // Each case removes one reason to count the blow. In the first the box is 30 from a sphere of
  // radius 1; in the second it is within reach, but the query has been told to ignore it.
  const SCase cases[] = {{"the box thirty feet off", CVector(30, 0, 0), false},
                         {"the box passed over by the sweep", CVector(0, 0, 0), true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    CPowerBox* kept = box(c.vecBox);
    CProtectiveBars* bars = make<CProtectiveBars>("Bars");
    bars->containedActor = CEntityHandle<CActor>(kept);
    started(bars);
    CCollisionInfo sword;
    blow(sword, bars->getWorldPosition(), m_poHero);
    if (c.bBoxPassedOver) sword.ignoreActor(kept);
    EXPECT_TRUE(bars->collideWithMe(sword)) << "the blade meets the bars";
    // The guard goes up even for a blow that could not have landed; only the count depends on
    // reach.
    EXPECT_TRUE(kept->m_bInvulnerable);
    EXPECT_EQ(bars->nGetActs(eActBlocked), 0);
  }
}

TEST_F(ProtectiveBarsTest, BarsWithNobodyBehindStillAnswerQueries) {
  // containedActor is left empty, so both queries below must be answered without an actor to guard
  // or expose.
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
  // Has to hold first, or the flag being true after the script call would prove nothing.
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
