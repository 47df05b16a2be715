// The hero's ground movement on a small ledge level: a drop of exactly 7 feet is walked
// down while a deeper one stops a walking hero at the ledge (unless a wall stands there),
// the teeter's time-out lets him walk off, landings faster than 80 are hard ones, the
// E_FALL height, the stances of standing, falling, the finish rule with its queued event,
// the death fade and a fall out of the world.
#include "game/hero/Harvik.h"

#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/flow/SMTables.h"
#include "tests/TestGameBase.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

const float kHarvikLedgeTop = 20.0f;
const float kHarvikLedgeEdgeX = 40.0f;
// Lanes along z beyond the ledge: the floor exactly 7 below, 7.25 below, and 10 below
// behind a wall.
const float kHarvikLaneExact = 10.0f;
const float kHarvikLaneDeep = 30.0f;
const float kHarvikLaneWalled = 50.0f;
// A frame time that adds up exactly.
const float kHarvikFrame = 1.0f / 32.0f;

// A hero whose footing the test decides (his body placement is not under test here), and
// whose states can be held still for a frame.
class CHarvikOnLedge : public CHarvik {
 public:
  bool isOnGround() override { return m_bTestOnGround; }
  void vProcessState(float dt) override {
    if (!m_bTestStatesHeld) CHarvik::vProcessState(dt);
  }
  bool m_bTestOnGround = true;
  bool m_bTestStatesHeld = false;
};

class HarvikLocomotion : public ::testing::Test {
 protected:
  void SetUp() override {
    initScratchMemory();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_poGame->m_fDt = kHarvikFrame;
    m_poGame->m_bAllowHeroControls = true;
    std::vector<SBvtTriDesc> tris;
    const float top = kHarvikLedgeTop, edge = kHarvikLedgeEdgeX;
    addAvoidanceLevelQuad(tris, CVector(0, top, 0), CVector(edge, top, 0), CVector(edge, top, 60),
                          CVector(0, top, 60));
    addLane(tris, 0.0f, 20.0f, top - 7.0f);
    addLane(tris, 20.0f, 40.0f, top - 7.25f);
    addLane(tris, 40.0f, 60.0f, top - 10.0f);
    addAvoidanceLevelQuad(tris, CVector(edge + 1, top - 10, 40), CVector(edge + 1, top + 10, 40),
                          CVector(edge + 1, top + 10, 60), CVector(edge + 1, top - 10, 60));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);

    m_poHero.reset(new CHarvikOnLedge);
    SM* machine = m_poHero->m_poSM;
    ASSERT_NE(machine, nullptr);
    CStrList warnings;
    machine->setup(error, warnings);
    machine->m_pOwner = m_poHero.get();
    m_poHero->m_fHealth = 100.0f;
    m_poHero->m_fHealthMax = 100.0f;
    machine->vUpdate(0.0f);
    // He carries a shield already, so his frame spawns none (this level has no models).
    m_poShield.reset(new CShield);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield.get());
  }
  void TearDown() override {
    // The death fade's checkpoint reload asks the game for a restart: not the next test's.
    gGame.m_bRestartLevelRequested = false;
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poHero.reset();
    m_poShield.reset();
    unloadAvoidanceLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    killScratchMemory();
  }
  static void addLane(std::vector<SBvtTriDesc>& tris, float z0, float z1, float y) {
    const float x0 = kHarvikLedgeEdgeX, x1 = kHarvikLedgeEdgeX + 20.0f;
    addAvoidanceLevelQuad(tris, CVector(x0, y, z0), CVector(x1, y, z0), CVector(x1, y, z1), CVector(x0, y, z1));
  }
  // The hero a foot from the ledge on the lane, pushing the stick toward it.
  void standAtLedge(float z, float fStick = 1.0f, int nJoystick = 2) {
    const CVector position(kHarvikLedgeEdgeX - 1.0f, kHarvikLedgeTop, z);
    m_poHero->setPos(&position, nullptr);
    m_poHero->invalidateFloorHeight();
    m_poHero->m_fStickMagnitude = fStick;
    m_poHero->m_fStickHeading = 0.5f * 3.14159265f;
    m_poHero->m_nJoystickState = nJoystick;
  }
  void enter(EState state) { m_poHero->m_poSM->s(state); }
  EState state() const { return m_poHero->m_poSM->m_eCurrentState; }
  void frame() { m_poHero->m_poSM->vUpdate(kHarvikFrame); }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
  std::unique_ptr<CHarvikOnLedge> m_poHero;
  std::unique_ptr<CShield> m_poShield;
};

TEST_F(HarvikLocomotion, ADropOfExactlySevenFeetIsWalkableAndADeeperOneIsNot) {
  struct SCase {
    const char* szName;
    float fLane, fStick;
    bool bOnGround, bTightrope;
    float fCooldown;
    EState eState;
    bool bWalkable;
  };
  const SCase cases[] = {
      {"a drop of exactly 7", kHarvikLaneExact, 1.0f, true, false, 0.0f, S_WALK, true},
      {"a drop of 7.25", kHarvikLaneDeep, 1.0f, true, false, 0.0f, S_WALK, false},
      {"the stick in its dead zone", kHarvikLaneDeep, 0.2f, true, false, 0.0f, S_WALK, true},
      {"the dead zone counts not in an attack", kHarvikLaneDeep, 0.2f, true, false, 0.0f, S_ATTACK, false},
      {"in the air", kHarvikLaneDeep, 1.0f, false, false, 0.0f, S_WALK, true},
      {"on a tightrope", kHarvikLaneDeep, 1.0f, true, true, 0.0f, S_WALK, true},
      {"while the teeter cools down", kHarvikLaneDeep, 1.0f, true, false, 0.1f, S_WALK, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    enter(c.eState);
    standAtLedge(c.fLane, c.fStick);
    m_poHero->m_bTestOnGround = c.bOnGround;
    m_poHero->m_bOnTightrope = c.bTightrope;
    m_poHero->m_fTeeterCooldown = c.fCooldown;
    EXPECT_EQ(m_poHero->bOKToWalkForward(), c.bWalkable);
  }
}

TEST_F(HarvikLocomotion, AWalkingHeroStopsAtADeepLedgeAndTeetersUnlessAWallStandsThere) {
  enter(S_WALK);
  standAtLedge(kHarvikLaneExact);
  frame();
  EXPECT_EQ(state(), S_WALK);
  EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, 8.0f) << "the walk speed";

  standAtLedge(kHarvikLaneWalled);
  EXPECT_FALSE(m_poHero->bClearInFront());
  frame();
  EXPECT_EQ(state(), S_WALK) << "a wall ahead: no teeter";
  EXPECT_EQ(m_poHero->m_fMoveSpeed, 0.0f);

  standAtLedge(kHarvikLaneDeep);
  EXPECT_TRUE(m_poHero->bClearInFront());
  frame();
  EXPECT_EQ(state(), S_TEETER);
  EXPECT_EQ(m_poHero->m_fMoveSpeed, 0.0f);
}

TEST_F(HarvikLocomotion, ATeeterThatTimesOutLetsTheHeroWalkOffTheLedge) {
  standAtLedge(kHarvikLaneDeep);
  enter(S_TEETER);
  float held = 0.0f;
  while (state() == S_TEETER && held < 2.0f) {
    frame();
    held += kHarvikFrame;
  }
  EXPECT_NEAR(held, 0.75f + kHarvikFrame, kHarvikFrame + 1e-4f) << "MaxTeeterTime";
  EXPECT_NE(state(), S_TEETER);
  EXPECT_FLOAT_EQ(m_poHero->m_fTeeterCooldown, 0.5f);
  enter(S_WALK);
  frame();
  EXPECT_EQ(state(), S_WALK) << "no new teeter while it cools down";
  EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, 8.0f);

  // Letting go of the stick ends a teeter at once, with no cool-down.
  m_poHero->m_fTeeterCooldown = 0.0f;
  enter(S_TEETER);
  m_poHero->m_fStickMagnitude = 0.0f;
  frame();
  EXPECT_NE(state(), S_TEETER);
  EXPECT_EQ(m_poHero->m_fTeeterCooldown, 0.0f);
}

TEST_F(HarvikLocomotion, ALandingFasterThanEightyIsAHardOne) {
  EXPECT_STREQ(CHarvik::szLandingAnimation(false, false, 80.0f, 1), "jump_land_idle");
  EXPECT_STREQ(CHarvik::szLandingAnimation(false, false, 80.5f, 1), "jump_land_epic_01");
  EXPECT_STREQ(CHarvik::szLandingAnimation(false, false, 80.0f, 2), "jump_land_walk");
  EXPECT_STREQ(CHarvik::szLandingAnimation(false, false, 80.0f, 3), "jump_land_run");
  EXPECT_STREQ(CHarvik::szLandingAnimation(false, true, 200.0f, 3), "jump_land_idle") << "the end of a leap";
  EXPECT_STREQ(CHarvik::szLandingAnimation(true, false, 200.0f, 3), "jump_land_tightrope");

  // Through the machine: a fall that lands; a hard landing counts as the end of a leap,
  // which keeps the hero in place until the landing is over, and shakes his camera.
  CGameView view;
  m_poHero->m_poView = &view;
  for (float speed : {80.0f, 80.5f}) {
    SCOPED_TRACE(speed);
    view.m_oGameShaker.clear();
    standAtLedge(kHarvikLaneExact, 0.0f, 1);
    m_poHero->m_bCameFromLeap = false;
    enter(S_FALL);
    m_poHero->m_fJumpVelocityY = speed;
    m_poHero->m_bTestOnGround = true;
    m_poHero->processStateFall(0.0f, true);
    EXPECT_EQ(state(), S_JUMPLAND);
    EXPECT_EQ(m_poHero->m_bCameFromLeap, speed > 80.0f);
    EXPECT_FLOAT_EQ(view.m_oGameShaker.m_fStrength, speed > 80.0f ? 0.1f : 0.0f);
    EXPECT_FLOAT_EQ(view.m_oGameShaker.m_fDuration, speed > 80.0f ? 1.0f : 0.0f);
  }
  m_poHero->m_poView = nullptr;
}

// A victim that takes hurt the way every combat character does: a hero's own intake
// turns the landing's generic death into his death at once.
class CHarvikLandingVictim : public CHarvikOnLedge {
 public:
  bool getHurt(SDamageInfo& damage) override { return CBCCharacter::getHurt(damage); }
};

TEST_F(HarvikLocomotion, LandingOnAnActorHurtsItWithStrength100) {
  CHarvikLandingVictim victim;
  DynamicString error;
  CStrList warnings;
  victim.m_poSM->setup(error, warnings);
  victim.m_poSM->m_pOwner = &victim;
  victim.m_poSM->vUpdate(0.0f);
  const float before = victim.m_fHealth;
  ASSERT_GT(before, 100.0f);
  m_poHero->m_poLandedOn = &victim;
  enter(S_FALL);
  enter(S_JUMPLAND);
  EXPECT_FLOAT_EQ(victim.m_fHealth, before - 100.0f);
  m_poHero->m_poLandedOn = nullptr;
}

TEST_F(HarvikLocomotion, AFallGathersSpeedAndLandsOnTheGround) {
  standAtLedge(kHarvikLaneExact, 0.0f, 1);
  m_poHero->m_fJumpVelocityY = 0.0f;
  enter(S_FALL);
  EXPECT_FLOAT_EQ(m_poHero->m_fJumpVelocityY, 50.0f) << "a fall starts fast";
  m_poHero->m_bTestOnGround = false;
  frame();
  EXPECT_EQ(state(), S_FALL);
  EXPECT_NEAR(m_poHero->m_fJumpVelocityY, 50.0f + 16.0f * kHarvikFrame, 1e-4f);
  EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, 24.0f) << "the run speed carries him on";
  m_poHero->m_bTestOnGround = true;
  frame();
  EXPECT_NE(state(), S_FALL);
}

TEST_F(HarvikLocomotion, TheHeroFallsOnlyWhenMoreThanTwoFeetAboveTheFloor) {
  EXPECT_FALSE(CHarvik::bHighEnoughToFall(0.0f));
  EXPECT_FALSE(CHarvik::bHighEnoughToFall(2.0f)) << "a step of 2 feet keeps him on the ground";
  EXPECT_TRUE(CHarvik::bHighEnoughToFall(2.01f));

  // Restarting his motion off the ground over the floor 7 below the ledge.
  struct SCase {
    float fAboveFloor;
    EState eAfter;
  };
  const SCase cases[] = {{2.0f, S_IDLE}, {2.25f, S_FALL}, {6.0f, S_FALL}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.fAboveFloor);
    enter(S_IDLE);
    const CVector position(kHarvikLedgeEdgeX + 10.0f, kHarvikLedgeTop - 7.0f + c.fAboveFloor, kHarvikLaneExact);
    m_poHero->setPos(&position, nullptr);
    m_poHero->invalidateFloorHeight();
    m_poHero->m_nJoystickState = 1;
    m_poHero->m_bTestOnGround = false;
    enter(S_RESTARTMOTION);
    EXPECT_EQ(state(), c.eAfter);
  }
}

TEST_F(HarvikLocomotion, IdleStancesFollowWhetherTheHeroIsEngaged) {
  struct SCase {
    int nStance;
    bool bEngaged, bAlwaysCombat;
    int nNext;
  };
  const SCase cases[] = {
      {0, false, false, 0}, {0, true, false, 1}, {0, false, true, 1}, {1, false, false, 0}, {1, true, false, 1},
      {2, false, false, 0}, {2, true, false, 2}, {3, false, false, 0}, {3, true, false, 1}, {3, false, true, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.nStance) + (c.bEngaged ? " engaged" : " calm"));
    EXPECT_EQ(CHarvik::nNextIdleStance(c.nStance, c.bEngaged, c.bAlwaysCombat), c.nNext);
  }
  EXPECT_STREQ(CHarvik::szIdleAnimation(3), "run_forward_stop");
  EXPECT_STREQ(CHarvik::szIdleAnimation(0), "idle_combat_01");

  // Running for more than half a second makes the next idle start with the stop.
  standAtLedge(kHarvikLaneExact, 1.0f, 3);
  enter(S_RUN);
  for (int i = 0; i < 16; ++i) frame();
  EXPECT_NE(m_poHero->m_nIdleStance, 3) << "half a second";
  frame();
  EXPECT_EQ(m_poHero->m_nIdleStance, 3);
  EXPECT_FLOAT_EQ(m_poHero->m_fMoveSpeed, 24.0f);
}

TEST_F(HarvikLocomotion, ThirtySecondsOfCalmStandingBringTheOccasionalIdleOnce) {
  standAtLedge(kHarvikLaneExact, 0.0f, 1);
  enter(S_IDLE);
  int frames = 0;
  while (state() == S_IDLE && frames < 2000) {
    frame();
    ++frames;
  }
  EXPECT_EQ(state(), S_OCCASIONAL);
  EXPECT_EQ(frames, 30 * 32 + 1) << "more than 30 s";
  frame();
  EXPECT_EQ(state(), S_IDLE) << "back at the occasional idle's end";

  // An engaged hero never turns to the occasional idle.
  m_poHero->m_bAlwaysUseCombatIdle = true;
  enter(S_RESTARTMOTION);
  enter(S_IDLE);
  EXPECT_EQ(m_poHero->m_nIdleStance, 1);
  for (int i = 0; i < 31 * 32; ++i) frame();
  EXPECT_EQ(state(), S_IDLE);
  m_poHero->m_bAlwaysUseCombatIdle = false;
}

TEST_F(HarvikLocomotion, ACounterDuringARollTakesOnlyInItsFirstEighthOfASecond) {
  for (float age : {0.0f, 0.09375f, 0.125f, 0.25f}) {
    SCOPED_TRACE(age);
    enter(S_IDLE);
    enter(S_ROLLFORWARD);
    m_poHero->m_poSM->m_fTimeInState = age;
    EXPECT_TRUE(m_poHero->bProcessEvent(E_COUNTER, nullptr)) << "taken either way";
    // Taken, the counter has no one to counter and ends at once.
    EXPECT_EQ(state() != S_ROLLFORWARD, age < 0.125f);
  }
  // Without a counter target the counter ends at once.
  enter(S_COUNTERATTACK);
  frame();
  EXPECT_NE(state(), S_COUNTERATTACK);
}

TEST_F(HarvikLocomotion, AFinishingStateSendsTheQueuedEventOnceWhenTheMachineTakesIt) {
  struct SCase {
    const char* szName;
    int nQueued;
    EState eAfterOneFrame, eAfterTwoFrames;
  };
  // The landing's end restarts the motion, which with the stick idle stands him still.
  const SCase cases[] = {
      {"nothing queued", -1, S_IDLE, S_IDLE},
      {"a queued attack", E_ATTACK, S_ATTACK, S_ATTACK},
      {"a queued event the state refuses", E_TEETER, S_IDLE, S_IDLE},
      // Taken without a change of state, it is spent: the next frame's finish ends the state.
      // (The leap it asks for is locked: he stands on an enemy.)
      {"a queued action", E_ACTION, S_JUMPLAND, S_IDLE},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    standAtLedge(kHarvikLaneExact, 0.0f, 1);
    m_poHero->m_bCameFromLeap = true;
    m_poHero->m_bJumpLock = c.nQueued == E_ACTION;
    enter(S_JUMPLAND);
    m_poHero->m_eQueuedEvent = c.nQueued;
    m_poHero->vFinishState();
    EXPECT_EQ(state(), c.eAfterOneFrame);
    if (state() == S_JUMPLAND) m_poHero->vFinishState();
    EXPECT_EQ(state(), c.eAfterTwoFrames);
    m_poHero->m_bJumpLock = false;
    enter(S_IDLE);
    EXPECT_EQ(m_poHero->m_eQueuedEvent, -1) << "a new state starts with nothing queued";
  }
}

TEST_F(HarvikLocomotion, AHeroBelowTheWorldIsDeadAtOnceUnlessAlreadyDying) {
  struct SCase {
    EState eState;
    float fHeight;
    EState eAfter;
  };
  const SCase cases[] = {
      {S_WALK, -300.5f, S_DEAD},
      {S_FALL, -1000.0f, S_DEAD},
      {S_WALK, -300.0f, S_WALK},
      {S_DIE, -400.0f, S_DIE},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(g_aszStateNames[c.eState]) + " at " + std::to_string(c.fHeight));
    enter(S_IDLE);
    enter(c.eState);
    const CVector position(10.0f, c.fHeight, 10.0f);
    m_poHero->setPos(&position, nullptr);
    // Held, the dying state does not end by itself within the frame.
    m_poHero->m_bTestStatesHeld = true;
    m_poHero->process(0.0f);
    m_poHero->m_bTestStatesHeld = false;
    EXPECT_EQ(state(), c.eAfter);
    if (c.eAfter == S_DEAD) {
      EXPECT_EQ(m_poHero->m_fHealth, 0.0f);
    }
    m_poHero->m_fHealth = 100.0f;
  }
}

TEST_F(HarvikLocomotion, TheDeathFadeEndsInTheCheckpointEvenWithTimesOfZero) {
  const float preFade = CHarvik::sGVar_fDead_PreFadeTime, fadeOut = CHarvik::sGVar_fDead_FadeOutTime;
  struct SCase {
    float fPreFade, fFadeOut;
    int nFramesToReload;
  };
  const SCase cases[] = {{1.0f, 1.0f, 66}, {0.0f, 0.0f, 2}, {0.5f, 0.0f, 18}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.fPreFade) + " then " + std::to_string(c.fFadeOut));
    CHarvik::sGVar_fDead_PreFadeTime = c.fPreFade;
    CHarvik::sGVar_fDead_FadeOutTime = c.fFadeOut;
    m_poHero->setPhysicsMode(CCharacter::ePhysicsMotor);
    enter(S_IDLE);
    enter(S_DEAD);
    EXPECT_EQ(m_poHero->m_fHealth, 0.0f);
    int frames = 0;
    while (m_poHero->getPhysicsMode() != CCharacter::ePhysicsLocked && frames < 200) {
      frame();
      ++frames;
    }
    EXPECT_EQ(frames, c.nFramesToReload);
    enter(S_RESTARTMOTION);
    EXPECT_EQ(m_poHero->getPhysicsMode(), CCharacter::ePhysicsMotor) << "leaving death restores the physics";
    EXPECT_EQ(m_poHero->m_fHealth, m_poHero->fGetHealthMax()) << "and the health";
  }
  CHarvik::sGVar_fDead_PreFadeTime = preFade;
  CHarvik::sGVar_fDead_FadeOutTime = fadeOut;
}

}  // namespace
