// The sky block of a level geometry set: its layers of every kind, the moon and the sky
// groups.
#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/SkyBox.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInStreamMemory stream(data, static_cast<int>(size));
  CSkyBox sky;
  DynamicString error;
  CStrList warnings;
  sky.LoadBinary(stream, error, warnings);
  return 0;
}
