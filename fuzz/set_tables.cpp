// The geometry set's tables: four counts (rooms, doorways, lights, probes; kept small),
// then each room (with its render parts' mesh headers and its triangle tree), light, probe
// and doorway record and the partition block through their readers, the checks across the
// tables and the derived data, then room lookups.
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/MemoryStream.h"
#include "world/PortalSet.h"

#include <cstddef>
#include <cstdint>

namespace {

bool fuzzSetTables(CPortalSet& set, CInStream& stream) {
  int32_t counts[4];
  for (int32_t& count : counts)
    if (!readBinary(stream, &count)) return false;
  DynamicString error;
  if (!set.setupRooms(counts[0] & 15, counts[1] & 15, error) || !set.setupLighting(counts[2] & 7, counts[3] & 7, error))
    return false;
  for (int r = 0; r < set.getRoomCount(); ++r)
    if (!set.getRoom(r)->loadBinaryBasic(stream, error)) return false;
  for (int i = 0; i < set.getLightCount(); ++i)
    if (!set.getLight(i)->loadBinary(stream, error)) return false;
  for (int i = 0; i < set.getProbeCount(); ++i)
    if (!set.getProbe(i)->loadBinary(stream, error)) return false;
  for (int i = 0; i < set.getDoorwayCount(); ++i)
    if (!set.getDoorway(i)->loadBinary(stream, error)) return false;
  return set.loadBspBinary(stream, error) && set.checkLoadedIndices(0, error) && set.finishedLoading(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CPortalSet* set = new CPortalSet;
  CInStreamMemory stream(data, static_cast<int>(size));
  if (fuzzSetTables(*set, stream)) {
    int rooms[8];
    for (int i = 0; i < 16; ++i) {
      const CVector point(7.5f * static_cast<float>(i) - 5.0f, 5.0f, 5.0f);
      set->findRoomForPoint(point);
      set->findRoomsForBoundingBox(CBoundingBox3D(point, point + CVector(12, 1, 1)), rooms, 8);
    }
  }
  set->unloadRooms();
  set->resetBsp();
  DynamicString error;
  set->setupLighting(0, 0, error);
  CBasicLightInfo::resetTextureList();
  return 0;
}
