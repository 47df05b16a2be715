// Disc path resolution: the input (up to its first zero byte) is a path asked of the
// disc. The scratch disc holds files in folders, names in other letter cases, a link to
// a file inside and links that lead out (to a file and to the folder above the root).
// Whatever the path, a file that opens must be one of the disc's own: each has its own
// size, and the file outside has a size no disc file has.
#include "fuzz/ScratchFolder.h"
#include "sdk/dvd/DVD.h"
#include "sdk/dvd/DVDHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kOutsideSize = 777;

// The disc beside one file outside it, removed at exit.
struct SPathScratchDisc : SScratchFolder {
  std::string base, root;
  SPathScratchDisc() : SScratchFolder("/tmp/disc_path_fuzz.") {
    base = path;
    root = base + "/disc";
    mkdir(root.c_str(), 0755);
    mkdir((root + "/Dir").c_str(), 0755);
    mkdir((root + "/Dir/Sub").c_str(), 0755);
    file(base + "/outside.txt", kOutsideSize);
    file(root + "/a.txt", 11);
    file(root + "/Dir/b.bin", 22);
    file(root + "/Dir/Sub/c.dat", 33);
    file(root + "/UPPER.TXT", 44);
    if (symlink("a.txt", (root + "/inside").c_str()) != 0 ||
        symlink("../outside.txt", (root + "/outside").c_str()) != 0 ||
        symlink("..", (root + "/Dir/up").c_str()) != 0 || symlink("../../..", (root + "/Dir/Sub/top").c_str()) != 0 ||
        symlink(base.c_str(), (root + "/base").c_str()) != 0)
      std::abort();
    DVDHostSetRoot(root.c_str());
  }
  static void file(const std::string& path, int size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    for (int i = 0; i < size; ++i) std::fputc('x', out);
    std::fclose(out);
  }
};

[[noreturn]] void stop(const char* what, const std::string& path, long size) {
  std::fprintf(stderr, "disc path fuzz: %s: \"%s\" (%ld bytes)\n", what, path.c_str(), size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SPathScratchDisc s_disc;
  std::string path;
  for (size_t i = 0; i < size && data[i] != 0 && path.size() < 4096; ++i) path += static_cast<char>(data[i]);
  int32_t entry = DVDConvertPathToEntrynum(path.c_str());
  DVDFileInfo info;
  int opened = DVDOpen(path.c_str(), &info);
  if ((entry >= 0) != (opened != 0)) stop("the entry number and the open disagree", path, -1);
  if (!opened) return 0;
  long length = static_cast<long>(DVDGetLength(&info));
  DVDClose(&info);
  if (length != 11 && length != 22 && length != 33 && length != 44)
    stop(length == kOutsideSize ? "a file outside the disc opened" : "an unknown file opened", path, length);
  return 0;
}
