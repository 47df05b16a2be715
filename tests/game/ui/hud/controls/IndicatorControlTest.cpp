// The status icons over the sample HUD movie: the saving icon brackets its three seconds
// with events 39 and 40; the challenge clock shows its console's time as mm:ss, ticks once
// for each of its last six values and lets go of a console that is deleted; icons outside
// the five slots are ignored.
#include "game/props/VexlerChallenge.h"
#include "game/ui/hud/controls/IndicatorControl.h"
#include "io/FileInfo.h"
#include "kits/sound/SoundBankFormat.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/sound/FileLocationResolver.h"
#include "platform/sound/SoundEngine.h"
#include "tests/game/ui/hud/controls/HudControlFixture.h"
#include "tools/SoundBankWriter.h"

#include <gtest/gtest.h>

namespace {

// The movie's frames: the indicator's labels, the icon container's and the secret's.
const double kIndicatorIntroFrame = 2.0, kIndicatorHoldFrame = 5.0, kIndicatorOutroFrame = 6.0;
const double kIndicatorOffFrame = 1.0, kIndicatorOnFrame = 2.0;
// Frame numbers repeat from clip to clip: 2 is the intro, the lit icon or the hot secret, so each
// constant has a meaning only with its own clip.
const double kIndicatorHotFrame = 2.0, kIndicatorWarmFrame = 3.0;

// Holds one indicator control, with the recorder behind it in the list, so the recorder also sees
// the events that the indicator posts while handling another.
class CIndicatorControlTest : public CHudControlTest {
 protected:
  void SetUp() override {
    CHudControlTest::SetUp();
    m_poContainer.reset(new CHudControlContainer({[] { return new IndicatorControl(false); }}));
    m_poContainer->vOnGameLoopStart();
    // The cast is unchecked: the index must match the position of the maker in the list above.
    m_poIndicators = m_poContainer->control<IndicatorControl>(0);
  }
  void TearDown() override {
    // The container goes first, while the sound engine and the hero still exist. The engine is
    // stopped only if the test started it.
    m_poContainer.reset();
    if (gSound->isInitialized()) gSound->kill();
    CHudControlTest::TearDown();
  }
  // The sound engine with a bank that knows the clock's tick.
  void startSound() {
    // The banks must be on the disc before init runs. The tick is written as an event that plays
    // on, so every tick raises the playing count for good. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    resetGetFileInfoHooks();
    wwiseFileResolver.reset();
    const std::string folder = "sound/GeneratedSoundBanks/Wii/";
    m_oDisc.write(folder + "Init.bnk", writeSoundBank("Init.bnk", {}));
    m_oDisc.write(folder + "Global.bnk", writeSoundBank("Global.bnk", {{"Play_Timer_Tick", kSoundBankPlayForever}}));
    AkHostClearEventDurations();
    ASSERT_TRUE(gSound->init(nullptr, false));
  }
  // Waits for the sound host to settle first, so that ticks just posted are in the count.
  static int playing() {
    AkHostWaitIdle();
    return AkHostGetPlayingCount();
  }
  // The object is the console for the challenge clock, and the flag is the nearness for the secret
  // icon.
  void show(int icon, void* object = nullptr, bool bFlag = false) {
    FlashEvent event(eFlashEvent_IndicatorShow);
    event.nValue1 = icon;
    event.pObject1 = object;
    event.bFlag = bFlag;
    m_poContainer->vHandleEvent(event);
  }
  void setState(int icon, int state) {
    FlashEvent event(eFlashEvent_IndicatorState);
    event.nValue1 = icon;
    event.nValue2 = state;
    m_poContainer->vHandleEvent(event);
  }
  // There is no range check, so the icon must be 0 to 4.
  TFlashIndicator& slot(int icon) { return m_poIndicators->m_aoIndicators[icon]; }
  // The clock as "mm:ss", from its four digit clips.
  std::string clock() const {
    const IndicatorControl& c = *m_poIndicators;
    // Room for four whole ints, so that a clip on a wrong frame shows in full.
    char text[48];
    // Frame 1 of a digit clip shows 0, so one is taken off: frames 1, 2, 2 and 6 read "01:15".
    snprintf(text, sizeof text, "%d%d:%d%d", static_cast<int>(hudFrame(c.m_oMinutesTens)) - 1,
             static_cast<int>(hudFrame(c.m_oMinutesUnits)) - 1, static_cast<int>(hudFrame(c.m_oSecondsTens)) - 1,
             static_cast<int>(hudFrame(c.m_oSecondsUnits)) - 1);
    return text;
  }

  std::unique_ptr<CHudControlContainer> m_poContainer;
  IndicatorControl* m_poIndicators = nullptr;
};

TEST_F(CIndicatorControlTest, TheSavingIconPostsItsEventsAndGoesAfterThreeSeconds) {
  ASSERT_TRUE(slot(4).m_oIndicator.IsObject());
  EXPECT_FALSE(m_poIndicators->m_bActive) << "not shown on load";
  show(eIndicatorIcon_Saving);
  EXPECT_EQ(m_poContainer->m_poRecorder->m_vecEvents,
            (std::vector<int>{eFlashEvent_SavingShown, eFlashEvent_IndicatorShow}))
      << "39, sent from inside 15, reaches the controls after the indicator before 15 does";
  EXPECT_EQ(hudFrame(slot(4).m_oIndicator), kIndicatorIntroFrame);
  EXPECT_TRUE(m_poIndicators->m_bActive);
  // Half seconds are exact in binary, so six of them bring 3 s to exactly 0 without rounding.
  for (int step = 0; step < 5; ++step) m_poContainer->vUpdate(0.5f);
  EXPECT_TRUE(slot(4).m_bShown) << "still up at 2.5 s";
  EXPECT_EQ(m_poContainer->m_poRecorder->count(eFlashEvent_SavingDone), 0);
  // The timer lands on 0 exactly: it has run out, rather than turned into no limit.
  m_poContainer->vUpdate(0.5f);
  EXPECT_FALSE(slot(4).m_bShown) << "down at 3 s";
  EXPECT_EQ(hudFrame(slot(4).m_oIndicator), kIndicatorOutroFrame);
  EXPECT_EQ(m_poContainer->m_poRecorder->count(eFlashEvent_SavingDone), 1);
  EXPECT_FALSE(m_poIndicators->m_bActive) << "nothing left to count";
  // A further step after the end must not post the done event again.
  m_poContainer->vUpdate(0.5f);
  EXPECT_EQ(m_poContainer->m_poRecorder->count(eFlashEvent_SavingDone), 1);
}

TEST_F(CIndicatorControlTest, TheChallengeClockShowsMinutesAndSecondsAndTicksOverItsLastSixValues) {
  startSound();
  // On the heap, because the test deletes it while the clock still shows it.
  CVexlerChallenge* console = new CVexlerChallenge;
  // The fraction is dropped, not rounded: 75.9 s left gives 75, which is 1 minute and 15 seconds.
  console->m_fResetTime = 75.9f;
  console->m_fTimer = 0.0f;
  // Taken before the clock shows, so that only the ticks of this test are in the difference.
  const int before = playing();
  show(eIndicatorIcon_VexlerClock, console);
  EXPECT_EQ(clock(), "01:15") << "at once";
  EXPECT_EQ(m_poIndicators->m_nShownSeconds, 75);
  // The console's clock runs down to below 0 in half seconds.
  for (float left = 7.0f; left >= -1.0f; left -= 0.5f) {
    // The time left is the reset time less the timer, so the timer is set to give the wanted rest.
    // The half-second steps visit a shown value more than once, which would give more than 6 ticks
    // if each update ticked.
    console->m_fTimer = console->m_fResetTime - left;
    // The step can be tiny, since the clock reads the console's timer and does not count by
    // itself.
    m_poContainer->vUpdate(0.001f);
  }
  EXPECT_EQ(clock(), "00:00");
  EXPECT_EQ(playing() - before, 6) << "one tick each at 5, 4, 3, 2, 1 and 0";
  EXPECT_TRUE(m_poIndicators->m_bActive);
  // The console goes while its clock is up: the clock lets go of it and stops counting.
  delete console;
  EXPECT_EQ(m_poIndicators->poGetChallenge(), nullptr);
  // The pointer is already cleared by the deletion, and the active flag is checked after the next
  // update.
  m_poContainer->vUpdate(0.001f);
  EXPECT_FALSE(m_poIndicators->m_bActive);
  EXPECT_EQ(clock(), "00:00");
}

TEST_F(CIndicatorControlTest, HidingTheClockForgetsItsChallengeAndAShowWithoutOneKeepsTheDigits) {
  CVexlerChallenge console;
  console.m_fResetTime = 125.0f;
  show(eIndicatorIcon_VexlerClock, &console);
  // 125 s is 2 times 60 and 5.
  EXPECT_EQ(clock(), "02:05");
  m_poContainer->send(eFlashEvent_IndicatorHide, eIndicatorIcon_VexlerClock);
  EXPECT_EQ(m_poIndicators->poGetChallenge(), nullptr);
  // 0 is a value the clock can really show, so -1 stands for none.
  EXPECT_EQ(m_poIndicators->m_nShownSeconds, -1);
  EXPECT_EQ(hudFrame(slot(1).m_oIndicator), kIndicatorOutroFrame);
  show(eIndicatorIcon_VexlerClock);
  // A clock still holding the console would now read 125 - 60 = 65 s, "01:05".
  console.m_fTimer = 60.0f;
  m_poContainer->vUpdate(0.001f);
  EXPECT_EQ(clock(), "02:05");
  EXPECT_FALSE(m_poIndicators->m_bActive);
}

TEST_F(CIndicatorControlTest, TheFilmAndTheClockIconsStopTheChallengeClockUntilABusyIconShows) {
  for (int quiet : {eIndicatorIcon_Film, eIndicatorIcon_Clock}) {
    // A new console for each turn. The hide at the end of the turn makes the clock forget it
    // before it is destroyed.
    CVexlerChallenge console;
    console.m_fResetTime = 30.0f;
    show(eIndicatorIcon_VexlerClock, &console);
    show(quiet);
    EXPECT_FALSE(m_poIndicators->m_bActive) << quiet;
    // 20 s are left from here on, but the digits keep 30 until the control is active again.
    console.m_fTimer = 10.0f;
    m_poContainer->vUpdate(0.001f);
    EXPECT_EQ(clock(), "00:30") << quiet << ": the clock stands";
    // This show only wakes the control, and the update after it brings the digits up to date.
    show(eIndicatorIcon_Secret);
    m_poContainer->vUpdate(0.001f);
    EXPECT_EQ(clock(), "00:20") << quiet << ": and counts again";
    m_poContainer->send(eFlashEvent_IndicatorHide, eIndicatorIcon_VexlerClock);
  }
}

TEST_F(CIndicatorControlTest, TheSecretIconGlowsHotNearTheSecretAndWarmFurtherOff) {
  show(eIndicatorIcon_Secret, nullptr, true);
  EXPECT_EQ(hudFrame(m_poIndicators->m_oSecretIcon), kIndicatorHotFrame);
  EXPECT_TRUE(m_poIndicators->m_bActive);
  // Sent while the icon is already up: a repeated show still changes the glow.
  show(eIndicatorIcon_Secret, nullptr, false);
  EXPECT_EQ(hudFrame(m_poIndicators->m_oSecretIcon), kIndicatorWarmFrame);
}

TEST_F(CIndicatorControlTest, OnlyTheIdleAndActiveStatesChangeAnIcon) {
  show(eIndicatorIcon_Film);
  setState(eIndicatorIcon_Film, eIndicatorState_Active);
  EXPECT_EQ(slot(0).m_eState, eIndicatorState_Active);
  EXPECT_EQ(hudFrame(slot(0).m_oIconContainer), kIndicatorOnFrame);
  // Sent while the icon is active, so that falling back to idle would be noticed.
  setState(eIndicatorIcon_Film, 2);
  EXPECT_EQ(slot(0).m_eState, eIndicatorState_Active) << "state 2 changes nothing";
  EXPECT_EQ(hudFrame(slot(0).m_oIconContainer), kIndicatorOnFrame);
  setState(eIndicatorIcon_Film, eIndicatorState_Idle);
  EXPECT_EQ(slot(0).m_eState, eIndicatorState_Idle);
  EXPECT_EQ(hudFrame(slot(0).m_oIconContainer), kIndicatorOffFrame);
}

TEST_F(CIndicatorControlTest, IconsOutsideTheFiveSlotsAreIgnored) {
  // The values just below and just above the valid 0 to 4, and one that would index far outside
  // the array.
  for (int icon : {-1, 5, 1 << 30}) {
    show(icon);
    setState(icon, eIndicatorState_Active);
    m_poContainer->send(eFlashEvent_IndicatorHide, icon);
  }
  for (int icon = 0; icon < IndicatorControl::kIndicatorCount; ++icon) {
    EXPECT_FALSE(slot(icon).m_bShown) << icon;
    EXPECT_EQ(slot(icon).m_eState, eIndicatorState_Idle) << icon;
  }
  EXPECT_FALSE(m_poIndicators->m_bActive);
  // Three icons with three events each.
  EXPECT_EQ(m_poContainer->m_poRecorder->m_vecEvents.size(), 9u) << "every event still goes on to the others";
}

TEST_F(CIndicatorControlTest, AMovieLoadedAgainShowsTheIconsThatWereUp) {
  show(eIndicatorIcon_Clock);
  setState(eIndicatorIcon_Clock, eIndicatorState_Active);
  // The pause drops the movie's clips but keeps the control and its state, from which the next
  // start sets the new clips.
  m_poContainer->vOnGameLoopPause();
  EXPECT_TRUE(slot(2).m_oIndicator.IsUndefined());
  m_poContainer->vOnGameLoopStart();
  ASSERT_EQ(m_poContainer->control<IndicatorControl>(0), m_poIndicators);
  // The icon comes back at its hold frame, without playing its intro again.
  EXPECT_EQ(hudFrame(slot(2).m_oIndicator), kIndicatorHoldFrame);
  EXPECT_TRUE(hudVisible(slot(2).m_oIndicator));
  EXPECT_GT(hudFrame(slot(2).m_oIconContainer), kIndicatorOffFrame) << "the active look plays";
  EXPECT_FALSE(hudVisible(slot(0).m_oIndicator)) << "an icon that was never shown stays down";
}

}  // namespace
