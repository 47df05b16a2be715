#include "framework/MaterialSystem.h"

#include "core/String.h"
#include "render/Material.h"
#include "render/WaveformControl.h"
#include "script/OstrelArguments.h"

// Scripts reach it as a global at a word address; an object with no members may otherwise
// be laid at any byte (clang's optimised builds do), which the export refuses.
alignas(4) CMaterialSystem gMaterialSystem;

namespace {

// The material's transform, or null when the material does not load or has none. The
// caller gives the reference back with CMaterialCache::removeReference.
C2DTransform* materialSystemTransform(const char* name, CMaterial** material) {
  DynamicString error;
  *material = CMaterialCache::loadByName(name ? name : "", 0, error);
  if (!*material) return nullptr;
  CMaterialGen2* gen2 = (*material)->getAsMaterialGen2();
  return gen2 ? &gen2->textureTransform : nullptr;
}

// The wave a method names (the word at 12) when the object it was called on (the word
// at 0) exists; null otherwise, after the script error for a missing object.
SWaveformControl* materialSystemWave(const COstrelArguments& args, const char* method) {
  if (!args.thisObject<CMaterialSystem>(0, "CMaterialSystem", method)) return nullptr;
  return args.object<SWaveformControl>(12);
}

}  // namespace

void CMaterialSystem::setMaterialAnimation(const char* name, int slot, const SWaveformControl& wave) {
  CMaterial* material = nullptr;
  if (C2DTransform* transform = materialSystemTransform(name, &material)) {
    transform->setTransformSlot(slot, wave);
    transform->slam();
  }
  if (material) CMaterialCache::removeReference(material);
}

void CMaterialSystem::getMaterialAnimation(const char* name, int slot, SWaveformControl& wave) {
  CMaterial* material = nullptr;
  if (const C2DTransform* transform = materialSystemTransform(name, &material)) transform->getTransformSlot(slot, wave);
  if (material) CMaterialCache::removeReference(material);
}

void CMaterialSystem_setMaterialAnimation_proxy(void* block) {
  COstrelArguments args(block);
  if (SWaveformControl* wave = materialSystemWave(args, "setMaterialAnimation"))
    CMaterialSystem::setMaterialAnimation(args.text(4), args.integer(8), *wave);
}

void CMaterialSystem_getMaterialAnimation_proxy(void* block) {
  COstrelArguments args(block);
  if (SWaveformControl* wave = materialSystemWave(args, "getMaterialAnimation"))
    CMaterialSystem::getMaterialAnimation(args.text(4), args.integer(8), *wave);
}

void CMaterialSystem::initClass() {
  // Scripts use the one global object and never create another: no size is given.
  OstrelVirtualMachine::exportClass("CMaterialSystem", nullptr, -1);
  OstrelVirtualMachine::exportNativeFunction(
      "CMaterialSystem",
      "void setMaterialAnimation(string name, E2DTransformControllerSlot transformSlot, @SWaveformControl wave)",
      CMaterialSystem_setMaterialAnimation_proxy);
  OstrelVirtualMachine::exportNativeFunction(
      "CMaterialSystem",
      "void getMaterialAnimation(string name, E2DTransformControllerSlot transformSlot, @SWaveformControl wave)",
      CMaterialSystem_getMaterialAnimation_proxy);
}
