/*
 * Turns an event name into its id and hands that id to the sound engine to play. find stores the
 * id, the start forms pass it on through gSound, and an id of 0 never gets that far. Starting
 * leaves the handle unchanged, so one handle can start many sounds.
 */
#include "platform/sound/HSound.h"

#include "kits/sound/AkSoundEngine.h"
#include "platform/sound/HSoundInstance.h"
#include "platform/sound/SoundEngine.h"

#include <cstdio>

namespace {
const int kEventNameLength = 128;
const int kNotifyEndAndDuration = AK_EndOfEvent | AK_Duration;
}  // namespace

HSound& HSound::operator=(int eventId) {
  // An id above 2147483647 arrives as a negative int and the cast restores it: -1 becomes
  // 4294967295.
  m_nEventId = static_cast<uint32_t>(eventId);
  return *this;
}

HSound& HSound::operator=(const HSound& other) {
  m_nEventId = other.m_nEventId;
  return *this;
}

bool HSound::find(const char* name) {
  if (!name || !name[0]) return false;
  // Room for 128 characters and the terminator: longer names that differ only after the 128th get
  // the same id.
  char szName[kEventNameLength + 1];
  snprintf(szName, sizeof(szName), "%s", name);
  m_nEventId = AK::SoundEngine::GetIDFromString(szName);
  // Unlike a null or empty name, a result of 0 has already replaced the old id.
  return m_nEventId != 0;
}

bool HSound::cache(const char* name, bool flag) { return find(name); }

bool HSound::cache(const char* name, String& error, CStrList& warnings, bool flag) { return find(name); }

HSoundInstance HSound::start(void* key, const char* name, int controllerSpeakers, bool flag, float value) const {
  if (!m_nEventId) return HSoundInstance();
  return gSound->playSound(m_nEventId, key, name, controllerSpeakers, flag, value);
}

HSoundInstance HSound::prepare(void* key, const char* name, int controllerSpeakers, bool flag, float value) const {
  return start(key, name, controllerSpeakers, flag, value);
}

HSoundInstance HSound::start(const CVector& position, void* key, const char* name, int controllerSpeakers,
                             float value) const {
  if (!m_nEventId) return HSoundInstance();
  return gSound->playPositionalSound(m_nEventId, position, key, name, controllerSpeakers, value);
}

HSoundInstance HSound::start(const CVector* position, void* key, const char* name, int controllerSpeakers,
                             float value) const {
  // Only the null position is handled here; the form called below checks the id.
  if (!position) return HSoundInstance();
  return start(*position, key, name, controllerSpeakers, value);
}

void HSound::startNotified(const CVector& position, HSoundInstance& instance, void* key) const {
  if (m_nEventId) gSound->playNotifiedPositionalSound(m_nEventId, position, instance, kNotifyEndAndDuration, key);
}
