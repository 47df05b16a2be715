// A sound event, known by the id of its name. Game code fills it once (while caching an
// asset) and starts it as often as it likes. A plain value: copying or dropping it never
// touches a playing sound.
#pragma once

#include <cstdint>

class CStrList;
class CVector;
class HSoundInstance;
class String;

class HSound {
 public:
  HSound() : m_nEventId(0) {}
  explicit HSound(int eventId) : m_nEventId(static_cast<uint32_t>(eventId)) {}
  HSound(const HSound& other) : m_nEventId(other.m_nEventId) {}
  ~HSound() { m_nEventId = 0; }
  HSound& operator=(int eventId);
  HSound& operator=(const HSound& other);

  explicit operator bool() const { return m_nEventId != 0; }
  uint32_t getEventId() const { return m_nEventId; }

  // The id of the name (its first 128 characters, letter case ignored); false, keeping the
  // id, for a null or empty name. Whether any bank defines the event shows only when it
  // starts. The flags are not used, and the error and warnings are left untouched.
  bool find(const char* name);
  bool cache(const char* name, bool flag = false);
  bool cache(const char* name, String& error, CStrList& warnings, bool flag = false);
  void release() { m_nEventId = 0; }

  // Plays the event on the key's game object. An empty handle plays nothing and gives an
  // empty instance; so does an event the kit does not know.
  HSoundInstance start(void* key = nullptr, const char* name = nullptr, int controllerSpeakers = 0,
                       bool flag = false, float value = 0.0f) const;
  // The same; nothing is prepared ahead.
  HSoundInstance prepare(void* key = nullptr, const char* name = nullptr, int controllerSpeakers = 0,
                         bool flag = false, float value = 0.0f) const;
  // Plays the event at the position (a registered actor's own game object moves there
  // until the next frame).
  HSoundInstance start(const CVector& position, void* key = nullptr, const char* name = nullptr,
                       int controllerSpeakers = 0, float value = 0.0f) const;
  // The same with the pointed-to position, which must not be null.
  HSoundInstance start(const CVector* position, void* key, const char* name = nullptr, int controllerSpeakers = 0,
                       float value = 0.0f) const;
  // Plays the event at the position and has its end and duration reported into the
  // instance, which must outlive the sound or be destroyed (never moved) before it ends.
  // An empty handle leaves the instance as it was.
  void startNotified(const CVector& position, HSoundInstance& instance, void* key = nullptr) const;
  // No length is known before a sound plays.
  float getLengthInSeconds() const { return 0.0f; }

 private:
  uint32_t m_nEventId;
};
