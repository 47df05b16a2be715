// Colour-curve files (".ccb", ".cchdrb") and their package chunks: the first byte chooses
// the width (bit 0: the HDR curves) and the way in (bit 1: a package chunk, else a file
// in "colorcurves" on a scratch disc); the rest is the file. A curve that caches is loaded
// into a manager, made the one in use, and passed through itself as a major diagonal,
// where every entry becomes a table index.
#include "core/StrList.h"
#include "core/String.h"
#include "fuzz/ScratchFolder.h"
#include "io/MemoryStream.h"
#include "render/ColorCurves.h"
#include "render/ColorCurvesHDR.h"
#include "sdk/dvd/DVDHost.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const char* const kColorCurvesFuzzName = "fuzzed";

struct SColorCurvesScratchDisc : SScratchFolder {
  SColorCurvesScratchDisc() : SScratchFolder("/tmp/color_curves_fuzz.") {
    makeFolder("colorcurves");
    DVDHostSetRoot(path.c_str());
  }
};

template <class TManager>
void cacheAndApplyColorCurve(TManager& manager, bool bChunk, const SColorCurvesScratchDisc& disc, const uint8_t* data,
                             size_t size) {
  static const uint8_t s_nothing = 0;
  TManager::clearCache();
  typename TManager::CColorCurves* curve = nullptr;
  if (bChunk) {
    CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
    TManager::cacheChunk(kColorCurvesFuzzName, stream);
    curve = TManager::findCCByName(kColorCurvesFuzzName);
  } else {
    disc.writeFile(std::string("colorcurves/") + kColorCurvesFuzzName + TManager::kNames.szExtension, data, size);
    DynamicString error;
    CStrList warnings;
    curve = TManager::cacheCC(kColorCurvesFuzzName, error, warnings);
  }
  if (!curve) return;
  manager.init(2);
  manager.load(1, curve);
  manager.use(1);
  manager.applyMajorDiagonal(0, 1, 1);
  manager.kill();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SColorCurvesScratchDisc s_disc;
  if (size < 1) return 0;
  const bool bHdr = data[0] & 1, bChunk = data[0] & 2;
  if (bHdr) cacheAndApplyColorCurve(theColorCurvesHDRManager, bChunk, s_disc, data + 1, size - 1);
  else cacheAndApplyColorCurve(theColorCurvesManager, bChunk, s_disc, data + 1, size - 1);
  return 0;
}
