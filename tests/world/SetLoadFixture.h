// Writer-made set records loaded in file order through the set's readers, as the set
// file's reader does: rooms, lights, probes, doorways and the partition, then the checks
// across the tables and the derived data.
#pragma once

#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/SetWriter.h"
#include "world/PortalSet.h"

#include <vector>

struct SSetFixtureDesc {
  std::vector<SSetRoomDesc> rooms;
  std::vector<SSetLightDesc> lights;
  std::vector<SSetProbeDesc> probes;
  std::vector<SSetDoorwayDesc> doorways;
  SSetBspDesc bsp = {{}, -1, kSetRealCount};
  int brushInstances = 0;
};

inline Bytes writeSetFixture(const SSetFixtureDesc& desc) {
  CBinaryWriter out;
  for (const SSetRoomDesc& room : desc.rooms) writeSetRoom(out, room);
  for (const SSetLightDesc& light : desc.lights) writeSetLight(out, light);
  for (const SSetProbeDesc& probe : desc.probes) writeSetProbe(out, probe);
  for (const SSetDoorwayDesc& doorway : desc.doorways) writeSetDoorway(out, doorway);
  writeSetBsp(out, desc.bsp);
  return out.bytes();
}

// False with the reason, the set left without rooms, lights or partition, on any fault.
inline bool loadSetFixture(CPortalSet& set, const SSetFixtureDesc& desc, const Bytes& bytes, String& error) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  bool ok = set.setupRooms(static_cast<int>(desc.rooms.size()), static_cast<int>(desc.doorways.size()), error);
  for (int r = 0; ok && r < set.getRoomCount(); ++r) ok = set.getRoom(r)->loadBinaryBasic(stream, error);
  ok = ok && set.setupLighting(static_cast<int>(desc.lights.size()), static_cast<int>(desc.probes.size()), error);
  for (int l = 0; ok && l < set.getLightCount(); ++l) ok = set.getLight(l)->loadBinary(stream, error);
  for (int p = 0; ok && p < set.getProbeCount(); ++p) ok = set.getProbe(p)->loadBinary(stream, error);
  for (int d = 0; ok && d < set.getDoorwayCount(); ++d) ok = set.getDoorway(d)->loadBinary(stream, error);
  ok = ok && set.loadBspBinary(stream, error) && set.checkLoadedIndices(desc.brushInstances, error) &&
       set.finishedLoading(error);
  if (!ok) {
    set.unloadRooms();
    set.resetBsp();
  }
  return ok;
}
