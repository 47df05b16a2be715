/*
 * Plays the menus' short sounds and the front end's music. vLoad looks the events up, vPlay starts
 * one by index and keeps its instance, and vUnload releases the events; m_bLoaded turns a repeated
 * load or unload into a no-op. The music starts and stops separately from that flag.
 */
#include "game/ui/menus/FlashSounds.h"

namespace {

// Must stay in TUISounds order, because the enum value indexes this table: eUISound_Back (1) gives
// "Play_Back".
const char* const kFlashSoundNames[FlashSounds::eUISound_Count] = {
    "Play_Select", "Play_Back", "Play_Change", "Play_Change_Music", "Play_Change_Dialog",
};

}  // namespace

FlashSounds::FlashSounds() { vResetValues(); }

FlashSounds::~FlashSounds() {
  vUnload();
  vStopBackgroundMusic();
}

const char* FlashSounds::szSoundName(int sound) {
  return sound >= 0 && sound < eUISound_Count ? kFlashSoundNames[sound] : nullptr;
}

void FlashSounds::vLoad() {
  if (m_bLoaded) return;
  for (int i = 0; i < eUISound_Count; ++i) m_aoSounds[i].oSound.cache(kFlashSoundNames[i]);
  m_bLoaded = true;
}

void FlashSounds::vUnload() {
  if (!m_bLoaded) return;
  for (TUISound& sound : m_aoSounds) sound.oSound.release();
  m_bLoaded = false;
}

void FlashSounds::vStartBackgroundMusic() {
  m_oMusic.cache(kMusic);
  m_oMusicInstance = m_oMusic.start(nullptr, nullptr, 0, false, 0.0f);
}

void FlashSounds::vStopBackgroundMusic() {
  m_oMusicInstance.stop(true, false);
  m_oMusic.release();
}

void FlashSounds::vResetValues() {
  // The constructor relies on this for the flag's first value, which vLoad tests.
  m_bLoaded = false;
  m_oMusicInstance.release();
  m_oMusic.release();
  for (TUISound& sound : m_aoSounds) {
    sound.oInstance.release();
    sound.oSound.release();
  }
}

void FlashSounds::vPlay(int sound) {
  if (sound < 0 || sound >= eUISound_Count) return;
  m_aoSounds[sound].oInstance = m_aoSounds[sound].oSound.start(nullptr, nullptr, 0, false, 0.0f);
}
