// The progress record as the menus use it: the level table, best times and combos over
// ranges, the completed level's unlocks, and the options the slot keeps.
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"

#include <gtest/gtest.h>

namespace {

class CPersistentDataTest : public ::testing::Test {
 protected:
  void TearDown() override { gActiveSlot.reset(true); }
  CPersistentData m_oData;
};

TEST_F(CPersistentDataTest, TheLevelTable) {
  EXPECT_STREQ(CPersistentData::szGetLevel(0), "Level1.lvl");
  EXPECT_STREQ(CPersistentData::szGetLevel(9), "Level9Boss.lvl");
  EXPECT_STREQ(CPersistentData::szGetLevel(-1), "Unknown");
  EXPECT_STREQ(CPersistentData::szGetLevel(10), "");
  EXPECT_EQ(CPersistentData::eGetLevel("level9boss.lvl"), 9);
  EXPECT_EQ(CPersistentData::eGetLevel("Unknown"), -1);
  EXPECT_EQ(CPersistentData::eGetLevel(nullptr), -1);
}

TEST_F(CPersistentDataTest, RangesOfTimesAndCombos) {
  m_oData.m_afBestTime[1] = 10.0f;
  m_oData.m_afBestTime[2] = 0.0f;
  m_oData.m_afBestTime[3] = 5.5f;
  m_oData.m_anTopCombo[2] = 9;
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(1, 3), 15.5f);
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(3, 1), 0.0f);
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(4, 9), 0.0f) << "no level of the range has a time";
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(4), -1.0f);
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(10), 0.0f);
  EXPECT_EQ(m_oData.getTopCombo(0, 9), 9);
  EXPECT_EQ(m_oData.getTopCombo(-1, 9), 0);
  EXPECT_EQ(m_oData.getBombsCollected(-5), 0);
}

TEST_F(CPersistentDataTest, ALevelTimeIsKeptOnlyWhenItBeatsTheBest) {
  m_oData.m_eCurrentLevel = 2;
  m_oData.m_fLevelTimer = 12.0f;
  EXPECT_TRUE(m_oData.levelTimeComplete()) << "no best time yet";
  m_oData.m_afBestTime[2] = 0.0f;
  EXPECT_FALSE(m_oData.levelTimeComplete()) << "a best of exactly 0 is neither none nor beaten";
  m_oData.m_afBestTime[2] = 20.0f;
  EXPECT_TRUE(m_oData.levelTimeComplete());
  EXPECT_FLOAT_EQ(m_oData.m_afBestTime[2], 12.0f);
}

TEST_F(CPersistentDataTest, CompletingTheLastLevelUnlocksOnce) {
  m_oData.vSetMaxLevelCompleted(4);
  EXPECT_FALSE(m_oData.bSkinUnlocked(1));
  m_oData.vSetMaxLevelCompleted(9);
  EXPECT_TRUE(m_oData.bSkinUnlocked(1));
  EXPECT_TRUE(m_oData.bCharacterDossierAvailable(2));
  m_oData.vSetMaxLevelCompleted(3);
  EXPECT_EQ(m_oData.m_eMaxLevelCompleted, 9) << "never lowered";
  EXPECT_FALSE(m_oData.bCharacterDossierAvailable(25));
  EXPECT_FALSE(m_oData.bCharacterDossierAvailable(-1));
}

TEST_F(CPersistentDataTest, OptionsLiveInTheWorkingSlot) {
  gPersistentData->setDifficulty(3);
  EXPECT_EQ(gSlotOptions->m_eDifficulty, 1);
  m_oData.setDifficulty(2);  // whatever record, the working slot's options
  EXPECT_EQ(gActiveSlot.m_oOptions.m_eDifficulty, 2);
  gActiveSlot.reset(false);
  EXPECT_EQ(gActiveSlot.m_oOptions.m_eDifficulty, 2) << "a reset without the options keeps them";
  gActiveSlot.reset(true);
  EXPECT_EQ(gActiveSlot.m_oOptions.m_eDifficulty, 1);
  EXPECT_EQ(gActiveSlot.m_oOptions.m_nGamma, 13);
}

}  // namespace
