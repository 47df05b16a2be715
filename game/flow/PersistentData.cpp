#include "game/flow/PersistentData.h"

#include "core/CString.h"
#include "game/flow/Game.h"
#include "game/flow/SaveFile.h"
#include "platform/sound/SoundEngineBase.h"

#include <cstring>

CPersistentData* gPersistentData = &gActiveSlot.m_oPersistentData;
SSlotOptions* gSlotOptions = &gActiveSlot.m_oOptions;

namespace {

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

bool validRange(ELevel first, ELevel last) { return validLevel(first) && validLevel(last) && first <= last; }

template <typename T, int N>
int countSet(const T (&flags)[N]) {
  int count = 0;
  for (const T& flag : flags) count += flag != 0 ? 1 : 0;
  return count;
}

}  // namespace

void SSlotOptions::reset() { *this = SSlotOptions(); }

void CPersistentData::setup() {
  std::memset(m_aanBombDestroyed, 0, sizeof m_aanBombDestroyed);
  std::memset(m_abRelicCollected, 0, sizeof m_abRelicCollected);
  std::memset(m_abUpgradeUnlocked, 0, sizeof m_abUpgradeUnlocked);
  std::memset(m_aanChallengeComplete, 0, sizeof m_aanChallengeComplete);
  std::memset(m_abDossierUnlocked, 0, sizeof m_abDossierUnlocked);
  m_abDossierUnlocked[0] = 1;
  m_abSkinUnlocked[0] = 0;
  m_abSkinUnlocked[1] = 0;
  m_abSkinUnlocked[2] = 1;
  m_eSelectedSkin = 2;
  m_nSpare = 0;
  m_nExperience = 0;
  m_nLevelUps = 0;
  for (int i = 0; i < eLevel_Count; ++i) {
    m_anTopCombo[i] = 0;
    m_afBestTime[i] = -1.0f;
  }
  m_fLevelTimer = 0.0f;
  m_fPreviousLevelTime = 0.0f;
  m_bMissionArrowVisible = 1;
  m_bMissionActive = 1;
  std::memset(m_aabPOWRescued, 0, sizeof m_aabPOWRescued);
  m_eCurrentLevel = 0;
  m_eMaxLevelCompleted = -1;
  m_nConceptArtUnlocked = 0;
}

// Levels ------------------------------------------------------------------------------------

ELevel CPersistentData::eGetLevel(const char* fileName) {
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

void CPersistentData::vSetMaxLevelCompleted(ELevel level) {
  if (level <= m_eMaxLevelCompleted) return;
  m_eMaxLevelCompleted = level;
  if (level >= 9) {
    m_abSkinUnlocked[1] = 1;
    setCharacterDossierStatus(2, true);
  }
}

bool CPersistentData::bCharacterDossierAvailable(ECharacterDossier dossier) const {
  return dossier >= 0 && dossier < kDossierCount && m_abDossierUnlocked[dossier] != 0;
}

bool CPersistentData::bSkinUnlocked(ESkinDossier skin) const {
  return skin >= 0 && skin < kSkinCount && m_abSkinUnlocked[skin] != 0;
}

void CPersistentData::setCharacterDossierStatus(ECharacterDossier dossier, bool bOn) {
  if (dossier < 0 || dossier >= kDossierCount || (m_abDossierUnlocked[dossier] != 0) == bOn) return;
  m_abDossierUnlocked[dossier] = bOn ? 1 : 0;
}

// Collectables --------------------------------------------------------------------------------

int CPersistentData::getBombsCollected(ELevel level) const {
  return validLevel(level) ? countSet(m_aanBombDestroyed[level]) : 0;
}

int CPersistentData::getChallengeComplete(ELevel level) const {
  return validLevel(level) ? countSet(m_aanChallengeComplete[level]) : 0;
}

int CPersistentData::getPOWRescued(ELevel level) const {
  return validLevel(level) ? countSet(m_aabPOWRescued[level]) : 0;
}

int CPersistentData::getRelicsCollected(ELevel level) const {
  return validLevel(level) && m_abRelicCollected[level] != 0 ? 1 : 0;
}

// Combos and times ------------------------------------------------------------------------------

int CPersistentData::getTopCombo(ELevel level) const { return validLevel(level) ? m_anTopCombo[level] : 0; }

int CPersistentData::getTopCombo(ELevel first, ELevel last) const {
  if (!validRange(first, last)) return 0;
  int best = 0;
  for (ELevel level = first; level <= last; ++level)
    if (m_anTopCombo[level] > best) best = m_anTopCombo[level];
  return best;
}

float CPersistentData::getBestPlayTime(ELevel level) const { return validLevel(level) ? m_afBestTime[level] : 0.0f; }

float CPersistentData::getBestPlayTime(ELevel first, ELevel last) const {
  if (!validRange(first, last)) return 0.0f;
  float sum = 0.0f;
  for (ELevel level = first; level <= last; ++level)
    if (m_afBestTime[level] > 0.0f) sum += m_afBestTime[level];
  return sum;
}

void CPersistentData::resetLevelTimer() {
  m_fPreviousLevelTime = m_fLevelTimer;
  m_fLevelTimer = 0.0f;
}

bool CPersistentData::levelTimeComplete() {
  if (!validLevel(m_eCurrentLevel)) return false;
  float& best = m_afBestTime[m_eCurrentLevel];
  if (!(best > m_fLevelTimer || best < 0.0f)) return false;
  best = m_fLevelTimer;
  return true;
}

// Options ---------------------------------------------------------------------------------------

int CPersistentData::nGetDifficulty() const { return gSlotOptions->m_eDifficulty; }

void CPersistentData::setDifficulty(int difficulty) {
  if (difficulty >= eDifficulty_Easy && difficulty <= eDifficulty_Hard) gSlotOptions->m_eDifficulty = difficulty;
}

bool CPersistentData::bOptionsMissionArrowEnabled() const { return gSlotOptions->m_bMissionArrow != 0; }
void CPersistentData::vEnableOptionsMissionArrow(bool bOn) { gSlotOptions->m_bMissionArrow = bOn ? 1 : 0; }
bool CPersistentData::bSubtitlesEnabled() const { return gSlotOptions->m_bSubtitles != 0; }
void CPersistentData::vEnableSubtitles(bool bOn) { gSlotOptions->m_bSubtitles = bOn ? 1 : 0; }
int CPersistentData::nGetGamma() const { return gSlotOptions->m_nGamma; }
void CPersistentData::vSetGamma(int gamma) { gSlotOptions->m_nGamma = gamma; }
int CPersistentData::nGetVolume_SoundFX() const { return gSlotOptions->m_nVolumeSoundFX; }
int CPersistentData::nGetVolume_Music() const { return gSlotOptions->m_nVolumeMusic; }
int CPersistentData::nGetVolume_VO() const { return gSlotOptions->m_nVolumeVO; }

// The sound engine's channels: 0 effects, 1 dialogue, 2 music, 3 ambience, 4 movies.
void CPersistentData::vSetVolume_SoundFX(int volume) {
  gSlotOptions->m_nVolumeSoundFX = volume;
  if (gSoundBase == nullptr) return;
  gSoundBase->setChannelVolume(0, static_cast<float>(volume));
  gSoundBase->setChannelVolume(3, static_cast<float>(volume));
}

void CPersistentData::vSetVolume_Music(int volume) {
  gSlotOptions->m_nVolumeMusic = volume;
  if (gSoundBase == nullptr) return;
  gSoundBase->setChannelVolume(2, static_cast<float>(volume));
  gSoundBase->setChannelVolume(4, static_cast<float>(volume));
}

void CPersistentData::vSetVolume_VO(int volume) {
  gSlotOptions->m_nVolumeVO = volume;
  if (gSoundBase != nullptr) gSoundBase->setChannelVolume(1, static_cast<float>(volume));
}

bool CPersistentData::bIsControllerMappingStandard() const { return gSlotOptions->m_bControllerMappingStandard != 0; }

void CPersistentData::vSetControllerMapping_Standard() {
  gSlotOptions->m_bControllerMappingStandard = 1;
  gGame.setControlMapping(0, 0);
}

void CPersistentData::vSetControllerMapping_Alt() {
  gSlotOptions->m_bControllerMappingStandard = 0;
  gGame.setControlMapping(0, 1);
}
