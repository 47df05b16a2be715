// Streaming cinematic headers (".cinemat" files and "_cin" chunks): the version word, the
// counts, the skipped records, the room mask and the element headers with their parts.
#include "framework/cinematics/StreamingCinemat.h"
#include "io/MemoryStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInStreamMemory stream(data, static_cast<int>(size));
  CStreamingCinemat cinemat;
  char error[256];
  if (cinemat.loadHeader(stream, error, "fuzz.cinemat")) {
    // What playback would compute from the header.
    cinemat.getDuration();
    cinemat.frameOfTime(1.5f);
    cinemat.hasUnboundElements();
  }
  return 0;
}
