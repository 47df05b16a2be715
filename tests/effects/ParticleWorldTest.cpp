// Child effects per particle and bounces off a plane.
#include "effects/LumivexVariables.h"
#include "effects/ParticleWorldModules.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/effects/ParticleRig.h"
#include "tests/world/WorldQueryFixture.h"
#include "world/PortalSet.h"

#include <limits>

namespace {

class ParticleWorldTest : public CLumivexFixture {};

TEST_F(ParticleWorldTest, AChildStartsPartWayThroughItsParticlesLifeAndIsReleasedWithIt) {
  ASSERT_TRUE(cache("child", plainLxbEffect()));
  SLxbEffect parent = plainLxbEffect();
  parent.variables = {{2, lxbFloats({50})}, {2, lxbFloats({1})}, {2, lxbFloats({10})}};
  SLxbEmitter burst;
  burst.velocityFromNormal = false;
  burst.burstMode = true;
  burst.burstInterval = 2;
  parent.modules = {lxbModule(kLumivexModuleParticleSystem, lxbParticleSystemFields(false, 30, 0, 0), {1, 2, 3}),
                    lxbModule(kLumivexModuleEmitter, lxbEmitterFields(burst)),
                    lxbModule(kLumivexModuleLifetime, lxbInts({1})),
                    lxbModule(kLumivexModuleMetaEffect, lxbMetaEffectFields("child", 0, true))};
  parent.root.children = {0};
  ASSERT_TRUE(cache("parent", parent));
  ASSERT_EQ(m_warnings.getCount(), 0) << m_warnings.get(0);
  const LumivexHandle handle = gLumivex.startEffect("parent", 0, true);
  CParticleSystem* system = static_cast<CParticleSystem*>(gLumivex.getEffect("parent")->getModuleFromIndex(0));
  CParticleSystemModule* meta = static_cast<CParticleSystemModule*>(gLumivex.getEffect("parent")->getModuleFromIndex(3));
  gLumivex.process(0.4f, 0);
  ASSERT_EQ(system->getParticleCount(instanceOf(handle)), 1);
  char* particle = system->getPool(instanceOf(handle))->records();
  gLumivex.process(0.2f, 0);
  // The frame reads the ages its particles had when it began.
  EXPECT_EQ(meta->getInt(particle, kParticleChildEffectHandle), 0) << "at 40 % of its life: not yet";
  gLumivex.process(0.2f, 0);
  const LumivexHandle child = meta->getInt(particle, kParticleChildEffectHandle);
  ASSERT_NE(child, 0) << "at 60 %";
  EXPECT_EQ(instanceOf(child)->m_state, INSTANCE_ACTIVE);
  gLumivex.process(0.5f, 0);
  EXPECT_EQ(system->getParticleCount(instanceOf(handle)), 0);
  ASSERT_NE(instanceOf(child), nullptr);
  EXPECT_EQ(instanceOf(child)->m_state, INSTANCE_RELEASED) << "released when its particle died";
}

TEST(ParticleWorldRigTest, APlaneBouncesWithFriction) {
  CParticleRig r;
  CCollisionPlaneModule* plane = r.add<CCollisionPlaneModule>();
  plane->m_radiusFromSize = 0;
  plane->m_radius = 0.0f;
  plane->m_separateBounce = true;
  CFloatConstant half(0.5f), most(0.8f);
  plane->m_normalBounce = &half;
  plane->m_friction = &most;
  r.start();
  char* p = r.m_system->addParticle(&r.m_instance, r.pool(), 0.0f);
  r.probe().setVector(p, kParticlePosition, CVector(1.0f, 0.0f, 0.1f));
  r.probe().setVector(p, kParticleVelocity, CVector(1.0f, 0.0f, -2.0f));
  r.step(0.1f);
  EXPECT_NEAR(r.vector(0, kParticlePosition).z, 0.0f, 1e-6f) << "put back on the plane";
  EXPECT_NEAR(r.vector(0, kParticleVelocity).x, 0.8f, 1e-6f);
  EXPECT_NEAR(r.vector(0, kParticleVelocity).z, 1.0f, 1e-6f);
  r.step(0.1f);
  EXPECT_NEAR(r.vector(0, kParticlePosition).z, 0.1f, 1e-6f) << "above the plane: untouched";
  EXPECT_NEAR(r.vector(0, kParticleVelocity).z, 1.0f, 1e-6f);

  plane->m_killOnHit = true;
  r.probe().setVector(r.particle(0), kParticleVelocity, CVector(0.0f, 0.0f, -5.0f));
  r.step(0.1f);
  EXPECT_EQ(r.count(), 0) << "killed on touching";
}

// The world a particle's sweep meets: one room of ten feet with a floor at half its height,
// and a box actor above the floor that counts the queries it is asked.
class ParticleCollisionWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    SSetFixtureDesc desc = describeSetGrid(1, 10.0f);
    SSetCollisionPartDesc part;
    part.name = "part";
    desc.rooms[0].collisionParts.push_back(part);
    SBvtTreeDesc tree;
    tree.tris.push_back(worldQueryTri(CVector(0, 5, 0), CVector(0, 5, 10), CVector(10, 5, 0)));
    tree.tris.push_back(worldQueryTri(CVector(10, 5, 0), CVector(0, 5, 10), CVector(10, 5, 10)));
    desc.rooms[0].tree = writeBoundingVolumeTree(tree);
    for (SSetBspNodeDesc& node : desc.bsp.nodes)
      if (node.room >= 0) node.box = desc.rooms[node.room].box;
    DynamicString error;
    ASSERT_TRUE(loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
    m_actor.setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
    const CVector centre(5, 8, 5);
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    m_actor.setPosEulerAngles(&centre, &angles);
    m_actor.setActorFlags(m_actor.getActorFlags() | CActorBase::kFlagCollides);
    gPortalSet.putActorIntoBsp(&m_actor);
  }
  void TearDown() override {
    gPortalSet.removeActorFromBsp(&m_actor);
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
  }
  CWorldBoxActor m_actor;
};

// A particle that crosses the floor in a frame bounces off it; one that is not at a finite
// place (an effect file's values can put it there) meets nothing and asks nothing of the
// world: walking the world for it cost most of a frame with thousands of them.
TEST_F(ParticleCollisionWorld, ASweepMeetsTheFloorAndAParticleNotAtAFinitePlaceAsksNothing) {
  CParticleRig r;
  CCollisionModule* collision = r.add<CCollisionModule>();
  collision->m_radiusFromSize = 0;
  collision->m_radius = 0.1f;
  r.start();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    CVector position, velocity;
  } particles[] = {
      {CVector(2, 6, 2), CVector(0, -20, 0)},    // through the floor in the frame
      {CVector(5, 9.5f, 5), CVector(0, -inf, 0)},  // down through the actor and the floor, endlessly
      {CVector(5, 9.5f, 5), CVector(nan, 0, 0)},
      {CVector(nan, 8, 5), CVector(0, 0, 0)},
  };
  for (const auto& p : particles) {
    char* particle = r.m_system->addParticle(&r.m_instance, r.pool(), 0.0f);
    r.probe().setVector(particle, kParticlePosition, p.position);
    r.probe().setVector(particle, kParticleVelocity, p.velocity);
  }
  r.step(0.1f);
  EXPECT_NEAR(r.vector(0, kParticlePosition).y, 5.1f, 1e-4f) << "stopped on the floor at its radius";
  EXPECT_NEAR(r.vector(0, kParticleVelocity).y, 20.0f, 1e-4f) << "and bounced";
  EXPECT_EQ(r.vector(1, kParticleVelocity).y, -inf) << "untouched";
  EXPECT_TRUE(std::isnan(r.vector(2, kParticlePosition).x));
  EXPECT_EQ(m_actor.m_nAsked, 0) << "only the finite particle's sweep asked the world, and it passed below the actor";
}

}  // namespace
