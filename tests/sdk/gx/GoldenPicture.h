// Golden pictures: a drawn picture is compared exactly with a PNG kept in the tests; the
// environment variable GAME_UPDATE_GOLDEN=1 rewrites the file instead.
#pragma once

#include "sdk/gx/GXPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// folder: below the source tree, e.g. "tests/sdk/gx/golden".
inline void expectGoldenPicture(const SGXPicture& picture, const char* folder, const char* name) {
  std::string path = std::string(GAME_SOURCE_DIR) + "/" + folder + "/" + name + ".png";
  std::string error;
  const char* update = std::getenv("GAME_UPDATE_GOLDEN");
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    ASSERT_TRUE(GXHostWritePng(path.c_str(), picture, error)) << error;
    return;
  }
  SGXPicture golden;
  ASSERT_TRUE(GXHostReadPng(path.c_str(), golden, error)) << error << " (GAME_UPDATE_GOLDEN=1 writes it)";
  ASSERT_EQ(golden.nWidth, picture.nWidth) << name;
  ASSERT_EQ(golden.nHeight, picture.nHeight) << name;
  int differing = 0, first = -1;
  for (size_t i = 0; i < golden.oRgb.size(); ++i) {
    if (golden.oRgb[i] != picture.oRgb[i]) {
      if (first < 0) first = static_cast<int>(i / 3);
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << name << ": first differing pixel " << first % golden.nWidth << ","
                          << first / golden.nWidth;
}
