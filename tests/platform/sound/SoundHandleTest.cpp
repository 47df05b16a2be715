/*
 * Checks the two handles a caller plays sounds with: HSound holds an event id made from a name,
 * and starting it gives an HSoundInstance holding the playing id. The plain tests need no engine;
 * those on SoundHandleTest start it and compare the kit's recorded calls. Kit time moves by
 * frame(), 16 ms a step unless a test changes it. What the kit reports during one frame reaches an
 * instance at the next, so a length or an end is looked for one frame after it arises.
 */
#include "tests/platform/sound/SoundTestDisc.h"

#include "core/StrList.h"
#include "core/math/Vector.h"
#include "kits/sound/AkSoundEngine.h"

#include <memory>
#include <string>

namespace {

TEST(HSoundTest, FindHashesTheNameAndKeepsTheIdForNoName) {
  HSound sound;
  EXPECT_FALSE(sound.find(nullptr));
  EXPECT_FALSE(static_cast<bool>(sound));
  ASSERT_TRUE(sound.find("Shot"));
  uint32_t nShot = sound.getEventId();
  EXPECT_EQ(nShot, AK::SoundEngine::GetIDFromString("shot"));
  EXPECT_FALSE(sound.find(""));
  EXPECT_EQ(sound.getEventId(), nShot);
  // Any name gives an id, whether or not a bank defines it.
  EXPECT_TRUE(sound.find("No_Such_Event"));
  HSound upper;
  ASSERT_TRUE(upper.cache("SHOT"));
  EXPECT_EQ(upper.getEventId(), nShot);
  DynamicString error;
  CStrList warnings;
  HSound other;
  EXPECT_TRUE(other.cache("Shot", error, warnings));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(warnings.getCount(), 0);
}

TEST(HSoundTest, ALongNameIsKnownByItsFirst128Characters) {
  std::string name(128, 'a');
  HSound first, second;
  ASSERT_TRUE(first.find((name + "tail").c_str()));
  ASSERT_TRUE(second.find(name.c_str()));
  EXPECT_EQ(first.getEventId(), second.getEventId());
  // A cut at 127 characters would pass the line above too, since both names start with the same
  // 128 letters; this rules it out.
  EXPECT_NE(first.getEventId(), AK::SoundEngine::GetIDFromString(name.substr(0, 127).c_str()));
}

TEST(HSoundTest, CopiesAssignmentsAndRelease) {
  HSound sound(1234);
  HSound copy(sound);
  EXPECT_EQ(copy.getEventId(), 1234u);
  copy = 99;
  EXPECT_EQ(copy.getEventId(), 99u);
  copy = sound;
  EXPECT_EQ(copy.getEventId(), 1234u);
  copy.release();
  EXPECT_FALSE(static_cast<bool>(copy));
  EXPECT_EQ(sound.getLengthInSeconds(), 0.0f);
}

TEST(HSoundInstanceTest, AssignmentCopiesThePlayingIdOnly) {
  HSoundInstance source(5);
  source.setEventId(77);
  source.setLengthInSeconds(2.0f);
  // The copy constructor takes the event id and length along with the playing id; operator= below
  // takes the playing id alone and leaves the target's own event id and length.
  HSoundInstance copy(source);
  EXPECT_EQ(copy.getEventId(), 77u);
  EXPECT_EQ(copy.getLengthInSeconds(), 2.0f);
  HSoundInstance target;
  target = source;
  EXPECT_EQ(target.getPlayingId(), 5u);
  EXPECT_EQ(target.getEventId(), 0u);
  EXPECT_EQ(target.getLengthInSeconds(), 0.0f);
  target = 9;
  EXPECT_EQ(target.getPlayingId(), 9u);
  EXPECT_EQ(target.getPlaybackTime(), -1.0f);  // the kit plays no such sound
  // These answer true although the kit plays no sound 9, so a true result does not show that a
  // sound was reached.
  EXPECT_TRUE(target.setVolume(0.5f) && target.pause(true) && target.start());
  target.setIsPlaying(false);
  EXPECT_FALSE(target.isActive());
}

class SoundHandleTest : public CSoundTest {
 protected:
  void SetUp() override {
    CSoundTest::SetUp();
    startEngine();
    ASSERT_TRUE(m_oShot.find("Shot"));
  }
  HSound m_oShot;
};

TEST_F(SoundHandleTest, AnEmptyHandlePlaysNothing) {
  HSound empty;
  HSoundInstance instance = empty.start();
  EXPECT_FALSE(instance.isActive());
  EXPECT_FALSE(empty.start(CVector(1.0f, 2.0f, 3.0f)).isActive());
  // The 3 set beforehand shows that an empty handle leaves the caller's instance as it was rather
  // than clearing it.
  HSoundInstance notified(3);
  empty.startNotified(CVector(0.0f, 0.0f, 0.0f), notified);
  EXPECT_EQ(notified.getPlayingId(), 3u);
  EXPECT_TRUE(AkHostGetCalls().empty());
}

TEST_F(SoundHandleTest, APlainStartStaysActiveAfterItsSoundEndsUntilStopped) {
  HSoundInstance instance = m_oShot.start();
  ASSERT_TRUE(instance.isActive());
  // isPlaying() needs the reports of a notified start. A plain start asks for none, so isPlaying()
  // is false from the outset and isActive() stays true until the handle is stopped or released.
  EXPECT_FALSE(instance.isPlaying());
  EXPECT_EQ(instance.getLengthInSeconds(), 0.0f);
  for (int n = 0; n < 40; ++n) frame();  // 640 ms: the 500 ms shot is over
  EXPECT_FALSE(AkHostIsPlaying(instance.getPlayingId()));
  EXPECT_TRUE(instance.isActive());
  AkHostClearCalls();
  EXPECT_TRUE(instance.stop());
  EXPECT_FALSE(instance.isActive());
  EXPECT_TRUE(instance.stop());  // empty: nothing more
  EXPECT_EQ(AkHostGetCalls().size(), 1u);
}

TEST_F(SoundHandleTest, PlaybackTimeFollowsTheKitClockUntilTheSoundEndsOrStops) {
  HSoundInstance instance = m_oShot.start();
  ASSERT_TRUE(instance.isActive());
  EXPECT_EQ(instance.getPlaybackTime(), 0.0f);
  for (int n = 0; n < 10; ++n) frame();  // 160 ms
  EXPECT_FLOAT_EQ(instance.getPlaybackTime(), 0.16f);
  HSoundInstance copy = instance;
  EXPECT_FLOAT_EQ(copy.getPlaybackTime(), 0.16f);
  for (int n = 0; n < 30; ++n) frame();  // 640 ms: the 500 ms shot is over
  EXPECT_TRUE(instance.isActive());
  EXPECT_EQ(instance.getPlaybackTime(), -1.0f);
  HSoundInstance stopped = m_oShot.start();
  frame();
  // The copy keeps the playing id that stop() clears from the original, so both ways to -1 are
  // covered: an id whose sound has ended, and no id at all.
  HSoundInstance kept = stopped;
  stopped.stop();
  EXPECT_EQ(kept.getPlaybackTime(), -1.0f);
  EXPECT_EQ(stopped.getPlaybackTime(), -1.0f);
}

TEST_F(SoundHandleTest, StopEndsTheSoundAndReleaseOrDestructionDoNot) {
  HSoundInstance stopped = m_oShot.start();
  uint32_t nStopped = stopped.getPlayingId();
  HSoundInstance released = m_oShot.start();
  uint32_t nReleased = released.getPlayingId();
  uint32_t nDestroyed;
  {
    HSoundInstance destroyed = m_oShot.start();
    nDestroyed = destroyed.getPlayingId();
  }
  AkHostClearCalls();
  stopped.stop();
  released.release();
  EXPECT_FALSE(released.isActive());
  // The exact match shows that release() asks nothing of the kit. The destroyed instance went
  // before the record was cleared, so for it only AkHostIsPlaying() below gives proof.
  EXPECT_EQ(AkHostGetCalls(),
            (std::vector<std::string>{"SoundEngine::StopPlayingID " + std::to_string(nStopped) + " 0 4"}));
  EXPECT_FALSE(AkHostIsPlaying(nStopped));
  EXPECT_TRUE(AkHostIsPlaying(nReleased));
  EXPECT_TRUE(AkHostIsPlaying(nDestroyed));
}

TEST_F(SoundHandleTest, AnUnknownEventGivesAnEmptyInstance) {
  HSound unknown;
  ASSERT_TRUE(unknown.find("No_Such_Event"));
  EXPECT_FALSE(unknown.start().isActive());
  HSoundInstance notified;
  unknown.startNotified(CVector(0.0f, 0.0f, 0.0f), notified);
  EXPECT_FALSE(notified.isActive());
  EXPECT_FALSE(notified.isPlaying());
}

TEST_F(SoundHandleTest, ANotifiedStartLearnsItsLengthAndItsEnd) {
  HSoundInstance instance;
  m_oShot.startNotified(CVector(1.0f, 0.0f, 0.0f), instance);
  EXPECT_TRUE(instance.isActive());
  EXPECT_TRUE(instance.isPlaying());
  EXPECT_EQ(instance.getEventId(), m_oShot.getEventId());
  std::string post = AkHostGetCallsStartingWith("SoundEngine::PostEvent").back();
  EXPECT_EQ(post.substr(post.rfind(' ')), " 9");  // end of event and duration
  frame();  // the duration report is on its way
  EXPECT_EQ(instance.getLengthInSeconds(), 0.0f);
  frame();
  EXPECT_EQ(instance.getLengthInSeconds(), 0.5f);
  EXPECT_TRUE(instance.isPlaying());
  // The limit of 40 frames, 640 ms against a 500 ms shot, lets a missing end report fail the test
  // instead of hanging it.
  for (int n = 0; n < 40 && instance.isPlaying(); ++n) frame();
  EXPECT_FALSE(instance.isPlaying());
  EXPECT_FALSE(instance.isActive());
  EXPECT_EQ(instance.getPlayingId(), 0u);
}

TEST_F(SoundHandleTest, ADurationReportSetsTheLengthInSeconds) {
  // Replaces the 500 ms from the bank; 2500 ms must arrive as 2.5 s.
  AkHostSetEventDuration(m_oShot.getEventId(), 2500);
  HSoundInstance instance;
  m_oShot.startNotified(CVector(0.0f, 0.0f, 0.0f), instance);
  frame();
  frame();
  EXPECT_EQ(instance.getLengthInSeconds(), 2.5f);
}

TEST_F(SoundHandleTest, AnEndReportForAnEarlierSoundChangesNothing) {
  HSoundInstance instance;
  m_oShot.startNotified(CVector(0.0f, 0.0f, 0.0f), instance);
  uint32_t nFirst = instance.getPlayingId();
  // The instance is given another sound by assignment before the first one ends.
  HSound loop;
  ASSERT_TRUE(loop.find("Loop"));
  HSoundInstance other = loop.start();
  // Only the playing id changes; the mark that makes isPlaying() true stays from the first start.
  // The first shot's end report then names an id the instance no longer holds, so it must not
  // clear the new one.
  instance = other;
  // One 1000 ms step outlasts the 500 ms shot; the second frame delivers its end report.
  AkHostSetFrameStep(1000);
  frame();
  frame();
  EXPECT_FALSE(AkHostIsPlaying(nFirst));
  EXPECT_EQ(instance.getPlayingId(), other.getPlayingId());
  EXPECT_TRUE(instance.isPlaying());
}

TEST_F(SoundHandleTest, ReportsForADestroyedInstanceAreDropped) {
  std::unique_ptr<HSoundInstance> instance(new HSoundInstance);
  m_oShot.startNotified(CVector(0.0f, 0.0f, 0.0f), *instance);
  AkHostSetFrameStep(1000);
  gSound->process(0.0f);
  AkHostWaitIdle();  // the duration and end reports wait for the main thread
  instance.reset();
  // A new instance in the same place must not take the old sound's reports.
  std::unique_ptr<HSoundInstance> next(new HSoundInstance(12345));
  // The allocator may give the new instance the old address. A late end report would turn 12345
  // into 0, and a duration report would set the length to 0.5.
  frame();
  EXPECT_EQ(next->getPlayingId(), 12345u);
  EXPECT_EQ(next->getLengthInSeconds(), 0.0f);
}

}  // namespace

namespace {

// Past the table of notified instances a start still plays, without reports.
TEST_F(SoundHandleTest, ANotifiedStartPastTheTablePlaysWithoutReports) {
  // Sized once, since startNotified() is given an instance by reference and reports reach it
  // later: elements that moved would be lost to them.
  std::vector<HSoundInstance> instances(CSoundEngine::kMaxNotifiedInstances + 1);
  for (int n = 0; n < CSoundEngine::kMaxNotifiedInstances; ++n) {
    m_oShot.startNotified(CVector(0.0f, 0.0f, 0.0f), instances[n]);
    ASSERT_TRUE(instances[n].isPlaying()) << n;
  }
  HSoundInstance& last = instances.back();
  std::string warnings = captureWarnings([&] { m_oShot.startNotified(CVector(0.0f, 0.0f, 0.0f), last); });
  EXPECT_NE(warnings.find("more than 256 notified sounds"), std::string::npos) << warnings;
  EXPECT_TRUE(last.isActive());
  EXPECT_FALSE(last.isPlaying());
  std::string post = AkHostGetCallsStartingWith("SoundEngine::PostEvent").back();
  EXPECT_EQ(post.substr(post.rfind(' ')), " 0");
  // One that ends makes room again.
  instances[0].stop();
  // No frame runs between the stop and this start, so stop() must free the table entry at once
  // instead of waiting for the end report.
  HSoundInstance again;
  m_oShot.startNotified(CVector(0.0f, 0.0f, 0.0f), again);
  EXPECT_TRUE(again.isPlaying());
}

}  // namespace
