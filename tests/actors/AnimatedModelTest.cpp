// The animated model's patterns at given times, its speed ramps and stops, its jumps to a
// frame; and the vehicle base's parking, pushes, queries and speed.
#include "actors/AnimatedModel.h"
#include "actors/Vehicle.h"
#include "collision/CollisionInfo.h"
#include "game/actors/Character.h"
#include "physics/Body.h"
#include "render/ModelInstance.h"
#include "tests/actors/PhysicsObjectFixture.h"
#include "tests/render/MaterialFixture.h"
#include "tools/ModelWriter.h"

#include <cmath>

namespace {

// One part animated over the frames, at the frame rate.
SModelWriterDesc animatedModel(int frames, float rate) {
  // The length is (frames - 1) / rate: 31 frames at 30 last 1 s, 49 last 1.6 s, and a single frame
  // has no length at all.
  SModelWriterDesc desc;
  desc.materials.resize(1);
  SRenderPartWriterDesc door;
  door.name = "door";
  door.mesh.box = {{0, 0, 0, 1, 2, 0.1f}};
  desc.renderParts = {door};
  desc.frameCount = frames;
  desc.frameRate = rate;
  return desc;
}

class AnimatedModelTest : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    CModelCache::init();
    m_disc.write("models/door.smb", writeModel(animatedModel(31, 30.0f)));
    m_disc.write("models/long.smb", writeModel(animatedModel(49, 30.0f)));
    m_disc.write("models/still.smb", writeModel(animatedModel(1, 30.0f)));
  }
  void TearDown() override {
    // The actors go while the model cache is still up; the rest is shut down in the reverse order
    // of SetUp.
    for (CAnimatedModel* m : m_models) delete m;
    CModelCache::removeUnused(true);
    CModelCache::kill();
    CMaterialFixture::TearDown();
  }
  CAnimatedModel* model(const char* name) {
    CAnimatedModel* m = new CAnimatedModel;
    // Listed before the set-up, so TearDown deletes the actor also when setup fails.
    m_models.push_back(m);
    m->setName("door");
    m->m_oModelInstance.setModelName(name);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(m->setup(error, warnings)) << static_cast<const char*>(error);
    return m;
  }
  static void run(CAnimatedModel* m, float seconds, float dt = 0.05f) {
    // The small margin keeps summed rounding from adding a step: 0.25 s in steps of 0.05 is five
    // calls of process. Seconds that are no multiple of dt round up to a whole step.
    for (float t = 0.0f; t < seconds - 1e-4f; t += dt) m->process(dt);
  }
  std::vector<CAnimatedModel*> m_models;
};

TEST_F(AnimatedModelTest, RepeatingPatternsAtGivenTimes) {
  struct Case {
    int pattern;
    bool bForward;
    float seconds;
    float fraction;
  };
  // The door lasts 1 s. A saw wraps after that, so 1.25 s gives 0.25, and 0.25 s backward gives 1
  // - 0.25. Triangle and sine take 2 s there and back: the triangle at 1.75 s is at 2 - 1.75 =
  // 0.25.
  const Case cases[] = {
      {eAnimatedModelPlayPattern_Saw, true, 0.25f, 0.25f},
      {eAnimatedModelPlayPattern_Saw, true, 1.25f, 0.25f},
      {eAnimatedModelPlayPattern_Saw, false, 0.25f, 0.75f},
      {eAnimatedModelPlayPattern_Triangle, true, 0.5f, 0.5f},
      {eAnimatedModelPlayPattern_Triangle, true, 1.5f, 0.5f},  // on the way back
      {eAnimatedModelPlayPattern_Triangle, true, 1.75f, 0.25f},
      {eAnimatedModelPlayPattern_Sine, true, 1.0f, 1.0f},  // eased out to the end in D
      {eAnimatedModelPlayPattern_Sine, true, 2.0f, 0.0f},
      {eAnimatedModelPlayPattern_Sine, true, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " at " << c.seconds);
    CAnimatedModel* m = model("door");
    m->play(c.bForward, c.pattern, 1.0f, 0.0f);
    run(m, c.seconds);
    EXPECT_NEAR(m->getFraction(), c.fraction, 1e-3f);
    EXPECT_TRUE(m->isPlaying());
  }
}

// A saw after a sine runs from 0 to 1: nothing of the sine's offset and phase stays.
TEST_F(AnimatedModelTest, ASawAfterASineStartsFromItsOwnShape) {
  CAnimatedModel* m = model("door");
  m->play(true, eAnimatedModelPlayPattern_Sine, 1.0f, 0.0f);
  m->setFrame(0.0f);
  m->play(true, eAnimatedModelPlayPattern_Saw, 1.0f, 0.0f);
  // The sine's shape would give (1 - cos 45°) / 2, about 0.15, at this time, so the check tells
  // the two patterns apart.
  run(m, 0.25f);
  EXPECT_NEAR(m->getFraction(), 0.25f, 1e-3f);
}

TEST_F(AnimatedModelTest, PatternNoneCountsTheSpeedTwiceAndStopsAtTheEnd) {
  CAnimatedModel* m = model("long");  // 48 frames at 30: 1.6 s
  run(m, 0.2f);
  EXPECT_FALSE(m->bHasActed()) << "not played yet";
  m->play(true, eAnimatedModelPlayPattern_None, 2.0f, 0.0f);
  // Speed 2 counted twice is 4 x 30 = 120 frames a second, so 0.2 s covers 24 of the 48 frames.
  run(m, 0.2f);
  EXPECT_NEAR(m->getFraction(), 0.5f, 1e-3f);  // four times the normal rate
  run(m, 0.2f);
  EXPECT_NEAR(m->getFraction(), 1.0f, 1e-4f);
  EXPECT_FALSE(m->isPlaying());
  const int moved = m->nGetActs(eActMoved);
  EXPECT_GE(moved, 4) << "its parts moved in the frames it played";
  run(m, 0.2f);
  EXPECT_EQ(m->nGetActs(eActMoved), moved) << "stopped at its end";
  // Played backward from the end where it stopped. Speed 1 counted twice is still 1, so the way
  // back takes 1.6 s and 2 s are enough.
  m->play(false, eAnimatedModelPlayPattern_None, 1.0f, 0.0f);
  run(m, 2.0f);
  EXPECT_NEAR(m->getFraction(), 0.0f, 1e-4f);
  EXPECT_FALSE(m->isPlaying());
}

TEST_F(AnimatedModelTest, SpeedRampsReachTheirTargetAndAStopRampEndsPlaying) {
  CAnimatedModel* m = model("door");
  // The last argument is the time in seconds the change of speed takes: from 1 to 2 in 1 s gives
  // 1.5 after half of it.
  m->play(true, eAnimatedModelPlayPattern_None, 2.0f, 1.0f);  // from speed 1
  run(m, 0.5f, 0.1f);
  EXPECT_NEAR(m->m_fSpeed, 1.5f, 1e-4f);
  // Without repeating, the one-second model would end before the ramp does. The pattern is set
  // directly, not by play(), which takes a ramp of its own, so the wave has to be set up by hand.
  m->m_ePlayPattern = eAnimatedModelPlayPattern_Saw;
  m->setupWaveform();
  run(m, 0.6f, 0.1f);
  EXPECT_FLOAT_EQ(m->m_fSpeed, 2.0f);
  EXPECT_EQ(m->m_fSpeedRamp, 0.0f);
  m->m_fSpeed = 1.0f;
  m->stop(0.5f);
  // Steps of 0.125 are exact in binary, so the speed can be compared with zero: it falls by 0.25 a
  // step, to 0.25 after three and to 0 after the fourth.
  run(m, 0.375f, 0.125f);
  EXPECT_TRUE(m->isPlaying());
  run(m, 0.125f, 0.125f);
  EXPECT_EQ(m->m_fSpeed, 0.0f);
  EXPECT_FALSE(m->isPlaying());
  // A stop without a ramp ends it at once.
  m->play(true, eAnimatedModelPlayPattern_Saw, 1.0f, 0.0f);
  m->stop(0.0f);
  EXPECT_FALSE(m->isPlaying());
}

TEST_F(AnimatedModelTest, ASingleFrameHoldsTheWaveAtItsPhase) {
  CAnimatedModel* m = model("still");
  m->play(true, eAnimatedModelPlayPattern_Sine, 1.0f, 0.0f);
  EXPECT_EQ(m->m_oWaveform.frequency, 0.0f);
  run(m, 1.0f);
  EXPECT_EQ(m->getFraction(), 0.0f);  // a model of one frame stays on it
}

TEST_F(AnimatedModelTest, SetFrameMovesTheModelAndTheWave) {
  CAnimatedModel* m = model("door");
  m->m_ePlayPattern = eAnimatedModelPlayPattern_Saw;
  m->setFrame(15.0f);
  EXPECT_FLOAT_EQ(m->getFrame(), 15.0f);
  EXPECT_FLOAT_EQ(m->getLastFrame(), 30.0f);
  // Frame 15 of 30 is the middle, and the wave time has to move with it, or playing would go on
  // from another frame than the one set.
  EXPECT_NEAR(m->m_fWaveTime, 0.5f, 1e-5f);
}

// ---- The vehicle base ----

class CTestVehicle : public CVehicle {
 public:
  // The body starts enabled, so a test that finds it disabled knows the vehicle did it.
  explicit CTestVehicle(dxWorld* world) {
    m_poBody = BodyCreate(world);
    Mass mass;
    MassSetBoxTotal(&mass, 2.0f, 1, 1, 1);
    BodySetMass(m_poBody, &mass);
    BodyEnable(m_poBody);
    setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
  }
};

class CPushingCharacter : public CCharacter {};

TEST_F(PhysicsObjectTest, AVehicleFallenBelowTheWorldParks) {
  CTestVehicle* v = new CTestVehicle(gPhysics->m_poWorld);
  m_game.addActorToList(v);
  BodySetPosition(v->getBody(), 0, -1000.5f, 0);
  v->simUpdate();
  EXPECT_FLOAT_EQ(v->getWorldPosition().y, -1000.5f);
  EXPECT_FALSE(BodyIsEnabled(v->getBody()));
}

TEST_F(PhysicsObjectTest, ACharacterWalkingIntoAVehiclePushesItAlongTheNormal) {
  CTestVehicle* v = new CTestVehicle(gPhysics->m_poWorld);
  m_game.addActorToList(v);
  CPushingCharacter* walker = new CPushingCharacter;
  m_game.addActorToList(walker);
  SCollisionNotify n;
  n.setActor(v);
  n.m_partner.m_poActor = walker;
  n.m_result.m_vecNormal = CVector(1, 0, 0);
  n.m_vecPointVelocity = CVector(10, 0, 5);  // only the part along the normal pushes
  v->collisionNotify(n);
  // The velocity (10, 0, 5) along the normal (1, 0, 0) is 10, so with a mass of 2 the force is 0.1
  // x 2 x 10 = 2 times the impulse scalar.
  const float expected = 0.1f * gPhysics->getImpulseScalar() * BodyGetMassValue(v->getBody()) * 10.0f;
  EXPECT_NEAR(v->getBody()->m_vecForce[0], expected, 1e-3f);
  EXPECT_EQ(v->getBody()->m_vecForce[2], 0.0f);
}

TEST_F(PhysicsObjectTest, SightAndCameraPassThroughVehiclesAndASpeedNeedsABody) {
  CTestVehicle* v = new CTestVehicle(gPhysics->m_poWorld);
  m_game.addActorToList(v);
  for (int purpose : {1, 4, 0}) {
    CCollisionInfo query;
    // The ray runs straight down through the vehicle's box, so a miss can only come from the
    // purpose.
    query.setupRay(CVector(0, 10, 0), CVector(0, -10, 0));
    query.m_nPurpose = purpose;
    EXPECT_EQ(v->collideWithMe(query), purpose == 0) << purpose;
  }
  BodySetLinearVel(v->getBody(), 3, 4, 0);
  EXPECT_FLOAT_EQ(v->getSpeed(), 5.0f);
  BodyDestroy(v->m_poBody);
  // Cleared with the body, so that getSpeed finds no body instead of a destroyed one.
  v->m_poBody = nullptr;
  EXPECT_EQ(v->getSpeed(), 0.0f);
}

}  // namespace
