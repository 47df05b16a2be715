// The mission details over the sample disc's movie: the four rows from the working slot's
// progress data (the last mission counting its first file and the best combo of both), the
// icons, the level's objective and the current mission's, which is empty before any.
#include "game/flow/MissionSystem.h"
#include "game/ui/menus/screens/MissionDetailsScreen.h"
#include "game/ui/menus/screens/PauseScreen.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

#include <cstdio>
#include <cstring>

namespace {

// Opens the mission details from the pause screen and compares the texts and icons with the
// progress data set beforehand. found writes a level's finds to gPersistentData, and openDetails
// goes through the pause screen's action. The screen is opened anew for every case, since its rows
// are checked as they stand after opening. The mission id lives in the global theMissionManager,
// and TearDown sets it back to -1, which means no mission.
class CMissionDetailsScreenTest : public CFrontEndScreenTest {
 protected:
  void TearDown() override {
    theMissionManager.m_nCurrentMissionID = -1;
    CFrontEndScreenTest::TearDown();
  }
  MissionDetailsScreen* openDetails() {
    if (!openFromPause(PauseScreen::eAction_MissionDetails)) return nullptr;
    return dynamic_cast<MissionDetailsScreen*>(top());
  }
  // A level's finds: bombs and prisoners from the first id, its relic and best combo.
  static void found(ELevel level, int bombs, int prisoners, bool bRelic, int combo) {
    // Only sets flags and never clears one, so a smaller count after a larger one needs
    // resetProgress in between. The relic and the combo are overwritten.
    for (int i = 0; i < bombs; ++i) gPersistentData->m_aanBombDestroyed[level][i] = 1;
    for (int i = 0; i < prisoners; ++i) gPersistentData->m_aabPOWRescued[level][i] = 1;
    gPersistentData->m_abRelicCollected[level] = bRelic ? 1 : 0;
    gPersistentData->m_anTopCombo[level] = combo;
  }
  // Walks from the root clip to the row's icon and returns its current frame as text. Rows count
  // from 0, so row 0 is the clip stat00.
  std::string icon(const MissionDetailsScreen& screen, int row) {
    GFxValue container, stat, clip, frame;
    char name[16];
    snprintf(name, sizeof name, "stat0%i", row);
    screen.m_oRootClip.GetMember("container", &container);
    container.GetMember(name, &stat);
    stat.GetMember("icon", &clip);
    clip.GetMember("_currentframe", &frame);
    return std::to_string(static_cast<int>(frame.GetNumber()));
  }
};

TEST_F(CMissionDetailsScreenTest, TheRowsCountTheLevelsFinds) {
  // Level 4's finds in the first case must not leak into level 3. For the last mission, bombs,
  // prisoners and relic come from file 8 alone, even when file 9 is current and has more. The
  // combo is the larger of both: max(12, 30) = 30 in one case and max(31, 30) = 31 in the other.
  const struct {
    const char* szLabel;
    ELevel eLevel;
    void (*fnSetup)();
    const char* aszValues[4];
  } cases[] = {
      {"a middle level", 3, [] { found(3, 2, 1, true, 5); found(4, 9, 3, true, 40); }, {"2/10", "1/3", "1/1", "5"}},
      {"nothing found", 5, [] {}, {"0/10", "0/3", "0/1", "0"}},
      {"the first level has no relic", 0, [] { found(0, 10, 3, true, 7); }, {"10/10", "3/3", "0/0", "7"}},
      {"the last mission's first file", 8, [] { found(8, 4, 2, true, 12); found(9, 0, 0, false, 30); },
       {"4/10", "2/3", "1/1", "30"}},
      {"the last mission's second file", 9, [] { found(8, 4, 2, false, 31); found(9, 9, 3, true, 30); },
       {"4/10", "2/3", "0/1", "31"}},
  };
  const char* const labels[4] = {"$ui_md_stat_001", "$ui_md_stat_002", "$ui_md_stat_003", "$ui_md_stat_004"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLabel);
    // Clears the finds of the case before; the level and the setup have to follow it, and the
    // opening comes last.
    resetProgress();
    gPersistentData->m_eCurrentLevel = c.eLevel;
    c.fnSetup();
    MissionDetailsScreen* screen = openDetails();
    ASSERT_NE(screen, nullptr);
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(text(screen->m_aStats[row].m_oLabel), labels[row]) << row;
      EXPECT_EQ(text(screen->m_aStats[row].m_oValue), c.aszValues[row]) << row;
      // Movie frames count from 1, so row 0 stands on frame 1.
      EXPECT_EQ(icon(*screen, row), std::to_string(row + 1)) << "skull, pow, relic, combo";
    }
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CMissionDetailsScreenTest, TheObjectivesFollowTheCurrentMission) {
  // 0 is a valid mission and yields $mission_objective_0; only a negative id leaves the text
  // empty.
  for (int mission : {-1, 0, 12}) {
    SCOPED_TRACE(mission);
    theMissionManager.m_nCurrentMissionID = mission;
    MissionDetailsScreen* screen = openDetails();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(text(screen->m_oMissionBody), mission < 0 ? "" : "$mission_objective_" + std::to_string(mission));
    EXPECT_EQ(text(screen->m_oLevelBody), "$level_objective");
    EXPECT_EQ(text(screen->m_oLevelHeader), "$ui_md_header_001");
    EXPECT_EQ(text(screen->m_oMissionHeader), "$ui_md_header_002");
    EXPECT_EQ(text(screen->m_oHeaderLabel), "$ui_md_header");
    m_poMenus->exitMenuSystem();
  }
}

TEST_F(CMissionDetailsScreenTest, OnlyBackWhileActiveLeavesAndNothingIsWritten) {
  gPersistentData->m_eCurrentLevel = 2;
  found(2, 1, 1, false, 3);
  uint8_t before[CPersistentData::kStoredSize], after[CPersistentData::kStoredSize];
  // Taken after the setup and before the opening, so the comparison at the end covers opening,
  // input and outro together.
  gPersistentData->vWriteStored(before);
  MissionDetailsScreen* screen = openDetails();
  ASSERT_NE(screen, nullptr);
  press(kButtonA);
  step();
  releasePad();
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Active) << "accept does nothing";
  // The state is forced by hand to send the same button in a state that must ignore it; below it
  // is put back to Active, where back does work.
  screen->m_eScreenState = FlashScreenBase::eScreenState_Intro;
  press(kButtonB);
  step();
  releasePad();
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_Intro) << "back during the intro does nothing";
  screen->m_eScreenState = FlashScreenBase::eScreenState_Active;
  press(kButtonB);
  step();
  releasePad();
  EXPECT_EQ(screen->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  gPersistentData->vWriteStored(after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0) << "the progress data is only read";
}

}  // namespace
