// The model renderer: every particle picks one of its models at birth; drawing places,
// scales and tints each one and passes over particles whose model is not there.
#include "core/math/MathUtil.h"
#include "effects/LumivexVariables.h"
#include "effects/ModelRenderer.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/ModelInstance.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/effects/ParticleRig.h"
#include "tests/render/RecordedDrawTest.h"
#include "tools/MaterialWriter.h"
#include "tools/ModelWriter.h"

#include <set>

namespace {

class ModelRendererTest : public CRecordedDrawTest {
 protected:
  // The files are written before the caches start, so that they are there for anything the caches
  // load. "wall" is the material the crate model names.
  void SetUp() override {
    CRecordedDrawTest::SetUp();
    for (const char* name : {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"})
      m_disc.write(std::string("materials/stock/") + name + ".mtb", writeMaterial(SMaterialWriterDesc()));
    m_disc.write("materials/wall.mtb", writeMaterial(SMaterialWriterDesc()));
    m_disc.write("models/crate.smb", writeModel(describeTriangleModel(1, "wall")));
    CMaterialCache::init();
    CModelCache::init();
  }
  // The offset is deleted here so that a test stopped by a failed assertion still frees it; by
  // then the test's local rig, whose module may point at it, is gone. The caches stop in the
  // reverse of their starting order.
  void TearDown() override {
    delete m_offset;
    CModelCache::kill();
    CMaterialCache::kill();
    CRecordedDrawTest::TearDown();
  }
  // A renderer of three models: "crate" (on the disc), "absent" (not) and an unnamed one.
  CModelRendererModule* rig(CParticleRig& r) {
    // To be called before the rig starts, as starting is what loads the models. The entries are 0
    // for the crate, 1 for the absent model and 2 for the unnamed one.
    CModelRendererModule* models = r.add<CModelRendererModule>();
    for (const char* name : {"crate", "absent", ""}) {
      CModelInstance* model = new CModelInstance;
      model->setModelName(name);
      const int at = models->m_models.n();
      models->m_models.n(at + 1);
      models->m_models[at] = model;
    }
    return models;
  }
  char* addParticle(CParticleRig& r, const CVector& position) {
    // The birth step comes first and picks the model; position, orientation and lifetime are then
    // written over whatever it left. A test that needs a certain model overwrites the index
    // afterwards.
    char* particle = r.m_system->addParticle(&r.m_instance, r.pool(), 0.0f);
    r.probe().setVector(particle, kParticlePosition, position);
    r.probe().setEulerAngles(particle, kParticleOrientation, CEulerAngles(0, 0, 0));
    r.probe().setFloat(particle, kParticleLifetime, 1.0f);
    return particle;
  }
  // The particles drawn: each model draw loads its particle's transform on the back end.
  static int drawCount() { return static_cast<int>(named("setTransform").size()); }
  // Clearing the recorded calls first makes the count that of this pass alone. The mode comes in
  // as an int because one test uses the bare number 17.
  int renderIn(CModelRendererModule* models, CParticleRig& r, int mode) {
    CRecordingBackEnd::calls().clear();
    SDisplayListCallbackInfo info{};
    CDisplayListNode node;
    info.poNode = &node;
    info.oContext.m_eRenderMode = static_cast<ERenderMode>(mode);
    models->render(&info, &r.m_instance);
    return drawCount();
  }
  // Owned by the fixture and null until a test needs an offset.
  CVectorConstant* m_offset = nullptr;
};

TEST_F(ModelRendererTest, ParticlesPickAModelAtBirthAndKeepIt) {
  CParticleRig r;
  CModelRendererModule* models = rig(r);
  r.start();
  EXPECT_NE(models->m_models[0]->getModelPtr(), nullptr);
  EXPECT_EQ(models->m_models[1]->getModelPtr(), nullptr) << "a model not on the disc leaves its entry empty";
  // A fixed seed makes the forty picks the same in each run, so seeing all three indices does not
  // depend on luck. The absent and unnamed models are picked as well: the choice does not look at
  // what has loaded.
  gRandomNumber = 7;
  std::set<int> picked;
  for (int i = 0; i < 40; ++i) picked.insert(r.probe().getInt(addParticle(r, kZeroVector), kParticleModelInstanceIndex));
  EXPECT_EQ(picked, (std::set<int>{0, 1, 2}));
  const int first = r.probe().getInt(r.particle(0), kParticleModelInstanceIndex);
  // The step of 0.1 is well inside the lifetime of 1, so the particle is still there to be
  // compared.
  r.step(0.1f);
  EXPECT_EQ(r.probe().getInt(r.particle(0), kParticleModelInstanceIndex), first);

  // With no models every particle gets an index no entry has: nothing is drawn.
  CParticleRig empty;
  CModelRendererModule* none = empty.add<CModelRendererModule>();
  empty.start();
  EXPECT_EQ(empty.probe().getInt(addParticle(empty, kZeroVector), kParticleModelInstanceIndex), -1);
  EXPECT_EQ(renderIn(none, empty, eRenderModeLit), 0);
}

TEST_F(ModelRendererTest, SkippedParticlesDoNotStopTheOthers) {
  CParticleRig r;
  CModelRendererModule* models = rig(r);
  r.start();
  char* one = addParticle(r, CVector(1, 2, 3));
  r.probe().setInt(one, kParticleModelInstanceIndex, 0);
  // The number of transform loads for one crate, measured rather than assumed, is the unit for the
  // counts below.
  const int single = renderIn(models, r, eRenderModeLit);
  ASSERT_GT(single, 0);
  // Unloaded, unnamed, negative and too large an index, then the crate again.
  for (int index : {1, 2, -1, 3, 0}) r.probe().setInt(addParticle(r, kZeroVector), kParticleModelInstanceIndex, index);
  // Four different values, so that channels restored in the wrong order would show.
  float a = 0.25f, red = 0.5f, g = 0.75f, b = 1.0f;
  CMini3D::setARGB(a, red, g, b);
  // Of the six particles now alive the first and the last are crates. -1 and 3 fall outside the
  // indices 0 to 2, and 1 and 2 have no loaded model, so two draws remain.
  EXPECT_EQ(renderIn(models, r, eRenderModeLit), 2 * single);
  float a2, r2, g2, b2;
  CMini3D::getARGB(&a2, &r2, &g2, &b2);
  EXPECT_EQ(a2, a);
  EXPECT_EQ(r2, red);
  EXPECT_EQ(g2, g);
  EXPECT_EQ(b2, b) << "the device colour comes back after the draw";

  // Passes that are not first: the special mode 17 draws, another only in every pass.
  EXPECT_EQ(renderIn(models, r, 17), 2 * single);
  EXPECT_EQ(renderIn(models, r, eRenderModeShadowMap), 0);
  models->m_renderInAllPasses = 1;
  EXPECT_EQ(renderIn(models, r, eRenderModeShadowMap), 2 * single);
  // Drawing in all passes drops the 0x40 bit: 0x42 becomes 2, and comes back when the setting is
  // cleared.
  EXPECT_EQ(models->getDisplayListFlags(), 2u);
  models->m_renderInAllPasses = 0;
  EXPECT_EQ(models->getDisplayListFlags(), 0x42u);
}

TEST_F(ModelRendererTest, BoxCoversPlacedModelsAndGrowsByTheOffset) {
  CParticleRig r;
  CModelRendererModule* models = rig(r);
  r.start();
  CBoundingBox3D box;
  models->calculateBoundingBox(box, &r.m_instance);
  EXPECT_GT(box.min.x, box.max.x) << "no particles: the empty box";
  r.probe().setInt(addParticle(r, CVector(10, 0, 0)), kParticleModelInstanceIndex, 0);
  r.probe().setInt(addParticle(r, CVector(-50, 0, 0)), kParticleModelInstanceIndex, 1);  // not loaded: left out
  models->calculateBoundingBox(box, &r.m_instance);
  // The particle is neither turned nor scaled, so the expected box is the model's own moved by 10
  // along x. Had the particle at -50 counted, the minimum would lie far lower.
  const CBoundingBox3D& local = models->m_models[0]->getBoundingBox();
  EXPECT_NEAR(box.min.x, local.min.x + 10.0f, 1e-4f);
  EXPECT_NEAR(box.max.x, local.max.x + 10.0f, 1e-4f);
  // The offset points along z, yet the minimum in x moves out by 1 as well: the box grows by the
  // offset's length instead of shifting, which covers the offset whichever way a particle is
  // turned.
  m_offset = new CVectorConstant(CVector(0, 0, 1));
  models->m_modelOffset = m_offset;
  CBoundingBox3D grown;
  models->calculateBoundingBox(grown, &r.m_instance);
  EXPECT_NEAR(grown.min.x, box.min.x - 1.0f, 1e-4f);
  EXPECT_NEAR(grown.max.z, box.max.z + 1.0f, 1e-4f);
  // Goes back to the shared constant, so the module no longer refers to the fixture's variable
  // when the rig is destroyed.
  models->m_modelOffset = &kLumivexConstantZeroVector;
}

TEST_F(ModelRendererTest, SizeScalesTheModelAndItsOffset) {
  CParticleRig r;
  CModelRendererModule* models = rig(r);
  CParticleSystemModule* sized = r.add<CParticleSystemModule>();
  // Asks for the size attribute before the rig starts, so that its particles carry the field the
  // cases below write.
  sized->m_attribMask = 1u << kParticleInitialSize;
  r.start();
  m_offset = new CVectorConstant(CVector(0, 0, 1));
  char* particle = addParticle(r, CVector(5, 0, 0));
  const SLxaFrameInstance* frame = lxaModuleFrameInstance(&r.m_instance, r.m_system);
  // The size given, the expected return value of placeParticle, and the expected diagonal of the
  // matrix.
  struct SCase {
    CVector size;
    bool scaled;
    CVector diagonal;
  };
  // A size of 0 is raised to 0.0001, which keeps the matrix from collapsing an axis. 1.00005 is
  // close enough to 1 to be reported as unscaled, although the matrix still carries it.
  const SCase cases[] = {
      {CVector(1, 1, 1), false, CVector(1, 1, 1)},
      {CVector(2, 0, 1), true, CVector(2, 0.0001f, 1)},
      {CVector(1.00005f, 1, 1), false, CVector(1.00005f, 1, 1)},
      {CVector(1, 1, 2), true, CVector(1, 1, 2)},
  };
  for (const SCase& c : cases) {
    r.probe().setVector(particle, kParticleInitialSize, c.size);
    CMatrix m;
    CVector origin;
    models->m_modelOffset = &kLumivexConstantZeroVector;
    EXPECT_EQ(models->placeParticle(&r.m_instance, particle, frame, frame, 0, &m, &origin), c.scaled) << c.size.x;
    EXPECT_FLOAT_EQ(m.m[0][0], c.diagonal.x);
    EXPECT_FLOAT_EQ(m.m[1][1], c.diagonal.y);
    EXPECT_FLOAT_EQ(m.m[2][2], c.diagonal.z);
    EXPECT_EQ(origin, CVector(5, 0, 0));
    // The same particle again with an offset of 1 along z: a z size of 2 moves the origin to -2,
    // and a size of 1 to -1.
    models->m_modelOffset = m_offset;
    models->placeParticle(&r.m_instance, particle, frame, frame, 0, &m, &origin);
    // The origin moves against the particle's z axis by the offset in scaled units.
    EXPECT_NEAR(origin.z, -c.diagonal.z, 1e-5f) << c.size.z;
  }
  models->m_modelOffset = &kLumivexConstantZeroVector;
}

using ModelRendererFileTest = CLumivexFixture;

TEST_F(ModelRendererFileTest, RecordLoadsAndATruncatedOneIsRefused) {
  SLxbEffect effect;
  // The effect's variable 0, a vector. The offset field further down refers to it by that index,
  // which is why the loaded module no longer points at the shared zero vector.
  effect.variables = {{13, lxbFloats({0, 0, 1})}};
  SLxbModelRenderer shapes;
  shapes.models = {"crate", "", "barrel"};
  shapes.input2Name = "a_name_longer_than_sixteen";
  shapes.input2AsScalars = true;
  shapes.modelOffset = 0;
  shapes.renderInAllPasses = 1;
  // The numbers in braces link the tree: the root holds module 0, the particle system, which holds
  // module 1, the renderer. The lookup by index 1 below relies on this order.
  effect.modules = {lxbModule(kLumivexModuleParticleSystem, lxbParticleSystemFields(false, 30, 0, 0), {1}),
                    lxbModule(kLumivexModuleModelRenderer, lxbModelRendererFields(shapes))};
  effect.root.children = {0};
  ASSERT_TRUE(cache("shapes", effect)) << static_cast<const char*>(m_error);
  const CModelRendererModule* models =
      static_cast<const CModelRendererModule*>(gLumivex.getEffect("shapes")->getModuleFromIndex(1));
  ASSERT_EQ(models->getType(), kLumivexModuleModelRenderer);
  ASSERT_EQ(models->m_models.n(), 3);
  EXPECT_STREQ(models->m_models[0]->getModelName(), "crate");
  EXPECT_STREQ(models->m_models[1]->getModelName(), "");
  EXPECT_STREQ(models->m_models[2]->getModelName(), "barrel");
  EXPECT_STREQ(models->m_input1.m_name, "effect_input_1");
  // The loaded name is cut to its first 16 characters.
  EXPECT_STREQ(models->m_input2.m_name, "a_name_longer_th");
  EXPECT_TRUE(models->m_input2.m_asScalars);
  EXPECT_NE(models->m_modelOffset, &kLumivexConstantZeroVector);
  EXPECT_EQ(models->m_renderInAllPasses, 1);
  EXPECT_EQ(models->getMaterialInputsUsed(), 0);

  Bytes cut = lxbModelRendererFields(shapes);
  // The start of the record stays whole, so the fault shows only when reading nears the end.
  cut.resize(cut.size() - 6);
  effect.modules[1].own = cut;
  // An effect that cannot be read is the placeholder, with a warning naming the fault.
  ASSERT_TRUE(cache("cut", effect));
  ASSERT_EQ(m_warnings.getCount(), 1);
  EXPECT_NE(std::string(m_warnings.get(0)).find("could not be read"), std::string::npos) << m_warnings.get(0);
  // A count far beyond the bytes that follow.
  Bytes huge = lxbModelRendererFields(shapes);
  // These bytes belong to the model count, which is 3 in the sound record; the models that follow
  // are unchanged.
  huge[4] = 0xFF;
  huge[5] = 0xFF;
  effect.modules[1].own = huge;
  ASSERT_TRUE(cache("huge", effect));
  ASSERT_EQ(m_warnings.getCount(), 1);
  EXPECT_NE(std::string(m_warnings.get(0)).find("could not be read"), std::string::npos) << m_warnings.get(0);
}

}  // namespace
