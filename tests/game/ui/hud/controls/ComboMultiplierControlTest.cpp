// The combo counter and the experience badge over the sample HUD movie: the digits of a
// count, the badge by the thresholds and the upgrades owned, the ways the counter goes
// when a combo ends, and the badge's "xp" in German.
#include "core/Language.h"
#include "core/math/MathUtil.h"
#include "game/flow/PersistentData.h"
#include "game/ui/hud/controls/AttackDescriptionControl.h"
#include "game/ui/hud/controls/ComboMultiplierControl.h"
#include "tests/game/ui/hud/controls/HudControlFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The movie's counter labels and the "xp" look for German.
const double kComboIntroFrame = 2.0, kComboUpdateFrame = 5.0, kComboOutroFrame = 8.0, kComboOutroQuickFrame = 13.0,
             kComboOutroEndFrame = 17.0;
const double kComboGermanFrame = 2.0;

class CComboMultiplierControlTest : public CHudControlTest {
 protected:
  void SetUp() override {
    CHudControlTest::SetUp();
    std::memcpy(m_abPreviousUpgrades, gPersistentData->m_abUpgradeUnlocked, sizeof m_abPreviousUpgrades);
    std::memset(gPersistentData->m_abUpgradeUnlocked, 0, sizeof m_abPreviousUpgrades);
  }
  void TearDown() override {
    m_poContainer.reset();
    std::memcpy(gPersistentData->m_abUpgradeUnlocked, m_abPreviousUpgrades, sizeof m_abPreviousUpgrades);
    CHudControlTest::TearDown();
  }
  void start() {
    m_poContainer.reset(new CHudControlContainer({[] { return new AttackDescriptionControl(false); },
                                                  [] { return new ComboMultiplierControl(true); }}));
    m_poContainer->vOnGameLoopStart();
    m_poCombo = m_poContainer->control<ComboMultiplierControl>(1);
    m_poDescription = m_poContainer->control<AttackDescriptionControl>(0);
  }
  // The hero's combo at the count with the part of its time left, and one frame.
  void combo(int count, float timeLeft = 1.0f) {
    m_poHero->m_nComboCount = count;
    m_poHero->m_fComboTimer = (1.0f - timeLeft) * CHarvik::sGVar_fComboCountResetTime;
    m_poContainer->vUpdate(1.0f / 30.0f);
  }
  // The digits the counter shows, leftmost first, from the visible digit clips.
  std::string digits() const {
    std::string shown;
    for (const GFxValue& digit : m_poCombo->m_aoCounterDigits)
      if (hudVisible(digit)) shown += static_cast<char>('0' + static_cast<int>(hudFrame(digit)) - 1);
    return shown;
  }

  uint8_t m_abPreviousUpgrades[CPersistentData::kUpgradeCount];
  std::unique_ptr<CHudControlContainer> m_poContainer;
  ComboMultiplierControl* m_poCombo = nullptr;
  AttackDescriptionControl* m_poDescription = nullptr;
};

TEST_F(CComboMultiplierControlTest, TheCounterShowsUpToThreeDigitsOfTheCount) {
  start();
  ASSERT_TRUE(m_poCombo->m_aoCounterDigits[2].IsObject());
  const struct {
    int nCount;
    const char* szShown;
    double dLayout;
  } cases[] = {{7, "7", 1.0}, {12, "12", 2.0}, {345, "345", 3.0}, {1234, "234", 3.0}, {100, "100", 3.0}};
  for (const auto& c : cases) {
    m_poCombo->vSetComboCounterDigits(c.nCount);
    EXPECT_EQ(digits(), c.szShown) << c.nCount;
    EXPECT_EQ(hudFrame(m_poCombo->m_oInnerCounter), c.dLayout) << c.nCount;
  }
  m_poCombo->vSetComboCounterDigits(0);
  EXPECT_EQ(digits(), "");
}

TEST_F(CComboMultiplierControlTest, TheCounterComesAtTwoHitsAndUpdatesOnEachHit) {
  start();
  combo(1);
  EXPECT_FALSE(hudVisible(m_poCombo->m_oCounter)) << "one hit is no combo";
  combo(2);
  EXPECT_EQ(hudFrame(m_poCombo->m_oCounter), kComboIntroFrame);
  EXPECT_EQ(digits(), "2");
  combo(3);
  EXPECT_EQ(hudFrame(m_poCombo->m_oCounter), kComboUpdateFrame);
  EXPECT_EQ(digits(), "3");
}

TEST_F(CComboMultiplierControlTest, TheBadgeComesFromTheTenthHitOnlyWithItsUpgrade) {
  for (bool bOwned : {false, true}) {
    gPersistentData->m_abUpgradeUnlocked[ComboMultiplierControl::kUpgradeX2Bonus] = bOwned;
    start();
    for (int count = 2; count <= 12; ++count) {
      combo(count);
      const int expected = bOwned && count >= 10 ? 10 : 0;
      EXPECT_EQ(m_poCombo->m_nMultiplier, expected) << count << (bOwned ? " owned" : " not owned");
    }
    EXPECT_EQ(hudVisible(m_poCombo->m_oMultiplier), bOwned);
    if (bOwned) {
      EXPECT_EQ(hudFrame(m_poCombo->m_oDigitA), 1.0) << "2x";
    }
  }
  // Past the 3x threshold with its upgrade the badge turns to 3x; the combo's end takes
  // the badge down.
  gPersistentData->m_abUpgradeUnlocked[ComboMultiplierControl::kUpgradeX3Bonus] = 1;
  combo(20);
  EXPECT_EQ(m_poCombo->m_nMultiplier, 20);
  EXPECT_EQ(hudFrame(m_poCombo->m_oDigitB), 2.0) << "3x";
  combo(0);
  EXPECT_EQ(m_poCombo->m_nMultiplier, 0);
}

// A combo that has ended leaves nothing of its counter on screen, however it ended: at once
// with the quick outro, or faded first by the outro and then gone from that faded look.
TEST_F(CComboMultiplierControlTest, ACombosEndTakesItsCounterOffTheScreen) {
  start();
  // Ended with 70 per cent of its time left: the quick outro.
  for (int count = 2; count <= 5; ++count) combo(count);
  combo(5, 0.7f);
  EXPECT_LT(hudFrame(m_poCombo->m_oCounter), kComboOutroFrame) << "no fading yet";
  combo(0, 0.7f);
  EXPECT_EQ(hudFrame(m_poCombo->m_oCounter), kComboOutroQuickFrame);
  EXPECT_EQ(digits(), "");
  for (int frame = 0; frame < 5; ++frame) combo(0, 0.7f);
  EXPECT_FALSE(hudVisible(m_poCombo->m_oCounter)) << "gone after the quick outro";
  // Run down to 60 per cent first: the outro, once; at the end the faded counter goes.
  for (int count = 2; count <= 5; ++count) combo(count);
  combo(5, 0.6f);
  EXPECT_EQ(hudFrame(m_poCombo->m_oCounter), kComboOutroFrame);
  for (int frame = 0; frame < 8; ++frame) combo(5, 0.5f);
  EXPECT_GT(hudFrame(m_poCombo->m_oCounter), kComboOutroFrame) << "played once: it goes on";
  EXPECT_TRUE(hudVisible(m_poCombo->m_oCounter)) << "faded, the combo still running";
  combo(0, 0.5f);
  EXPECT_EQ(hudFrame(m_poCombo->m_oCounter), kComboOutroEndFrame);
  EXPECT_EQ(digits(), "");
  for (int frame = 0; frame < 5; ++frame) combo(0, 0.5f);
  EXPECT_FALSE(hudVisible(m_poCombo->m_oCounter)) << "no faded \"HITS\" left after the combo";
  EXPECT_TRUE(m_poCombo->m_bCounterOutroPlayed);
}

TEST_F(CComboMultiplierControlTest, AComboWithoutAResetTimeHasNoTimeLeftAndFades) {
  start();
  const float previous = CHarvik::sGVar_fComboCountResetTime;
  CHarvik::sGVar_fComboCountResetTime = 0.0f;
  EXPECT_EQ(m_poHero->fComboPercentTimeRemaining(), 0.0f) << "no division by a reset time of 0";
  for (int count = 2; count <= 3; ++count) combo(count, 0.0f);
  combo(3, 0.0f);
  EXPECT_EQ(hudFrame(m_poCombo->m_oCounter), kComboOutroFrame);
  CHarvik::sGVar_fComboCountResetTime = previous;
}

TEST_F(CComboMultiplierControlTest, TheBadgesXpTakesTheGermanLookOnlyInGerman) {
  const ELanguage previous = currentLanguage;
  for (ELanguage language : {eLanguageGerman, eLanguageEnglish}) {
    currentLanguage = language;
    start();
    for (const GFxValue* part : {&m_poCombo->m_oMultiplierA, &m_poCombo->m_oMultiplierB}) {
      GFxValue xp;
      ASSERT_TRUE(part->GetMember("xp", &xp));
      EXPECT_EQ(hudFrame(xp), language == eLanguageGerman ? kComboGermanFrame : 1.0) << language;
    }
  }
  currentLanguage = previous;
}

TEST_F(CComboMultiplierControlTest, AnAttackDescriptionDrawsOneTextOfItsKind) {
  start();
  ASSERT_TRUE(m_poDescription->m_oText.IsObject());
  GFxValue text;
  for (int kind : {0, 0, 0, 1, 5, 6, 12}) {
    gRandomNumber = static_cast<uint32_t>(kind * 7919 + 11);
    const uint32_t draw = (gRandomNumber * 1103515245u + 12345u) & 0x7FFFFFFFu;
    m_poContainer->send(eFlashEvent_AttackDescription, kind);
    m_poDescription->m_oText.GetText(&text);
    EXPECT_STREQ(text.GetString(), AttackDescriptionControl::kDescriptionTexts[kind][draw % (kind == 0 ? 3 : 2)])
        << kind;
    EXPECT_EQ(gRandomNumber, draw) << "one draw";
  }
  // Kind 13 draws nothing and keeps the text, but the text still plays "on".
  m_poContainer->vUpdate(0.5f);
  const std::string before = text.GetString();
  const uint32_t seed = gRandomNumber;
  m_poContainer->send(eFlashEvent_AttackDescription, 13);
  m_poDescription->m_oText.GetText(&text);
  EXPECT_EQ(text.GetString(), before);
  EXPECT_EQ(gRandomNumber, seed);
  EXPECT_EQ(hudFrame(m_poDescription->m_oRootClip), 2.0) << "\"on\"";
}

}  // namespace
