#include "sdk/sc/SC.h"

#include "sdk/os/OSHost.h"

uint8_t SCGetLanguage() { return static_cast<uint8_t>(OSHostGetOptionInt("language", SC_LANG_ENGLISH)); }

uint8_t SCGetAspectRatio() {
  return static_cast<uint8_t>(OSHostGetOptionInt("aspect-ratio", SC_ASPECT_RATIO_4x3));
}

uint8_t SCGetProgressiveMode() { return static_cast<uint8_t>(OSHostGetOptionInt("progressive", 0)); }

uint8_t SCGetSoundMode() { return static_cast<uint8_t>(OSHostGetOptionInt("sound-mode", SC_SOUND_MODE_STEREO)); }
