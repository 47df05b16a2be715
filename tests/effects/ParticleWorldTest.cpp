// Child effects per particle and bounces off a plane.
#include "effects/LumivexVariables.h"
#include "effects/ParticleWorldModules.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/effects/ParticleRig.h"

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

}  // namespace
