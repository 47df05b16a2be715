// The current language and the short codes of languages and platforms that file, archive
// and package names carry.
#pragma once

enum ELanguage : int {  // int-based: codes read from files and settings may lie outside it
  eLanguageEnglish = 0,
  eLanguageFrench = 1,
  eLanguageItalian = 2,
  eLanguageSpanish = 3,
  eLanguageGerman = 4,
  eLanguageJapanese = 5,
  eLanguagePortuguese = 6,
  eLanguageDutch = 7,
  eLanguageKorean = 8,
  eLanguageCzech = 9,
  eLanguageHungarian = 10,
  eLanguagePolish = 11,
  eLanguageRussian = 12
};

enum EPlatform : int {
  ePlatformWin32 = 1,
  ePlatformMac = 2,
  ePlatformPS2 = 3,
  ePlatformXbox = 4,
  ePlatformGameCube = 5,
  ePlatformXbox360 = 6,
  ePlatformPSP = 7,
  ePlatformEditor = 8,
  ePlatformPS3 = 9,
  ePlatformWii = 10,
  ePlatformUnix = 11
};

// This program's platform.
const EPlatform kThisPlatform = ePlatformWii;

// Set once during static initialisation from the console's setting.
extern ELanguage currentLanguage;

// The two-letter code ("en", "fr", ...); "??" for a value outside the table.
const char* getLanguageCode(ELanguage language);
ELanguage getCurrentLanguage();
// Three-letter code and full name; a value without an entry is fatal ("Unknown platform").
const char* getPlatformCode(EPlatform platform);
const char* getPlatformName(EPlatform platform);
