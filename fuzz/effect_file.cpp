// Effect files (".lxb"): a definition arrives as a package chunk, is cached, started twice
// (once queued behind its delay), advanced through release to its end, and every variable
// is evaluated at a few times; then the cache is emptied.
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/BoundingBox3D.h"
#include "effects/Lumivex.h"
#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "fuzz/StockMaterialDisc.h"
#include "io/MemoryStream.h"
#include "render/Mini3D.h"

#include <cstddef>
#include <cstdint>

namespace {

const float kEffectFuzzTimes[] = {-1.0f, 0.0f, 0.75f, 3.0f};

void evaluateEffectVariables(const CEffect& effect, const CEffectInstance* instance) {
  for (int i = 0; i < effect.m_variables.n(); ++i) {
    const CLumivexVariable* variable = effect.m_variables[i];
    for (float t : kEffectFuzzTimes) {
      switch (variable->getCategory()) {
        case kLumivexCategoryFloat: {
          const CFloatBase* value = static_cast<const CFloatBase*>(variable);
          value->get(t, instance);
          value->getMin();
          value->getMax();
          break;
        }
        case kLumivexCategoryVector: static_cast<const CVectorBase*>(variable)->get(t, instance); break;
        case kLumivexCategoryOrient: static_cast<const COrientBase*>(variable)->getAsMatrix(t, instance); break;
        case kLumivexCategoryColor: static_cast<const CColorBase*>(variable)->get(t, instance); break;
        default: break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Renderers cache the textures and materials they name: the slots and the material
  // cache stand ready, and every input's textures leave with it.
  static const bool s_bStarted = (bringStockMaterialCacheUp(), CMini3D::init(), gLumivex.init(), true);
  (void)s_bStarted;
  CInStreamMemory stream(data, static_cast<int>(size));
  CLumivex::packageHandler_lxa(0, "fuzz", stream);
  CEffect* effect = gLumivex.getEffect("fuzz");
  if (effect) {
    DynamicString error;
    CStrList warnings;
    gLumivex.cacheEffect("fuzz", error, warnings);
    const LumivexHandle first = gLumivex.startEffect("fuzz", 0, true);
    const LumivexHandle second = gLumivex.startEffect("fuzz", 0, false);
    gLumivex.setEffectPosition(first, CVector(1, 2, 3));
    for (int frame = 0; frame < 4; ++frame) gLumivex.process(0.3f, 0);
    // The renderers' boxes read every particle the frames left.
    if (CEffectInstance* instance = gLumivex.getEffectInstanceFromHandle(first)) {
      CBoundingBox3D box;
      for (int i = 0; i < effect->m_moduleCount; ++i) effect->m_modules[i]->calculateBoundingBox(box, instance);
    }
    evaluateEffectVariables(*effect, gLumivex.getEffectInstanceFromHandle(first));
    evaluateEffectVariables(*effect, nullptr);
    gLumivex.releaseEffect(first);
    gLumivex.process(0.3f, 0);
    gLumivex.killEffect(second);
  }
  gLumivex.resetEffectCache();
  CMaterialCache::removeUnused(true);
  CMini3D::resetTextureCache();
  return 0;
}
