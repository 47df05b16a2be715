// Pod archives from the disc: header, entry table and name table, in name and hash mode,
// then a lookup of every entry name so that the sorted tables are exercised.
#include "io/MemoryStream.h"
#include "io/PodFile.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t s_nothing = 0;
  for (bool bHash : {false, true}) {
    CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
    CPodFile pod(bHash);
    char error[kPodErrorSize];
    if (!pod.readArchive(stream, error)) continue;
    for (int i = 0; i < pod.getEntryCount(); ++i) {
      const char* name = pod.getEntryName(i);
      if (name != nullptr) pod.find(name);
    }
    pod.find("data\\a.txt");
  }
  return 0;
}
