// The game base's video queue, running cinematics by name and the letterbox mode.
#include "framework/GameBase.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "framework/cinematics/Cinemat.h"
#include "io/Path.h"

#include <cstdio>

void CGameBase::queueVideo(const char* name) {
  if (m_nQueuedVideoCount >= kMaxQueuedVideos) GTFO("CGame::queueVideo - too many");
  char base[kMaxPath];
  splitFilename(name ? name : "", nullptr, nullptr, base, nullptr);
  char path[kMaxPath];
  mergeFilename(path, nullptr, "video\\", base, nullptr);
  // Paths of 64 characters or more are cut to the entry.
  snprintf(m_aszQueuedVideos[m_nQueuedVideoCount], kQueuedVideoNameSize, "%.*s", kQueuedVideoNameSize - 1, path);
  ++m_nQueuedVideoCount;
}

void CGameBase::setLetterboxMode(int mode) {
  m_nLetterboxMode = mode;
  const bool bAllow = mode == 0;
  setAllowHeroDamageEnable(bAllow);
  setAllowEnemyAttackEnable(bAllow);
  setAllowHeroControlsEnable(bAllow);
}

namespace {

const char* const kGameBaseVideoChannel = "GENERAL";

CCinemat* findLevelCinemat(CGameBase& game, const char* name) {
  for (int i = 0; i < game.getCinematCount(); ++i) {
    CCinemat* cinemat = game.getCinemat(i);
    if (cinemat && __qev_stricmp(cinemat->getName(), name) == 0) return cinemat;
  }
  return nullptr;
}

}  // namespace

bool CGameBase::playCinemat(const char* name, String& error) {
  if (!name) name = "";
  if (m_nActiveCinematCount >= kMaxActiveCinemats) {
    error.printf("CGameBase::playCinemat() failed - Too Many active cinemats, max is %d.", kMaxActiveCinemats);
    return false;
  }
  CCinemat* cinemat = findLevelCinemat(*this, name);
  if (!cinemat) {
    error.printf("CGameBase::playCinemat() failed - cinemat \"%s\" not found", name);
    return false;
  }
  if (cinemat->m_setupFailed) {
    REDTEXT(kGameBaseVideoChannel, "CINEMAT: *ERROR* Unable to play '%s'", name);
    return false;
  }
  for (int i = 0; i < m_nActiveCinematCount; ++i)
    if (m_apActiveCinematics[i] == cinemat) {
      error.printf("CGameBase::playCinemat() failed - cinemat \"%s\" already active", name);
      return false;
    }
  m_apActiveCinematics[m_nActiveCinematCount++] = cinemat;
  return cinemat->begin(error);
}

bool CGameBase::stopCinemat(const char* name, String& error) {
  if (!name) name = "";
  CCinemat* cinemat = findLevelCinemat(*this, name);
  if (!cinemat) {
    error.printf("CGameBase::endCinemat() failed - cinemat \"%s\" not found", name);
    return false;
  }
  for (int i = 0; i < m_nActiveCinematCount; ++i) {
    if (m_apActiveCinematics[i] != cinemat) continue;
    for (int j = i + 1; j < m_nActiveCinematCount; ++j) m_apActiveCinematics[j - 1] = m_apActiveCinematics[j];
    m_apActiveCinematics[--m_nActiveCinematCount] = nullptr;
    return cinemat->end(error);
  }
  error.printf("CGameBase::endCinemat() failed - cinemat \"%s\" not active", name);
  return false;
}
