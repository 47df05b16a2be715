// The multi-state switch: its machine's table as designed, the states' animations and
// events, the automatic return, damage and touch filters, its parts and collision boxes,
// its script methods and its saved state.
#include "core/Address32.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/flow/SMTables.h"
#include "io/MemoryStream.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/CollisionKernel.h"
#include "render/Material.h"
#include "tests/game/props/SwitchFixture.h"

#include <cstring>

namespace {

// ---- The machine's table ------------------------------------------------------------------

TEST(SwitchMachine, ArraysAreTheDesignedOnes) {
  // The table is run-length coded by event. An event's runs begin at its anRunStart entry and
  // their lengths add up to 11, one place per state in aeState order; the matching anRunAction is
  // the action for those states, -1 meaning the event is ignored. Event 86 owns runs 11 to 13 with
  // lengths 2, 1, 8 and actions -1, 1, -1: the first two states ignore it, the third, 99, takes
  // action 1, a change to S_STATE0TO1, and the other eight ignore it.
  const SSM_Table& t = SM_MultiStateSwitch::tables();
  EXPECT_EQ(std::vector<int>(t.aeState, t.aeState + t.nStateCount),
            (std::vector<int>{1, 2, 99, 100, 101, 102, 103, 104, 105, 110, 35}));
  EXPECT_EQ(std::vector<int>(t.aeEvent, t.aeEvent + t.nEventCount), (std::vector<int>{0, 29, 86, 87, 95, 32}));
  EXPECT_EQ(std::vector<int>(t.anRunStart, t.anRunStart + t.nEventCount), (std::vector<int>{0, 2, 11, 14, 18, 23}));
  EXPECT_EQ(t.nLastRun, 26) << "the end value: one past the last event's runs";
  EXPECT_EQ(std::vector<int>(t.anRunLength, t.anRunLength + 26),
            (std::vector<int>{1, 10, 2, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 8, 3, 1, 1, 6, 2, 1, 1, 1, 6, 2, 8, 1}));
  EXPECT_EQ(std::vector<int>(t.anRunAction, t.anRunAction + 26),
            (std::vector<int>{0, -1, -1, 1, 2, 3, 4, 5, 4, 0, -1, -1, 1, -1, -1, 6, 7, -1, -1, 1, 2, 3, -1, -1, 8, -1}));
  // The position in this list is the action number used in anRunAction, so reordering the actions
  // would change what the runs mean even with the arrays above unchanged.
  const EState functions[] = {S_STATE0, S_STATE0TO1, S_STATE1TO2, S_STATE2TO1, S_STATE1,
                              S_STATE2, S_STATE1TO0, S_STATE2TO0, S_DEAD};
  ASSERT_EQ(t.nActionCount, 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(t.aoAction[i].eKind, SSM_Action::eChange);
    EXPECT_EQ(t.aoAction[i].nTarget, functions[i]);
  }
}

TEST(SwitchMachine, EveryStateAndEventLeadsWhereTheTableSays) {
  const EState states[11] = {S_START,     S_END,       S_STATE0,    S_STATE1,    S_STATE2, S_STATE0TO1,
                             S_STATE1TO2, S_STATE2TO1, S_STATE1TO0, S_STATE2TO0, S_DEAD};
  const EEvent events[6] = {E_INIT, E_DONE, E_ACTIVATE, E_DEACTIVATE, E_TRANSITION, E_DIE};
  const EState N = S_INVALID;  // ignored
  // One row per state and one column per event, in the order of the two lists above. E_DONE in a
  // resting state starts the same move as E_TRANSITION, and in a moving state it ends the move.
  // E_DIE is taken in all states but start, end and dead.
  const EState expected[11][6] = {
      {S_STATE0, N, N, N, N, N},
      {N, N, N, N, N, N},
      {N, S_STATE0TO1, S_STATE0TO1, N, S_STATE0TO1, S_DEAD},
      {N, S_STATE1TO2, N, S_STATE1TO0, S_STATE1TO2, S_DEAD},
      {N, S_STATE2TO1, N, S_STATE2TO0, S_STATE2TO1, S_DEAD},
      {N, S_STATE1, N, N, N, S_DEAD},
      {N, S_STATE2, N, N, N, S_DEAD},
      {N, S_STATE1, N, N, N, S_DEAD},
      {N, S_STATE0, N, N, N, S_DEAD},
      {N, S_STATE0, N, N, N, S_DEAD},
      {N, N, N, N, N, N},
  };
  SM_MultiStateSwitch machine;
  machine.vInitData();
  const SSM_Table& t = SM_MultiStateSwitch::tables();
  for (int s = 0; s < 11; ++s) {
    for (int e = 0; e < 6; ++e) {
      SCOPED_TRACE(std::string(g_aszStateNames[states[s]]) + " " + g_aszEEventNames[events[e]]);
      // The state is written directly and just the lookup is asked, so no state function runs and
      // the eleven states can be tried without a path that leads to them.
      machine.m_eCurrentState = states[s];
      const int action = machine.nGetFunctionIndex(events[e]);
      if (expected[s][e] == N) {
        EXPECT_EQ(action, -1);
      } else {
        ASSERT_GE(action, 0);
        EXPECT_EQ(t.aoAction[action].nTarget, expected[s][e]);
      }
    }
  }
}

// ---- States -------------------------------------------------------------------------------

class MultiStateSwitch : public CSwitchFixture {};

TEST_F(MultiStateSwitch, StartsInItsInitialStateAndReportsStates) {
  struct SCase {
    int initial;
    int expected;
  };
  const SCase cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.initial);
    CMultiStateSwitch* s = makeSwitch();
    s->m_nInitialState = c.initial;
    setUp(s);
    // getCurrState gives 0, 1 or 2 for the resting states, -2 before the start and during a move,
    // and -1 once dead. Set-up alone does not enter a state; the first update does, even with zero
    // seconds.
    EXPECT_EQ(s->getCurrState(), -2) << "before the machine started";
    s->process(0.0f);
    EXPECT_EQ(s->getCurrState(), c.expected);
  }
  CMultiStateSwitch* s = startedSwitch();
  s->activate();
  EXPECT_EQ(s->eGetCurrentState(), S_STATE0TO1);
  EXPECT_EQ(s->getCurrState(), -2);
  s->poGetStateMachine()->bProcessEvent(E_DIE);
  EXPECT_EQ(s->getCurrState(), -1);
}

TEST_F(MultiStateSwitch, TransitionInTheInactiveStateActivatesAsActivateDoes) {
  const EEvent events[] = {E_ACTIVATE, E_TRANSITION};
  for (EEvent event : events) {
    switchEvents().clear();
    CMultiStateSwitch* s = startedSwitch();
    ASSERT_TRUE(s->poGetStateMachine()->bProcessEvent(event));
    EXPECT_EQ(s->eGetCurrentState(), S_STATE0TO1);
    EXPECT_EQ(raised(), (std::vector<int>{kRecordActivate}));
    // The record holds the trigger as a 32-bit address, so the pointer is compared in that form.
    EXPECT_EQ(switchEvents()[0].trigger, pointerToAddress32(s));
    EXPECT_EQ(switchEvents()[0].actor, 0u) << "the switch passes no trigger actor";
    // In the animation names c is the inactive position, a the first and b the second, so trans_ca
    // is the move from S_STATE0 to S_STATE1.
    EXPECT_EQ(s->poGetGameModelInstance()->szAnimation_GetAnimationCurrent(0), std::string("trans_ca"));
  }
}

TEST_F(MultiStateSwitch, DeactivateIsIgnoredWhenInactiveOrMoving) {
  CMultiStateSwitch* s = startedSwitch();
  s->deactivate();
  EXPECT_EQ(s->eGetCurrentState(), S_STATE0);
  s->activate();
  // The move in progress is neither stopped nor turned back, and the request is not kept: after
  // 1.2 seconds the switch rests in S_STATE1 and is not on its way to inactive.
  s->deactivate();
  EXPECT_EQ(s->eGetCurrentState(), S_STATE0TO1);
  run(s, 1.2f);
  ASSERT_EQ(s->eGetCurrentState(), S_STATE1);
  s->transition();
  s->deactivate();
  EXPECT_EQ(s->eGetCurrentState(), S_STATE1TO2);
}

TEST_F(MultiStateSwitch, DyingWhenInactiveSendsTheActivateEventBeforeTheDeathEvent) {
  CMultiStateSwitch* s = startedSwitch();
  // Sent straight to the machine, past the damage filter. From S_STATE0 the switch raises its
  // activate event first, so whatever hangs on that event still happens when an inactive switch
  // dies.
  s->poGetStateMachine()->bProcessEvent(E_DIE);
  EXPECT_EQ(s->eGetCurrentState(), S_DEAD);
  EXPECT_EQ(raised(), (std::vector<int>{kRecordActivate, kRecordDeath}));
  // Dead is final, and its parts show: only the "dead" and "const" ones.
  s->poGetStateMachine()->bProcessEvent(E_DIE);
  EXPECT_EQ(raised().size(), 2u);
  EXPECT_FALSE(s->poGetGameModelInstance()->getPartStatus(kPartLever));
  EXPECT_TRUE(s->poGetGameModelInstance()->getPartStatus(kPartDead));
  EXPECT_TRUE(s->poGetGameModelInstance()->getPartStatus(kPartConst));
}

TEST_F(MultiStateSwitch, WithoutTheActivationAnimationItPassesInOneUpdate) {
  // trans_ca is left out, and the assets are rewritten before the switch is made, because set-up
  // loads them. The moving state is entered all the same and left in the next update, so the
  // switch does not wait for an animation that cannot end.
  writeSwitchAssets({"idle_a", "idle_b", "idle_c", "trans_ab", "trans_ba"});
  CMultiStateSwitch* s = startedSwitch();
  s->activate();
  ASSERT_EQ(s->eGetCurrentState(), S_STATE0TO1);
  s->process(kSwitchFrame);
  EXPECT_EQ(s->eGetCurrentState(), S_STATE1);
}

TEST_F(MultiStateSwitch, LeverPullsAndReturnsHomeAfterItsResetTime) {
  CMultiStateSwitch* s = startedSwitch(1);
  EXPECT_EQ(raised(), (std::vector<int>{kRecordZero})) << "entering its first position at the start";
  switchEvents().clear();
  // The reset time counts from the arrival in S_STATE2, not from the pull. After 1.1 and 1.5
  // seconds the pull is 2.6 seconds old and the switch is still there. With 0.7 more it has been
  // there for at least 1.5 + 0.7 = 2.2 seconds, and the return has begun.
  s->m_fResetTime = 2.0f;
  s->transition();
  EXPECT_EQ(s->eGetCurrentState(), S_STATE1TO2);
  run(s, 1.1f);
  ASSERT_EQ(s->eGetCurrentState(), S_STATE2);
  EXPECT_EQ(raised(), (std::vector<int>{kRecordOne}));
  run(s, 1.5f);
  EXPECT_EQ(s->eGetCurrentState(), S_STATE2) << "not yet two seconds in the pulled position";
  run(s, 0.7f);
  EXPECT_TRUE(s->eGetCurrentState() == S_STATE2TO1 || s->eGetCurrentState() == S_STATE1);
  run(s, 1.2f);
  EXPECT_EQ(s->eGetCurrentState(), S_STATE1);
  EXPECT_EQ(raised(), (std::vector<int>{kRecordOne, kRecordZero}));
}

TEST_F(MultiStateSwitch, OneShotSendsItsEventOnceOthersEveryTime) {
  for (bool bOneShot : {false, true}) {
    SCOPED_TRACE(bOneShot);
    switchEvents().clear();
    CMultiStateSwitch* s = startedSwitch(1);
    // Set only after the start. Entering S_STATE1 there sends that position's event, which a
    // one-shot switch would count as its single sending, and the kRecordZero expected below would
    // be missing.
    s->oneShot = bOneShot;
    switchEvents().clear();
    for (int pull = 0; pull < 2; ++pull) {
      s->transition();
      run(s, 1.1f);
      ASSERT_EQ(s->eGetCurrentState(), S_STATE2);
      s->transition();
      run(s, 1.1f);
      ASSERT_EQ(s->eGetCurrentState(), S_STATE1);
    }
    const std::vector<int> every = {kRecordOne, kRecordZero, kRecordOne, kRecordZero};
    // One-shot holds for each event by itself: both positions report once, and the second pull is
    // silent.
    const std::vector<int> once = {kRecordOne, kRecordZero};
    EXPECT_EQ(raised(), bOneShot ? once : every);
  }
}

TEST_F(MultiStateSwitch, TimerButtonReturnsOnlyAfterItsCountDownAndResetTime) {
  struct SCase {
    float rate;       // idle_b plays at rate / reset time
    float resetTime;  // seconds
    float stillAt;    // seconds after reaching S_STATE2 the button is still there
    float goneBy;
  };
  // The timer runs from the press, through the move. The count-down outlasts the reset
  // time; then the reset time outlasts the count-down.
  const SCase cases[] = {{0.5f, 1.0f, 1.6f, 2.3f}, {6.0f, 3.0f, 2.5f, 3.1f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.rate);
    CMultiStateSwitch* s = makeSwitch();
    s->m_nInitialState = 1;
    s->activationType = CMultiStateSwitch::eActivationDamage;
    s->m_bIsTimer = true;
    s->m_fResetTime = c.resetTime;
    // The count-down idle_b plays at 0.5 / 1 = half speed in the first case and at 6 / 3 = double
    // speed in the second. The button waits for whichever ends later, the count-down or the reset
    // time.
    s->m_fAnimPlaybackRate = c.rate;
    setUp(s);
    s->process(0.0f);
    s->transition();
    while (s->eGetCurrentState() != S_STATE2) run(s, kSwitchFrame);
    // stillAt and goneBy both count from the arrival in S_STATE2, so the second run covers just
    // the difference, 2.3 - 1.6 = 0.7 seconds in the first case.
    run(s, c.stillAt);
    EXPECT_EQ(s->eGetCurrentState(), S_STATE2);
    run(s, c.goneBy - c.stillAt);
    EXPECT_NE(s->eGetCurrentState(), S_STATE2);
  }
}

TEST_F(MultiStateSwitch, DeactivatingFromTheSecondPositionChainsBackThroughTheFirst) {
  // No animation here leads from b straight to c, so the way back is made of trans_ba and trans_ac
  // in turn. The state stays S_STATE2TO0 through both; S_STATE1 is not entered on the way.
  writeSwitchAssets({"idle_a", "idle_b", "idle_c", "trans_ca", "trans_ab", "trans_ba", "trans_ac"});
  CMultiStateSwitch* s = startedSwitch(1);
  s->transition();
  run(s, 1.1f);
  ASSERT_EQ(s->eGetCurrentState(), S_STATE2);
  s->deactivate();
  EXPECT_EQ(s->eGetCurrentState(), S_STATE2TO0);
  EXPECT_EQ(s->poGetGameModelInstance()->szAnimation_GetAnimationCurrent(0), std::string("trans_ba"));
  run(s, 1.1f);
  EXPECT_EQ(s->eGetCurrentState(), S_STATE2TO0) << "the second animation follows";
  EXPECT_EQ(s->poGetGameModelInstance()->szAnimation_GetAnimationCurrent(0), std::string("trans_ac"));
  run(s, 1.1f);
  EXPECT_EQ(s->eGetCurrentState(), S_STATE0);
}

TEST_F(MultiStateSwitch, ScriptTransitionsOnlyFromTheirState) {
  CMultiStateSwitch* s = startedSwitch(2);
  // These methods count the positions from 0: their 0 is S_STATE1 and their 1 is S_STATE2. So the
  // first call does not fit a switch in S_STATE2, while the second starts S_STATE2TO1.
  s->vTransition0to1();
  EXPECT_EQ(s->eGetCurrentState(), S_STATE2);
  s->vTransition1to0();
  EXPECT_EQ(s->eGetCurrentState(), S_STATE2TO1);
}

// ---- Damage -------------------------------------------------------------------------------

class MultiStateSwitchDamage : public CSwitchFixture {
 protected:
  // Starts in S_STATE1 because an inactive switch refuses damage. Threshold and hit points are set
  // after the start, so the cases can count on 100 points and on hits below 10 being refused.
  CMultiStateSwitch* damageSwitch() {
    CMultiStateSwitch* s = startedSwitch(1, CMultiStateSwitch::eActivationDamage);
    s->damageThreshold = 10;
    s->m_fHitPoints = 100.0f;
    return s;
  }
  static SDamageInfo hit(EDamageType type, float strength, CActor* attacker) {
    SDamageInfo damage;
    damage.reset();
    damage.damageType = type;
    damage.strength = strength;
    damage.setWhoFired(attacker);
    return damage;
  }
};

TEST_F(MultiStateSwitchDamage, FiltersByTypeThresholdAndCause) {
  CActor* shooter = makeActor("Shooter");
  struct SCase {
    const char* name;
    uint32_t types;
    EDamageType type;
    float strength;
    int causedBy;
    bool bAttacker;
    bool bTaken;
  };
  // Water is taken with all bits set, but 0x7FFFFFFF already refuses it. A strength equal to the
  // threshold is enough. Cause 0 wants an attacker, 1 wants none, and 2 takes the hits here that
  // have one.
  const SCase cases[] = {
      {"every type takes water", 0xFFFFFFFFu, eDamageWater, 20, 2, true, true},
      {"water has no bit", 0x7FFFFFFFu, eDamageWater, 20, 2, true, false},
      {"bullet bit", 1, eDamageBullet, 20, 2, true, true},
      {"fire is not bullet", 1, eDamageFire, 20, 2, true, false},
      {"laser bit", 16, eDamageLaser, 20, 2, true, true},
      {"exactly the threshold", 0xFFFFFFFFu, eDamageBullet, 10, 2, true, true},
      {"below the threshold", 0xFFFFFFFFu, eDamageBullet, 9.99f, 2, true, false},
      {"actors only, none", 0xFFFFFFFFu, eDamageBullet, 20, 0, false, false},
      {"actors only, an actor", 0xFFFFFFFFu, eDamageBullet, 20, 0, true, true},
      {"environment only, an actor", 0xFFFFFFFFu, eDamageBullet, 20, 1, true, false},
      {"environment only, none", 0xFFFFFFFFu, eDamageBullet, 20, 1, false, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new switch for each case, because a taken hit leaves the old one in S_STATE1TO2.
    CMultiStateSwitch* s = damageSwitch();
    s->damageTypes = c.types;
    s->causedByEnvironment = c.causedBy;
    SDamageInfo damage = hit(c.type, c.strength, c.bAttacker ? shooter : nullptr);
    EXPECT_EQ(s->getHurt(damage), c.bTaken);
    EXPECT_EQ(s->eGetCurrentState(), c.bTaken ? S_STATE1TO2 : S_STATE1);
  }
}

TEST_F(MultiStateSwitchDamage, ARepeatedAttackCountsNothingAndInactiveOrProtectedRefuse) {
  CMultiStateSwitch* s = damageSwitch();
  SDamageInfo damage = hit(eDamageBullet, 30, nullptr);
  ASSERT_TRUE(s->getHurt(damage));
  EXPECT_FLOAT_EQ(s->m_fHitPoints, 70.0f);
  // The switch does not refuse the repeat, so the call still returns true, but the strength is set
  // to 0 and the points stay at 70.
  EXPECT_TRUE(s->getHurt(damage)) << "the same attack id reaches the actor base";
  EXPECT_FLOAT_EQ(damage.strength, 0.0f);
  EXPECT_FLOAT_EQ(s->m_fHitPoints, 70.0f);
  // 80 against the remaining 70 uses them up, and the points go back to 100 instead of below zero.
  // The switch has been moving since the first hit and takes damage all the same.
  SDamageInfo heavy = hit(eDamageBullet, 80, nullptr);
  ASSERT_TRUE(s->getHurt(heavy));
  EXPECT_FLOAT_EQ(s->m_fHitPoints, 100.0f) << "refilled when used up";

  CMultiStateSwitch* inactive = startedSwitch(0, CMultiStateSwitch::eActivationDamage);
  SDamageInfo first = hit(eDamageBullet, 30, nullptr);
  EXPECT_FALSE(inactive->getHurt(first));
  CMultiStateSwitch* guard = damageSwitch();
  guard->setActorInVulnerable(guard, true);
  SDamageInfo second = hit(eDamageBullet, 30, nullptr);
  EXPECT_FALSE(guard->getHurt(second));
  CMultiStateSwitch* script = startedSwitch(1);
  SDamageInfo third = hit(eDamageBullet, 30, nullptr);
  EXPECT_FALSE(script->getHurt(third)) << "only damage switches take damage";
}

// ---- Touch --------------------------------------------------------------------------------

TEST_F(MultiStateSwitch, TouchSwitchStaysWhileTouchedAndReturnsAfterTheLastTouch) {
  CMultiStateSwitch* plate = startedSwitch(1, CMultiStateSwitch::eActivationTouch);
  plate->m_fResetTime = 1.0f;
  CActor* walker = makeActor("Walker");
  dxGeom* foot = CreateBox(gPhysics->m_poSpace, 1, 1, 1);
  // A contact hands the switch two geoms and no actor, so the walker is known only through being
  // attached to the box.
  GeomSetActor(foot, walker);
  dxGeom* platform = plate->m_apoGeom[kPartBase];
  ASSERT_NE(platform, nullptr);
  dxJointContactGroup group = {{platform, foot}, 0, nullptr};
  // The contact is reported again before each update: once the reports stop, the reset time runs
  // out and the plate returns.
  auto touchedFrames = [&](float seconds) {
    for (float t = 0.0f; t < seconds; t += kSwitchFrame) {
      plate->notifyContact(&group);
      run(plate, kSwitchFrame);
    }
  };
  touchedFrames(kSwitchFrame);
  EXPECT_EQ(plate->eGetCurrentState(), S_STATE1TO2);
  touchedFrames(3.0f);
  EXPECT_EQ(plate->eGetCurrentState(), S_STATE2) << "held down while touched";
  // 0.9 seconds after the last touch is short of the one-second reset time; 0.9 + 0.2 = 1.1 is
  // past it.
  run(plate, 0.9f);
  EXPECT_EQ(plate->eGetCurrentState(), S_STATE2);
  run(plate, 0.2f);
  EXPECT_EQ(plate->eGetCurrentState(), S_STATE2TO1);

  // Inactive, or touched by an actor the filter refuses, nothing happens.
  CMultiStateSwitch* idle = startedSwitch(0, CMultiStateSwitch::eActivationTouch);
  dxJointContactGroup idleGroup = {{idle->m_apoGeom[kPartBase], foot}, 0, nullptr};
  idle->notifyContact(&idleGroup);
  run(idle, 0.5f);
  EXPECT_EQ(idle->eGetCurrentState(), S_STATE0);
  CMultiStateSwitch* picky = startedSwitch(1, CMultiStateSwitch::eActivationTouch);
  // The toucher's name is matched against this pattern, which Walker does not fit, so the contact
  // is refused.
  std::snprintf(picky->filterBaseName, sizeof picky->filterBaseName, "Hero*");
  dxJointContactGroup pickyGroup = {{foot, picky->m_apoGeom[kPartBase]}, 0, nullptr};
  picky->notifyContact(&pickyGroup);
  run(picky, 0.5f);
  EXPECT_EQ(picky->eGetCurrentState(), S_STATE1);
  GeomDestroy(foot);
}

// ---- Parts and collision ------------------------------------------------------------------

TEST_F(MultiStateSwitch, PartsShowTheirRoleAndBecomeCollisionBoxes) {
  for (bool bTimer : {false, true}) {
    CMultiStateSwitch* s = makeSwitch();
    // Set before set-up, which decides the visible parts: the timer part shows on a timer only,
    // yet gets no box in either case.
    s->m_bIsTimer = bTimer;
    setUp(s);
    EXPECT_TRUE(s->poGetGameModelInstance()->getPartStatus(kPartLever));
    EXPECT_EQ(s->poGetGameModelInstance()->getPartStatus(kPartTimer), bTimer);
    EXPECT_FALSE(s->poGetGameModelInstance()->getPartStatus(kPartDead));
    EXPECT_TRUE(s->poGetGameModelInstance()->getPartStatus(kPartConst));
    EXPECT_EQ(s->m_nGeomCount, 2);
    EXPECT_NE(s->m_apoGeom[kPartLever], nullptr);
    EXPECT_NE(s->m_apoGeom[kPartBase], nullptr);
    EXPECT_EQ(s->m_apoGeom[kPartTimer], nullptr);
    EXPECT_EQ(GeomGetCategoryBits(s->m_apoGeom[kPartLever]), 0x10u);
    EXPECT_EQ(GeomGetCollideBits(s->m_apoGeom[kPartLever]), 0x210D7u);
    EXPECT_EQ(GeomGetActor(s->m_apoGeom[kPartBase]), s);
  }
  // Collision parts past the tenth get no box.
  m_disc.write("skeletal/switch12.bfm", writeDeformableModel(switchModelFile({"a", "b", "c", "d", "e", "f", "late_col"})));
  CMultiStateSwitch* s = makeSwitch();
  s->modelFileName = "switch12.bfm";
  setUp(s);
  EXPECT_EQ(s->poGetGameModelInstance()->getPartCount(), 12);
  EXPECT_EQ(s->m_nGeomCount, 2);
}

// ---- Materials and the hero's paired use --------------------------------------------------

TEST_F(MultiStateSwitch, MaterialsShowWhetherActiveAndWhichPosition) {
  // Four materials exist but the model names two, one of each pair; the switch finds the partner
  // by name. The model comes with "on", yet the inactive switch shows "off", so the state decides
  // and not the model file.
  for (const char* name : {"inactive", "active", "off", "on"}) writeMaterialFile(std::string("lever/") + name, {});
  SDeformableModelDesc model = switchModelFile();
  model.materials = {plainModelMaterial("lever\\inactive"), plainModelMaterial("lever\\on")};
  m_disc.write("skeletal/lit.bfm", writeDeformableModel(model));
  CMultiStateSwitch* s = makeSwitch();
  s->modelFileName = "lit.bfm";
  setUp(s);
  s->process(0.0f);
  CMaterial** palette = s->poGetGameModelInstance()->getMaterialPalette();
  auto names = [&] { return std::string(palette[0]->name) + " " + palette[1]->name; };
  EXPECT_EQ(names(), "lever\\inactive lever\\off");
  s->activate();
  run(s, 1.1f);
  ASSERT_EQ(s->eGetCurrentState(), S_STATE1);
  EXPECT_EQ(names(), "lever\\active lever\\off");
  s->transition();
  run(s, 1.1f);
  ASSERT_EQ(s->eGetCurrentState(), S_STATE2);
  EXPECT_EQ(names(), "lever\\active lever\\on");
  // Death overrides the position: although the switch was in S_STATE2, the second material goes
  // back to "off" as well.
  s->poGetStateMachine()->bProcessEvent(E_DIE);
  EXPECT_EQ(names(), "lever\\inactive lever\\off");
}

TEST_F(MultiStateSwitch, OnlyAHeroUseSwitchWithTheHeroAnimationOffersAPairedPull) {
  struct SCase {
    const char* name;
    int activation;
    int initial;
    const char* heroAB;
    bool bSync;
  };
  const SCase cases[] = {
      {"hero use in its first position", CMultiStateSwitch::eActivationHeroUse, 1, "characters\\pull_right.ani", true},
      {"no hero animation", CMultiStateSwitch::eActivationHeroUse, 1, "", false},
      {"script switch", CMultiStateSwitch::eActivationScript, 1, "characters\\pull_right.ani", false},
      {"second position needs the other animation", CMultiStateSwitch::eActivationHeroUse, 2,
       "characters\\pull_right.ani", false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMultiStateSwitch* s = makeSwitch();
    s->activationType = c.activation;
    s->m_nInitialState = c.initial;
    s->m_szHeroSyncAnimAB = c.heroAB;
    setUp(s);
    s->process(0.0f);
    // The answer depends on the hero's animation for the move that comes next. AB serves the move
    // from S_STATE1 to S_STATE2, so a switch resting in S_STATE2 has none to offer.
    EXPECT_EQ(s->bCanSync(), c.bSync);
    EXPECT_EQ(s->m_bSyncing, c.bSync);
  }
  // The paired pull: the hero plays the base name of its animation path.
  CAnimatedTestActor* hero = makeActor("Hero", CVector(0, 0, 2));
  // The switch finds its partner through this global list. The entry is cleared at the end, so no
  // pointer to this hero stays behind for later tests.
  gHeroList[0] = hero;
  CMultiStateSwitch* s = makeSwitch("Paired");
  s->activationType = CMultiStateSwitch::eActivationHeroUse;
  s->m_nInitialState = 1;
  s->m_szHeroSyncAnimAB = "characters\\walk.ani";
  setUp(s);
  s->process(0.0f);
  ASSERT_TRUE(s->bCanSync());
  s->transition();
  EXPECT_TRUE(s->poGetGameModelInstance()->bSync_IsSyncing());
  EXPECT_EQ(hero->m_oModel.szAnimation_GetAnimationCurrent(0), std::string("walk"));
  run(s, 1.1f);
  EXPECT_EQ(s->eGetCurrentState(), S_STATE2);
  EXPECT_FALSE(s->poGetGameModelInstance()->bSync_IsSyncing()) << "stopped when the pull ends";
  gHeroList[0] = nullptr;
}

TEST_F(MultiStateSwitch, APairedPullTheHeroHasNoMoveForIsPulledAlone) {
  // The hero's set lacks his half of the pull: the switch plays its own and gets there,
  // instead of waiting in the pull on the idle loop it was playing.
  CAnimatedTestActor* hero = makeActor("Hero", CVector(0, 0, 2));
  gHeroList[0] = hero;
  CMultiStateSwitch* s = makeSwitch("Unpaired");
  s->activationType = CMultiStateSwitch::eActivationHeroUse;
  s->m_nInitialState = 1;
  s->m_szHeroSyncAnimAB = "characters\\no_such_pull.ani";
  setUp(s);
  s->process(0.0f);
  // True even here, because the animation's name is set; that the hero lacks the move comes out
  // when the pull starts.
  ASSERT_TRUE(s->bCanSync());
  s->transition();
  EXPECT_FALSE(s->poGetGameModelInstance()->bSync_IsSyncing());
  EXPECT_EQ(s->eGetCurrentState(), S_STATE1TO2);
  run(s, 1.1f);
  EXPECT_EQ(s->eGetCurrentState(), S_STATE2);
  gHeroList[0] = nullptr;
}

// ---- Script methods -----------------------------------------------------------------------

uint32_t switchCall(const char* key, std::vector<uint32_t> words) {
  // One word per argument slot, padded to four. A method with a result keeps slot 0 for it and
  // takes the object in slot 1; a void one takes the object in slot 0.
  words.resize(4, 0);
  const OstrelExport* record = OstrelVirtualMachine::findExport(key);
  EXPECT_NE(record, nullptr) << key;
  // The check above does not stop the test, so a missing record is skipped here and the first word
  // comes back as it went in.
  if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
  return words[0];
}

TEST_F(MultiStateSwitch, ScriptMethodsActAndANullSwitchReports) {
  // The classes are registered, base classes first, before switchCall looks up their exports.
  CActor::initClass(gActorClassRegistry);
  CAnimatedActor::initClass(gActorClassRegistry);
  CMultiStateSwitch::initClass(gActorClassRegistry);
  CMultiStateSwitch* s = startedSwitch();
  const uint32_t self = pointerToAddress32(s);
  EXPECT_EQ(switchCall("int CMultiStateSwitch::getCurrState{@CMultiStateSwitch}()", {0, self}), 0u);
  switchCall("void CMultiStateSwitch::activate{@CMultiStateSwitch}()", {self});
  EXPECT_EQ(s->eGetCurrentState(), S_STATE0TO1);
  struct SNull {
    const char* key;
    const char* message;
  };
  const SNull cases[] = {
      {"void CMultiStateSwitch::ostrel_vReset{@CMultiStateSwitch}()",
       "CMultiStateSwitch::ostrel_vReset - called on NULL object"},
      {"int CMultiStateSwitch::getCurrState{@CMultiStateSwitch}()",
       "CMultiStateSwitch::getCurrState - called on NULL object"},
      {"void CMultiStateSwitch::setAnimPlaybackRate{@CMultiStateSwitch}(float)",
       "CMultiStateSwitch::setAnimPlaybackRate - called on NULL object"},
  };
  for (const SNull& c : cases) {
    // Cleared so that the code read below comes from this call and not from the case before. Both
    // words passed are 0, so the object is null in whichever slot the method takes it.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    switchCall(c.key, {0, 0});
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
    EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage), c.message);
  }
}

// ---- Saved state --------------------------------------------------------------------------

TEST_F(MultiStateSwitch, SavedStateComesBackAndReloadSendsNothingWithoutRetrigger) {
  CMultiStateSwitch* s = startedSwitch(1);
  s->transition();
  run(s, 1.1f);
  ASSERT_EQ(s->eGetCurrentState(), S_STATE2);
  // Set before saving, so that byte 5 can show it: the flags follow the four-byte state, and 0x10
  // in their second byte is 0x1000.
  s->vSetGameActorFlagSecret(true);
  COutStreamMemory out;
  s->saveState(out);
  ASSERT_EQ(out.getLength(), s->getSaveStateSize());
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(out.getBuffer());
  EXPECT_EQ(bytes[0], 101) << "the state number, little-endian";
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[5], 0x10) << "the game-actor flags, little-endian";
  EXPECT_EQ(bytes[10], 0) << "sent flags of a switch that is not one-shot clear at once";

  for (bool bRetrigger : {false, true}) {
    SCOPED_TRACE(bRetrigger);
    switchEvents().clear();
    CMultiStateSwitch* copy = makeSwitch("Copy");
    copy->retriggerEvents = bRetrigger;
    copy->oneShot = false;
    setUp(copy);
    // Loading goes between set-up and the first update. That update then enters the loaded
    // S_STATE2 instead of the initial state, and entering it raises the position's event only with
    // retriggerEvents.
    CInStreamMemory in(out.getBuffer(), out.getLength());
    DynamicString error;
    ASSERT_TRUE(copy->loadState(in, error)) << static_cast<const char*>(error);
    copy->process(0.0f);
    EXPECT_EQ(copy->eGetCurrentState(), S_STATE2);
    EXPECT_TRUE(copy->bGetGameActorFlag(c_mGameActorFlag_Secret));
    EXPECT_EQ(raised(), bRetrigger ? std::vector<int>{kRecordOne} : std::vector<int>{});
  }
}

TEST_F(MultiStateSwitch, EveryCutOrUnknownStateIsRefused) {
  CMultiStateSwitch* s = startedSwitch(1);
  COutStreamMemory out;
  s->saveState(out);
  const std::string saved(out.getBuffer(), static_cast<size_t>(out.getLength()));
  CMultiStateSwitch* copy = makeSwitch("Copy");
  setUp(copy);
  // Tries each shorter length, from nothing to one byte short. The state fills bytes 0 to 3 and
  // the flags 4 to 7, so a cut at 4 still has the whole state and fails on the flags. From 12 on,
  // just the refusal is checked.
  for (size_t cut = 0; cut < saved.size(); ++cut) {
    SCOPED_TRACE(cut);
    CInStreamMemory in(saved.data(), static_cast<int>(cut));
    DynamicString error;
    EXPECT_FALSE(copy->loadState(in, error));
    const char* field = cut < 4 ? "m_eLoadedState" : cut < 8 ? "m_mGameActorFlags" : "bDeathEventSent";
    if (cut < 12) {
      EXPECT_EQ(std::string(error), std::string("CMultiStateSwitch::loadState - error reading ") + field);
    }
  }
  std::string unknown = saved;
  // Changing the low byte is enough: the saved state is S_STATE1, number 100, whose other bytes
  // are zero. 33 is not in this machine's state list, and the error is the same as for a cut in
  // that field.
  unknown[0] = 33;  // a state of another machine
  CInStreamMemory in(unknown.data(), static_cast<int>(unknown.size()));
  DynamicString error;
  EXPECT_FALSE(copy->loadState(in, error));
  EXPECT_EQ(std::string(error), "CMultiStateSwitch::loadState - error reading m_eLoadedState");
}

}  // namespace
