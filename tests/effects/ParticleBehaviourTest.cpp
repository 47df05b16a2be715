// Behaviour modules: acceleration, drag, attraction, size over life, colour ramps and
// animated texture frames.
#include "effects/LumivexShapes.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleMotionModules.h"
#include "tests/effects/ParticleRig.h"

namespace {

// One particle with the given velocity, age and lifetime, in a rig of the module asked.
template <class T>
struct SBehaviourRig {
  CParticleRig rig;
  T* module;
  // The module under test comes first, then a particle system whose mask asks for the attributes
  // the tests write. The mask must be set before the rig starts, and the particle is added after
  // that.
  SBehaviourRig() {
    module = rig.add<T>();
    CParticleSystemModule* carrier = rig.add<CParticleSystemModule>();
    carrier->m_attribMask = 1u << kParticlePosition | 1u << kParticleVelocity | 1u << kParticleAge |
                            1u << kParticleLifetime | 1u << kParticleInitialSize | 1u << kParticleColor;
    rig.start();
    rig.m_system->addParticle(&rig.m_instance, rig.pool(), 0.0f);
  }
  char* p() { return rig.particle(0); }
  // Calls the module directly, without stepping the rig, so a test chooses step and age freely.
  // Both are passed by address as arrays of one, matching the single particle.
  void hook(float step, float age) {
    module->processParticles(&rig.m_instance, rig.pool(), &step, &age, rig.particle(0));
  }
};

TEST(ParticleBehaviourTest, DragScalesOrStopsTheVelocity) {
  // Linear drag multiplies the speed by 1 - k * step: 1 - 2 * 0.033 = 0.934. For k = 40 that would
  // be negative, so the particle stops instead of turning back. Quadratic drag also multiplies by
  // the speed: 1 - 1 * 10 * 0.05 = 0.5. A negative k does not speed the particle up.
  const struct {
    float k, speed, step;
    int quadratic;
    float factor;
  } cases[] = {{2.0f, 1.0f, 0.033f, 0, 0.934f}, {40.0f, 1.0f, 0.033f, 0, 0.0f}, {1.0f, 10.0f, 0.05f, 1, 0.5f},
               {0.0f, 1.0f, 0.033f, 0, 1.0f},   {-3.0f, 1.0f, 0.5f, 0, 1.0f}};
  for (const auto& c : cases) {
    SBehaviourRig<CDragModule> r;
    CFloatConstant drag(c.k);
    r.module->m_drag = &drag;
    r.module->m_quadratic = c.quadratic;
    r.rig.probe().setVector(r.p(), kParticleVelocity, CVector(0.0f, c.speed, 0.0f));
    r.hook(c.step, 0.0f);
    EXPECT_NEAR(r.rig.vector(0, kParticleVelocity).y, c.speed * c.factor, 1e-5f) << c.k;
  }
}

TEST(ParticleBehaviourTest, AccelerationAndAttraction) {
  SBehaviourRig<CAccelerationModule> gravity;
  CVectorConstant down(CVector(0.0f, -10.0f, 0.0f));
  gravity.module->m_acceleration = &down;
  gravity.hook(0.1f, 0.0f);
  EXPECT_NEAR(gravity.rig.vector(0, kParticleVelocity).y, -1.0f, 1e-6f);
  // A region that does not hold the particle keeps it from the acceleration.
  CLumivexRegion* region = gravity.rig.add<CLumivexRegion>(nullptr);
  // The sphere is added under the region and gives it its extent; at its default size x = 5 lies
  // outside and x = 0.5 inside.
  gravity.rig.add<CSphereShapeModule>(region);
  gravity.module->m_linkedModule = region;
  gravity.rig.probe().setVector(gravity.p(), kParticlePosition, CVector(5.0f, 0.0f, 0.0f));
  gravity.hook(0.1f, 0.0f);
  EXPECT_NEAR(gravity.rig.vector(0, kParticleVelocity).y, -1.0f, 1e-6f);
  gravity.rig.probe().setVector(gravity.p(), kParticlePosition, CVector(0.5f, 0.0f, 0.0f));
  gravity.hook(0.1f, 0.0f);
  EXPECT_NEAR(gravity.rig.vector(0, kParticleVelocity).y, -2.0f, 1e-6f);

  // Without falloff the gain is 100 * 0.033 = 3.3, but at distance 0.05 it is capped at distance /
  // step, so one step cannot overshoot the centre. Falloff 1 divides by the distance, 100 / 2 *
  // 0.1 = 5, and falloff 2 by its square, giving 2.5. At distance 0 there is no direction and no
  // gain.
  const struct {
    float distance, step;
    int falloff;
    float gain;
  } cases[] = {{1.0f, 0.033f, 0, 3.3f}, {0.05f, 0.033f, 0, 0.05f / 0.033f}, {2.0f, 0.1f, 1, 5.0f},
               {2.0f, 0.1f, 2, 2.5f},   {0.0f, 0.1f, 0, 0.0f}};
  for (const auto& c : cases) {
    SBehaviourRig<CAttractionModule> pull;
    CFloatConstant strength(100.0f);
    pull.module->m_strength = &strength;
    pull.module->m_falloff = c.falloff;
    pull.rig.probe().setVector(pull.p(), kParticlePosition, CVector(c.distance, 0.0f, 0.0f));
    pull.hook(c.step, 0.0f);
    EXPECT_NEAR(pull.rig.vector(0, kParticleVelocity).x, -c.gain, 1e-3f) << c.distance << " " << c.falloff;
  }
}

TEST(ParticleBehaviourTest, SizeAndColourFollowTheNormalisedAge) {
  SBehaviourRig<CSizeMultiplierModule> grow;
  CFloatConstant two(2.0f);
  // Just x gets a scale: 0.5 * 2 = 1, while z keeps its initial 3. The result goes to the current
  // size.
  grow.module->m_scaleX = &two;
  grow.rig.probe().setVector(grow.p(), kParticleInitialSize, CVector(0.5f, 1.0f, 3.0f));
  grow.hook(0.1f, 1.0f);
  EXPECT_EQ(grow.rig.vector(0, kParticleCurrentSize).x, 1.0f);
  EXPECT_EQ(grow.rig.vector(0, kParticleCurrentSize).z, 3.0f);

  // Keys are time, alpha, red, green, blue. Halfway between two keys the channels are averaged,
  // past the last key its colour holds, and the unknown type 7 gives the first key.
  const struct {
    std::vector<CKeyFramedARGB::SKey> keys;
    int type;
    float age;
    bool modulate;
    uint32_t expected;
  } cases[] = {
      {{{0, 1, 0.5f, 0, 0}}, 1, 0.7f, false, 0xFF7F0000u},
      {{{0, 1, 0.5f, 0, 0}}, 1, 0.7f, true, 0xFF640000u},  // red 200 x 0.5
      {{{0, 1, 1, 1, 1}, {1, 0, 0, 0, 1}}, 1, 0.5f, false, 0x7F7F7FFFu},
      {{{0, 1, 1, 1, 1}, {1, 0, 0, 0, 1}}, 1, 2.0f, false, 0x000000FFu},
      {{{0, 1, 0, 0, 0}, {1, 1, 1, 1, 1}}, 7, 0.5f, false, 0xFF000000u},
      {{{0, 2, 2, 2, 2}}, 1, 0.0f, false, 0xFFFFFFFFu},  // clamped, not spilled
  };
  for (const auto& c : cases) {
    SBehaviourRig<CColorModule> ramp;
    ramp.module->m_track.setKeys(c.type, c.keys.data(), static_cast<int>(c.keys.size()));
    ramp.module->m_modulate = c.modulate;
    ramp.rig.probe().setColor(ramp.p(), kParticleColor, 0xFFC80000u);
    ramp.hook(0.1f, c.age);
    EXPECT_EQ(ramp.rig.probe().getColor(ramp.p(), kParticleCurrentColor), c.expected) << std::hex << c.expected;
    // The particle's own colour must stay as it was, since modulation starts from it.
    EXPECT_EQ(ramp.rig.probe().getColor(ramp.p(), kParticleColor), 0xFFC80000u);
  }
}

TEST(ParticleBehaviourTest, AnimatedTextureFrames) {
  // At 10 frames a second, age 0.45 is frame 4.5 of 4. Mode 0 stops at the last frame, 3; mode 1
  // wraps to 0.5; mode 2 runs back over a period of 2 * (4 - 1) = 6, so 6 - 4.5 = 1.5. Before
  // birth mode 0 holds 0, while mode 1 keeps the negative remainder.
  const struct {
    int mode;
    float age, frame;
  } cases[] = {{0, 0.25f, 2.5f}, {1, 0.25f, 2.5f}, {2, 0.25f, 2.5f}, {0, 0.45f, 3.0f},
               {1, 0.45f, 0.5f}, {2, 0.45f, 1.5f}, {0, -1.0f, 0.0f}, {1, -0.05f, -0.5f}};
  CAnimatedTextureModule animation;
  animation.m_frameRate = 10.0f;
  animation.m_frameCount = 4;
  for (const auto& c : cases) {
    animation.m_playMode = c.mode;
    EXPECT_NEAR(animation.frameAt(10.0f * c.age), c.frame, 1e-5f) << c.mode << " " << c.age;
  }
  animation.m_frameCount = 1;
  animation.m_playMode = 2;
  EXPECT_EQ(animation.frameAt(3.7f), 0.0f) << "ping-pong over one frame has no period";
  animation.m_playMode = 5;
  // An unknown play mode gives -1, which is no frame.
  EXPECT_EQ(animation.frameAt(3.7f), -1.0f);

  SBehaviourRig<CAnimatedTextureModule> live;
  CFloatConstant start(1.0f);
  live.module->m_startFrame = &start;
  live.module->m_frameRate = 10.0f;
  live.module->m_playMode = 1;
  // The particle was born in the rig's constructor, before the start frame was set, so the birth
  // step is run again by hand. The frame is then 1 + 10 * 0.2 = 3.
  live.module->processNew(&live.rig.m_instance, live.rig.pool(), 0.1f, live.p());
  live.rig.probe().setFloat(live.p(), kParticleAge, 0.2f);
  live.hook(0.1f, 0.0f);
  EXPECT_NEAR(live.rig.probe().getFloat(live.p(), kParticleCurrentAnimationFrame), 3.0f, 1e-5f);
}

}  // namespace
