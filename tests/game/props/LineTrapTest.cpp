// The line trap: its wind-up and launch, the flight's speed (no acceleration until the
// flight is strictly older than the set time, never beyond the top speed, none at all
// from a standstill), the hits (a character once, an ignored class never, a physics object
// or a wall ends the flight at the hit point and nothing behind it is hurt), damage and
// activation in each state, and its 16-byte save.
#include "game/props/LineTrap.h"

#include "core/Address32.h"
#include "core/math/MathUtil.h"
#include "game/props/PhysicsObject.h"
#include "io/MemoryStream.h"
#include "tests/game/props/PropFixture.h"
#include "tests/world/AvoidanceLevelFixture.h"
#include "tools/LineTrapStateWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Answers shot queries with its box and records the records that hurt it.
template <class TBase>
class CLineTrapTestTarget : public TBase {
 public:
  // Other purposes pass through the target, so it is met by shots alone. The this-> is needed
  // because the base class depends on the template argument.
  bool collideWithMe(CCollisionInfo& info) override {
    return info.m_nPurpose == 5 && this->collideWithMyBoundingBox(info);
  }
  bool getHurt(SDamageInfo& damage) override {
    // The record is copied and the base class is not called, so the target keeps taking hits
    // unchanged and a test can count them after the flight.
    m_vecHits.push_back(damage);
    return true;
  }
  std::vector<SDamageInfo> m_vecHits;
};

class CLineTrapTestVictim : public CLineTrapTestTarget<CActor> {
 public:
  // The entry is built on first use and names CActor's entry as its parent. Its name is what a
  // trap's ignored class list can refer to.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CLineTrapTestVictim", nullptr, nullptr, 1, &CActor::registryEntry(),
                                 sizeof(CLineTrapTestVictim), nullptr);
    return type;
  }
  // Without this override the victim would report the class it inherits, and the ignore list could
  // not tell it from other actors.
  CEntityClassType* getClassType() const override { return &registryEntry(); }
};

// It adds no class entry of its own, so it goes by the class CPhysicsObject reports, and an ignore
// list reaches it by that name.
class CLineTrapTestCrate : public CLineTrapTestTarget<CPhysicsObject> {};

class LineTrapTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    // The parent class is initialised before CLineTrap, which derives from it.
    CAnimatedActor::initClass(gActorClassRegistry);
    CLineTrap::initClass(gActorClassRegistry);
    CLineTrapTestVictim::registryEntry().registerClass(gActorClassRegistry);
    // A wall across the room at z = 60.
    std::vector<SBvtTriDesc> tris;
    // The wall spans x 0 to 80 and y -10 to 10, so a trap flying along +Z from (40, 1) meets it
    // well inside its edges.
    addAvoidanceLevelQuad(tris, CVector(0, -10, 60), CVector(80, -10, 60), CVector(80, 10, 60), CVector(0, 10, 60));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    // Actors leave the partition while the level is still loaded; the other way round they would
    // be taken out of a tree that is already gone. Both the active and the recycled list are
    // walked.
    for (CActor** head : {&m_poGame->m_pFirstActor, &m_poGame->m_pFirstRecycled})
      for (CActor* a = *head; a; a = a->getNextActor()) gPortalSet.removeActorFromBsp(a);
    unloadAvoidanceLevel();
    m_poGame->m_bRestartInPlace = false;
    CPropFixture::TearDown();
  }

  // A trap at (40, 1, z) facing +Z (or up), set up, its nose 1 ft ahead of it, 20 ft/s
  // at launch, accelerating at 50 after a second to at most 50.
  CLineTrap* makeTrap(float z = 10.0f, bool bUp = false) {
    CLineTrap* trap = new CLineTrap;
    trap->setName("Trap");
    trap->modelFileName = "figure.bfm";
    const CVector at(40, 1, z);
    // A pitch of minus a quarter turn points the trap's forward axis along +Y.
    const CEulerAngles facing(bUp ? -kHalfPi : 0.0f, 0.0f, 0.0f);
    trap->setPosEulerAngles(&at, &facing);
    m_poGame->addActorToList(trap);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(trap->setup(error, warnings)) << static_cast<const char*>(error);
    // Written after set-up, so that set-up cannot replace it. A trap at z = 10 therefore has its
    // front at 11, which the distances in the tests below count on.
    trap->m_fNoseOffset = 1.0f;
    return trap;
  }
  // Winds the trap up and launches it; it is then in flight where it stood.
  static void launch(CLineTrap* trap) {
    trap->activate(true);
    // The duration and the time left are both shortened, so the launch comes after two steps of
    // 0.25 s instead of the full wind-up.
    trap->m_fWindUpTime = trap->m_fWindUpTimer = 0.5f;
    // The loop ends on the launch frame itself, which does not move the trap. The bound of 60
    // keeps a trap that fails to launch from hanging the test.
    for (int i = 0; i < 60 && trap->getCurrState() != CLineTrap::eState_Firing; ++i) trap->process(0.25f);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(trap->getCurrState(), CLineTrap::eState_Firing);
  }
  // A hittable box of half size h at the point, filed in the partition.
  template <class T>
  T* place(T* actor, const CVector& at, float h) {
    m_poGame->addActorToList(actor);
    // The box is given around the actor's own origin, so h = 4 at z = 20 covers z 16 to 24.
    actor->setBoundingBox(CBoundingBox3D(CVector(-h, -h, -h), CVector(h, h, h)));
    const CEulerAngles level(0, 0, 0);
    actor->setPosEulerAngles(&at, &level);
    actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(actor, true);
    // Filing comes last, when the box, the place and the collision flag are final.
    actor->insertIntoBsp();
    return actor;
  }
  static std::string saved(CLineTrap* trap) {
    COutStreamMemory out;
    trap->saveState(out);
    // The length is passed because the saved bytes may hold zeros, where a plain C string would
    // end. The copy also outlives the stream.
    return std::string(out.getBuffer(), out.getLength());
  }
};

TEST_F(LineTrapTest, TheWindUpLastsItsTimeAndTheLaunchFrameDoesNotMove) {
  CLineTrap* trap = makeTrap();
  // The mask demands these three bits and leaves the others open.
  EXPECT_EQ(trap->getActorFlags() & 0x0D, 0x0Du);
  trap->process(1.0f);
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Idle) << "an idle trap waits";
  trap->activate(false);
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Perturbed) << "whatever the argument";
  trap->process(1.5f);
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Perturbed);
  // The steps add up to 2 s. Reaching 0 is enough for the launch; the timer need not fall below
  // it.
  trap->process(0.5f);
  ASSERT_EQ(trap->getCurrState(), CLineTrap::eState_Firing) << "the timer reached 0";
  EXPECT_FLOAT_EQ(trap->getWorldPosition().z, 10.0f);
  EXPECT_FLOAT_EQ(trap->m_vecVelocity.z, 20.0f);
  EXPECT_NE(trap->m_nSmokeEffect, 0) << "the smoke trails the flight";
  trap->process(0.25f);
  // One step of 0.25 s at 20 ft/s moves the trap 5 ft, from 10 to 15.
  EXPECT_NEAR(trap->getWorldPosition().z, 15.0f, 1e-4f);
  EXPECT_NEAR(trap->getWorldPosition().x, 40.0f, 1e-4f);
}

TEST_F(LineTrapTest, TheFlightsSpeedFrameByFrame) {
  // In the first case the flight is 0.25 s and then 0.5 s old, not yet strictly past 0.5, so the
  // speed stays 20. The third step adds 50 * 0.25 = 12.5 for 32.5 and the fourth gives 45, which
  // the second case cuts to 40.
  const struct {
    const char* name;
    float speed, accelTime, maxSpeed;
    std::vector<float> speeds;  // after each step of 0.25 s
  } cases[] = {
      {"no acceleration until strictly after the time", 20.0f, 0.5f, 100.0f, {20.0f, 20.0f, 32.5f, 45.0f}},
      {"capped at the top speed", 20.0f, 0.5f, 40.0f, {20.0f, 20.0f, 32.5f, 40.0f}},
      {"a speed at the top speed stays there", 40.0f, 0.0f, 40.0f, {40.0f, 40.0f}},
      {"from a standstill nothing accelerates", 0.0f, 0.0f, 100.0f, {0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CLineTrap* trap = makeTrap();
    // The values are set before launch(), because the launch already gives the trap its velocity
    // from the speed.
    trap->m_fSpeed = c.speed;
    trap->m_fAccelTime = c.accelTime;
    trap->m_fMaxSpeed = c.maxSpeed;
    launch(trap);
    float z = trap->getWorldPosition().z;
    for (float expected : c.speeds) {
      trap->process(0.25f);
      EXPECT_NEAR(trap->m_vecVelocity.length(), expected, 1e-4f);
      EXPECT_GE(trap->getWorldPosition().z, z) << "never backwards";
      z = trap->getWorldPosition().z;
    }
    // The trap leaves the game's list before it is deleted, so the list keeps no dead pointer and
    // the next case starts with the flight path clear.
    m_poGame->removeActorFromList(trap);
    trap->deleteThis();
  }
}

TEST_F(LineTrapTest, AStillTrapExplodesWhereItStandsWhenItsLifeRunsOut) {
  CLineTrap* trap = makeTrap();
  // With no speed the trap meets nothing, so what ends this flight is its life time.
  trap->m_fSpeed = 0.0f;
  trap->m_fLifeTime = 1.0f;
  launch(trap);
  for (int i = 0; i < 3; ++i) trap->process(0.25f);
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Firing);
  // Three steps make 0.75 s; the fourth reaches exactly 1 s, and that already counts as the end.
  trap->process(0.25f);
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Spent);
  EXPECT_FLOAT_EQ(trap->getWorldPosition().z, 10.0f);
  EXPECT_EQ(trap->getActorFlags(), 0u) << "a spent trap is neither drawn, hit nor processed";
  EXPECT_EQ(trap->m_nSmokeEffect, 0);
}

TEST_F(LineTrapTest, ACharacterIsHurtOnceAndTheTrapFliesThroughIt) {
  CLineTrapTestVictim* victim = place(new CLineTrapTestVictim, CVector(40, 1, 20), 4.0f);
  CLineTrap* trap = makeTrap();
  trap->m_fDmg = 7.0f;
  launch(trap);
  // The front starts at 11 and sweeps the box from 16 to 24 over several steps, so a single
  // recorded hit shows that the trap remembers whom it has hurt. Six steps bring the front to
  // about 50 at most, short of the wall at 60.
  for (int i = 0; i < 6; ++i) trap->process(0.25f);  // 5 ft a step: the box spans 8
  EXPECT_GT(trap->getWorldPosition().z, 30.0f) << "it flew on";
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Firing);
  ASSERT_EQ(victim->m_vecHits.size(), 1u);
  const SDamageInfo& hit = victim->m_vecHits[0];
  EXPECT_EQ(hit.damageType, eDamageKnockdown);
  EXPECT_FLOAT_EQ(hit.strength, 7.0f);
  EXPECT_FLOAT_EQ(hit.continuousStrength, 0.0f);
  EXPECT_EQ(hit.getWhoFired(), trap);
  EXPECT_EQ(hit.getWeapon(), trap);
  EXPECT_FALSE(hit.getDamageWhoFired());
}

// A trap flying over a character is no floor for it: the floor probe passes the trap, every
// other query meets its box.
TEST_F(LineTrapTest, AFloorProbePassesTheTrapThatOtherQueriesMeet) {
  CLineTrap* trap = makeTrap();
  for (const int purpose : {0, 2, 5, static_cast<int>(CCollisionInfo::kQueryFloorRay)}) {
    CCollisionInfo query;
    query.setDefaults();
    query.m_nPurpose = purpose;
    // The ray runs straight down through the place where the trap stands, so the purpose alone
    // decides whether it meets the trap.
    query.setupRay(CVector(40, 20, 10), CVector(40, -20, 10));
    EXPECT_EQ(trap->collideWithMe(query), purpose != CCollisionInfo::kQueryFloorRay) << "purpose " << purpose;
  }
}

TEST_F(LineTrapTest, AnIgnoredClassIsNeitherHurtNorStopsTheTrap) {
  CLineTrapTestVictim* victim = place(new CLineTrapTestVictim, CVector(40, 1, 20), 1.0f);
  CLineTrapTestCrate* crate = place(new CLineTrapTestCrate, CVector(40, 1, 30), 1.0f);
  CLineTrap* trap = makeTrap();
  // The victim is ignored by its own class and the crate by CPhysicsObject. Both lie on the flight
  // line, and the crate would otherwise end the flight.
  trap->ignoredClasses = "CLineTrapTestVictim | CPhysicsObject";
  launch(trap);
  for (int i = 0; i < 6; ++i) trap->process(0.25f);
  EXPECT_TRUE(victim->m_vecHits.empty());
  EXPECT_TRUE(crate->m_vecHits.empty());
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Firing);
}

TEST_F(LineTrapTest, APhysicsObjectEndsTheFlightAtTheHitPointAndShieldsWhatLiesBehind) {
  // The crate covers z 14 to 15 and the victim 15.25 to 15.75. Both fall within the same step's
  // sweep, so the victim is spared because the crate comes first, not because the trap is too slow
  // to reach it.
  CLineTrapTestCrate* crate = place(new CLineTrapTestCrate, CVector(40, 1, 14.5f), 0.5f);
  CLineTrapTestVictim* behind = place(new CLineTrapTestVictim, CVector(40, 1, 15.5f), 0.25f);
  CLineTrap* trap = makeTrap();
  launch(trap);
  trap->process(0.25f);  // the nose sweeps from 11 to 16
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Spent);
  EXPECT_EQ(crate->m_vecHits.size(), 1u);
  EXPECT_TRUE(behind->m_vecHits.empty()) << "the crate took the blow";
  EXPECT_NEAR(trap->getWorldPosition().z + trap->m_fNoseOffset, 14.0f, 1e-3f) << "its front at the hit";
}

TEST_F(LineTrapTest, AWallEndsTheFlightWithTheFrontAtTheWall) {
  CLineTrap* trap = makeTrap(50.0f);
  launch(trap);
  // The front starts at 51, reaches 56 after one step and would reach 61 after the second, so the
  // flight has to be cut back to the wall at 60.
  for (int i = 0; i < 4 && trap->getCurrState() == CLineTrap::eState_Firing; ++i) trap->process(0.25f);
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Spent);
  EXPECT_NEAR(trap->getWorldPosition().z + trap->m_fNoseOffset, 60.0f, 1e-3f);
}

TEST_F(LineTrapTest, AStraightUpFlightTakesWorldXAsItsFirstAxis) {
  CLineTrap* trap = makeTrap(10.0f, true);
  launch(trap);
  trap->process(0.25f);
  EXPECT_NEAR(trap->getWorldPosition().y, 6.0f, 1e-3f);
  // A flight along world Y is parallel to the usual up axis, and a cross product of the two has no
  // length to build a sideways axis from. World X serves instead, and Z cross X then gives a Y
  // axis of (0, 0, -1).
  const CMatrix& m = trap->getOrientationMatrix();
  EXPECT_NEAR(m.getBodyXAxisInInertialSpace().x, 1.0f, 1e-5f);
  EXPECT_NEAR(m.getBodyZAxisInInertialSpace().y, 1.0f, 1e-5f);
  EXPECT_NEAR(m.getBodyYAxisInInertialSpace().z, -1.0f, 1e-5f);
}

TEST_F(LineTrapTest, DamageWakesAnIdleOrSpentTrapButNotOneInFlight) {
  CLineTrap* trap = makeTrap();
  SDamageInfo damage;
  // The record is left as reset() makes it, without a type or strength set, and is still enough to
  // wake the trap.
  damage.reset();
  EXPECT_TRUE(trap->getHurt(damage));
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Perturbed);
  launch(trap);
  EXPECT_TRUE(trap->getHurt(damage));
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Firing) << "damage in flight changes nothing";
  trap->activate(true);
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Perturbed) << "a script may stop it to wind up again";
  // The state is written directly to spare a whole flight; the check is about what damage does to
  // a spent trap.
  trap->m_nCurrState = CLineTrap::eState_Spent;
  EXPECT_TRUE(trap->getHurt(damage));
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Perturbed);
}

TEST_F(LineTrapTest, TheScriptActivatesAndANullTrapReports) {
  CLineTrap* trap = makeTrap();
  // The script passes 0, which is false, and the trap winds up all the same.
  scriptCall("void CLineTrap::activate{@CLineTrap}(bool)", {pointerToAddress32(trap), 0});
  EXPECT_EQ(trap->getCurrState(), CLineTrap::eState_Perturbed);
  EXPECT_EQ(nullCall("void CLineTrap::activate{@CLineTrap}(bool)"), "CLineTrap::activate - called on NULL object");
}

TEST_F(LineTrapTest, TheSixteenByteSaveBringsTheTrapBackIdleOrSpentWhereItStarted) {
  const struct {
    int saved, restored;
  } cases[] = {{CLineTrap::eState_Idle, CLineTrap::eState_Idle},
               {CLineTrap::eState_Perturbed, CLineTrap::eState_Idle},
               {CLineTrap::eState_Firing, CLineTrap::eState_Idle},
               {CLineTrap::eState_Spent, CLineTrap::eState_Spent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    CLineTrap* original = makeTrap();
    // The trap's own share is 4 bytes of state and 12 for the three floats of its original
    // position.
    ASSERT_EQ(original->getSaveStateSize(), original->CAnimatedActor::getSaveStateSize() + 16);
    original->m_nCurrState = c.saved;
    const std::string bytes = saved(original);
    ASSERT_EQ(static_cast<int>(bytes.size()), original->getSaveStateSize());
    // The copy stands elsewhere and is in flight, with a velocity and smoke, so loading has to
    // clear all of that and not merely set the state.
    CLineTrap* copy = makeTrap(30.0f);
    launch(copy);
    copy->process(0.25f);
    CInStreamMemory in(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    ASSERT_TRUE(copy->loadState(in, error)) << static_cast<const char*>(error);
    EXPECT_EQ(copy->getCurrState(), c.restored);
    EXPECT_EQ(copy->m_vecOriginalPos, CVector(40, 1, 10));
    EXPECT_EQ(copy->getWorldPosition(), CVector(40, 1, 10));
    EXPECT_EQ(copy->m_vecVelocity, CVector(0, 0, 0));
    EXPECT_EQ(copy->m_nSmokeEffect, 0);
    EXPECT_EQ(copy->getActorFlags() == 0, c.restored == CLineTrap::eState_Spent);
    for (CLineTrap* t : {original, copy}) {
      m_poGame->removeActorFromList(t);
      t->deleteThis();
    }
  }
}

TEST_F(LineTrapTest, AWrittenRecordOfAnUnknownStateComesBackIdle) {
  // 9 and -1 lie on either side of the known states, so both bounds are tested; 3 is the spent
  // state and is kept.
  const struct {
    int32_t state;
    int restored;
  } cases[] = {{9, CLineTrap::eState_Idle}, {-1, CLineTrap::eState_Idle}, {3, CLineTrap::eState_Spent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    CLineTrap* trap = makeTrap();
    SLineTrapStateDesc desc;
    desc.state = c.state;
    desc.originalPos = {{20.0f, 2.0f, 30.0f}};
    const Bytes bytes = writeLineTrapState(desc);
    CInStreamMemory in(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    ASSERT_TRUE(trap->loadState(in, error)) << static_cast<const char*>(error);
    EXPECT_EQ(trap->getCurrState(), c.restored);
    EXPECT_EQ(trap->getWorldPosition(), CVector(20, 2, 30));
    m_poGame->removeActorFromList(trap);
    trap->deleteThis();
  }
}

TEST_F(LineTrapTest, AStoredPlaceOutsideTheWorldIsRefusedBeforeTheTrapMoves) {
  // The last case matters because NaN fails every ordered comparison: a check that asks whether a
  // value is beyond the limit would let it through, so the check must ask whether it is within.
  const struct {
    std::array<float, 3> originalPos;
    const char* szError;
  } cases[] = {
      {{{0.0f, 0.0f, 1e30f}}, "CLineTrap::loadState - m_vecOriginalPos 0,0,1e+30 lies outside the world"},
      {{{-40000.0f, 2.0f, 3.0f}}, "CLineTrap::loadState - m_vecOriginalPos -40000,2,3 lies outside the world"},
      {{{std::nanf(""), 2.0f, 3.0f}}, "CLineTrap::loadState - m_vecOriginalPos nan,2,3 lies outside the world"},
  };
  // One trap serves all the cases, since a refused load must leave it where it was.
  CLineTrap* trap = makeTrap();
  const CVector before = trap->getWorldPosition();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szError);
    SLineTrapStateDesc desc;
    desc.originalPos = c.originalPos;
    const Bytes bytes = writeLineTrapState(desc);
    CInStreamMemory in(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    EXPECT_FALSE(trap->loadState(in, error));
    EXPECT_STREQ(static_cast<const char*>(error), c.szError);
    EXPECT_EQ(trap->getWorldPosition(), before);
  }
}

TEST_F(LineTrapTest, EveryTruncatedSaveIsRefusedWithTheFieldsName) {
  CLineTrap* trap = makeTrap();
  const std::string bytes = saved(trap);
  // The trap's own 16 bytes come first in the save, so a cut at 0 to 3 breaks the state and one at
  // 4 to 15 breaks the position.
  for (size_t length = 0; length < 16; ++length) {
    SCOPED_TRACE(length);
    CInStreamMemory in(bytes.data(), static_cast<int>(length));
    DynamicString error;
    EXPECT_FALSE(trap->loadState(in, error));
    EXPECT_STREQ(static_cast<const char*>(error), length < 4 ? "CLineTrap::loadState - error reading m_nCurrState"
                                                             : "CLineTrap::loadState - error reading m_vecOriginalPos");
  }
}

}  // namespace
