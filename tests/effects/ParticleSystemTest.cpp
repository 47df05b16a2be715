// The particle pool: the record layout from the modules' masks, the initial capacity and
// growth, the frame order and the two removal orders.
#include "core/Heap.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleEmitters.h"
#include "effects/ParticleInitialModules.h"
#include "tests/effects/ParticleRig.h"

#include <chrono>
#include <cmath>
#include <memory>

namespace {

// A module asking for the attributes and hooks given, counting its post-death calls.
class CProbeModule : public CParticleSystemModule {
 public:
  void processPostDeath(CEffectInstance*, SParticleSystemInstance*, char*) override { ++m_deaths; }
  int m_deaths = 0;
};

CProbeModule* addProbe(CParticleRig& rig, uint32_t mask, uint32_t hooks = 0) {
  CProbeModule* probe = rig.add<CProbeModule>();
  probe->m_attribMask = mask;
  probe->m_hookMask = hooks;
  return probe;
}

TEST(ParticleSystemTest, RecordsArePackedInAttributeOrder) {
  CParticleRig rig;
  addProbe(rig, 1u << kParticlePosition | 1u << kParticleVelocity);
  rig.m_system->cache();
  EXPECT_EQ(rig.m_system->m_particleSize, 24);
  EXPECT_EQ(rig.m_system->m_attribOffset[kParticlePosition], 0);
  EXPECT_EQ(rig.m_system->m_attribOffset[kParticleVelocity], 12);
  for (int n = 2; n < kParticleAttribCount; ++n) EXPECT_EQ(rig.m_system->m_attribOffset[n], -1);
  CProbeModule* more = addProbe(rig, 1u << kParticleAge | 0xFFFC0000u);
  more->m_attribMaskHigh = 1u | 0x10u;
  rig.m_system->cache();
  EXPECT_EQ(rig.m_system->m_attribOffset[kParticleAge], 24);
  EXPECT_EQ(rig.m_system->m_attribOffset[kParticleModelInstanceIndex], 28) << "bits 18 to 31 of the first mask count for nothing";
  EXPECT_EQ(rig.m_system->m_particleSize, 32);
  EXPECT_FALSE(rig.m_system->m_keepOrder);
  more->m_hookMask = kParticleHookKeepOrder;
  rig.m_system->cache();
  EXPECT_TRUE(rig.m_system->m_keepOrder);
}

TEST(ParticleSystemTest, InitialCapacityFromLifetimesAndEmitters) {
  CParticleRig plain;
  plain.add<CEmitterModule>();
  plain.m_system->cache();
  EXPECT_EQ(plain.m_system->m_initialParticleAlloc, 32) << "no lifetime module";

  CParticleRig rated;
  CFloatConstant two(2.0f), ten(10.0f), zero(0.0f), five(5.0f);
  rated.add<CLifetimeModule>()->m_lifetime = &two;
  CEmitterModule* emitter = rated.add<CEmitterModule>();
  emitter->m_rate = &ten;
  rated.m_system->cache();
  EXPECT_EQ(rated.m_system->m_initialParticleAlloc, 21) << "ceil(10 x 2) + ceil(10 / 15)";
  emitter->m_burstMode = true;
  emitter->m_burstCount = &five;
  emitter->m_burstInterval = &zero;
  rated.m_system->cache();
  // An interval of 0 counts as 0.0333333 s, a hair under 1/30, so each ceiling takes one
  // more: ceil(5 x ceil(2 / 0.0333333)) + ceil(5 x ceil(1 / (15 x 0.0333333))) = 305 + 15.
  EXPECT_EQ(rated.m_system->m_initialParticleAlloc, 320);
  // A file's values can ask for any number: the pool starts no larger than its cap.
  CFloatConstant endless(3e38f);
  emitter->m_burstCount = &endless;
  rated.m_system->cache();
  EXPECT_EQ(rated.m_system->m_initialParticleAlloc, rated.m_system->getMaxCapacity());
  EXPECT_EQ(rated.m_system->getMaxCapacity(), (1024000 - 12) / rated.m_system->m_particleSize)
      << "as many as the effect heap could hold";
  CFloatConstant nan(std::nanf(""));
  emitter->m_burstCount = &nan;
  rated.m_system->cache();
  EXPECT_EQ(rated.m_system->m_initialParticleAlloc, 0);
}

TEST(ParticleSystemTest, ThePoolGrowsByAThirdAndAtLeastOne) {
  const int cases[][2] = {{3, 4}, {1, 2}, {0, 1}, {30, 40}};
  for (const auto& c : cases) {
    CParticleRig rig;
    addProbe(rig, 1u << kParticlePosition);
    rig.start();
    rig.m_system->m_initialParticleAlloc = c[0];
    rig.m_system->killInstance(&rig.m_instance);
    ASSERT_TRUE(rig.m_system->setupInstance(&rig.m_instance));
    for (int i = 0; i < c[0]; ++i) ASSERT_NE(rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.0f), nullptr);
    EXPECT_EQ(rig.pool()->m_capacity, c[0]);
    ASSERT_NE(rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.0f), nullptr);
    EXPECT_EQ(rig.pool()->m_capacity, c[1]) << "from " << c[0];
    EXPECT_EQ(rig.pool()->m_size, c[1] * 12 + 12);
    EXPECT_EQ(rig.m_system->getInstanceMemoryUsed(&rig.m_instance), c[1] * 12 + 12);
  }
}

// However fast its emitters, a pool from general memory stops where the effect heap would
// have: an effect file cannot fill the bank with particles that are each worked every frame.
TEST(ParticleSystemTest, APoolOfGeneralMemoryHoldsNoMoreThanTheEffectHeapCould) {
  CParticleRig rig;  // its instance takes general memory, as an effect started off the heap does
  addProbe(rig, 1u << kParticlePosition);
  rig.start();
  const int most = (1024000 - 12) / 12;
  int added = 0;
  while (added <= most && rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.0f) != nullptr) ++added;
  EXPECT_EQ(added, most);
  EXPECT_EQ(rig.pool()->m_capacity, most);
  EXPECT_LE(rig.pool()->m_size, 1024000);
}

// Many effects' pools, each within the cap, can still outgrow the bank: asked for a pool
// the bank cannot hold, the instance is refused and a pool that cannot grow stays as it was.
TEST(ParticleSystemTest, APoolTheBankCannotHoldRefusesTheInstanceNotTheGame) {
  CParticleRig rig;
  addProbe(rig, 1u << kParticlePosition);
  rig.start();
  char* p = rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.0f);
  ASSERT_NE(p, nullptr);
  rig.probe().setVector(p, kParticlePosition, CVector(1.0f, 2.0f, 3.0f));
  SParticleSystemInstance* pool = rig.pool();
  EXPECT_EQ(rig.m_instance.reallocInstanceMemory(pool, pool->m_size, mem2Size), nullptr);
  EXPECT_EQ(rig.vector(0, kParticlePosition).y, 2.0f) << "the old pool is kept";

  rig.m_system->killInstance(&rig.m_instance);
  rig.m_system->m_initialParticleAlloc = mem2Size / 12;
  EXPECT_FALSE(rig.m_system->setupInstance(&rig.m_instance));
  EXPECT_EQ(rig.pool(), nullptr);
  EXPECT_FALSE(rig.m_effect.setupEffectInstance(&rig.m_instance));
}

TEST(ParticleSystemTest, NewParticlesMoveOnlyForTheRestOfTheirFrame) {
  CParticleRig rig;
  addProbe(rig, 1u << kParticlePosition | 1u << kParticleVelocity | 1u << kParticleAge | 1u << kParticlePreviousPosition);
  rig.start();
  char* p = rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.033f);
  rig.probe().setVector(p, kParticleVelocity, CVector(1.0f, 0.0f, 0.0f));
  rig.probe().setFloat(p, kParticleAge, -0.01f);
  rig.step(0.033f);
  EXPECT_NEAR(rig.vector(0, kParticlePosition).x, 0.01f, 1e-6f);
  EXPECT_NEAR(rig.age(0), 0.01f, 1e-6f);
  EXPECT_EQ(rig.vector(0, kParticlePreviousPosition).x, 0.0f);
  rig.step(0.033f);
  EXPECT_NEAR(rig.vector(0, kParticlePosition).x, 0.043f, 1e-6f);
  EXPECT_NEAR(rig.vector(0, kParticlePreviousPosition).x, 0.01f, 1e-6f);

  // A fixed step replaces the frame's own; a rate of 0 keeps it.
  rig.m_system->m_useFixedStep = true;
  rig.step(0.5f);
  EXPECT_NEAR(rig.vector(0, kParticlePosition).x, 0.043f + 1.0f / 30.0f, 1e-5f);
  rig.m_system->m_fixedStepRate = 0.0f;
  rig.step(0.5f);
  EXPECT_NEAR(rig.vector(0, kParticlePosition).x, 0.543f + 1.0f / 30.0f, 1e-5f);

  // Before the start time nothing moves.
  rig.m_system->m_startTime = 100.0f;
  const float before = rig.vector(0, kParticlePosition).x;
  rig.step(0.5f);
  EXPECT_EQ(rig.vector(0, kParticlePosition).x, before);
}

TEST(ParticleSystemTest, RemovalSwapsTheLastInOrKeepsTheOrder) {
  for (bool keepOrder : {false, true}) {
    CParticleRig rig;
    CProbeModule* probe = addProbe(rig, 1u << kParticlePosition, kParticleHookPostDeath | (keepOrder ? uint32_t{kParticleHookKeepOrder} : 0u));
    rig.start();
    for (int i = 0; i < 5; ++i) {
      char* p = rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.0f);
      rig.probe().setVector(p, kParticlePosition, CVector(static_cast<float>(i), 0.0f, 0.0f));
    }
    rig.m_system->removeParticle(&rig.m_instance, rig.pool(), rig.particle(2));
    EXPECT_EQ(probe->m_deaths, 1);
    ASSERT_EQ(rig.count(), 4);
    const float expected[2][4] = {{0, 1, 4, 3}, {0, 1, 3, 4}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.vector(i, kParticlePosition).x, expected[keepOrder][i]) << keepOrder;
    rig.m_system->removeParticle(&rig.m_instance, rig.pool(), rig.particle(3));
    EXPECT_EQ(rig.count(), 3) << "the last one removes itself";
    rig.m_system->removeAllParticles(&rig.m_instance);
    EXPECT_EQ(probe->m_deaths, 5);
    EXPECT_EQ(rig.count(), 0);
  }
}

// A frame's deaths leave the survivors in their order whichever ones die, and a full pool of
// which every other particle dies costs one pass, not a move of every later record per
// death (that took seconds here and many more in a fuzzed effect at the pool's cap).
TEST(ParticleSystemTest, DeathsInOneFrameKeepTheSurvivorsOrderInOnePass) {
  const struct {
    const char* szName;
    int nCount;
    int nDyingEvery;  // particle i dies when i % nDyingEvery == 0; 0: none dies
  } kCases[] = {{"none", 6, 0}, {"all", 6, 1}, {"every other", 7, 2}, {"every third", 9, 3},
                {"every other of a full pool", 1 << 17, 2}};
  for (const auto& c : kCases) {
    CParticleRig rig;
    CFloatConstant forever(1e9f);
    rig.add<CLifetimeModule>()->m_lifetime = &forever;
    CProbeModule* probe = addProbe(rig, 1u << kParticlePosition, kParticleHookPostDeath | kParticleHookKeepOrder);
    rig.start();
    rig.m_system->m_initialParticleAlloc = c.nCount;
    rig.m_system->killInstance(&rig.m_instance);
    ASSERT_TRUE(rig.m_system->setupInstance(&rig.m_instance));
    int dying = 0;
    for (int i = 0; i < c.nCount; ++i) {
      char* p = rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.0f);
      ASSERT_NE(p, nullptr);
      const bool dies = c.nDyingEvery > 0 && i % c.nDyingEvery == 0;
      dying += dies ? 1 : 0;
      rig.probe().setVector(p, kParticlePosition, CVector(static_cast<float>(i), 0.0f, 0.0f));
      rig.probe().setFloat(p, kParticleAge, dies ? 2e9f : 0.0f);
    }
    CLifetimeModule* lifetime = static_cast<CLifetimeModule*>(rig.m_system->m_children[0]);
    const auto start = std::chrono::steady_clock::now();
    lifetime->processDeath(&rig.m_instance, rig.pool(), rig.pool()->records());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0) << c.szName;
    EXPECT_EQ(probe->m_deaths, dying) << c.szName;
    ASSERT_EQ(rig.count(), c.nCount - dying) << c.szName;
    int at = 0;
    for (int i = 0; i < c.nCount; ++i) {
      if (c.nDyingEvery > 0 && i % c.nDyingEvery == 0) continue;
      if (rig.vector(at, kParticlePosition).x != static_cast<float>(i)) {
        ADD_FAILURE() << c.szName << ": survivor " << at << " is particle " << rig.vector(at, kParticlePosition).x
                      << ", not " << i;
        break;
      }
      ++at;
    }
  }
}

TEST(ParticleSystemTest, GeneralParametersReadVariablesOrAttributes) {
  CParticleRig rig;
  addProbe(rig, 1u << kParticlePosition | 1u << kParticleAge);
  rig.start();
  char* p = rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.0f);
  rig.probe().setVector(p, kParticlePosition, CVector(1, 2, 3));
  CColorConstant colour(0x408000FFu);
  SLXAGeneralParam param;
  param.m_source = 1;
  param.m_variable = &colour;
  const CVector c = param.getVector(&rig.m_instance, &rig.probe(), p);
  EXPECT_FLOAT_EQ(c.x, 128.0f / 255.0f);
  EXPECT_EQ(c.y, 0.0f);
  EXPECT_EQ(c.z, 1.0f);
  param.m_source = 2;
  param.m_attrib = kParticlePosition;
  EXPECT_EQ(param.getVector(&rig.m_instance, &rig.probe(), p).y, 2.0f);
  param.m_attrib = kParticleLifetime;
  EXPECT_EQ(param.getScalar(&rig.m_instance, &rig.probe(), p), 0.0f) << "not carried";
  param.m_attrib = kParticleAge;
  EXPECT_EQ(param.getVector(&rig.m_instance, &rig.probe(), p).x, 0.0f) << "a float attribute has no vector";
  param.m_attrib = 99;
  EXPECT_EQ(param.getScalar(&rig.m_instance, &rig.probe(), p), 0.0f);
  param.m_source = 7;
  EXPECT_EQ(param.getScalar(&rig.m_instance, &rig.probe(), p), 0.0f);
}

}  // namespace
