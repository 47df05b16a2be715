// A whole level geometry set file read into the level's set: the header, sky, materials,
// rooms, lights, probes, doorways, breakers, brushes, partition and navigation block; a
// set that loads answers a few room lookups, has its brush meshes and the render parts
// that hold data drawn through the graphics back end, and is unloaded again. (A room's
// render parts get their data when the room streams in during play, which this target
// does not run.)
#include "core/String.h"
#include "fuzz/GXDrawing.h"
#include "io/MemoryStream.h"
#include "render/Material.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <cstddef>
#include <cstdint>

namespace {

void drawSetFuzzMeshes() {
  resetGXDrawingTransform();
  for (int m = 0; m < gPortalSet.m_nBrushMeshCount; ++m) gPortalSet.m_aoBrushMeshes[m].render();
  for (int r = 0; r < gPortalSet.getRoomCount(); ++r) {
    CRoom* room = gPortalSet.getRoom(r);
    for (int p = 0; p < room->m_nRenderPartCount; ++p) room->m_aoRenderParts[p].render();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringGXDrawingUp();
  CInStreamMemory stream(data, static_cast<int>(size));
  DynamicString error;
  gPortalSet.unload();
  if (gPortalSet.loadBst(stream, "fuzz", error)) {
    const CBoundingBox3D& box = gPortalSet.getBoundingBox();
    gPortalSet.findRoomForPoint((box.min + box.max) * 0.5f);
    int rooms[8];
    gPortalSet.findRoomsForBoundingBox(box, rooms, 8);
    gPortalSet.resetState();
    drawSetFuzzMeshes();
  }
  gPortalSet.unload();
  // The embedded materials of a set that loaded are unreferenced now.
  CMaterialCache::removeUnused(true);
  return 0;
}
