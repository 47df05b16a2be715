// An instance's bone matrices, tags and frame-to-frame changes: one bone's matrix brings
// only its stale chain up to date, tags come from the channels' animations and fall back to
// the model's own, a tween's weight is shaped at its ends, and a bone's change of angle
// across a frame wraps at a half turn.
#include "anim/DeformableModelInstance.h"
#include "core/StrList.h"
#include "render/Mini3D.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <cmath>

namespace {

class BoneMatrices : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_instance.setModelName("figure.bfm");
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_instance.cache(error, dependencies, false)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    m_instance.setModelPtr(nullptr);
    CSkinnedModelFixture::TearDown();
  }
  CXForm tag(const char* name, float* weight, int channel = -1) {
    CXForm out;
    out.identity();
    EXPECT_TRUE(m_instance.getTagToBodyMatrix(name, &out, weight, channel)) << name;
    return out;
  }

  CDeformableModelInstance m_instance;
};

const float kBoneDeltaDegree = 3.14159265f / 180.0f;

TEST_F(BoneMatrices, OneMatrixRecomputesOnlyTheStalePartOfItsChain) {
  m_instance.poseToHome(nullptr);
  ASSERT_EQ(m_instance.getMatrixState(), -1);
  EXPECT_TRUE(sameVector(m_instance.getOneMatrix(2)->extractTrans(), CVector(0.3f, 1.7f, 0), 1e-6f));
  EXPECT_EQ(m_instance.getMatrixState(), 0) << "still partly stale";
  for (int bone : {0, 1, 2}) EXPECT_FALSE(m_instance.isBoneMatrixStale(bone)) << bone;
  EXPECT_TRUE(m_instance.isBoneMatrixStale(3)) << "off the chain";
  // With the leg's branch stale, the arm answers from the cache: a pose change that no
  // invalidation announced does not show.
  m_instance.getGoodBoundingBox();
  m_instance.setOneBonePose(3, m_instance.getOneBonePose(3));
  m_instance.getOneBonePose(2).m_position = CVector(9, 9, 9);
  EXPECT_TRUE(sameVector(m_instance.getOneMatrix(2)->extractTrans(), CVector(0.3f, 1.7f, 0), 1e-6f));
  EXPECT_TRUE(sameVector(m_instance.getOneMatrix(3)->extractTrans(), CVector(0, 0.5f, 0), 1e-6f));
  // The same chain worked out from a free pose, without the cache.
  SPoseBone pose[4];
  m_instance.getPose(pose);
  const CXForm free = CDeformableModelInstance::computeMatrixHelper(m_instance.getSkeletonPtr(), pose, 2);
  EXPECT_TRUE(sameVector(free.extractTrans(), CVector(9, 10.5f, 9), 1e-6f));
}

TEST_F(BoneMatrices, TweenWeightsAreShapedAndSnappedAtTheirEnds) {
  const struct {
    float t;
    int flags;
    float shaped;
  } cases[] = {{0.5f, 0x10, 0.5f}, {0.25f, 0x10, 0.14644662f}, {0.25f, 0, 0.25f},
               {0.0005f, 0, 0.0f}, {0.9995f, 0, 1.0f},          {0.02f, 0x10, 0.0f}};
  for (const auto& c : cases)
    EXPECT_NEAR(CDeformableModelInstance::tweenInterpFunctionOverride(c.t, c.flags), c.shaped, 1e-6f) << c.t;
}

TEST_F(BoneMatrices, TagsComeFromTheChannelsAndFallBackToTheModelsOwn) {
  float weight = -1.0f;
  // No channel plays: the model's tag on the arm.
  EXPECT_TRUE(sameVector(tag("grip", &weight).extractTrans(), CVector(0.3f, 1.3f, 0), 1e-6f));
  EXPECT_EQ(weight, 1.0f);
  CXForm out;
  EXPECT_FALSE(m_instance.getTagToBodyMatrix("foot", &out, &weight));
  EXPECT_EQ(weight, 0.0f);
  // The swing's file carries the tag a unit along the arm's x.
  CBlendChannel& full = m_instance.getChannel(0);
  full.m_animation = 1;
  EXPECT_TRUE(sameVector(tag("GRIP", &weight).extractTrans(), CVector(1.3f, 1.7f, 0), 1e-6f));
  EXPECT_EQ(weight, 1.0f);
  // Nearly through a tween from the swing: only the tween source answers.
  full.m_animation = 0;
  full.m_prevAnimation = 1;
  full.m_tweenBlend = 0.9995f;
  EXPECT_TRUE(sameVector(tag("grip", &weight).extractTrans(), CVector(1.3f, 1.7f, 0), 1e-6f));
  // Halfway: half the animated frame, completed by the model's own.
  full.m_tweenBlend = 0.5f;
  float channelWeight = 0.0f;
  ASSERT_TRUE(m_instance.getTagToBodyMatrixForChannel(0, "grip", &out, channelWeight));
  EXPECT_EQ(channelWeight, 0.5f);
  EXPECT_TRUE(sameVector(tag("grip", &weight).extractTrans(), CVector(0.8f, 1.5f, 0), 1e-6f));
  EXPECT_EQ(weight, 1.0f);
  // Two channels that both know the tag at full weight: the later one wins.
  full.m_animation = 1;
  full.m_tweenBlend = 0.0f;
  const int arm = m_instance.addChannel(10.0f, 2, "arm", CHANNEL_BLEND);
  ASSERT_EQ(arm, 1);
  m_instance.getChannel(arm).m_animation = 1;
  m_instance.getChannel(arm).m_mirror = true;
  EXPECT_TRUE(sameVector(tag("grip", &weight).extractTrans(), CVector(-0.7f, 1.7f, 0), 1e-6f));
  EXPECT_EQ(weight, 1.0f);
  EXPECT_TRUE(sameVector(tag("grip", &weight, 0).extractTrans(), CVector(1.3f, 1.7f, 0), 1e-6f)) << "one channel";
  EXPECT_TRUE(m_instance.getTagToBodyMatrixForAnimation("grip", &out, 1, 0.0f, false, nullptr));
  EXPECT_FALSE(m_instance.getTagToBodyMatrixForAnimation("grip", &out, 7, 0.0f, false, nullptr));
  CVector at;
  EXPECT_TRUE(m_instance.getTagToBodyPos("grip", &at, nullptr, 0));
  EXPECT_TRUE(sameVector(at, CVector(1.3f, 1.7f, 0), 1e-6f));
}

TEST_F(BoneMatrices, ABonesChangeAcrossAFrameWrapsAtAHalfTurn) {
  m_instance.setBoneOrientInParentBoneSpace(2, euler2quat_L2P(CEulerAngles(0, 179 * kBoneDeltaDegree, 0)));
  m_instance.getOneMatrix(2);
  ++gFrameNumber;
  m_instance.setBoneOrientInParentBoneSpace(2, euler2quat_L2P(CEulerAngles(0, -179 * kBoneDeltaDegree, 0)));
  m_instance.setBoneOrgInBodySpace(0, CVector(1, 1, 0));
  m_instance.getOneMatrix(2);  // the frame's first access keeps the last frame's matrices
  m_instance.setBoneOrgInBodySpace(0, CVector(2, 1, 0));
  m_instance.getOneMatrix(2);  // a second access in the same frame keeps them still
  CVector moved;
  CEulerAngles turned;
  m_instance.getBoneDelta(2, &moved, &turned);
  EXPECT_NEAR(turned.heading, 2 * kBoneDeltaDegree, 1e-4f);
  EXPECT_NEAR(turned.pitch, 0.0f, 1e-5f);
  EXPECT_TRUE(sameVector(moved, CVector(2, 0, 0), 1e-5f));
  ++gFrameNumber;
  m_instance.getOneMatrix(2);
  m_instance.getBoneDelta(2, &moved, &turned);
  EXPECT_TRUE(sameVector(moved, CVector(0, 0, 0), 1e-6f)) << "nothing moved since";
  EXPECT_NEAR(turned.heading, 0.0f, 1e-6f);
}

}  // namespace
