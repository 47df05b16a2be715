// The hero's moves on the sample disc end. His states play their moves with the move's own
// follow-up from his skeleton and wait for them to complete (a fall, a blow taken, a leap, a
// throw, the death that leads to the fade and the checkpoint): a move that loops never
// completes, and the state it ends would never end. Every animation of his skeleton must
// therefore hold its last frame or lead to another, but for the moves he loops by design,
// named below. (The other figures' code holds or loops each move it plays itself.)
#include "anim/AnimationSystemClasses.h"
#include "anim/SkeletalAnimation.h"
#include "anim/Skeleton.h"
#include "core/StrList.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const char* const kHeroSkeleton = "characters\\Harvik\\harvik.skl";
// The follow-up of a move that loops.
const int kLoops = -3;

// The moves he loops, each for as long as its state chooses.
const std::set<std::string> kLoopingMoves = {
    "rest",                    // the rest pose, never played
    "idle_combat_01",          // standing, walking and running, on the ground and on a rope
    "idle_aggressive_01", "idle_aggressive_02", "run_forward_stop", "walk_forward_01", "run_forward_01",
    "idle_tightrope", "walk_tightrope", "run_tightrope",
    "IdleBlock", "WalkingBlock", "RunBlock",  // the guard, held as long as the button is
    "block_idle_hit",                         // a shot taken on the guard: the guard's release or a step ends it
    "jump_air", "jump_air_up", "zipline_jump",  // in the air until he lands
    "slide_tightrope_forward", "RailSlide_Blend", "ZipLine_Blend",  // riding a rail or a line to its end
    "idle_shieldthrow_01",                                          // waiting for the shield to come back
    "dev_cannon_idle",                                              // manning the cannon
    "idle_blended_50cal", "shooting_blended_50cal",                 // manning the mounted gun
};

class SampleDiscHeroClips : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previousRoot = DVDHostGetRoot();
    DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
    initAnimationSystemClasses();
  }
  void TearDown() override {
    DVDHostWaitIdle();
    DVDHostSetRoot(m_previousRoot.c_str());
  }
  std::string m_previousRoot;
};

TEST_F(SampleDiscHeroClips, EveryMoveHisStatesWaitOnEnds) {
  CSkeleton skeleton;
  DynamicString error;
  CStrList messages;
  ASSERT_TRUE(skeleton.load(kHeroSkeleton, error, messages)) << static_cast<const char*>(error);
  std::set<std::string> seen;
  for (int i = 0; i < skeleton.getAnimationCount(); ++i) {
    const CSkeletalAnimation* animation = skeleton.getAnimation(i);
    ASSERT_NE(animation, nullptr) << i;
    const std::string name = animation->getName();
    seen.insert(name);
    const bool bLoops = animation->getNextAnimation() == kLoops;
    EXPECT_EQ(bLoops, kLoopingMoves.count(name) == 1)
        << name << (bLoops ? " loops: a state waiting on it to complete never ends (next=-2 holds its end)"
                           : " is named as a move he loops, but it ends");
  }
  // (The death, which the fade and the checkpoint follow, and the death by a shock.)
  EXPECT_EQ(seen.count("death_01"), 1u);
  EXPECT_EQ(seen.count("death_electric_01"), 1u);
  for (const std::string& name : kLoopingMoves) EXPECT_EQ(seen.count(name), 1u) << name << " is not his";
}

}  // namespace
