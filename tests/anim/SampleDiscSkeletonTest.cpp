// The sample disc's keeper, as the build makes it from its descriptions: the skeleton and
// its table load from the disc, its raw nodes cache the three animation files, and each
// animation poses through its library tree.
#include "anim/AnimationVarContext.h"
#include "anim/AnimationVarDef.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "effects/Lumivex.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkeletonFixture.h"
#include "tests/TestPaths.h"
#include "tests/platform/gx/GXTestSupport.h"

#include <memory>
#include <string>

namespace {

// The graphics back end is up: caching the keeper caches its attack's sparks, whose
// texture goes to the device.
class SampleDiscKeeper : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    if (!gScratchMemory) initScratchMemory();
    m_previousRoot = DVDHostGetRoot();
    DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
    initAnimationSystemClasses();
    m_keeper.reset(new CSkeleton);
    DynamicString error;
    CStrList messages;
    ASSERT_TRUE(m_keeper->load("keeper", error, messages)) << static_cast<const char*>(error);
    EXPECT_STREQ(error, "") << "the table is there too";
  }
  void TearDown() override {
    m_keeper.reset();
    gLumivex.resetEffectCache();
    DVDHostWaitIdle();
    DVDHostSetRoot(m_previousRoot.c_str());
    CGXBackEndTest::TearDown();
  }

  void pose(const char* animation, float frame) {
    SGetPoseInfo request;
    request.m_animation = m_keeper->findAnimationByName(animation);
    ASSERT_GT(request.m_animation, 0) << animation;
    request.m_frame = frame;
    request.m_pose = m_pose;
    request.m_varContext = &m_context;
    m_keeper->getPoseFrame(request);
  }
  int bone(const char* name) { return m_keeper->findBoneByName(name); }

  std::string m_previousRoot;
  std::unique_ptr<CSkeleton> m_keeper;
  CAnimationVarContext m_context;
  SPoseBone m_pose[5];
};

const float kDegree = 3.14159265f / 180.0f;

TEST_F(SampleDiscKeeper, TheKeepersBonesLibraryAndAnimationsLoad) {
  EXPECT_EQ(m_keeper->getBoneCount(), 5);
  EXPECT_EQ(m_keeper->getBone(bone("arm_l")).m_mirrorBone, bone("arm_r"));
  EXPECT_EQ(m_keeper->getBone(bone("spine")).m_lastDescendant, 4);
  EXPECT_EQ(m_keeper->getHeadBone(), bone("head"));
  EXPECT_EQ(m_keeper->getLibraryCount(), 4);
  EXPECT_EQ(m_keeper->findAnimationByName("rest"), 0);
  EXPECT_EQ(m_keeper->findRangeByName("strike"), 1);
  EXPECT_EQ(m_keeper->getTransitionCount(), 3);
  const CSkeletalAnimationHierarchyOutput* attack = m_keeper->getAnimation(m_keeper->findAnimationByName("attack"));
  EXPECT_EQ(attack->getNextAnimation(), m_keeper->findAnimationByName("idle"));
  EXPECT_EQ(attack->getFrameCount(), 21) << "the attack file's frames, through the library";
  ASSERT_EQ(attack->getEventCount(), 2);
  EXPECT_STREQ(attack->getSoundEvent(0).m_soundName, "keeper_swing");
  EXPECT_EQ(attack->getSoundEvent(0).m_boneIndex, bone("arm_r"));
  EXPECT_STREQ(attack->getEffectEvent(0).m_tagName, "blade");
}

TEST_F(SampleDiscKeeper, EachAnimationPosesThroughItsLibraryTree) {
  pose("idle", 15.0f);
  EXPECT_TRUE(sameVector(m_pose[bone("hips")].m_position, CVector(0, -0.05f, 0), 1e-5f));
  EXPECT_TRUE(sameRotation(m_pose[bone("spine")].m_orient, quatRotAxis(4 * kDegree, kUnitVectorX), 1e-4f));
  EXPECT_TRUE(sameRotation(m_pose[bone("arm_r")].m_orient, quatRotAxis(10 * kDegree, kUnitVectorZ), 1e-4f));
  pose("walk", 15.0f);
  EXPECT_TRUE(sameRotation(m_pose[bone("arm_l")].m_orient, quatRotAxis(-20 * kDegree, kUnitVectorX), 1e-4f));
  pose("attack", 8.0f);
  EXPECT_TRUE(sameRotation(m_pose[bone("arm_r")].m_orient, quatRotAxis(-90 * kDegree, kUnitVectorX), 1e-4f));
  // The stroll halfway between idle and walk: the arm half as far out as idle holds it
  // and half as far forward as walk swings it.
  m_context.set(m_keeper->getVariableDefByName("speed"), {0.5f});
  pose("stroll", 15.0f);
  const CQuat idleArm = quatRotAxis(-10 * kDegree, kUnitVectorZ), walkArm = quatRotAxis(-20 * kDegree, kUnitVectorX);
  EXPECT_TRUE(sameRotation(m_pose[bone("arm_l")].m_orient, slerp(idleArm, walkArm, 0.5f), 1e-4f));
  EXPECT_TRUE(sameVector(m_pose[bone("hips")].m_position, CVector(0, -0.025f, 0), 1e-5f));
}

TEST_F(SampleDiscKeeper, TheWalkCarriesTheKeeperForwardAndTheAttackHoldsItsBlade) {
  const int walk = m_keeper->findAnimationByName("walk");
  CVector move;
  CQuat turn;
  EXPECT_EQ(m_keeper->getAnimation(walk)->sumCanceledMovement(0, 30, &move, &turn, false, m_context, m_keeper.get()),
            3);
  EXPECT_TRUE(sameVector(move, CVector(0, 0, 3), 1e-5f));
  const int attack = m_keeper->findAnimationByName("attack");
  CXForm blade;
  ASSERT_TRUE(m_keeper->getAnimation(attack)->getTagToBodyMatrix(nullptr, "blade", &blade, 4, false, m_context,
                                                                 m_keeper.get()));
  EXPECT_TRUE(sameVector(blade.extractTrans(), CVector(0, -1.5f, 0), 1e-5f));
  DynamicString error;
  CStrList messages;
  EXPECT_TRUE(m_keeper->cache(error, messages));
  EXPECT_TRUE(static_cast<bool>(m_keeper->getAnimation(attack)->getSoundEvent(0).m_sound));
  // The blade's sparks are the disc's own effect, not the placeholder a missing one becomes.
  EXPECT_EQ(messages.getCount(), 0) << (messages.getCount() > 0 ? messages.get(0) : "");
}

}  // namespace
