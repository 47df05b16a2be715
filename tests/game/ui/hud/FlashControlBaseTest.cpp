// The control base inside a running HUD: a control not shown on load stays hidden and idle
// until an event of its own makes it active; the HUD-wide hide and show events pass over
// an exempt control while the forced ones do not; a released control is as new.
#include "tests/game/ui/hud/HudFixture.h"

#include <gtest/gtest.h>

namespace {

// A control of the sample health meter's movie that becomes active on event 26.
class CWakingControl : public CHudJournalControl {
 public:
  using CHudJournalControl::CHudJournalControl;
  void vLoadControl() override {
    CHudJournalControl::vLoadControl();
    bFindRootClip("HealthMeter");
  }
  void vHandleEvent(const FlashEvent& event) override {
    if (event.eType == eFlashEvent_LetterboxShow) {
      m_bActive = true;
      vShow();
    }
    CHudJournalControl::vHandleEvent(event);
  }
};

bool rootVisible(const FlashControlBase& control) {
  GFxValue::DisplayInfo info;
  EXPECT_TRUE(control.m_oRootClip.GetDisplayInfo(&info));
  return info.GetVisible();
}

class CFlashControlBaseTest : public CHudTest {
 protected:
  // A container whose one control is a waking control shown on load or not.
  struct SWakingContainer : public CHudTestContainer {
    SWakingContainer(bool bShowOnLoad, std::vector<std::string>& journal) : CHudTestContainer({}, journal), m_bShow(bShowOnLoad) {}
    void vInitializeControls() override {
      vAddControl(new CWakingControl("meter", "controls\\HealthMeterControl.swf", m_bShow, m_rJournal));
    }
    bool m_bShow;
  };
};

TEST_F(CFlashControlBaseTest, AControlNotShownOnLoadStaysHiddenAndIdleUntilItsOwnEvent) {
  SWakingContainer container(false, m_vecJournal);
  container.vOnGameLoopStart();
  container.vUpdate(0.1f);
  container.vUpdate(0.1f);
  EXPECT_EQ(m_vecJournal.back(), "meter:load@3") << "loaded, then neither shown nor updated";
  container.vHandleEvent(FlashEvent(eFlashEvent_LetterboxShow));
  container.vUpdate(0.1f);
  EXPECT_EQ(m_vecJournal.back(), "meter:update@6");
  EXPECT_EQ(m_vecJournal[m_vecJournal.size() - 3], "meter:show@6");
}

TEST_F(CFlashControlBaseTest, TheExemptionPassesOverHideAndShowButNotTheForcedOnes) {
  SWakingContainer container(true, m_vecJournal);
  container.vOnGameLoopStart();
  FlashControlBase& control = *container.m_poFirstControl;
  ASSERT_TRUE(control.m_oRootClip.IsObject());
  struct SCase {
    bool bExempt;
    int eEvent;
    bool bVisibleBefore;
    bool bVisibleAfter;
  };
  const SCase cases[] = {
      {false, eFlashEvent_HudHide, true, false},      {false, eFlashEvent_HudShow, false, true},
      {true, eFlashEvent_HudHide, true, true},        {true, eFlashEvent_HudShow, false, false},
      {true, eFlashEvent_HudForceHide, true, false},  {true, eFlashEvent_HudForceShow, false, true},
      {false, eFlashEvent_HudForceHide, true, false}, {false, eFlashEvent_HudForceShow, false, true},
  };
  for (const SCase& c : cases) {
    control.vSetRootVisible(c.bVisibleBefore);
    control.m_bExemptFromHudHide = c.bExempt;
    container.vHandleEvent(FlashEvent(static_cast<EFlashEventType>(c.eEvent)));
    EXPECT_EQ(rootVisible(control), c.bVisibleAfter) << "event " << c.eEvent << (c.bExempt ? " exempt" : "");
  }
}

TEST_F(CFlashControlBaseTest, AReleasedControlIsAsNewAndNamesItsMovieByTheFlashName) {
  SWakingContainer container(false, m_vecJournal);
  container.vOnGameLoopStart();
  FlashControlBase& control = *container.m_poFirstControl;
  EXPECT_STREQ(control.pszGetFlashAssetName(), "controls\\HealthMeterControl.swf");
  control.m_bExemptFromHudHide = true;
  ASSERT_TRUE(control.m_oRootClip.IsObject());
  control.vRelease();
  EXPECT_TRUE(control.m_oRootClip.IsUndefined());
  EXPECT_STREQ(control.m_szGameAssetName, "");
  EXPECT_STREQ(control.pszGetFlashAssetName(), "");
  EXPECT_EQ(control.m_nLevel, 0);
  EXPECT_EQ(control.m_poMovieView, nullptr);
  EXPECT_EQ(control.m_poContainer, nullptr);
  EXPECT_EQ(control.m_poNextControl, nullptr);
  EXPECT_TRUE(control.m_bActive);
  EXPECT_FALSE(control.m_bExemptFromHudHide);
  // Without a movie the HUD-wide events change nothing and do not fail.
  control.vHandleEvent(FlashEvent(eFlashEvent_HudForceHide));
}

}  // namespace
