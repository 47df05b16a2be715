/*
 * Carries a playing id to the kit, to stop the sound or ask its time, and keeps the sound engine
 * from reporting to an instance that no longer wants it. The engine knows a notified instance by
 * its address, so destruction and setIsPlaying(false) both tell it to forget one marked as
 * playing.
 */
#include "platform/sound/HSoundInstance.h"

#include "kits/sound/AkSoundEngine.h"
#include "platform/sound/SoundEngine.h"

HSoundInstance::HSoundInstance(const HSoundInstance& other)
    : m_nPlayingId(other.m_nPlayingId), m_nEventId(other.m_nEventId), m_fLengthInSeconds(other.m_fLengthInSeconds),
      m_bIsPlaying(other.m_bIsPlaying) {}

HSoundInstance::~HSoundInstance() {
  // Only an instance marked playing can be waiting for reports.
  if (m_bIsPlaying) gSound->forgetNotifiedInstance(this);
  m_nPlayingId = 0;
  m_nEventId = 0;
  m_fLengthInSeconds = 0.0f;
  m_bIsPlaying = false;
}

HSoundInstance& HSoundInstance::operator=(int playingId) {
  m_nPlayingId = static_cast<uint32_t>(playingId);
  return *this;
}

HSoundInstance& HSoundInstance::operator=(const HSoundInstance& other) {
  // The event id, length and playing mark stay those of the target; only the sound it refers to
  // changes.
  m_nPlayingId = other.m_nPlayingId;
  return *this;
}

bool HSoundInstance::stop(bool flag, bool flag2) {
  if (m_nPlayingId) {
    AK::SoundEngine::StopPlayingID(m_nPlayingId, 0, AkCurveInterpolation_Linear);
    setIsPlaying(false);
  }
  m_nPlayingId = 0;
  return true;
}

float HSoundInstance::getPlaybackTime() const {
  if (!m_nPlayingId) return -1.0f;
  AkTimeMs elapsed = 0;
  if (AK::SoundEngine::GetElapsedPlayTime(m_nPlayingId, elapsed) != AK_Success) return -1.0f;
  // The kit counts in milliseconds: 1500 gives 1.5.
  return static_cast<float>(elapsed) / 1000.0f;
}

void HSoundInstance::setIsPlaying(bool bPlaying) {
  if (!bPlaying && m_bIsPlaying) gSound->forgetNotifiedInstance(this);
  m_bIsPlaying = bPlaying;
  if (!bPlaying) m_nPlayingId = 0;
}
