// The disc's command file ("autorun.txt"): checked on entry, then run command by command
// on a game with no level, as the level loop runs it between frames, until it ends, quits
// or has taken as many steps as it has bytes. Reports and logs go to a scratch output
// folder, emptied before each input so that no input resumes where another stopped.
#include "framework/GameBase.h"
#include "fuzz/ScratchFolder.h"
#include "script/OstrelVirtualMachine.h"
#include "sdk/dvd/DVDHost.h"
#include "sdk/os/OSHost.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

class CAutorunFuzzGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
};

struct SAutorunFuzzFolders {
  SScratchFolder disc{"/tmp/autorun_fuzz_disc."};
  SScratchFolder output{"/tmp/autorun_fuzz_output."};
  SAutorunFuzzFolders() {
    DVDHostSetRoot(disc.path.c_str());
    OSHostSetOption("output", output.path.c_str());
    OstrelVirtualMachine::init();
  }
  void empty() const {
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(output.path, ignored))
      std::filesystem::remove_all(item.path(), ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SAutorunFuzzFolders s_folders;
  static CAutorunFuzzGame* s_poGame = new CAutorunFuzzGame;
  s_folders.empty();
  s_folders.disc.writeFile("autorun.txt", data, size);
  if (!s_poGame->enterAutorunMode()) return 0;
  for (size_t step = 0; step <= size && s_poGame->isInAutorunMode(); ++step) s_poGame->processAutorunFile();
  if (s_poGame->isInAutorunMode()) s_poGame->exitAutorunMode();
  return 0;
}
