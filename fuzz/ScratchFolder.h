// A scratch folder under /tmp for one fuzzing run (a disc, files beside it), removed with
// everything in it at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

struct SScratchFolder {
  std::string path;
  // prefix: the folder name's start, e.g. "/tmp/dialog_fuzz."
  explicit SScratchFolder(const std::string& prefix) {
    std::string pattern = prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~SScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};
