// Character info files (".cib"): the reader with its variants and part rules, then every
// variant picked by index and name and its rules applied to a figure of three parts. The
// materials the variants name are looked up in the material cache of a scratch disc;
// whatever an input cached leaves with it, so that inputs never fill the cache.
#include "anim/AnimationSystemClasses.h"
#include "anim/CharacterInfo.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "fuzz/StockMaterialDisc.h"
#include "game/actors/CharacterInfoVariant.h"
#include "io/MemoryStream.h"
#include "tools/DeformableModelWriter.h"
#include "tools/SkeletonWriter.h"

#include <cstddef>
#include <cstdint>

namespace {

struct SCharacterInfoFuzzFigure {
  CSkeleton skeleton;
  CDeformableModel model;
  SCharacterInfoFuzzFigure() {
    if (!gScratchMemory) initScratchMemory();
    initAnimationSystemClasses();
    const Bytes bytes = writeSkeletonFile(skeletonOfBones({"root", "arm"}, {-1, 0}));
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    skeleton.loadStreamBinary(stream, "fuzz");
    SDeformableModelDesc desc = boneOffsetsModel("fuzz.skl", {{{0, 0, 0}}, {{1, 0, 0}}});
    desc.parts = {{"a", 0, {{0, 0, 0, 1, 1, 1}}}, {"b", 1, {{0, 0, 0, 1, 1, 1}}}, {"c", 1, {{0, 0, 0, 1, 1, 1}}}};
    const Bytes modelBytes = writeDeformableModel(desc);
    CInStreamMemory modelStream(modelBytes.data(), static_cast<int>(modelBytes.size()));
    model.loadHeader(modelStream, "figure.bfm");
    DynamicString error;
    model.setSkeletonPtr(&skeleton, error);
  }
};

// Rules naming parts the figure lacks would stop the game as a data error; only those
// within its three parts are applied.
bool rulesFitFigure(const CCharacterInfoVariant& variant) {
  for (int r = 0; r < variant.getRuleCount(); ++r) {
    const CCharacterInfoRule& rule = variant.getRule(r);
    if (rule.m_referencePart >= 3) return false;
    for (int i = 0; i < rule.m_count; ++i)
      if (rule.m_parts[i] >= 3) return false;
  }
  return true;
}

void readCharacterInfoInput(SCharacterInfoFuzzFigure& figure, const uint8_t* data, size_t size) {
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  CCharacterInfo info;
  DynamicString error;
  if (!info.loadBinary(stream, error)) return;
  CDeformableModelInstance instance;
  instance.setModelName("figure.bfm");
  instance.setModelPtr(&figure.model);
  for (int i = -1; i <= info.getVariantCount(); ++i) {
    const CCharacterInfoVariant* variant = info.getVariant(i);
    if (!variant) continue;
    info.getVariant(variant->getName());
    if (rulesFitFigure(*variant)) info.setupVariantModelInstance(variant, &instance, error);
  }
  info.getAnimation(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool s_bStarted = (bringStockMaterialCacheUp(), true);
  (void)s_bStarted;
  static SCharacterInfoFuzzFigure* s_figure = new SCharacterInfoFuzzFigure;
  readCharacterInfoInput(*s_figure, data, size);
  // The info is gone with its references: the entries its materials took go too.
  CMaterialCache::removeUnused(true);
  return 0;
}
