// Playback on the blend channels: advancing through loops, holds, follow-ons and events
// with their root motion, tweens and their easing, the tween pose pool, channel order and
// ranges; the poser's hooks in order; channel poses by type; variable contexts.
#include "anim/BlendChannel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/DeformableModelPoser.h"
#include "anim/SkeletalAnimation.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/StrList.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Loads a small test skeleton through a model instance and checks the frames, root motion, hook
// calls and bone poses that come out. The tests on the fixture share one instance and one
// recording poser: play() puts channel 0 at a known frame, advance() moves time on, and
// poseToAnimation() turns the channels into bones. The enumerators are indexes into the skeleton's
// animation list, so their order must match the order in which playbackSkeletonFile() appends.
// Playback runs at 30 frames a second, so 0.1 seconds at speed 1 is 3 frames.
enum EPlaybackAnimation {
  kPlayRest = 0,
  kPlayLoop = 1,     // 31 frames, loops, events at 5 and 6, range "strike" 10..20
  kPlayHold = 2,     // 31 frames, holds at the end
  kPlayChain = 3,    // 31 frames, then kPlayLoop
  kPlayStanding = 4, // 31 frames, the arm raised; loops
  kPlayEased = 5,    // eased tweens into it
  kPlayHeld = 6,     // the hold flag: playback never moves it
};

// The follow-on code is an animation index, or a negative code: -2 holds at the end and -3 loops.
// The node name and the file name are separate, so several nodes can play the same walk file with
// different follow-ons and flags.
SAnimNodeDesc playbackNode(const std::string& name, const std::string& file, int next, uint32_t flags = 0) {
  SAnimNodeDesc node = hierarchyNode(name, {rawNode(name, file)}, 0);
  node.nextAnimation = next;
  node.flags = flags;
  return node;
}

// The figure with animations whose root moves one unit along x per frame.
SSkeletonFileDesc playbackSkeletonFile() {
  SSkeletonFileDesc file = figureSkeletonFile();
  // The id 3 given to "strike" here is what the nodes' own ranges carry as their first value; a
  // lookup by name and a lookup by id must end at the same range.
  file.ranges = {{"strike", 3}};
  file.variables = {{"speed", 0.5f, 0.0f, 1.0f}, {"lean", 0.0f, -1.0f, 1.0f}};
  // Only the figure's animation 0 is kept, as the rest. The pushes below then land on indexes 1 to
  // 6 and match the enumerators, so a new node belongs at the end of both lists.
  file.animations.resize(1);
  SAnimNodeDesc loop = playbackNode("loop", "walk.ani", -3);
  loop.sounds = {{"step", 1.0f, -1, "", 0}};
  loop.events = {{5, 1, 0, {}}, {6, 1, 0, {}}};
  loop.ranges = {{3, 10.0f, 20.0f, {}}};
  file.animations.push_back(loop);
  file.animations.push_back(playbackNode("hold", "walk.ani", -2));
  file.animations.push_back(playbackNode("chain", "walk.ani", kPlayLoop));
  SAnimNodeDesc standing = playbackNode("standing", "raise.ani", -3);
  standing.ranges = {{3, 0.0f, 30.0f, {}}};
  file.animations.push_back(standing);
  file.animations.push_back(playbackNode("eased", "walk.ani", -3, kAnimFlagEaseTween));
  file.animations.push_back(playbackNode("held", "walk.ani", -3, kAnimFlagHold));
  return file;
}

// 31 frames are numbered 0 to 30, which makes 30 steps. The root goes from 0 to 30 over them, so
// the distance moved equals the frames played, also across a wrap.
SAnimationFileDesc walkAnimationFile() {
  SAnimationFileDesc file;
  file.frameCount = 31;
  file.rootTranslation.keys = {valueKey(0, 0.0f), valueKey(30, 30.0f)};
  return file;
}

// The arm's bone held 2 units up from the spine.
SAnimationFileDesc raiseAnimationFile() {
  SAnimationFileDesc file;
  file.frameCount = 31;
  SAnimTrackDesc arm;
  arm.bone = "arm";
  arm.keys.kind = 0;
  // The only key is at frame 0, so the arm is equally high at whatever frame a test enters, and
  // the expected heights depend on weights alone.
  arm.keys.keys = {valueKey(0, 0.0f, 2.0f, 0.0f)};
  file.tracks.push_back(arm);
  return file;
}

// Records the hooks in the order they come.
class CRecordingPoser : public IDeformableModelPoser {
 public:
  void animationEventHandler(const SAnimationEvent* event) override {
    m_calls.push_back("event " + std::to_string(event->m_frame));
  }
  // The call is recorded before the request is rewritten, so the log shows the animation that was
  // asked for and the channel shows the one that was put in its place.
  void onAnimationChanging(CAnimInfo& request) override {
    m_calls.push_back("changing " + std::to_string(request.m_animation));
    if (request.m_animation == kPlayHold && m_bRedirectHold) request.m_animation = kPlayLoop;
  }
  void onAnimationChanged(int channel) override { m_calls.push_back("changed " + std::to_string(channel)); }

  std::vector<std::string> m_calls;
  bool m_bRedirectHold = false;
};

class AnimationPlayback : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    // The three files have to be on the disc before cache() below, which loads the model and the
    // skeleton and animations it refers to.
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(playbackSkeletonFile()));
    m_disc.write("animations/walk.ani", writeAnimationFile(walkAnimationFile()));
    m_disc.write("animations/raise.ani", writeAnimationFile(raiseAnimationFile()));
    m_instance.setModelName("figure.bfm");
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_instance.cache(error, dependencies, false)) << static_cast<const char*>(error);
    m_instance.setPoser(&m_poser);
  }
  void TearDown() override {
    // The instance lets go of its model while the fixture's set-up is still in place; the base
    // TearDown comes last.
    m_instance.setModelPtr(nullptr);
    CSkinnedModelFixture::TearDown();
  }
  CBlendChannel& channel(int c = 0) { return m_instance.getChannel(c); }
  // Starts the animation on channel 0 at the frame without a tween.
  void play(int animation, float frame) {
    // A tween time of 0 switches at once, so no earlier animation adds to the motion or the pose.
    // The log is cleared afterwards because the start itself calls the changing and changed hooks,
    // which the tests would otherwise find in front of their own.
    m_instance.setAnimation(animation, frame, 0.0f, -1);
    m_poser.m_calls.clear();
  }
  float movedX() const { return m_instance.m_canceledMovement.x; }

  CDeformableModelInstance m_instance;
  CRecordingPoser m_poser;
};

TEST_F(AnimationPlayback, AdvanceScenarios) {
  struct SCase {
    const char* name;
    int animation;
    float start;
    float seconds;
    float speed;
    float frame;     // after the advance
    float movement;  // root motion along x
    int animationAfter;
    std::vector<std::string> calls;
  };
  // Expected frames follow from start + seconds * 30 * speed, wrapped at 30. For the first row
  // 29.5 + 3 = 32.5, which becomes 2.5, and the motion is 0.5 up to the end plus 2.5 after it. For
  // the last row 28 + 9 = 37 becomes 7, so frames 5 and 6 are crossed after the wrap. A hold cuts
  // the motion short as well: from 29 only 1 unit is left.
  const std::vector<SCase> cases = {
      {"a loop wraps and sums both pieces", kPlayLoop, 29.5f, 0.1f, 1.0f, 2.5f, 3.0f, kPlayLoop, {}},
      {"events fire once each, in order", kPlayLoop, 4.0f, 0.1f, 1.0f, 7.0f, 3.0f, kPlayLoop, {"event 5", "event 6"}},
      {"a hold stays at its end", kPlayHold, 29.0f, 0.5f, 1.0f, 30.0f, 1.0f, kPlayHold, {}},
      {"a follow-on index starts its animation", kPlayChain, 29.0f, 0.1f, 1.0f, 2.0f, 3.0f, kPlayLoop,
       {"changing 1", "changed 0"}},
      {"speed 0 stands still", kPlayLoop, 4.0f, 0.1f, 0.0f, 4.0f, 0.0f, kPlayLoop, {}},
      {"negative time stands still", kPlayLoop, 4.0f, -0.1f, 1.0f, 4.0f, 0.0f, kPlayLoop, {}},
      {"double speed", kPlayLoop, 10.0f, 0.1f, 2.0f, 16.0f, 6.0f, kPlayLoop, {}},
      {"the hold flag never moves", kPlayHeld, 10.0f, 0.1f, 1.0f, 10.0f, 0.0f, kPlayHeld, {}},
      {"a wrap past events fires them again", kPlayLoop, 28.0f, 0.3f, 1.0f, 7.0f, 9.0f, kPlayLoop, {"event 5", "event 6"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.animation, c.start);
    // Set after play() and in every case, so that the speed 0 or 2 of one row cannot carry over
    // into the next.
    channel().m_speed = c.speed;
    // Starts the sum at zero, so that movedX() reads the motion of this one advance.
    m_instance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
    m_instance.advance(c.seconds);
    EXPECT_NEAR(channel().m_frame, c.frame, 1e-3f);
    EXPECT_NEAR(movedX(), c.movement, 1e-3f);
    EXPECT_EQ(channel().m_animation, c.animationAfter);
    EXPECT_EQ(m_poser.m_calls, c.calls);
  }
}

TEST_F(AnimationPlayback, AHoldAddsNoMotionOnceAtItsEnd) {
  // One second is 30 frames, far more than the single frame left. The first advance must land on
  // exactly 30, hence the exact comparison, and the second must find nothing more to play.
  play(kPlayHold, 29.0f);
  m_instance.advance(1.0f);
  EXPECT_EQ(channel().m_frame, 30.0f);
  m_instance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
  m_instance.advance(1.0f);
  EXPECT_EQ(channel().m_frame, 30.0f);
  EXPECT_EQ(m_instance.m_canceledMovement, CVector(0.0f, 0.0f, 0.0f));
}

TEST_F(AnimationPlayback, FollowOnCodesOfTheRequest) {
  struct SCase {
    int next;
    int animationAfter;
    float frameAfter;
  };
  // -1 takes the node's own (the loop), -2 holds, -3 loops, an index follows on.
  const SCase cases[] = {{-1, kPlayLoop, 1.0f}, {-2, kPlayLoop, 30.0f}, {-3, kPlayLoop, 1.0f}, {kPlayHold, kPlayHold, 1.0f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.next);
    CAnimInfo request;
    request.m_animation = kPlayLoop;
    request.m_entryFrame = 29.0f;
    request.m_tweenTime = 0.0f;
    request.m_nextAnimation = c.next;
    m_instance.setAnimation(request);
    // Two frames from 29: one reaches the end at 30 and the other shows what the follow-on code
    // does. Looping or following on gives frame 1, holding gives 30. The -2 row shows that the
    // request's code goes before the node's own loop.
    m_instance.advance(2.0f / 30.0f);
    EXPECT_EQ(channel().m_animation, c.animationAfter);
    EXPECT_NEAR(channel().m_frame, c.frameAfter, 1e-3f);
  }
}

TEST_F(AnimationPlayback, ARequestTakesTheNodesTweenEntryAndFollowOn) {
  play(kPlayLoop, 3.0f);
  // The tween time -1 asks for the node's own, as the follow-on does. The rate of 5 checked below
  // is one over a tween of 0.2 seconds, and the blend counts down from 1, the full weight of the
  // animation being left.
  m_instance.setAnimation(kPlayHold, 50.0f, -1.0f, -1);
  EXPECT_EQ(channel().m_frame, 0.0f) << "an entry past the last frame starts at 0";
  EXPECT_EQ(channel().m_nextAnimation, -2);
  EXPECT_FLOAT_EQ(channel().m_tweenRate, 5.0f);
  EXPECT_EQ(channel().m_tweenBlend, 1.0f);
  EXPECT_EQ(channel().m_prevAnimation, kPlayLoop);
  EXPECT_EQ(channel().m_prevFrame, 3.0f);
  m_instance.advance(0.1f);
  EXPECT_NEAR(channel().m_tweenBlend, 0.5f, 1e-4f);
  EXPECT_NEAR(channel().m_prevFrame, 6.0f, 1e-3f) << "the tween source plays on";
  // The blend stands at 0.5 and falls by 5 a second, so 0.1 seconds would just use it up. The
  // little extra makes sure rounding leaves no remainder and the tween really ends.
  m_instance.advance(0.1001f);
  EXPECT_EQ(channel().m_tweenBlend, 0.0f);
  EXPECT_EQ(channel().m_prevAnimation, -1) << "the tween ended";
  m_instance.setAnimation(kPlayLoop, 12.0f, 0.0f, -1);
  EXPECT_EQ(channel().m_nextEvent, 2) << "events before the entry frame are passed";
}

TEST_F(AnimationPlayback, TweenWeightsAreEasedAndSnapped) {
  struct SCase {
    float blend;
    uint32_t flags;
    float weight;
  };
  // The eased weight is the squared sine of the blend times a quarter turn: 0.5 stays 0.5, while
  // 0.02 gives about 0.00099 and is snapped to 0. Weights this close to either end become exactly
  // 0 or 1, with or without the ease flag.
  const SCase cases[] = {
      {0.5f, kAnimFlagEaseTween, 0.5f},  {0.02f, kAnimFlagEaseTween, 0.0f}, {0.0005f, 0, 0.0f},
      {0.9995f, 0, 1.0f},                {0.25f, 0, 0.25f},                {0.9999f, kAnimFlagEaseTween, 1.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.blend);
    const int32_t flags = static_cast<int32_t>(c.flags);
    EXPECT_NEAR(CDeformableModelInstance::tweenInterpFunctionOverride(c.blend, flags), c.weight, 1e-5f);
  }
  // The root motion of a tween's two animations shares the step by the eased weight.
  play(kPlayLoop, 0.0f);
  m_instance.setAnimation(kPlayEased, 0.0f, 0.2f, -1);
  m_instance.m_canceledMovement = CVector(0.0f, 0.0f, 0.0f);
  m_instance.advance(0.1f);
  const float eased = std::pow(std::sin(0.5f * 1.5707964f), 2.0f);
  // Both animations walk 3 units in this step, so their shares add up to 3 whatever the weight; a
  // share left out or counted twice would show.
  EXPECT_NEAR(movedX(), 3.0f * eased + 3.0f * (1.0f - eased), 1e-3f);
  EXPECT_NEAR(channel().m_tweenBlend, 0.5f, 1e-4f);
}

TEST_F(AnimationPlayback, ATweenWithThePosePoolExhaustedFallsBackOnTheLiveSource) {
  // Filling the pool by hand leaves no node for a frozen pose. The nodes are remembered because
  // they must go back before the second half, which expects to find exactly one in use.
  std::vector<SHeapNode<SBones>*> taken;
  while (!gTweenPoseHeap->isFull()) taken.push_back(gTweenPoseHeap->_add());
  play(kPlayLoop, 0.0f);
  m_instance.setAnimation(kPlayStanding, 0.0f, 0.2f, -1);
  m_instance.setAnimation(kPlayHold, 0.0f, 0.2f, -1);  // a tween of a tween would freeze a pose
  // Without a pose to freeze, the channel tweens from the animation that was coming in,
  // kPlayStanding, and the older kPlayLoop drops out.
  EXPECT_EQ(channel().m_tweenPose, nullptr);
  EXPECT_EQ(channel().m_prevAnimation, kPlayStanding);
  for (SHeapNode<SBones>* node : taken) gTweenPoseHeap->_remove(node);
  // With room, the running tween is frozen and given back when the tween ends.
  m_instance.setAnimation(kPlayLoop, 0.0f, 0.2f, -1);
  ASSERT_NE(channel().m_tweenPose, nullptr);
  EXPECT_EQ(gTweenPoseHeap->getCount(), 1);
  m_instance.advance(0.5f);
  EXPECT_EQ(channel().m_tweenPose, nullptr);
  EXPECT_EQ(gTweenPoseHeap->getCount(), 0);
}

TEST_F(AnimationPlayback, TheHooksComeInOrderAndMayChangeTheRequest) {
  m_poser.m_bRedirectHold = true;
  m_instance.setAnimation(kPlayHold, 0.0f, 0.0f, -1);
  EXPECT_EQ(channel().m_animation, kPlayLoop) << "onAnimationChanging changed the request";
  // 6.5 frames from 0 passes both events of the loop, though the hold that was asked for has none.
  // The changing hook comes once, with the original index 2; the redirect does not call it again.
  m_instance.advance(6.5f / 30.0f);
  const std::vector<std::string> expected = {"changing 2", "changed 0", "event 5", "event 6"};
  EXPECT_EQ(m_poser.m_calls, expected);
}

TEST_F(AnimationPlayback, ChannelsAreOrderedByPriorityAndClearedFromTheSecond) {
  EXPECT_EQ(m_instance.addChannel(70.0f, -1, "a", CHANNEL_BLEND), 1);
  EXPECT_EQ(m_instance.addChannel(71.0f, -1, "b", CHANNEL_BLEND), 2);
  EXPECT_EQ(m_instance.addChannel(70.0f, -1, "c", CHANNEL_BLEND), 3);
  // Equal priorities keep the order in which they were added, so channel 3 at 70 comes after
  // channel 1 and before channel 2 at 71. The channel numbers themselves do not move.
  const int order[] = {0, 1, 3, 2};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_instance.getChannelOrder(i), order[i]);
  EXPECT_EQ(m_instance.addChannel(72.0f, -1, "HeadLook", CHANNEL_HEAD_LOOK), 4);
  EXPECT_EQ(m_instance.addChannel(73.0f, -1, "headlook", CHANNEL_HEAD_LOOK), -1);
  play(kPlayLoop, 2.0f);
  m_instance.setAnimation(kPlayStanding, 2.0f, 0.2f, 3);
  // Passing false spares channel 0. A cleared channel stops playing but keeps its number and name,
  // so indexes held by callers stay good.
  m_instance.clearChannels(false);
  EXPECT_EQ(channel(0).m_animation, kPlayLoop);
  EXPECT_FALSE(channel(3).isActive());
  EXPECT_STREQ(channel(3).m_name, "c");
  m_instance.clearChannels(true);
  EXPECT_FALSE(channel(0).isActive());
}

TEST_F(AnimationPlayback, RangesAreFoundOnTheLastChannelFirst) {
  const int second = m_instance.addChannel(10.0f, -1, "upper", CHANNEL_BLEND);
  play(kPlayLoop, 15.0f);
  // Both channels are now inside a range with id 3: channel 0 at 15 within 10 to 20, the second at
  // 25 within 0 to 30. Only the address of the range returned tells which channel answered.
  m_instance.setAnimation(kPlayStanding, 25.0f, 0.0f, second);
  const SAnimationRange* onChannel0 = m_instance.getSkeletonPtr()->getAnimation(kPlayLoop)->getRangeCount() > 0
                                          ? &m_instance.getSkeletonPtr()->getAnimation(kPlayLoop)->getRange(0)
                                          : nullptr;
  ASSERT_NE(onChannel0, nullptr);
  EXPECT_EQ(m_instance.isInRange(3, 0), onChannel0);
  EXPECT_EQ(m_instance.isInRange("STRIKE", -1), &m_instance.getSkeletonPtr()->getAnimation(kPlayStanding)->getRange(0));
  EXPECT_EQ(m_instance.isInRange("nothing", -1), nullptr);
  EXPECT_EQ(m_instance.isInRange(kPlayLoop, 9.5f, 3), nullptr);
  // The end frame 20 still belongs to the range.
  EXPECT_EQ(m_instance.isInRange(kPlayLoop, 20.0f, 3), onChannel0);
  EXPECT_STREQ(m_instance.getCurrentAnimationName(second), "standing");
}

TEST_F(AnimationPlayback, ChannelPosesByTypeAndWeight) {
  const int arm = m_instance.getSkeletonPtr()->findBoneByName("arm");
  const float home = m_instance.getOneBonePose(arm).m_position.y;
  // A blend channel at weight 1.5 is applied as a copy.
  CAnimInfo request;
  request.m_animation = kPlayStanding;
  request.m_tweenTime = 0.0f;
  request.m_weight = 1.5f;
  m_instance.setAnimation(request);
  m_instance.poseToAnimation();
  const float raised = m_instance.getOneBonePose(arm).m_position.y;
  // The arm rises by 2 and not by 3: a blend channel's weight counts for no more than 1. The
  // additive channel below does use its 1.5 in full, 2 * 1.5 = 3.
  EXPECT_NEAR(raised - home, 2.0f, 1e-4f);
  // Half-way through a tween from the rest, half the way up.
  m_instance.setAnimation(kPlayRest, 0.0f, 0.0f, -1);
  m_instance.setAnimation(kPlayStanding, 0.0f, 0.2f, -1);
  m_instance.advance(0.1f);
  m_instance.poseToAnimation();
  EXPECT_NEAR(m_instance.getOneBonePose(arm).m_position.y - home, 1.0f, 1e-3f);
  // An additive channel adds its difference against the rest at 1.5, unclamped.
  m_instance.clearChannels(true);
  const int additive = m_instance.addChannel(5.0f, -1, "add", CHANNEL_ADDITIVE);
  CAnimInfo add;
  add.m_animation = kPlayStanding;
  add.m_tweenTime = 0.0f;
  add.m_weight = 1.5f;
  add.m_channel = additive;
  // The additive channel needs a reference animation to take the difference from; against the
  // rest, the difference is the whole 2 units.
  add.m_diffRefAnimation = kPlayRest;
  m_instance.setAnimation(add);
  m_instance.poseToAnimation();
  EXPECT_NEAR(m_instance.getOneBonePose(arm).m_position.y - home, 3.0f, 1e-3f);
}

TEST_F(AnimationPlayback, AnExternalPoseChannelAppliesTheGivenPose) {
  const int external = m_instance.addChannel(9.0f, -1, "external", CHANNEL_EXTERNAL_POSE);
  EXPECT_EQ(m_instance.addChannel(9.0f, -1, "again", CHANNEL_EXTERNAL_POSE), -1);
  channel(external).m_animation = 1;
  m_instance.poseToAnimation();  // no pose given: nothing applied
  std::vector<SPoseBone> given(m_instance.getBoneCount());
  m_instance.getPose(given.data());
  given[1].m_position = CVector(4.0f, 5.0f, 6.0f);
  m_instance.m_externalPose = given.data();
  m_instance.poseToAnimation();
  EXPECT_EQ(m_instance.getOneBonePose(1).m_position, CVector(4.0f, 5.0f, 6.0f));
  // The instance holds only a pointer to the local vector, so it is cleared before the vector goes
  // away.
  m_instance.m_externalPose = nullptr;
}

TEST_F(AnimationPlayback, BadRequestsAreFatal) {
  // The skeleton has animations 0 to 6 and the instance only channel 0, so both numbers are out of
  // range. Each statement dies in a child process, which leaves the fixture's instance as it was.
  EXPECT_DEATH(m_instance.setAnimation(40, 0.0f, 0.0f, -1), "bogus animation 40");
  EXPECT_DEATH(m_instance.setAnimation(kPlayLoop, 0.0f, 0.0f, 5), "bogus channel 5");
}

TEST(AnimationVariables, ContextsChainClampAndRefuseA33rd) {
  SAnimationVarDef defs[34];
  for (int i = 0; i < 34; ++i) {
    std::snprintf(defs[i].m_name, sizeof defs[i].m_name, "var%d", i);
    defs[i].m_default.m_value = 0.25f;
    defs[i].m_minimum = 0.0f;
    defs[i].m_maximum = 1.0f;
  }
  CAnimationVarContext instance;
  // The channel's context points at its parent and asks it for values it does not hold itself, so
  // the parent is declared first and outlives it.
  CAnimationVarContext channel(&instance);
  EXPECT_EQ(channel.getValue(&defs[0])->m_value, 0.25f) << "the default";
  EXPECT_TRUE(instance.set(&defs[0], SAnimationVarValue{2.5f}));
  EXPECT_EQ(channel.getValue(&defs[0])->m_value, 1.0f) << "the parent's, clamped";
  EXPECT_EQ(channel.getNormalizedValue(&defs[0]), 1.0f);
  EXPECT_EQ(channel.getValueByName("VAR0"), nullptr) << "parents are not searched by name";
  EXPECT_EQ(instance.getValueByName("VAR0")->m_value, 1.0f);
  // The channel's own value, -3 clamped to 0, now hides the parent's 1. It also takes the first of
  // the 32 places; the loop below fills the other 31.
  EXPECT_TRUE(channel.set(&defs[0], SAnimationVarValue{-3.0f}));
  EXPECT_EQ(channel.getValue(&defs[0])->m_value, 0.0f);
  for (int i = 1; i < 32; ++i) EXPECT_TRUE(channel.set(&defs[i], SAnimationVarValue{0.5f}));
  EXPECT_FALSE(channel.set(&defs[32], SAnimationVarValue{0.5f})) << "a 33rd is refused";
  EXPECT_EQ(channel.getCount(), 32);
  // A refused set leaves nothing behind: neither context holds this variable, so the definition's
  // default answers.
  EXPECT_EQ(channel.getValue(&defs[32])->m_value, 0.25f);
  EXPECT_TRUE(channel.set(&defs[31], SAnimationVarValue{0.75f})) << "a known one still changes";
  // With minimum and maximum equal, normalizing would divide by zero; the answer must be 0.
  defs[33].m_maximum = defs[33].m_minimum;
  EXPECT_EQ(instance.getNormalizedValue(&defs[33]), 0.0f) << "no range: no NaN";
}

TEST_F(AnimationPlayback, ChannelVariablesOverrideTheInstancesAndSurviveAChange) {
  const SAnimationVarDef* speed = m_instance.getSkeletonPtr()->getVariableDefByName("speed");
  ASSERT_NE(speed, nullptr);
  m_instance.getVarContext().set(speed, SAnimationVarValue{0.8f});
  EXPECT_EQ(channel().m_varContext.getValue(speed)->m_value, 0.8f);
  // From here the channel's 0.1 goes before the instance's 0.8. It has to last through both
  // animation changes below, the second of which also hands a copy to the tween source.
  channel().m_varContext.set(speed, SAnimationVarValue{0.1f});
  play(kPlayLoop, 0.0f);
  m_instance.setAnimation(kPlayStanding, 0.0f, 0.2f, -1);
  EXPECT_EQ(channel().m_varContext.getValue(speed)->m_value, 0.1f);
  EXPECT_EQ(channel().m_prevVarContext.getValue(speed)->m_value, 0.1f) << "the tween source took a copy";
  m_instance.setPoser(nullptr);
  EXPECT_EQ(m_instance.getPoser(), gDefaultDeformableModelPoser);
}

}  // namespace
