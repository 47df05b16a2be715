// The deformable-model renderer: every particle borrows a skinned instance from its effect
// instance's side pool at birth and gives it back at death; the instances animate with
// their particles, stay where they are while the particle records move, and draw at their
// particles' transforms. A model that is not there leaves every particle without one.
#include "anim/AnimationSystemClasses.h"
#include "anim/DeformableModelCache.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalSystem.h"
#include "anim/SkeletonCache.h"
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "effects/DeformableModelRenderer.h"
#include "effects/LumivexVariables.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "tests/anim/SkinnedModelFixture.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/effects/ParticleRig.h"
#include "tests/render/RecordedDrawTest.h"

#include <vector>

namespace {

// Where each transform the renderer pushed puts the view, in the drawn object's space.
std::vector<CVector>& pushedViews() {
  static std::vector<CVector> s_oViews;
  return s_oViews;
}

class DeformableModelRendererTest : public CRecordedDrawTest {
 protected:
  void SetUp() override {
    CRecordedDrawTest::SetUp();
    if (!gScratchMemory) initScratchMemory();
    initAnimationSystemClasses();
    initSkeletalSystem();
    for (const char* name : {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"})
      m_disc.write(std::string("materials/stock/") + name + ".mtb", writeMaterial(SMaterialWriterDesc()));
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(figureSkeletonFile()));
    m_disc.write("skeletal/figure.bfm", writeDeformableModel(figureModelFile()));
    m_disc.write("animations/swing.ani", writeAnimationFile(swingAnimationFile()));
    CMaterialCache::init();
    gBackEnd.pAPIDLLsetTransform = [](const SViewStack* level) {
      pushedViews().push_back(level->m_vViewPosition);
      return 1;
    };
  }
  void TearDown() override {
    pushedViews().clear();
    CDeformableModelCache::removeUnused(false);
    CSkeletonCache::removeUnused(false);
    CSkeletalAnimationFileCache::removeUnused(false);
    CMaterialCache::kill();
    CRecordedDrawTest::TearDown();
  }
  // A renderer of the figure that starts "swing" on every particle, in a started rig.
  CDeformableModelRendererModule* rig(CParticleRig& r, const char* model = "figure.bfm",
                                      const char* animation = "swing") {
    CDeformableModelRendererModule* skinned = r.add<CDeformableModelRendererModule>();
    skinned->m_template.setModelName(model);
    skinned->m_animationName = animation;
    r.start();
    return skinned;
  }
  char* addParticle(CParticleRig& r, const CVector& position) {
    char* particle = r.m_system->addParticle(&r.m_instance, r.pool(), 0.0f);
    r.probe().setVector(particle, kParticlePosition, position);
    r.probe().setFloat(particle, kParticleLifetime, 10.0f);
    return particle;
  }
  static int slotOf(CParticleRig& r, int i) { return r.probe().getInt(r.particle(i), kParticleDeformableModelInstance); }
  // The particles drawn: one draw pushes one transform.
  static int renderIn(CDeformableModelRendererModule* skinned, CParticleRig& r, int mode) {
    pushedViews().clear();
    SDisplayListCallbackInfo info{};
    CDisplayListNode node;
    info.poNode = &node;
    info.oContext.m_eRenderMode = static_cast<ERenderMode>(mode);
    skinned->render(&info, &r.m_instance);
    return static_cast<int>(pushedViews().size());
  }
};

TEST_F(DeformableModelRendererTest, SlotsAreTakenAtBirthGivenBackAtDeathAndSurviveMovedRecords) {
  CParticleRig r;
  CDeformableModelRendererModule* skinned = rig(r);
  ASSERT_NE(skinned->m_template.getModelPtr(), nullptr);
  CDeformableModelRendererModule::SPool* pool = skinned->getSidePool(&r.m_instance);
  ASSERT_NE(pool, nullptr);
  const int capacity = r.pool()->m_capacity;
  const int slots = CDeformableModelRendererModule::kPoolSlots;
  // More particles than the particle pool first holds and than there are slots: the
  // records move as the pool grows, and the particles born to a full side pool get none.
  for (int i = 0; i < slots + 8; ++i) addParticle(r, CVector(static_cast<float>(i), 0, 0));
  ASSERT_GT(r.pool()->m_capacity, capacity) << "the particle pool grew";
  EXPECT_EQ(pool->m_liveCount, slots);
  for (int i = 0; i < slots + 8; ++i) {
    EXPECT_EQ(slotOf(r, i), i < slots ? i : -1) << i;
    EXPECT_EQ(skinned->modelOf(&r.m_instance, r.particle(i)) != nullptr, i < slots) << i;
  }
  // The instances built before the records moved animate and pose after it.
  const CDeformableModelInstance* first = skinned->modelOf(&r.m_instance, r.particle(0));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->getCurrentAnimationName(0), "swing");
  EXPECT_EQ(first->getAnimationTween(), 0.0f);
  r.step(0.02f);
  EXPECT_GT(first->getAnimationTween(), 0.0f) << "advanced by the particle's step";

  // A death gives its slot back (the last record moves into the dead one's place); the next
  // birth takes it again.
  const int dying = slotOf(r, 3);
  r.m_system->removeParticle(&r.m_instance, r.pool(), r.particle(3));
  EXPECT_EQ(pool->m_liveCount, slots - 1);
  EXPECT_FALSE(pool->m_live[dying]);
  char* born = addParticle(r, kZeroVector);
  EXPECT_EQ(r.probe().getInt(born, kParticleDeformableModelInstance), dying);
  EXPECT_EQ(pool->m_liveCount, slots);

  r.m_system->removeAllParticles(&r.m_instance);
  EXPECT_EQ(pool->m_liveCount, 0) << "every instance destroyed with its particles";
  // The rig's instance ends holding one: its end destroys it with the slots.
  addParticle(r, kZeroVector);
  EXPECT_EQ(pool->m_liveCount, 1);
}

TEST_F(DeformableModelRendererTest, ParticlesDrawAtTheirTransformsWithTheirBlend) {
  CParticleRig r;
  CDeformableModelRendererModule* skinned = rig(r);
  skinned->m_destBlend = 1;
  char* turned = addParticle(r, CVector(1, 2, 3));
  r.probe().setEulerAngles(turned, kParticleOrientation, CEulerAngles(0, kPi / 2, 0));
  addParticle(r, CVector(-4, 0, 0));
  // A particle without a slot is passed over and the one after it still draws.
  r.probe().setInt(addParticle(r, kZeroVector), kParticleDeformableModelInstance, -1);
  addParticle(r, CVector(0, 0, 7));
  CMini3D::setViewPosition(kZeroVector);
  CMini3D::setViewOrientation(kZeroEulerAngles);
  CMini3D::setDestBlend(0);
  CMini3D::setARGB(0.5f, 0.25f, 0.75f, 1.0f);
  CRecordingBackEnd::calls().clear();
  ASSERT_EQ(renderIn(skinned, r, eRenderModeLit), 3);
  CMatrix m;
  m.genMatrix(CEulerAngles(0, kPi / 2, 0));
  const CVector expected[] = {m.xformI2B(CVector(-1, -2, -3)), CVector(4, 0, 0), CVector(0, 0, -7)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(pushedViews()[i].x, expected[i].x, 1e-4f) << i;
    EXPECT_NEAR(pushedViews()[i].y, expected[i].y, 1e-4f) << i;
    EXPECT_NEAR(pushedViews()[i].z, expected[i].z, 1e-4f) << i;
  }
  const std::vector<SBackEndCall> blends = named("setDestBlend");
  ASSERT_GE(blends.size(), 2u);
  EXPECT_EQ(blends.front().afArgs[0], 1.0) << "drawn with the renderer's blend";
  EXPECT_EQ(blends.back().afArgs[0], 0.0) << "the blend before the draw comes back";
  float a, red, g, b;
  CMini3D::getARGB(&a, &red, &g, &b);
  EXPECT_EQ(a, 0.5f);
  EXPECT_EQ(b, 1.0f) << "the device colour comes back";

  // Only first passes draw, unless the renderer draws in all of them; mode 17 is no first pass.
  EXPECT_EQ(renderIn(skinned, r, eRenderModeShadowMap), 0);
  EXPECT_EQ(renderIn(skinned, r, 17), 0);
  skinned->m_renderInAllPasses = 1;
  EXPECT_EQ(renderIn(skinned, r, eRenderModeShadowMap), 3);
  EXPECT_EQ(skinned->getDisplayListFlags(), 2u);

  CBoundingBox3D box;
  skinned->calculateBoundingBox(box, &r.m_instance);
  EXPECT_LE(box.min.x, -4.0f);
  EXPECT_GE(box.max.z, 7.0f);
}

TEST_F(DeformableModelRendererTest, AModelOrAnimationThatIsNotThereIsPassedOverQuietly) {
  CParticleRig missing;
  CDeformableModelRendererModule* absent = rig(missing, "nowhere.bfm");
  EXPECT_EQ(absent->m_template.getModelPtr(), nullptr);
  addParticle(missing, kZeroVector);
  EXPECT_EQ(slotOf(missing, 0), -1);
  EXPECT_EQ(absent->getSidePool(&missing.m_instance)->m_liveCount, 0) << "no slot held for nothing";
  EXPECT_EQ(renderIn(absent, missing, eRenderModeLit), 0);
  CBoundingBox3D box;
  absent->calculateBoundingBox(box, &missing.m_instance);
  EXPECT_GT(box.min.x, box.max.x);
  missing.step(0.1f);

  // An animation the skeleton lacks leaves the model at rest, and it still draws.
  CParticleRig still;
  CDeformableModelRendererModule* resting = rig(still, "figure.bfm", "no such animation");
  addParticle(still, kZeroVector);
  const CDeformableModelInstance* model = resting->modelOf(&still.m_instance, still.particle(0));
  ASSERT_NE(model, nullptr);
  EXPECT_FALSE(model->getChannel(0).isActive()) << "no animation started";
  still.step(0.1f);
  EXPECT_EQ(renderIn(resting, still, eRenderModeLit), 1);
  still.m_system->removeAllParticles(&still.m_instance);
}

using DeformableModelRendererFileTest = CLumivexFixture;

TEST_F(DeformableModelRendererFileTest, RecordLoadsAndAnOverlongModelNameIsRefused) {
  SLxbEffect effect;
  effect.variables = {{13, lxbFloats({0, 0, 1})}};
  SLxbModelRenderer skinned;
  skinned.models = {"figure.bfm"};
  skinned.animation = "swing";
  skinned.destBlend = 1;
  skinned.modelOffset = 0;
  skinned.renderInAllPasses = 1;
  effect.modules = {lxbModule(kLumivexModuleParticleSystem, lxbParticleSystemFields(false, 30, 0, 0), {1}),
                    lxbModule(kLumivexModuleDeformableModelRenderer, lxbDeformableModelRendererFields(skinned))};
  effect.root.children = {0};
  ASSERT_TRUE(cache("skinned", effect)) << static_cast<const char*>(m_error);
  const CDeformableModelRendererModule* loaded =
      static_cast<const CDeformableModelRendererModule*>(gLumivex.getEffect("skinned")->getModuleFromIndex(1));
  ASSERT_EQ(loaded->getType(), kLumivexModuleDeformableModelRenderer);
  EXPECT_EQ(loaded->m_destBlend, 1);
  EXPECT_STREQ(loaded->m_template.getModelName(), "figure.bfm");
  EXPECT_STREQ(static_cast<const char*>(loaded->m_animationName), "swing");
  EXPECT_STREQ(loaded->m_input1.m_name, "effect_input_1");
  EXPECT_NE(loaded->m_modelOffset, &kLumivexConstantZeroVector);
  EXPECT_EQ(loaded->m_renderInAllPasses, 1);
  EXPECT_EQ(loaded->getMaterialInputsUsed(), 0);

  skinned.models = {std::string(CDeformableModelInstance::kModelNameSize, 'm')};
  effect.modules[1].own = lxbDeformableModelRendererFields(skinned);
  ASSERT_TRUE(cache("overlong", effect));
  ASSERT_EQ(m_warnings.getCount(), 1);
  EXPECT_NE(std::string(m_warnings.get(0)).find("is too long"), std::string::npos) << m_warnings.get(0);
}

}  // namespace
