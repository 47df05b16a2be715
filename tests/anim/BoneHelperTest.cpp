// Bone helpers: a driver's angles and a helper's orientation sampled from "constraint"
// (its last frame left out), warnings that leave no tables, and the pose left as it was.
#include "anim/BoneHelper.h"
#include "anim/DeformableModelInstance.h"
#include "core/StrList.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <vector>

namespace {

// The spine turns by 0.1 a frame about Y while the arm follows at half.
SAnimationFileDesc constraintFile() {
  SAnimationFileDesc file;
  file.frameCount = 4;
  SAnimTrackDesc spine;
  spine.bone = "spine";
  spine.keys.kind = KF_ANGLE_Y;
  spine.keys.keys = {valueKey(0, 0.0f), valueKey(3, 0.3f)};
  // The arm starts as a copy of the spine's track, so it keeps the same kind of key; only the bone
  // and the values are replaced.
  SAnimTrackDesc arm = spine;
  arm.bone = "arm";
  // 0.15 over 3 steps is 0.05 a frame against the spine's 0.1, so frame 2 has the spine at 0.2 and
  // the arm at 0.1.
  arm.keys.keys = {valueKey(0, 0.0f), valueKey(3, 0.15f)};
  file.tracks = {spine, arm};
  return file;
}

class BoneHelpers : public CSkinnedModelFixture {
 protected:
  void bindFigure(bool bConstraint) {
    SSkeletonFileDesc skeleton = figureSkeletonFile();
    // Only the skeleton's node is optional. The animation file is written either way, but without
    // the node the instance has no animation called "constraint" to find.
    if (bConstraint) skeleton.animations.push_back(hierarchyNode("constraint", {rawNode("constraint", "constraint.ani")}, 0));
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(skeleton));
    m_disc.write("animations/constraint.ani", writeAnimationFile(constraintFile()));
    m_instance.setModelName("figure.bfm");
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_instance.cache(error, dependencies, false)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    m_instance.setModelPtr(nullptr);
    CSkinnedModelFixture::TearDown();
  }

  CDeformableModelInstance m_instance;
};

TEST_F(BoneHelpers, FramesButTheLastAreSampledAndThePoseIsKept) {
  bindFigure(true);
  // Sets a pose of the test's own before the copy is taken, so that the check at the end covers a
  // pose set by hand as well as what loading left.
  m_instance.setOneBonePose(1, SPoseBone());
  std::vector<SPoseBone> before(m_instance.getBoneCount());
  m_instance.getPose(before.data());
  CBoneHelper helper;
  DynamicString error;
  CStrList warnings;
  for (int round = 0; round < 2; ++round) {  // a second set-up replaces the first tables
    EXPECT_TRUE(helper.setup(m_instance, "SPINE", "arm", error, warnings));
    // The file has frames 0 to 3 and the last is not sampled, which leaves 0, 1 and 2 with driver
    // angles of 0, 0.1 and 0.2.
    ASSERT_EQ(helper.m_sampleCount, 3);
    EXPECT_EQ(warnings.getCount(), 0);
    for (int f = 0; f < 3; ++f) {
      EXPECT_NEAR(helper.m_driverAngles[f].heading, 0.1f * f, 1e-3f) << f;
      EXPECT_TRUE(sameRotation(helper.m_helperOrients[f], euler2quat_L2P(CEulerAngles(0.0f, 0.05f * f, 0.0f)), 1e-3f))
          << f;
    }
  }
  std::vector<SPoseBone> after(m_instance.getBoneCount());
  m_instance.getPose(after.data());
  for (size_t b = 0; b < before.size(); ++b) {
    // The tolerance is 0 because sampling must put back the very values it found, not ones worked
    // out again.
    EXPECT_TRUE(sameRotation(after[b].m_orient, before[b].m_orient, 0.0f)) << b;
    EXPECT_EQ(after[b].m_position, before[b].m_position) << b;
  }
}

TEST_F(BoneHelpers, WarningsLeaveNoTables) {
  bindFigure(false);
  struct SCase {
    const char* driver;
    const char* helper;
    const char* warning;
  };
  // The animation is missing in all three rows, yet each gives a single warning: set-up stops at
  // the first thing it cannot find, and looks for the bones before the animation.
  const SCase cases[] = {
      {"tail", "arm", "CBoneHelper::setup - Cannot find bone 'tail' in 'figure.bfm'"},
      {"spine", "wing", "CBoneHelper::setup - Cannot find bone 'wing' in 'figure.bfm'"},
      {"spine", "arm", "CBoneHelper::setup - Cannot find 'constraint' animation in 'figure.bfm'"},
  };
  for (const SCase& c : cases) {
    CBoneHelper helper;
    // A count that is not zero beforehand proves that set-up resets it, rather than leaving it as
    // it was.
    helper.m_sampleCount = 5;
    DynamicString error;
    CStrList warnings;
    // A missing bone or animation is a warning and not a failure, so set-up still returns true;
    // callers have to look at the sample count to know whether there are tables.
    EXPECT_TRUE(helper.setup(m_instance, c.driver, c.helper, error, warnings));
    ASSERT_EQ(warnings.getCount(), 1);
    EXPECT_STREQ(warnings.get(0), c.warning);
    EXPECT_EQ(helper.m_driverAngles, nullptr);
    EXPECT_EQ(helper.m_helperOrients, nullptr);
    EXPECT_EQ(helper.m_sampleCount, 0);
  }
}

}  // namespace
