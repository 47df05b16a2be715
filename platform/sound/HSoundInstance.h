// One playing sound as game code holds it. A plain value: copying, assigning, releasing
// or destroying it never stops the sound; only stop does.
//
// An instance from a plain or positional start keeps its playing id until stop, release,
// assignment or destruction, whether or not the sound still plays. One from a notified
// start (HSound::startNotified) is also marked playing, learns its length, and turns
// empty when the sound ends. Those reports reach it at the engine's next frame, on the
// main thread, and only while it still holds that sound.
#pragma once

#include <cstdint>

class CVector;

class HSoundInstance {
 public:
  static constexpr uint32_t kInvalidHandle = 0;

  HSoundInstance() : m_nPlayingId(0), m_nEventId(0), m_fLengthInSeconds(0.0f), m_bIsPlaying(false) {}
  explicit HSoundInstance(int playingId)
      : m_nPlayingId(static_cast<uint32_t>(playingId)), m_nEventId(0), m_fLengthInSeconds(0.0f),
        m_bIsPlaying(false) {}
  // Copies every field; the copy is not told when the sound ends.
  HSoundInstance(const HSoundInstance& other);
  // The sound goes on; reports still on their way for this instance are dropped.
  ~HSoundInstance();
  // Both set the playing id only.
  HSoundInstance& operator=(int playingId);
  HSoundInstance& operator=(const HSoundInstance& other);

  explicit operator bool() const { return m_nPlayingId != 0; }
  bool isActive() const { return m_nPlayingId != 0; }
  uint32_t getPlayingId() const { return m_nPlayingId; }
  uint32_t getEventId() const { return m_nEventId; }
  void setEventId(uint32_t eventId) { m_nEventId = eventId; }
  // Forgets the sound, which goes on.
  void release() { m_nPlayingId = 0; }
  // Stops the sound at once when there is one; the instance is empty afterwards. The
  // flags are not used; always true.
  bool stop(bool flag = false, bool flag2 = false);

  // A playing sound is shaped only through game parameters and game objects: these
  // answer true and do nothing.
  bool start() { return true; }
  bool pause(bool bPause) { return true; }
  bool setVolume(float volume) { return true; }
  bool setFrequency(float frequency) { return true; }
  bool setPosition(const CVector& position) { return true; }
  bool setVelocity(const CVector& velocity) { return true; }
  bool setCueVolume(float volume) { return true; }
  bool setMinMaxDist(float minimum, float maximum) { return true; }
  // Seconds the sound has played by the sound kit's clock, which moves with the frames
  // the sound engine renders; -1 when the instance holds no sound the kit still plays
  // (empty, ended or stopped), so that a caller following it can tell it has nothing to
  // follow.
  float getPlaybackTime() const;

  void setLengthInSeconds(float seconds) { m_fLengthInSeconds = seconds; }
  float getLengthInSeconds() const { return m_fLengthInSeconds; }
  bool isPlaying() const { return m_bIsPlaying; }
  // False also empties the instance.
  void setIsPlaying(bool bPlaying);

 private:
  uint32_t m_nPlayingId;
  uint32_t m_nEventId;
  float m_fLengthInSeconds;
  bool m_bIsPlaying;
};
