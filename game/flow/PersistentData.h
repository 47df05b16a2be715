// The player's progress through the game as one plain record: per level the collectables
// found, challenges completed, best combo and best time; the level being played and the
// highest one completed; the unlocked dossiers and hero skins. One record lives in every
// save slot; gPersistentData points at the working slot's. Beside it every slot holds
// the player's options block (SSlotOptions), reached through gSlotOptions; the record owns
// the options' accessors.
//
// The record and the options block are stored in the save file big-endian at fixed
// offsets (kStoredSize and SSlotOptions::kStoredSize bytes): vWriteStored and vReadStored
// convert them field by field, so the in-memory layout is free.
#pragma once

#include <cstddef>
#include <cstdint>

class DynamicString;

// Level ids 0 to 9; -1 none. 8 and 9 are the two files of the last mission.
typedef int32_t ELevel;
enum : int32_t { eLevel_None = -1, eLevel_Count = 10 };
enum EDifficulty : int32_t { eDifficulty_Easy = 0, eDifficulty_Normal = 1, eDifficulty_Hard = 2 };
typedef int32_t ECharacterDossier;
typedef int32_t ESkinDossier;

// The player's options of a slot.
struct SSlotOptions {
  static constexpr int kStoredSize = 44;

  // The defaults of a new slot.
  void reset();
  // The block as the save file holds it (kStoredSize bytes, big-endian, padding zero).
  void vWriteStored(uint8_t* out) const;
  void vReadStored(const uint8_t* in);

  int32_t m_nOptionsReserved0 = 10;
  uint8_t m_bOptionsReserved4 = 0;
  int32_t m_nGamma = 13;  // the video output gets this minus 3
  uint8_t m_bSubtitles = 1;
  uint8_t m_bMissionArrow = 1;
  int32_t m_eDifficulty = eDifficulty_Normal;
  int32_t m_nVolumeSoundFX = 90;
  int32_t m_nVolumeVO = 90;
  int32_t m_nVolumeMusic = 90;
  uint8_t m_bControllerMappingStandard = 1;
  int32_t m_nOptionsReserved36 = 0;
  int32_t m_nOptionsReserved40 = 1;
};

class CPersistentData {
 public:
  static constexpr int kDossierCount = 25;
  static constexpr int kSkinCount = 3;
  static constexpr int kBombsPerLevel = 10;
  static constexpr int kChallengesPerLevel = 4;
  static constexpr int kPOWsPerLevel = 3;
  static constexpr int kUpgradeCount = 19;
  static constexpr int kUpgradePathCount = 3;
  static constexpr int kUpgradePathLength = 7;
  static constexpr int kStoredSize = 768;
  static constexpr int c_nNumConceptArt = 143;

  CPersistentData() { setup(); }

  // Every field to its default.
  void setup();
  void resetData() { setup(); }
  // Registers the difficulty tweak variables (once, on the working slot's record).
  void init();
  void kill() {}

  // The record as the save file holds it (kStoredSize bytes, big-endian, padding zero).
  void vWriteStored(uint8_t* out) const;
  void vReadStored(const uint8_t* in);

  // The level of a file name (case ignored); -1 for null, "Unknown" or a name not listed.
  static ELevel eGetLevel(const char* fileName);
  // The file name of a level; "" for an id the table lacks (never null).
  static const char* szGetLevel(ELevel level);
  // Raises the highest level completed; reaching level 9 unlocks skin 1 and dossier 2.
  void vSetMaxLevelCompleted(ELevel level);

  // Flags of valid ids; ids outside the arrays (dossiers 0..24, skins 0..2) read false
  // and change nothing.
  bool bCharacterDossierAvailable(ECharacterDossier dossier) const;
  bool bSkinUnlocked(ESkinDossier skin) const;
  // Stores the flag; turning one on announces the dossier's unlock in the HUD.
  void setCharacterDossierStatus(ECharacterDossier dossier, bool bOn);
  // Adds concept-art pieces (the last five come together, at most c_nNumConceptArt);
  // returns how many were really added.
  int vAddUnlockedConceptArt(int count);

  // Collectables. A level outside 0..9 or an id outside its range is reported on the
  // debug channel and changes nothing (queries answer false). The first find of a bomb,
  // prisoner or relic is announced in the HUD and may add concept art.
  void vSetBombDestroyed(ELevel level, int bombID);
  bool bGetBombDestroyed(ELevel level, int nBombID) const;
  void vSetChallengeComplete(ELevel level, int challengeID);
  bool bGetChallengeComplete(ELevel level, int challengeID) const;
  void vSetPOWRescued(ELevel level, int nPOW);
  bool bPOWRescued(ELevel level, int nPOW) const;
  // The announcement of a count (the format with the count and the words) in UTF-8, bounded:
  // the words of szKeyOne for one, of szKeyMany for any other count.
  static void vFormatCountAnnouncement(char* szOut, size_t size, const char* szFormat, int count,
                                       const char* szKeyOne, const char* szKeyMany);
  // Collecting the relics of levels 1 to 8 unlocks skin 0 and dossier 1.
  void vSetRelicPickedup(ELevel level);
  // Keeps n as the current level's best combo when it beats the stored one.
  void attemptSetNewComboScore(int count);

  // Counts per level; 0 for a level outside 0..9. The forms without a level count the
  // current level.
  int getBombsCollected(ELevel level) const;
  int getBombsCollected() const { return getBombsCollected(m_eCurrentLevel); }
  int getChallengeComplete(ELevel level) const;
  int getChallengeComplete() const { return getChallengeComplete(m_eCurrentLevel); }
  int getPOWRescued(ELevel level) const;
  int getPOWRescued() const { return getPOWRescued(m_eCurrentLevel); }
  int getRelicsCollected(ELevel level) const;
  int getRelicsCollected() const { return getRelicsCollected(m_eCurrentLevel); }

  // Best combo of a level (0 outside 0..9), or the highest over levels a to b (0 for a
  // bad range).
  int getTopCombo() const { return getTopCombo(m_eCurrentLevel); }
  int getTopCombo(ELevel level) const;
  int getTopCombo(ELevel first, ELevel last) const;
  // The level's best time (-1.0 without one, 0.0 outside 0..9), or the sum of the
  // positive best times of levels a to b (0.0 for a bad range).
  float getBestPlayTime(ELevel level) const;
  float getBestPlayTime(ELevel first, ELevel last) const;
  float getTimePlayedSecs() const { return m_fLevelTimer; }
  float getTimePlayedSecs_PreviousLevel() const { return m_fPreviousLevelTime; }
  void incrementLevelTimer(float seconds) { m_fLevelTimer += seconds; }
  void resetLevelTimer();
  // Stores the level timer as the current level's best time when it beats the stored one
  // or none is stored (negative); true when it stored.
  bool levelTimeComplete();

  // The three paths of upgrade ids in the order they unlock; -1 ends a shorter path.
  // Every upgrade lies on one path.
  static const int32_t m_aeUpgradePaths[kUpgradePathCount][kUpgradePathLength];

  // True while any hero upgrade is still locked.
  bool bUpgradesAvailable() const {
    for (uint8_t unlocked : m_abUpgradeUnlocked)
      if (!unlocked) return true;
    return false;
  }

  // Scales of the difficulty in the options: easy and hard have tweaks, normal is 1.0.
  // A negative difficulty means the options' own.
  float fGetTweak_DelayTimerDifficulty_Scale() const;
  float fGetTweak_GroundTimeDifficultyScale() const;
  float fGetTweak_Stun_Difficulty_Scalar(int difficulty) const;

  // The character-info file of the selected hero skin; an unknown skin reports and gives
  // the default skin's.
  void vGetHarvikCit(DynamicString& out) const;

  // The options of the working slot (gSlotOptions), whatever record they are called on.
  int nGetDifficulty() const;
  // 0, 1 or 2; other values are ignored.
  void setDifficulty(int difficulty);
  bool bOptionsMissionArrowEnabled() const;
  void vEnableOptionsMissionArrow(bool bOn);
  bool bSubtitlesEnabled() const;
  void vEnableSubtitles(bool bOn);
  int nGetGamma() const;
  void vSetGamma(int gamma);
  int nGetVolume_SoundFX() const;
  int nGetVolume_Music() const;
  int nGetVolume_VO() const;
  // Store the volume and pass it to the sound engine's channels.
  void vSetVolume_SoundFX(int volume);
  void vSetVolume_Music(int volume);
  void vSetVolume_VO(int volume);
  bool bIsControllerMappingStandard() const;
  void vSetControllerMapping_Standard();
  void vSetControllerMapping_Alt();

  int32_t m_aanBombDestroyed[eLevel_Count][kBombsPerLevel];
  uint8_t m_abRelicCollected[eLevel_Count];
  uint8_t m_abUpgradeUnlocked[kUpgradeCount];
  int32_t m_aanChallengeComplete[eLevel_Count][kChallengesPerLevel];
  uint8_t m_abDossierUnlocked[kDossierCount];
  uint8_t m_abSkinUnlocked[kSkinCount];
  int32_t m_eSelectedSkin;
  int32_t m_nSpare;
  int32_t m_nExperience;
  int32_t m_nLevelUps;
  int32_t m_anTopCombo[eLevel_Count];
  float m_afBestTime[eLevel_Count];
  float m_fLevelTimer;
  float m_fPreviousLevelTime;
  uint8_t m_bMissionArrowVisible;
  uint8_t m_bMissionActive;
  uint8_t m_aabPOWRescued[eLevel_Count][kPOWsPerLevel];
  ELevel m_eCurrentLevel;
  ELevel m_eMaxLevelCompleted;
  int32_t m_nConceptArtUnlocked;
};

// The difficulty tweaks (page "Difficulty").
extern float sGVar_fStunScale_Easy;
extern float sGVar_fStunScale_Hard;
extern float sGVar_fGroundTimeScale_Easy;
extern float sGVar_fGroundTimeScale_Hard;
extern float sGVar_QueueTimerScale_Easy;
extern float sGVar_QueueTimerScale_Hard;

// The progress data's script interface: the difficulty and dossier enumerations and the
// functions setDifficulty and setDossierStatus.
struct PersitantGlobals {
  static void initClass();
};

// The working slot's record and options.
extern CPersistentData* gPersistentData;
extern SSlotOptions* gSlotOptions;
