// Reference frames of an effect instance against transforms worked by hand.
#include "core/math/MathUtil.h"
#include "tests/effects/LumivexFixture.h"

namespace {

class LumivexFrameTest : public CLumivexFixture {
 protected:
  void TearDown() override {
    // Through the manager, so that the shared screen frame is put back with the view.
    gLumivex.setViewForProcess(kZeroVector, kZeroEulerAngles);
    CLumivexFixture::TearDown();
  }
  static void expectXForm(const CXForm& got, const CXForm& expected, const char* what) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.m[r][c], expected.m[r][c], 1e-5f) << what << " " << r << c;
  }
};

// Frames: 0 the effect, 1 a child placed by the vector (0, 0, 2) in the effect frame and
// turned a quarter in heading relative to the world, 2 an orientation frame on frame 1.
SLxbEffect framedEffect() {
  SLxbEffect effect = plainLxbEffect();
  effect.variables = {{kLumivexVectorConstant, lxbFloats({0, 0, 2})},
                      {kLumivexOrientConstant, lxbFloats({0, kPi / 2, 0})}};
  effect.frames.push_back({4, lxbInts({0, -2, 0, 1})});
  effect.frames.push_back({5, lxbInts({1, 1, 1})});
  return effect;
}

TEST_F(LumivexFrameTest, ChildAndOrientationFramesFollowTheirParents) {
  ASSERT_TRUE(cache("framed", framedEffect())) << static_cast<const char*>(m_error);
  ASSERT_EQ(m_warnings.getCount(), 0) << m_warnings.get(0);
  const LumivexHandle handle = gLumivex.startEffect("framed", 0, true);
  gLumivex.setEffectPositionAndOrientation(handle, CVector(10, 0, 0), CEulerAngles(0, kPi / 2, 0));
  gLumivex.process(0.1f, 0);
  CEffectInstance* instance = instanceOf(handle);

  // The effect frame: heading a quarter turn maps local +Z to world +X.
  CXForm effectFrame = kXFormIdentity;
  effectFrame.setRow(0, CVector(0, 0, -1));
  effectFrame.setRow(1, CVector(0, 1, 0));
  effectFrame.setRow(2, CVector(1, 0, 0));
  effectFrame.setRow(3, CVector(10, 0, 0));
  expectXForm(instance->m_frameInstances.getFrameInstance(0)->m_localToWorld, effectFrame, "effect");
  // The child: (0, 0, 2) carried by the effect frame lands at (12, 0, 0); its rotation is the
  // variable's quarter turn on the world frame.
  CXForm child = effectFrame;
  child.setRow(3, CVector(12, 0, 0));
  const SLxaFrameInstance* childFrame = instance->m_frameInstances.getFrameInstance(1);
  expectXForm(childFrame->m_localToWorld, child, "child");
  expectXForm(childFrame->m_localToWorld * childFrame->m_worldToLocal, kXFormIdentity, "child inverse");
  // The orientation frame: a further quarter turn on the child's rotation, at the origin.
  CXForm turned = kXFormIdentity;
  turned.setRow(0, CVector(-1, 0, 0));
  turned.setRow(2, CVector(0, 0, -1));
  expectXForm(instance->m_frameInstances.getFrameInstance(2)->m_localToWorld, turned, "orient");
  expectXForm(instance->m_frameInstances.getFrameInstance(2)->m_worldToLocal, turned, "orient inverse");
}

TEST_F(LumivexFrameTest, TransformsAreRecomputedOnlyForANewViewOrAge) {
  ASSERT_TRUE(cache("framed", framedEffect()));
  const LumivexHandle handle = gLumivex.startEffect("framed", 0, true);
  gLumivex.process(0.1f, 0);
  CEffectInstance* instance = instanceOf(handle);
  CEffect* effect = instance->m_effect;
  SLxaFrameInstance* child = instance->m_frameInstances.getFrameInstance(1);
  const CXForm computed = child->m_localToWorld;
  const CXForm marker = CXForm{{{9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 1}}};
  child->m_localToWorld = marker;
  effect->m_frames.computeAllXForms(instance->m_age, instance);
  EXPECT_EQ(child->m_localToWorld, marker) << "same view, same age: nothing computed";
  gLumivex.setViewForProcess(CVector(0, 5, 0), kZeroEulerAngles);
  effect->m_frames.computeAllXForms(instance->m_age, instance);
  EXPECT_EQ(child->m_localToWorld, computed) << "the view moved";
  child->m_localToWorld = marker;
  gLumivex.setViewForProcess(CVector(0, 5, 0), CEulerAngles(0, 0, 0.1f));
  effect->m_frames.computeAllXForms(instance->m_age, instance);
  EXPECT_EQ(child->m_localToWorld, computed) << "the view turned";
  child->m_localToWorld = marker;
  effect->m_frames.computeAllXForms(instance->m_age + 1.0f, instance);
  EXPECT_EQ(child->m_localToWorld, computed) << "the age changed";
  // The shared screen frame follows the view given for processing.
  CXForm screen;
  screen.setupLocalToParent(CVector(0, 5, 0), CEulerAngles(0, 0, 0.1f));
  EXPECT_EQ(gLxaScreenFrameInstance.m_localToWorld, screen);
}

// A pass whose age and view are those of the last one (dt 0) still carries a moved
// instance into its effect frame and every frame placed from it; a first frame of another
// kind keeps its own transform instead of taking the instance's placement.
TEST_F(LumivexFrameTest, APlacementReachesEveryFrameAndOnlyTheEffectFrames) {
  ASSERT_TRUE(cache("framed", framedEffect()));
  const LumivexHandle handle = gLumivex.startEffect("framed", 0, true);
  gLumivex.setEffectPosition(handle, CVector(10, 0, 0));
  gLumivex.process(0.1f, 0);
  CEffectInstance* instance = instanceOf(handle);
  gLumivex.setEffectPosition(handle, CVector(20, 0, 0));
  gLumivex.process(0.0f, 0);
  EXPECT_EQ(instance->m_frameInstances.getFrameInstance(0)->m_localToWorld.extractTrans(), CVector(20, 0, 0));
  EXPECT_EQ(instance->m_frameInstances.getFrameInstance(1)->m_localToWorld.extractTrans(), CVector(20, 0, 2))
      << "the child frame is placed from the moved effect frame";

  // Frame 0 a child frame: (0, 0, 2) in the world, wherever the instance stands.
  SLxbEffect childFirst = plainLxbEffect();
  childFirst.variables = {{kLumivexVectorConstant, lxbFloats({0, 0, 2})}};
  childFirst.frames[0] = {4, lxbInts({-2, -2, 0, -8})};
  ASSERT_TRUE(cache("childfirst", childFirst)) << static_cast<const char*>(m_error);
  const LumivexHandle child = gLumivex.startEffect("childfirst", 0, true);
  gLumivex.setEffectPosition(child, CVector(10, 0, 0));
  for (float dt : {0.1f, 0.0f}) {
    gLumivex.process(dt, 0);
    EXPECT_EQ(instanceOf(child)->m_frameInstances.getFrameInstance(0)->m_localToWorld.extractTrans(),
              CVector(0, 0, 2))
        << "pass of " << dt;
  }
}

TEST_F(LumivexFrameTest, FrameIndicesResolveToSharedFramesOrTheEffects) {
  ASSERT_TRUE(cache("framed", framedEffect()));
  const CLumivexRefFrameArray& frames = gLumivex.getEffect("framed")->m_frames;
  EXPECT_EQ(frames.getFrame(-1), &gLxaScreenFrame);
  EXPECT_EQ(frames.getFrame(-2), &gLxaWorldFrame);
  EXPECT_EQ(frames.getFrame(-4), &gLxaVelocityFrame);
  EXPECT_EQ(frames.getFrame(-5), &gLxaFaceCameraFrame);
  for (int none : {-3, -6, 3}) EXPECT_EQ(frames.getFrame(none), nullptr) << none;
  EXPECT_EQ(frames.getFrame(2)->getFrameType(), 5);
  EXPECT_EQ(gLxaVelocityFrame.getFrameIndex(), -4);
  EXPECT_TRUE(frames.getFrame(2)->dependsOnFrame(frames.getFrame(0)));
  EXPECT_FALSE(frames.getFrame(1)->dependsOnFrame(frames.getFrame(2)));
  EXPECT_EQ(gLxaVelocityFrameInstance.m_localToWorld, kXFormIdentity);
  EXPECT_EQ(gLxaFaceCameraFrameInstance.m_localToWorld, kXFormIdentity);
}

TEST_F(LumivexFrameTest, FramesThatPlaceThemselvesAreRefused) {
  SLxbEffect loop = plainLxbEffect();
  loop.frames.push_back({5, lxbInts({2, -5, 0})});
  loop.frames.push_back({5, lxbInts({1, -5, 0})});
  ASSERT_TRUE(cache("loop", loop));
  ASSERT_EQ(m_warnings.getCount(), 1);
  EXPECT_STREQ(m_warnings.get(0), "LUMIVEX: *ERROR* 'loop.lxb' could not be read (Frame 1 depends on itself) - using placeholder.");
  SLxbEffect self = plainLxbEffect();
  self.frames.push_back({4, lxbInts({1, -2, -4, -5})});
  ASSERT_TRUE(cache("self", self));
  EXPECT_STREQ(m_warnings.get(0), "LUMIVEX: *ERROR* 'self.lxb' could not be read (Frame 1 names frame 1, which it cannot use) - using placeholder.");
}

TEST_F(LumivexFrameTest, FrameChainsAreCheckedOnceEach) {
  // A chain that runs into a loop away from its start.
  SLxbEffect loop = plainLxbEffect();
  for (int parent : {2, 3, 2}) loop.frames.push_back({5, lxbInts({parent, -5, 0})});
  ASSERT_TRUE(cache("tail", loop));
  ASSERT_EQ(m_warnings.getCount(), 1);
  EXPECT_STREQ(m_warnings.get(0), "LUMIVEX: *ERROR* 'tail.lxb' could not be read (Frame 2 depends on itself) - using placeholder.");
  // Each frame placed and turned by the one before: sound, however long.
  SLxbEffect chain = plainLxbEffect();
  for (int i = 1; i < kLumivexMaxFrames; ++i) chain.frames.push_back({4, lxbInts({i - 1, i - 1, -8, -8})});
  ASSERT_TRUE(cache("chain", chain));
  EXPECT_EQ(m_warnings.getCount(), 0) << m_warnings.get(0);
  EXPECT_EQ(gLumivex.getEffect("chain")->m_frames.getFrameCount(), kLumivexMaxFrames);
}

}  // namespace
