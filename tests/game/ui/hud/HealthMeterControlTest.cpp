// The meters over the sample HUD movie: healing shows at once with "addHealth" while a drop
// drains at 10,000 units a second down to the new value; the fill stays within the bar for
// ratios above 1 and for none at all; the experience bar is full and dark once every
// upgrade is bought; the boss meter reads each boss anew and forgets one that is gone.
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/ui/hud/HealthMeterControl.h"
#include "tests/game/ui/hud/HudFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The three meters in the order of the game's list.
class CMeterContainer : public FlashHudContainerBase {
 public:
  CMeterContainer() { snprintf(m_szMovieName, sizeof m_szMovieName, "%s", "ingame\\HudContainer.swf"); }
  // The release is done here because, once this destructor has finished, virtual calls no longer
  // reach this class's overrides.
  ~CMeterContainer() override { vRelease(); }
  // Each control goes to vAddControl and is also kept as a plain pointer, so a test can read its
  // fields directly. The pointers are null until this has run, which is why the tests call
  // vOnGameLoopStart first.
  void vInitializeControls() override {
    vAddControl(m_poExperience = new ExperienceBarControl(true));
    vAddControl(m_poHealth = new HealthMeterControl(true));
    vAddControl(m_poBoss = new BossHealthMeterControl(false));
  }
  ExperienceBarControl* m_poExperience = nullptr;
  HealthMeterControl* m_poHealth = nullptr;
  BossHealthMeterControl* m_poBoss = nullptr;
};

// The result of GetMember is not checked, so the clip must be a live object with a numeric member
// of that name. The first test asserts IsObject on the fill before it reads anything through here.
double member(const GFxValue& clip, const char* name) {
  GFxValue value;
  clip.GetMember(name, &value);
  return value.GetNumber();
}

// Puts a hero with 20,000 of 20,000 health in the first hero slot and clears every upgrade flag.
// With no health upgrade the bar has its shortest length, 100, so the fill's "_xscale" reads
// directly as a percentage. The hero list and the flags are globals shared with other tests, hence
// the saved copies.
class CHealthMeterTest : public CHudTest {
 protected:
  void SetUp() override {
    CHudTest::SetUp();
    m_poPreviousHero = gHeroList[0];
    m_poHero = new CHarvik;
    m_poHero->m_fHealthMax = 20000.0f;
    m_poHero->m_fHealth = 20000.0f;
    gHeroList[0] = m_poHero;
    std::memcpy(m_abPreviousUpgrades, gPersistentData->m_abUpgradeUnlocked, sizeof m_abPreviousUpgrades);
    std::memset(gPersistentData->m_abUpgradeUnlocked, 0, sizeof m_abPreviousUpgrades);
  }
  // The slot gets its previous hero back before this one is deleted, so the list does not point at
  // freed memory. Containers are locals of the test bodies and are already gone by now, so no
  // meter outlives the hero.
  void TearDown() override {
    std::memcpy(gPersistentData->m_abUpgradeUnlocked, m_abPreviousUpgrades, sizeof m_abPreviousUpgrades);
    gHeroList[0] = m_poPreviousHero;
    delete m_poHero;
    CHudTest::TearDown();
  }
  CActor* m_poPreviousHero = nullptr;
  CHarvik* m_poHero = nullptr;
  uint8_t m_abPreviousUpgrades[CPersistentData::kUpgradeCount];
};

TEST_F(CHealthMeterTest, HealingShowsAtOnceAndDamageDrainsToTheNewValue) {
  CMeterContainer container;
  container.vOnGameLoopStart();
  HealthMeterControl& meter = *container.m_poHealth;
  ASSERT_TRUE(meter.m_oFill.IsObject());
  EXPECT_EQ(meter.m_fMaxValue, 20000.0f);
  EXPECT_NEAR(member(meter.m_oFill, "_xscale"), 100.0, 1e-3);
  m_poHero->m_fHealth = 12000.0f;
  // Half a second at 10,000 a second takes 5,000 off: 20,000 becomes 15,000, and 15,000 / 20,000
  // of a bar 100 long is 75.
  container.vUpdate(0.5f);
  EXPECT_NEAR(meter.m_fShownValue, 15000.0f, 1e-2f) << "10,000 units a second";
  EXPECT_NEAR(member(meter.m_oFill, "_xscale"), 75.0, 1e-3);
  // A full step would reach 10,000, past the hero's 12,000, so this one has to stop early.
  container.vUpdate(0.5f);
  EXPECT_EQ(meter.m_fShownValue, 12000.0f) << "never below the new value";
  EXPECT_EQ(member(meter.m_oFill, "_currentframe"), 1.0);
  m_poHero->m_fHealth = 16000.0f;
  // At the drain's rate one millisecond moves the value by just 10 units. Reaching 16,000 in this
  // step shows that a rise is not limited by the rate.
  container.vUpdate(0.001f);
  EXPECT_EQ(meter.m_fShownValue, 16000.0f);
  EXPECT_NEAR(member(meter.m_oFill, "_xscale"), 80.0, 1e-3);
  EXPECT_EQ(member(meter.m_oFill, "_currentframe"), 2.0) << "the fill plays addHealth";
}

// The scale is the shown share of the maximum, held between 0 and 1, times the bar's length: 50 /
// 100 of 100 gives 50, and 150 / 100 is cut to the whole 100. Where there is no usable ratio, 0 /
// 0 or a NaN, the bar is full rather than empty. The fields are set by hand, so no movie is
// loaded.
TEST_F(CHealthMeterTest, TheFillStaysWithinTheBar) {
  HealthMeterControl meter;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float fShown, fMax, fLength, fScale;
  } cases[] = {
      {50.0f, 100.0f, 100.0f, 50.0f},  {150.0f, 100.0f, 100.0f, 100.0f}, {0.0f, 0.0f, 150.0f, 150.0f},
      {nan, 100.0f, 100.0f, 100.0f},   {0.0f, 100.0f, 195.4f, 0.0f},      {100.0f, 100.0f, 195.4f, 195.4f},
  };
  for (const auto& c : cases) {
    meter.m_fShownValue = c.fShown;
    meter.m_fMaxValue = c.fMax;
    meter.m_fMeterLength = c.fLength;
    // A NaN result would fail this comparison, so the NaN row also proves that it does not reach
    // the movie's scale.
    EXPECT_NEAR(meter.fFillScale(), c.fScale, 1e-3f) << c.fShown << "/" << c.fMax;
  }
}

TEST_F(CHealthMeterTest, TheBarsLengthFollowsTheHealthUpgradesHeld) {
  CMeterContainer container;
  container.vOnGameLoopStart();
  HealthMeterControl& meter = *container.m_poHealth;
  GFxValue frame;
  ASSERT_TRUE(meter.m_oRootClip.GetMember("HealthMeterFrame", &frame));
  // The two health upgrades held in the working slot when the meter is shown.
  const struct {
    bool bFirst, bSecond;
    double dFrame;
    float fLength;
  } cases[] = {{true, true, 3.0, 195.4f}, {false, true, 2.0, 150.0f}, {true, false, 2.0, 150.0f},
               {false, false, 1.0, 100.0f}};
  // The rows run on one meter, starting with both upgrades held, so showing it must be able to
  // shorten the bar as well as lengthen it. Either upgrade alone gives the middle length.
  for (const auto& c : cases) {
    const float before = meter.m_fMeterLength;
    gPersistentData->m_abUpgradeUnlocked[HealthMeterControl::kHealthUpgradeA] = c.bFirst;
    gPersistentData->m_abUpgradeUnlocked[HealthMeterControl::kHealthUpgradeB] = c.bSecond;
    container.vUpdate(0.001f);
    EXPECT_EQ(meter.m_fMeterLength, before) << "buying changes nothing until the meter is shown";
    meter.vShow();
    EXPECT_EQ(member(frame, "_currentframe"), c.dFrame) << c.bFirst << c.bSecond;
    EXPECT_EQ(meter.m_fMeterLength, c.fLength) << c.bFirst << c.bSecond;
  }
}

TEST_F(CHealthMeterTest, EveryUpgradeBoughtGivesTheFullDarkBar) {
  // The fixture puts back the hero and the upgrades but not these two globals, so the test keeps
  // their values itself.
  const int32_t previousExperience = gPersistentData->m_nExperience;
  const int previousToLevel = CHarvik::sGVar_nExperienceToLevel;
  gPersistentData->m_nExperience = 30;
  CHarvik::sGVar_nExperienceToLevel = 120;
  CMeterContainer container;
  container.vOnGameLoopStart();
  ExperienceBarControl* bar = container.m_poExperience;
  EXPECT_FALSE(bar->m_bAllUpgradesBought) << "the progress data still offers upgrades";
  EXPECT_EQ(bar->m_fShownValue, 30.0f);
  EXPECT_EQ(bar->m_fMaxValue, 120.0f);
  std::memset(gPersistentData->m_abUpgradeUnlocked, 1, CPersistentData::kUpgradeCount);
  container.vUpdate(0.001f);
  EXPECT_EQ(bar->m_fShownValue, 30.0f) << "the bar follows the experience until it loads again";
  // The next load: a pause and a start load the same controls into a new movie.
  container.vOnGameLoopPause();
  container.vOnGameLoopStart();
  ASSERT_EQ(container.m_poExperience, bar);
  EXPECT_TRUE(bar->m_bAllUpgradesBought);
  container.vUpdate(0.001f);
  // Full means the shown value equals the maximum, the 120 needed for a level, although the
  // experience is still 30.
  EXPECT_EQ(bar->m_fShownValue, 120.0f) << "full from the load on";
  // Every upgrade includes both health upgrades: the bar is at its longest.
  EXPECT_NEAR(member(bar->m_oFill, "_xscale"), HealthMeterControl::kLengthTwoUpgrades, 1e-3);
  // Column 1 of a Cxform row is the amount added to that channel, so red and blue are each lowered
  // by 96.
  GRenderer::Cxform cxform;
  ASSERT_TRUE(bar->m_oFill.GetCxform(&cxform));
  EXPECT_EQ(cxform.M_[GRenderer::Cxform::R_Index][1], -96.0f);
  EXPECT_EQ(cxform.M_[GRenderer::Cxform::B_Index][1], -96.0f);
  // A bar still following the experience would now show 60, half of its 120.
  gPersistentData->m_nExperience = 60;
  container.vUpdate(0.001f);
  EXPECT_EQ(bar->m_fShownValue, 120.0f) << "full from then on";
  gPersistentData->m_nExperience = previousExperience;
  CHarvik::sGVar_nExperienceToLevel = previousToLevel;
}

// One event object is sent again with a different pObject1, so the second boss's values must come
// from the new object and not from what the meter kept of the first.
TEST_F(CHealthMeterTest, TheBossMeterReadsEachBossAnewAndForgetsOneThatIsGone) {
  CMeterContainer container;
  container.vOnGameLoopStart();
  BossHealthMeterControl& meter = *container.m_poBoss;
  EXPECT_FALSE(meter.m_bActive);
  FlashEvent show(eFlashEvent_BossMeterShow);
  container.vHandleEvent(show);
  EXPECT_FALSE(meter.m_bActive) << "a show without a boss is ignored";
  CCharacter* first = new CCharacter;
  first->m_fHealth = 50.0f;
  show.pObject1 = first;
  container.vHandleEvent(show);
  EXPECT_TRUE(meter.m_bActive);
  EXPECT_EQ(meter.m_fShownValue, 50.0f);
  EXPECT_NEAR(member(meter.m_oFill, "_xscale"), 50.0, 1e-3);
  container.vHandleEvent(FlashEvent(eFlashEvent_BossMeterHide));
  EXPECT_FALSE(meter.m_bActive);
  EXPECT_EQ(meter.poGetBoss(), nullptr);
  // This boss has a maximum of its own, 400, so a maximum left from the first boss would show.
  CHarvik* second = new CHarvik;
  second->m_fHealthMax = 400.0f;
  second->m_fHealth = 300.0f;
  show.pObject1 = second;
  container.vHandleEvent(show);
  EXPECT_EQ(meter.m_fMaxValue, 400.0f);
  EXPECT_EQ(meter.m_fShownValue, 300.0f);
  second->m_fHealth = 100.0f;
  // One millisecond of draining takes 10 off, from 300 to 290, though the boss is already at 100.
  container.vUpdate(0.001f);
  EXPECT_NEAR(meter.m_fShownValue, 290.0f, 1e-3f);
  EXPECT_EQ(member(meter.m_oFill, "_currentframe"), 4.0) << "the boss's fill plays damaged";
  // The boss is deleted while its meter is still up, with no hide event before it. The meter then
  // answers with the last health it read, 100.
  delete second;
  EXPECT_EQ(meter.poGetBoss(), nullptr) << "a deleted boss is forgotten";
  EXPECT_EQ(meter.fGetHealthCurrent(), 100.0f);
  // Nothing is checked after this update: it has to run without touching the deleted boss.
  container.vUpdate(0.001f);
  delete first;
}

}  // namespace
