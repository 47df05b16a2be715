// Instance states, attachment, display-list entry and sleep, and the sound and
// camera-shake modules.
#include "anim/DeformableModelInstance.h"
#include "core/math/MathUtil.h"
#include "game/flow/GameView.h"
#include "render/DisplayList.h"
#include "tests/anim/SkinnedModelFixture.h"
#include "tests/effects/LumivexFixture.h"
#include "tests/platform/sound/SoundTestDisc.h"

#include <memory>

namespace {

// Steps effects through gLumivex by hand-picked amounts of time and checks what each pass leaves
// behind: the instance's state, age and placement, the camera shaker, or the recorded sound calls.
// An effect is written to the disc, cached, then started under a handle; the handle is looked up
// again after a pass because it gives null once the instance has ended. Attachments and sources
// are plain pointers to locals of the test, so those locals have to stay alive through the passes
// that read them. The model and sound tests need other base fixtures, so they repeat the start and
// stop of gLumivex themselves.
class LumivexInstanceTest : public CLumivexFixture {};

TEST_F(LumivexInstanceTest, ADelayedStartRunsItsPreRollWhenTheDelayEnds) {
  ASSERT_TRUE(cache("late", plainLxbEffect(0.0f, 0.5f, 0.1f)));
  const LumivexHandle handle = gLumivex.startEffect("late", 0, true);
  CEffectInstance* instance = instanceOf(handle);
  EXPECT_EQ(instance->m_state, INSTANCE_QUEUED);
  EXPECT_TRUE(gLumivex.isEffectActive(handle));
  const int states[] = {INSTANCE_QUEUED, INSTANCE_QUEUED, INSTANCE_ACTIVE};
  for (int state : states) {
    gLumivex.process(0.2f, 0);
    EXPECT_EQ(instance->m_state, state);
  }
  // 0.1 of pre-roll plus the full 0.2 of the starting pass. The wait was over 0.1 into that pass,
  // but the age is not cut down to the part after it, which would give 0.2.
  EXPECT_NEAR(instance->m_age, 0.3f, 1e-6f) << "the pre-roll, then the whole frame";

  ASSERT_TRUE(cache("early", plainLxbEffect(0.0f, 0.0f, 0.25f)));
  const LumivexHandle at_once = gLumivex.startEffect("early", 0, true);
  EXPECT_EQ(instanceOf(at_once)->m_state, INSTANCE_ACTIVE);
  EXPECT_NEAR(instanceOf(at_once)->m_age, 0.25f, 1e-6f) << "advanced by the pre-roll before the start returns";
}

TEST_F(LumivexInstanceTest, ADurationReleasesAndTheReleasedInstanceEnds) {
  ASSERT_TRUE(cache("short", plainLxbEffect(2.0f)));
  const LumivexHandle handle = gLumivex.startEffect("short", 0, true);
  CEffectInstance* instance = instanceOf(handle);
  gLumivex.process(1.5f, 0);
  EXPECT_EQ(instance->m_state, INSTANCE_ACTIVE);
  // 1.5 + 0.5 is exactly 2.0 in floating point, so this checks that reaching the duration is
  // enough and it need not be exceeded.
  gLumivex.process(0.5f, 0);
  EXPECT_EQ(instance->m_state, INSTANCE_RELEASED) << "released in the pass its age reaches the duration";
  EXPECT_TRUE(gLumivex.isEffectActive(handle));
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(instanceOf(handle), nullptr) << "no particle system keeps it: gone at its next pass";

  const LumivexHandle endless = gLumivex.startEffect("short", 0, true);
  // Overrides the 2.0 from the file for this instance alone. A duration of zero means no end, so
  // one pass of 5.0 leaves it active.
  ASSERT_TRUE(gLumivex.setEffectDuration(endless, 0.0f));
  gLumivex.process(5.0f, 0);
  EXPECT_EQ(instanceOf(endless)->m_state, INSTANCE_ACTIVE);
  // A queued instance may be released before it ever ran.
  ASSERT_TRUE(cache("late", plainLxbEffect(0.0f, 1.0f)));
  const LumivexHandle queued = gLumivex.startEffect("late", 0, true);
  // The 1.0 delay has not begun to run down. The release skips the active state, and the handle
  // still counts as active until the next pass removes the instance.
  ASSERT_TRUE(gLumivex.releaseEffect(queued));
  EXPECT_EQ(instanceOf(queued)->m_state, INSTANCE_RELEASED);
  EXPECT_TRUE(gLumivex.isEffectActive(queued));
  gLumivex.process(0.1f, 0);
  EXPECT_FALSE(gLumivex.isEffectActive(queued));
}

TEST_F(LumivexInstanceTest, AnEndlessUnseenUnattachedEffectSleepsUntilMoved) {
  ASSERT_TRUE(cache("glow", plainLxbEffect()));
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  list->reset();
  // Only the instance placed at (500, 0, 0) or attached there falls outside this box. The one
  // called near is never placed, so it relies on its starting position being inside.
  const CBoundingBox3D view(CVector(-10, -10, -10), CVector(10, 10, 10));
  list->m_oVisibleClipVolume.setToBox(view);
  list->m_oMasterClipVolume.setToBox(view);
  const LumivexHandle far = gLumivex.startEffect("glow", 0, true);
  const LumivexHandle near = gLumivex.startEffect("glow", 0, true);
  const LumivexHandle attached = gLumivex.startEffect("glow", 0, true);
  const CVector away(500, 0, 0);
  gLumivex.setEffectPosition(far, away);
  // Stands at the same unseen point as far, so the attachment is the only thing that can keep it
  // awake.
  gLumivex.attachEffectPositionAndOrientation(attached, &away, nullptr);
  gLumivex.process(0.1f, 0);
  gLumivex.addToDisplayList(*list, 0);
  EXPECT_EQ(instanceOf(far)->m_state, INSTANCE_HIBERNATING);
  EXPECT_EQ(instanceOf(near)->m_state, INSTANCE_ACTIVE) << "its position is in view";
  EXPECT_EQ(instanceOf(attached)->m_state, INSTANCE_ACTIVE) << "an attached instance never sleeps";
  EXPECT_EQ(list->m_nNodeCount, 0) << "nothing to draw";
  // The first pass brought far to 0.1 before it went to sleep. Were it still ageing, this second
  // pass would make it 0.2.
  gLumivex.process(0.1f, 0);
  EXPECT_FLOAT_EQ(instanceOf(far)->m_age, 0.1f) << "a sleeping instance does not age";
  EXPECT_TRUE(gLumivex.isEffectActive(far));
  // The setter itself wakes the instance, with no pass in between; only the effect frame has to
  // wait for the next one.
  gLumivex.setEffectPosition(far, CVector(1, 0, 0));
  EXPECT_EQ(instanceOf(far)->m_state, INSTANCE_ACTIVE);
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(instanceOf(far)->m_frameInstances.getFrameInstance(0)->m_localToWorld.extractTrans(), CVector(1, 0, 0))
      << "the effect frame follows the setter in the next pass";
  list->reset();
}

// Code inputs are mixed in among constants and a range on purpose. They are variables 1 and 3 of
// the effect but slots 0 and 1 of the instance's m_codeInputs, so the two kinds of index must not
// be swapped.
TEST_F(LumivexInstanceTest, CodeInputsStartFromTheirDefaultsPerInstance) {
  SLxbEffect effect = plainLxbEffect();
  effect.variables = {{kLumivexFloatConstant, lxbFloats({1})},
                      {kLumivexColorCodeInput, lxbJoin({lxbName("tint"), lxbInts({0x11223344})})},
                      {kLumivexVectorConstant, lxbFloats({1, 2, 3})},
                      {kLumivexFloatCodeInput, lxbJoin({lxbName("heat"), lxbFloats({0.5f, 0, 1})})},
                      {kLumivexFloatRange, lxbFloats({0, 1})}};
  ASSERT_TRUE(cache("inputs", effect));
  const LumivexHandle handle = gLumivex.startEffect("inputs", 0, true);
  CEffectInstance* instance = instanceOf(handle);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->m_effect->m_codeInputCount, 2);
  const CEffect* definition = instance->m_effect;
  EXPECT_EQ(static_cast<const CColorCodeInput*>(definition->m_variables[1])->get(0, instance), 0x11223344u);
  EXPECT_EQ(static_cast<const CFloatCodeInput*>(definition->m_variables[3])->get(0, instance), 0.5f);
  float heat = 0.75f;
  // Slot 1 is the second code input, variable 3. Setting the source changes nothing by itself; the
  // value is read through the pointer during the pass.
  instance->m_codeInputs[1].m_source = &heat;
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(static_cast<const CFloatCodeInput*>(definition->m_variables[3])->get(0, instance), 0.75f)
      << "refreshed from its source at the attachment step";
}

TEST_F(LumivexInstanceTest, PointerAttachmentsFollowWhatTheyPointTo) {
  ASSERT_TRUE(cache("glow", plainLxbEffect()));
  const LumivexHandle handle = gLumivex.startEffect("glow", 0, true);
  CVector position(1, 2, 3);
  CMatrix orientation;
  orientation.genMatrix(CEulerAngles(0, 0.5f, 0));
  ASSERT_TRUE(gLumivex.attachEffectPositionAndOrientation(handle, &position, &orientation));
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(instanceOf(handle)->m_position, position);
  EXPECT_EQ(instanceOf(handle)->m_orientation, orientation);
  // No setter is called: the pass reads the attached vector again through its pointer.
  position = CVector(4, 5, 6);
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(instanceOf(handle)->m_position, position);
  ASSERT_TRUE(gLumivex.detachEffect(handle));
  // Written after the detach, so the instance has to keep the (4, 5, 6) copied in the last
  // attached pass.
  position = CVector(7, 8, 9);
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(instanceOf(handle)->m_position, CVector(4, 5, 6)) << "detached where it last was";
}

// The figure's model instance, posed at rest; the effects attach to its tags and bones.
class LumivexModelAttachTest : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_disc.write("fx/placeholder.lxb", writeEffectFile(plainLxbEffect()));
    m_disc.write("fx/glow.lxb", writeEffectFile(plainLxbEffect()));
    gLumivex.init();
    DynamicString error;
    CStrList warnings;
    // A fatal failure in SetUp makes the test framework skip the test body, so no test goes on
    // without the cached effect.
    ASSERT_TRUE(gLumivex.cacheEffect("glow", error, warnings));
  }
  // Undoes SetUp in reverse: the effect manager stops before the base fixture takes down what it
  // set up.
  void TearDown() override {
    gLumivex.kill();
    CSkinnedModelFixture::TearDown();
  }
};

TEST_F(LumivexModelAttachTest, TagsAndBonesPlaceTheEffectOnTheModel) {
  CDeformableModelInstance model;
  model.setModelName("figure.bfm");
  DynamicString error;
  CStrList dependencies;
  ASSERT_TRUE(model.cache(error, dependencies, false)) << static_cast<const char*>(error);
  // Gives the bones their matrices before the pass places effects from them and before
  // getOneMatrix is read below.
  model.poseToHome(nullptr);
  const CVector modelPosition(10, 0, 0);
  CMatrix modelOrientation;
  modelOrientation.genMatrix(CEulerAngles(0, kPi / 2, 0));

  const LumivexHandle null = gLumivex.startEffect("glow", 0, true);
  ASSERT_TRUE(gLumivex.attachEffectToDeformableModelTag(null, &model, &modelPosition, &modelOrientation, "NULL"));
  const LumivexHandle bone = gLumivex.startEffect("glow", 0, true);
  ASSERT_TRUE(gLumivex.attachEffectToDeformableModelBone(bone, &model, &modelPosition, &modelOrientation, 2));
  // The attach call succeeds even for an unknown tag, so the failure shows only in the pass, where
  // the position set beforehand must survive.
  const LumivexHandle missing = gLumivex.startEffect("glow", 0, true);
  gLumivex.setEffectPosition(missing, CVector(3, 3, 3));
  ASSERT_TRUE(
      gLumivex.attachEffectToDeformableModelTag(missing, &model, &modelPosition, &modelOrientation, "no such tag"));
  gLumivex.process(0.1f, 0);

  const CEffectInstance* atOrigin = gLumivex.getEffectInstanceFromHandle(null);
  EXPECT_EQ(atOrigin->m_position, modelPosition) << "the null tag is the model's own placement";
  EXPECT_EQ(atOrigin->m_orientation, modelOrientation);
  EXPECT_EQ(gLumivex.getEffectInstanceFromHandle(missing)->m_position, CVector(3, 3, 3))
      << "an unknown tag leaves the effect where it was";

  // The bone's body position carried into the world by the model's placement.
  const CXForm* armToBody = model.getOneMatrix(2);
  ASSERT_NE(armToBody, nullptr);
  // Rotate first, then add the model's position. The quarter turn in heading takes body +Z to
  // world +X, so a bone at (0, 0, 1) in the body would land at (11, 0, 0).
  const CVector expected = modelPosition + modelOrientation.xformB2I(armToBody->extractTrans());
  const CEffectInstance* onBone = gLumivex.getEffectInstanceFromHandle(bone);
  EXPECT_NEAR(onBone->m_position.x, expected.x, 1e-4f);
  EXPECT_NEAR(onBone->m_position.y, expected.y, 1e-4f);
  EXPECT_NEAR(onBone->m_position.z, expected.z, 1e-4f);
  // The model is a local and is destroyed before TearDown stops gLumivex, so the instances
  // attached to it are cleared while it still exists.
  gLumivex.resetEffectInstances();
  model.setModelPtr(nullptr);
}

TEST_F(LumivexInstanceTest, ACameraShakeFiresOnceForAllInstancesOfItsEffect) {
  SLxbEffect effect = plainLxbEffect();
  effect.modules = {lxbModule(kLumivexModuleCameraShake, lxbCameraShakeFields(0.0f, 2.0f, 0.5f, 0.1f, 0.2f, 3.0f))};
  effect.root.children = {0};
  ASSERT_TRUE(cache("boom", effect));
  CGameView view;
  // The global list now points at a local, so the end of the test must empty it again. The checks
  // in between are all EXPECT, which do not return early, so that cleanup is reached.
  gGameViewList[0] = &view;
  gGameViewCount = 1;
  const LumivexHandle first = gLumivex.startEffect("boom", 0, true);
  gLumivex.startEffect("boom", 0, true);
  // A step of 0 leaves the age at 0, equal to the trigger time of 0.0, and being equal is not
  // enough to fire.
  gLumivex.process(0.0f, 0);
  EXPECT_EQ(view.m_oScriptShaker.m_fTimeLeft, 0.0f) << "the age must pass the trigger time";
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(view.m_oScriptShaker.m_fStrength, 0.5f);
  EXPECT_EQ(view.m_oScriptShaker.m_fDuration, 2.0f);
  EXPECT_EQ(view.m_oScriptShaker.m_fTimeLeft, 2.0f);
  EXPECT_EQ(view.m_oScriptShaker.m_fRampUp, 0.1f);
  EXPECT_EQ(view.m_oScriptShaker.m_fRampDown, 0.2f);
  EXPECT_EQ(view.m_oScriptShaker.m_fSpeed, 3.0f);
  // Once for both instances: a cleared shaker stays cleared.
  view.m_oScriptShaker.clear();
  // Both instances are again past the trigger time here, so a shake that was still armed would set
  // the time left back to 2.0.
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(view.m_oScriptShaker.m_fTimeLeft, 0.0f);
  // One record for the shake module plus one for the single frame of a plain effect. Another
  // module or frame in the effect would change this sum.
  EXPECT_EQ(instanceOf(first)->getInstanceMemoryUsed(),
            static_cast<int>(sizeof(CLumivexCameraShake::SCameraShakeInstance) + sizeof(SLxaFrameInstance)));
  gLumivex.startEffect("boom", 0, true);
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(view.m_oScriptShaker.m_fTimeLeft, 2.0f) << "a new instance arms the shake again";
  gGameViewList[0] = nullptr;
  gGameViewCount = 0;
}

// The sound engine started on the sound stand-in, whose record shows what the kit was asked.
class LumivexSoundTest : public CSoundTest {
 protected:
  void SetUp() override {
    CSoundTest::SetUp();
    startEngine();
    m_disc.write("fx/placeholder.lxb", writeEffectFile(plainLxbEffect()));
    gLumivex.init();
  }
  // The effects go first, while the sound engine still runs: an instance that ends can post its
  // release sound and unregister its game object.
  void TearDown() override {
    gLumivex.kill();
    CSoundTest::TearDown();
  }
  // The name is built from both sounds, so each pair gets an effect file of its own; an empty
  // start sound with "Shot" gives "sound__Shot". The cache check is an EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  LumivexHandle start(const std::string& startSound, const std::string& releaseSound, float duration) {
    SLxbEffect effect = plainLxbEffect(duration);
    effect.modules = {lxbModule(kLumivexModuleSound, lxbSoundModuleFields(startSound, releaseSound))};
    effect.root.children = {0};
    const std::string name = "sound_" + startSound + "_" + releaseSound;
    m_disc.write("fx/" + name + ".lxb", writeEffectFile(effect));
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(gLumivex.cacheEffect(name.c_str(), error, warnings));
    return gLumivex.startEffect(name.c_str(), 0, true);
  }
  // The record holds event ids rather than names, so the name is turned into its id and the lines
  // starting with that call and id are counted, over the whole test so far.
  static int posts(const char* event) {
    int count = 0;
    const std::string prefix = "SoundEngine::PostEvent " + std::to_string(AK::SoundEngine::GetIDFromString(event));
    for (const std::string& line : AkHostGetCallsStartingWith("SoundEngine::PostEvent"))
      count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
  }
};

TEST_F(LumivexSoundTest, TheStartSoundPlaysOnceAndTheReleaseSoundOnce) {
  const LumivexHandle handle = start("Loop", "Shot", 0.0f);
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::RegisterGameObj").size(), 1u);
  gLumivex.process(0.1f, 0);
  gLumivex.process(0.1f, 0);
  EXPECT_EQ(posts("Loop"), 1);
  EXPECT_EQ(posts("Shot"), 0);
  // Two passes have brought the age to 0.2, so the next step of 0.1 takes it past 0.25 and
  // releases the instance.
  gLumivex.setEffectDuration(handle, 0.25f);
  gLumivex.process(0.1f, 0);  // released in this pass
  EXPECT_EQ(posts("Shot"), 1);
  gLumivex.process(0.1f, 0);  // ends
  EXPECT_EQ(gLumivex.getEffectInstanceFromHandle(handle), nullptr);
  EXPECT_EQ(posts("Shot"), 1) << "not again when the instance ends";
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::UnregisterGameObj").size(), 1u);
}

TEST_F(LumivexSoundTest, AKilledInstanceSoundsItsReleaseAndNoStartSoundMeansSilence) {
  const LumivexHandle killed = start("Loop", "Shot", 0.0f);
  gLumivex.process(0.1f, 0);
  // The release sound is posted inside the kill itself; no further pass is run before the count is
  // checked.
  gLumivex.killEffect(killed);
  EXPECT_EQ(posts("Shot"), 1);
  const LumivexHandle silent = start("", "Shot", 0.0f);
  gLumivex.process(0.1f, 0);
  // The count runs on from the first instance, so staying at 1 means this kill added nothing.
  gLumivex.killEffect(silent);
  EXPECT_EQ(posts("Shot"), 1) << "without a start sound the module plays nothing";
}

}  // namespace
