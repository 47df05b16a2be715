// Files of the disc the build made from the sample sources, copied by their paths there to
// the same paths on a test's own disc, so that a test sees the bodies and moves the game
// plays.
#pragma once

#include "tests/TestPaths.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string builtDiscFolder() { return std::string(GAME_BINARY_DIR) + "/disc/"; }

inline void copyFromBuiltDisc(const CTempDisc& disc, const std::string& path) {
  std::ifstream in(builtDiscFolder() + path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  disc.write(path, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Every file of the built disc's folder (slashes, ending in one).
inline void copyFolderFromBuiltDisc(const CTempDisc& disc, const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(builtDiscFolder() + folder))
    if (entry.is_regular_file()) copyFromBuiltDisc(disc, folder + entry.path().filename().string());
}
