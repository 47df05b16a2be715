// Makes the sound banks of a disc from their descriptions:
//   make_sound_banks <disc folder>
// Every "<name>.bnk.txt" below the folder becomes "<name>.bnk" beside it, and the
// description is removed from the disc. A description holds one line per event,
// "event <name> <milliseconds>" or "event <name> forever"; "#" starts a comment.
#include "kits/sound/SoundBankFormat.h"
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
  if (argc != 2) {
    fprintf(stderr, "usage: %s <disc folder>\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> descriptions;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
    std::string name = entry.path().filename().string();
    if (name.size() > kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
      descriptions.push_back(entry.path());
    }
  }
  for (const std::filesystem::path& description : descriptions) {
    std::vector<SSoundBankEvent> events;
    if (!readDescription(description, events)) return 1;
    std::string bankName = description.filename().string();
    bankName.resize(bankName.size() - 4);  // drop ".txt"
    Bytes bank = writeSoundBank(bankName, events);
    std::filesystem::path out = description.parent_path() / bankName;
    FILE* file = fopen(out.string().c_str(), "wb");
    bool bOk = file && fwrite(bank.data(), 1, bank.size(), file) == bank.size();
    if (file) bOk = fclose(file) == 0 && bOk;
    if (!bOk) {
      fprintf(stderr, "could not write %s\n", out.string().c_str());
      return 1;
    }
    std::filesystem::remove(description);
  }
  return 0;
}
