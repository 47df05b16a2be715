// A disc of its own for one test: a fresh host directory made the disc root, files
// written into it by path, every injected drive fault cleared before and after.
#pragma once

#include "sdk/dvd/DVD.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

class CTempDisc {
 public:
  CTempDisc() : m_deathTestStyle(GTEST_FLAG_GET(death_test_style)), m_oldRoot(DVDHostGetRoot()) {
    // The disc's worker thread runs from the first read on: a death test must start a
    // fresh process instead of forking this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Under the build folder: a death test's process ends without cleaning up, and what
    // it leaves stays there.
    std::string folder = std::string(GAME_BINARY_DIR) + "/test-discs";
    mkdir(folder.c_str(), 0755);
    std::string pattern = folder + "/disc.XXXXXX";
    m_root = mkdtemp(&pattern[0]);
    clearFaults();
    DVDHostSetRoot(m_root.c_str());
  }
  ~CTempDisc() {
    DVDHostWaitIdle();
    clearFaults();
    DVDHostSetRoot(m_oldRoot.c_str());
    std::filesystem::remove_all(m_root);
    GTEST_FLAG_SET(death_test_style, m_deathTestStyle);
  }
  CTempDisc(const CTempDisc&) = delete;
  CTempDisc& operator=(const CTempDisc&) = delete;
  static void clearFaults() {
    DVDHostReleaseHeldReads();
    DVDHostInjectReadFault(kDVDHostFaultNone, 0, 0);
    DVDHostSetDriveStatus(kDVDStateIdle);
  }
  // path uses slashes, relative to the root; folders are made as needed.
  void write(const std::string& path, const std::string& content) const {
    std::string full = m_root + "/" + path;
    for (size_t slash = full.find('/', m_root.size() + 1); slash != std::string::npos;
         slash = full.find('/', slash + 1))
      mkdir(full.substr(0, slash).c_str(), 0755);
    FILE* file = fopen(full.c_str(), "wb");
    if (!file) return;
    fwrite(content.data(), 1, content.size(), file);
    fclose(file);
  }
  void write(const std::string& path, const std::vector<uint8_t>& content) const {
    write(path, std::string(content.begin(), content.end()));
  }
  void remove(const std::string& path) const { std::filesystem::remove(m_root + "/" + path); }
  const std::string& root() const { return m_root; }

 private:
  std::string m_deathTestStyle;
  std::string m_oldRoot;
  std::string m_root;
};

// Bytes 0, 1, 2, ... (mod 251), so every offset has a recognisable value.
inline std::string patternBytes(int count) {
  std::string bytes(static_cast<size_t>(count), 0);
  for (int i = 0; i < count; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i % 251);
  return bytes;
}
