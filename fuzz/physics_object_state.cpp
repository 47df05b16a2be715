// Saved physics-object records from a save slot: read into an object of a definition of
// two components and two logical parts, whatever their length and content. A record that
// loads leaves the object set up (alive) or dead; the object is then reset for the next.
#include "actors/PhysicsObjectBase.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "physics/Physics.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/Sweep.h"
#include "tools/PhysicsDefWriter.h"

#include <cstddef>
#include <cstdint>

namespace {

// The definition every record is read against: two breakable components, joined.
CPhysicsObjectDefinition* physicsStateFuzzDefinition() {
  static CPhysicsFile* s_file = nullptr;
  static Bytes s_bytes;
  if (!s_file) {
    SPhysFileDesc desc = crateFileDesc();
    SPhysDefinitionDesc& crate = desc.records[0];
    crate.components.resize(2);
    crate.components[0].kind = 1;
    crate.components[0].neighbours = {1};
    crate.components[1].kind = 1;
    crate.components[1].neighbours = {0};
    crate.logicalParts.resize(2);
    crate.logicalParts[0].kind = 1;
    crate.logicalParts[1].kind = 1;
    crate.logicalParts[1].componentIndex = 1;
    crate.collisionParts.resize(2);
    crate.collisionParts[1].logicalPartIndex = 1;
    crate.collisionParts[1].geom.offset[0] = 3.0f;
    s_bytes = writePhysicsDefFile(desc);
    CInStreamMemory stream(s_bytes.data(), static_cast<int>(s_bytes.size()));
    DynamicString error;
    s_file = new CPhysicsFile;
    s_file->loadBinary(stream, error);
    s_file->computeBoundingBoxes();
  }
  return &s_file->getDefinition(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bReady = false;
  if (!s_bReady) {
    initScratchMemory();
    gSweepObjects->init();
    gPhysics->init();
    s_bReady = true;
  }
  CPhysicsObjectBase* object = new CPhysicsObjectBase;
  object->setName("fuzzed");
  object->setDefinition(physicsStateFuzzDefinition());
  DynamicString error;
  CStrList warnings;
  if (object->setup(error, warnings)) {
    static const uint8_t s_nothing = 0;
    CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
    object->loadState(stream, error);
  }
  delete object;
  return 0;
}
