/*
 * Keeps the player's progress and the slot's options, and turns both into fixed-layout records and
 * back. Two global pointers lead into the active slot, so every change made through them lands in
 * the data that slot holds. A collectable setter checks its ids, ignores repeats, marks the entry,
 * recounts the level and announces the result, often with a concept-art award. Those awards pass
 * through one capped counter, while skins and dossiers are unlocked by completing a set or
 * reaching the last level. The difficulty getters turn the chosen difficulty into a multiplier,
 * and two functions are exported to scripts.
 */
#include "game/flow/PersistentData.h"

#include "core/CString.h"
#include "core/String.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/Game.h"
#include "game/flow/SaveFile.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/UILocalization.h"
#include "platform/sound/SoundEngineBase.h"
#include "platform/storage/SaveFileHeader.h"
#include "script/OstrelArguments.h"
#include "sdk/os/OS.h"

#include <cstdio>
#include <cstring>

// Both pointers aim inside gActiveSlot and own nothing, so a write through either one changes the
// slot itself.
CPersistentData* gPersistentData = &gActiveSlot.m_oPersistentData;
SSlotOptions* gSlotOptions = &gActiveSlot.m_oOptions;

// Multipliers for Easy and Hard only; difficultyScale supplies 1.0 for Normal, so Normal has no
// variable here.
float sGVar_fStunScale_Easy = 2.0f;
float sGVar_fStunScale_Hard = 0.5f;
float sGVar_fGroundTimeScale_Easy = 2.0f;
float sGVar_fGroundTimeScale_Hard = 0.5f;
float sGVar_QueueTimerScale_Easy = 1.5f;
float sGVar_QueueTimerScale_Hard = 0.75f;

namespace {

// Ids run one below the number in the file name, and the boss level takes 9. The -1 row makes
// szGetLevel(-1) return "Unknown", while an id in no row gives an empty string.
struct SLevelRow {
  ELevel eLevel;
  const char* szFile;
};
// Searched in this order.
const SLevelRow kProgressLevelTable[] = {
    {-1, "Unknown"},    {0, "Level1.lvl"}, {1, "Level2.lvl"}, {2, "Level3.lvl"}, {3, "Level4.lvl"},  {4, "Level5.lvl"},
    {5, "Level6.lvl"},  {6, "Level7.lvl"}, {7, "Level8.lvl"}, {8, "Level9.lvl"}, {9, "Level9Boss.lvl"},
};

// Level ids index the per-level arrays; anything else (compared unsigned) does not.
bool validLevel(ELevel level) { return static_cast<uint32_t>(level) < static_cast<uint32_t>(eLevel_Count); }

// Once this holds, a caller may loop from first to last inclusive and index the per-level arrays
// without checking each step.
bool validRange(ELevel first, ELevel last) { return validLevel(first) && validLevel(last) && first <= last; }

// Taking the array by reference lets N be deduced, so one level's whole row is counted. Each
// nonzero entry adds exactly one, whatever its value, which matters because loaded flags are not
// forced to 0 or 1.
template <typename T, int N>
int countSet(const T (&flags)[N]) {
  int count = 0;
  for (const T& flag : flags) count += flag != 0 ? 1 : 0;
  return count;
}

const char* const c_szTweakPage_Difficulty = "Difficulty";

// The unlock message key of each dossier, by ECharacterDossier.
const char* const kDossierUnlockKeys[CPersistentData::kDossierCount] = {
    "$DefaultZarn_Unlock",       "$ClassicZarn_Unlock",         "$UltimateZarn_Unlock",
    "$MeleeGrunt_Unlock",        "$AlliedSoldier_Unlock",       "$RangedGrunt_Unlock",
    "$HeavyGrunt_Unlock",        "$JetTrooper_Unlock",          "$ZidivVonDrevlin_Unlock",
    "$ZidivQuarrin_Unlock",      "$Varnholt_Unlock",            "$SkorvaAssassin_Unlock",
    "$SyrelleSkorva_Unlock",     "$AdvancedMeleeGrunt_Unlock",  "$AdvancedRangedGrunt_Unlock",
    "$EliteGuard_Unlock",        "$ShieldTrooper_Unlock",       "$SkorvaBrawler_Unlock",
    "$Berserker_Unlock",         "$Pelko_Unlock",               "$UlbrekVexlerHuman_Unlock",
    "$Morthane_Unlock",          "$TrumboltMech_Unlock",        "$Kolrath_Unlock",
    "$UlbrekVexlerRobot_Unlock",
};

// The script names of ECharacterDossier, with the count last.
const char* const kDossierScriptNames[CPersistentData::kDossierCount + 1] = {
    "c_eCharacter_DefaultZarn",       "c_eCharacter_ClassicZarn",         "c_eCharacter_UltimateZarn",
    "c_eCharacter_MeleeGrunt",        "c_eCharacter_AlliedSoldier",       "c_eCharacter_RangedGrunt",
    "c_eCharacter_HeavyGrunt",        "c_eCharacter_JetTrooper",          "c_eCharacter_ZidivVonDrevlin",
    "c_eCharacter_ZidivQuarrin",      "c_eCharacter_Varnholt",            "c_eCharacter_SkorvaAssassin",
    "c_eCharacter_SyrelleSkorva",     "c_eCharacter_AdvancedMeleeGrunt",  "c_eCharacter_AdvancedRangedGrunt",
    "c_eCharacter_EliteGuard",        "c_eCharacter_ShieldTrooper",       "c_eCharacter_SkorvaBrawler",
    "c_eCharacter_Berserker",         "c_eCharacter_Pelko",               "c_eCharacter_UlbrekvexlerHuman",
    "c_eCharacter_Morthane",          "c_eCharacter_TrumboltMech",        "c_eCharacter_Kolrath",
    "c_eCharacter_UlbrekvexlerRobot", "c_eNumCharacters",
};

// Indexed by skin number in the same order as m_abSkinUnlocked. Entry 2 is the skin a new game
// starts with and the fallback for an unknown number.
const char* const kSkinCharacterInfoFiles[CPersistentData::kSkinCount] = {"zarn_tights.cit", "zarn_ultimate.cit",
                                                                          "zarn_default.cit"};

// The stored record's field offsets.
enum : int {
  // Bombs take 10 levels of 40 bytes, so the relics start at 400. The two bytes-per-level strides
  // used below (3 for POWs, 1 for relics) and the four-byte fields must agree with the gaps
  // between these offsets, for example 726 + 10 * 3 = 756 for the current level.
  kStoredBombs = 0,
  kStoredRelics = 400,
  kStoredUpgrades = 410,
  kStoredChallenges = 432,
  kStoredDossiers = 592,
  kStoredSkins = 617,
  kStoredSelectedSkin = 620,
  kStoredSpare = 624,
  kStoredExperience = 628,
  kStoredLevelUps = 632,
  kStoredTopCombo = 636,
  kStoredBestTime = 676,
  kStoredLevelTimer = 716,
  kStoredPreviousLevelTime = 720,
  kStoredArrowVisible = 724,
  kStoredMissionActive = 725,
  kStoredPOWs = 726,
  kStoredCurrentLevel = 756,
  kStoredMaxLevelCompleted = 760,
  kStoredConceptArt = 764,
};
// Ties only the end of the layout to the declared size: 764 + 4 = 768. An offset changed in the
// middle still compiles, so overlaps have to be checked by hand.
static_assert(kStoredConceptArt + 4 == CPersistentData::kStoredSize, "the stored progress record's size");

// The cast keeps the bit pattern, so -1 is stored as four FF bytes and getStoredInt gives -1 back.
void putStoredInt(uint8_t* out, int offset, int32_t value) { putBigEndian32(out + offset, static_cast<uint32_t>(value)); }
int32_t getStoredInt(const uint8_t* in, int offset) { return static_cast<int32_t>(getBigEndian32(in + offset)); }
// Copying the bits with memcpy avoids reading a float through an integer pointer, which the
// language does not allow. A best time of -1.0 is stored as BF 80 00 00.
void putStoredFloat(uint8_t* out, int offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  putBigEndian32(out + offset, bits);
}
float getStoredFloat(const uint8_t* in, int offset) {
  const uint32_t bits = getBigEndian32(in + offset);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Shows a text with a concept-art count in the HUD for the announcements' five seconds.
void announceConceptArt(const char* text, int added) {
  // The award is worked out in the caller's argument list, before this check, so concept art is
  // credited even when there is no overlay to show it. The number passed on is what was really
  // added, which can differ from what was asked for.
  if (gOverlay != nullptr) gOverlay->displayChatBox_ConceptArtUnlocked(text, true, 5.0f, added);
}

// Any value other than Easy or Hard, including one outside the enumeration, leaves the tuned
// quantity unscaled.
float difficultyScale(int difficulty, float easy, float hard) {
  if (difficulty == eDifficulty_Easy) return easy;
  if (difficulty == eDifficulty_Hard) return hard;
  return 1.0f;
}

}  // namespace

// The format must take an int and then a string. A count of 1 picks the singular key and every
// other count the plural one: 2 with "%i %s" gives "2 " followed by the plural words.
void CPersistentData::vFormatCountAnnouncement(char* szOut, size_t size, const char* szFormat, int count,
                                               const char* szKeyOne, const char* szKeyMany) {
  char text[256];
  const char* words = getLocalizedString(count == 1 ? szKeyOne : szKeyMany);
  // A missing translation becomes an empty string, since passing null for %s is undefined. Text
  // beyond 255 characters is cut off.
  snprintf(text, sizeof text, szFormat, count, words != nullptr ? words : "");
  // Copying through "%s" keeps a percent sign in the translated text from being read as a format,
  // and size bounds the caller's buffer.
  snprintf(szOut, size, "%s", UILocalization::convertAsciiToUTF8(text));
}

// Each row is one path in order, and the ids 0 to 18 appear once each. The second path has only
// five steps, so -1 fills it up to the common length and must not be used as an index.
const int32_t CPersistentData::m_aeUpgradePaths[kUpgradePathCount][kUpgradePathLength] = {
    {0, 6, 2, 4, 5, 3, 1},
    {7, 10, 9, 8, 11, -1, -1},
    {12, 13, 14, 15, 16, 17, 18},
};

// Assigning a freshly constructed object restores every field at once, so a field added later is
// reset without touching this line.
void SSlotOptions::reset() { *this = SSlotOptions(); }

void SSlotOptions::vWriteStored(uint8_t* out) const {
  // Clearing first gives the gaps at 5 to 7, 14 to 15 and 33 to 35 a fixed value, so equal options
  // always produce equal bytes.
  std::memset(out, 0, kStoredSize);
  putStoredInt(out, 0, m_nOptionsReserved0);
  out[4] = m_bOptionsReserved4;
  putStoredInt(out, 8, m_nGamma);
  out[12] = m_bSubtitles;
  out[13] = m_bMissionArrow;
  putStoredInt(out, 16, m_eDifficulty);
  putStoredInt(out, 20, m_nVolumeSoundFX);
  putStoredInt(out, 24, m_nVolumeVO);
  putStoredInt(out, 28, m_nVolumeMusic);
  out[32] = m_bControllerMappingStandard;
  putStoredInt(out, 36, m_nOptionsReserved36);
  putStoredInt(out, 40, m_nOptionsReserved40);
}

// Uses the same offsets as vWriteStored, and the two must change together. Only the fields are
// filled: sound channels and the control mapping are not touched here, as they are in the setters
// below.
void SSlotOptions::vReadStored(const uint8_t* in) {
  m_nOptionsReserved0 = getStoredInt(in, 0);
  m_bOptionsReserved4 = in[4];
  m_nGamma = getStoredInt(in, 8);
  m_bSubtitles = in[12];
  m_bMissionArrow = in[13];
  m_eDifficulty = getStoredInt(in, 16);
  m_nVolumeSoundFX = getStoredInt(in, 20);
  m_nVolumeVO = getStoredInt(in, 24);
  m_nVolumeMusic = getStoredInt(in, 28);
  m_bControllerMappingStandard = in[32];
  m_nOptionsReserved36 = getStoredInt(in, 36);
  m_nOptionsReserved40 = getStoredInt(in, 40);
}

// The caller provides kStoredSize bytes. Numbers go out through the big-endian helpers field by
// field, so the record does not depend on how the class is laid out in memory.
void CPersistentData::vWriteStored(uint8_t* out) const {
  std::memset(out, 0, kStoredSize);
  for (int level = 0; level < eLevel_Count; ++level) {
    // A level's bombs occupy 40 bytes, four for each: level 2, bomb 3 lands at 0 + 80 + 12 = 92.
    for (int bomb = 0; bomb < kBombsPerLevel; ++bomb)
      putStoredInt(out, kStoredBombs + level * 40 + bomb * 4, m_aanBombDestroyed[level][bomb]);
    // Four bytes for each challenge and 16 for each level: level 3, id 2 lands at 432 + 48 + 8 =
    // 488.
    for (int id = 0; id < kChallengesPerLevel; ++id)
      putStoredInt(out, kStoredChallenges + level * 16 + id * 4, m_aanChallengeComplete[level][id]);
    // One byte for each POW: level 2, index 1 lands at 726 + 6 + 1 = 733.
    for (int pow = 0; pow < kPOWsPerLevel; ++pow) out[kStoredPOWs + level * 3 + pow] = m_aabPOWRescued[level][pow];
    out[kStoredRelics + level] = m_abRelicCollected[level];
    putStoredInt(out, kStoredTopCombo + level * 4, m_anTopCombo[level]);
    putStoredFloat(out, kStoredBestTime + level * 4, m_afBestTime[level]);
  }
  // These flags are single bytes, so they can be copied as a block with no byte order to consider.
  std::memcpy(out + kStoredUpgrades, m_abUpgradeUnlocked, kUpgradeCount);
  std::memcpy(out + kStoredDossiers, m_abDossierUnlocked, kDossierCount);
  std::memcpy(out + kStoredSkins, m_abSkinUnlocked, kSkinCount);
  putStoredInt(out, kStoredSelectedSkin, m_eSelectedSkin);
  putStoredInt(out, kStoredSpare, m_nSpare);
  putStoredInt(out, kStoredExperience, m_nExperience);
  putStoredInt(out, kStoredLevelUps, m_nLevelUps);
  putStoredFloat(out, kStoredLevelTimer, m_fLevelTimer);
  putStoredFloat(out, kStoredPreviousLevelTime, m_fPreviousLevelTime);
  out[kStoredArrowVisible] = m_bMissionArrowVisible;
  out[kStoredMissionActive] = m_bMissionActive;
  putStoredInt(out, kStoredCurrentLevel, m_eCurrentLevel);
  putStoredInt(out, kStoredMaxLevelCompleted, m_eMaxLevelCompleted);
  putStoredInt(out, kStoredConceptArt, m_nConceptArtUnlocked);
}

// The mirror of vWriteStored, reading every field it writes. Flags are assigned directly and not
// through the setters, so loading shows no unlock messages and awards no concept art a second
// time.
void CPersistentData::vReadStored(const uint8_t* in) {
  for (int level = 0; level < eLevel_Count; ++level) {
    for (int bomb = 0; bomb < kBombsPerLevel; ++bomb)
      m_aanBombDestroyed[level][bomb] = getStoredInt(in, kStoredBombs + level * 40 + bomb * 4);
    for (int id = 0; id < kChallengesPerLevel; ++id)
      m_aanChallengeComplete[level][id] = getStoredInt(in, kStoredChallenges + level * 16 + id * 4);
    for (int pow = 0; pow < kPOWsPerLevel; ++pow) m_aabPOWRescued[level][pow] = in[kStoredPOWs + level * 3 + pow];
    m_abRelicCollected[level] = in[kStoredRelics + level];
    m_anTopCombo[level] = getStoredInt(in, kStoredTopCombo + level * 4);
    m_afBestTime[level] = getStoredFloat(in, kStoredBestTime + level * 4);
  }
  std::memcpy(m_abUpgradeUnlocked, in + kStoredUpgrades, kUpgradeCount);
  std::memcpy(m_abDossierUnlocked, in + kStoredDossiers, kDossierCount);
  std::memcpy(m_abSkinUnlocked, in + kStoredSkins, kSkinCount);
  // Taken as stored; vGetHarvikCit falls back to skin 2 if the number is out of range.
  m_eSelectedSkin = getStoredInt(in, kStoredSelectedSkin);
  m_nSpare = getStoredInt(in, kStoredSpare);
  m_nExperience = getStoredInt(in, kStoredExperience);
  m_nLevelUps = getStoredInt(in, kStoredLevelUps);
  m_fLevelTimer = getStoredFloat(in, kStoredLevelTimer);
  m_fPreviousLevelTime = getStoredFloat(in, kStoredPreviousLevelTime);
  m_bMissionArrowVisible = in[kStoredArrowVisible];
  m_bMissionActive = in[kStoredMissionActive];
  m_eCurrentLevel = getStoredInt(in, kStoredCurrentLevel);
  m_eMaxLevelCompleted = getStoredInt(in, kStoredMaxLevelCompleted);
  m_nConceptArtUnlocked = getStoredInt(in, kStoredConceptArt);
}

// The table receives the addresses of the floats. The scale getters read those variables afresh on
// each call, so a value changed through the table takes effect at the next call.
void CPersistentData::init() {
  gGVars->insertPersistentFloat(c_szTweakPage_Difficulty, "StunScale_Easy", &sGVar_fStunScale_Easy, 0.0f, 10.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(c_szTweakPage_Difficulty, "StunScale_Hardd", &sGVar_fStunScale_Hard, 0.0f, 10.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(c_szTweakPage_Difficulty, "GroundTimeScale_Easy", &sGVar_fGroundTimeScale_Easy, 0.0f,
                                10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(c_szTweakPage_Difficulty, "GroundTimeScale_Hard", &sGVar_fGroundTimeScale_Hard, 0.0f,
                                10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(c_szTweakPage_Difficulty, "EnemyQueueTimeScale_Easy", &sGVar_QueueTimerScale_Easy,
                                0.0f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(c_szTweakPage_Difficulty, "EnemyQueueTimeScale_Hard", &sGVar_QueueTimerScale_Hard,
                                0.0f, 10.0f, 0.1f, eUnitDimensionNone);
}

// Puts progress into its new-game state. The options are held separately in gSlotOptions and stay
// as they are.
void CPersistentData::setup() {
  std::memset(m_aanBombDestroyed, 0, sizeof m_aanBombDestroyed);
  std::memset(m_abRelicCollected, 0, sizeof m_abRelicCollected);
  std::memset(m_abUpgradeUnlocked, 0, sizeof m_abUpgradeUnlocked);
  std::memset(m_aanChallengeComplete, 0, sizeof m_aanChallengeComplete);
  std::memset(m_abDossierUnlocked, 0, sizeof m_abDossierUnlocked);
  // The first dossier is open from the start. It is set directly because setCharacterDossierStatus
  // would announce it in the HUD.
  m_abDossierUnlocked[0] = 1;
  m_abSkinUnlocked[0] = 0;
  m_abSkinUnlocked[1] = 0;
  // Skin 2 is unlocked and selected together, so the selected skin is one the player has. Skin 0
  // comes with the relic set and skin 1 with level 9.
  m_abSkinUnlocked[2] = 1;
  m_eSelectedSkin = 2;
  m_nSpare = 0;
  m_nExperience = 0;
  m_nLevelUps = 0;
  for (int i = 0; i < eLevel_Count; ++i) {
    m_anTopCombo[i] = 0;
    // A negative time means the level has no record yet: levelTimeComplete then accepts any time,
    // and the range sum skips the level.
    m_afBestTime[i] = -1.0f;
  }
  m_fLevelTimer = 0.0f;
  m_fPreviousLevelTime = 0.0f;
  m_bMissionArrowVisible = 1;
  m_bMissionActive = 1;
  std::memset(m_aabPOWRescued, 0, sizeof m_aabPOWRescued);
  m_eCurrentLevel = 0;
  // It has to start below 0, or completing level 0 would be dismissed by vSetMaxLevelCompleted as
  // no advance.
  m_eMaxLevelCompleted = -1;
  m_nConceptArtUnlocked = 0;
}

// Levels ------------------------------------------------------------------------------------

ELevel CPersistentData::eGetLevel(const char* fileName) {
  // Null gives the same -1 as a name found in no row, and callers can pass that on because
  // validLevel rejects it.
  if (fileName == nullptr) return -1;
  for (const SLevelRow& row : kProgressLevelTable)
    if (__qev_stricmp(row.szFile, fileName) == 0) return row.eLevel;
  return -1;
}

const char* CPersistentData::szGetLevel(ELevel level) {
  for (const SLevelRow& row : kProgressLevelTable)
    if (row.eLevel == level) return row.szFile;
  return "";
}

// The mark only rises. Replaying an earlier level returns at once, so the rewards below are not
// given again.
void CPersistentData::vSetMaxLevelCompleted(ELevel level) {
  if (level <= m_eMaxLevelCompleted) return;
  m_eMaxLevelCompleted = level;
  // Level 9 is the last one; reaching it opens skin 1 and dossier 2, and the dossier brings its
  // own HUD message.
  if (level >= 9) {
    m_abSkinUnlocked[1] = 1;
    setCharacterDossierStatus(2, true);
  }
}

// An id outside the table counts as locked, so callers need no range check of their own.
bool CPersistentData::bCharacterDossierAvailable(ECharacterDossier dossier) const {
  return dossier >= 0 && dossier < kDossierCount && m_abDossierUnlocked[dossier] != 0;
}

bool CPersistentData::bSkinUnlocked(ESkinDossier skin) const {
  return skin >= 0 && skin < kSkinCount && m_abSkinUnlocked[skin] != 0;
}

void CPersistentData::setCharacterDossierStatus(ECharacterDossier dossier, bool bOn) {
  // Returning when nothing changes keeps a repeated unlock from showing its message again. The
  // range check also protects the lookup in kDossierUnlockKeys.
  if (dossier < 0 || dossier >= kDossierCount || (m_abDossierUnlocked[dossier] != 0) == bOn) return;
  m_abDossierUnlocked[dossier] = bOn ? 1 : 0;
  // Only unlocking is announced; locking a dossier again is silent.
  if (bOn && gOverlay != nullptr) gOverlay->displayChatBox(kDossierUnlockKeys[dossier], true, 5.0f, 4);
}

// Returns how many pieces were really added, which is the number the HUD shows. With N pieces in
// all and N - 6 unlocked, adding 1 gives N - 5 and returns 1, while adding 2 reaches N - 4, is
// raised to N and returns 6. Once all are unlocked it returns 0.
int CPersistentData::vAddUnlockedConceptArt(int count) {
  if (count <= 0) return 0;
  // A negative stored count is treated as none unlocked.
  const int base = m_nConceptArtUnlocked < 0 ? 0 : m_nConceptArtUnlocked;
  // Summed wide: a huge count saturates instead of wrapping.
  const int64_t sum = static_cast<int64_t>(base) + count;
  int unlocked = sum >= c_nNumConceptArt ? c_nNumConceptArt : static_cast<int>(sum);
  // The last five pieces are given together.
  if (unlocked >= c_nNumConceptArt - 4) unlocked = c_nNumConceptArt;
  m_nConceptArtUnlocked = unlocked;
  return unlocked - base;
}

// Collectables --------------------------------------------------------------------------------

void CPersistentData::vSetBombDestroyed(ELevel level, int bombID) {
  if (!validLevel(level)) {
    OSReport("CPersistentData::vSetBombDestroyed: eLevel %d OOB\n", level);
    return;
  }
  // The unsigned comparison covers both ends: -1 becomes 4294967295 and fails the same test as an
  // id that is too large.
  if (static_cast<uint32_t>(bombID) >= static_cast<uint32_t>(kBombsPerLevel)) {
    OSReport("CPersistentData::vSetBombDestroyed: bombID %d OOB\n", bombID);
    return;
  }
  // A bomb already recorded stops here, so it can neither repeat the message nor earn the set's
  // award twice.
  if (m_aanBombDestroyed[level][bombID] != 0) return;
  m_aanBombDestroyed[level][bombID] = 1;
  // Counted after the mark, so this bomb is included and the last one makes the count equal
  // kBombsPerLevel.
  const int count = getBombsCollected(level);
  if (count == kBombsPerLevel) {
    // Only the complete set earns concept art, and its message replaces the running count.
    announceConceptArt("$ui_collectables_1", vAddUnlockedConceptArt(4));
    return;
  }
  char text[256];
  vFormatCountAnnouncement(text, sizeof text, "$%i %s", count, "ui_collectables_2_one", "ui_collectables_2");
  announceConceptArt(text, 0);
}

bool CPersistentData::bGetBombDestroyed(ELevel level, int nBombID) const {
  if (!validLevel(level)) {
    OSReport("CPersistentData::bGetBombDestroyed: eLevel %d OOB\n", level);
    return false;
  }
  // A bad id is reported and reads as not destroyed.
  if (static_cast<uint32_t>(nBombID) >= static_cast<uint32_t>(kBombsPerLevel)) {
    OSReport("CPersistentData::bGetBombDestroyed: nBombID %d OOB\n", nBombID);
    return false;
  }
  return m_aanBombDestroyed[level][nBombID] != 0;
}

void CPersistentData::vSetChallengeComplete(ELevel level, int challengeID) {
  if (!validLevel(level)) {
    OSReport("CPersistentData::vSetChallengeComplete: eLevel %d OOB\n", level);
    return;
  }
  if (static_cast<uint32_t>(challengeID) >= static_cast<uint32_t>(kChallengesPerLevel)) {
    OSReport("CPersistentData::vSetChallengeComplete: challengeID %d OOB\n", challengeID);
    return;
  }
  // Challenges are recorded silently, with no message or award, so marking one twice needs no
  // special case.
  m_aanChallengeComplete[level][challengeID] = 1;
}

bool CPersistentData::bGetChallengeComplete(ELevel level, int challengeID) const {
  if (!validLevel(level)) {
    OSReport("CPersistentData::bGetChallengeComplete: eLevel %d OOB\n", level);
    return false;
  }
  if (static_cast<uint32_t>(challengeID) >= static_cast<uint32_t>(kChallengesPerLevel)) {
    OSReport("CPersistentData::bGetChallengeComplete: challengeID %d OOB\n", challengeID);
    return false;
  }
  return m_aanChallengeComplete[level][challengeID] != 0;
}

void CPersistentData::vSetPOWRescued(ELevel level, int nPOW) {
  if (!validLevel(level)) {
    OSReport("CPersistentData::vSetPOWRescued: eLevel %d OOB\n", level);
    return;
  }
  if (static_cast<uint32_t>(nPOW) >= static_cast<uint32_t>(kPOWsPerLevel)) {
    OSReport("CPersistentData::vSetPOWRescued: nPOW %d OOB\n", nPOW);
    return;
  }
  // Without this return, rescuing the same POW again would add concept art each time.
  if (m_aabPOWRescued[level][nPOW] != 0) return;
  m_aabPOWRescued[level][nPOW] = 1;
  const int count = getPOWRescued(level);
  if (count == kPOWsPerLevel) {
    // The last POW gives 5 pieces in place of the usual 1. With three to a level that makes 1 + 1
    // + 5 = 7, before the cap and the rounding up in vAddUnlockedConceptArt.
    announceConceptArt("$ui_collectables_3", vAddUnlockedConceptArt(5));
    return;
  }
  char text[256];
  vFormatCountAnnouncement(text, sizeof text, "%i %s", count, "ui_collectables_4_one", "ui_collectables_4");
  announceConceptArt(text, vAddUnlockedConceptArt(1));
}

bool CPersistentData::bPOWRescued(ELevel level, int nPOW) const {
  if (!validLevel(level)) {
    OSReport("CPersistentData::bPOWRescued: eLevel %d OOB\n", level);
    return false;
  }
  if (static_cast<uint32_t>(nPOW) >= static_cast<uint32_t>(kPOWsPerLevel)) {
    OSReport("CPersistentData::bPOWRescued: nPOW %d OOB\n", nPOW);
    return false;
  }
  return m_aabPOWRescued[level][nPOW] != 0;
}

void CPersistentData::vSetRelicPickedup(ELevel level) {
  // An invalid level and a relic already held are both ignored without a report.
  if (!validLevel(level) || m_abRelicCollected[level] != 0) return;
  announceConceptArt("$ui_collectables_5", vAddUnlockedConceptArt(1));
  // The mark must come before the loop below, or the relic that completes the set would still look
  // missing.
  m_abRelicCollected[level] = 1;
  // Levels 0 and 9 hold no relic of the set.
  for (int relic = 1; relic <= 8; ++relic)
    if (m_abRelicCollected[relic] == 0) return;
  // Reached when levels 1 to 8 are all marked. A relic recorded for level 0 or 9 still earns its
  // piece but does not count toward this.
  m_abSkinUnlocked[0] = 1;
  setCharacterDossierStatus(1, true);
}

void CPersistentData::attemptSetNewComboScore(int count) {
  // The combo is credited to the current level, and nothing is recorded while that is not a valid
  // one. An equal count leaves the record alone.
  if (validLevel(m_eCurrentLevel) && count > m_anTopCombo[m_eCurrentLevel]) m_anTopCombo[m_eCurrentLevel] = count;
}

int CPersistentData::getBombsCollected(ELevel level) const {
  return validLevel(level) ? countSet(m_aanBombDestroyed[level]) : 0;
}

int CPersistentData::getChallengeComplete(ELevel level) const {
  return validLevel(level) ? countSet(m_aanChallengeComplete[level]) : 0;
}

int CPersistentData::getPOWRescued(ELevel level) const {
  return validLevel(level) ? countSet(m_aabPOWRescued[level]) : 0;
}

// A level has a single relic flag, so the result is 0 or 1.
int CPersistentData::getRelicsCollected(ELevel level) const {
  return validLevel(level) && m_abRelicCollected[level] != 0 ? 1 : 0;
}

// Combos and times ------------------------------------------------------------------------------

int CPersistentData::getTopCombo(ELevel level) const { return validLevel(level) ? m_anTopCombo[level] : 0; }

// The highest single combo in the range, both ends included; an invalid or reversed range gives 0.
int CPersistentData::getTopCombo(ELevel first, ELevel last) const {
  if (!validRange(first, last)) return 0;
  int best = 0;
  for (ELevel level = first; level <= last; ++level)
    if (m_anTopCombo[level] > best) best = m_anTopCombo[level];
  return best;
}

// This returns the stored value as it is, so a valid level without a record gives -1, while an
// invalid level gives 0.
float CPersistentData::getBestPlayTime(ELevel level) const { return validLevel(level) ? m_afBestTime[level] : 0.0f; }

// Adds up the recorded times and leaves out levels without one: -1, 90 and 120 give 210, not 209.
float CPersistentData::getBestPlayTime(ELevel first, ELevel last) const {
  if (!validRange(first, last)) return 0.0f;
  float sum = 0.0f;
  for (ELevel level = first; level <= last; ++level)
    if (m_afBestTime[level] > 0.0f) sum += m_afBestTime[level];
  return sum;
}

// Call levelTimeComplete first. After the reset the timer is 0, which would beat a best time of
// 120 and be stored as the new record.
void CPersistentData::resetLevelTimer() {
  m_fPreviousLevelTime = m_fLevelTimer;
  m_fLevelTimer = 0.0f;
}

bool CPersistentData::levelTimeComplete() {
  if (!validLevel(m_eCurrentLevel)) return false;
  float& best = m_afBestTime[m_eCurrentLevel];
  // A first finish always counts: with -1 stored and 95 on the timer, the second test holds and 95
  // is kept. A later run of 100 fails both tests and returns false.
  if (!(best > m_fLevelTimer || best < 0.0f)) return false;
  best = m_fLevelTimer;
  return true;
}

// Difficulty and skin ------------------------------------------------------------------------------

float CPersistentData::fGetTweak_DelayTimerDifficulty_Scale() const {
  return difficultyScale(nGetDifficulty(), sGVar_QueueTimerScale_Easy, sGVar_QueueTimerScale_Hard);
}

float CPersistentData::fGetTweak_GroundTimeDifficultyScale() const {
  return difficultyScale(nGetDifficulty(), sGVar_fGroundTimeScale_Easy, sGVar_fGroundTimeScale_Hard);
}

float CPersistentData::fGetTweak_Stun_Difficulty_Scalar(int difficulty) const {
  // A negative argument stands for the difficulty currently set; any other value is used as given,
  // so a caller can ask about a difficulty that is not selected.
  return difficultyScale(difficulty < 0 ? nGetDifficulty() : difficulty, sGVar_fStunScale_Easy, sGVar_fStunScale_Hard);
}

void CPersistentData::vGetHarvikCit(DynamicString& out) const {
  if (static_cast<uint32_t>(m_eSelectedSkin) < static_cast<uint32_t>(kSkinCount)) {
    out = kSkinCharacterInfoFiles[m_eSelectedSkin];
    return;
  }
  // An unknown skin number is logged and the default file returned, so the caller always gets a
  // usable name.
  OSReport("CPersistentData::vGetHarvikCit() Unknown harvik skin enum %d\n", m_eSelectedSkin);
  out = kSkinCharacterInfoFiles[2];
}

// Options ---------------------------------------------------------------------------------------

int CPersistentData::nGetDifficulty() const { return gSlotOptions->m_eDifficulty; }

void CPersistentData::setDifficulty(int difficulty) {
  // A value out of range is ignored and the previous difficulty stays. This matters because
  // scripts reach this setter with a plain integer.
  if (difficulty >= eDifficulty_Easy && difficulty <= eDifficulty_Hard) gSlotOptions->m_eDifficulty = difficulty;
}

// The options accessors from here on work on gSlotOptions, not on this object, so they read and
// write the active slot's settings.
bool CPersistentData::bOptionsMissionArrowEnabled() const { return gSlotOptions->m_bMissionArrow != 0; }
void CPersistentData::vEnableOptionsMissionArrow(bool bOn) { gSlotOptions->m_bMissionArrow = bOn ? 1 : 0; }
bool CPersistentData::bSubtitlesEnabled() const { return gSlotOptions->m_bSubtitles != 0; }
void CPersistentData::vEnableSubtitles(bool bOn) { gSlotOptions->m_bSubtitles = bOn ? 1 : 0; }
int CPersistentData::nGetGamma() const { return gSlotOptions->m_nGamma; }
// Only stores the number; nothing is applied to the display here.
void CPersistentData::vSetGamma(int gamma) { gSlotOptions->m_nGamma = gamma; }
int CPersistentData::nGetVolume_SoundFX() const { return gSlotOptions->m_nVolumeSoundFX; }
int CPersistentData::nGetVolume_Music() const { return gSlotOptions->m_nVolumeMusic; }
int CPersistentData::nGetVolume_VO() const { return gSlotOptions->m_nVolumeVO; }

// The sound engine's channels: 0 effects, 1 dialogue, 2 music, 3 ambience, 4 movies.
void CPersistentData::vSetVolume_SoundFX(int volume) {
  // Stored before the engine check, so the choice is kept even when no sound engine exists yet.
  gSlotOptions->m_nVolumeSoundFX = volume;
  if (gSoundBase == nullptr) return;
  gSoundBase->setChannelVolume(0, static_cast<float>(volume));
  // Ambience has no setting of its own and follows the effects volume.
  gSoundBase->setChannelVolume(3, static_cast<float>(volume));
}

void CPersistentData::vSetVolume_Music(int volume) {
  gSlotOptions->m_nVolumeMusic = volume;
  if (gSoundBase == nullptr) return;
  gSoundBase->setChannelVolume(2, static_cast<float>(volume));
  // Movie sound follows the music volume in the same way.
  gSoundBase->setChannelVolume(4, static_cast<float>(volume));
}

void CPersistentData::vSetVolume_VO(int volume) {
  gSlotOptions->m_nVolumeVO = volume;
  if (gSoundBase != nullptr) gSoundBase->setChannelVolume(1, static_cast<float>(volume));
}

bool CPersistentData::bIsControllerMappingStandard() const { return gSlotOptions->m_bControllerMappingStandard != 0; }

// The stored flag and the game's active mapping change together here and in
// vSetControllerMapping_Alt: flag 1 goes with mapping 0, flag 0 with mapping 1.
void CPersistentData::vSetControllerMapping_Standard() {
  gSlotOptions->m_bControllerMappingStandard = 1;
  gGame.setControlMapping(0, 0);
}

void CPersistentData::vSetControllerMapping_Alt() {
  gSlotOptions->m_bControllerMappingStandard = 0;
  gGame.setControlMapping(0, 1);
}

// Script interface ------------------------------------------------------------------------------

namespace {

void PersitantGlobals_setDifficulty_proxy(void* block) {
  const COstrelArguments a(block);
  if (gPersistentData != nullptr) gPersistentData->setDifficulty(a.integer(0));
}

// Arguments are fetched by byte offset: the dossier number at 0 and the flag at 4, behind the
// four-byte number. A change to the exported signature must be matched here.
void PersitantGlobals_setDossierStatus_proxy(void* block) {
  const COstrelArguments a(block);
  if (gPersistentData != nullptr) gPersistentData->setCharacterDossierStatus(a.integer(0), a.flag(4));
}

}  // namespace

void PersitantGlobals::initClass() {
  OstrelVirtualMachine::exportEnum("EDifficulty");
  OstrelVirtualMachine::exportEnumValue("EDifficulty", "eDifficulty_Easy", eDifficulty_Easy);
  OstrelVirtualMachine::exportEnumValue("EDifficulty", "eDifficulty_Normal", eDifficulty_Normal);
  OstrelVirtualMachine::exportEnumValue("EDifficulty", "eDifficulty_Hard", eDifficulty_Hard);
  OstrelVirtualMachine::exportEnum("ECharacterDossier");
  // The loop includes kDossierCount itself because the name table has one extra entry, so scripts
  // also get c_eNumCharacters with the value 25.
  for (int i = 0; i <= CPersistentData::kDossierCount; ++i)
    OstrelVirtualMachine::exportEnumValue("ECharacterDossier", kDossierScriptNames[i], i);
  // The declaration text and the proxy must agree on the order and types of the arguments, because
  // the proxy sees only a raw block.
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void setDifficulty(EDifficulty difficulty)",
                                             PersitantGlobals_setDifficulty_proxy);
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void setDossierStatus(ECharacterDossier character, bool bActive)",
                                             PersitantGlobals_setDossierStatus_proxy);
}
