#include "sdk/sc/SC.h"

#include "sdk/os/OSHost.h"

// Each setting takes the values the console's can have; any other ends the run.
uint8_t SCGetLanguage() {
  return static_cast<uint8_t>(OSHostGetOptionIntInRange("language", SC_LANG_ENGLISH, SC_LANG_JAPANESE, SC_LANG_KOREAN));
}

uint8_t SCGetAspectRatio() {
  return static_cast<uint8_t>(
      OSHostGetOptionIntInRange("aspect-ratio", SC_ASPECT_RATIO_4x3, SC_ASPECT_RATIO_4x3, SC_ASPECT_RATIO_16x9));
}

uint8_t SCGetProgressiveMode() { return static_cast<uint8_t>(OSHostGetOptionIntInRange("progressive", 0, 0, 1)); }

uint8_t SCGetSoundMode() {
  return static_cast<uint8_t>(
      OSHostGetOptionIntInRange("sound-mode", SC_SOUND_MODE_STEREO, SC_SOUND_MODE_MONO, SC_SOUND_MODE_SURROUND));
}
