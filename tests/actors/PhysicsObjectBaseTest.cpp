// The physics object's set-up from its definition, its sleep and wake-ups, its coupling to
// the body, its rolling sound timer and its transients.
#include "tests/actors/PhysicsObjectFixture.h"

#include "physics/Body.h"
#include "kits/sound/SoundKitHost.h"
#include "physics/core/CollisionKernel.h"
#include "sdk/os/OSHost.h"

#include <cmath>

namespace {

TEST_F(PhysicsObjectTest, SetupBuildsBodyGeomsAndStatusFromTheDefinition) {
  CTestPhysicsObject* o = place(load(rowFile({{2, 10.0f, {1}}, {2, 20.0f, {0}}})), CVector(5, 1, 0));
  ASSERT_NE(o->getODEBody(nullptr), nullptr);
  EXPECT_EQ(o->getChildGeomCount(), 2);
  EXPECT_NE(o->getChildGeom(0), nullptr);
  EXPECT_NE(o->getChildGeom(1), nullptr);
  EXPECT_FLOAT_EQ(o->getHitPoints(), 30.0f);
  EXPECT_FLOAT_EQ(o->getHitPointsPct(), 1.0f);  // a fraction, not a percentage
  EXPECT_EQ(o->getComponentCount(), 2);
  EXPECT_EQ(o->getComponentStatus(1).enabled, 1);
  // The collision parts made the logical parts collide.
  EXPECT_EQ(o->getLogicalPartStatus(0) & CPhysicsObjectBase::kPartCollides, CPhysicsObjectBase::kPartCollides);
  EXPECT_TRUE(o->getActorFlags() & CActorBase::kFlagCollides);
  // It sleeps until something wakes it, and nothing keeps it processing.
  EXPECT_FALSE(BodyIsEnabled(o->getODEBody(nullptr)));
  EXPECT_FALSE(o->getActorFlags() & CActorBase::kFlagMayProcess);
  // The body sits at the position plus the centre of mass.
  const float* p = BodyGetPosition(o->getODEBody(nullptr));
  EXPECT_NEAR(p[0], 5.0f + o->getBodyCog().x, 1e-4f);
  EXPECT_NEAR(p[1], 1.0f + o->getBodyCog().y, 1e-4f);
}

TEST_F(PhysicsObjectTest, SetupWithoutGeomsFailsNamingTheDefinition) {
  SPhysFileDesc desc = rowFile({{2, 10.0f, {}}});
  desc.records[1].collisionParts.clear();
  // Actors live in the heaps, whose addresses script words can hold.
  CTestPhysicsObject* o = new CTestPhysicsObject;
  m_loose.push_back(o);
  o->setName("empty");
  o->setDefinition(load(desc));
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(o->setup(error, warnings));
  EXPECT_STREQ(static_cast<const char*>(error),
               "Object 'row' doesn't have any geoms.  For now, we require every chunk to have a collision part");
  EXPECT_EQ(o->getODEBody(nullptr), nullptr);
}

TEST_F(PhysicsObjectTest, WakeUpsDuringADamagePassAreListedUpToAThousand) {
  CPhysicsObjectDefinition* def = load(rowFile({{1, 10.0f, {}}}));
  std::vector<CTestPhysicsObject*> objects;
  for (int i = 0; i < CPhysicsObjectBase::kWakeUpListSize + 1; ++i)
    objects.push_back(place(def, CVector(static_cast<float>(i % 40) * 3.0f, 0, static_cast<float>(i / 40) * 3.0f)));
  CPhysicsObjectBase::wakeUpNow = false;
  for (CTestPhysicsObject* o : objects) o->wakeUp();
  EXPECT_EQ(CPhysicsObjectBase::wakeUpCount, CPhysicsObjectBase::kWakeUpListSize);
  // The thousand-and-first found the list full and woke at once.
  EXPECT_TRUE(BodyIsEnabled(objects.back()->getODEBody(nullptr)));
  EXPECT_FALSE(BodyIsEnabled(objects.front()->getODEBody(nullptr)));
  CPhysicsObjectBase::flushWakeUps();
  EXPECT_TRUE(CPhysicsObjectBase::wakeUpNow);
  EXPECT_EQ(CPhysicsObjectBase::wakeUpCount, 0);
  for (CTestPhysicsObject* o : objects) EXPECT_TRUE(BodyIsEnabled(o->getODEBody(nullptr)));
}

TEST_F(PhysicsObjectTest, WarpToMovesTheBodyAndStopsIt) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  dxBody* body = o->getODEBody(nullptr);
  BodySetLinearVel(body, 3, 4, 5);
  BodySetAngularVel(body, 1, 1, 1);
  o->receiveImpulseForce(CVector(1, 0, 0), nullptr);
  CMatrix turned;
  turned.genMatrix(CEulerAngles(0.0f, 1.0f, 0.0f));
  o->warpTo(CVector(10, 2, -4), turned);
  EXPECT_EQ(o->getWorldPosition(), CVector(10, 2, -4));
  const CVector cog = turned.xformB2I(o->getBodyCog());
  const float* p = BodyGetPosition(body);
  EXPECT_NEAR(p[0], 10.0f + cog.x, 1e-4f);
  EXPECT_NEAR(p[2], -4.0f + cog.z, 1e-4f);
  const float* v = BodyGetLinearVel(body);
  const float* w = BodyGetAngularVel(body);
  EXPECT_EQ(v[0] + v[1] + v[2], 0.0f);
  EXPECT_EQ(w[0] + w[1] + w[2], 0.0f);
  EXPECT_EQ(o->getPendingImpulse(), kZeroVector);
}

TEST_F(PhysicsObjectTest, ImpulsesAtAPointTurnTheObjectUnlessThePointIsUnknown) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  const CVector centre = o->getWorldPosition() + o->getBodyCog();
  const CVector above = centre + CVector(0, 1, 0);
  o->receiveImpulseForce(CVector(2, 0, 0), &above);
  EXPECT_EQ(o->getPendingImpulse(), CVector(2, 0, 0));
  EXPECT_NEAR(o->getPendingAngularImpulse().z, -2.0f, 1e-5f);
  const CVector unknown(999999.0f, 0, 0);
  o->receiveImpulseForce(CVector(2, 0, 0), &unknown);
  EXPECT_NEAR(o->getPendingAngularImpulse().z, -2.0f, 1e-5f);
  // The solver step turns what was collected into force and torque once.
  float force[3], torque[3];
  o->calculateFM(force, torque, 0.5f);
  EXPECT_FLOAT_EQ(force[0], 8.0f);
  EXPECT_NEAR(torque[2], -4.0f, 1e-5f);
  EXPECT_EQ(o->getPendingImpulse(), kZeroVector);
  // Pushed, it woke.
  EXPECT_TRUE(BodyIsEnabled(o->getODEBody(nullptr)));
}

TEST_F(PhysicsObjectTest, AnObjectFallenOutOfTheWorldDiesOnItsNextFrame) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  dxBody* body = o->getODEBody(nullptr);
  BodySetPosition(body, 0, -1000.5f, 0);
  o->notifyBodyMoved();
  EXPECT_TRUE(o->getActorFlags() & CActorBase::kFlagMayProcess);
  o->process(1.0f / 30.0f);
  EXPECT_EQ(o->m_nDeaths, 1);
  EXPECT_TRUE(o->getDieCalled());
  EXPECT_FALSE(o->isEnabled());
  o->process(1.0f / 30.0f);  // already dead: no second death
  EXPECT_EQ(o->m_nDeaths, 1);
}

TEST_F(PhysicsObjectTest, ATransientOfAClassThatIsNoPhysicsObjectIsNullAndLeavesNothing) {
  CPhysicsObjectDefinition* def = load(rowFile({{1, 10.0f, {}}}));
  const int before = countActors();
  CMatrix identity;
  identity.identity();
  EXPECT_EQ(CPhysicsObjectBase::createTransient(def, CVector(0, 0, 0), identity, "CActor"), nullptr);
  EXPECT_EQ(CPhysicsObjectBase::createTransient(def, CVector(0, 0, 0), identity, "CNoSuchClass"), nullptr);
  EXPECT_EQ(countActors(), before);
  EXPECT_EQ(CPhysicsObjectBase::nextTransientID, 0);
}

TEST_F(PhysicsObjectTest, TransientsAreNamedSetUpAwakeAndRecycledWhenTheyDie) {
  CPhysicsObjectDefinition* def = load(rowFile({{1, 10.0f, {}}}));
  CMatrix identity;
  identity.identity();
  CPhysicsObjectBase* a = CPhysicsObjectBase::createTransient(def, CVector(1, 2, 3), identity, "CTestPhysicsObject");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->getName(), "TPO0");
  EXPECT_TRUE(a->getActorFlags() & CActorBase::kFlagDynamic);
  EXPECT_TRUE(BodyIsEnabled(a->getODEBody(nullptr)));
  EXPECT_EQ(a->getWorldPosition(), CVector(1, 2, 3));
  a->die();
  EXPECT_EQ(m_game.m_pFirstRecycled, a);
  // The next transient of the class comes back from the recycler, set up afresh.
  CPhysicsObjectBase* b = CPhysicsObjectBase::createTransient(def, CVector(4, 5, 6), identity, "CTestPhysicsObject");
  EXPECT_EQ(b, a);
  EXPECT_FALSE(b->getDieCalled());
  EXPECT_FLOAT_EQ(b->getHitPoints(), 10.0f);
  EXPECT_EQ(m_game.m_pFirstRecycled, nullptr);
  EXPECT_EQ(CPhysicsObjectBase::nextTransientID, 1);
}

// The rolling-sound timer: it builds up while the rolling part spins at pi/6 rad/s or more
// and runs down otherwise, and is held at 0.25 s.
TEST_F(PhysicsObjectTest, RollTimerBuildsUpWithSpinAndRunsDownWithout) {
  SPhysFileDesc desc = rowFile({{1, 10.0f, {}}});
  desc.records[1].collisionParts[0].geom.kind = 2;  // a ball
  desc.properties[0].names[3] = "roll_loop";        // the roll sound's name
  CTestPhysicsObject* o = place(load(desc));
  ASSERT_EQ(o->getRollingGeomIndex(), 0);
  dxBody* body = o->getODEBody(nullptr);
  const float dt = 0.1f;
  struct Step {
    float spin;  // about x (a sphere counts the sum of its local spins)
    int contact;
    float timer;
  };
  const uint32_t rollEvent = o->getProperties()->sound3.getEventId();
  const std::string rollPost = "SoundEngine::PostEvent " + std::to_string(rollEvent) + " ";
  const Step steps[] = {
      {1.0f, 1, 0.1f},   // below 0 before: restarts at dt
      {1.0f, 1, 0.2f},   {1.0f, 1, 0.25f},  // held at 0.25
      {1.0f, 1, 0.25f},  {0.1f, 1, 0.15f},  // too slow: runs down
      {1.0f, 0, 0.05f},  // no contact: runs down whatever the spin
      {0.0f, 1, -0.05f}, {1.0f, 1, 0.1f},
  };
  // The roll sound starts on the step the timer first reaches 0.25 s, and not before.
  OSHostKeepRecords(true);
  AkHostClearCalls();
  int firstPost = -1;
  for (int i = 0; i < static_cast<int>(sizeof(steps) / sizeof(steps[0])); ++i) {
    const Step& s = steps[i];
    BodySetAngularVel(body, s.spin, 0, 0);
    o->setContactState(s.contact);
    o->process(dt);
    EXPECT_NEAR(o->getRollTimer(), s.timer, 1e-5f) << i;
    EXPECT_EQ(o->getContactState(), 0);  // the next step's contacts set it again
    if (firstPost < 0)
      for (const std::string& call : AkHostGetCallsStartingWith("SoundEngine::PostEvent"))
        if (call.rfind(rollPost, 0) == 0) firstPost = i;
  }
  AkHostClearCalls();
  OSHostKeepRecords(false);
  EXPECT_EQ(firstPost, 2);
}

// With the loop playing, the timer running out starts the roll-stop sound.
TEST_F(PhysicsObjectTest, TheRollStopSoundStartsWhenTheSpinHasRunOut) {
  SPhysFileDesc desc = rowFile({{1, 10.0f, {}}});
  desc.records[1].collisionParts[0].geom.kind = 2;
  desc.properties[0].names[3] = "roll_loop";
  desc.properties[0].names[6] = "roll_stop";
  CTestPhysicsObject* o = place(load(desc));
  const std::string stopPost =
      "SoundEngine::PostEvent " + std::to_string(o->getProperties()->sound4.getEventId()) + " ";
  o->pretendRolling(77);
  auto stopsPosted = [&]() {
    int n = 0;
    for (const std::string& call : AkHostGetCallsStartingWith("SoundEngine::PostEvent"))
      if (call.rfind(stopPost, 0) == 0) ++n;
    return n;
  };
  OSHostKeepRecords(true);
  AkHostClearCalls();
  o->setContactState(1);
  BodySetAngularVel(o->getODEBody(nullptr), 0, 0, 0);
  o->process(0.1f);  // the timer goes below 0 with the loop still on
  const int posted = stopsPosted();
  AkHostClearCalls();
  OSHostKeepRecords(false);
  EXPECT_EQ(posted, 1);
}

TEST_F(PhysicsObjectTest, BoxesNeverRollAndNothingKeepsAnIdleObjectProcessing) {
  SPhysFileDesc desc = rowFile({{1, 10.0f, {}}});
  desc.properties[0].names[3] = "roll_loop";
  CTestPhysicsObject* o = place(load(desc));
  EXPECT_EQ(o->getRollingGeomIndex(), -1);
  EXPECT_FALSE(o->needsToProcess());
  o->setFadeAlpha(0.5f);
  EXPECT_TRUE(o->needsToProcess());
  o->process(0.6f);
  EXPECT_FLOAT_EQ(o->getFadeAlpha(), 1.0f);
  EXPECT_FALSE(o->getActorFlags() & CActorBase::kFlagMayProcess);
}

TEST_F(PhysicsObjectTest, LockInPlaceLocksTheBodyAndSetsTheScriptBit) {
  CTestPhysicsObject* o = place(load(rowFile({{1, 10.0f, {}}})));
  o->lockInPlace(true);
  EXPECT_TRUE(BodyIsLocked(o->getODEBody(nullptr)));
  EXPECT_EQ(o->getLockFlags() & CPhysicsObjectBase::kLockScript, CPhysicsObjectBase::kLockScript);
  o->lockInPlace(false);
  EXPECT_FALSE(BodyIsLocked(o->getODEBody(nullptr)));
  EXPECT_EQ(o->getLockFlags(), 0);
}

}  // namespace
