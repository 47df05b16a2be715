// A whole level geometry set file read into the level's set: the header, sky, materials,
// rooms, lights, probes, doorways, breakers, brushes, partition and navigation block; a
// set that loads answers a few room lookups and is unloaded again.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/Material.h"
#include "world/PortalSet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInStreamMemory stream(data, static_cast<int>(size));
  DynamicString error;
  gPortalSet.unload();
  if (gPortalSet.loadBst(stream, "fuzz", error)) {
    const CBoundingBox3D& box = gPortalSet.getBoundingBox();
    gPortalSet.findRoomForPoint((box.min + box.max) * 0.5f);
    int rooms[8];
    gPortalSet.findRoomsForBoundingBox(box, rooms, 8);
    gPortalSet.resetState();
  }
  gPortalSet.unload();
  // The embedded materials of a set that loaded are unreferenced now.
  CMaterialCache::removeUnused(true);
  return 0;
}
