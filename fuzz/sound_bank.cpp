// Sound banks from package chunks: the size word, then bytes the sound kit must accept or
// refuse, through the engine's stream form of loading.
#include "io/MemoryStream.h"
#include "platform/sound/SoundEngine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool s_bStarted = gSound->init(nullptr, false);
  if (!s_bStarted) return 0;
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  if (gSound->loadBank("fuzz", stream)) gSound->unloadBank("fuzz");
  return 0;
}
