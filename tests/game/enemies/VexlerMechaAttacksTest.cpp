// The robot boss's attacks: artillery strikes inside the trigger volume from the next
// frame on, cavalry rows 40, 25 and 10 feet ahead, the spotlights walking their paths (and
// turning back with ping-pong), their limit, the paths they refuse, and the hit that ends
// them all with the red beam that shrinks away.
#include "tests/game/enemies/VexlerMechaFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// Steps a robot from fightingRobot() through frames and checks what its artillery, cavalry and
// spotlights do. The artillery and cavalry tests switch an attack on and let run() turn the area
// actors that appear into a list of times and places. The spotlight tests add lights to paths and
// read the robot's light slots and beams back after process(). The counter here is raised by the
// callback bound in the last test and cleared in SetUp, since it outlives the fixture object that
// gtest makes for each test.
int s_nMechaSpotlightHits = 0;

class VexlerMechaAttacksTest : public CVexlerMechaFixture {
 protected:
  void SetUp() override {
    CVexlerMechaFixture::SetUp();
    s_nMechaSpotlightHits = 0;
  }
  // A box volume of the half extents standing at the point.
  CLinePath* trigger(const CVector& at, const CVector& half) {
    CLinePath* t = path({}, "Trigger");
    // The box is centred on the path's own origin and the position set below moves it: half
    // extents (5, 1, 5) at (30, 2, 40) cover x 25 to 35 and z 35 to 45.
    t->setBoundingBox(CBoundingBox3D(-half, half));
    const CEulerAngles level(0, 0, 0);
    t->setPosEulerAngles(&at, &level);
    return t;
  }
  // Runs the robot in frames of dt until the time; each new area of the class with the time
  // it was made.
  struct SStrike {
    float fTime;
    CVector vecAt;
  };
  // Times count from the start of this call, not from the robot's first frame, so a later run on
  // the same robot starts again at dt.
  std::vector<SStrike> run(CVexlerMecha* m, float fSeconds, const char* szArea, float dt = 0.05f) {
    std::vector<SStrike> strikes;
    std::set<CActor*> seen;
    // Areas left over from an earlier run go into the set first; otherwise they would be taken for
    // strikes of this one.
    for (CActor* a : actorsOf(szArea)) seen.insert(a);
    // Rounded, because a float quotient can land just under a whole number and a plain cast would
    // then lose the last frame.
    const int frames = static_cast<int>(std::lround(fSeconds / dt));
    for (int i = 1; i <= frames; ++i) {
      m->process(dt);
      // A strike made in the first frame gets the time dt, not 0.
      for (CActor* a : newActorsOf(szArea, seen)) strikes.push_back({i * dt, a->getWorldPosition()});
    }
    return strikes;
  }
};

// ---- Artillery -------------------------------------------------------------------------------------

TEST_F(VexlerMechaAttacksTest, ArtilleryStrikesTheNextFrameThenEveryFiveSecondsInsideTheTriggerAtItsHeight) {
  CVexlerMecha* m = fightingRobot();
  CLinePath* volume = trigger(CVector(30.0f, 2.0f, 40.0f), CVector(5.0f, 1.0f, 5.0f));
  m->m_hActor_ArtilleryTrigger = CEntityHandle<CActor>(volume);
  m->vArtilleryEnable(true);
  // 220 frames hold the strikes of the first frame, 5 s and 10 s; the one due at 15 s lies beyond
  // them.
  std::vector<SStrike> strikes = run(m, 11.0f, "CAreaOfEffect_VexlerArtillery");
  ASSERT_EQ(strikes.size(), 3u);
  const float times[] = {0.05f, 5.0f, 10.0f};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The tolerance is just over one frame, so a strike may fall one frame early or late.
    EXPECT_NEAR(strikes[i].fTime, times[i], 0.051f);
    // The box reaches from y 1 to 3, so an exact 2 shows that the height is not picked at random
    // as x and z may be.
    EXPECT_FLOAT_EQ(strikes[i].vecAt.y, 2.0f) << "the trigger's own height";
    EXPECT_LE(std::fabs(strikes[i].vecAt.x - 30.0f), 5.0f);
    EXPECT_LE(std::fabs(strikes[i].vecAt.z - 40.0f), 5.0f);
  }
  // On again while on keeps the count: the next strike is still at 15 s.
  m->vArtilleryEnable(true);
  // This run ends at 14.9 s in all and the next one at 15.1 s, so together they enclose the strike
  // at 15 s. Had the second enable restarted the count, a strike would show up here in the first
  // frame.
  strikes = run(m, 3.9f, "CAreaOfEffect_VexlerArtillery");
  EXPECT_TRUE(strikes.empty());
  strikes = run(m, 0.2f, "CAreaOfEffect_VexlerArtillery");
  EXPECT_EQ(strikes.size(), 1u);
  // Off, then on again: at once.
  m->vArtilleryEnable(false);
  // Six seconds is longer than the five between strikes, so artillery still running would be
  // caught.
  EXPECT_TRUE(run(m, 6.0f, "CAreaOfEffect_VexlerArtillery").empty());
  m->vArtilleryEnable(true);
  // One single frame, so the strike has to come at once.
  strikes = run(m, 0.05f, "CAreaOfEffect_VexlerArtillery");
  EXPECT_EQ(strikes.size(), 1u);
}

TEST_F(VexlerMechaAttacksTest, WithoutATriggerArtilleryReportsAtEachStrikeTimeAndStrikesNowhere) {
  CVexlerMecha* m = fightingRobot();
  m->vArtilleryEnable(true);
  std::vector<SStrike> strikes;
  // Six seconds hold two strike times, the first frame and 5 s. Two reports out of 120 frames show
  // that the missing trigger is reported per strike and not per frame.
  const std::string text = warnings([&] { strikes = run(m, 6.0f, "CAreaOfEffect_VexlerArtillery"); });
  EXPECT_TRUE(strikes.empty());
  size_t count = 0;
  for (size_t at = text.find("ArtilleryRegion not defined"); at != std::string::npos;
       at = text.find("ArtilleryRegion not defined", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << text;
}

// ---- Cavalry ---------------------------------------------------------------------------------------

TEST_F(VexlerMechaAttacksTest, ACavalryAttackStrikes40Then25Then10FeetAheadInOneRowAndTheNextFollowsEightSecondsLater) {
  CVexlerMecha* m = fightingRobot();
  CLinePath* volume = trigger(CVector(0.0f, -3.0f, 30.0f), CVector(20.0f, 1.0f, 20.0f));
  m->m_hActor_ArtilleryTrigger = CEntityHandle<CActor>(volume);
  m->vCavalryEnable(true);
  // Long enough for the second row: the first ends at about 1.25 s, the next attack begins at 9.25
  // s and strikes at about 9.65, 10.05 and 10.45 s.
  const std::vector<SStrike> strikes = run(m, 10.5f, "CAreaOfEffect_VexlerCavalry");
  ASSERT_EQ(strikes.size(), 6u);
  // The attack begins in the first frame and places nothing then; 0.4 s between strikes;
  // the second attack begins 8 s after the first one's last strike.
  const float times[] = {0.45f, 0.85f, 1.25f};
  // The row closes in by equal steps from 40 to 10: (40 - 10) / 2 = 15 feet.
  const float ahead[] = {40.0f, 25.0f, 10.0f};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // The table holds the times of the first row only; the second row is tied to it by the gap
    // checked after the loop.
    if (i < 3) {
      EXPECT_NEAR(strikes[i].fTime, times[i], 0.051f);
    }
    EXPECT_NEAR(strikes[i].vecAt.z, ahead[i % 3], 1e-3f);
    EXPECT_FLOAT_EQ(strikes[i].vecAt.y, -3.0f) << "at the trigger's height";
    EXPECT_LE(std::fabs(strikes[i].vecAt.x), 20.0f);
    // i - i % 3 is the index of the row's first strike: 3 for i = 3, 4 and 5.
    EXPECT_FLOAT_EQ(strikes[i].vecAt.x, strikes[i - i % 3].vecAt.x) << "one sideways shift for the row";
  }
  // 8 s of waiting plus the 0.4 s from the beginning of an attack to its first strike.
  EXPECT_NEAR(strikes[3].fTime - strikes[2].fTime, 8.4f, 0.051f);
}

TEST_F(VexlerMechaAttacksTest, CavalrySwitchedOffStopsItsAttackAndWithoutATriggerStrikesAtTheRobotsHeight) {
  CVexlerMecha* m = fightingRobot();
  const CVector at(0.0f, 7.0f, 0.0f);
  const CEulerAngles facing(0.0f, 0.0f, 0.0f);
  m->setPosEulerAngles(&at, &facing);
  // The tweaks are static and so shared by all robots; the count goes back to 3 below, before the
  // next attack begins.
  CVexlerMecha::sGVar_oTweaks.nCavalry_AOEPerAttack = 1;
  m->vCavalryEnable(true);
  std::vector<SStrike> strikes = run(m, 0.5f, "CAreaOfEffect_VexlerCavalry");
  ASSERT_EQ(strikes.size(), 1u);
  EXPECT_NEAR(strikes[0].vecAt.z, 10.0f, 1e-3f) << "a lone strike falls at the minimum distance";
  EXPECT_FLOAT_EQ(strikes[0].vecAt.y, 7.0f);
  CVexlerMecha::sGVar_oTweaks.nCavalry_AOEPerAttack = 3;
  // Switching off and on makes the next attack begin in the coming frame instead of after the wait
  // that follows the lone strike.
  m->vCavalryEnable(false);
  m->vCavalryEnable(true);
  run(m, 0.05f, "CAreaOfEffect_VexlerCavalry");
  // Makes sure that the switch-off below meets an attack under way, before its first strike.
  ASSERT_TRUE(m->m_bCavalryAttacking);
  m->vCavalryEnable(false);
  EXPECT_FALSE(m->m_bCavalryAttacking);
  // Ten seconds would be enough for the rest of this row and for the beginning of another attack.
  EXPECT_TRUE(run(m, 10.0f, "CAreaOfEffect_VexlerCavalry").empty());
}

// ---- Spotlights -----------------------------------------------------------------------------------

TEST_F(VexlerMechaAttacksTest, ASpotlightWalksItsPathAroundOrBackAndForthWithPingPong) {
  // The start key is not in the lists, since a light heads for a neighbour from the outset. A
  // negative speed walks the keys downwards: from key 0 going around it heads for 2 first, while
  // ping-pong from key 2 goes 1, 0 and then turns back to 1.
  const struct {
    bool bPingPong;
    float fSpeed;
    int nStart;
    std::vector<int> targets;  // the keys it heads for, in order
  } cases[] = {
      {true, 10.0f, 0, {1, 2, 1, 0, 1, 2}},
      {false, 10.0f, 0, {1, 2, 0, 1, 2, 0}},
      {true, -10.0f, 2, {1, 0, 1, 2, 1, 0}},
      {false, -10.0f, 0, {2, 1, 0, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bPingPong ? "ping-pong " : "around ") + std::to_string(c.fSpeed));
    CVexlerMecha* m = fightingRobot();
    CLinePath* p = path({CVector(0, 0, 30), CVector(10, 0, 30), CVector(20, 0, 30)});
    m->vSpotlightAdd(p, c.fSpeed, c.nStart, c.bPingPong);
    ASSERT_EQ(m->nGetSpotlightCount(), 1);
    std::vector<int> targets = {m->oGetSpotlight(0).nKeyTarget};
    // The longest case needs about 7 s, or 140 frames; the limit of 400 only ends the loop when a
    // light stops changing its target.
    for (int i = 0; i < 400 && targets.size() < c.targets.size(); ++i) {
      m->process(0.05f);
      if (m->oGetSpotlight(0).nKeyTarget != targets.back()) targets.push_back(m->oGetSpotlight(0).nKeyTarget);
    }
    EXPECT_EQ(targets, c.targets);
    // Each case gets its own robot and path, so both go before the next pair is made.
    deleteActor(m);
    deleteActor(p);
  }
}

TEST_F(VexlerMechaAttacksTest, ASpotlightMovesAtItsSpeedItsBeamFollowsAndOnAOneKeyPathItStandsStill) {
  CVexlerMecha* m = fightingRobot();
  CLinePath* p = path({CVector(0, 0, 30), CVector(10, 0, 30)});
  m->vSpotlightAdd(p, 4.0f, 0, false);
  // 4 feet per second for half a second gives the 2 feet checked below, for the light and for the
  // far end of its beam.
  m->process(0.5f);
  const CVexlerMecha::SSpotlight& light = m->oGetSpotlight(0);
  EXPECT_NEAR(light.vecPos.x, 2.0f, 1e-4f);
  CBeamBase* beam = dynamic_cast<CBeamBase*>(light.hBeam.ptr());
  ASSERT_NE(beam, nullptr);
  EXPECT_NEAR(beam->getEnd().x, 2.0f, 1e-3f);
  EXPECT_NEAR(beam->getStart().y, 10.0f, 1e-3f) << "from the tag \"laser\"";
  EXPECT_NE(light.nEffect, 0);

  CLinePath* still = path({CVector(5, 0, 30)}, "Still");
  m->vSpotlightAdd(still, 4.0f, 0, false);
  ASSERT_EQ(m->nGetSpotlightCount(), 2);
  // A path with one key is accepted but leads nowhere: the light ends up without path or speed at
  // its key. At its given speed this frame would have moved it 4 feet.
  m->process(1.0f);
  EXPECT_EQ(m->oGetSpotlight(1).hLinePath.ptr(), nullptr);
  EXPECT_FLOAT_EQ(m->oGetSpotlight(1).fSpeed, 0.0f);
  EXPECT_NEAR(m->oGetSpotlight(1).vecPos.x, 5.0f, 1e-5f);
}

TEST_F(VexlerMechaAttacksTest, TheEleventhSpotlightIsRefusedAndDisablingRemovesEveryLightWithItsBeam) {
  CVexlerMecha* m = fightingRobot();
  CLinePath* p = path({CVector(0, 0, 30), CVector(10, 0, 30)});
  for (int i = 0; i < CVexlerMecha::c_nSpotlightsMax; ++i) m->vSpotlightAdd(p, 1.0f, 0, false);
  ASSERT_EQ(m->nGetSpotlightCount(), 10);
  // Counted before the refused call, so that a beam made and left behind by it would show.
  const size_t beams = actorsOf("CBeamVexlerSpotlight").size();
  const std::string text = warnings([&] { m->vSpotlightAdd(p, 1.0f, 0, false); });
  EXPECT_NE(text.find("CVexlerMecha::vSpotlightAdd: c_nSpotlightsMax exceeded"), std::string::npos) << text;
  EXPECT_EQ(m->nGetSpotlightCount(), 10);
  EXPECT_EQ(actorsOf("CBeamVexlerSpotlight").size(), beams) << "no beam for a refused light";

  // The beams are fetched beforehand because the slots' handles are empty after the disable.
  std::vector<CBeamBase*> live;
  for (int i = 0; i < 10; ++i) live.push_back(dynamic_cast<CBeamBase*>(m->oGetSpotlight(i).hBeam.ptr()));
  m->vSpotlightDisable();
  EXPECT_EQ(m->nGetSpotlightCount(), 0);
  for (int i = 0; i < 10; ++i) {
    // The slots can still be read with the count at 0, and they must hold no beam and no effect
    // from the removed lights.
    EXPECT_EQ(m->oGetSpotlight(i).hBeam.ptr(), nullptr);
    EXPECT_EQ(m->oGetSpotlight(i).nEffect, 0);
    ASSERT_NE(live[i], nullptr);
    EXPECT_TRUE(live[i]->bIsDead()) << i;
  }
}

TEST_F(VexlerMechaAttacksTest, ASpotlightOnAPathWithoutKeysOrOnSomethingElseIsRefusedAndABadKeyIsClamped) {
  CVexlerMecha* m = fightingRobot();
  CLinePath* empty = path({}, "Empty");
  std::string text = warnings([&] { m->vSpotlightAdd(empty, 1.0f, 0, false); });
  EXPECT_NE(text.find("Empty has no keys"), std::string::npos) << text;
  EXPECT_EQ(m->nGetSpotlightCount(), 0);
  // The hero is an actor but not a line path, and he is reported just like a null path.
  text = warnings([&] { m->vSpotlightAdd(m_poHero, 1.0f, 0, false); });
  EXPECT_NE(text.find("CVexlerMecha::vSpotlightAdd: poLinePath NULL"), std::string::npos) << text;
  EXPECT_EQ(m->nGetSpotlightCount(), 0);

  CLinePath* p = path({CVector(0, 0, 30), CVector(10, 0, 30), CVector(20, 0, 30)});
  // Unlike the two calls above, a bad key does not cost the light: it starts at key 2, the last of
  // three, and its next target wraps around to key 0.
  text = warnings([&] { m->vSpotlightAdd(p, 1.0f, 7, false); });
  EXPECT_NE(text.find("nKey 7 OOB (0-3)"), std::string::npos) << text;
  ASSERT_EQ(m->nGetSpotlightCount(), 1);
  EXPECT_NEAR(m->oGetSpotlight(0).vecPos.x, 20.0f, 1e-5f) << "clamped to the last key";
  EXPECT_EQ(m->oGetSpotlight(0).nKeyTarget, 0);
}

TEST_F(VexlerMechaAttacksTest, KeysOnOnePointNeverHoldTheFrameAndALightWhosePathIsGoneStandsStill) {
  CVexlerMecha* m = fightingRobot();
  // All legs have length zero, so the 1 foot of this frame can never be used up by walking. A walk
  // that only stopped once it was spent would not return from process().
  CLinePath* p = path({CVector(0, 0, 30), CVector(0, 0, 30), CVector(0, 0, 30)});
  m->vSpotlightAdd(p, 10.0f, 0, true);
  m->process(0.1f);
  EXPECT_NEAR(m->oGetSpotlight(0).vecPos.z, 30.0f, 1e-5f);

  CLinePath* q = path({CVector(0, 0, 30), CVector(10, 0, 30)}, "Gone");
  m->vSpotlightAdd(q, 10.0f, 0, false);
  m->process(0.1f);
  // The light stood at x = 1 after one frame; a second frame on a live path would have taken it to
  // 2.
  deleteActor(q);
  m->process(0.1f);
  EXPECT_EQ(m->oGetSpotlight(1).hLinePath.ptr(), nullptr);
  EXPECT_NEAR(m->oGetSpotlight(1).vecPos.x, 1.0f, 1e-4f);
}

TEST_F(VexlerMechaAttacksTest, TheHeroNearALightEndsEveryLightAndTheRedBeamShrinksAwayAfterItsTime) {
  CVexlerMecha* m = fightingRobot();
  bindEvent(m->m_oEventCommand_SpotlightHit, "void mechaTestSpotlightHit()", [](void*) { ++s_nMechaSpotlightHits; });
  CLinePath* far = path({CVector(-50, 0, 60), CVector(-40, 0, 60)}, "Far");
  CLinePath* near = path({CVector(10, 0, 30), CVector(20, 0, 30)}, "Near");
  m->vSpotlightAdd(far, 1.0f, 0, false);
  // Speed 0 keeps this light at (10, 0, 30), so the hero's distances are exact. The far light is
  // there to show that a hit on one removes the other too.
  m->vSpotlightAdd(near, 0.0f, 0, false);
  // Six feet away on the ground, a hundred above: still out of reach.
  placeHero(CVector(16.0f, 100.0f, 30.0f));
  m->process(0.1f);
  EXPECT_EQ(m->nGetSpotlightCount(), 2);
  EXPECT_EQ(s_nMechaSpotlightHits, 0);

  std::set<CActor*> seen;
  // Called for its effect on the set alone: strike areas that already exist will not be counted
  // after the hit.
  newActorsOf("CAreaOfEffect_VexlerSpotlight", seen);
  // Four feet away on the ground hits where six did not, with the same hundred feet of height, so
  // only the ground distance counts.
  placeHero(CVector(14.0f, 100.0f, 30.0f));
  m->process(0.1f);
  EXPECT_EQ(m->nGetSpotlightCount(), 0) << "every light is removed at once";
  EXPECT_EQ(s_nMechaSpotlightHits, 1);
  const std::vector<CActor*> strikes = newActorsOf("CAreaOfEffect_VexlerSpotlight", seen);
  ASSERT_EQ(strikes.size(), 1u);
  EXPECT_NEAR(strikes[0]->getWorldPosition().x, 10.0f, 1e-4f) << "where the light stood";
  CBeamBase* red = m->poGetSpotlightHitBeam();
  ASSERT_NE(red, nullptr);
  EXPECT_NEAR(red->getEnd().x, 10.0f, 1e-3f);

  // Full width for 0.8 s, then shrinking to nothing over 0.2 s.
  const float width = CVexlerMecha::sGVar_oTweaks.fSpotlight_HitBeamWidth;
  // The time includes the 0.1 s frame of the hit itself, so the first row runs no further frame.
  // At 0.9 s half of the 0.2 s is left, hence 0.5; the factor of the last row is not read.
  const struct {
    float fAfter;  // seconds since the hit
    float fFactor;
    bool bAlive;
  } timeline[] = {{0.1f, 1.0f, true}, {0.7f, 1.0f, true}, {0.8f, 1.0f, true}, {0.9f, 0.5f, true}, {1.0f, 0.5f, false}};
  float t = 0.1f;
  for (const auto& step : timeline) {
    SCOPED_TRACE(step.fAfter);
    // The small margin keeps rounding in the summed t from adding a frame too many.
    for (; t < step.fAfter - 1e-4f; t += 0.05f) m->process(0.05f);
    if (step.bAlive) {
      ASSERT_NE(m->poGetSpotlightHitBeam(), nullptr);
      // The shrinking is read from the shared beam page, not from the beam actor.
      EXPECT_NEAR(CVexlerMecha::sGVar_aoBeam[2].afQuadWidthEnd[0], step.fFactor * width, 1e-3f);
    } else {
      EXPECT_EQ(m->poGetSpotlightHitBeam(), nullptr);
      EXPECT_TRUE(red->bIsDead());
    }
  }
}

}  // namespace
