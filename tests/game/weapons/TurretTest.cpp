// Turrets: the order of the firing checks, the hero's turret slot taken in turn, the sweep
// and tracking limits, the saved state, and each kind's attack: the machine gun's pulses,
// the mortar's lead and its refused distances, the heat-seeker's tubes, the laser's beam
// following the barrel and going with its turret.
#include "core/math/MathUtil.h"
#include "game/hero/Harvik.h"
#include "io/MemoryStream.h"
#include "physics/Body.h"
#include "tests/game/weapons/ProjectileFixture.h"

#include <cmath>
#include <string>

namespace {

// The hero, with a physics body whose velocity the turrets lead.
class CTurretTestHero : public CHarvik {
 public:
  // The body exists once setVelocity has been called, so a hero that was never given a velocity
  // has nothing to destroy.
  ~CTurretTestHero() override {
    if (m_poBody != nullptr) BodyDestroy(m_poBody);
  }
  // Returns null until setVelocity makes the body, so a caller meets a hero without physics in
  // tests that set no velocity. The offset is optional and is zeroed when asked for.
  dxBody* getODEBody(CVector* offset) override {
    if (offset != nullptr) *offset = kZeroVector;
    return m_poBody;
  }
  float getFloorHeight() override { return m_fFloor; }
  // The first call creates the body and later ones reuse it, so a test can change the velocity
  // without leaking bodies.
  void setVelocity(const CVector& v) {
    if (m_poBody == nullptr) m_poBody = BodyCreate(gPhysics->m_poWorld);
    BodySetLinearVel(m_poBody, v.x, v.y, v.z);
  }
  dxBody* m_poBody = nullptr;
  float m_fFloor = 0.0f;
};

class Turrets : public CProjectileFixture {
 protected:
  // Classes are registered from the base down: CAnimatedActor, then CTurretBase, then the kinds in
  // kTurretInits. The mortar's area of effect is registered too, since the mortar test fires one.
  // The hero starts 30 ft down +Z, straight ahead of a turret at the origin.
  void SetUp() override {
    CProjectileFixture::SetUp();
    if (CAnimatedActor::registryEntry().registerClass(gActorClassRegistry))
      CAnimatedActor::initProperties(CAnimatedActor::registryEntry());
    CTurretBase::initClass(gActorClassRegistry);
    for (void (*init)(CEntityClassTypeRegistry*) : kTurretInits) init(gActorClassRegistry);
    CAreaOfEffect_Mortar::registryEntry().registerClass(gActorClassRegistry);
    m_poHero = new CTurretTestHero;
    m_poHero->setName("Hero");
    m_poGame->addActorToList(m_poHero);
    moveHero(CVector(0, 0, 30));
    gHeroList[0] = m_poHero;
  }
  // The hero is taken out of the global list before the base fixture tears down, so the list does
  // not keep a pointer into a finished test. The laser's two static tweak blocks are removed from
  // gGVars by address and size.
  void TearDown() override {
    gHeroList[0] = nullptr;
    gGVars->removeByOwner(&CLaserTurret::sGVar_ProjectileTweaks, sizeof(SProjectileTweaks));
    gGVars->removeByOwner(&CLaserTurret::sGVar_ProjectileBeamTweaks, sizeof(SProjectileBeamTweaks));
    CProjectileFixture::TearDown();
  }
  void moveHero(const CVector& at) {
    const CEulerAngles level(0, 0, 0);
    m_poHero->setPosEulerAngles(&at, &level);
  }
  // A turret of the class at the origin facing +Z, set up and active in S_IDLE.
  template <class T>
  T* turret(const CVector& at = CVector(0, 0, 0), float heading = 0.0f) {
    T* t = new T;
    m_poGame->addActorToList(t);
    const CEulerAngles facing(0, heading, 0);
    t->setPosEulerAngles(&at, &facing);
    t->m_nInitialState = 1;
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(t->setupGracefully(error, warnings)) << static_cast<const char*>(error);
    m_poGame->enableActor(t, true);
    t->m_fFireTimer = 1000.0f;  // no attack before the test asks for one
    // An update of zero seconds lets the state machine settle without using up any of the fire
    // timer.
    t->m_poStateMachine->vUpdate(0.0f);
    EXPECT_EQ(t->eGetState(), S_IDLE);
    return t;
  }
  // Counts enabled actors whose class name matches exactly; a derived class is not counted. Shots
  // from earlier rows may still be in flight, so the tests compare the count before and after
  // firing.
  int countOf(const char* className) const {
    int n = 0;
    for (CActor* a = m_poGame->m_pFirstActor; a != nullptr; a = a->getNextActor())
      if (a->isEnabled() && std::string(a->getClassType()->getName()) == className) ++n;
    return n;
  }
  // The length is passed along with the buffer because the saved state is binary and may hold zero
  // bytes, which would cut a plain C string short.
  static std::string saved(CTurretBase* t) {
    COutStreamMemory out;
    t->saveState(out);
    return std::string(out.getBuffer(), out.getLength());
  }

  // A new kind of turret has to be added here before turret() can set one up under its registered
  // class.
  static constexpr void (*kTurretInits[])(CEntityClassTypeRegistry*) = {
      &CMachineTurret::initClass, &CMortarTurret::initClass, &CLaserTurret::initClass, &CRocketTurret::initClass,
      &CHeatSeekingTurret::initClass};
  CTurretTestHero* m_poHero = nullptr;
};

// ---- The firing checks -------------------------------------------------------------------

enum ETurretScene { eClear, eWallBetween, eHeroBehind, eHeroHigh, eNoHero };

struct SCheckRow {
  const char* szName;
  // As the row names show, 0 is a tracker and 1 a sweeper.
  int nAIType;
  int nAutoFire;
  int nTarget;  // 0 none, 1 the hero, 2 a script target, 3 a null script target
  ETurretScene eScene;
  bool bAnswer;
  bool bBlockedHook;  // the line-of-sight hook ran
};

void PrintTo(const SCheckRow& row, std::ostream* os) { *os << row.szName; }

// The order of the checks shows in the rows with a wall: a script target and both auto-firing
// turrets still answer yes, so those cases are decided before the line of sight is looked at. The
// same wall stops a plain tracker.
const SCheckRow kCheckRows[] = {
    {"script target skips every check", 0, 0, 2, eWallBetween, true, false},
    {"a null script target is dropped", 0, 0, 3, eClear, false, false},
    {"no hero", 0, 0, 0, eNoHero, false, false},
    {"auto-firing sweeper", 1, 1, 0, eWallBetween, true, false},
    {"sweeper without a target", 1, 0, 0, eClear, false, false},
    {"auto-firing tracker with a target", 0, 1, 1, eWallBetween, true, false},
    {"tracker takes the hero", 0, 0, 0, eClear, true, false},
    {"sight blocked", 0, 0, 0, eWallBetween, false, true},
    {"hero behind", 0, 0, 0, eHeroBehind, false, false},
    {"hero too high", 0, 0, 0, eHeroHigh, false, false},
};

class TurretChecks : public Turrets, public ::testing::WithParamInterface<SCheckRow> {};

TEST_P(TurretChecks, InTheirOrder) {
  const SCheckRow& row = GetParam();
  CMachineTurret* t = turret<CMachineTurret>();
  t->aiType = row.nAIType;
  t->m_nAutoFire = row.nAutoFire;
  CBeamTestTarget* other = target(CVector(40, 0, 0));
  // The wall stands at z 15, halfway between the turret at the origin and the hero at z 30.
  if (row.eScene == eWallBetween) target(CVector(0, 1, 15), CVector(3, 3, 0.5f))->m_nAlsoPurpose = 1;
  if (row.eScene == eHeroBehind) moveHero(CVector(0, 0, -30));
  if (row.eScene == eHeroHigh) moveHero(CVector(0, 5, 30));
  if (row.eScene == eNoHero) gHeroList[0] = nullptr;
  // The hero is given through setTargetActor and the script target through setTarget; the second
  // call also marks the target as scripted, which is the mark a null target must lose.
  if (row.nTarget == 1) t->setTargetActor(m_poHero);
  if (row.nTarget == 2) t->setTarget(other);
  if (row.nTarget == 3) t->setTarget(nullptr);
  // The turret already holds the hero's slot, so that a check which gives it up leaves a visible
  // trace.
  m_poHero->m_hTurretSlot = CEntityHandle<CActor>(t);
  // The timer starts at 0 so that finding m_fTimeBetweenPulse in it afterwards shows that the
  // line-of-sight hook wrote it.
  t->m_fFireTimer = 0.0f;
  EXPECT_EQ(t->bCanTargetBeShot(), row.bAnswer);
  EXPECT_EQ(t->m_fFireTimer == t->m_fTimeBetweenPulse, row.bBlockedHook);
  if (row.nTarget == 3) {
    EXPECT_FALSE(t->m_bScriptTarget);
  }
  if (row.eScene == eHeroHigh) {
    EXPECT_TRUE(t->m_bTargetOffLevel);
  }
  // Three rows get here: sight blocked, hero behind and hero too high. The others answer yes, have
  // no hero, carry a script target or belong to a sweeper.
  if (!row.bAnswer && row.eScene != eNoHero && row.nTarget == 0 && row.nAIType == 0) {
    EXPECT_EQ(m_poHero->m_hTurretSlot.ptr(), nullptr) << "a failed check gives up the hero's slot";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, TurretChecks, ::testing::ValuesIn(kCheckRows));

TEST_F(Turrets, ClearTargetForgetsTheScriptTarget) {
  CMachineTurret* t = turret<CMachineTurret>();
  CBeamTestTarget* other = target(CVector(40, 0, 0));
  t->setTarget(other);
  EXPECT_EQ(t->poGetTarget(), other);
  t->clearTarget();
  EXPECT_EQ(t->poGetTarget(), nullptr);
  EXPECT_FALSE(t->m_bScriptTarget);
  EXPECT_FLOAT_EQ(t->m_fFireTimer, -1.0f);
  // A target destroyed under the turret leaves it none.
  t->setTarget(other);
  // The target leaves the tree and the actor list before it is deleted, so neither keeps a pointer
  // to it. The turret is told nothing and has to find out by itself that its target is gone.
  other->removeFromBsp();
  m_poGame->removeActorFromList(other);
  other->deleteThis();
  EXPECT_EQ(t->poGetTarget(), nullptr);
  EXPECT_FALSE(t->bCanTargetBeShot());
}

TEST_F(Turrets, TakeTurnsAtTheHero) {
  CMachineTurret* first = turret<CMachineTurret>(CVector(-5, 0, 0));
  CMachineTurret* second = turret<CMachineTurret>(CVector(5, 0, 0));
  first->setTargetActor(m_poHero);
  second->setTargetActor(m_poHero);
  EXPECT_TRUE(first->bIsTargetReady());
  EXPECT_EQ(m_poHero->m_hTurretSlot.ptr(), first);
  // Zeroed first, so the 2.0 read below must have been written by the refusal.
  second->m_fFireTimer = 0.0f;
  EXPECT_FALSE(second->bIsTargetReady());
  EXPECT_FLOAT_EQ(second->m_fFireTimer, 2.0f) << "the other waits two seconds";
  EXPECT_TRUE(first->bIsTargetReady()) << "the holder keeps its turn";
  first->m_poStateMachine->bProcessEvent(E_SHOOT);
  first->m_poStateMachine->bProcessEvent(E_DONE);  // leaving the shoot state frees the slot
  EXPECT_EQ(m_poHero->m_hTurretSlot.ptr(), nullptr);
  EXPECT_TRUE(second->bIsTargetReady());
  EXPECT_EQ(m_poHero->m_hTurretSlot.ptr(), second);
  // Invisible, or not to be attacked: nobody's turn. Without the queue: anybody's.
  m_poHero->m_bInvisible = true;
  EXPECT_FALSE(second->bIsTargetReady());
  m_poHero->m_bInvisible = false;
  m_poHero->m_bAttackableByTurrets = false;
  EXPECT_FALSE(second->bIsTargetReady());
  m_poHero->m_bAttackableByTurrets = true;
  // The slot still belongs to the second turret: one that ignores the queue is ready without
  // taking the slot from its holder.
  first->m_bUseTurretQueue = false;
  EXPECT_TRUE(first->bIsTargetReady());
  EXPECT_EQ(m_poHero->m_hTurretSlot.ptr(), second);
  // A holder that dies gives the slot up.
  second->kill();
  EXPECT_EQ(second->eGetState(), S_DIE);
  EXPECT_EQ(m_poHero->m_hTurretSlot.ptr(), nullptr);
}

TEST_F(Turrets, SweepAndTrackWithinTheFieldOfMovement) {
  CMachineTurret* sweeper = turret<CMachineTurret>();
  sweeper->aiType = CTurretBase::eAI_Sweeper;
  moveHero(CVector(0, 0, -30));  // never in its sight
  // The field of movement is held in degrees and the yaw in radians; the factor is pi / 180, so 90
  // degrees would be 1.5708.
  const float limit = sweeper->m_fTurretFOMHorz * 0.017453292f;
  float highest = 0.0f, lowest = 0.0f;
  // Ten seconds of sweeping, time enough to reach both ends. Matching the limit on each side
  // proves both that the sweep gets there and that it goes no further.
  for (int i = 0; i < 300; ++i) {
    sweeper->postProcessPose(1.0f / 30.0f);
    highest = std::max(highest, sweeper->m_fYaw);
    lowest = std::min(lowest, sweeper->m_fYaw);
  }
  EXPECT_NEAR(highest, limit, 1e-4f);
  EXPECT_NEAR(lowest, -limit, 1e-4f);
  // A hero at 90 degrees is tracked only to the edge; a sweeper loses him there.
  CMachineTurret* tracker = turret<CMachineTurret>();
  moveHero(CVector(30, 0, 0));
  tracker->setTargetActor(m_poHero);
  for (int i = 0; i < 60; ++i) tracker->postProcessPose(1.0f / 30.0f);
  // The size of the yaw is compared, so this check does not depend on which side counts as
  // positive; the next test pins the sign.
  EXPECT_NEAR(std::fabs(tracker->m_fYaw), limit, 1e-4f);
  EXPECT_EQ(tracker->poGetTarget(), m_poHero);
  // The sweeper is handed the hero at 90 degrees, outside its range, and a single pose step must
  // make it let go, where the tracker above holds on.
  sweeper->setTargetActor(m_poHero);
  sweeper->postProcessPose(1.0f / 30.0f);
  EXPECT_EQ(sweeper->poGetTarget(), nullptr);
}

// The head turns about the vertical toward where the target stands in the level plane,
// whatever its height: one straight ahead but high up keeps the head straight.
TEST_F(Turrets, TrackingTurnsTowardTheTargetWhateverItsHeight) {
  // The expected yaw is atan(x / z), with the height left out: for (5, 12, 20) it is atan(5 / 20),
  // about 0.245 radians, the same as for (5, 0, 20).
  struct SRow {
    CVector at;
    float fYaw;
  };
  const SRow rows[] = {
      {CVector(0, 0, 20), 0.0f},
      {CVector(0, 10, 20), 0.0f},
      {CVector(0, -4, 20), 0.0f},
      {CVector(5, 0, 20), std::atan(0.25f)},
      {CVector(5, 12, 20), std::atan(0.25f)},
      {CVector(-5, 12, 20), -std::atan(0.25f)},
  };
  for (const SRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "target at " << row.at.x << ", " << row.at.y << ", " << row.at.z);
    // A fresh turret for each row starts from its own initial yaw, so no row profits from where
    // the one before it ended.
    CMachineTurret* tracker = turret<CMachineTurret>();
    moveHero(row.at);
    tracker->setTargetActor(m_poHero);
    // Three seconds of tracking, so the head has settled before it is measured.
    for (int i = 0; i < 90; ++i) tracker->postProcessPose(1.0f / 30.0f);
    EXPECT_NEAR(tracker->m_fYaw, row.fYaw, 1e-4f);
  }
}

TEST_F(Turrets, TurningTakesTheShortWayAcrossHalfATurn) {
  // The step is at most 0.25: from 1.0 it gives 1.25, while from 1.9 it would overshoot to 2.15
  // and is held at the goal, 2.0.
  EXPECT_FLOAT_EQ(fGoTowardsWrapBase(1.0f, 2.0f, 0.25f, 0.0f, 2 * kPi, true), 1.25f);
  EXPECT_FLOAT_EQ(fGoTowardsWrapBase(1.9f, 2.0f, 0.25f, 0.0f, 2 * kPi, true), 2.0f);
  // From 0.1 to 6.0 the short way is down through 0, re-entering near 2 pi.
  const float step = fGoTowardsWrapBase(0.1f, 6.0f, 0.25f, 0.0f, 2 * kPi, true);
  // Going up from 0.1 to 6.0 is 5.9, going down through 0 is about 0.38. The step down gives
  // -0.15, which wraps into the range as 2 pi - 0.15, about 6.133.
  EXPECT_NEAR(step, 2 * kPi - 0.15f, 1e-5f);
  EXPECT_FLOAT_EQ(fGoTowardsWrapBase(6.2f, 6.0f, 0.25f, 0.0f, 2 * kPi, true), 6.0f);
}

TEST_F(Turrets, SaveTheirStateAndRefuseAnUnknownOne) {
  CMachineTurret* t = turret<CMachineTurret>();
  const std::string state = saved(t);
  // The size a turret announces must agree with what it really writes, or a reader relying on it
  // would lose its place in the stream.
  ASSERT_EQ(static_cast<int>(state.size()), t->getSaveStateSize());
  for (int value : {1, 2, 3, 33, 34, 35, 88}) {
    std::string bytes = state;
    const int32_t v = value;
    // The state number is the first four bytes of the saved data. Overwriting them alone gives a
    // record that is sound in all but its state.
    std::memcpy(&bytes[0], &v, 4);
    CInStreamMemory in(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    CMachineTurret* other = turret<CMachineTurret>(CVector(0, 0, -50));
    EXPECT_TRUE(other->loadState(in, error)) << value << ": " << static_cast<const char*>(error);
    // State 1 is left out of this comparison: loading it has to succeed and set the active flag,
    // but the turret need not report 1 afterwards.
    if (value != 1) {
      EXPECT_EQ(other->eGetState(), value);
    }
    EXPECT_EQ(other->m_bActive, value != S_INACTIVE) << value;
  }
  // These include 4 and 87, which lie just beside accepted numbers, so a simple test of lowest and
  // highest value would not be enough to refuse them.
  for (int value : {0, 4, 87, 1000, -1}) {
    std::string bytes = state;
    const int32_t v = value;
    std::memcpy(&bytes[0], &v, 4);
    CInStreamMemory in(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    EXPECT_FALSE(t->loadState(in, error)) << value;
    EXPECT_FALSE(error.isEmpty());
  }
  // Three bytes end inside the four-byte state number. After this and the refused states above,
  // the turret must still be in S_IDLE.
  CInStreamMemory cut(state.data(), 3);
  DynamicString error;
  EXPECT_FALSE(t->loadState(cut, error));
  EXPECT_EQ(t->eGetState(), S_IDLE);
}

TEST_F(Turrets, InactiveOnesCannotBeKilledAndOpenWhenSwitchedOn) {
  CMachineTurret* t = turret<CMachineTurret>();
  t->activate(false);
  EXPECT_EQ(t->eGetState(), S_INACTIVE);
  t->kill();
  EXPECT_EQ(t->eGetState(), S_INACTIVE);
  t->activate(true);
  // Opening takes time, so the turret is run until it leaves S_INACTIVE, with a limit of 200
  // steps, about 6.7 s, in case it does not.
  for (int i = 0; i < 200 && t->eGetState() == S_INACTIVE; ++i) t->process(1.0f / 30.0f);
  EXPECT_EQ(t->eGetState(), S_IDLE);
}

// ---- The kinds ---------------------------------------------------------------------------

TEST_F(Turrets, MachineGunFiresPulsesAtItsSpacing) {
  const struct {
    int nBullets;
    float fSpacing;
    float fTime;
    int nFired;
  } rows[] = {{5, 0.1f, 0.05f, 1}, {5, 0.1f, 0.25f, 3}, {5, 0.1f, 0.6f, 5}, {0, 0.1f, 0.3f, 0}};
  for (const auto& row : rows) {
    CMachineTurret* t = turret<CMachineTurret>();
    t->m_nBulletsPerShot = row.nBullets;
    t->setFireRate(row.fSpacing);
    t->m_poStateMachine->bProcessEvent(E_SHOOT);
    ASSERT_EQ(t->eGetState(), S_SHOOT);
    const int before = countOf("CMachineTurretShot");
    const float dt = 0.05f;
    // The small margin keeps a rounding error in the sum from adding a step: for 0.25 the loop
    // runs at 0, 0.05, 0.1, 0.15 and 0.2, five times.
    for (float time = 0.0f; time < row.fTime - 1e-4f; time += dt) {
      t->m_fAnimProgress = 0.5f;  // the shoot animation still runs
      t->processStateShoot(dt);
    }
    EXPECT_EQ(t->m_nShotsFired, row.nFired) << row.nBullets << " " << row.fTime;
    EXPECT_EQ(countOf("CMachineTurretShot") - before, row.nFired);
    t->m_fAnimProgress = 1.0f;
    t->processStateShoot(dt);
    // The end of the animation is not enough to leave the attack: the whole pulse must have been
    // fired as well. Rows one and two still owe bullets and stay in S_SHOOT, while a pulse of 0
    // bullets is complete from the start.
    EXPECT_EQ(t->eGetState(), row.nFired == row.nBullets ? S_IDLE : S_SHOOT);
    if (t->eGetState() == S_IDLE) {
      EXPECT_FLOAT_EQ(t->m_fFireTimer, t->m_fTimeBetweenPulse) << "the pause is between pulses";
      EXPECT_EQ(t->m_nShotsFired, 0);
    }
    t->kill();
  }
}

TEST_F(Turrets, MortarLeadsARunningTargetByHalfASecond) {
  CMortarTurret* t = turret<CMortarTurret>();
  moveHero(CVector(10, 3, 30));
  m_poHero->m_fFloor = 1.0f;
  m_poHero->setVelocity(CVector(20, 0, 0));
  t->setTargetActor(m_poHero);
  const CVector landing = t->vecLandingPoint();
  // The hero stands at x 10 and runs at 20 ft/s, so half a second puts him at 10 + 20 * 0.5 = 20.
  // His z has no velocity and stays 30.
  EXPECT_NEAR(landing.x, 20.0f, 1e-3f);
  EXPECT_NEAR(landing.z, 30.0f, 1e-3f);
  EXPECT_FLOAT_EQ(landing.y, 1.0f) << "on the target's floor";
  // Without a target the shell lands ahead of the aim, within the maximum distance.
  t->setTargetActor(nullptr);
  // Repeated twenty times because a single point would say little about whether the bounds hold.
  for (int i = 0; i < 20; ++i) {
    const CVector p = t->vecLandingPoint();
    EXPECT_LT(p.length(), static_cast<float>(t->m_nMaxFireDistance));
    EXPECT_GE(p.z, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
  }
  const int before = countOf("CAreaOfEffect_Mortar");
  t->fireProjectile(0.0f);
  EXPECT_EQ(countOf("CAreaOfEffect_Mortar") - before, 1);
}

TEST_F(Turrets, MortarRefusesDistancesItCannotDrawFrom) {
  const struct {
    int nMin;
    int nMax;
    bool bOk;
  } rows[] = {{10, 50, true}, {1, 1, true}, {0, 50, false}, {-3, 50, false}, {20, 10, false}};
  for (const auto& row : rows) {
    // Built by hand because turret() expects the setup to succeed, and here its refusal is the
    // point. The distances must be in place before setupGracefully checks them.
    CMortarTurret* t = new CMortarTurret;
    m_poGame->addActorToList(t);
    t->m_nMinFireDistance = row.nMin;
    t->m_nMaxFireDistance = row.nMax;
    DynamicString error;
    CStrList warnings;
    EXPECT_EQ(t->setupGracefully(error, warnings), row.bOk) << row.nMin << ".." << row.nMax;
    if (!row.bOk) {
      // The message has to name the fire distance, so that a setup failing for some other reason
      // does not pass for this refusal.
      EXPECT_NE(std::string(error).find("fire distance"), std::string::npos);
    }
  }
}

TEST_F(Turrets, HeatSeekerFiresOneRocketPerTubeUpToEight) {
  const struct {
    int nAsked;
    int nFired;
  } rows[] = {{3, 3}, {8, 8}, {12, 8}, {0, 0}, {-2, 0}};
  // The number asked for is held between 0 and 8: 12 gives 8 rockets, and -2 gives none.
  for (const auto& row : rows) {
    CHeatSeekingTurret* t = turret<CHeatSeekingTurret>();
    t->m_nRocketsToFire = row.nAsked;
    const int before = countOf("CHeatSeekingTurretShot");
    // The event just marks the salvo as pending; the rockets leave in postProcessPose, once the
    // pose is done, and the mark is cleared there so the salvo is not fired twice.
    t->m_poStateMachine->bProcessEvent(E_SHOOT);
    EXPECT_TRUE(t->m_bFirePending);
    t->postProcessPose(1.0f / 30.0f);
    EXPECT_FALSE(t->m_bFirePending);
    EXPECT_EQ(countOf("CHeatSeekingTurretShot") - before, row.nFired) << row.nAsked;
    t->kill();
  }
  // Each tube launches from its own offset, in feet, turned with the turret.
  CHeatSeekingTurret* turned = turret<CHeatSeekingTurret>(CVector(0, 0, 0), kPi / 2);
  CXForm frame;
  turned->GetBoneToWorldMatrix(frame, turned->m_nYawBone);
  const CVector launch = turned->vecTubeLaunchPoint(0, frame);
  // The tube offsets are kept in metres and the world is in feet, so the offset is scaled and then
  // turned with the turret. The turret stands at the origin, so no position has to be added.
  const CVector expected =
      turned->getOrientationMatrix().xformB2I(CHeatSeekingTurret::kavecTubeOffsets[0] * CHeatSeekingTurret::kFeetPerMetre);
  EXPECT_NEAR((launch - expected).length(), 0.0f, 1e-3f);
}

TEST_F(Turrets, RocketFiresOneRocketAsItsAttackStarts) {
  CRocketTurret* t = turret<CRocketTurret>();
  const int before = countOf("CRocketTurretShot");
  t->m_poStateMachine->bProcessEvent(E_SHOOT);
  // Counted straight after the event, with no update in between, so the rocket must come from
  // entering the attack state.
  EXPECT_EQ(countOf("CRocketTurretShot") - before, 1);
  t->m_fAnimProgress = 1.0f;
  t->processStateShoot(0.0f);
  EXPECT_EQ(t->eGetState(), S_IDLE);
  EXPECT_FLOAT_EQ(t->m_fFireTimer, t->m_fTimeBetweenShots);
}

TEST_F(Turrets, TheClosingReportCountsTheAttacksBegun) {
  CRocketTurret* t = turret<CRocketTurret>();
  const auto report = [t] {
    DynamicString state;
    EXPECT_TRUE(t->bReportState(state));
    return std::string(static_cast<const char*>(state));
  };
  EXPECT_EQ(report(), "S_IDLE attacks 0");
  for (int attack = 1; attack <= 2; ++attack) {
    t->m_poStateMachine->bProcessEvent(E_SHOOT);
    // Read in the middle of the attack: the count goes up when an attack begins, not when it ends.
    EXPECT_EQ(report(), "S_SHOOT attacks " + std::to_string(attack));
    t->m_fAnimProgress = 1.0f;
    t->processStateShoot(0.0f);
  }
  t->kill();
  // Dying neither resets the count nor adds to it.
  EXPECT_EQ(report(), "S_DIE attacks 2");
}

TEST_F(Turrets, LaserBeamFollowsTheBarrelAndGoesWithItsTurret) {
  CLaserTurret* t = turret<CLaserTurret>();
  t->m_poStateMachine->bProcessEvent(E_SHOOT);
  CTurretLaserBeam* beam = t->poGetBeam();
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->getProcessPriority(), t->getProcessPriority() + 1);
  EXPECT_EQ(beam->poGetCreator(), t);
  for (float heading : {0.0f, kPi / 4, -kPi / 3}) {
    const CEulerAngles facing(0, heading, 0);
    const CVector at(0, 0, 0);
    t->setPosEulerAngles(&at, &facing);
    // The turret has just been turned, and this call is what carries the beam along; without it
    // the beam would still lie along the old heading.
    t->postProcessPose(1.0f / 30.0f);
    CXForm muzzle;
    t->GetMuzzleToWorld(muzzle);
    // The barrel points along the negative first row of the muzzle matrix.
    const CVector barrel = -muzzle.row(0);
    EXPECT_NEAR((beam->getStart() - muzzle.extractTrans()).length(), 0.0f, 1e-4f) << heading;
    // The product of two vectors is their dot product, and for unit vectors 1 means that they
    // point the same way.
    EXPECT_NEAR(beam->m_vecDirection * barrel, 1.0f, 1e-4f) << heading;
  }
  // The beam lasts while the state does, never by itself.
  t->m_fBeamTime = 0.0f;
  // Three seconds with the beam time at 0; the attack must last until fire(false) ends it.
  for (int i = 0; i < 30; ++i) t->processStateShoot(0.1f);
  EXPECT_EQ(t->eGetState(), S_SHOOT);
  t->fire(false);
  EXPECT_EQ(t->eGetState(), S_IDLE);
  EXPECT_EQ(t->poGetBeam(), nullptr);
  // The old pointer can still be read because a finished beam is kept for reuse and not deleted,
  // as the recycled() check at the end shows for the second beam.
  EXPECT_TRUE(beam->bIsDead());
  // A turret that goes takes its beam along.
  t->m_poStateMachine->bProcessEvent(E_SHOOT);
  CTurretLaserBeam* second = t->poGetBeam();
  ASSERT_NE(second, nullptr);
  // The turret is deleted in the middle of its attack, without fire(false), so ending the beam
  // falls to the turret's own removal.
  m_poGame->removeActorFromList(t);
  t->deleteThis();
  EXPECT_TRUE(second->bIsDead());
  EXPECT_TRUE(recycled(second));
}

}  // namespace

namespace {

TEST_F(Turrets, TheYawTurnsTheBoneOnceAFrameWithoutPilingUp) {
  CMachineTurret* t = turret<CMachineTurret>();
  // A scripted turret without a target does not change its yaw, so whatever the bone does here
  // comes from applying the same 0.5 again.
  t->aiType = CTurretBase::eAI_Scripted;
  CDeformableModelInstance* model = t->getDFMInstancePtr();
  // The test turns bone 1, so the model needs at least two bones.
  ASSERT_GT(model->getBoneCount(), 1);
  t->m_nYawBone = 1;
  t->m_fYaw = 0.5f;
  t->process(1.0f / 30.0f);
  const CQuat first = model->getBoneOrientInParentBoneSpace(1);
  for (int i = 0; i < 3; ++i) {
    t->process(1.0f / 30.0f);
    const CQuat q = model->getBoneOrientInParentBoneSpace(1);
    // The absolute value is taken because q and -q are the same rotation. If the yaw piled up, the
    // second frame would stand at 1.0 radian and the product would fall to cos(0.25), about 0.969.
    EXPECT_NEAR(std::fabs(q.w * first.w + q.x * first.x + q.y * first.y + q.z * first.z), 1.0f, 1e-4f) << i;
  }
  EXPECT_FLOAT_EQ(t->m_fYaw, 0.5f) << "a scripted turret without a target holds its yaw";
  t->m_fYaw = 0.0f;
  t->process(1.0f / 30.0f);
  const CQuat rest = model->getBoneOrientInParentBoneSpace(1);
  const float dot = std::fabs(rest.w * first.w + rest.x * first.x + rest.y * first.y + rest.z * first.z);
  // The dot product of two unit quaternions is the cosine of half the angle between them, so 0.5
  // radians gives cos(0.25). This also shows that the yaw had really reached the bone.
  EXPECT_NEAR(dot, std::cos(0.25f), 1e-3f) << "half a radian apart";
}

}  // namespace
