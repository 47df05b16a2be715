// A flash memory of its own for one test: a fresh host directory made the memory's root,
// at full power, with the default room and no faults; the old root comes back afterwards.
#pragma once

#include "sdk/nand/NAND.h"
#include "sdk/nand/NANDHost.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

class CTempFlash {
 public:
  CTempFlash() : m_deathTestStyle(GTEST_FLAG_GET(death_test_style)), m_oldRoot(NANDHostGetRoot()) {
    // Reads in the background run on a thread of the stand-in: a death test must start a
    // fresh process instead of forking this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string folder = std::string(GAME_BINARY_DIR) + "/test-flash";
    mkdir(folder.c_str(), 0755);
    std::string pattern = folder + "/nand.XXXXXX";
    m_root = mkdtemp(&pattern[0]);
    NANDHostWaitIdle();
    NANDHostSetRoot(m_root.c_str());
    NANDHostRestorePower();
    NANDHostResetCapacity();
    NANDHostHoldReads(false);
    NANDInit();
  }
  ~CTempFlash() {
    NANDHostHoldReads(false);
    NANDHostWaitIdle();
    NANDHostRestorePower();
    NANDHostResetCapacity();
    NANDHostSetRoot(m_oldRoot.c_str());
    std::filesystem::remove_all(m_root);
    GTEST_FLAG_SET(death_test_style, m_deathTestStyle);
  }
  CTempFlash(const CTempFlash&) = delete;
  CTempFlash& operator=(const CTempFlash&) = delete;

  // The host path of a flash path ("/..." absolute, else in the home directory).
  std::string hostPath(const std::string& path) const {
    return m_root + (path[0] == '/' ? path : std::string(kHome) + "/" + path);
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(hostPath(path)); }
  std::vector<uint8_t> read(const std::string& path) const {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(hostPath(path).c_str(), "rb");
    if (!file) return bytes;
    int c;
    while ((c = fgetc(file)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(file);
    return bytes;
  }
  void write(const std::string& path, const std::vector<uint8_t>& bytes) const {
    FILE* file = fopen(hostPath(path).c_str(), "wb");
    if (!file) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  const std::string& root() const { return m_root; }

  static constexpr const char* kHome = "/title/00010000/47414d45/data";

 private:
  std::string m_deathTestStyle;
  std::string m_oldRoot;
  std::string m_root;
};
