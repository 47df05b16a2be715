/*
 * Maps language and platform numbers to strings by indexing constant tables. An unknown language
 * yields a placeholder, while both platform getters go through one checked lookup that treats a
 * bad value as fatal. The current language is a global filled by its initialiser.
 */
#include "core/Language.h"

#include "core/Fatal.h"
#include "platform/Startup.h"

namespace {

// Position is the ELanguage value, so index 5 must stay "ja"; a new language goes at the end of
// both.
const char* const s_languageCodes[] = {"en", "fr", "it", "es", "de", "ja", "pt",
                                       "nl", "ko", "cs", "hu", "pl", "ru"};
const int kLanguageCount = sizeof s_languageCodes / sizeof s_languageCodes[0];

struct SPlatformEntry {
  const char* szCode;
  const char* szName;
};

// Indexed by EPlatform; entry 0 is no platform.
const SPlatformEntry s_platforms[] = {
    {nullptr, nullptr},
    {"W32", "Microsoft Windows PC"},
    {"MAC", "Apple Mac OS"},
    {"PS2", "Sony PlayStation 2"},
    {"XBX", "Microsoft Xbox"},
    {"GCB", "Nintendo GameCube"},
    {"XB2", "Microsoft Xbox 360"},
    {"PSP", "Sony PlayStation Portable"},
    {"EDT", "Pyrelith Engine Editor"},
    {"PS3", "Sony PlayStation 3"},
    {"WII", "Nintendo Wii"},
    {"UNX", "Unix"},
};
const int kPlatformCount = sizeof s_platforms / sizeof s_platforms[0];

// Accepts 1 to 11; rejecting 0 keeps the null strings of the first entry from reaching callers.
const SPlatformEntry& platformEntry(EPlatform platform) {
  int index = static_cast<int>(platform);
  if (index <= 0 || index >= kPlatformCount) GTFO("Unknown platform");
  return s_platforms[index];
}

}  // namespace

// Reads as zero, eLanguageEnglish, until this initialiser has run.
ELanguage currentLanguage = getInitialLanguage();

const char* getLanguageCode(ELanguage language) {
  int index = static_cast<int>(language);
  return index >= 0 && index < kLanguageCount ? s_languageCodes[index] : "??";
}

ELanguage getCurrentLanguage() { return currentLanguage; }

const char* getPlatformCode(EPlatform platform) { return platformEntry(platform).szCode; }
const char* getPlatformName(EPlatform platform) { return platformEntry(platform).szName; }
