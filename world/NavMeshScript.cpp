// The navigation mesh as scripts see it: the global "@CNavMesh gNavMesh", its part
// methods, and the terrain structure they pass.
#include "core/String.h"
#include "script/OstrelVirtualMachine.h"
#include "world/NavMesh.h"

#include <cstddef>
#include <cstring>

namespace {

// The reference word scripts hold for the one mesh; any other word is a call on null.
uint32_t navMeshScriptReference = 0;

// Script arguments arrive as a block of 4-byte words. Copying the bytes makes no demand on the
// alignment of the block.
uint32_t navMeshWordAt(const void* block, int offset) {
  uint32_t word = 0;
  std::memcpy(&word, static_cast<const char*>(block) + offset, 4);
  return word;
}

CNavMesh* navMeshObjectAt(const void* block, int offset, const char* message) {
  const uint32_t word = block ? navMeshWordAt(block, offset) : 0;
  // The word is only compared with the script address of the current mesh and is not itself turned
  // into a pointer. A null or outdated reference therefore ends in a script exception, and the
  // caller gets null and must stop.
  if (gNavMesh && word != 0 && word == OstrelVirtualMachine::getScriptAddress(gNavMesh)) return gNavMesh;
  OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  return nullptr;
}

// Reads the block without a null check, so it may be called only after navMeshObjectAt has
// returned a mesh.
const char* navMeshPartNameAt(const void* block, int offset, const char* method) {
  const char* text = OstrelVirtualMachine::getStringText(navMeshWordAt(block, offset));
  if (!text) {
    FastString message("CNavMesh::%s - invalid String parameter", method);
    OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  }
  return text;
}

void CNavMesh_enablePartByName_proxy(void* block) {
  // The words are the object at 0, the name at 4 and the flag at 8. The name is read only if the
  // object is valid, so a bad call raises one exception, not two.
  CNavMesh* mesh = navMeshObjectAt(block, 0, "CNavMesh::enablePartByName - called on NULL object");
  const char* name = mesh ? navMeshPartNameAt(block, 4, "enablePartByName") : nullptr;
  if (name) mesh->enablePartByName(name, navMeshWordAt(block, 8) != 0);
}

void CNavMesh_getPartEnabledByName_proxy(void* block) {
  // A method with a result has the result word at 0, which moves the object to 4 and the name to
  // 8.
  CNavMesh* mesh = navMeshObjectAt(block, 4, "CNavMesh::getPartEnabledByName - called on NULL object");
  const char* name = mesh ? navMeshPartNameAt(block, 8, "getPartEnabledByName") : nullptr;
  // After an exception the result is still written, as 0, so the script does not read a leftover
  // word as its answer.
  const int32_t result = name && mesh->getPartEnabledByName(name) ? 1 : 0;
  std::memcpy(block, &result, 4);
}

void CNavMesh_setPartTerrainTypeByName_proxy(void* block) {
  CNavMesh* mesh = navMeshObjectAt(block, 0, "CNavMesh::setPartTerrainTypeByName - called on NULL object");
  const char* name = mesh ? navMeshPartNameAt(block, 4, "setPartTerrainTypeByName") : nullptr;
  if (!name) return;
  // The structure is passed by reference, so its word is resolved for the full size of the
  // structure.
  const STerrainTypeInfo* info = static_cast<const STerrainTypeInfo*>(
      OstrelVirtualMachine::resolveAddress(navMeshWordAt(block, 8), static_cast<int>(sizeof(STerrainTypeInfo))));
  mesh->setPartTerrainTypeByName(name, info);
}

void STerrainTypeInfo_constructor_proxy(void* block) {
  void* at = block ? OstrelVirtualMachine::resolveAddress(navMeshWordAt(block, 0),
                                                          static_cast<int>(sizeof(STerrainTypeInfo)))
                   : nullptr;
  // New script memory may hold anything, so all three flags are cleared. An address that does not
  // resolve is skipped.
  if (STerrainTypeInfo* info = static_cast<STerrainTypeInfo*>(at)) info->land = info->air = info->sea = 0;
}

// The structure owns nothing that would have to be released.
void STerrainTypeInfo_destructor_proxy(void*) {}

}  // namespace

void CNavMesh::initClass() {
  OstrelVirtualMachine::exportClass("CNavMesh", nullptr, -1);
  // The reference is taken once, so the mesh must exist before this runs. Otherwise scripts see 0
  // and each call on the global raises the null object exception.
  navMeshScriptReference = gNavMesh ? OstrelVirtualMachine::getScriptAddress(gNavMesh) : 0;
  OstrelVirtualMachine::exportGlobalVariable("@CNavMesh gNavMesh", &navMeshScriptReference, nullptr, nullptr, 4);
  // The script names are shorter than the native ones: enablePart ends up in enablePartByName. The
  // signature text must match the word offsets its proxy reads.
  OstrelVirtualMachine::exportNativeFunction("CNavMesh", "void enablePart(String partName, bool enable)",
                                             CNavMesh_enablePartByName_proxy);
  OstrelVirtualMachine::exportNativeFunction("CNavMesh", "bool isPartEnabled(String partName)",
                                             CNavMesh_getPartEnabledByName_proxy);
  OstrelVirtualMachine::exportNativeFunction("CNavMesh", "void setPartTerrainType(String partName, @STerrainTypeInfo info)",
                                             CNavMesh_setPartTerrainTypeByName_proxy);
}

void STerrainTypeInfo::initClass() {
  const char* className = "STerrainTypeInfo";
  OstrelVirtualMachine::exportClass(className, nullptr, static_cast<int>(sizeof(STerrainTypeInfo)));
  OstrelVirtualMachine::exportNativeFunction(className, "void constructor()", STerrainTypeInfo_constructor_proxy);
  OstrelVirtualMachine::exportNativeFunction(className, "void destructor()", STerrainTypeInfo_destructor_proxy);
  // Scripts access the fields directly at these offsets, so offsetof keeps them right if the
  // structure is rearranged.
  OstrelVirtualMachine::exportMemberVariable(className, "bool land", offsetof(STerrainTypeInfo, land));
  OstrelVirtualMachine::exportMemberVariable(className, "bool air", offsetof(STerrainTypeInfo, air));
  OstrelVirtualMachine::exportMemberVariable(className, "bool sea", offsetof(STerrainTypeInfo, sea));
}
