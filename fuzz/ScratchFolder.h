// A scratch folder under /tmp for one fuzzing run (a disc, files beside it), removed with
// everything in it at exit.
#pragma once

#include <cstdio>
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
  // A folder inside, relative to the scratch folder; a run that cannot make it cannot go on.
  void makeFolder(const std::string& relative) const {
    std::error_code error;
    std::filesystem::create_directories(path + "/" + relative, error);
    if (error) std::abort();
  }
  // The file's whole content, replacing what it held.
  void writeFile(const std::string& relative, const void* data, size_t size) const {
    FILE* out = std::fopen((path + "/" + relative).c_str(), "wb");
    if (!out || (size > 0 && std::fwrite(data, 1, size, out) != size)) std::abort();
    std::fclose(out);
  }
};
