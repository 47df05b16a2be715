// The damage tint and the quick-throw frame over the sample HUD movie: hits flash red
// (poison green, a kind outside 0 and 1 red), the poison loop blocks flashes until it
// stops, and the focus frame cuts a quick on-and-off short and resumes a quick off-and-on.
#include "game/hero/Harvik.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/controls/DamageIndicatorControl.h"
#include "game/ui/hud/controls/FocusIndicatorControl.h"
#include "render/Mini3D.h"
#include "tests/game/ui/hud/controls/HudControlFixture.h"

#include <gtest/gtest.h>

namespace {

class CIndicatorsTest : public CHudTest {
 protected:
  void SetUp() override {
    CHudTest::SetUp();
    m_poContainer = new CControlTestContainer([this](CControlTestContainer& c) {
      m_poFocus = c.add(new FocusIndicatorControl(true));
      m_poDamage = c.add(new DamageIndicatorControl(true));
    });
    m_poContainer->vOnGameLoopStart();
  }
  void TearDown() override {
    delete m_poContainer;
    CHudTest::TearDown();
  }
  void send(EFlashEventType type, int value = 0) {
    FlashEvent event(type);
    event.nValue1 = value;
    m_poContainer->vHandleEvent(event);
  }
  // The red and green offsets of the tint now.
  std::pair<float, float> tint() const {
    GRenderer::Cxform cxform;
    m_poDamage->m_oRootClip.GetCxform(&cxform);
    return {cxform.M_[GRenderer::Cxform::R_Index][1], cxform.M_[GRenderer::Cxform::G_Index][1]};
  }
  int plays(const char* label) const {
    return m_poContainer->exact(std::string("GotoAndPlay [clip _level2.damageIndicator] ") + label);
  }

  CControlTestContainer* m_poContainer = nullptr;
  FocusIndicatorControl* m_poFocus = nullptr;
  DamageIndicatorControl* m_poDamage = nullptr;
};

TEST_F(CIndicatorsTest, HitsFlashByKindAndThePoisonLoopBlocksThem) {
  ASSERT_TRUE(m_poDamage->m_oRootClip.IsObject());
  const struct {
    int nKind;
    float fRed, fGreen;
  } cases[] = {{0, 100.0f, 0.0f}, {1, 0.0f, 55.0f}, {2, 100.0f, 0.0f}, {-1, 100.0f, 0.0f}, {7, 100.0f, 0.0f}};
  int flashes = 0;
  for (const auto& c : cases) {
    send(eFlashEvent_DamageFlash, c.nKind);
    EXPECT_EQ(tint(), std::make_pair(c.fRed, c.fGreen)) << "kind " << c.nKind;
    EXPECT_EQ(plays("on"), ++flashes);
  }
  send(eFlashEvent_PoisonLoopStart);
  EXPECT_TRUE(m_poDamage->m_bLooping);
  EXPECT_EQ(tint(), std::make_pair(0.0f, 55.0f));
  EXPECT_EQ(plays("loop"), 1);
  send(eFlashEvent_DamageFlash, 0);
  send(eFlashEvent_PoisonLoopStart);
  EXPECT_EQ(plays("on"), flashes) << "no flash during the loop";
  EXPECT_EQ(plays("loop"), 1) << "the loop starts once";
  EXPECT_EQ(tint(), std::make_pair(0.0f, 55.0f));
  send(eFlashEvent_PoisonLoopStop);
  send(eFlashEvent_PoisonLoopStop);
  EXPECT_EQ(plays("off"), 1) << "the loop stops once";
  EXPECT_EQ(tint(), std::make_pair(0.0f, 55.0f)) << "the tint stays while it fades";
  send(eFlashEvent_DamageFlash, 0);
  EXPECT_EQ(plays("on"), flashes + 1);
}

TEST_F(CIndicatorsTest, TheHerosLossesFlashTheTint) {
  // The game's HUD door, leading to the test's container.
  HudWrapper hud;
  delete hud.m_poContainer;
  hud.m_poContainer = m_poContainer;
  CHarvik* hero = new CHarvik;
  hero->m_fHealth = 50.0f;
  hero->vHealth_Adjust(10.0f);
  hero->vHealth_Adjust(0.0f);
  EXPECT_EQ(plays("on"), 0) << "no loss, no flash";
  hero->vHealth_Adjust(-20.0f);
  EXPECT_EQ(plays("on"), 1);
  EXPECT_EQ(tint(), std::make_pair(100.0f, 0.0f));
  hero->m_fHealth = 0.0f;
  hero->vHealth_Adjust(-5.0f);
  EXPECT_EQ(plays("on"), 1) << "nothing left to lose";
  delete hero;
  hud.m_poContainer = nullptr;
}

TEST_F(CIndicatorsTest, TheFocusFrameCutsQuickChangesShort) {
  FocusIndicatorControl& focus = *m_poFocus;
  ASSERT_TRUE(focus.m_oTextTemplate.IsObject());
  EXPECT_EQ(hudText(focus.m_oTextTemplate), "$ui_helptext_10");
  auto plays = [&](const char* label) {
    return m_poContainer->exact(std::string("GotoAndPlay [clip _level1.focusIndicator] ") + label);
  };
  // On and off within 0.3 s of turning on: straight to "off".
  send(eFlashEvent_QuickThrowStart);
  m_poContainer->vUpdate(0.1f);
  EXPECT_EQ(plays("off_to_on"), 1);
  m_poContainer->vUpdate(0.1f);
  send(eFlashEvent_QuickThrowEnd);
  m_poContainer->vUpdate(0.05f);
  EXPECT_EQ(plays("off"), 1);
  EXPECT_EQ(plays("on_to_off"), 0);
  // Held long enough: "on_to_off", and on again within 0.3 s of that resumes "loop".
  send(eFlashEvent_QuickThrowStart);
  for (int i = 0; i < 5; ++i) m_poContainer->vUpdate(0.1f);
  send(eFlashEvent_QuickThrowEnd);
  m_poContainer->vUpdate(0.1f);
  EXPECT_EQ(plays("on_to_off"), 1);
  m_poContainer->vUpdate(0.1f);
  send(eFlashEvent_QuickThrowStart);
  m_poContainer->vUpdate(0.1f);
  EXPECT_EQ(plays("loop"), 1);
  EXPECT_EQ(plays("off_to_on"), 2) << "no second intro";
  // Off after resuming runs the full fade again, and a late return plays the intro.
  for (int i = 0; i < 5; ++i) m_poContainer->vUpdate(0.1f);
  send(eFlashEvent_QuickThrowEnd);
  m_poContainer->vUpdate(0.1f);
  EXPECT_EQ(plays("on_to_off"), 2);
  for (int i = 0; i < 4; ++i) m_poContainer->vUpdate(0.1f);
  send(eFlashEvent_QuickThrowStart);
  m_poContainer->vUpdate(0.1f);
  EXPECT_EQ(plays("off_to_on"), 3);
}

TEST_F(CIndicatorsTest, AWideScreenStretchesTheFramesButNotTheHelpText) {
  const int previous = CMini3D::wideScreenFlag;
  for (int flag : {0, 1}) {
    CMini3D::wideScreenFlag = flag;
    m_poContainer->vOnGameLoopPause();
    m_poContainer->vOnGameLoopStart();
    const double stretch = flag != 0 ? 133.4375 : 100.0;
    EXPECT_NEAR(hudNumber(m_poDamage->m_oRootClip, "_xscale"), stretch, 1e-3) << flag;
    EXPECT_NEAR(hudNumber(m_poFocus->m_oRootClip, "_xscale"), stretch, 1e-3) << flag;
    EXPECT_NEAR(hudNumber(m_poFocus->m_oTextTemplate, "_xscale"), flag != 0 ? 74.94145 : 100.0, 1e-3) << flag;
  }
  CMini3D::wideScreenFlag = previous;
}

}  // namespace
