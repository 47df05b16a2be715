// Golden pictures: a drawn picture is compared with a PNG kept in the tests, exactly or
// within a tolerance; the environment variable GAME_UPDATE_GOLDEN=1 rewrites the file
// instead.
#pragma once

#include "sdk/gx/GXPicture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Reads the golden picture, or writes the picture as the golden one when asked to; false
// when the test has nothing to compare (written, or a failure already reported).
inline bool readGoldenPicture(const SGXPicture& picture, const char* folder, const char* name, SGXPicture& golden) {
  std::string path = std::string(GAME_SOURCE_DIR) + "/" + folder + "/" + name + ".png";
  std::string error;
  const char* update = std::getenv("GAME_UPDATE_GOLDEN");
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    EXPECT_TRUE(GXHostWritePng(path.c_str(), picture, error)) << error;
    return false;
  }
  EXPECT_TRUE(GXHostReadPng(path.c_str(), golden, error)) << error << " (GAME_UPDATE_GOLDEN=1 writes it)";
  if (!error.empty()) return false;
  EXPECT_EQ(golden.nWidth, picture.nWidth) << name;
  EXPECT_EQ(golden.nHeight, picture.nHeight) << name;
  return golden.nWidth == picture.nWidth && golden.nHeight == picture.nHeight;
}

// folder: below the source tree, e.g. "tests/sdk/gx/golden".
inline void expectGoldenPicture(const SGXPicture& picture, const char* folder, const char* name) {
  SGXPicture golden;
  if (!readGoldenPicture(picture, folder, name, golden)) return;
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

// The same within a tolerance, for pictures whose floating-point arithmetic may round
// otherwise with another compiler: at least the share of the pixels has every channel
// within the levels of the golden one.
inline void expectGoldenPictureWithin(const SGXPicture& picture, const char* folder, const char* name, double share,
                                      int levels) {
  SGXPicture golden;
  if (!readGoldenPicture(picture, folder, name, golden)) return;
  const size_t pixels = golden.oRgb.size() / 3;
  size_t close = 0;
  for (size_t p = 0; p < pixels; ++p) {
    bool near = true;
    for (int c = 0; c < 3; ++c) {
      const int d = int(golden.oRgb[3 * p + c]) - int(picture.oRgb[3 * p + c]);
      near = near && d <= levels && d >= -levels;
    }
    close += near ? 1 : 0;
  }
  EXPECT_GE(static_cast<double>(close), share * static_cast<double>(pixels))
      << name << ": " << pixels - close << " of " << pixels << " pixels differ by more than " << levels << " levels";
}
