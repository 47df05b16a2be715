// The menus' sounds and the front end's music. The screens name a sound by its
// TUISounds index; the container plays it.
#pragma once

#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

class FlashSounds {
 public:
  enum TUISounds {
    eUISound_Select = 0,
    eUISound_Back,
    eUISound_Change,
    eUISound_ChangeMusic,
    eUISound_ChangeDialog,
    eUISound_Count
  };
  struct TUISound {
    HSoundInstance oInstance;
    HSound oSound;
  };
  static constexpr const char* kMusic = "Music/MainMenu/MainMenu";

  FlashSounds();
  // Unloads the sounds and stops the music.
  virtual ~FlashSounds();
  FlashSounds(const FlashSounds&) = delete;
  FlashSounds& operator=(const FlashSounds&) = delete;

  // Looks the five sound events up, once.
  virtual void vLoad();
  virtual void vUnload();
  virtual void vStartBackgroundMusic();
  virtual void vStopBackgroundMusic();
  virtual void vResetValues();
  // Plays a sound of the table; an index outside it plays nothing.
  void vPlay(int sound);

  static const char* szSoundName(int sound);

  bool m_bLoaded;
  HSoundInstance m_oMusicInstance;
  HSound m_oMusic;
  TUISound m_aoSounds[eUISound_Count];
};
