/*
 * Turns the working slot's progress into four rows of text and pushes them, with the header and
 * objective texts, into the movie at start-up. vInitialize has vFillStats format the rows into
 * m_aStats, then looks up the clips and copies the texts over, so nothing here refreshes the
 * figures while the screen is open. Leaving takes two steps: vHandleInput starts the back outro,
 * and vFlashCallback returns to the parent when the movie reports state 2. A missing text clip is
 * skipped without stopping the others, but without the container only the header and the help text
 * are set.
 */
#include "game/ui/menus/screens/MissionDetailsScreen.h"

#include "game/flow/MissionSystem.h"
#include "game/flow/PersistentData.h"

#include <cstdio>
#include <cstring>

const char* const c_szMissionDetailsScreenGameAssetName = "frontend\\MissionDetailsScreen.swf";
const char* const c_szMissionDetailsScreenFlashAssetName = "MissionDetailsScreen.swf";
// Indexed by statistic row, so the order has to match kDetailsStatLabels and the slots vFillStats
// writes: bombs, prisoners, relics, combo.
const char* const c_aszDetailIconFrameNames[4] = {"skull", "pow", "relic", "combo"};

namespace {

const char* const kDetailsStatLabels[MissionDetailsScreen::kStatCount] = {"$ui_md_stat_001", "$ui_md_stat_002",
                                                                          "$ui_md_stat_003", "$ui_md_stat_004"};
// The last mission spans two level files: its counts are the first's, its combo the best
// of both.
const ELevel kDetailsLastMissionFirst = 8;
const ELevel kDetailsLastMissionSecond = 9;
const int kDetailsRelicsPerLevel = 1;

// A lookup that found no clip leaves an undefined value, and the IsObject test then drops the
// write, so callers need not check each field.
void detailsSetText(GFxValue& field, const char* text) {
  if (field.IsObject()) field.SetMember("text", GFxValue(text));
}

}  // namespace

MissionDetailsScreen::MissionDetailsScreen() : m_aStats() {
  MissionDetailsScreen::vResetValues();
  vInitScreen(kScreenType, c_szMissionDetailsScreenGameAssetName, c_szMissionDetailsScreenFlashAssetName);
}

MissionDetailsScreen::~MissionDetailsScreen() { MissionDetailsScreen::vRelease(); }

void MissionDetailsScreen::vFillStats() {
  for (int i = 0; i < kStatCount; ++i)
    snprintf(m_aStats[i].m_szLabel, sizeof m_aStats[i].m_szLabel, "%s", kDetailsStatLabels[i]);
  const CPersistentData& progress = *gPersistentData;
  const ELevel level = progress.m_eCurrentLevel;
  // relicsMax is lowered only for level 0, whose row reads 0/0 where another level without a find
  // reads 0/1.
  unsigned bombs, prisoners, relics, relicsMax = kDetailsRelicsPerLevel, combo;
  // Levels 8 and 9 give the same rows: with 3 bombs recorded for level 8, either one shows 3 over
  // kBombsPerLevel, and getTopCombo is handed both levels.
  if (level == kDetailsLastMissionFirst || level == kDetailsLastMissionSecond) {
    bombs = static_cast<unsigned>(progress.getBombsCollected(kDetailsLastMissionFirst));
    prisoners = static_cast<unsigned>(progress.getPOWRescued(kDetailsLastMissionFirst));
    relics = static_cast<unsigned>(progress.getRelicsCollected(kDetailsLastMissionFirst));
    combo = static_cast<unsigned>(progress.getTopCombo(kDetailsLastMissionFirst, kDetailsLastMissionSecond));
  } else {
    bombs = static_cast<unsigned>(progress.getBombsCollected());
    prisoners = static_cast<unsigned>(progress.getPOWRescued());
    relics = static_cast<unsigned>(progress.getRelicsCollected());
    combo = static_cast<unsigned>(progress.getTopCombo());
    // The first level has no relic to find.
    if (level == 0) relics = relicsMax = 0;
  }
  snprintf(m_aStats[0].m_szValue, sizeof m_aStats[0].m_szValue, "%u/%u", bombs,
           static_cast<unsigned>(CPersistentData::kBombsPerLevel));
  snprintf(m_aStats[1].m_szValue, sizeof m_aStats[1].m_szValue, "%u/%u", prisoners,
           static_cast<unsigned>(CPersistentData::kPOWsPerLevel));
  snprintf(m_aStats[2].m_szValue, sizeof m_aStats[2].m_szValue, "%u/%u", relics, relicsMax);
  snprintf(m_aStats[3].m_szValue, sizeof m_aStats[3].m_szValue, "%u", combo);
}

void MissionDetailsScreen::vInitialize() {
  // The lines below work on m_oRootClip and m_oHeaderLabel, which this class does not set itself,
  // so the base has to run first.
  FlashScreenBase::vInitialize();
  detailsSetText(m_oHeaderLabel, "$ui_md_header");
  vAddHelpText(eHelpIcon_3);
  vFillStats();
  m_oRootClip.GetMember("header", &m_oHeaderClip);
  detailsSetText(m_oHeaderClip, "$ui_md_header");
  GFxValue container;
  m_oRootClip.GetMember("container", &container);
  // vFillStats has already run, so m_aStats holds its texts even when this returns early; only the
  // clips stay unset.
  if (!container.IsObject()) return;
  container.GetMember("level_header", &m_oLevelHeader);
  container.GetMember("mission_header", &m_oMissionHeader);
  detailsSetText(m_oLevelHeader, "$ui_md_header_001");
  detailsSetText(m_oMissionHeader, "$ui_md_header_002");
  container.GetMember("level_body", &m_oLevelBody);
  container.GetMember("mission_body", &m_oMissionBody);
  if (m_oMissionBody.IsObject()) {
    // A missing mission system and a negative ID both leave key as initialised; an ID of 12 gives
    // "$mission_objective_12".
    const int mission = gMissionSystem != nullptr ? gMissionSystem->m_nCurrentMissionID : -1;
    char key[64] = "";
    if (mission >= 0) snprintf(key, sizeof key, "$mission_objective_%u", static_cast<unsigned>(mission));
    detailsSetText(m_oMissionBody, key);
  }
  detailsSetText(m_oLevelBody, "$level_objective");
  for (int i = 0; i < kStatCount; ++i) {
    TStatElement& row = m_aStats[i];
    char name[24];
    // Gives stat00 to stat03, counted from zero like m_aStats; the clip names in the movie have to
    // follow.
    snprintf(name, sizeof name, "stat0%i", i);
    GFxValue clip;
    container.GetMember(name, &clip);
    if (!clip.IsObject()) continue;
    clip.GetMember("label", &row.m_oLabel);
    clip.GetMember("value", &row.m_oValue);
    GFxValue icon;
    clip.GetMember("icon", &icon);
    detailsSetText(row.m_oLabel, row.m_szLabel);
    detailsSetText(row.m_oValue, row.m_szValue);
    if (icon.IsObject()) icon.GotoAndStop(c_aszDetailIconFrameNames[i]);
  }
}

void MissionDetailsScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed()) vPlayOutro(eScreenState_OutroBack);
  FlashScreenBase::vHandleInput(seconds);
}

void MissionDetailsScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                          unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  // The order of the tests matters: args[0] is read only when there is an argument, and
  // bReturnToParent, which acts as well as answers, runs only once the state checks have passed.
  // When it returns true the base handler is skipped; when false the callback still goes on to the
  // base.
  if (std::strcmp(methodName, "set_screen_state") == 0 && argCount > 0 && bArgToInt(args[0], value) && value == 2 &&
      m_eScreenState == eScreenState_OutroBack && bReturnToParent())
    return;
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void MissionDetailsScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void MissionDetailsScreen::vResetValues() {
  m_oHeaderClip.SetUndefined();
  m_oLevelHeader.SetUndefined();
  m_oMissionHeader.SetUndefined();
  m_oLevelBody.SetUndefined();
  m_oMissionBody.SetUndefined();
  for (TStatElement& row : m_aStats) {
    row.m_oLabel.SetUndefined();
    row.m_oValue.SetUndefined();
    // A zero first byte is enough to empty the text; the bytes behind it are left as they were.
    row.m_szLabel[0] = 0;
    row.m_szValue[0] = 0;
  }
  FlashScreenBase::vResetValues();
}

void MissionDetailsScreen::vRelease() {
  // The clip references are dropped before the base releases its part. The destructor comes
  // through here too.
  vResetValues();
  FlashScreenBase::vRelease();
}
