// Water files (".wdf"): the header, the frame count and size, and the height frames.
#include "core/String.h"
#include "core/math/Vector.h"
#include "io/MemoryStream.h"
#include "render/Water.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInStreamMemory stream(data, static_cast<int>(size));
  CWater water;
  DynamicString error;
  if (water.loadBinary(stream, error)) {
    float height = 0.0f;
    water.getHeight(CVector(3.5f, 0.0f, -2.25f), &height);
    water.process(0.5f);
  }
  return 0;
}
