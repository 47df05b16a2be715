// Look-at: the look cone, the neck's half turn and the head's rest held to their cones (on a
// figure without a neck the head takes the whole turn, its spine and arms staying as posed),
// the eyes' range measured from "eye_moves" and held to it, the controller's channels,
// fades and blinks with a seeded generator, and a second controller set up refused.
#include "anim/DeformableModelInstance.h"
#include "anim/LookatController.h"
#include "anim/SkeletalAnimation.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <cmath>
#include <vector>

namespace {

const float kLookDegree = 0.017453292f;

// root, spine, neck, head, two eyes and four lids; animations: rest, "eye_moves" (the eyes
// turn right at frame 1 and up at frame 2) and "blink".
SSkeletonFileDesc faceSkeletonFile() {
  SSkeletonFileDesc file = skeletonOfBones({"root", "spine", "neck", "head", "eyeL", "eyeR", "bone_L_eye_lolid",
                                            "bone_R_eye_lolid", "bone_L_eye_uplid", "bone_R_eye_uplid"},
                                           {-1, 0, 1, 2, 3, 3, 3, 3, 3, 3});
  file.headBone = 3;
  file.leftEyeBone = 4;
  file.rightEyeBone = 5;
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  file.animations.push_back(hierarchyNode("eye_moves", {rawNode("eye_moves", "eye_moves.ani")}, 0));
  file.animations.push_back(hierarchyNode("blink", {rawNode("blink", "eye_moves.ani")}, 0));
  return file;
}

SAnimationFileDesc eyeMovesFile() {
  SAnimationFileDesc file;
  file.frameCount = 3;
  for (const char* eye : {"eyeL", "eyeR"}) {
    SAnimTrackDesc track;
    track.bone = eye;
    track.keys.kind = KF_HPB;
    track.keys.keys = {valueKey(0, 0.0f, 0.0f, 0.0f), valueKey(1, 0.3f, 0.0f, 0.0f), valueKey(2, 0.0f, -0.2f, 0.0f)};
    file.tracks.push_back(track);
  }
  return file;
}

SDeformableModelDesc faceModelFile() {
  return boneOffsetsModel("face.skl", {{{0, 0, 0}},
                                       {{0, 1, 0}},
                                       {{0, 1, 0}},
                                       {{0, 0.5f, 0}},
                                       {{0.1f, 0.1f, 0.1f}},
                                       {{-0.1f, 0.1f, 0.1f}},
                                       {{0.1f, 0.0f, 0.1f}},
                                       {{-0.1f, 0.0f, 0.1f}},
                                       {{0.1f, 0.2f, 0.1f}},
                                       {{-0.1f, 0.2f, 0.1f}}});
}

// The heading of a body frame's forward (+Z) axis.
float forwardHeading(const CXForm& frame) {
  const CVector z = frame.getZAxis_L2P();
  return std::atan2(z.x, z.z);
}

class LookAt : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_disc.write("skeletal/face.skb", writeSkeletonFile(skeletonFile()));
    m_disc.write("skeletal/face.bfm", writeDeformableModel(modelFile()));
    m_disc.write("animations/eye_moves.ani", writeAnimationFile(eyeMovesFile()));
    m_instance.setModelName("face.bfm");
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_instance.cache(error, dependencies, false)) << static_cast<const char*>(error);
    m_controller.init(m_instance);
  }
  void TearDown() override {
    m_instance.setModelPtr(nullptr);
    CSkinnedModelFixture::TearDown();
  }
  virtual SSkeletonFileDesc skeletonFile() { return faceSkeletonFile(); }
  virtual SDeformableModelDesc modelFile() { return faceModelFile(); }
  // The pose looked at the target, as the controller's channel would aim it.
  std::vector<SPoseBone> poseLookedAt(const CVector& target) {
    m_controller.updateLookat(target);
    m_controller.applyToModelInstance();
    CAnimationVarContext& context = m_instance.getChannel(m_instance.m_headLookChannel).m_varContext;
    for (int i = 0; i < 3; ++i)  // the aim without its slow circling
      context.set(m_instance.m_headLookVars[i], SAnimationVarValue{(&target.x)[i]});
    return lookedPose(true);
  }
  // The instance's pose with the look of the channel's context applied.
  std::vector<SPoseBone> lookedPose(bool bHead) {
    std::vector<SPoseBone> pose(m_instance.getBoneCount());
    m_instance.getPose(pose.data());
    const int channel = bHead ? m_instance.m_headLookChannel : m_instance.m_eyeLookChannel;
    const CAnimationVarContext* context = &m_instance.getChannel(channel).m_varContext;
    if (bHead)
      m_instance.applyHeadLookAt(pose.data(), context);
    else
      m_instance.applyEyeLookAt(pose.data(), context);
    return pose;
  }
  CXForm bodyFrame(const std::vector<SPoseBone>& pose, int bone) {
    return CDeformableModelInstance::computeMatrixHelper(m_instance.getSkeletonPtr(), pose.data(), bone);
  }

  CDeformableModelInstance m_instance;
  CLookatController m_controller;
};

TEST(LookCone, ConstrainLookVector) {
  struct SCase {
    CVector in;
    CVector out;
  };
  const float r = std::tan(30.0f * kLookDegree);
  const SCase cases[] = {
      {CVector(0.0f, 0.0f, -5.0f), CVector(0.0f, 0.0f, 0.1f)},     // straight behind
      {CVector(0.1f, 0.2f, 2.0f), CVector(0.1f, 0.2f, 2.0f)},      // inside the cone
      {CVector(10.0f, 0.0f, 1.0f), CVector(r, 0.0f, 1.0f)},        // held to the cone
      {CVector(0.0f, -3.0f, 0.0f), CVector(0.0f, -0.1f * r, 0.1f)},  // sideways: 0.1 forward
  };
  for (const SCase& c : cases) {
    const CVector out = constrainLookVector(30.0f * kLookDegree, c.in, nullptr);
    EXPECT_NEAR(out.x, c.out.x, 1e-5f);
    EXPECT_NEAR(out.y, c.out.y, 1e-5f);
    EXPECT_NEAR(out.z, c.out.z, 1e-5f);
  }
}

TEST_F(LookAt, TheControllerSetsUpFourChannelsAndASecondIsRefused) {
  EXPECT_EQ(m_controller.m_flags, 3u);
  EXPECT_EQ(m_instance.getChannelCount(), 5);
  EXPECT_STREQ(m_instance.getChannel(m_instance.m_headLookChannel).m_name, "HeadLook");
  EXPECT_STREQ(m_instance.getChannel(m_instance.m_eyeLookChannel).m_name, "EyeLook");
  EXPECT_NE(m_instance.getSkeletonPtr()->getVariableDefByName("eyeLookAtPosZ"), nullptr);
  CLookatController second;
  second.init(m_instance);
  EXPECT_EQ(second.m_modelInstance, &m_instance) << "bound";
  EXPECT_EQ(second.m_flags, 0u) << "but nothing set up";
  EXPECT_EQ(m_instance.getChannelCount(), 5);
}

TEST_F(LookAt, TheNeckTurnsHalfWithinItsConeAndTheHeadTheRest) {
  struct SCase {
    CVector target;
    float neck;  // degrees of heading
    float head;
  };
  const SCase cases[] = {
      {CVector(100.0f, 2.5f, 0.0f), 15.0f, 45.0f},  // far to the side
      {CVector(0.0f, 2.5f, -50.0f), 0.0f, 0.0f},    // straight behind: ahead
      {CVector(1.0f, 2.5f, 100.0f), 0.286f, 0.573f},  // inside both cones
  };
  for (const SCase& c : cases) {
    const std::vector<SPoseBone> pose = poseLookedAt(c.target);
    EXPECT_NEAR(forwardHeading(bodyFrame(pose, 2)) / kLookDegree, c.neck, 0.05f);
    EXPECT_NEAR(forwardHeading(bodyFrame(pose, 3)) / kLookDegree, c.head, 0.05f);
  }
}

// A figure whose head stands on the spine, which carries both arms (and what they hold):
// root, spine, head, two arms.
class LookAtWithoutNeck : public LookAt {
 protected:
  SSkeletonFileDesc skeletonFile() override {
    SSkeletonFileDesc file = skeletonOfBones({"root", "spine", "head", "arm_l", "arm_r"}, {-1, 0, 1, 1, 1});
    file.headBone = 2;
    file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    return file;
  }
  SDeformableModelDesc modelFile() override {
    return boneOffsetsModel("face.skl", {{{0, 0, 0}}, {{0, 3, 0}}, {{0, 1.5f, 0}}, {{1, 1, 0}}, {{-1, 1, 0}}});
  }
};

TEST_F(LookAtWithoutNeck, TheHeadTakesTheWholeTurnAndTheSpineStays) {
  struct SCase {
    CVector target;
    float head;  // degrees of heading
  };
  const SCase cases[] = {
      {CVector(100.0f, 4.5f, 0.0f), 30.0f},     // far to the side: held to the head's cone
      {CVector(1.0f, 4.5f, 100.0f), 0.573f},    // inside the cone: straight at it
      {CVector(20.0f, 4.5f, 100.0f), 11.31f},
  };
  for (const SCase& c : cases) {
    const std::vector<SPoseBone> pose = poseLookedAt(c.target);
    for (int bone : {1, 3, 4}) EXPECT_NEAR(forwardHeading(bodyFrame(pose, bone)), 0.0f, 1e-5f) << "bone " << bone;
    EXPECT_NEAR(forwardHeading(bodyFrame(pose, 2)) / kLookDegree, c.head, 0.05f);
  }
}

TEST_F(LookAt, TheEyesAreHeldToTheRangeOfEyeMoves) {
  EXPECT_NEAR(m_instance.m_eyeHeadingMax, 0.3f, 1e-3f);
  EXPECT_EQ(m_instance.m_eyeHeadingMaxFrame, 1.0f);
  EXPECT_EQ(m_instance.m_eyeHeadingMin, 0.0f);
  EXPECT_NEAR(std::fabs(m_instance.m_eyePitchMin + m_instance.m_eyePitchMax), 0.2f, 1e-3f);
  CAnimationVarContext& context = m_instance.getChannel(m_instance.m_eyeLookChannel).m_varContext;
  const CVector target(100.0f, 2.6f, 10.0f);  // far to the right
  for (int i = 0; i < 3; ++i) context.set(m_instance.m_eyeLookVars[i], SAnimationVarValue{(&target.x)[i]});
  const std::vector<SPoseBone> pose = lookedPose(false);
  const CEulerAngles left = quat2euler_L2P(pose[4].m_orient);
  EXPECT_NEAR(left.heading, 0.3f, 1e-3f) << "held to the largest heading";
  const int lid = m_instance.getSkeletonPtr()->findBoneByName("bone_L_eye_uplid");
  EXPECT_TRUE(sameRotation(pose[lid].m_orient, m_instance.getOneBonePose(lid).m_orient, 1e-4f))
      << "the lids have no track in eye_moves: they keep their identity pose";
}

TEST_F(LookAt, BlinksDrawInOrderAndStretchTheirInterval) {
  gRandomNumber = 12345;
  uint32_t seed = 12345;
  auto draw = [&seed]() {
    seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return static_cast<float>(seed) * (1.0f / 2147483648.0f);
  };
  m_controller.blink(false);  // no "blink2": "blink" at half speed
  const float speed = 0.5f - 0.075f + 0.15f * draw();
  const float timer = 1.0f * (1.0f + 4.0f * draw());
  const float scale = limit(1.0f + 0.2f + 0.3f * draw(), 1.0f, 2.0f);
  int eyeAnimation = -1;
  for (int c = 0; c < m_instance.getChannelCount(); ++c)
    if (std::string(m_instance.getChannel(c).m_name) == "EyeAnimation") eyeAnimation = c;
  ASSERT_GE(eyeAnimation, 0);
  EXPECT_FLOAT_EQ(m_instance.getChannel(eyeAnimation).m_speed, speed);
  EXPECT_GE(speed, 0.425f);
  EXPECT_LE(speed, 0.575f);
  EXPECT_FLOAT_EQ(m_controller.m_blinkTimer, timer);
  EXPECT_FLOAT_EQ(m_controller.m_blinkIntervalScale, scale);
  for (int i = 0; i < 10; ++i) m_controller.blink(true);
  EXPECT_LE(m_controller.m_blinkIntervalScale, 2.0f);
  m_controller.process(1.0f);
  EXPECT_GE(m_controller.m_blinkIntervalScale, 1.0f);
  gRandomNumber = 0;
}

TEST_F(LookAt, LookingFadesInAndTheEyesTenTimesFaster) {
  m_controller.activateNewLookat(CVector(0.0f, 0.0f, 10.0f), 0.5f, 0.8f);
  const CBlendChannel& head = m_instance.getChannel(m_instance.m_headLookChannel);
  const CBlendChannel& eyes = m_instance.getChannel(m_instance.m_eyeLookChannel);
  EXPECT_EQ(head.m_animation, 1);
  EXPECT_FLOAT_EQ(head.m_tweenRate, 2.0f);
  EXPECT_EQ(head.m_weight, 0.8f);
  EXPECT_FLOAT_EQ(eyes.m_tweenRate, 20.0f);
  EXPECT_EQ(head.m_flags, static_cast<uint32_t>(kAnimFlagEaseTween));
  m_instance.advance(0.25f);
  EXPECT_NEAR(head.m_tweenBlend, 0.5f, 1e-5f);
  EXPECT_FALSE(eyes.m_tweenBlend > 0.0f) << "the eyes' fade is over";
  m_instance.poseToAnimation();
  m_instance.applyLookAt();
}

}  // namespace
