// Trigger volumes: the side code of points, the events of actors entering, staying in and
// leaving, the filters, damage, the region operations and the saved enable state.
#include "core/Address32.h"
#include "core/ScratchMemory.h"
#include "game/flow/DamageInfo.h"
#include "io/MemoryStream.h"
#include "tests/actors/WorldActorFixture.h"
#include "tests/world/SetLoadFixture.h"
#include "world/PortalSet.h"

namespace {

class CTriggerTest : public CWorldActorFixture {
 protected:
  // A trigger at the origin of the size and type, its events bound to the recorders of
  // the same index.
  CTrigger* makeTrigger(int activationType, const CVector& size = CVector(10, 10, 10)) {
    CTrigger* trigger = place<CTrigger>("Gate", CVector(0, 0, 0));
    trigger->m_nActivationType = activationType;
    trigger->m_vecTriggerSize = size;
    // Event i goes to recorder i, so raised() lists event numbers in the order they were raised,
    // and they compare directly with the CTrigger event constants.
    for (int i = 0; i < CTrigger::kEventCount; ++i) trigger->m_aoEvents[i].setData(recorderKey(i).c_str());
    return trigger;
  }
  // The recorded arguments are 32-bit addresses, so pointers are brought to that form before they
  // are compared.
  static uint32_t word(const void* pointer) { return pointerToAddress32(pointer); }
  // As the frame does: a disabled trigger is not processed.
  void frames(CTrigger* trigger, int count, float dt = 0.1f) {
    // The test for enabled is inside the loop because a one-shot trigger disables itself partway
    // through.
    for (int i = 0; i < count; ++i)
      if (trigger->isEnabled()) trigger->processAutonomy(dt);
  }
};

TEST_F(CTriggerTest, CodePointTellsInsideFromTheTwoSides) {
  CTrigger* box = makeTrigger(CTrigger::eActivationContainsActor, CVector(4, 2, 2));
  setUp(box);
  CTrigger* cylinder = makeTrigger(CTrigger::eActivationContainsActor, CVector(4, 2, 2));
  cylinder->m_nShape = CTrigger::eShapeCylinder;
  setUp(cylinder);
  struct SCase {
    CVector point;
    // 0 is inside; otherwise the sign tells the side in X, and an x of exactly 0 counts as the
    // positive side.
    int box;
    int cylinder;
  };
  const SCase cases[] = {
      {CVector(2, 0, 0), 0, 0},        // on a face
      {CVector(0, 1.005f, 0), 0, 0},   // just above the top, within the slack
      {CVector(0, 1.02f, 0), 1, 1},    // beyond it
      {CVector(-3, 0, 0), -1, -1},     // the -X side
      {CVector(1.9f, 0, 0.9f), 0, 1},  // in the box, outside the ellipse
      {CVector(1, 0, 0.5f), 0, 0},     // inside both
      {CVector(-1.9f, 0, -0.9f), 0, -1},
  };
  // A size of (4, 2, 2) gives half sizes 2, 1 and 1. The top is at 1, so 1.005 is within the slack
  // and 1.02 is not. For the cylinder, (1.9, 0.9) gives (1.9 / 2)^2 + 0.9^2 = 1.71, above 1 and so
  // outside the ellipse, while (1, 0.5) gives 0.5.
  for (const SCase& c : cases) {
    EXPECT_EQ(box->codePoint(c.point), c.box) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(cylinder->codePoint(c.point), c.cylinder) << c.point.x << "," << c.point.y << "," << c.point.z;
  }
  EXPECT_FALSE(box->containsActor(nullptr));
}

TEST_F(CTriggerTest, AnActorWalkingThroughAFlowTriggerRaisesTheStreamEventsInOrder) {
  CActor* walker = place<CActor>("Walker", CVector(8, 0, 0));
  CTrigger* trigger = makeTrigger(CTrigger::eActivationFlow);
  setUp(trigger);
  // The trigger is 10 wide, with faces at x = 5 and -5: the walker is outside at 8, inside at 4, 0
  // and -4, and outside again at -8. It moves before the trigger is processed, so each frame sees
  // the new place.
  for (float x : {8.0f, 4.0f, 0.0f, -4.0f, -8.0f}) {
    moveTo(walker, CVector(x, 0, 0));
    trigger->processAutonomy(0.1f);
  }
  using T = CTrigger;
  // The first frame sees the walker outside; it becomes active when the walker enters.
  std::vector<int> got = raised();
  ASSERT_FALSE(got.empty());
  // On events and edges follow the trigger's active state, not the walker's crossing, so they are
  // taken out here and the edge's place is checked apart.
  std::vector<int> streamOnly;
  for (int e : got)
    if (e != T::eEventOn && e != T::eEventRisingEdge && e != T::eEventFallingEdge) streamOnly.push_back(e);
  // Coming from +X gives the enter-upstream event, before the actor event of the same frame. The
  // frame of entry also raises the first inside event, which makes three for 4, 0 and -4; the
  // frame of leaving raises none.
  EXPECT_EQ(streamOnly,
            (std::vector<int>{T::eEventEnterUpStream, T::eEventActorEnter, T::eEventActorInside, T::eEventActorInside,
                              T::eEventActorInside, T::eEventLeaveUpStream, T::eEventActorLeave}));
  EXPECT_EQ(got.front(), T::eEventEnterUpStream) << "the event calls of the tracking step come before the edge";
  EXPECT_EQ(got.back(), T::eEventFallingEdge);
  for (const SRecordedEvent& event : recordedEvents()) {
    EXPECT_EQ(event.first, word(trigger));
    // Events numbered from eEventActorEnter up carry the actor as second argument; for the lower
    // ones only the trigger is checked.
    if (event.recorder >= T::eEventActorEnter) {
      EXPECT_EQ(event.second, word(walker));
    }
  }
}

TEST_F(CTriggerTest, AnActorFirstSeenInsideGetsEnterAndInsideAndNoStreamEvent) {
  place<CActor>("Inside", CVector(1, 0, 0));
  CTrigger* trigger = makeTrigger(CTrigger::eActivationFlow);
  setUp(trigger);
  trigger->processAutonomy(0.1f);
  using T = CTrigger;
  // No earlier frame saw the actor outside, so there is no side it came from and no stream event.
  // The edge and the on event follow the actor events.
  EXPECT_EQ(raised(), (std::vector<int>{T::eEventActorEnter, T::eEventActorInside, T::eEventRisingEdge, T::eEventOn}));
  EXPECT_TRUE(trigger->m_bActive);
}

TEST_F(CTriggerTest, OnEventWaitsItsPeriodAndAOneShotRaisesOnlyItsFirstEvent) {
  place<CActor>("Inside", CVector(1, 0, 0));
  CTrigger* periodic = makeTrigger(CTrigger::eActivationContainsActor);
  // Starts at 1: eEventOn is index 0 and is the one event left to record.
  for (int i = 1; i < CTrigger::kEventCount; ++i) periodic->m_aoEvents[i].setData("");
  periodic->m_fOnEventPeriod = 2.0f;
  setUp(periodic);
  // The first on event comes with the first frame, at 0.5 s, the next ones 2 s apart at 2.5 and
  // 4.5; the one after would fall at 6.5, past the end.
  frames(periodic, 10, 0.5f);  // five seconds
  EXPECT_EQ(raised(), (std::vector<int>{CTrigger::eEventOn, CTrigger::eEventOn, CTrigger::eEventOn}));

  recordedEvents().clear();
  CTrigger* once = makeTrigger(CTrigger::eActivationContainsActor);
  once->m_bOneShot = true;
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(once->setup(error, warnings));
  EXPECT_STREQ(warnings.get(0), "One-shot trigger specifies multiple events that can be raised.");
  frames(once, 5);
  // The actor's entry is the first event of the frame. It disables the trigger, so the inside,
  // edge and on events of the same frame are not raised.
  EXPECT_EQ(raised(), (std::vector<int>{CTrigger::eEventActorEnter}));
  EXPECT_TRUE(once->isDisabled());
}

// The cache of candidates holds no hero: a hero set before the trigger's set-up still
// enters, beside the cached actors.
TEST_F(CTriggerTest, TheHeroEntersBesideTheCachedCandidates) {
  CActor* hero = place<CActor>("Hero", CVector(1, 0, 0));
  game().setHero(hero, 0);
  // Stands outside the trigger and raises nothing, but it gives the cache a candidate, which the
  // assertion below requires.
  place<CActor>("Crate", CVector(30, 0, 0));
  CTrigger* trigger = makeTrigger(CTrigger::eActivationContainsActor);
  for (int i = 0; i < CTrigger::kEventCount; ++i) trigger->m_aoEvents[i].setData("");
  trigger->m_aoEvents[CTrigger::eEventActorEnter].setData(recorderKey(CTrigger::eEventActorEnter).c_str());
  setUp(trigger);
  ASSERT_GT(trigger->m_nCandidateCount, 0);
  trigger->processAutonomy(0.1f);
  EXPECT_EQ(raised(), (std::vector<int>{CTrigger::eEventActorEnter}));
  // The hero belongs to this test; the game must not keep pointing to it afterwards.
  game().setHero(nullptr, 0);
}

TEST_F(CTriggerTest, FiltersRefuseByHeroDeathSoftBodyNameAndClass) {
  CActor* hero = place<CActor>("Hero", CVector(0, 0, 0));
  game().setHero(hero, 0);
  CCharacter* dead = place<CCharacter>("Soldier", CVector(0, 0, 0));
  dead->setDeadState(CCharacter::kDeadStateDead);
  CCharacter* alive = place<CCharacter>("Robot", CVector(0, 0, 0));
  CActor* plain = place<CActor>("Crate", CVector(0, 0, 0));
  CTrigger* trigger = makeTrigger(CTrigger::eActivationContainsActor);
  struct SCase {
    // For each filter 1 accepts only that kind, 0 refuses it and 2 ignores it. The dead and
    // soft-body filters judge characters only: the hero and the crate, plain actors here, pass
    // them whatever the value.
    int hero, dead, sbs;
    const char* name;
    // A class expression matches derived classes too: a CCharacter passes CCharacterBase, and !
    // turns the match around.
    const char* classes;
    bool hero_, dead_, alive_, plain_;
  };
  const SCase cases[] = {
      {2, 2, 2, "*", "CActor", true, true, true, true},
      {1, 2, 2, "*", "CActor", true, false, false, false},
      {0, 2, 2, "*", "CActor", false, true, true, true},
      {2, 1, 2, "*", "CActor", true, true, false, true},
      {2, 0, 2, "*", "CActor", true, false, true, true},
      {2, 2, 1, "*", "CActor", true, false, false, true},  // no character has a soft body
      {2, 2, 0, "*", "CActor", true, true, true, true},
      {2, 2, 2, "s*", "CActor", false, true, false, false},  // names match without case
      {2, 2, 2, "*", "CCharacterBase", false, true, true, false},
      {2, 2, 2, "*", "!CCharacterBase", true, false, false, true},
  };
  for (const SCase& c : cases) {
    // isValidOriginator reads the settings at each call, so changing them between cases is enough
    // and no set-up is run.
    trigger->m_nFilterHeroExclusive = c.hero;
    trigger->m_nFilterDeadExclusive = c.dead;
    trigger->m_nFilterSBSActiveExclusive = c.sbs;
    std::snprintf(trigger->m_szFilterBaseName, sizeof(trigger->m_szFilterBaseName), "%s", c.name);
    trigger->m_szAllowedActorClasses = c.classes;
    EXPECT_EQ(trigger->isValidOriginator(hero), c.hero_) << c.hero << c.dead << c.sbs << c.name << c.classes;
    EXPECT_EQ(trigger->isValidOriginator(dead), c.dead_) << c.hero << c.dead << c.sbs << c.name << c.classes;
    EXPECT_EQ(trigger->isValidOriginator(alive), c.alive_) << c.hero << c.dead << c.sbs << c.name << c.classes;
    EXPECT_EQ(trigger->isValidOriginator(plain), c.plain_) << c.hero << c.dead << c.sbs << c.name << c.classes;
  }
}

TEST_F(CTriggerTest, ATrackedCharacterThatDiesInsideLeavesOnceAndIsDropped) {
  CCharacter* soldier = place<CCharacter>("Soldier", CVector(0, 0, 0));
  CTrigger* trigger = makeTrigger(CTrigger::eActivationContainsActor);
  trigger->m_nFilterDeadExclusive = 0;
  setUp(trigger);
  trigger->processAutonomy(0.1f);
  ASSERT_EQ(trigger->m_nTrackedCount, 1);
  // The soldier does not move. Death makes him fail the filter, and a tracked actor that is no
  // longer valid is handled as one that left.
  soldier->setDeadState(CCharacter::kDeadStateDead);
  recordedEvents().clear();
  frames(trigger, 3);
  // Three frames run but one leave is expected: the first of them drops the soldier, so the later
  // ones have nobody to report.
  EXPECT_EQ(raised(), (std::vector<int>{CTrigger::eEventActorLeave, CTrigger::eEventFallingEdge}));
  EXPECT_EQ(trigger->m_nTrackedCount, 0);
}

TEST_F(CTriggerTest, TheThirtyThirdActorInsideIsNotTrackedAndEntersAgainEachFrame) {
  for (int i = 0; i < CTrigger::kMaxTracked + 1; ++i)
    place<CActor>(("A" + std::to_string(i)).c_str(), CVector(0, 0, 0));
  CTrigger* trigger = makeTrigger(CTrigger::eActivationContainsActor);
  for (int i = 0; i < CTrigger::kEventCount; ++i)
    if (i != CTrigger::eEventActorEnter) trigger->m_aoEvents[i].setData("");
  setUp(trigger);
  trigger->processAutonomy(0.1f);
  EXPECT_EQ(trigger->m_nTrackedCount, CTrigger::kMaxTracked);
  EXPECT_EQ(recordedEvents().size(), 33u);
  recordedEvents().clear();
  // With no place to remember it, the last actor looks new in each frame: two frames, two events.
  frames(trigger, 2);
  EXPECT_EQ(recordedEvents().size(), 2u) << "only the untracked one enters again";
}

TEST_F(CTriggerTest, SetupRefusesABadClassExpressionAndWarnsOfUselessSettings) {
  CTrigger* bad = makeTrigger(CTrigger::eActivationContainsActor);
  bad->m_szAllowedActorClasses = "CActor | ";
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(bad->setup(error, warnings));
  EXPECT_STREQ(error, "Invalid character in allowedActorClasses string. Only class name and logical operators allowed");

  CTrigger* damage = makeTrigger(CTrigger::eActivationDamage);
  damage->m_nDamageTypes = 0;
  damage->m_nShape = CTrigger::eShapeCylinder;
  // Set-up trims the blanks, semicolons and tab around the script call, leaving the bare
  // signature.
  damage->m_aoEvents[CTrigger::eEventOn].setData(" void worldActorRecord0(int,int) ;; \t");
  CStrList damageWarnings;
  ASSERT_TRUE(damage->setup(error, damageWarnings)) << static_cast<const char*>(error);
  EXPECT_STREQ(damage->m_aoEvents[CTrigger::eEventOn].getData(), "void worldActorRecord0(int,int)");
  EXPECT_TRUE(damage->m_aoEvents[CTrigger::eEventActorEnter].getData().isEmpty()) << "damage keeps onEvent only";
  ASSERT_EQ(damageWarnings.getCount(), 2);
  EXPECT_STREQ(damageWarnings.get(0),
               "Damage trigger doesn't have any allowed damage types.  Will never be activated.");
  EXPECT_STREQ(damageWarnings.get(1),
               "Cylindrical triggers can't be activated by collision or damage.  This trigger will act like a box");

  CTrigger* flow = makeTrigger(CTrigger::eActivationCollision);
  CStrList flowWarnings;
  ASSERT_TRUE(flow->setup(error, flowWarnings));
  EXPECT_EQ(flow->m_nActivationType, CTrigger::eActivationContainsActor) << "collision behaves as contains-actor";
  EXPECT_TRUE(flow->m_aoEvents[CTrigger::eEventEnterUpStream].getData().isEmpty());
}

TEST_F(CTriggerTest, DamageCountsHitPointsOncePerAttackAndFiltersByType) {
  CActor* shooter = place<CActor>("Shooter", CVector(30, 0, 0));
  CTrigger* trigger = makeTrigger(CTrigger::eActivationDamage);
  setUp(trigger);
  // Records a script may be handed live where scripts can address them.
  std::unique_ptr<SDamageInfo> first(new SDamageInfo);
  first->damageType = static_cast<EDamageType>(102);
  first->strength = 60.0f;
  first->setWhoFired(shooter);
  EXPECT_TRUE(trigger->getHurt(*first));
  EXPECT_FLOAT_EQ(trigger->m_fHitPoints, 40.0f);
  EXPECT_TRUE(trigger->getHurt(*first)) << "the same attack again";
  EXPECT_FLOAT_EQ(trigger->m_fHitPoints, 40.0f) << "counts its strength once";
  EXPECT_FLOAT_EQ(first->strength, 60.0f) << "the record is not changed for later victims";
  EXPECT_TRUE(raised().empty());
  // The same type, strength and shooter in a new record count as a new attack.
  std::unique_ptr<SDamageInfo> second(new SDamageInfo);
  second->damageType = static_cast<EDamageType>(102);
  second->strength = 60.0f;
  second->setWhoFired(shooter);
  EXPECT_TRUE(trigger->getHurt(*second));
  // The 40 points left are fewer than the 60 of this hit, so the trigger fires with the shooter as
  // second argument, and its hit points go back to 100 for the next round.
  ASSERT_EQ(raised(), std::vector<int>{CTrigger::eEventOn});
  EXPECT_EQ(recordedEvents()[0].second, word(shooter));
  EXPECT_FLOAT_EQ(trigger->m_fHitPoints, 100.0f);

  struct SCase {
    uint32_t mask;
    int type;
    bool accepted;
  };
  // Bit 0 of the mask admits type 102. 0xF covers the lowest four bits, which do not include 117;
  // a mask of 0 does not admit even 102.
  const SCase cases[] = {
      {1, 102, true}, {1, 103, false}, {0xFFFFFFFFu, 117, true}, {0xFu, 117, false}, {0, 102, false}};
  for (const SCase& c : cases) {
    trigger->m_nDamageTypes = c.mask;
    std::unique_ptr<SDamageInfo> hit(new SDamageInfo);
    hit->damageType = static_cast<EDamageType>(c.type);
    hit->strength = 1.0f;
    EXPECT_EQ(trigger->getHurt(*hit), c.accepted) << c.mask << " " << c.type;
  }
  trigger->m_nDamageTypes = 0xFFFFFFFFu;
  trigger->m_nCausedByEnvironment = 1;
  std::unique_ptr<SDamageInfo> byActor(new SDamageInfo);
  byActor->setWhoFired(shooter);
  EXPECT_FALSE(trigger->getHurt(*byActor)) << "only the environment counts";
  std::unique_ptr<SDamageInfo> byNobody(new SDamageInfo);
  EXPECT_TRUE(trigger->getHurt(*byNobody));
  trigger->m_nDamageThreshold = 5;
  std::unique_ptr<SDamageInfo> weak(new SDamageInfo);
  // m_nCausedByEnvironment is still set and nobody fired this one, so the threshold alone refuses
  // it: 4 is below 5.
  weak->strength = 4.0f;
  EXPECT_FALSE(trigger->getHurt(*weak)) << "below the threshold";
}

// Triggers never block movement, sight or cameras: only a damage trigger is hit, and only
// by weapon (2) and shot (5) queries, which it tells the ground type "no" (1) so that a
// shot makes no impact of any material on it.
TEST_F(CTriggerTest, OnlyWeaponsAndShotsHitADamageTriggerAndItsGroundIsNo) {
  if (!gScratchMemory) initScratchMemory();
  const int purposes[] = {0, 1, 2, 4, 5, 7, 8, 12};
  for (int type = CTrigger::eActivationNone; type <= CTrigger::eActivationPlayerNear; ++type) {
    CTrigger* trigger = makeTrigger(type);
    for (int purpose : purposes) {
      CCollisionInfo ray;
      ray.setDefaults();
      ray.setupRay(CVector(0, 0, 5), CVector(0, 0, -5));
      ray.m_nPurpose = purpose;
      const bool expected = type == CTrigger::eActivationDamage && (purpose == 2 || purpose == 5);
      // Asserts rather than expects, because the result read below has a meaning only after a hit.
      ASSERT_EQ(trigger->collideWithMe(ray), expected) << "type " << type << ", purpose " << purpose;
      if (expected) {
        EXPECT_EQ(ray.getResult()->m_context.m_nSurface, 1) << "purpose " << purpose;
      }
      EXPECT_EQ(ray.m_context.m_nSurface, 0) << "the query's own ground type is left as it was";
    }
  }
}

TEST_F(CTriggerTest, SetMaxHitPointsTruncatesTheMaximumOnly) {
  CTrigger* trigger = makeTrigger(CTrigger::eActivationDamage);
  trigger->setMaxHitPoints(12.7f);
  EXPECT_EQ(trigger->m_nMaxHitPoints, 12);
  // The maximum is an integer and loses the fraction; the current hit points are a float and keep
  // it.
  EXPECT_FLOAT_EQ(trigger->m_fHitPoints, 12.7f);
}

class CTriggerRegionTest : public CTriggerTest {
 protected:
  void SetUp() override {
    CTriggerTest::SetUp();
    if (!gScratchMemory) initScratchMemory();
    SSetFixtureDesc desc = describeSetGrid(2, 50.0f);
    DynamicString error;
    ASSERT_TRUE(loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    // The base class tears down first, while the rooms that the actors were filed in still exist.
    CTriggerTest::TearDown();
    gPortalSet.unloadRooms();
  }
  template <class T>
  T* file(const char* name, const CVector& position) {
    T* actor = place<T>(name, position);
    gPortalSet.putActorIntoBsp(actor);
    return actor;
  }
  class CHurtActor : public CActor {
   public:
    // Records the hit in place of the base handling, so an empty list means that no damage
    // arrived.
    bool getHurt(SDamageInfo& damage) override {
      m_vecStrengths.push_back(damage.strength);
      m_poAttacker = damage.getWhoFired();
      return true;
    }
    std::vector<float> m_vecStrengths;
    CActor* m_poAttacker = nullptr;
  };
};

TEST_F(CTriggerRegionTest, RegionOperationsReachOnlyTheActorsInside) {
  CTrigger* trigger = makeTrigger(CTrigger::eActivationNone);
  // Moved before set-up. With size 10 the trigger spans 20 to 30 on each axis: 24 and 26 are
  // inside, 33 is outside.
  moveTo(trigger, CVector(25, 25, 25));
  setUp(trigger);
  CHurtActor* in = file<CHurtActor>("In", CVector(26, 25, 25));
  CHurtActor* out = file<CHurtActor>("Out", CVector(33, 25, 25));
  CActor* other = file<CActor>("Other", CVector(24, 25, 25));
  trigger->hurtActorsInsideMe("CActor", 104, 7.5f);
  EXPECT_EQ(in->m_vecStrengths, std::vector<float>{7.5f});
  EXPECT_EQ(in->m_poAttacker, trigger);
  EXPECT_TRUE(out->m_vecStrengths.empty());
  // Deleting only disables the actors, which is why the calls below can bring them back.
  trigger->deleteActorsInsideMe("CActor");
  EXPECT_TRUE(in->isDisabled());
  EXPECT_TRUE(other->isDisabled());
  EXPECT_TRUE(out->isEnabled());
  EXPECT_TRUE(trigger->isEnabled()) << "never itself";
  // Out matches the pattern as well, but it lies outside and was never disabled; Other is the one
  // that changes.
  trigger->enableActorsInsideMe("CActor", "o*");
  EXPECT_TRUE(other->isEnabled());
  EXPECT_TRUE(in->isDisabled()) << "its name does not match";
  // A null name pattern filters nothing out, so In comes back too.
  trigger->enableActorsInsideMe("CActor", nullptr);
  EXPECT_TRUE(in->isEnabled());
}

TEST_F(CTriggerTest, SavedStateEndsWithTheEnableByteAndAShortReadFails) {
  CTrigger* trigger = makeTrigger(CTrigger::eActivationNone);
  CBarrier* barrier = place<CBarrier>("Wall", CVector(0, 0, 0));
  CEmitter* emitter = place<CEmitter>("Sparks", CVector(0, 0, 0));
  struct SCase {
    CActor* actor;
    const char* message;
  };
  const SCase cases[] = {{trigger, "CTrigger::loadState - error reading bIsEnabled"},
                         {barrier, "CBarrier::loadState - error reading bIsEnabled"},
                         {emitter, "CEmitter::loadState - error reading bIsEnabled"}};
  for (const SCase& c : cases) {
    game().enableActor(c.actor, false);
    EXPECT_EQ(c.actor->getSaveStateSize(), 1);
    // Filled with 7, so the 0 checked below must have been written by saveState.
    uint8_t saved[4] = {7, 7, 7, 7};
    COutStreamMemory out(saved, sizeof(saved));
    c.actor->saveState(out);
    EXPECT_EQ(saved[0], 0);
    // The actor is disabled, so the byte is changed to 1 to make a successful load visible.
    saved[0] = 1;
    CInStreamMemory in(saved, 1);
    DynamicString error;
    ASSERT_TRUE(c.actor->loadState(in, error)) << static_cast<const char*>(error);
    EXPECT_TRUE(c.actor->isEnabled());
    // A stream of length 0 makes the read of the byte fail, and the message names the class that
    // failed.
    CInStreamMemory empty(saved, 0);
    EXPECT_FALSE(c.actor->loadState(empty, error));
    EXPECT_STREQ(error, c.message);
  }
}

}  // namespace
