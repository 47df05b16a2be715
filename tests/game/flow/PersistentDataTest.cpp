// The progress record as the menus use it: the level table, best times and combos over
// ranges, the completed level's unlocks, and the options the slot keeps.
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "core/String.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Exercises a progress record made afresh for each test, together with the global working slot,
// where the options live. Difficulty set through a record lands in that slot, and the scales read
// it back from there, so the two are tested side by side. The slot outlives a test, which is why
// the teardown resets it with its options. Many checks use the ids just outside a range, since the
// record must answer those without changing.
class CPersistentDataTest : public ::testing::Test {
 protected:
  void TearDown() override { gActiveSlot.reset(true); }
  CPersistentData m_oData;
};

TEST_F(CPersistentDataTest, TheLevelTable) {
  EXPECT_STREQ(CPersistentData::szGetLevel(0), "Level1.lvl");
  EXPECT_STREQ(CPersistentData::szGetLevel(9), "Level9Boss.lvl");
  // Levels run from 0 to 9, and the two sides differ: -1 is named "Unknown", while 10, one past
  // the end, gives an empty name.
  EXPECT_STREQ(CPersistentData::szGetLevel(-1), "Unknown");
  EXPECT_STREQ(CPersistentData::szGetLevel(10), "");
  // The lookup ignores case, and a name it doesn't know, or null, gives -1.
  EXPECT_EQ(CPersistentData::eGetLevel("level9boss.lvl"), 9);
  EXPECT_EQ(CPersistentData::eGetLevel("Unknown"), -1);
  EXPECT_EQ(CPersistentData::eGetLevel(nullptr), -1);
}

TEST_F(CPersistentDataTest, RangesOfTimesAndCombos) {
  m_oData.m_afBestTime[1] = 10.0f;
  m_oData.m_afBestTime[2] = 0.0f;
  m_oData.m_afBestTime[3] = 5.5f;
  m_oData.m_anTopCombo[2] = 9;
  // The range is summed with both ends included: 10 + 0 + 5.5 = 15.5. Given backwards, as 3 to 1,
  // it is empty and gives 0.
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(1, 3), 15.5f);
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(3, 1), 0.0f);
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(4, 9), 0.0f) << "no level of the range has a time";
  // Asked for alone, a level with no time gives the mark -1. A range leaves such levels out of its
  // sum, so 4 to 9 above gives 0 and not -6.
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(4), -1.0f);
  EXPECT_FLOAT_EQ(m_oData.getBestPlayTime(10), 0.0f);
  EXPECT_EQ(m_oData.getTopCombo(0, 9), 9);
  // A range starting outside the table gives 0 as a whole, even though level 2, with its combo of
  // 9, lies within it.
  EXPECT_EQ(m_oData.getTopCombo(-1, 9), 0);
  EXPECT_EQ(m_oData.getBombsCollected(-5), 0);
}

TEST_F(CPersistentDataTest, ALevelTimeIsKeptOnlyWhenItBeatsTheBest) {
  m_oData.m_eCurrentLevel = 2;
  m_oData.m_fLevelTimer = 12.0f;
  EXPECT_TRUE(m_oData.levelTimeComplete()) << "no best time yet";
  // No best time is marked by -1, so 0 counts as a time, and 12 doesn't beat it. Against 20 below,
  // 12 does and is stored.
  m_oData.m_afBestTime[2] = 0.0f;
  EXPECT_FALSE(m_oData.levelTimeComplete()) << "a best of exactly 0 is neither none nor beaten";
  m_oData.m_afBestTime[2] = 20.0f;
  EXPECT_TRUE(m_oData.levelTimeComplete());
  EXPECT_FLOAT_EQ(m_oData.m_afBestTime[2], 12.0f);
}

TEST_F(CPersistentDataTest, CompletingTheLastLevelUnlocksOnce) {
  m_oData.vSetMaxLevelCompleted(4);
  EXPECT_FALSE(m_oData.bSkinUnlocked(1));
  // Level 9 is the last; reaching it opens skin 1 and dossier 2 together, where level 4 opened no
  // skin.
  m_oData.vSetMaxLevelCompleted(9);
  EXPECT_TRUE(m_oData.bSkinUnlocked(1));
  EXPECT_TRUE(m_oData.bCharacterDossierAvailable(2));
  m_oData.vSetMaxLevelCompleted(3);
  EXPECT_EQ(m_oData.m_eMaxLevelCompleted, 9) << "never lowered";
  EXPECT_FALSE(m_oData.bCharacterDossierAvailable(25));
  EXPECT_FALSE(m_oData.bCharacterDossierAvailable(-1));
}

TEST_F(CPersistentDataTest, OptionsLiveInTheWorkingSlot) {
  // Difficulties run from 0 to 2; 3 is past them and leaves the slot at 1, the value a full reset
  // gives.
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

namespace {

TEST_F(CPersistentDataTest, ConceptArtGivesTheLastFiveTogether) {
  struct SCase {
    int nStored, nAdd, nUnlocked, nAdded;
  };
  // The count stops at 143, and reaching 139 jumps straight there: 138 + 1 adds 5. A stored count
  // below 0 is taken as 0 (-7 + 2 gives 2), 140 + 9 is cut to 143 and adds 3, and adding 0 or less
  // changes nothing.
  const SCase cases[] = {{138, 1, 143, 5}, {0, 4, 4, 4},    {-7, 2, 2, 2},    {140, 9, 143, 3},
                         {10, 0, 10, 0},   {10, -3, 10, 0}, {0, INT32_MAX, 143, 143}};
  for (const SCase& c : cases) {
    m_oData.m_nConceptArtUnlocked = c.nStored;
    // The return value is the number really added, which the cap and the jump can make smaller or
    // larger than the number asked for.
    EXPECT_EQ(m_oData.vAddUnlockedConceptArt(c.nAdd), c.nAdded) << c.nStored << " + " << c.nAdd;
    EXPECT_EQ(m_oData.m_nConceptArtUnlocked, c.nUnlocked) << c.nStored << " + " << c.nAdd;
  }
}

TEST_F(CPersistentDataTest, OutOfRangeIdsReportAndChangeNothing) {
  // An untouched record to compare with once the refused calls are done.
  CPersistentData before;
  // The reports go to standard output, so the capture must begin before the first refused call.
  testing::internal::CaptureStdout();
  m_oData.vSetBombDestroyed(10, 0);
  m_oData.vSetBombDestroyed(0, 10);
  m_oData.vSetChallengeComplete(-1, 0);
  m_oData.vSetChallengeComplete(0, 4);
  m_oData.vSetPOWRescued(0, 3);
  m_oData.vSetRelicPickedup(10);
  EXPECT_FALSE(m_oData.bPOWRescued(-2, 0));
  EXPECT_FALSE(m_oData.bGetBombDestroyed(0, -1));
  EXPECT_FALSE(m_oData.bGetChallengeComplete(0, 4));
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_NE(output.find("CPersistentData::vSetBombDestroyed: eLevel 10 OOB"), std::string::npos);
  EXPECT_NE(output.find("CPersistentData::vSetBombDestroyed: bombID 10 OOB"), std::string::npos);
  EXPECT_NE(output.find("CPersistentData::vSetChallengeComplete: eLevel -1 OOB"), std::string::npos);
  EXPECT_NE(output.find("CPersistentData::vSetChallengeComplete: challengeID 4 OOB"), std::string::npos);
  EXPECT_NE(output.find("CPersistentData::vSetPOWRescued: nPOW 3 OOB"), std::string::npos);
  EXPECT_NE(output.find("CPersistentData::bPOWRescued: eLevel -2 OOB"), std::string::npos);
  EXPECT_NE(output.find("CPersistentData::bGetBombDestroyed: nBombID -1 OOB"), std::string::npos);
  uint8_t a[CPersistentData::kStoredSize], b[CPersistentData::kStoredSize];
  // Comparing the stored forms checks all that would be saved in one go, rather than field by
  // field. The untouched record's bytes in b serve again for the second comparison below.
  m_oData.vWriteStored(a);
  before.vWriteStored(b);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << "nothing changed";
  // Dossier and skin ids outside the arrays read false and write nothing.
  m_oData.setCharacterDossierStatus(25, true);
  m_oData.setCharacterDossierStatus(-1, true);
  EXPECT_FALSE(m_oData.bCharacterDossierAvailable(25));
  EXPECT_FALSE(m_oData.bSkinUnlocked(3));
  m_oData.vWriteStored(a);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST_F(CPersistentDataTest, CollectablesAddConceptArtOnFirstFindOnly) {
  // Bombs 0 to 8, nine of the level's ten, so that the next one completes the set and brings its 4
  // pieces.
  for (int bomb = 0; bomb < 9; ++bomb) m_oData.vSetBombDestroyed(3, bomb);
  EXPECT_EQ(m_oData.m_nConceptArtUnlocked, 0) << "bombs before the tenth add nothing";
  m_oData.vSetBombDestroyed(3, 9);
  EXPECT_EQ(m_oData.m_nConceptArtUnlocked, 4);
  m_oData.vSetBombDestroyed(3, 9);
  EXPECT_EQ(m_oData.m_nConceptArtUnlocked, 4) << "a bomb twice changes nothing";
  EXPECT_EQ(m_oData.getBombsCollected(3), 10);
  // The first two prisoners of a level add one piece each, 4 to 6; the third, which completes the
  // three, adds five, 6 to 11.
  m_oData.vSetPOWRescued(2, 0);
  m_oData.vSetPOWRescued(2, 1);
  EXPECT_EQ(m_oData.m_nConceptArtUnlocked, 6);
  m_oData.vSetPOWRescued(2, 2);
  EXPECT_EQ(m_oData.m_nConceptArtUnlocked, 11);
  // getPOWRescued() is given no level here and counts for the current one, so that is set to the
  // level of the rescues first.
  m_oData.m_eCurrentLevel = 2;
  EXPECT_EQ(m_oData.getPOWRescued(), 3);
}

TEST_F(CPersistentDataTest, RelicsOfLevelsOneToEightUnlockTheSet) {
  // Levels 0 and 9 have relics that add concept art but don't count towards the set. With levels 1
  // to 7 that makes nine relics and nine pieces, and skin 0 stays locked until level 8's.
  m_oData.vSetRelicPickedup(0);
  m_oData.vSetRelicPickedup(9);
  for (int level = 1; level <= 7; ++level) m_oData.vSetRelicPickedup(level);
  EXPECT_FALSE(m_oData.bSkinUnlocked(0));
  EXPECT_EQ(m_oData.m_nConceptArtUnlocked, 9);
  m_oData.vSetRelicPickedup(8);
  EXPECT_TRUE(m_oData.bSkinUnlocked(0));
  EXPECT_TRUE(m_oData.bCharacterDossierAvailable(1));
  // The relics' unlocks don't use up the last level's: skin 1 and dossier 2 still open afterwards.
  m_oData.vSetMaxLevelCompleted(9);
  EXPECT_TRUE(m_oData.bSkinUnlocked(1));
  EXPECT_TRUE(m_oData.bCharacterDossierAvailable(2));
}

TEST_F(CPersistentDataTest, DifficultyScalesAndSkins) {
  struct SCase {
    int nDifficulty;
    float fStun, fGround, fQueue;
  };
  const SCase cases[] = {{0, 2.0f, 2.0f, 1.5f}, {1, 1.0f, 1.0f, 1.0f}, {2, 0.5f, 0.5f, 0.75f}};
  for (const SCase& c : cases) {
    gPersistentData->setDifficulty(c.nDifficulty);
    // An argument of -1 asks for the scale of the difficulty now set in the slot, so the result
    // follows each row.
    EXPECT_FLOAT_EQ(m_oData.fGetTweak_Stun_Difficulty_Scalar(-1), c.fStun);
    EXPECT_FLOAT_EQ(m_oData.fGetTweak_GroundTimeDifficultyScale(), c.fGround);
    EXPECT_FLOAT_EQ(m_oData.fGetTweak_DelayTimerDifficulty_Scale(), c.fQueue);
  }
  // A difficulty passed in wins over the slot's: the last row left the slot at 2, whose scale is
  // 0.5, yet 0 gives 2.
  EXPECT_FLOAT_EQ(m_oData.fGetTweak_Stun_Difficulty_Scalar(0), 2.0f);
  DynamicString cit;
  m_oData.vGetHarvikCit(cit);
  EXPECT_STREQ(static_cast<const char*>(cit), "zarn_default.cit");
  m_oData.m_eSelectedSkin = 1;
  m_oData.vGetHarvikCit(cit);
  EXPECT_STREQ(static_cast<const char*>(cit), "zarn_ultimate.cit");
  // No skin has the number 7: the call reports it and falls back to the default file. The string
  // still holds the ultimate skin's name from the call before, so the last check shows that it is
  // overwritten.
  m_oData.m_eSelectedSkin = 7;
  testing::internal::CaptureStdout();
  m_oData.vGetHarvikCit(cit);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unknown harvik skin enum 7"), std::string::npos);
  EXPECT_STREQ(static_cast<const char*>(cit), "zarn_default.cit");
}

}  // namespace

// A count of one takes the words for one ("1 prisoner rescued"), any other count the words
// for many; with no text database loaded the words are the keys themselves.
TEST(PersistentDataAnnouncementTest, ACountOfOneTakesTheWordsForOne) {
  const struct {
    int nCount;
    const char* szShown;
  } cases[] = {{1, "1 one"}, {2, "2 many"}, {0, "0 many"}, {9, "9 many"}};
  for (const auto& c : cases) {
    char text[64];
    // The format takes the count first and then the chosen word, so a count of 0 gives "0 many".
    CPersistentData::vFormatCountAnnouncement(text, sizeof text, "%i %s", c.nCount, "one", "many");
    EXPECT_STREQ(text, c.szShown) << c.nCount;
  }
}
