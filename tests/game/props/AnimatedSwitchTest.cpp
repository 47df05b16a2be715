// The two-state animated switch: a switch without its move flips the frame after the
// request, the state events only after a real change, the touch switch held while touched
// and back its reset time after, collision per state, the hero's synchronised use, the
// damage bits, and the 59-byte saved state with every truncation refused.
#include "game/props/AnimatedSwitch.h"

#include "collision/CollisionInfo.h"
#include "game/flow/DamageInfo.h"
#include "core/Address32.h"
#include "io/MemoryStream.h"
#include "tests/game/props/PropFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Bones base and handle; the two positions' idles and, unless left out, the two moves
// (31 frames).
SSkeletonFileDesc animatedSwitchSkeletonFile(bool bMoves) {
  // The second list holds parent indexes: base has none (-1) and handle hangs on bone 0.
  SSkeletonFileDesc file = skeletonOfBones({"base", "handle"}, {-1, 0});
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  for (const char* name : {"idle_a", "idle_b"}) file.animations.push_back(gameModelNode(name, "walk.ani", -3));
  // The two moves are left out together, so such a switch has no move in either direction.
  if (bMoves)
    for (const char* name : {"trans_ab", "trans_ba"}) file.animations.push_back(gameModelNode(name, "walk.ani", -2));
  return file;
}

SDeformableModelDesc animatedSwitchModelFile() {
  // Starts from the shared figure and replaces what refers to the figure's skeleton. Offsets,
  // parts, palette and packet all have to agree on the same two bones.
  SDeformableModelDesc model = figureDeformableModelFile();
  model.skeletonName = "switch.skl";
  model.boneOffsets = {{{0, 0, 0}}, {{0, 0.5f, 0}}};
  // Only one of these two parts yields a geom, as the collision test asserts. The base's box spans
  // x = z = 0, where touch() sends its ray.
  model.parts = {{"base_col", 0, {{-1.0f, 0, -1.0f, 1.0f, 0.5f, 1.0f}}}, {"handle", 1, {{-0.1f, 0, -0.1f, 0.1f, 2, 0.1f}}}};
  model.tags.clear();
  model.palettes = {{0, 1}};
  model.lods[0].packets[0].parts = {0, 1};
  return model;
}

class AnimatedSwitchTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    writeSkeleton(true);
    m_disc.write("skeletal/switch.bfm", writeDeformableModel(animatedSwitchModelFile()));
  }
  // Overwrites the same path each time, so a test that wants no moves calls this before it makes
  // its switch.
  void writeSkeleton(bool bMoves) { m_disc.write("skeletal/switch.skb", writeSkeletonFile(animatedSwitchSkeletonFile(bMoves))); }

  // The fields are set before setup(), and the switch is returned enabled with one frame already
  // behind it. Frame counts in the tests start after that one.
  CAnimatedSwitch* makeSwitch(int activation = CAnimatedSwitch::eActivationScript, float resetTime = 5.0f) {
    CAnimatedSwitch* s = new CAnimatedSwitch;
    s->setName("Switch");
    s->modelFileName = "switch.bfm";
    s->activationType = activation;
    s->m_fResetTime = resetTime;
    m_poGame->addActorToList(s);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(s->setup(error, warnings)) << static_cast<const char*>(error);
    m_poGame->enableActor(s, true);
    step(s);
    return s;
  }
  // One frame as the game runs it: the frame, then the automatic return.
  static void step(CAnimatedSwitch* s) {
    s->process(kFrame);
    s->processAutonomy(kFrame);
  }
  // The loop also goes on while the switch rests in the wrong state, which covers the time between
  // a request and the start of its move. Sixty frames are nearly twice the 31 of a move; past that
  // it gives up and returns false, so a stuck switch fails the test instead of hanging it.
  static bool runUntilSettled(CAnimatedSwitch* s, int state) {
    for (int i = 0; i < 60 && (s->bIsTransitioning() || s->getCurrState() != state); ++i) step(s);
    return !s->bIsTransitioning() && s->getCurrState() == state;
  }
  // A ray down through the switch's base, sent by the hero.
  void touch(CAnimatedSwitch* s) {
    CCollisionInfo ray;
    ray.setupRay(CVector(0, 5, 0), CVector(0, -1, 0));
    ray.m_poSourceActor = m_poHero;
    EXPECT_TRUE(s->collideWithMe(ray));
  }
  static std::string saved(CAnimatedSwitch* s) {
    COutStreamMemory out;
    s->saveState(out);
    // The length is passed explicitly because the state contains zero bytes, which would otherwise
    // end the string early.
    return std::string(out.getBuffer(), out.getLength());
  }
};

TEST_F(AnimatedSwitchTest, WithoutItsMoveTheSwitchFlipsTheFrameAfterTheRequest) {
  writeSkeleton(false);
  CAnimatedSwitch* s = makeSwitch();
  s->vTransition();
  EXPECT_EQ(s->getCurrState(), 0);
  // Calls process() alone rather than step(), so the automatic return has no part in the flip.
  s->process(kFrame);
  EXPECT_EQ(s->getCurrState(), 1);
}

TEST_F(AnimatedSwitchTest, TheMoveRunsToItsEndBeforeTheStateChanges) {
  CAnimatedSwitch* s = makeSwitch();
  s->vTransition();
  step(s);
  EXPECT_TRUE(s->bIsTransitioning());
  EXPECT_TRUE(s->poGetGameModelInstance()->bAnimation_PlayingByName("trans_ab", 0));
  // With the step above this makes 21 of the 31 frames, so the old state must still be reported.
  for (int i = 0; i < 20; ++i) step(s);
  EXPECT_EQ(s->getCurrState(), 0) << "two thirds of the way";
  EXPECT_TRUE(runUntilSettled(s, 1));
  step(s);
  EXPECT_TRUE(s->poGetGameModelInstance()->bAnimation_PlayingByName("idle_b", 0));
}

TEST_F(AnimatedSwitchTest, TheStateEventsFollowARealChangeOnly) {
  CAnimatedSwitch* s = makeSwitch();
  // Together with the frame in makeSwitch the switch has rested in state 0 for four frames, ample
  // time for a wrong event to show.
  for (int i = 0; i < 3; ++i) step(s);
  EXPECT_FALSE(s->bZeroStateEventSent()) << "not at level start";
  s->vTransition();
  ASSERT_TRUE(runUntilSettled(s, 1));
  step(s);
  EXPECT_TRUE(s->bOneStateEventSent());
  s->vTransition1to0();
  ASSERT_TRUE(runUntilSettled(s, 0));
  step(s);
  EXPECT_TRUE(s->bZeroStateEventSent()) << "back from state 1";
}

TEST_F(AnimatedSwitchTest, ATouchSwitchHoldsWhileTouchedAndReturnsItsResetTimeAfter) {
  // Without moves the state flips at once, so the frames counted below measure the reset time and
  // nothing else.
  writeSkeleton(false);
  CAnimatedSwitch* s = makeSwitch(CAnimatedSwitch::eActivationTouch, 0.5f);
  touch(s);
  step(s);
  ASSERT_EQ(s->getCurrState(), 1);
  // 45 frames are three times the reset time. The switch would have gone back long before the end
  // if each touch did not start the wait anew.
  for (int i = 0; i < 45; ++i) {
    touch(s);
    step(s);
  }
  EXPECT_EQ(s->getCurrState(), 1) << "held a second and a half by touches";
  // At 30 frames a second the reset time of 0.5 is 15 frames. Fourteen untouched frames come to
  // about 0.47 seconds; four more make 18, or 0.6, which is past the limit without fixing the
  // exact frame of the return.
  for (int i = 0; i < 14; ++i) step(s);
  EXPECT_EQ(s->getCurrState(), 1) << "not yet half a second after the last touch";
  for (int i = 0; i < 4; ++i) step(s);
  EXPECT_EQ(s->getCurrState(), 0);
}

TEST_F(AnimatedSwitchTest, CollisionGoesWhenTheMoveToAStateWithoutItStarts) {
  CAnimatedSwitch* s = makeSwitch();
  s->m_bGeomEnable_State1 = false;
  ASSERT_EQ(s->getGeomCount(), 1);
  EXPECT_TRUE(s->bGeomsEnabled());
  s->vTransition();
  step(s);
  ASSERT_TRUE(s->bIsTransitioning());
  // The first frame starts the move and the geoms are looked at after the second, far from the end
  // of a 31-frame move. Collision therefore follows the state being moved to, not the one still
  // reported.
  step(s);
  EXPECT_FALSE(s->bGeomsEnabled()) << "off from the start of the move";
  ASSERT_TRUE(runUntilSettled(s, 1));
  s->vTransition1to0();
  step(s);
  step(s);
  EXPECT_TRUE(s->bGeomsEnabled()) << "back on as it goes to state 0";
}

TEST_F(AnimatedSwitchTest, OnlyAOneShotHeroUseSwitchOffersItselfForSynchronisedUse) {
  CAnimatedSwitch* s = makeSwitch(CAnimatedSwitch::eActivationHeroUse);
  s->syncedAnim0to1 = "hero\\pull_lever.ani";
  EXPECT_FALSE(s->bCanSync()) << "not one-shot";
  s->oneShot = true;
  EXPECT_TRUE(s->bCanSync());
  s->vTransition();
  // No frame runs after the request, so vTransition itself withdraws the offer.
  EXPECT_FALSE(s->bCanSync()) << "toggled";
  EXPECT_FALSE(s->isActorActivatable);
}

TEST_F(AnimatedSwitchTest, DamageCountsByItsFourBits) {
  struct SCase {
    uint32_t types;
    EDamageType type;
    bool bTaken;
  };
  // 0xFFFFFFFE has every bit but the lowest and still refuses laser, so laser depends on bit 0.
  // Bullet is taken with 1 and refused with 2, so it shares that bit, while 8 alone lets blunt
  // through.
  const SCase cases[] = {{0xFFFFFFFFu, eDamageLaser, true},  {1, eDamageBullet, true}, {8, eDamageBlunt, true},
                         {0xFFFFFFFEu, eDamageLaser, false}, {2, eDamageBullet, false}};
  writeSkeleton(false);
  for (const SCase& c : cases) {
    CAnimatedSwitch* s = makeSwitch(CAnimatedSwitch::eActivationDamage);
    s->damageTypes = c.types;
    SDamageInfo damage;
    damage.reset();
    damage.damageType = c.type;
    damage.strength = 10.0f;
    EXPECT_EQ(s->getHurt(damage), c.bTaken) << c.types << " " << c.type;
    step(s);
    // The return value and the state are checked separately: a refused hit must also leave the
    // switch in state 0.
    EXPECT_EQ(s->getCurrState(), c.bTaken ? 1 : 0) << c.types << " " << c.type;
    // The next pass adds another switch to the same game, so this one is disabled first.
    m_poGame->enableActor(s, false);
  }
}

TEST_F(AnimatedSwitchTest, SavedStateRoundTripsAndEveryTruncationIsRefused) {
  CAnimatedSwitch* s = makeSwitch();
  s->vTransition();
  ASSERT_TRUE(runUntilSettled(s, 1));
  // One more frame lets the idle of state 1 begin, so that its name is what gets saved.
  step(s);
  const std::string state = saved(s);
  ASSERT_EQ(state.size(), 59u);
  ASSERT_EQ(static_cast<int>(state.size()), s->getSaveStateSize());
  // The name starts at byte 27 and its field runs to the end, 27 + 32 = 59. The 7 takes in the
  // terminating zero, which a plain string literal would lose.
  EXPECT_EQ(state.substr(27, 7), std::string("idle_b\0", 7));

  // A new switch stands in state 0, so the state 1 and the idle_b seen below can only come from
  // the load.
  CAnimatedSwitch* other = makeSwitch();
  DynamicString error;
  CInStreamMemory in(state.data(), static_cast<int>(state.size()));
  ASSERT_TRUE(other->loadState(in, error)) << static_cast<const char*>(error);
  EXPECT_EQ(other->getCurrState(), 1);
  EXPECT_TRUE(other->poGetGameModelInstance()->bAnimation_PlayingByName("idle_b", 0));
  EXPECT_EQ(saved(other), state);

  // Covers each length from 0 to 58. The field named in the message changes with the cut, so only
  // its fixed beginning is compared.
  for (size_t n = 0; n < state.size(); ++n) {
    CInStreamMemory cut(state.data(), static_cast<int>(n));
    DynamicString cutError;
    EXPECT_FALSE(other->loadState(cut, cutError)) << n;
    EXPECT_NE(std::string(cutError).find("CAnimatedSwitch::loadState - error reading "), std::string::npos) << n;
  }
  struct SBad {
    size_t nAt;
    char cValue;
    const char* szField;
  };
  // The switch has states 0 and 1, so 2 is out of range. The 'x' turns the name into "xdle_b",
  // which the model does not have. Here the whole message is compared, field name included.
  const SBad bad[] = {{0, 2, "currState"}, {27, 'x', "szCurrAnim"}};
  for (const SBad& b : bad) {
    std::string broken = state;
    broken[b.nAt] = b.cValue;
    CInStreamMemory badIn(broken.data(), static_cast<int>(broken.size()));
    DynamicString badError;
    EXPECT_FALSE(other->loadState(badIn, badError)) << b.szField;
    EXPECT_EQ(std::string(badError), std::string("CAnimatedSwitch::loadState - error reading ") + b.szField);
  }
  std::string unterminated = state;
  // Fills bytes 27 to 58, leaving no terminating zero: a name may take at most 31 characters of
  // its 32-byte field.
  for (size_t i = 27; i < 59; ++i) unterminated[i] = 'a';
  CInStreamMemory longIn(unterminated.data(), static_cast<int>(unterminated.size()));
  EXPECT_FALSE(other->loadState(longIn, error)) << "a name filling its field";
}

}  // namespace

namespace {

TEST_F(AnimatedSwitchTest, ScriptMethodsActAndANullSwitchReports) {
  CActor::initClass(gActorClassRegistry);
  CAnimatedActor::initClass(gActorClassRegistry);
  CAnimatedSwitch::initClass(gActorClassRegistry);
  writeSkeleton(false);
  CAnimatedSwitch* s = makeSwitch();
  // Script calls take objects as 32-bit addresses.
  const uint32_t self = pointerToAddress32(s);
  scriptCall("void CAnimatedSwitch::vTransition0to1{@CAnimatedSwitch}()", {self});
  step(s);
  EXPECT_EQ(scriptCall("int CAnimatedSwitch::getCurrState{@CAnimatedSwitch}()", {0, self}), 1u);
  // The expected texts are written out in full because the reported name can differ from the
  // script's: setMaxHitPoints reports itself as ostrel_setMaxHitPoints.
  const char* const keys[][2] = {
      {"void CAnimatedSwitch::setMaxHitPoints{@CAnimatedSwitch}(float)",
       "CAnimatedSwitch::ostrel_setMaxHitPoints - called on NULL object"},
      {"int CAnimatedSwitch::getCurrState{@CAnimatedSwitch}()", "CAnimatedSwitch::getCurrState - called on NULL object"},
      {"void CAnimatedSwitch::disableSwitch{@CAnimatedSwitch}()",
       "CAnimatedSwitch::disableSwitch - called on NULL object"},
  };
  for (const auto& k : keys) EXPECT_EQ(nullCall(k[0]), k[1]);
}

TEST_F(AnimatedSwitchTest, TheStateEventsReachTheScriptWithTheSwitch) {
  writeSkeleton(false);
  // Built by hand instead of through makeSwitch, since the events have to be in place before
  // setup(). One signature ends in a semicolon and the other does not; both must work.
  CAnimatedSwitch* s = new CAnimatedSwitch;
  s->setName("Switch");
  s->modelFileName = "switch.bfm";
  s->zeroStateEvent.setData("void switchRecord0(int,int)");
  s->oneStateEvent.setData("void switchRecord1(int,int);");
  m_poGame->addActorToList(s);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(s->setup(error, warnings)) << static_cast<const char*>(error);
  for (int i = 0; i < 3; ++i) step(s);
  EXPECT_TRUE(switchEvents().empty());
  s->vTransition();
  for (int i = 0; i < 3; ++i) step(s);
  s->vTransition1to0();
  for (int i = 0; i < 3; ++i) step(s);
  ASSERT_EQ(switchEvents().size(), 2u);
  // The recorder number tells which script function ran, so the order must be state 1 first, then
  // state 0.
  EXPECT_EQ(switchEvents()[0].recorder, 1);
  EXPECT_EQ(switchEvents()[1].recorder, 0);
  EXPECT_EQ(switchEvents()[1].trigger, pointerToAddress32(s));
}

}  // namespace
