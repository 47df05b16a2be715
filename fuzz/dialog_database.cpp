// Dialogue databases from the disc. The input is split at zero bytes into up to four
// files, "world\en\d0.txt" to "d3.txt", which may include each other (and themselves);
// d0 is loaded and its tags looked up.
#include "core/DialogDatabase.h"
#include "core/Language.h"
#include "core/String.h"
#include "fuzz/ScratchFolder.h"
#include "sdk/dvd/DVDHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

const int kFiles = 4;

// A scratch disc for the run, removed at exit.
struct SScratchDisc : SScratchFolder {
  SScratchDisc() : SScratchFolder("/tmp/dialog_fuzz.") {
    mkdir((path + "/world").c_str(), 0755);
    mkdir((path + "/world/en").c_str(), 0755);
  }
};

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SScratchDisc s_disc;
  const std::string& root = s_disc.path;
  currentLanguage = eLanguageEnglish;
  size_t start = 0;
  for (int i = 0; i < kFiles; ++i) {
    std::string path = root + "/world/en/d" + std::to_string(i) + ".txt";
    size_t end = start;
    while (end < size && data[end] != 0) ++end;
    if (start <= size)
      writeFile(path, data + start, end - start);
    else
      std::remove(path.c_str());
    start = end + 1;
  }
  DVDHostSetRoot(root.c_str());
  CDialogDatabase database;
  FastString error;
  if (database.load("d0", error)) {
    database.find("a");
    database.find("");
    for (int i = 0; i < database.getCount() && i < 8; ++i) database.find("tag");
  }
  return 0;
}
