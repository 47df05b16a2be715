// Host stand-in for the console's system configuration. Values come from host options
// (--language=N, with the console's numbering), with defaults.
#pragma once

#include <cstdint>

enum {
  SC_LANG_JAPANESE = 0,
  SC_LANG_ENGLISH = 1,
  SC_LANG_GERMAN = 2,
  SC_LANG_FRENCH = 3,
  SC_LANG_SPANISH = 4,
  SC_LANG_ITALIAN = 5,
  SC_LANG_DUTCH = 6,
  SC_LANG_SIMP_CHINESE = 7,
  SC_LANG_TRAD_CHINESE = 8,
  SC_LANG_KOREAN = 9,
};

uint8_t SCGetLanguage();

enum { SC_ASPECT_RATIO_4x3 = 0, SC_ASPECT_RATIO_16x9 = 1 };
// From --aspect-ratio=N (4:3 by default) and --progressive=N (off by default).
uint8_t SCGetAspectRatio();
uint8_t SCGetProgressiveMode();

enum { SC_SOUND_MODE_MONO = 0, SC_SOUND_MODE_STEREO = 1, SC_SOUND_MODE_SURROUND = 2 };
// From --sound-mode=N (stereo by default).
uint8_t SCGetSoundMode();
