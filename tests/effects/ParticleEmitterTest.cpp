// Emission schedules, level-of-detail thinning, initial values and the lifetime kill.
#include "effects/LumivexFrame.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleEmitters.h"
#include "effects/ParticleInitialModules.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/effects/ParticleRig.h"

#include <cmath>

namespace {

// A rig with one emitter at the origin and particles that live long.
struct SEmitterRig {
  CParticleRig rig;
  CEmitterModule* emitter;
  // The modules keep pointers to these constants rather than values, so they must live as long as
  // the rig. That is also why a test can change m_value after the constructor has already started
  // the rig.
  CFloatConstant rate{10.0f}, count{5.0f}, interval{0.5f}, life{100.0f};
  explicit SEmitterRig(bool burst) {
    emitter = rig.add<CEmitterModule>();
    emitter->m_velocityFromNormal = false;
    emitter->m_burstMode = burst;
    emitter->m_rate = &rate;
    emitter->m_burstCount = &count;
    emitter->m_burstInterval = &interval;
    // No run here lasts much beyond 1 s, so with a life of 100 s nothing dies: the count is the
    // number emitted so far and particle i is the i-th one emitted.
    rig.add<CLifetimeModule>()->m_lifetime = &life;
    // Must come after both modules are added, because start() caches the definition and sets up
    // the instance from the modules present at that moment.
    rig.start();
  }
  // Runs frames of dt for seconds; the counts after each frame.
  std::vector<int> run(float dt, int frames) {
    std::vector<int> counts;
    for (int i = 0; i < frames; ++i) {
      // Successive calls go on from where the last one stopped, since they step the same instance.
      rig.step(dt);
      counts.push_back(rig.count());
    }
    return counts;
  }
};

TEST(ParticleEmitterTest, RateScheduleDoesNotDependOnTheFrameLength) {
  SEmitterRig first(false);
  // At 10 a second emissions fall at 0 and 0.1 s. The frames end at 0.033, 0.066, 0.099 and 0.132
  // s, so the counts are 1, 1, 1, 2.
  EXPECT_EQ(first.run(0.033f, 1)[0], 1) << "one particle at the very start";
  EXPECT_EQ(first.rig.age(0), 0.033f);
  EXPECT_EQ(first.run(0.033f, 2), (std::vector<int>{1, 1}));
  EXPECT_EQ(first.run(0.033f, 1)[0], 2) << "the next at 0.1 s";
  EXPECT_NEAR(first.rig.age(1), 0.132f - 0.1f, 1e-5f);

  // At 7 a second no emission falls on a frame boundary before 1 s.
  SEmitterRig slow(false), fast(false);
  // Emission k falls at k/7 s, which meets a multiple of 1/30 s first at 1 s. Both runs stop at
  // 29/30 s, so rounding at a boundary cannot make their counts differ.
  slow.rate.m_value = fast.rate.m_value = 7.0f;
  const std::vector<int> a = slow.run(1.0f / 30.0f, 29);
  const std::vector<int> b = fast.run(1.0f / 60.0f, 58);
  // Two short frames span one long one, so a[i] and b[2i + 1] are counts at the same time: a[0]
  // and b[1] are both taken at 1/30 s.
  for (int i = 0; i < 29; ++i) EXPECT_EQ(a[i], b[2 * i + 1]) << "after frame " << i;
  for (int i = 0; i < a.back(); ++i) EXPECT_NEAR(slow.rig.age(i), fast.rig.age(i), 1e-4f);

  SEmitterRig none(false);
  none.rate.m_value = 0.0f;
  none.run(0.033f, 3);
  EXPECT_EQ(none.rig.count(), 0);
  // The schedule's state lives in the instance's memory, not in the module, which belongs to the
  // shared definition.
  const auto* memory = static_cast<const CEmitterModule::SEmitterInstance*>(none.emitter->getInstanceMemory(&none.rig.m_instance));
  // Three frames have passed but the timer holds the length of one. Time spent at a rate of 0 does
  // not add up, or this would read about 0.099.
  EXPECT_EQ(memory->m_timer, 0.033f);
}

// An effect file's rate or burst count that is no number, or a huge negative one, emits
// nothing, and the schedule's timer stays a number.
TEST(ParticleEmitterTest, RatesAndCountsThatAreNoNumberEmitNothing) {
  // -1e20 is finite but far outside the range of int, where C++ leaves the conversion from float
  // undefined, so it is a separate case from NaN and infinity.
  for (float value : {std::nanf(""), -std::numeric_limits<float>::infinity(), -1e20f}) {
    SEmitterRig steady(false);
    steady.rate.m_value = value;
    steady.run(0.033f, 3);
    EXPECT_EQ(steady.rig.count(), 0) << value;
    const auto* memory =
        static_cast<const CEmitterModule::SEmitterInstance*>(steady.emitter->getInstanceMemory(&steady.rig.m_instance));
    EXPECT_EQ(memory->m_timer, 0.033f) << value;
    SEmitterRig burst(true);
    burst.count.m_value = value;
    // Six frames reach 0.6 s and so cover two burst times, 0 and 0.5 s.
    EXPECT_EQ(burst.run(0.1f, 6), (std::vector<int>{0, 0, 0, 0, 0, 0})) << value;
  }
}

TEST(ParticleEmitterTest, BurstsFireOnTheirIntervalWithWholeCounts) {
  SEmitterRig burst(true);
  const std::vector<int> counts = burst.run(0.1f, 11);
  EXPECT_EQ(counts[0], 5);
  EXPECT_EQ(counts[3], 5);
  EXPECT_EQ(counts[4], 10) << "the second burst at 0.5 s, the end of the fifth frame";
  // The third burst is due at 1.0 s, the end of the tenth frame. One frame later it has fired
  // whichever way the summed frame times were rounded.
  EXPECT_EQ(counts[10], 15);
  // Each burst adds five particles, so indices 0, 5 and 10 are the first of each burst, and their
  // ages are 1.1 s less 0, 0.5 and 1.0 s.
  EXPECT_NEAR(burst.rig.age(0), 1.1f, 1e-5f);
  EXPECT_NEAR(burst.rig.age(5), 0.6f, 1e-5f) << "emitted at 0.5 s";
  EXPECT_NEAR(burst.rig.age(10), 0.1f, 1e-5f) << "emitted at 1.0 s";

  SEmitterRig partial(true);
  // The fraction is dropped, not rounded: 2.9 gives 2.
  partial.count.m_value = 2.9f;
  EXPECT_EQ(partial.run(0.1f, 1)[0], 2);

  SEmitterRig never(true);
  never.interval.m_value = 0.0f;
  // Even the burst at time 0 is missing. The pool's capacity estimate treats the same interval
  // differently, counting 0 as 0.0333333 s.
  EXPECT_EQ(never.run(0.1f, 3), (std::vector<int>{0, 0, 0})) << "an interval of 0 never fires";

  // An interval far below the frame would fire millions of bursts: the frame stops at a cap.
  SEmitterRig tiny(true);
  tiny.interval.m_value = 1e-9f;
  // With one particle per burst the particle count equals the burst count, so it can be compared
  // with the cap directly.
  tiny.count.m_value = 1.0f;
  EXPECT_EQ(tiny.run(0.1f, 1)[0], CEmitterModule::kMaxBurstsPerFrame);
}

TEST(ParticleEmitterTest, ThinningNearTheCameraHasAFloor) {
  // The expected factor is the square of distance / m_lodDistance, held between m_minRate / rate
  // and 1. Distance 2 gives (2/4)^2 = 0.25; distance 1 gives 0.0625, raised to 10/100 = 0.1;
  // distance 5 is past m_lodDistance and stays at 1.
  const struct {
    float distance, lodK, count;
  } cases[] = {{2.0f, 0.25f, 25.0f}, {1.0f, 0.1f, 10.0f}, {5.0f, 1.0f, 100.0f}};
  for (const auto& c : cases) {
    gLxaScreenFrameInstance.m_localToWorld = kXFormIdentity;
    // Row 3 holds the translation, and the emitter sits at the origin, so x alone is the distance
    // between them.
    gLxaScreenFrameInstance.m_localToWorld.setRow(3, CVector(c.distance, 0.0f, 0.0f));
    SEmitterRig thin(false);
    thin.rate.m_value = 100.0f;
    thin.emitter->m_lodDistance = 4.0f;
    thin.emitter->m_minRate = 10.0f;
    thin.run(0.1f, 10);
    const auto* memory =
        static_cast<const CEmitterModule::SEmitterInstance*>(thin.emitter->getInstanceMemory(&thin.rig.m_instance));
    EXPECT_FLOAT_EQ(memory->m_lodK, c.lodK) << c.distance;
    // The extra 1 is the particle emitted at time 0; the tolerance covers an emission that falls
    // right on the 1 s boundary.
    EXPECT_NEAR(thin.rig.count(), c.count + 1.0f, 1.0f) << "one second at the thinned rate";
    EXPECT_FLOAT_EQ(thin.rig.probe().getFloat(thin.rig.particle(0), kParticleLodK), c.lodK);
  }
  // This frame is a global, so a position left in it would thin the emitters of tests that run
  // later.
  gLxaScreenFrameInstance = SLxaFrameInstance();
}

TEST(ParticleEmitterTest, InitialValuesAndTheLifetimeKill) {
  // Each channel is a x b / 255 with the fraction dropped, so white leaves a colour unchanged and
  // white by white stays 255. Dividing by 256 instead would darken it to 254.
  EXPECT_EQ(lxaModulateColor(0xFFFFFFFFu, 0x80FF0000u), 0x80FF0000u);
  EXPECT_EQ(lxaModulateColor(0x80808080u, 0x80808080u), 0x40404040u) << "128 x 128 / 255 = 64.25";
  EXPECT_EQ(lxaModulateColor(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);

  CParticleRig rig;
  CFloatConstant two(2.0f), half(0.5f), one(1.5f);
  CVectorConstant up(CVector(0.0f, 5.0f, 0.0f));
  CColorConstant red(0x80FF0000u);
  // The emitter only places the particles added by hand.
  CEmitterModule* emitter = rig.add<CEmitterModule>();
  emitter->m_velocityFromNormal = false;
  // Assigning the mask drops the emitter's other hooks, so the steps at the end of this test add
  // no scheduled particles to the counts.
  emitter->m_hookMask = kParticleHookNew;
  rig.add<CLifetimeModule>()->m_lifetime = &two;
  rig.add<CInitialVelocityModule>()->m_velocity = &up;
  CInitialSizeModule* size = rig.add<CInitialSizeModule>();
  size->m_sizeX = &one;
  size->m_aspect = &half;
  rig.add<CInitialColorModule>()->m_color = &red;
  rig.add<CInitialOrientationModule>()->m_mode = 2;
  rig.start();
  // The initial values are set while the particle is being added, so they can be read below
  // without stepping a frame.
  char* p = rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.1f);
  const CVector s = rig.vector(0, kParticleInitialSize);
  EXPECT_EQ(s.x, 1.5f);
  // The height is the width times the aspect: 1.5 x 0.5 = 0.75.
  EXPECT_EQ(s.y, 0.75f);
  EXPECT_EQ(s.z, 0.0f);
  EXPECT_EQ(rig.probe().getColor(p, kParticleColor), 0x80FF0000u);
  EXPECT_EQ(rig.vector(0, kParticleVelocity).y, 5.0f);
  // Straight up: the basis near the pole, whose third column is (0, 1, 0).
  CMatrix looking;
  // Different Euler angles can describe the same orientation near the pole, so the check goes
  // through the matrix they produce. A unit column whose y is 1 must have x and z at 0.
  looking.genMatrix(rig.probe().getEulerAngles(p, kParticleOrientation));
  EXPECT_NEAR(looking.m[1][2], 1.0f, 1e-5f);
  const CMatrix along = lxaBasisAlong(CVector(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(along.m[0][2], 1.0f);
  EXPECT_EQ(along.m[1][2], 0.0f);
  EXPECT_EQ(along.m[2][2], 0.0f);

  rig.m_system->removeAllParticles(&rig.m_instance);
  rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.5f);
  // Starting from age 0, the steps give 0.5, 1.0, 1.5 and 2.0, all exact in a float. The last
  // equals the lifetime, so this also pins that a particle dies on reaching it, not only on
  // passing it.
  rig.probe().setFloat(rig.particle(0), kParticleAge, 0.0f);
  for (int i = 0; i < 3; ++i) rig.step(0.5f);
  EXPECT_EQ(rig.count(), 1) << "age 1.5";
  rig.step(0.5f);
  EXPECT_EQ(rig.count(), 0) << "removed in the frame its age reaches 2 s";
}

class ParticleFileTest : public CLumivexFixture {};

TEST_F(ParticleFileTest, TablesPastTheirLimitsAreRefused) {
  SLxbEffect offsets = plainLxbEffect();
  std::vector<int> twenty(20, 0);
  offsets.modules = {lxbModule(kLumivexModuleParticleSystem, lxbParticleSystemFields(false, 30, 0, 0, twenty))};
  offsets.root.children = {0};
  // A refused table is a warning and not a load failure: cache() still succeeds.
  EXPECT_TRUE(cache("offsets", offsets));
  EXPECT_NE(std::string(m_warnings.get(0)).find("Particle attribute table of 20 entries"), std::string::npos);

  SLxbEffect bones = plainLxbEffect();
  // One entry over the limit; the same table cut to 200 loads below without a warning, so the
  // limit itself is allowed.
  std::vector<std::array<float, 3>> table(201, {{1, 1, 10}});
  bones.modules = {lxbModule(kLumivexModuleParticleSystem, lxbParticleSystemFields(false, 30, 0, 0), {1}),
                   lxbModule(kLumivexModuleSkeletalEmitter, lxbSkeletalEmitterFields(table))};
  bones.root.children = {0};
  EXPECT_TRUE(cache("bones", bones));
  EXPECT_NE(std::string(m_warnings.get(0)).find("Too many skeletal emitter bones"), std::string::npos);
  table.resize(200);
  // The fields were written out from the table earlier, so shrinking the vector changes nothing
  // until the module is built again.
  bones.modules[1] = lxbModule(kLumivexModuleSkeletalEmitter, lxbSkeletalEmitterFields(table));
  EXPECT_TRUE(cache("bones200", bones));
  EXPECT_EQ(m_warnings.getCount(), 0);

  // A whole effect with every particle module of the writer loads and runs.
  SLxbEffect full = plainLxbEffect();
  full.variables = {{3, lxbFloats({1, 2})}, {13, lxbFloats({0, -9.8f, 0})}};
  SLxbModule emitter = lxbModule(kLumivexModuleEmitter, lxbEmitterFields(SLxbEmitter()));
  // The shape has to be set before the module list is built, because the list takes a copy of
  // emitter.
  emitter.shape = 3;
  emitter.shapeRecord = lxbSphereShape(true, 0.0f, 0.5f);
  full.modules = {lxbModule(kLumivexModuleParticleSystem, lxbParticleSystemFields(false, 30, 0, 0), {1, 2, 3, 4, 5, 6}),
                  emitter,
                  lxbModule(kLumivexModuleLifetime, lxbInts({0})),
                  lxbModule(kLumivexModuleAcceleration, lxbInts({1})),
                  lxbModule(kLumivexModuleInitialSize, lxbInitialSizeFields(true, -3, 0, -3, -2)),
                  lxbModule(kLumivexModuleAnimatedTexture, lxbAnimatedTextureFields(1, 10, 4, false, -2)),
                  lxbModule(kLumivexModuleColor, lxbColorModuleFields(1, {{{0, 1, 1, 1, 1}}, {{1, 0, 1, 0, 0}}}, false))};
  full.root.children = {0};
  ASSERT_TRUE(cache("full", full));
  EXPECT_EQ(m_warnings.getCount(), 0) << m_warnings.get(0);
  const LumivexHandle handle = gLumivex.startEffect("full", 0, true);
  for (int i = 0; i < 10; ++i) gLumivex.process(0.1f, 0);
  CEffect* effect = gLumivex.getEffect("full");
  CParticleSystem* system = static_cast<CParticleSystem*>(effect->getModuleFromIndex(0));
  EXPECT_GT(system->getParticleCount(instanceOf(handle)), 0);
  gLumivex.releaseEffect(handle);
  // The limit of 40 frames, 4 s, makes an instance that never ends fail the check below instead of
  // hanging the test.
  for (int i = 0; i < 40 && instanceOf(handle); ++i) gLumivex.process(0.1f, 0);
  EXPECT_EQ(instanceOf(handle), nullptr) << "released: lives until its last particle dies";
}

}  // namespace

namespace {

TEST_F(ParticleFileTest, EveryParticleModuleOfTheWriterLoadsAndRuns) {
  for (const auto& seed : effectFileSeeds()) {
    if (seed.first != "particles") continue;
    m_disc.write("fx/particles.lxb", seed.second);
    ASSERT_TRUE(cache("particles"));
    ASSERT_EQ(m_warnings.getCount(), 0) << m_warnings.get(0);
    const LumivexHandle handle = gLumivex.startEffect("particles", 0, true);
    gLumivex.setEffectPosition(handle, CVector(1, 2, 3));
    for (int i = 0; i < 10; ++i) gLumivex.process(0.1f, 0);
    CEffect* effect = gLumivex.getEffect("particles");
    // This count and the index 11 used below are tied to the module list of the seed file, so a
    // change to that list has to be followed here.
    EXPECT_EQ(effect->m_moduleCount, 26);
    EXPECT_GT(static_cast<CParticleSystem*>(effect->getModuleFromIndex(0))->getParticleCount(instanceOf(handle)), 0);
    CBoundingBox3D box;
    effect->getModuleFromIndex(11)->calculateBoundingBox(box, instanceOf(handle));
    EXPECT_LE(box.min.x, box.max.x);
    gLumivex.killEffect(handle);
  }
}

}  // namespace

namespace {

TEST_F(ParticleFileTest, OrderedMeshEmitterKeepsItsRecordAndAddsNothing) {
  SLxbEffect effect;
  effect.variables = {{2, lxbFloats({20.0f})}};
  SLxbEmitter schedule;
  // An index into the effect's variables, not a rate: entry 0 holds 20 a second.
  schedule.rate = 0;
  effect.modules = {lxbModule(kLumivexModuleParticleSystem, lxbParticleSystemFields(false, 30, 0, 0), {1, 2}),
                    lxbModule(kLumivexModuleOrderedMeshEmitter,
                              lxbOrderedMeshEmitterFields(schedule, "nowhere", {{1, 2, 7, 4, 1}})),
                    lxbModule(kLumivexModuleLifetime, lxbInts({-3}))};
  effect.root.children = {0};
  ASSERT_TRUE(cache("ordered", effect)) << static_cast<const char*>(m_error);
  ASSERT_EQ(m_warnings.getCount(), 0) << m_warnings.get(0);
  CEffect* loaded = gLumivex.getEffect("ordered");
  const COrderedMeshEmitterModule* ordered = static_cast<const COrderedMeshEmitterModule*>(loaded->getModuleFromIndex(1));
  ASSERT_EQ(ordered->getType(), kLumivexModuleOrderedMeshEmitter);
  EXPECT_STREQ(ordered->m_meshName, "nowhere");
  EXPECT_EQ(ordered->m_mesh, nullptr) << "a model not on the disc is left out quietly";
  EXPECT_EQ(ordered->m_values[2], 7);
  CParticleSystem* system = static_cast<CParticleSystem*>(loaded->getModuleFromIndex(0));
  // 20 a second for a 1-second life, plus 2 for a slow frame.
  EXPECT_EQ(system->m_initialParticleAlloc, 22);
  const LumivexHandle handle = gLumivex.startEffect("ordered", 0, true);
  const auto* memory = static_cast<const COrderedMeshEmitterModule::SOrderedMeshInstance*>(
      instanceOf(handle)->m_moduleMemory[1]);
  // The instance starts at the index stored in the record, m_values[2].
  EXPECT_EQ(memory->m_index, 7);
  EXPECT_EQ(memory->m_direction, 1);
  for (int i = 0; i < 5; ++i) gLumivex.process(0.1f, 0);
  // Half a second at 20 a second would give about ten particles from an emitter that had something
  // to emit from; without its mesh this one adds none.
  EXPECT_EQ(system->getParticleCount(instanceOf(handle)), 0);
  gLumivex.killEffect(handle);
}

}  // namespace
