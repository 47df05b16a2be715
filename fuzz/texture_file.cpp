// Texture files: the format record and the payload by type, loaded into a slot over the
// graphics back end. The version and the asset build dependency list are forced to a
// valid empty one (a corrupt list is a deliberate fatal stop, with unit tests), so the
// fuzzer spends its time on formats, sizes and payloads.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "platform/gx/GXDevice.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void bringTextureBackEndUp() {
  static bool s_bUp = false;
  if (s_bUp) return;
  s_bUp = true;
  CMini3D::init();
  initTexture(8);
  DynamicString error;
  loadDLL(error);
  APImode = 1;
  APIDLLinit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringTextureBackEndUp();
  std::vector<uint8_t> file(24, 0);
  file[0] = 7;
  file.insert(file.end(), data, data + size);
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  STextureEntry& slot = slotList[findFreeSlot()];
  slot.loadOptimized("fuzz.tga", stream, false, false);
  slot.release();
  freeAllTextures();
  return 0;
}
