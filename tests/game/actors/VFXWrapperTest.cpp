// The effect wrapper: a second start lets the first effect finish by itself, a new name
// cuts a running effect off and starts the new one, the attachments it makes at start, and
// a wrapper that goes away lets its effect finish where it is.
#include "game/actors/VFXWrapper.h"

#include "anim/DeformableModelInstance.h"
#include "effects/LumivexEffect.h"
#include "tests/effects/LumivexFixture.h"

#include <gtest/gtest.h>

namespace {

class VFXWrapperTest : public CLumivexFixture {
 protected:
  // A start needs its effect in the cache, so both names are cached before any test runs. Both
  // hold the same effect data; the tests tell running effects apart by handle.
  void SetUp() override {
    CLumivexFixture::SetUp();
    ASSERT_TRUE(cache("spark", plainLxbEffect())) << static_cast<const char*>(m_error);
    ASSERT_TRUE(cache("smoke", plainLxbEffect())) << static_cast<const char*>(m_error);
  }
  // A handle without an instance gives -1, so a comparison fails instead of reading through null.
  int stateOf(int handle) {
    CEffectInstance* instance = instanceOf(handle);
    return instance ? instance->m_state : -1;
  }

  CVector m_vecPos = CVector(1, 2, 3);
  CMatrix m_oOrient;
};

TEST_F(VFXWrapperTest, ASecondStartReleasesTheFirstEffect) {
  CVFXWrapper wrapper;
  wrapper.start();
  EXPECT_EQ(wrapper.getHandle(), 0) << "nothing without a name";
  wrapper.setEffectName("spark");
  wrapper.start();
  const int first = wrapper.getHandle();
  ASSERT_NE(first, 0);
  EXPECT_TRUE(wrapper.bIsActive());
  wrapper.start();
  const int second = wrapper.getHandle();
  ASSERT_NE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(stateOf(first), INSTANCE_RELEASED) << "the first finishes by itself";
  EXPECT_TRUE(gLumivex.isEffectActive(second));
  // A missing instance would pass this line too, with its -1; the check above that the effect is
  // active rules that out.
  EXPECT_NE(stateOf(second), INSTANCE_RELEASED);
  // After a kill the handle is still nonzero, so whether something runs has to be asked with
  // bIsActive, not read from the handle.
  wrapper.kill();
  EXPECT_FALSE(wrapper.bIsActive());
  EXPECT_EQ(wrapper.getHandle(), second) << "kill keeps the handle";
}

TEST_F(VFXWrapperTest, ANewNameCutsARunningEffectOff) {
  CVFXWrapper wrapper;
  // Kept in variables so that naming the effect again passes the very same pointer. The test says
  // nothing about an equal text at another address.
  static const char* const kSpark = "spark";
  static const char* const kSmoke = "smoke";
  wrapper.setEffectName(kSpark);
  EXPECT_EQ(wrapper.getHandle(), 0) << "naming alone starts nothing";
  wrapper.start();
  const int spark = wrapper.getHandle();
  wrapper.setEffectName(kSpark);
  EXPECT_EQ(wrapper.getHandle(), spark) << "the same name again does nothing";
  // No start follows: on a running wrapper the new name alone ends the old effect and starts the
  // next, under a new handle.
  wrapper.setEffectName(kSmoke);
  EXPECT_FALSE(gLumivex.isEffectActive(spark)) << "cut off at once";
  ASSERT_TRUE(wrapper.bIsActive());
  EXPECT_NE(wrapper.getHandle(), spark);
  wrapper.release();
  EXPECT_EQ(stateOf(wrapper.getHandle()), INSTANCE_RELEASED);
  wrapper.kill();
  const int killed = wrapper.getHandle();
  wrapper.setEffectName(kSpark);
  EXPECT_EQ(wrapper.getHandle(), killed) << "nothing runs: only the name changes";
  EXPECT_STREQ(wrapper.getName(), "spark");
  wrapper.start();
  EXPECT_TRUE(wrapper.bIsActive());
  {
    SCOPED_TRACE("without a name a held handle is not active");
    CVFXWrapper nameless;
    nameless.m_hEffect = wrapper.getHandle();
    EXPECT_FALSE(nameless.bIsActive());
    // The handle was borrowed from the other wrapper. A wrapper that goes away releases its
    // effect, so it is cleared before the block ends.
    nameless.m_hEffect = 0;
  }
}

TEST_F(VFXWrapperTest, StartAttachesAsSetUp) {
  CDeformableModelInstance model;
  // A model takes precedence over the placement, but both placement pointers must be given even
  // then: the last row has a usable bone and still attaches to nothing for want of an orientation.
  struct SCase {
    const char* what;
    bool bModel;
    int bone;
    const char* tag;
    bool bSkeletal;
    bool bBothPlacements;
    int kind;
  } const cases[] = {
      {"placement", false, -1, nullptr, false, true, ATTACH_POINTERS},
      {"bone", true, 2, nullptr, false, true, ATTACH_MODEL},
      {"tag", true, -1, "muzzle", false, true, ATTACH_MODEL},
      {"skeletal emitter", true, -1, nullptr, true, true, ATTACH_SKELETAL_EMITTER},
      {"model without bone, tag or emitter", true, -1, nullptr, false, true, ATTACH_NONE},
      {"model with half a placement", true, 2, nullptr, false, false, ATTACH_NONE},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CVFXWrapper wrapper;
    wrapper.setEffectName("spark");
    wrapper.setAttachToPosOrient(&m_vecPos, c.bBothPlacements ? &m_oOrient : nullptr);
    wrapper.m_poModel = c.bModel ? &model : nullptr;
    wrapper.m_nBone = c.bone;
    wrapper.m_szTag = c.tag;
    wrapper.m_bSkeletalEmitter = c.bSkeletal;
    wrapper.start();
    CEffectInstance* instance = instanceOf(wrapper.getHandle());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_attachKind, c.kind);
    if (c.kind == ATTACH_MODEL) {
      EXPECT_EQ(instance->m_attachFirst, &model);
      EXPECT_EQ(instance->m_attachBone, c.bone);
      // A missing tag reads back from the instance as an empty text, not as null.
      EXPECT_STREQ(instance->m_attachTag, c.tag ? c.tag : "");
    }
    wrapper.kill();
  }
  CVFXWrapper unplaced;
  unplaced.setEffectName("spark");
  unplaced.start();
  EXPECT_EQ(instanceOf(unplaced.getHandle())->m_attachKind, ATTACH_NONE);
}

TEST_F(VFXWrapperTest, AWrapperThatGoesLetsItsEffectFinishUnattached) {
  int handle = 0;
  {
    // Declared before the wrapper and therefore destroyed after it, so the position still exists
    // while the wrapper lets go.
    CVector pos(4, 5, 6);
    CVFXWrapper wrapper;
    wrapper.setEffectName("smoke");
    wrapper.setAttachToPosOrient(&pos, &m_oOrient);
    wrapper.start();
    handle = wrapper.getHandle();
    ASSERT_EQ(instanceOf(handle)->m_attachKind, ATTACH_POINTERS);
  }
  EXPECT_EQ(stateOf(handle), INSTANCE_RELEASED);
  EXPECT_EQ(instanceOf(handle)->m_attachKind, ATTACH_NONE) << "it no longer follows the owner";
  // The position is gone by now. A step of the effects would read it if the instance had kept the
  // pointer.
  gLumivex.process(0.1f, 0);
}

}  // namespace
