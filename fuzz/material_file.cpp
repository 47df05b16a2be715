// Material bodies as models and packages embed them (a zero word, then the body from its
// version on) or a reference by name, read through the material cache's recoverable
// loader; an accepted material has its texture transform evaluated over a few seconds,
// as selecting it for a draw does. The cache starts on a scratch disc holding the stock
// materials.
#include "fuzz/StockMaterialDisc.h"
#include "io/MemoryStream.h"
#include "render/Material.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringStockMaterialCacheUp();
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  DynamicString error;
  CMaterial* material = CMaterialCache::loadBinary(stream, 0, error);
  if (material == nullptr) return 0;
  volatile int blendClass = material->getBlendClass();
  (void)blendClass;
  float matrix[8];
  for (float time : {0.0f, 0.4f, 1.0f, 7.5f, 1000.0f}) material->textureTransform.computeTransform(time, matrix);
  CMaterialCache::removeReference(material);
  CMaterialCache::removeUnused(false);
  return 0;
}
