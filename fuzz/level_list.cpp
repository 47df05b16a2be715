// The level list through the menus' list of built levels: the input is the content of
// "world\level_list.txt" on a scratch disc that holds two level files. Whatever the
// list, every name kept must be one of the disc's levels, once for each line naming it,
// and the list comes back sorted.
#include "core/CString.h"
#include "core/StrList.h"
#include "fuzz/ScratchFolder.h"
#include "game/ui/menus/UIUtils.h"
#include "sdk/dvd/DVDHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

struct SLevelListScratchDisc : SScratchFolder {
  std::string list;
  SLevelListScratchDisc() : SScratchFolder("/tmp/level_list_fuzz.") {
    const std::string world = path + "/world";
    mkdir(world.c_str(), 0755);
    write(world + "/Level1.lvl", "x");
    write(world + "/Level9Boss.lvl", "x");
    list = world + "/level_list.txt";
    DVDHostSetRoot(path.c_str());
  }
  static void write(const std::string& file, const std::string& content) {
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out || std::fwrite(content.data(), 1, content.size(), out) != content.size()) std::abort();
    std::fclose(out);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SLevelListScratchDisc disc;
  SLevelListScratchDisc::write(disc.list, std::string(reinterpret_cast<const char*>(data), size));
  CStrList levels;
  getBuiltLevels(levels);
  for (int i = 0; i < levels.getCount(); ++i) {
    const char* name = levels.get(i);
    // The disc resolves names in any letter case.
    if (__qev_stricmp(name, "Level1.lvl") != 0 && __qev_stricmp(name, "Level9Boss.lvl") != 0) {
      std::fprintf(stderr, "level list fuzz: kept '%s', which the disc does not hold\n", name);
      std::abort();
    }
    if (i > 0 && __qev_stricmp(levels.get(i - 1), name) > 0) std::abort();
  }
  return 0;
}
