// Replays seed corpora through the fuzz targets without libFuzzer:
//   replay_corpora <target> <folder or file>...
// every file of the folders (or the files) named is fed to the target once. All targets
// live in this one program, each with its entry point renamed fuzz_<target>.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

typedef int (*FuzzEntry)(const uint8_t* data, size_t size);

#define GAME_FUZZ_TARGET(name) extern "C" int fuzz_##name(const uint8_t* data, size_t size);
#include "FuzzTargets.inc"
#undef GAME_FUZZ_TARGET

namespace {

struct SFuzzTarget {
  const char* m_szName;
  FuzzEntry m_pEntry;
};

const SFuzzTarget kTargets[] = {
#define GAME_FUZZ_TARGET(name) {#name, fuzz_##name},
#include "FuzzTargets.inc"
#undef GAME_FUZZ_TARGET
};

bool replayFile(FuzzEntry entry, const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  entry(bytes.data(), bytes.size());
  return true;
}

int replay(FuzzEntry entry, const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 0;
  if (!S_ISDIR(info.st_mode)) return replayFile(entry, path) ? 1 : 0;
  int count = 0;
  if (DIR* folder = opendir(path.c_str())) {
    while (dirent* item = readdir(folder))
      if (item->d_name[0] != '.') count += replay(entry, path + "/" + item->d_name);
    closedir(folder);
  }
  return count;
}

FuzzEntry findTarget(const char* name) {
  for (const SFuzzTarget& target : kTargets)
    if (std::strcmp(target.m_szName, name) == 0) return target.m_pEntry;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  FuzzEntry entry = argc > 1 ? findTarget(argv[1]) : nullptr;
  if (!entry) {
    std::fprintf(stderr, "usage: %s <target> <folder or file>...\ntargets:", argv[0]);
    for (const SFuzzTarget& target : kTargets) std::fprintf(stderr, " %s", target.m_szName);
    std::fprintf(stderr, "\n");
    return 2;
  }
  int count = 0;
  for (int i = 2; i < argc; ++i) count += replay(entry, argv[i]);
  std::printf("replayed %d inputs\n", count);
  return count > 0 ? 0 : 1;
}
