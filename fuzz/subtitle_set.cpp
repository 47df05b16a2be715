// Subtitle sets (".subb"): the count and the subtitles' texts and times. The version and the asset build dependency list are forced
// to a valid empty one (a wrong version or a corrupt list is a deliberate fatal stop, with
// unit tests), so the fuzzer spends its time on counts, texts and times.
#include "framework/subtitles/SubtitleSet.h"
#include "io/MemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(24, 0);
  file[0] = 3;
  file.insert(file.end(), data, data + size);
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  CSubtitleSet set;
  DynamicString error;
  set.loadBinary(stream, error);
  return 0;
}
