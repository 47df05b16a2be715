// Makes the sound banks of a disc from their descriptions:
//   make_sound_banks <disc folder>
// Every "<name>.bnk.txt" below the folder becomes "<name>.bnk" beside it, and the
// description is removed from the disc. A description holds one line per event,
// "event <name> <milliseconds>" or "event <name> forever"; "#" starts a comment.
#include "kits/sound/SoundBankFormat.h"
#include "tools/DescriptionFile.h"
#include "tools/SoundBankWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSuffix = ".bnk.txt";

bool readDescription(const std::filesystem::path& path, std::vector<SSoundBankEvent>& events) {
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string keyword, name, length;
    if (!(words >> keyword)) continue;
    if (keyword != "event" || !(words >> name >> length)) {
      fprintf(stderr, "%s:%d: expected \"event <name> <milliseconds|forever>\"\n", path.string().c_str(), number);
      return false;
    }
    uint32_t duration = kSoundBankPlayForever;
    if (length != "forever") {
      char* end = nullptr;
      unsigned long value = strtoul(length.c_str(), &end, 10);
      if (*end || value >= kSoundBankPlayForever) {
        fprintf(stderr, "%s:%d: bad length %s\n", path.string().c_str(), number, length.c_str());
        return false;
      }
      duration = static_cast<uint32_t>(value);
    }
    events.push_back({name, duration});
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  return makeDescribedFiles(argc, argv, {kSuffix},
                            [](const std::filesystem::path& description, const std::filesystem::path& out) {
                              std::vector<SSoundBankEvent> events;
                              return readDescription(description, events) &&
                                     writeDescribedFile(out, writeSoundBank(out.filename().string(), events));
                            });
}
