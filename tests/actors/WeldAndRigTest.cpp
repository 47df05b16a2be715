// The fixed-joint actor welding physics objects, and the box test rig: its layout, its
// respawning bodies, its gravity swing with the two sounds, and hits that push its bodies.
#include "actors/BoxTest.h"
#include "actors/FixedJointActor.h"
#include "core/math/MathUtil.h"
#include "kits/sound/SoundKitHost.h"
#include "physics/Body.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"
#include "render/ModelInstance.h"
#include "sdk/os/OSHost.h"
#include "tests/actors/PhysicsObjectFixture.h"
#include "tests/render/MaterialFixture.h"
#include "tools/ModelWriter.h"

#include <cmath>

namespace {

// Two actors that drive rigid bodies are tested here: a weld that joins the bodies of two objects,
// and a rig that drops a set of cubes into a volume. A weld's setup only prepares the joint; the
// first process call attaches it, so the tests look at the joint after that call. The rig's setup
// lays out its bodies from a fixed seed, and process then respawns fallen ones and swings gravity.
// The gravity state is static and shared by all rigs, so it is reset around the tests that use it.
CFixedJointActor* weld(CActor* a, CActor* b) {
  CFixedJointActor* w = new CFixedJointActor;
  w->setName("weld");
  w->m_hObject1 = a;
  w->m_hObject2 = b;
  return w;
}

TEST_F(PhysicsObjectTest, AWeldHoldsTwoObjectsFromItsFirstFrameUntilBroken) {
  CPhysicsObjectDefinition* def = load(rowFile({{1, 10.0f, {}}}));
  CTestPhysicsObject* a = place(def, CVector(0, 0, 0));
  CTestPhysicsObject* b = place(def, CVector(3, 0, 0));
  CFixedJointActor* w = weld(a, b);
  m_game.addActorToList(w);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(w->setup(error, warnings));
  EXPECT_TRUE(w->getActorFlags() & CActorBase::kFlagMayProcess);
  EXPECT_FALSE(w->getActorFlags() & CActorBase::kFlagListedForRendering);
  EXPECT_TRUE(w->getNeedsAttaching());
  w->process(1.0f / 30.0f);
  EXPECT_FALSE(w->getNeedsAttaching());
  // The joint's body order follows the weld's: index 0 is the first object and index 1 the second.
  EXPECT_EQ(JointGetBody(w->getJoint(), 0), a->getODEBody(nullptr));
  EXPECT_EQ(JointGetBody(w->getJoint(), 1), b->getODEBody(nullptr));
  EXPECT_TRUE(BodyIsEnabled(a->getODEBody(nullptr)));
  // A second frame must not join the pair again, which the count below would show.
  w->process(1.0f / 30.0f);
  EXPECT_EQ(w->nGetActs(eActHeld), 1) << "it joined its pair once";
  w->breakJoint();
  // Breaking releases the bodies but leaves the joint in place, so it can still be queried.
  EXPECT_EQ(JointGetBody(w->getJoint(), 0), nullptr);
  EXPECT_FALSE(w->isEnabled());
}

TEST_F(PhysicsObjectTest, AWeldWithoutObjectsAttachesNothingButRunsOnce) {
  CFixedJointActor* w = weld(nullptr, nullptr);
  m_game.addActorToList(w);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(w->setup(error, warnings));
  w->process(1.0f / 30.0f);
  // The request is cleared even though nothing could be joined, so the weld does not try again
  // each frame.
  EXPECT_FALSE(w->getNeedsAttaching());
  EXPECT_EQ(JointGetBody(w->getJoint(), 0), nullptr);
  EXPECT_EQ(JointGetBody(w->getJoint(), 1), nullptr);
  EXPECT_FALSE(w->bHasActed()) << "nothing joined";
}

// A one-part cube model for the rig's bodies.
SModelWriterDesc rigCube() {
  SModelWriterDesc desc;
  desc.materials.resize(1);
  SRenderPartWriterDesc body;
  body.name = "cube";
  // A cube of side 1 about its centre, the same as the model's box below; the layout test takes
  // its margin from this size.
  body.mesh.box = {{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}};
  desc.renderParts = {body};
  desc.box = {{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}};
  return desc;
}

class BoxRigTest : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    CModelCache::init();
    initScratchMemory();
    gSweepObjects->init();
    gPhysics->init();
    m_disc.write("models/cube.smb", writeModel(rigCube()));
    // Resets the static gravity state, so a swing left by an earlier test cannot carry over.
    CBoxTest::messWithGravity3();
  }
  void TearDown() override {
    // The rigs go first, while the physics world holding their bodies and the model cache they
    // draw on still exist.
    for (CBoxTest* r : m_rigs) delete r;
    m_rigs.clear();
    gPhysics->killSet();
    gPhysics->kill();
    killScratchMemory();
    CModelCache::removeUnused(true);
    CModelCache::kill();
    CMaterialFixture::TearDown();
  }
  CBoxTest* rig(int count) {
    CBoxTest* r = new CBoxTest;
    // The fixture owns the rig from here on, so it is freed even when a check fails.
    m_rigs.push_back(r);
    r->setName("rig");
    r->m_aoModels[0].setModelName("cube");
    // Count and volume are set before setup, which places the bodies from them.
    r->m_nBoxCount = count;
    r->m_vecSize = CVector(10, 10, 10);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(r->setup(error, warnings)) << static_cast<const char*>(error);
    return r;
  }
  CTestGameBase m_game;
  std::vector<CBoxTest*> m_rigs;
};

TEST_F(BoxRigTest, TheLayoutIsTheSameEveryTime) {
  CBoxTest* a = rig(5);
  gRandomNumber = 12345;  // whatever drew before, the rig starts from seed 0
  CBoxTest* b = rig(5);
  ASSERT_EQ(a->getBoxCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a->getBox(i).spawn, b->getBox(i).spawn) << i;
  // Seed 0: the first body's x is the first draw, within the volume less the margin.
  gRandomNumber = 0;
  // Half the diagonal of a unit cube, about 0.866, so a body fits inside the volume however it is
  // turned. Spawns then run from -4.134 to 4.134.
  const float margin = std::sqrt(3.0f) * 0.5f;
  const float lo = -5.0f + margin, hi = 5.0f - margin;
  // Replays the rig's first draw from the same seed, so an extra draw ahead of it would fail here.
  EXPECT_FLOAT_EQ(a->getBox(0).spawn.x, lo + fRandUnit() * (hi - lo));
  for (int i = 0; i < 5; ++i) {
    EXPECT_GE(a->getBox(i).spawn.y, lo);
    EXPECT_LE(a->getBox(i).spawn.y, hi);
  }
}

TEST_F(BoxRigTest, AFallenBodyComesBackToItsSpawnAtRest) {
  CBoxTest* r = rig(2);
  r->m_bRespawnAfterFalling = true;
  r->m_fDistanceFromBottomToRespawn = 50.0f;
  dxBody* b = r->getBox(1).body;
  BodySetPosition(b, 0, -60, 0);
  BodySetLinearVel(b, 0, -30, 0);
  r->process(1.0f / 30.0f);
  const float* p = BodyGetPosition(b);
  // Exact equality holds because process only puts the body back and does not step the physics.
  EXPECT_EQ(CVector(p[0], p[1], p[2]), r->getBox(1).spawn);
  EXPECT_EQ(BodyGetLinearVel(b)[1], 0.0f);
  EXPECT_EQ(r->nGetActs(eActMoved), 1) << "a frame its box fell through";
  // One above the depth stays where it is.
  dxBody* other = r->getBox(0).body;
  BodySetPosition(other, 0, -40, 0);
  r->process(1.0f / 30.0f);
  EXPECT_EQ(BodyGetPosition(other)[1], -40.0f);
  EXPECT_EQ(r->nGetActs(eActMoved), 1) << "its boxes at rest";
}

TEST_F(BoxRigTest, GravitySwingsWithASoundAtAQuarterAndThreeQuartersOfTheTurn) {
  CBoxTest* r = rig(1);
  HSound first, second;
  first.cache(CBoxTest::kGravityShiftSoundName1);
  second.cache(CBoxTest::kGravityShiftSoundName2);
  // The trailing space ends the id, so that event 12 does not also match event 123.
  const std::string firstPost = "SoundEngine::PostEvent " + std::to_string(first.getEventId()) + " ";
  const std::string secondPost = "SoundEngine::PostEvent " + std::to_string(second.getEventId()) + " ";
  CBoxTest::messWithGravity();
  OSHostKeepRecords(true);
  AkHostClearCalls();
  int firstAt = -1, secondAt = -1;
  for (int step = 0; step < 100 && secondAt < 0; ++step) {
    r->process(1.0f);  // 0.07 rad each
    // The recorded calls pile up over the steps, so only the first sighting of each event sets its
    // step.
    for (const std::string& call : AkHostGetCallsStartingWith("SoundEngine::PostEvent")) {
      if (firstAt < 0 && call.rfind(firstPost, 0) == 0) firstAt = step;
      if (secondAt < 0 && call.rfind(secondPost, 0) == 0) secondAt = step;
    }
  }
  AkHostClearCalls();
  OSHostKeepRecords(false);
  // pi/2 / 0.07 = 22.4: passed on the 23rd step (index 22); 3 pi/2 on index 67.
  EXPECT_EQ(firstAt, 22);
  EXPECT_EQ(secondAt, 67);
  // Gravity never points up: it is 32 times the absolute sine. After 68 steps the angle is 4.76,
  // which gives about -31.96.
  EXPECT_NEAR(gPhysics->m_poWorld->m_vecGravity[1], -32.0f * std::fabs(std::sin(CBoxTest::gravityAngle)), 1e-3f);
  CBoxTest::messWithGravity3();
  EXPECT_EQ(CBoxTest::gravityHack, 0);
}

TEST_F(BoxRigTest, AStrongHitPushesEveryBodyWithinFourFeet) {
  CBoxTest* r = rig(3);
  const CVector at(0, 0, 0);
  // Distances from the hit along x: 0.5 and 3 are inside the four feet, 6 is outside.
  const float offsets[3] = {0.5f, 3.0f, 6.0f};
  for (int i = 0; i < 3; ++i) BodySetPosition(r->getBox(i).body, offsets[i], 0, 0);
  SDamageInfo* d = new SDamageInfo;
  d->strength = 25.0f;
  // The source is straight above the hit, so the push is downwards and shows as a negative y
  // force.
  d->wSourceOfDamage = CVector(0, 10, 0);
  d->collisionNotify.m_result.m_vecPoint = at;
  EXPECT_TRUE(r->getHurt(*d));
  EXPECT_LT(r->getBox(0).body->m_vecExtForce[1], 0.0f);
  EXPECT_LT(r->getBox(1).body->m_vecExtForce[1], 0.0f);
  EXPECT_EQ(r->getBox(2).body->m_vecExtForce[1], 0.0f);
  EXPECT_FALSE(r->getHurt(*d));  // the same attack once
  // getHurt does not take the damage record over, so the test frees it.
  delete d;
}

}  // namespace
