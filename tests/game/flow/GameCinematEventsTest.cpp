// The cinematic events that drive characters: the animation event's set-up, request and
// hand-over to its right neighbour, the dialogue event's timing and skip, and the look-at
// event's clean-up.
#include "anim/BlendChannel.h"
#include "anim/DeformableModelInstance.h"
#include "core/StrList.h"
#include "game/actors/Character.h"
#include "game/flow/GameCinematEvents.h"
#include "tests/anim/SkinnedModelFixture.h"

#include <memory>
#include <vector>

namespace {

// A character of the figure model that records the animation requests it is given.
class CCinematTestCharacter : public CCharacter {
 public:
  // With m_bHasModel cleared the character reports no model, which lets a test reach the path
  // where an event's set-up fails.
  CDeformableModelInstance* getDFMInstancePtr() override { return m_bHasModel ? &m_oModel : nullptr; }
  // Keeps a copy of the request instead of starting anything, so a test can read the fields the
  // event filled in. The using line below keeps the base's other setAnimation overloads visible,
  // which this override would otherwise hide.
  void setAnimation(CAnimInfo& request) override { m_vecRequests.push_back(request); }
  using CCharacter::setAnimation;
  bool isTalking() override { return m_bTalking; }
  void shutUp(bool bFlag) override { m_bTalking = false; }
  CDeformableModelInstance m_oModel;
  bool m_bHasModel = true;
  bool m_bTalking = false;
  std::vector<CAnimInfo> m_vecRequests;
};

// The figure with a third animation "walk" of 31 frames at the default 30 a second.
SSkeletonFileDesc cinematFigureSkeleton() {
  // The new animation goes in behind the figure's own, so it gets the last index, the 2 that the
  // tests expect.
  SSkeletonFileDesc file = figureSkeletonFile();
  file.animations.push_back(hierarchyNode("walk", {rawNode("walk", "walk31.ani")}, 0));
  return file;
}

// Gives each test a character whose model has the "walk" animation and a second blend channel. The
// files have to be on the test disc before cache() runs, and the channel is added once the model
// is loaded.
class CGameCinematEventsTest : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(cinematFigureSkeleton()));
    SAnimationFileDesc walk;
    walk.frameCount = 31;
    m_disc.write("animations/walk31.ani", writeAnimationFile(walk));
    m_poCharacter.reset(new CCinematTestCharacter);
    m_poCharacter->m_oModel.setModelName("figure.bfm");
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_poCharacter->m_oModel.cache(error, dependencies, false)) << static_cast<const char*>(error);
    // Becomes channel 1, next to the channel 0 that events without a channel name use.
    m_poCharacter->m_oModel.addChannel(1.0f, 1, "UpperBody", CHANNEL_BLEND);
  }
  void TearDown() override {
    // The model is let go while the character still exists and before the base fixture takes its
    // surroundings down.
    m_poCharacter->m_oModel.setModelPtr(nullptr);
    m_poCharacter.reset();
    CSkinnedModelFixture::TearDown();
  }
  // Builds an event that is not set up yet: the caller fills in its times and then calls setup(),
  // which turns the two names into numbers. snprintf cuts a name too long for its buffer and still
  // ends it with a zero.
  std::unique_ptr<CCinematEventAnimation> animationEvent(const char* animation, const char* channel) {
    std::unique_ptr<CCinematEventAnimation> event(new CCinematEventAnimation);
    event->actor = CEntityHandle<CActor>(m_poCharacter.get());
    std::snprintf(event->animationName, sizeof(event->animationName), "%s", animation);
    std::snprintf(event->channelName, sizeof(event->channelName), "%s", channel);
    return event;
  }
  std::unique_ptr<CCinematTestCharacter> m_poCharacter;
};

TEST_F(CGameCinematEventsTest, AnAnimationEventFindsItsAnimationAndChannelByName) {
  auto event = animationEvent("walk", "upperbody");
  ASSERT_TRUE(event->setup(nullptr, 0));
  EXPECT_EQ(event->animationNumber, 2);
  EXPECT_EQ(event->channelNumber, 1) << "channel names match without case";
  // Names that match nothing do not fail the set-up. The animation number is -1 and the channel
  // falls back to 0; execute() then keeps running without sending a request.
  auto unknown = animationEvent("fly", "Tail");
  ASSERT_TRUE(unknown->setup(nullptr, 0));
  EXPECT_EQ(unknown->animationNumber, -1);
  EXPECT_EQ(unknown->channelNumber, 0);
  EXPECT_EQ(unknown->execute(), CCinematEventBase::eRunning);
  EXPECT_TRUE(m_poCharacter->m_vecRequests.empty()) << "no animation, nothing started";
  m_poCharacter->m_bHasModel = false;
  EXPECT_FALSE(animationEvent("walk", "")->setup(nullptr, 0)) << "a character without a model fails the cinematic";
  // An event without an actor still sets up and runs, unlike one whose actor has no model.
  std::unique_ptr<CCinematEventAnimation> nobody(new CCinematEventAnimation);
  EXPECT_TRUE(nobody->setup(nullptr, 0));
  EXPECT_EQ(nobody->execute(), CCinematEventBase::eRunning);
}

TEST_F(CGameCinematEventsTest, PlaybackTypesSetThePlayModeAndSpeed) {
  struct SCase {
    int playbackType;
    const char* channel;
    int playMode;
    float speed;
  };
  // Type 2: 31 frames at 30 a second played twice in 4 seconds.
  const SCase cases[] = {{0, "", -1, 1.0f}, {0, "UpperBody", 0, 1.0f}, {1, "", -3, 1.5f}, {2, "", -3, 0.5f}};
  // Type 0 plays at speed 1, type 1 takes animationScale2 as its speed, and type 2 takes
  // animationScale3 as the number of plays to fit into the duration. 31 frames are 30 steps, one
  // second, so 2 plays in 4 seconds need speed 2 * 1 / 4 = 0.5.
  for (const SCase& c : cases) {
    auto event = animationEvent("walk", c.channel);
    event->playbackType = c.playbackType;
    event->duration = 4.0f;
    event->animationScale2 = 1.5f;
    event->animationScale3 = 2.0f;
    event->entryFrame = 3.0f;
    ASSERT_TRUE(event->setup(nullptr, 0));
    // Cleared after setup(), so the one request counted below is execute()'s own.
    m_poCharacter->m_vecRequests.clear();
    EXPECT_EQ(event->execute(), CCinematEventBase::eRunning);
    ASSERT_EQ(m_poCharacter->m_vecRequests.size(), 1u);
    const CAnimInfo& request = m_poCharacter->m_vecRequests[0];
    EXPECT_EQ(request.m_animation, 2);
    EXPECT_EQ(request.m_nextAnimation, c.playMode) << c.playbackType << c.channel;
    EXPECT_NEAR(request.m_speed, c.speed, 1e-5f) << c.playbackType;
    EXPECT_EQ(request.m_entryFrame, 3.0f);
  }
  EXPECT_EQ(m_poCharacter->m_nScriptAnimation, 2) << "channel 0 records the script animation";
}

TEST_F(CGameCinematEventsTest, AnAnimationEventEndsWhenItsExitTweenIsDue) {
  auto left = animationEvent("walk", "UpperBody");
  auto right = animationEvent("swing", "UpperBody");
  left->duration = 2.0f;
  left->exitTweenTime = 0.25f;
  right->tweenTime = 0.5f;
  // Without a neighbour: its own exit tween, and the channel goes back to animation 0.
  ASSERT_TRUE(left->setup(nullptr, 0));
  // The exit is due at 2 - 0.25 = 1.75. process() adds its step to the local time: 1.71 still
  // runs, 1.76 is done.
  left->m_localTime = 1.7f;
  EXPECT_EQ(left->process(0.01f), CCinematEventBase::eRunning);
  m_poCharacter->m_vecRequests.clear();
  EXPECT_EQ(left->process(0.05f), CCinematEventBase::eDone);
  ASSERT_EQ(m_poCharacter->m_vecRequests.size(), 1u);
  EXPECT_EQ(m_poCharacter->m_vecRequests[0].m_animation, 0);
  EXPECT_EQ(m_poCharacter->m_vecRequests[0].m_channel, 1);
  EXPECT_EQ(m_poCharacter->m_vecRequests[0].m_tweenTime, 0.25f);
  // With a right neighbour: the neighbour's entry tween, and it takes over the channel.
  left->m_poRightEvent = right.get();
  m_poCharacter->m_vecRequests.clear();
  // The neighbour's tween of 0.5 now sets the end, at 2 - 0.5 = 1.5: 1.46 runs, 1.51 is done. No
  // request for animation 0 goes out, as the channel is the neighbour's from here.
  left->m_localTime = 1.45f;
  EXPECT_EQ(left->process(0.01f), CCinematEventBase::eRunning);
  EXPECT_EQ(left->process(0.05f), CCinematEventBase::eDone);
  EXPECT_TRUE(m_poCharacter->m_vecRequests.empty());
  EXPECT_FLOAT_EQ(CCinematEventAnimation::speedForCount(4.0f, 2.0f, 31, 30.0f), 0.5f);
}

TEST_F(CGameCinematEventsTest, ADialogEventEndsWithItsDurationAndASkipSilencesTheSpeaker) {
  CCinematEventDialog event;
  event.actor = CEntityHandle<CActor>(m_poCharacter.get());
  std::snprintf(event.dialogString, sizeof(event.dialogString), "NoSuchLine");
  event.duration = 1.0f;
  EXPECT_EQ(event.execute(), CCinematEventBase::eRunning) << "a missing line shows nothing";
  // The steps add up: 0.95 is short of the duration of 1, 1.05 is past it.
  event.m_localTime = 0.9f;
  EXPECT_EQ(event.process(0.05f), CCinematEventBase::eRunning);
  EXPECT_EQ(event.process(0.1f), CCinematEventBase::eDone);
  m_poCharacter->m_bTalking = true;
  event.onSkip();
  EXPECT_FALSE(m_poCharacter->m_bTalking);
}

TEST_F(CGameCinematEventsTest, ALookAtEventRestoresTheCharacterAtItsEndOrSkip) {
  std::unique_ptr<CCharacter> target(new CCharacter);
  // A value other than 0 shows the restoring: execute() sets 0 while the event runs, and the
  // clean-up has to bring the 7 back.
  m_poCharacter->m_nLookAtDisabled = 7;
  CCinematEventLookat event;
  event.me = CEntityHandle<CActor>(m_poCharacter.get());
  event.actor = CEntityHandle<CActor>(target.get());
  event.duration = 1.0f;
  event.onSkip();
  EXPECT_EQ(m_poCharacter->m_nLookAtDisabled, 7) << "skipped before it started: nothing changes";
  EXPECT_EQ(event.execute(), CCinematEventBase::eRunning);
  EXPECT_EQ(m_poCharacter->getLookAtTarget(), target.get());
  EXPECT_EQ(m_poCharacter->m_nLookAtDisabled, 0);
  event.m_localTime = 0.5f;
  EXPECT_EQ(event.process(0.1f), CCinematEventBase::eRunning);
  event.onSkip();
  EXPECT_EQ(m_poCharacter->getLookAtTarget(), nullptr);
  EXPECT_EQ(m_poCharacter->m_nLookAtDisabled, 7);
  // Runs the event again after the skip. The local time goes on from 0.6, so another 0.6 makes 1.2
  // and passes the duration of 1.
  EXPECT_EQ(event.execute(), CCinematEventBase::eRunning);
  EXPECT_EQ(event.process(0.6f), CCinematEventBase::eDone);
  EXPECT_EQ(m_poCharacter->getLookAtTarget(), nullptr);
  CCinematEventLookat nobody;
  EXPECT_EQ(nobody.execute(), CCinematEventBase::eDone);
}

}  // namespace
