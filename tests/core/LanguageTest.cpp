#include "core/Language.h"

#include "platform/Startup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LanguageTest, LanguageCodes) {
  // The order must follow the values of ELanguage, as the position here is cast to the enum.
  const char* const codes[] = {"en", "fr", "it", "es", "de", "ja", "pt", "nl", "ko", "cs", "hu", "pl", "ru"};
  for (int language = 0; language < 13; ++language)
    EXPECT_STREQ(getLanguageCode(static_cast<ELanguage>(language)), codes[language]);
  EXPECT_STREQ(getLanguageCode(static_cast<ELanguage>(13)), "??");
  EXPECT_STREQ(getLanguageCode(static_cast<ELanguage>(-1)), "??");
}

TEST(LanguageTest, CurrentLanguageComesFromTheConsoleSetting) {
  EXPECT_EQ(getCurrentLanguage(), getInitialLanguage());
}

TEST(LanguageTest, PlatformCodesAndNames) {
  EXPECT_STREQ(getPlatformCode(ePlatformWin32), "W32");
  EXPECT_STREQ(getPlatformCode(kThisPlatform), "WII");
  EXPECT_STREQ(getPlatformName(kThisPlatform), "Nintendo Wii");
  EXPECT_STREQ(getPlatformCode(ePlatformUnix), "UNX");
  EXPECT_STREQ(getPlatformName(ePlatformEditor), "Pyrelith Engine Editor");
}

// Values are tried on both sides of the valid ones, 0 below and 12 above.
TEST(LanguageDeathTest, UnknownPlatformIsFatal) {
  EXPECT_DEATH(getPlatformCode(static_cast<EPlatform>(0)), "Unknown platform");
  EXPECT_DEATH(getPlatformCode(static_cast<EPlatform>(12)), "Unknown platform");
  EXPECT_DEATH(getPlatformName(static_cast<EPlatform>(12)), "Unknown platform");
}

}  // namespace
