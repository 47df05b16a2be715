// The context text and the power-up display over the sample HUD movie: an empty notice
// shows nothing, a timed notice steps aside for a subtitle and keeps its time, event 14
// hides at once, and only the three power-ups name themselves.
#include "game/props/Pickup.h"
#include "game/ui/hud/controls/ContextTextControl.h"
#include "game/ui/hud/controls/PowerUpDisplayControl.h"
#include "tests/game/ui/hud/controls/HudControlFixture.h"

#include <gtest/gtest.h>

namespace {

// Drives the context text and the power-up display through a container the way the game would:
// events go in, time passes in steps, and the results are read from the controls' fields, the
// movie's clips and the kit's record of played animations. SetUp builds both controls inside the
// container and starts its loop, and TearDown deletes the container alone before the base fixture
// goes. The animation counts are running totals since the start, so each test compares them with
// the total expected so far.
class CContextTextTest : public CHudTest {
 protected:
  void SetUp() override {
    CHudTest::SetUp();
    m_poContainer = new CControlTestContainer([this](CControlTestContainer& c) {
      m_poText = c.add(new ContextTextControl(false));
      m_poPowerUp = c.add(new PowerUpDisplayControl(false));
    });
    m_poContainer->vOnGameLoopStart();
  }
  void TearDown() override {
    delete m_poContainer;
    CHudTest::TearDown();
  }
  // A negative time stands for a notice without a limit, and a null unlock text for a notice that
  // unlocks nothing.
  void show(const char* text, const char* unlock, float seconds, int icon = 1) {
    FlashEvent event(eFlashEvent_ContextTextShow);
    event.pszText1 = text;
    event.pszText2 = unlock;
    event.fValue1 = seconds;
    event.nValue1 = icon;
    m_poContainer->vHandleEvent(event);
  }
  void send(EFlashEventType type, int value = 0) {
    FlashEvent event(type);
    event.nValue1 = value;
    m_poContainer->vHandleEvent(event);
  }
  // Counts by prefix, so a record line that carries more after the label is counted too.
  int intros() const { return m_poContainer->count("GotoAndPlay [clip _level1.contextText] intro"); }
  int outros() const { return m_poContainer->count("GotoAndPlay [clip _level1.contextText] outro"); }
  // Adding 0.5 rounds to the nearest number of 0.1 s steps: 2.9 s makes 29 steps even if the
  // product falls just under 29.
  void run(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i) m_poContainer->vUpdate(0.1f);
  }

  CControlTestContainer* m_poContainer = nullptr;
  ContextTextControl* m_poText = nullptr;
  PowerUpDisplayControl* m_poPowerUp = nullptr;
};

// Showing the whole HUD again makes every control's root visible: a control at rest is
// still unseen, its movie's resting frame being transparent.
TEST_F(CContextTextTest, ShowingTheWholeHudLeavesControlsAtRestUnseen) {
  send(eFlashEvent_HudHide);
  send(eFlashEvent_HudShow);
  // The visible flag is set on both roots, so only the alpha of 0 tells that nothing is seen.
  for (const GFxValue* root : {&m_poText->m_oRootClip, &m_poPowerUp->m_oRootClip}) {
    GFxValue::DisplayInfo info;
    ASSERT_TRUE(root->GetDisplayInfo(&info));
    EXPECT_TRUE(info.GetVisible());
    EXPECT_EQ(info.GetAlpha(), 0.0);
  }
  // The same root turns opaque once a notice plays, so the 0 above belongs to the resting frame.
  show("$hint", nullptr, -1.0f);
  GFxValue::DisplayInfo shown;
  ASSERT_TRUE(m_poText->m_oRootClip.GetDisplayInfo(&shown));
  EXPECT_EQ(shown.GetAlpha(), 100.0);
}

TEST_F(CContextTextTest, AnEmptyNoticeShowsNothing) {
  ContextTextControl& text = *m_poText;
  ASSERT_TRUE(text.m_oUnlockIcon.IsObject());
  show("$hint", "unlocked", -1.0f, 3);
  EXPECT_EQ(hudText(text.m_oText), "$hint");
  EXPECT_EQ(hudText(text.m_oUnlockTextShadow), "unlocked");
  EXPECT_EQ(hudNumber(text.m_oUnlockIcon, "_currentframe"), 3.0);
  // Time and icon both differ from those of the first notice (5 s against none, 2 against 3), so
  // either one being taken over would show below.
  show("", nullptr, 5.0f, 2);
  EXPECT_EQ(intros(), 1);
  EXPECT_STREQ(text.m_szText, "");
  EXPECT_EQ(text.m_fTimeLeft, -1.0f) << "neither the time";
  EXPECT_EQ(text.m_nUnlockIcon, 3) << "nor the icon";
  EXPECT_TRUE(text.m_bActive);
  EXPECT_EQ(hudText(text.m_oText), "$hint") << "the fields keep their texts until shown again";
  // 300 steps, far beyond the 5 s that came with the empty notice.
  run(30.0f);
  EXPECT_TRUE(text.m_bActive) << "a notice without a time stays";
  send(eFlashEvent_ContextTextHide);
  EXPECT_FALSE(text.m_bActive);
  EXPECT_EQ(outros(), 1) << "event 14 hides at once";
}

TEST_F(CContextTextTest, ANoticeStepsAsideForASubtitleAndKeepsItsTime) {
  ContextTextControl& text = *m_poText;
  send(eFlashEvent_SubtitleShown);
  // The notice arrives while the subtitle is already up: its intro is asked for, but the root
  // stays hidden.
  show("$hint", nullptr, 3.0f);
  EXPECT_EQ(intros(), 1);
  EXPECT_FALSE(hudVisible(text.m_oRootClip)) << "hidden while the subtitle shows";
  // More than three times the notice's 3 s, so a timer that ran while hidden would have ended it.
  run(10.0f);
  EXPECT_EQ(text.m_fTimeLeft, 3.0f) << "its time stands still";
  send(eFlashEvent_SubtitleGone);
  EXPECT_TRUE(hudVisible(text.m_oRootClip));
  EXPECT_EQ(intros(), 2) << "it comes back with its intro";
  // 29 steps leave about 0.1 s, and the two steps after them pass the end. Stopping on either side
  // of 3 s keeps float rounding out of the result.
  run(2.9f);
  EXPECT_TRUE(text.m_bActive);
  run(0.2f);
  EXPECT_FALSE(text.m_bActive);
  EXPECT_EQ(outros(), 1);
  send(eFlashEvent_SubtitleShown);
  send(eFlashEvent_SubtitleGone);
  EXPECT_EQ(intros(), 2) << "a notice that has gone stays gone";
}

TEST_F(CContextTextTest, OnlyTheThreePowerUpsNameThemselves) {
  ASSERT_TRUE(m_poPowerUp->m_oText.IsObject());
  const struct {
    int nKind;
    const char* szKey;
  } cases[] = {{c_ePickup_Health, nullptr},       {c_ePickup_SonicBlast, "$Powerup_03"}, {c_ePickup_Focus, nullptr},
               {c_ePickup_Invincible, "$Powerup_02"}, {c_ePickup_Invisible, "$Powerup_01"},  {99, nullptr},
               {-5, nullptr}};
  // Grows only for a kind with a key, so over the seven cases it reads 0, 1, 1, 2, 3, 3, 3.
  int animations = 0;
  for (const auto& c : cases) {
    // A kind without a key must leave the earlier text alone: the focus pickup, coming after the
    // sonic blast, still finds "$Powerup_03".
    const std::string before = hudText(m_poPowerUp->m_oText);
    send(eFlashEvent_PowerUp, c.nKind);
    if (c.szKey != nullptr) ++animations;
    EXPECT_EQ(hudText(m_poPowerUp->m_oText), c.szKey != nullptr ? c.szKey : before) << c.nKind;
    EXPECT_EQ(m_poContainer->count("GotoAndPlay [clip _level2.powerUpDisplay] animation"), animations) << c.nKind;
  }
}

}  // namespace
