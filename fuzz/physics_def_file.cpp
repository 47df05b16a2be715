// Physics definition files (".phys2b"): the reader with its checks of counts and
// indices, then what can run without the models: the boxes and the collision parts.
#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "physics/PhysicsObjectDef.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInStreamMemory stream(data, static_cast<int>(size));
  CPhysicsFile file;
  DynamicString error;
  if (!file.loadBinary(stream, error)) return 0;
  file.computeBoundingBoxes();
  CStrList warnings;
  file.setupCollisionParts(error, warnings);
  if (file.getDefinitionCount() > 0) file.findObjectByName(file.getDefinition(0).name);
  return 0;
}
