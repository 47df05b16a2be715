// The laser receiver: which hits charge it, its activation (once when one-shot), its
// recovery after the hits stop, its quarter turns and its glow, its queries and its
// script methods.
#include "game/props/LaserReceiver.h"

#include "anim/BlendChannel.h"
#include "anim/SkeletalAnimation.h"
#include "core/Address32.h"
#include "core/math/MathUtil.h"
#include "game/flow/SMTables.h"
#include "physics/core/CollisionKernel.h"
#include "render/ParticleFx.h"
#include "tests/game/props/PuzzlePropFixture.h"
#include "tests/game/props/ScriptNullCall.h"

#include <cmath>

namespace {

// Feeds laser hits straight into a receiver and checks what its charge does: it starts at 100,
// falls by the strength of each hit that counts, and activates the receiver at 0. A test builds a
// receiver with receiver(), deals hits with charge(), which goes through getHurt(), and lets time
// pass with run() or process(), which move the delay, the recovery, the turns and the glow.
// Results are read from the receiver's own fields, its model and the events collected by the base
// fixture. The mode must be chosen before started(), because that call runs the set-up.
class LaserReceiverTest : public CPuzzlePropFixture {
 protected:
  CLaserReceiver* receiver(bool bOneShot = true) {
    CLaserReceiver* r = make<CLaserReceiver>("Receiver");
    r->oneShot = bOneShot;
    return started(r);
  }
  // A hit on the model part, as a beam deals it: its collision notify names the part.
  static SDamageInfo hit(int part, float strength, EDamageType type = eDamageLaser) {
    SDamageInfo damage;
    // The record is reset before it is filled, so whatever is not set below keeps its reset value.
    damage.reset();
    damage.damageType = type;
    damage.strength = strength;
    // The part index decides whether a laser charges the receiver: the lens counts, the lever does
    // not, and -1 names no part.
    damage.collisionNotify.m_result.m_context.m_entity.m_nIndex2 = part;
    return damage;
  }
  static bool charge(CLaserReceiver* r, int part, float strength, EDamageType type = eDamageLaser) {
    SDamageInfo damage = hit(part, strength, type);
    return r->getHurt(damage);
  }
};

TEST_F(LaserReceiverTest, ItStartsChargedInactiveAndTakesOnlyLasers) {
  CLaserReceiver* r = make<CLaserReceiver>("Receiver");
  EXPECT_EQ(r->activationType, CMultiStateSwitch::eActivationDamage);
  EXPECT_TRUE(r->oneShot);
  EXPECT_STREQ(static_cast<const char*>(r->modelFileName), "switch.bfm");
  // All bits set is the widest mask a level could ask for; set-up must still cut it down to 0x10.
  r->damageTypes = 0xFFFFFFFFu;
  started(r);
  EXPECT_EQ(r->damageTypes, 0x10u) << "set-up takes lasers only, whatever the level says";
  EXPECT_FALSE(r->isActive());
  EXPECT_FLOAT_EQ(r->m_fHitPoints, 100.0f);
  EXPECT_NE(r->m_nEffectState2, 0) << "the inactive glow";
  EXPECT_EQ(r->m_nEffectState1, 0);
  EXPECT_NE(r->getCurrState(), 1) << "its states do nothing: the initial one is never entered";
}

TEST_F(LaserReceiverTest, OnlyLaserHitsOnDamagePartsCharge) {
  const struct {
    const char* name;
    int part;
    EDamageType type;
    bool counts;
  } cases[] = {
      {"laser on the lens", kPartLens, eDamageLaser, true},
      {"laser on the lever", kPartLever, eDamageLaser, false},
      {"bullet on the lens", kPartLens, eDamageBullet, false},
      {"explosion on the lens", kPartLens, eDamageExplosion, false},
      {"laser naming no part", -1, eDamageLaser, false},
      {"laser naming a part beyond the model", 99, eDamageLaser, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLaserReceiver* r = receiver();
    SDamageInfo damage = hit(c.part, 30.0f, c.type);
    // The flag starts as the opposite of the expected result, so getHurt() has to write it both
    // ways: false becomes true for a hit that counts, true becomes false for one that is refused.
    damage.damageTaken = !c.counts;
    EXPECT_EQ(r->getHurt(damage), c.counts);
    EXPECT_EQ(damage.damageTaken, c.counts) << "it took the hit where it charged, and only there";
    // A hit that counts takes its strength from the charge, 100 - 30 = 70; a refused one leaves
    // the full 100.
    EXPECT_FLOAT_EQ(r->m_fHitPoints, c.counts ? 70.0f : 100.0f);
  }
  // The next two receivers get the very hit that charges in the first case, so the refusal can
  // come from nothing but the receiver's own setting.
  CLaserReceiver* guarded = receiver();
  guarded->m_bInvulnerable = true;
  EXPECT_FALSE(charge(guarded, kPartLens, 30.0f));
  CLaserReceiver* scripted = receiver();
  scripted->activationType = CMultiStateSwitch::eActivationScript;
  EXPECT_FALSE(charge(scripted, kPartLens, 30.0f));
}

TEST_F(LaserReceiverTest, AOneShotReceiverActivatesOnceAndStaysActive) {
  CLaserReceiver* r = receiver();
  ASSERT_TRUE(charge(r, kPartLens, 60.0f));
  EXPECT_FALSE(r->isActive());
  EXPECT_FALSE(r->bHasActed()) << "half charged";
  // The first 60 leaves 40 and the second would give -20, so this hit both activates the receiver
  // and tests the lower bound of 0.
  ASSERT_TRUE(charge(r, kPartLens, 60.0f));
  EXPECT_TRUE(r->isActive());
  EXPECT_FLOAT_EQ(r->m_fHitPoints, 0.0f) << "not below 0";
  EXPECT_NE(r->m_nEffectState1, 0) << "the active glow";
  EXPECT_EQ(r->m_nEffectState2, 0);
  // An active receiver still accepts the hit and returns true, but it must not raise its event
  // again.
  EXPECT_TRUE(charge(r, kPartLens, 60.0f));
  // 20 s is well past the 3 s delay and the 5 s recharge of a receiver that is not one-shot, so a
  // recovery started by mistake would show.
  run(r, 20.0f);
  EXPECT_TRUE(r->isActive());
  EXPECT_FALSE(r->m_bRecovering);
  EXPECT_EQ(raised(), std::vector<int>({kRecordZero})) << "the activate event, once";
  EXPECT_EQ(r->nGetActs(eActTriggered), 1);
}

TEST_F(LaserReceiverTest, AReceiverThatIsNotOneShotDeactivatesAfterItsDelayAndRecharges) {
  CLaserReceiver* r = receiver(false);
  ASSERT_TRUE(charge(r, kPartLens, 100.0f));
  ASSERT_TRUE(r->isActive());
  run(r, 2.9f);
  EXPECT_TRUE(r->isActive()) << "3 seconds without a hit, not fewer";
  // 2.9 + 0.2 = 3.1 s crosses the 3 s delay and leaves about 0.1 s of recovery, worth 2 points.
  run(r, 0.2f);
  EXPECT_FALSE(r->isActive());
  EXPECT_TRUE(r->m_bRecovering);
  EXPECT_NE(r->m_nEffectState2, 0);
  // "Reset Time" (5 s) for a full recharge, 20 a second: three frames of it so far.
  run(r, 2.5f);
  // 2 points from before plus 2.5 s at 20 a second make 52.
  EXPECT_NEAR(r->m_fHitPoints, 52.0f, 0.1f);
  // The missing 48 points need 2.4 s; the longer run would reach 106, so the charge has to stop at
  // 100.
  run(r, 2.7f);
  EXPECT_FLOAT_EQ(r->m_fHitPoints, 100.0f);
  // A hit stops the recovery; the receiver charges and activates again.
  ASSERT_TRUE(charge(r, kPartLens, 100.0f));
  EXPECT_FALSE(r->m_bRecovering);
  EXPECT_TRUE(r->isActive());
  // Two activations give two records, and the deactivation between them adds none.
  EXPECT_EQ(raised(), std::vector<int>({kRecordZero, kRecordZero}));
}

TEST_F(LaserReceiverTest, AResetTimeOfZeroRechargesAtOnceAndTheReceiverChargesAgain) {
  CLaserReceiver* r = receiver(false);
  // The recharge rate is the full charge over this time, 100 / 5 = 20 in the test above. Zero
  // gives no finite rate, so the charge must be filled without that division spoiling it.
  r->m_fResetTime = 0.0f;
  ASSERT_TRUE(charge(r, kPartLens, 100.0f));
  run(r, 3.2f);
  ASSERT_FALSE(r->isActive());
  EXPECT_FLOAT_EQ(r->m_fHitPoints, 100.0f);
  run(r, 1.0f);
  EXPECT_FLOAT_EQ(r->m_fHitPoints, 100.0f) << "still a number after the recharge";
  ASSERT_TRUE(charge(r, kPartLens, 100.0f));
  EXPECT_TRUE(r->isActive());
}

TEST_F(LaserReceiverTest, AQuarterTurnTakesItsTimeAndASecondCallReplacesTheTarget) {
  CLaserReceiver* r = receiver();
  ASSERT_FLOAT_EQ(r->m_fTurnSpeed, 0.2f);
  r->turnRight();
  // 7.8 s at 0.2 a second turn 1.56, just short of pi/2 at 1.5708.
  run(r, 7.8f);
  EXPECT_LT(r->getOrientation().heading, kPi * 0.5f - 0.005f);
  // The total of 7.9 s would give 1.58, so the turn must stop on its target and not run past it.
  run(r, 0.1f);
  EXPECT_NEAR(r->getOrientation().heading, kPi * 0.5f, 1e-4f) << "pi/2 at 0.2 a second: about 7.85 s";

  CLaserReceiver* other = receiver();
  other->turnLeft();
  run(other, 1.0f);
  const float heading = other->getOrientation().heading;
  EXPECT_NEAR(heading, -0.2f, 1e-3f);
  other->turnLeft();
  // The new target is -0.2 - 1.5708 = -1.7708; counting from the old target would give -3.1416.
  EXPECT_NEAR(other->m_fTargetHeading, heading - kPi * 0.5f, 1e-5f) << "from where it stands, not the old target";
}

TEST_F(LaserReceiverTest, TheGlowFillsAsTheChargeDrains) {
  CLaserReceiver* r = receiver();
  const CGameModelInstance* model = r->poGetGameModelInstance();
  const CSkeletalAnimation* fill = model->poAnimation_GetAnimationByName("glow_fill");
  ASSERT_NE(fill, nullptr);
  // 25 of 100 points drained puts the fill animation at a quarter of its end frame.
  ASSERT_TRUE(charge(r, kPartLens, 25.0f));
  r->process(kFrame);
  EXPECT_STREQ(model->szAnimation_GetAnimationCurrent(0), "glow_fill");
  EXPECT_NEAR(model->poAnimation_GetBlendChannel(0)->m_frame, fill->getEndFrame() * 0.25f, 1e-3f);
  run(r, 1.0f);
  EXPECT_NEAR(model->poAnimation_GetBlendChannel(0)->m_frame, fill->getEndFrame() * 0.25f, 1e-3f)
      << "held: the glow follows the charge, not the clock";
}

TEST_F(LaserReceiverTest, WeaponQueriesMeetTheModelWithTheGeomsOffOthersTheBox) {
  CLaserReceiver* r = receiver();
  ASSERT_NE(r->m_apoGeom[kPartLever], nullptr);
  ASSERT_TRUE(GeomIsEnabled(r->m_apoGeom[kPartLever]));
  CCollisionInfo sight;
  downRay(sight, r, 1, nullptr);
  // A surface other than 0 is put in first, so the 0 read afterwards shows that the query wrote
  // it.
  sight.m_context.m_nSurface = 7;
  EXPECT_TRUE(r->collideWithMe(sight));
  EXPECT_EQ(sight.m_context.m_nSurface, 0);
  EXPECT_TRUE(GeomIsEnabled(r->m_apoGeom[kPartLever]));

  CCollisionInfo weapon;
  downRay(weapon, r, 5, shot(eShotType_Plain));
  EXPECT_TRUE(r->collideWithMe(weapon));
  // A weapon hit must carry a part index, because getHurt() refuses a laser that names no part.
  EXPECT_GE(weapon.getResult()->m_context.m_entity.m_nIndex2, 0) << "the hit names its part";
  EXPECT_EQ(weapon.getResult()->m_context.m_nSurface, 0);
  // The weapon query leaves the geom disabled, whereas the sight query above left it enabled.
  EXPECT_FALSE(GeomIsEnabled(r->m_apoGeom[kPartLever]));
}

TEST_F(LaserReceiverTest, ScriptMethodsTurnAndAskAndReportNullObjects) {
  CLaserReceiver* r = receiver();
  const uint32_t self = pointerToAddress32(r);
  // The call that returns a bool passes a 0 ahead of the object's address; the void calls below
  // start with the object.
  EXPECT_EQ(scriptCall("bool CLaserReceiver::isActive{@CLaserReceiver}()", {0, self}), 0u);
  ASSERT_TRUE(charge(r, kPartLens, 100.0f));
  EXPECT_EQ(scriptCall("bool CLaserReceiver::isActive{@CLaserReceiver}()", {0, self}), 1u);
  scriptCall("void CLaserReceiver::turnRight{@CLaserReceiver}()", {self});
  EXPECT_NEAR(r->m_fTargetHeading, kPi * 0.5f, 1e-5f);
  // No frame runs between the two calls, so the heading is still 0 and the left turn aims at -pi/2
  // instead of undoing the right turn.
  scriptCall("void CLaserReceiver::turnLeft{@CLaserReceiver}()", {self});
  EXPECT_NEAR(r->m_fTargetHeading, -kPi * 0.5f, 1e-5f);
  const char* const keys[][2] = {
      {"void CLaserReceiver::turnRight{@CLaserReceiver}()", "CLaserReceiver::turnRight - called on NULL object"},
      {"void CLaserReceiver::turnLeft{@CLaserReceiver}()", "CLaserReceiver::turnLeft - called on NULL object"},
      {"bool CLaserReceiver::isActive{@CLaserReceiver}()", "CLaserReceiver::isActive - called on NULL object"},
  };
  expectNullCallMessages(keys);
}

}  // namespace
