/*
 * Passes the engine's particle calls straight on to the effect manager gLumivex and offers three
 * operations to level scripts. A script call arrives as one argument block: the proxy reads its
 * parameters at fixed byte offsets, calls gLumivex directly and, for startEffect, writes the
 * handle back into the first four bytes. initClass pairs each script declaration with its proxy,
 * so a declaration and the offsets its proxy reads have to change together. A script can start an
 * effect once gLumivex knows it by name, which is what cacheEffect is for.
 */
#include "render/ParticleFx.h"

#include "core/String.h"
#include "core/StrList.h"
#include "effects/Lumivex.h"
#include "io/Package.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>

CParticleFx gFx;

void CParticleFx::resetEffectInstances() { gLumivex.resetEffectInstances(); }
void CParticleFx::resetEffectCache() { gLumivex.resetEffectCache(); }
void CParticleFx::addToDisplayList(CDisplayList& list) { gLumivex.addToDisplayList(list, 0); }
void CParticleFx::addDebugToDisplayList(CDisplayList& list) { gLumivex.addDebugToDisplayList(list); }
void CParticleFx::setViewForProcess(const CVector& position, const CEulerAngles& angles) {
  gLumivex.setViewForProcess(position, angles);
}
void CParticleFx::process(float dt, int group) { gLumivex.process(dt, group); }
void CParticleFx::getMemoryUsageReport(COutStream& out, bool verbose) { gLumivex.getMemoryUsageReport(out, verbose); }
bool CParticleFx::cacheEffect(const char* name, String& error, CStrList& warnings) {
  return gLumivex.cacheEffect(name, error, warnings);
}
LumivexHandle CParticleFx::startEffect(const char* name, int group, bool useEffectHeap) {
  return gLumivex.startEffect(name, group, useEffectHeap);
}
bool CParticleFx::killEffect(LumivexHandle handle) { return gLumivex.killEffect(handle); }
void CParticleFx::releaseEffect(LumivexHandle handle) { gLumivex.releaseEffect(handle); }
bool CParticleFx::isEffectActive(LumivexHandle handle) { return gLumivex.isEffectActive(handle); }
bool CParticleFx::setEffectPosition(LumivexHandle handle, const CVector& position) {
  return gLumivex.setEffectPosition(handle, position);
}
void CParticleFx::setEffectOrientation(LumivexHandle handle, const CEulerAngles& angles) {
  gLumivex.setEffectOrientation(handle, angles);
}
void CParticleFx::setEffectOrientation(LumivexHandle handle, const CMatrix& orientation) {
  gLumivex.setEffectOrientation(handle, orientation);
}
bool CParticleFx::setEffectPositionAndOrientation(LumivexHandle handle, const CXForm& placement) {
  return gLumivex.setEffectPositionAndOrientation(handle, placement);
}
bool CParticleFx::setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position,
                                                  const CEulerAngles& angles) {
  return gLumivex.setEffectPositionAndOrientation(handle, position, angles);
}
bool CParticleFx::setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position,
                                                  const CMatrix& orientation) {
  return gLumivex.setEffectPositionAndOrientation(handle, position, orientation);
}
void CParticleFx::setEffectDuration(LumivexHandle handle, float seconds) { gLumivex.setEffectDuration(handle, seconds); }
void CParticleFx::attachEffectPositionAndOrientation(LumivexHandle handle, const CVector* position,
                                                     const CMatrix* orientation) {
  gLumivex.attachEffectPositionAndOrientation(handle, position, orientation);
}
void CParticleFx::attachEffectToDeformableModelTag(LumivexHandle handle, const CDeformableModelInstance* model,
                                                   const CVector* offset, const CMatrix* rotation, const char* tagName) {
  gLumivex.attachEffectToDeformableModelTag(handle, model, offset, rotation, tagName);
}
void CParticleFx::attachEffectToDeformableModelBone(LumivexHandle handle, const CDeformableModelInstance* model,
                                                    const CVector* offset, const CMatrix* rotation, int bone) {
  gLumivex.attachEffectToDeformableModelBone(handle, model, offset, rotation, bone);
}
void CParticleFx::detachEffect(LumivexHandle handle) { gLumivex.detachEffect(handle); }
// The loader has to be registered before a package with "_lxa" chunks is loaded.
void CParticleFx::addPackageLoadHandlers() { addPackageLoadHandler("_lxa", CLumivex::packageHandler_lxa); }

// Script natives ------------------------------------------------------------------------------

namespace {

// Argument blocks: the return slot, then 4-byte parameters (12 for a vector).
uint32_t particleFxWord(const void* block, int offset) {
  // Copying the bytes instead of casting the pointer keeps the read valid whatever the block's
  // alignment or real type.
  uint32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, 4);
  return value;
}

// Takes three consecutive floats, so a vector at offset 8 fills bytes 8 to 19 and the next
// parameter starts at 20.
CVector particleFxVector(const void* block, int offset) {
  float xyz[3];
  std::memcpy(xyz, static_cast<const uint8_t*>(block) + offset, 12);
  return CVector(xyz[0], xyz[1], xyz[2]);
}

// The block holds a string reference, not characters; the virtual machine turns it into text. A
// reference without text becomes an empty name, so callers need no null check.
const char* particleFxName(const void* block, int offset) {
  const char* name = OstrelVirtualMachine::getStringText(particleFxWord(block, offset));
  return name != nullptr ? name : "";
}

// Block: return, name.
void ParticleFxGlobals_cacheEffect_proxy(void* block) {
  // The script function returns nothing, so the error and warnings end with this call; a script
  // learns of a missing effect from the exception in startEffect.
  DynamicString error;
  CStrList warnings;
  gLumivex.cacheEffect(particleFxName(block, 4), error, warnings);
}

// Block: return, name, position (12), orientation (12).
void ParticleFxGlobals_startEffect_proxy(void* block) {
  const char* name = particleFxName(block, 4);
  int32_t handle = 0;
  // Looking the name up first gives the script an exception that names the effect. On this path
  // nothing is started and handle stays 0.
  if (gLumivex.getEffect(name) == nullptr) {
    const FastString message("Cannot find effect '%s', did you cache it?", name);
    OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  } else {
    // Group 0 is the one CParticleFx::addToDisplayList draws. The start comes before the placement
    // because placing needs the handle.
    handle = static_cast<int32_t>(gLumivex.startEffect(name, 0, true));
    const CVector orientation = particleFxVector(block, 20);
    gLumivex.setEffectPositionAndOrientation(static_cast<LumivexHandle>(handle), particleFxVector(block, 8),
                                             CEulerAngles(orientation.x, orientation.y, orientation.z));
  }
  // Runs on both paths, so after an exception the script reads 0 and not what the slot held
  // before.
  std::memcpy(block, &handle, 4);
}

// Block: return, handle.
void ParticleFxGlobals_killEffect_proxy(void* block) {
  // The manager's bool result is dropped because the script declaration is void.
  gLumivex.killEffect(static_cast<LumivexHandle>(particleFxWord(block, 4)));
}

}  // namespace

// The first argument is null where CPostProcessFx passes its class name: these functions belong to
// no script class, and their blocks carry no object.
void ParticleFxGlobals::initClass() {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void cacheEffect(string effectName)",
                                             ParticleFxGlobals_cacheEffect_proxy);
  OstrelVirtualMachine::exportNativeFunction(
      nullptr, "int startEffect(string effectName, vector position, vector orientation)",
      ParticleFxGlobals_startEffect_proxy);
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void killEffect(int handle)", ParticleFxGlobals_killEffect_proxy);
}
