// Writer-made set records loaded in file order through the set's readers, as the set
// file's reader does: rooms, lights, probes, doorways and the partition, then the checks
// across the tables and the derived data.
#pragma once

#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/SetWriter.h"
#include "world/PortalSet.h"

#include <array>
#include <string>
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

// A cube grid of box rooms, cells along each axis of cellSize feet from the origin, room
// index x + cells (y + cells z), and the partition that splits it at the middle cell
// boundary of the longest run of cells, the larger coordinates in front.
inline int setGridRoom(int cells, int x, int y, int z) { return x + cells * (y + cells * z); }

inline int16_t addSetGridNode(SSetBspDesc& bsp, int cells, float cellSize, std::array<int, 3> lo,
                              std::array<int, 3> hi) {
  const int16_t index = static_cast<int16_t>(bsp.nodes.size());
  bsp.nodes.emplace_back();
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  if (hi[axis] - lo[axis] == 1) {
    bsp.nodes[index].room = static_cast<int16_t>(setGridRoom(cells, lo[0], lo[1], lo[2]));
    return index;
  }
  const int split = (lo[axis] + hi[axis]) / 2;
  std::array<int, 3> frontLo = lo, backHi = hi;
  frontLo[axis] = split;
  backHi[axis] = split;
  const int16_t front = addSetGridNode(bsp, cells, cellSize, frontLo, hi);
  const int16_t back = addSetGridNode(bsp, cells, cellSize, lo, backHi);
  SSetBspNodeDesc& node = bsp.nodes[index];
  node.normal = {{0, 0, 0}};
  node.normal[axis] = 1.0f;
  node.distance = split * cellSize;
  node.front = front;
  node.back = back;
  for (int a = 0; a < 3; ++a) {
    node.box[a] = lo[a] * cellSize;
    node.box[3 + a] = hi[a] * cellSize;
  }
  return index;
}

inline SSetFixtureDesc describeSetGrid(int cells, float cellSize) {
  SSetFixtureDesc desc;
  for (int z = 0; z < cells; ++z)
    for (int y = 0; y < cells; ++y)
      for (int x = 0; x < cells; ++x) {
        SSetRoomDesc room;
        room.name = "cell" + std::to_string(setGridRoom(cells, x, y, z));
        room.box = {{x * cellSize, y * cellSize, z * cellSize, (x + 1) * cellSize, (y + 1) * cellSize,
                     (z + 1) * cellSize}};
        desc.rooms.push_back(room);
      }
  desc.bsp.root = addSetGridNode(desc.bsp, cells, cellSize, {{0, 0, 0}}, {{cells, cells, cells}});
  return desc;
}
