// The letterbox, the mission title bar and the motion prompt over the sample HUD movie:
// the bars follow the cinematics and hide the rest of the HUD, or stay while a script
// forces them; a title is taken only while none is up and goes after its time or when
// hidden; the prompt shows the picture of the move asked for, by the player's mapping for
// the block button.
#include "game/flow/Game.h"
#include "game/ui/hud/HealthMeterControl.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/hud/controls/IndicatorControl.h"
#include "game/ui/hud/controls/LetterboxControl.h"
#include "game/ui/hud/controls/MissionTitleBarControl.h"
#include "game/ui/hud/controls/WiiMotionsControl.h"
#include "tests/game/ui/hud/controls/HudControlFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The movie's labels: the letterbox's and its help line's, the title bar's, the prompt's
// pictures.
const double kBarsIntroFrame = 2.0, kBarsOutroFrame = 7.0;
const double kTitleIntroFrame = 2.0, kTitleOutroFrame = 9.0;
// The off picture is also what a prompt number without a picture of its own gets.
const double kPromptIntroFrame = 2.0, kPromptOffFrame = 1.0, kPromptRemoteFrame = 2.0, kPromptNunchukFrame = 5.0,
             kPromptAButtonFrame = 11.0, kPromptBButtonFrame = 14.0;

// Puts four controls in one container because they act on each other: the letterbox and the title
// bar post events that hide and show the rest, and the recorder at the end of the list counts
// those events.
class CFramingControlsTest : public CHudControlTest {
 protected:
  void SetUp() override {
    CHudControlTest::SetUp();
    m_poContainer.reset(new CHudControlContainer({[] { return new LetterboxControl(true); },
                                                  [] { return new IndicatorControl(false); },
                                                  [] { return new WiiMotionsControl(false); },
                                                  [] { return new MissionTitleBarControl(false); }}));
    m_poContainer->vOnGameLoopStart();
    // The indices follow the order of the makers above, and the casts are unchecked, so a change
    // of that order must be made here as well.
    m_poLetterbox = m_poContainer->control<LetterboxControl>(0);
    m_poIndicators = m_poContainer->control<IndicatorControl>(1);
    m_poPrompt = m_poContainer->control<WiiMotionsControl>(2);
    m_poTitle = m_poContainer->control<MissionTitleBarControl>(3);
  }
  void TearDown() override {
    m_poContainer.reset();
    // A title turns the global overlay's cursor off, and a test may end with its title still up,
    // so the cursor is turned on again for the tests that follow.
    gOverlay->EnableCursor(true);
    CHudControlTest::TearDown();
  }
  // A negative time keeps the title up until it is hidden.
  void title(const char* text, float seconds) {
    FlashEvent event(eFlashEvent_MissionTitleShow);
    event.pszText1 = text;
    event.fValue1 = seconds;
    m_poContainer->vHandleEvent(event);
  }
  std::string titleText() const {
    GFxValue text;
    m_poTitle->m_oTitleText.GetText(&text);
    return text.GetString();
  }
  // Counts the events that the controls post themselves as well as those the test sends.
  int events(int type) const { return m_poContainer->m_poRecorder->count(type); }

  std::unique_ptr<CHudControlContainer> m_poContainer;
  LetterboxControl* m_poLetterbox = nullptr;
  IndicatorControl* m_poIndicators = nullptr;
  WiiMotionsControl* m_poPrompt = nullptr;
  MissionTitleBarControl* m_poTitle = nullptr;
};

TEST_F(CFramingControlsTest, ACinematicRaisesTheBarsAndHidesTheRestOfTheHud) {
  ASSERT_TRUE(m_poLetterbox->m_oRootClip.IsObject());
  EXPECT_TRUE(m_poLetterbox->m_bExemptFromHudHide);
  // An ordinary update with no cinematic in the game must leave the bars down.
  m_poContainer->vUpdate(0.1f);
  EXPECT_FALSE(m_poLetterbox->m_bShown) << "no cinematic runs";
  // Called directly, standing in for a cinematic that the test does not run.
  m_poLetterbox->vFollowCinematics(true);
  EXPECT_TRUE(m_poLetterbox->m_bShown);
  EXPECT_EQ(hudFrame(m_poLetterbox->m_oRootClip), kBarsIntroFrame);
  EXPECT_EQ(events(eFlashEvent_HudHide), 1);
  EXPECT_FALSE(hudVisible(m_poIndicators->m_oRootClip));
  EXPECT_TRUE(hudVisible(m_poLetterbox->m_oRootClip)) << "exempt";
  // The same state told again must not post a second hide, which matters for a call that may come
  // on every frame.
  m_poLetterbox->vFollowCinematics(true);
  EXPECT_EQ(events(eFlashEvent_HudHide), 1) << "once";
  m_poLetterbox->vFollowCinematics(false);
  EXPECT_FALSE(m_poLetterbox->m_bShown);
  EXPECT_EQ(hudFrame(m_poLetterbox->m_oRootClip), kBarsOutroFrame);
  EXPECT_EQ(events(eFlashEvent_HudShow), 1);
  EXPECT_TRUE(hudVisible(m_poIndicators->m_oRootClip));
}

TEST_F(CFramingControlsTest, BarsAScriptRaisesStayAfterTheCinematicUntilItLowersThem) {
  m_poLetterbox->vFollowCinematics(true);
  // The bars are already up, so this event adds only the forced state.
  m_poContainer->send(eFlashEvent_LetterboxShow);
  EXPECT_TRUE(m_poLetterbox->m_bForced);
  // The cinematic is over (none runs in the game): the forced bars stay.
  for (int frame = 0; frame < 5; ++frame) m_poContainer->vUpdate(0.1f);
  // Each of the five updates finds no cinematic, which would lower bars that were not forced.
  EXPECT_TRUE(m_poLetterbox->m_bShown);
  EXPECT_EQ(events(eFlashEvent_HudShow), 0);
  // The help line plays in, and goes out with the bars.
  m_poContainer->send(eFlashEvent_LetterboxReplay);
  EXPECT_TRUE(m_poLetterbox->m_bHelpTextShown);
  EXPECT_EQ(hudFrame(m_poLetterbox->m_oTextContainer), 2.0);
  // One event clears the forced state, lowers the bars, sends the help line out and gives the HUD
  // back.
  m_poContainer->send(eFlashEvent_LetterboxHide);
  EXPECT_FALSE(m_poLetterbox->m_bShown);
  EXPECT_FALSE(m_poLetterbox->m_bForced);
  EXPECT_FALSE(m_poLetterbox->m_bHelpTextShown);
  EXPECT_EQ(hudFrame(m_poLetterbox->m_oTextContainer), 5.0);
  EXPECT_EQ(events(eFlashEvent_HudShow), 1);
  GFxValue text, field;
  ASSERT_TRUE(m_poLetterbox->m_oTextContainer.GetMember("text", &text));
  ASSERT_TRUE(text.GetMember("dt_Text", &field));
  // The text field lies two levels down in the help line's clip. The variable that held the outer
  // clip is reused for the string.
  field.GetText(&text);
  EXPECT_STREQ(text.GetString(), "$ui_helptext_8");
}

TEST_F(CFramingControlsTest, ATitleIsTakenOnlyWhileNoneIsUpAndGoesAfterItsTime) {
  title("The Courtyard", 3.0f);
  EXPECT_TRUE(m_poTitle->m_bActive);
  EXPECT_EQ(titleText(), "The Courtyard");
  EXPECT_EQ(hudFrame(m_poTitle->m_oRootClip), kTitleIntroFrame);
  EXPECT_EQ(events(eFlashEvent_HudForceHide), 1);
  EXPECT_FALSE(hudVisible(m_poLetterbox->m_oRootClip)) << "exempt or not, every other control goes";
  EXPECT_FALSE(hudVisible(m_poIndicators->m_oRootClip));
  EXPECT_TRUE(hudVisible(m_poTitle->m_oRootClip)) << "the title comes back alone";
  EXPECT_FALSE(gOverlay->m_oRoot.m_oCursor.m_bEnabled);
  // Neither the text nor the time may be taken: with this 1 s the title would be gone before the
  // check at 2.5 s.
  title("Another", 1.0f);
  EXPECT_EQ(titleText(), "The Courtyard") << "ignored while up";
  for (int step = 0; step < 5; ++step) m_poContainer->vUpdate(0.5f);
  EXPECT_TRUE(m_poTitle->m_bActive) << "up at 2.5 s";
  // The sixth half second brings the total to exactly 3 s, which already ends the title.
  m_poContainer->vUpdate(0.5f);
  EXPECT_FALSE(m_poTitle->m_bActive);
  EXPECT_EQ(hudFrame(m_poTitle->m_oRootClip), kTitleOutroFrame);
  EXPECT_EQ(events(eFlashEvent_HudForceShow), 1);
  // The recorder keeps the object of the last event only, so this holds as long as no other event
  // follows the one that shows the HUD again.
  EXPECT_EQ(m_poContainer->m_poRecorder->m_pLastObject1, m_poTitle) << "37 names the title bar";
  EXPECT_TRUE(hudVisible(m_poLetterbox->m_oRootClip));
  EXPECT_TRUE(hudVisible(m_poIndicators->m_oRootClip));
  EXPECT_TRUE(gOverlay->m_oRoot.m_oCursor.m_bEnabled);
}

TEST_F(CFramingControlsTest, ATitleWithoutATimeStaysUntilHiddenAndALongOneIsCut) {
  const std::string longTitle(300, 'x');
  // The 20 steps below make 10 s, and the title must outlast them.
  title(longTitle.c_str(), -1.0f);
  for (int step = 0; step < 20; ++step) m_poContainer->vUpdate(0.5f);
  EXPECT_TRUE(m_poTitle->m_bActive);
  // 300 characters go in and the first 255 come out.
  EXPECT_EQ(titleText(), longTitle.substr(0, 255));
  m_poContainer->send(eFlashEvent_MissionTitleHide);
  EXPECT_FALSE(m_poTitle->m_bActive);
  EXPECT_EQ(events(eFlashEvent_HudForceShow), 1);
  // With no title up, a hide must post nothing, or the HUD would be shown a second time.
  m_poContainer->send(eFlashEvent_MissionTitleHide);
  EXPECT_EQ(events(eFlashEvent_HudForceShow), 1) << "nothing to hide";
  // Accepted because the earlier title has gone. A null text gives an empty title, and this one is
  // still up when the test ends.
  title(nullptr, 0.0f);
  EXPECT_EQ(titleText(), "") << "a title without a text";
}

// The title's end shows every control's root clip: one that is down keeps out of sight by
// its movie's own means.
TEST_F(CFramingControlsTest, AControlThatIsDownStaysUnseenWhenTheTitleGoes) {
  // Replaces the container from SetUp, so the control pointers kept by the fixture no longer point
  // to live controls. This test fetches its controls from the new container instead.
  m_poContainer.reset(new CHudControlContainer({[] { return new BossHealthMeterControl(false); },
                                                [] { return new MissionTitleBarControl(false); }}));
  m_poContainer->vOnGameLoopStart();
  const GFxValue& boss = m_poContainer->control<BossHealthMeterControl>(0)->m_oRootClip;
  ASSERT_TRUE(boss.IsObject());
  title("The Courtyard", 1.0f);
  // 1.5 s, past the title's 1 s.
  for (int step = 0; step < 3; ++step) m_poContainer->vUpdate(0.5f);
  EXPECT_FALSE(m_poContainer->control<MissionTitleBarControl>(1)->m_bActive);
  EXPECT_EQ(events(eFlashEvent_HudForceShow), 1);
  // The root is visible again, so only its alpha of 0 keeps the meter unseen.
  EXPECT_TRUE(hudVisible(boss));
  EXPECT_EQ(hudNumber(boss, "_alpha"), 0.0) << "the boss meter was never shown";
}

TEST_F(CFramingControlsTest, APromptShowsTheMoveAskedForWithOneIntro) {
  // The last entry, 7, has no picture: it is still remembered as the displayed prompt, but the
  // icon rests on its off frame.
  const struct {
    int nControl;
    double dPicture;
  } prompts[] = {{WiiMotionsControl::kPromptRemote, kPromptRemoteFrame},
                 {WiiMotionsControl::kPromptNunchuk, kPromptNunchukFrame},
                 {7, kPromptOffFrame}};
  for (const auto& prompt : prompts) {
    // No hide is sent between the prompts, so each one replaces the picture of the one before
    // while the prompt stays up.
    m_poContainer->send(eFlashEvent_MotionPromptShow, prompt.nControl);
    EXPECT_EQ(hudFrame(m_poPrompt->m_oIconContainer), prompt.dPicture) << prompt.nControl;
    EXPECT_EQ(m_poPrompt->m_eDisplayed, prompt.nControl);
    // The first prompt plays the intro; the later ones find it played on.
    if (prompt.nControl == WiiMotionsControl::kPromptRemote)
      EXPECT_EQ(hudFrame(m_poPrompt->m_oRootClip), kPromptIntroFrame);
    else
      EXPECT_GT(hudFrame(m_poPrompt->m_oRootClip), kPromptIntroFrame) << prompt.nControl;
    // Moves the movie on from the intro's first frame, so that an intro played again for the next
    // prompt would be seen.
    m_poContainer->vUpdate(0.2f);
  }
  m_poContainer->send(eFlashEvent_MotionPromptHide);
  EXPECT_FALSE(m_poPrompt->m_bShown);
  EXPECT_FALSE(m_poPrompt->m_bActive);
  // -1 stands for no prompt, since the first valid numbers are taken by real ones.
  EXPECT_EQ(m_poPrompt->m_eDisplayed, -1);
}

TEST_F(CFramingControlsTest, TheBlockButtonsPromptFollowsThePlayersMapping) {
  // The mapping belongs to the global game object, so the old scheme is kept here and put back at
  // the end for later tests.
  const int previous = gGame.getControlScheme(0);
  gGame.defaultControls();
  for (int scheme : {0, 1}) {
    gGame.setControlMapping(0, scheme);
    m_poContainer->send(eFlashEvent_MotionPromptShow, WiiMotionsControl::kPromptBlockButton);
    EXPECT_EQ(hudFrame(m_poPrompt->m_oIconContainer), scheme == 0 ? kPromptAButtonFrame : kPromptBButtonFrame);
    // Takes the prompt down, so the second scheme is tried with a fresh show and not over a prompt
    // already displayed.
    m_poContainer->send(eFlashEvent_MotionPromptHide);
  }
  gGame.setControlMapping(0, previous);
}

}  // namespace
