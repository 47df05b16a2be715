// Character info variant records (inside ".cib" files): the reader with its replacement
// materials loaded from a scratch disc, then the part and voice queries.
#include "core/String.h"
#include "fuzz/StockMaterialDisc.h"
#include "game/actors/CharacterInfoVariant.h"
#include "io/MemoryStream.h"

#include <cstddef>
#include <cstdint>

namespace {

// The stock materials and the two replacements the seeds name ("skin_red", "scar").
void bringVariantMaterialsUp() {
  static bool s_bUp = false;
  if (s_bUp) return;
  s_bUp = true;
  bringStockMaterialCacheUp();
  const std::string root = DVDHostGetRoot();
  for (const char* name : {"skin_red", "scar"}) {
    SMaterialWriterDesc desc;
    desc.textures[0] = "missing.tga";
    const Bytes body = writeMaterial(desc);
    FILE* file = std::fopen((root + "/materials/" + name + ".mtb").c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringVariantMaterialsUp();
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  {
    CCharacterInfoVariant variant;
    DynamicString error;
    if (variant.loadBinary(stream, error)) {
      for (int part = -1; part <= variant.getPartCount(); ++part) {
        variant.getParent(part);
        variant.getPartFxType(part);
        variant.getPartBleedType(part);
        variant.isDefinedPart(part);
      }
      variant.getKeyPart("head", error);
      variant.hasLipsync();
      variant.setupModelInstanceForMtrlsOnly(nullptr);
    }
  }
  // Names that failed to load leave empty entries; the cache must not fill up over a run.
  CMaterialCache::removeUnused(true);
  return 0;
}
