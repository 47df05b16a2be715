/*
 * Serializes set descriptions into a growing byte buffer, with one function per record and
 * writeSetFile calling them in section order. An overridden count changes only the stored number,
 * never the entries after it. A render part holds a brush index or a mesh header but no vertex
 * data; writeSetFileWithRoomStreams appends that as blocks after the body. It serializes the set
 * twice, first to measure the body and then with the stream offsets filled in.
 */
#include "tools/SetWriter.h"

#include "tools/BoundingVolumeTreeWriter.h"
#include "tools/RoomStreamWriter.h"

namespace {

void putSetVec3(CBinaryWriter& out, const SetVec3& v) {
  for (float value : v) out.putFloat(value);
}

void putSetBox(CBinaryWriter& out, const SetBox& box) {
  for (float value : box) out.putFloat(value);
}

template <typename T>
void putSetList(CBinaryWriter& out, const std::vector<T>& list) {
  out.put32(static_cast<uint32_t>(list.size()));
  for (T value : list) out.put32(static_cast<uint32_t>(value));
}

// The marker is a value far from 0 and -1 so that both can be stored as counts: an override of -1
// goes out as 0xFFFFFFFF.
uint32_t setCount(int override, size_t real) {
  return static_cast<uint32_t>(override != kSetRealCount ? override : static_cast<int>(real));
}

}  // namespace

Bytes writeSetEmptyTree() {
  CBinaryWriter out;
  out.put32(4);
  out.put32(0);
  return out.bytes();
}

// The caller has to put the result into room.tree, since writeSetRoom does not build it. Triangles
// name their part by its position in collisionParts, so a change to that list's order needs a new
// tree.
Bytes writeSetCollisionBoxTree(const SSetRoomDesc& room) {
  SBvtTreeDesc tree;
  for (size_t p = 0; p < room.collisionParts.size(); ++p) {
    const SetBox& box = room.collisionParts[p].box;
    for (const auto& triangle : boxFaceTriangles()) {
      SBvtTriDesc tri;
      tri.part = static_cast<int>(p);
      // A corner number holds one bit per axis, bit 0 for x, bit 1 for y, bit 2 for z, and a set
      // bit takes the maximum. Corner 5 (binary 101) becomes box[3], box[1], box[5]: maximum x,
      // minimum y, maximum z.
      for (int c = 0; c < 3; ++c)
        for (int axis = 0; axis < 3; ++axis)
          tri.corners[c][axis] = box[((triangle[c] >> axis) & 1) ? axis + 3 : axis];
      tree.tris.push_back(tri);
    }
  }
  return tree.tris.empty() ? writeSetEmptyTree() : writeBoundingVolumeTree(tree);
}

// A slot takes 292 bytes even when its name is empty: two words, 256 bytes of text and seven
// format words.
void writeSetTextureSlot(CBinaryWriter& out, const SSetTextureSlotDesc& slot) {
  out.put32(slot.runtimeWords[0]);
  out.put32(slot.runtimeWords[1]);
  out.putFixedText(slot.name, 256);
  for (int32_t value : slot.format) out.put32(static_cast<uint32_t>(value));
}

void writeSetRenderPart(CBinaryWriter& out, const SSetRenderPartDesc& part) {
  out.put16(static_cast<uint16_t>(part.materialIndex));
  out.putFixedText(part.name, 32);
  out.put32(part.flags);
  out.put32(static_cast<uint32_t>(part.type));
  out.put32(static_cast<uint32_t>(part.sortValue));
  out.putFloat(part.depthBias);
  // This bit decides which of two forms ends the record, so a reader needs the flags before it
  // gets here. The mesh form is the header alone; its packets belong to the room's stream block.
  if (part.flags & 0x20000)
    out.put32(static_cast<uint32_t>(part.brushIndex));
  else
    writeMeshHeader(out, part.mesh);
}

void writeSetCollisionPart(CBinaryWriter& out, const SSetCollisionPartDesc& part) {
  out.putFixedText(part.name, 32);
  out.put32(static_cast<uint32_t>(part.groundType));
  out.put32(part.flags);
  putSetBox(out, part.box);
}

void writeSetRoom(CBinaryWriter& out, const SSetRoomDesc& room) {
  out.putFixedText(room.name, 64);
  out.put32(room.outdoor ? 1 : 0);
  out.put32(0);
  out.put32(room.simpleVisibility ? 1 : 0);
  out.put32(room.showsSky ? 1 : 0);
  for (int i = 0; i < 3; ++i) out.put32(0);
  out.put32(static_cast<uint32_t>(room.skyLayer));
  writeSetTextureSlot(out, room.lightmap);
  out.put32(setCount(room.countOverrides[0], room.streamingTextures.size()));
  for (const SSetTextureSlotDesc& slot : room.streamingTextures) writeSetTextureSlot(out, slot);
  putSetList(out, room.probes);
  out.put32(setCount(room.countOverrides[1], room.renderParts.size()));
  out.put32(setCount(room.countOverrides[2], room.collisionParts.size()));
  for (const SSetRenderPartDesc& part : room.renderParts) writeSetRenderPart(out, part);
  for (const SSetCollisionPartDesc& part : room.collisionParts) writeSetCollisionPart(out, part);
  out.putBytes(room.tree.empty() ? writeSetEmptyTree() : room.tree);
  putSetList(out, room.visibleSet);
  putSetList(out, room.lights);
  putSetList(out, room.adjacentRooms);
  out.put32(static_cast<uint32_t>(room.streamDataOffset));
  out.put32(static_cast<uint32_t>(room.streamDataSize));
  putSetBox(out, room.box);
}

// All 30 node slots and 11 vertex slots are written, unused ones as zero, so each record takes 280
// bytes. With 4 vertices, the count 4 is followed by those four and seven zero vectors.
void writeSetDoorway(CBinaryWriter& out, const SSetDoorwayDesc& doorway) {
  out.put32(static_cast<uint32_t>(doorway.nodes.size()));
  for (size_t i = 0; i < 30; ++i) out.put32(i < doorway.nodes.size() ? static_cast<uint32_t>(doorway.nodes[i]) : 0);
  out.put32(setCount(doorway.vertexCount, doorway.vertices.size()));
  for (size_t i = 0; i < 11; ++i) putSetVec3(out, i < doorway.vertices.size() ? doorway.vertices[i] : SetVec3{{0, 0, 0}});
  out.put32(0);
  out.put32(static_cast<uint32_t>(doorway.roomA));
  out.put32(static_cast<uint32_t>(doorway.roomB));
  out.put32(static_cast<uint32_t>(doorway.blockers));
  out.put32(static_cast<uint32_t>(doorway.closedBlockers));
}

void writeSetLight(CBinaryWriter& out, const SSetLightDesc& light) {
  out.putFixedText(light.name, 32);
  putSetVec3(out, light.position);
  putSetVec3(out, light.orientation);
  out.putFloat(light.coneAngle);
  out.put32(static_cast<uint32_t>(light.type));
  out.put32(light.colour);
  out.putFloat(light.lightValue1);
  out.putFloat(light.range);
  for (int32_t value : light.switches) out.put32(static_cast<uint32_t>(value));
  out.putFloat(light.lightValue2);
  putSetVec3(out, light.extent);
  out.putFloat(light.intensity);
  // The one part of a light record that varies in length: each room adds 4 bytes, and the texture
  // names start right after the last.
  out.put32(setCount(light.roomCount, light.rooms.size()));
  for (int32_t room : light.rooms) out.put32(static_cast<uint32_t>(room));
  out.putFixedText(light.falloffTexture, 256);
  out.putFixedText(light.goboTexture, 256);
  out.putFixedText(light.thirdTexture, 256);
}

void writeSetProbe(CBinaryWriter& out, const SSetProbeDesc& probe) {
  putSetVec3(out, probe.position);
  putSetVec3(out, probe.orientation);
  putSetVec3(out, probe.direction);
  writeSetTextureSlot(out, probe.ambientCube);
  writeSetTextureSlot(out, probe.environmentCube);
}

void writeSetBsp(CBinaryWriter& out, const SSetBspDesc& bsp) {
  out.put32(setCount(bsp.nodeCount, bsp.nodes.size()));
  out.put32(static_cast<uint32_t>(bsp.root));
  // A node takes 48 bytes: 16 for normal and distance, 8 for four 16-bit values, 24 for the box.
  // The zero after back is the fourth of those values and keeps the box's floats on a 4-byte step
  // within the node.
  for (const SSetBspNodeDesc& node : bsp.nodes) {
    putSetVec3(out, node.normal);
    out.putFloat(node.distance);
    out.put16(static_cast<uint16_t>(node.room));
    out.put16(static_cast<uint16_t>(node.front));
    out.put16(static_cast<uint16_t>(node.back));
    out.put16(0);
    putSetBox(out, node.box);
  }
}

void writeSetEvent(CBinaryWriter& out, const std::string& text, int32_t version) {
  out.put32(static_cast<uint32_t>(version));
  out.putString(text, 4);
}

void writeSetBreaker(CBinaryWriter& out, const SSetBreakerDesc& breaker) {
  out.put32(static_cast<uint32_t>(breaker.version));
  out.putFixedText(breaker.name, 32);
  out.put32(static_cast<uint32_t>(breaker.propertiesVersion));
  out.putFloat(breaker.maxHitPoints);
  out.putFloat(breaker.damageThreshold);
  out.putFloat(breaker.weightInLbs);
  writeSetEvent(out, breaker.onGetHurt, breaker.eventVersion);
  writeSetEvent(out, breaker.onBroken, breaker.eventVersion);
  out.putString(breaker.breakSound, 4);
  out.putString(breaker.effect, 4);
  out.putString(breaker.chipSound, 4);
  out.put32(0);
  putSetVec3(out, breaker.orientation);
  out.put32(0);
  putSetBox(out, breaker.box);
  out.put32(setCount(breaker.pieceCount, breaker.pieces.size()));
  out.put32(setCount(breaker.tableCount, breaker.table.size()));
  for (const SSetBreakerPieceDesc& piece : breaker.pieces) {
    out.put32(static_cast<uint32_t>(piece.type));
    out.put32(static_cast<uint32_t>(piece.level));
    putSetVec3(out, piece.orientation);
    putSetVec3(out, piece.position);
    putSetVec3(out, piece.size);
  }
  for (const SSetBreakerEntryDesc& entry : breaker.table) {
    // Entries are 6 bytes with no padding between them. The casts keep the bit pattern, so a part
    // with bit 15 set survives: -32766 goes out as 0x8002.
    out.put16(static_cast<uint16_t>(entry.piece));
    out.put16(static_cast<uint16_t>(entry.room));
    out.put16(static_cast<uint16_t>(entry.part));
  }
}

// When layout is given, each mark stores the current length, so it has to come before its
// section's first byte. Marks are appended without clearing the list, so a reused layout keeps
// older ones. The last, "end", holds the total length.
Bytes writeSetFile(const SSetFileDesc& desc, SSetFileLayout* layout) {
  CBinaryWriter out;
  auto mark = [&](const char* section) {
    if (layout) layout->sections.emplace_back(section, out.size());
  };
  auto count = [&](int which, size_t real) { out.put32(setCount(desc.countOverrides[which], real)); };
  mark("versions");
  for (int32_t version : desc.versions) out.put32(static_cast<uint32_t>(version));
  mark("dependencies");
  writeDependencyList(out, desc.dependencies);
  mark("header");
  out.put32(static_cast<uint32_t>(desc.heapSizes[0]));
  out.put32(static_cast<uint32_t>(desc.heapSizes[1]));
  out.put32(desc.outdoorShadowMaps ? 1u : 0u);
  putSetVec3(out, desc.ambient);
  putSetVec3(out, desc.moonAmbient);
  out.put32(desc.lightFlag ? 1u : 0u);
  out.put32(0);
  mark("sky");
  out.putBytes(writeSkyBlock(desc.sky));
  mark("fog");
  out.put32(desc.moonOcclusion);
  out.put32(static_cast<uint32_t>(desc.fogEnable));
  for (int32_t channel : desc.fogColour) out.put32(static_cast<uint32_t>(channel));
  putSetVec3(out, desc.fogRange);
  out.put32(static_cast<uint32_t>(desc.volumeFog[0]));
  out.put32(static_cast<uint32_t>(desc.volumeFog[1]));
  for (float value : desc.volumeFogValues) out.putFloat(value);
  out.put32(static_cast<uint32_t>(desc.farFogEnable));
  putSetVec3(out, desc.farFog);
  for (int i = 0; i < 4; ++i) out.put32(0);
  mark("water");
  out.put32(static_cast<uint32_t>(desc.waterPresent));
  out.putFloat(desc.waterHeight);
  for (int32_t channel : desc.waterColour) out.put32(static_cast<uint32_t>(channel));
  out.putFloat(desc.waterOpacity);
  out.put32(static_cast<uint32_t>(desc.waterMaterialFlag));
  out.putString(desc.waterMaterial, 4);
  out.putFloat(0.0f);
  out.putFloat(0.0f);
  out.putFloat(0.0f);
  out.put32(0);
  out.put32(0);
  out.put32(static_cast<uint32_t>(desc.largeAllOutdoorSet));
  out.put32(0);
  mark("materials");
  count(0, desc.materials.size());
  for (const SModelMaterialRef& material : desc.materials) writeMaterialRef(out, material);
  mark("texture masks");
  // No count is stored here; a reader has to go by the number of materials. Three materials with
  // one mask give that mask and two zeros, 6 bytes, and masks beyond the last material are
  // dropped.
  for (size_t i = 0; i < desc.materials.size(); ++i)
    out.put16(i < desc.streamedTextureMasks.size() ? desc.streamedTextureMasks[i] : 0);
  mark("rooms");
  count(1, desc.rooms.size());
  for (const SSetRoomDesc& room : desc.rooms) writeSetRoom(out, room);
  mark("lights");
  count(2, desc.lights.size());
  for (const SSetLightDesc& light : desc.lights) writeSetLight(out, light);
  mark("probes");
  count(3, desc.probes.size());
  for (const SSetProbeDesc& probe : desc.probes) writeSetProbe(out, probe);
  mark("doorways");
  count(4, desc.doorways.size());
  for (const SSetDoorwayDesc& doorway : desc.doorways) writeSetDoorway(out, doorway);
  mark("breakers");
  count(5, desc.breakers.size());
  for (const SSetBreakerDesc& breaker : desc.breakers) writeSetBreaker(out, breaker);
  mark("brushes");
  // Both counts come first, then the instances, and the meshes follow under a mark of their own.
  count(6, desc.brushMeshes.size());
  count(7, desc.brushInstances.size());
  for (const SSetBrushInstanceDesc& instance : desc.brushInstances) {
    out.put32(static_cast<uint32_t>(instance.mesh));
    putSetVec3(out, instance.position);
    for (float value : instance.matrix) out.putFloat(value);
  }
  mark("brush meshes");
  for (const SMeshWriterDesc& mesh : desc.brushMeshes) {
    writeMeshHeader(out, mesh);
    writeMeshData(out, mesh);
  }
  mark("water visibility");
  // Like the texture masks, this list has no count and must match the room records in number.
  for (size_t r = 0; r < desc.rooms.size(); ++r)
    out.put8(r < desc.waterVisibility.size() ? desc.waterVisibility[r] : 1);
  mark("bsp");
  writeSetBsp(out, desc.bsp);
  mark("navigation");
  out.putBytes(writeNavMeshBlock(desc.nav, true));
  mark("end");
  return out.bytes();
}

Bytes writeSetFileWithRoomStreams(SSetFileDesc desc) {
  std::vector<Bytes> blocks(desc.rooms.size());
  for (size_t r = 0; r < desc.rooms.size(); ++r) {
    std::vector<Bytes> packets;
    bool geometry = false;
    // Parts flagged 0x20000 add no packets, as their records hold a brush index in place of a mesh
    // header. A room where no part has vertices gets no block.
    for (const SSetRenderPartDesc& part : desc.rooms[r].renderParts) {
      geometry = geometry || !part.mesh.vertices.empty();
      if (!(part.flags & 0x20000)) packets.push_back(writeMeshPacketBlock(part.mesh));
    }
    if (geometry) blocks[r] = writeRoomStreamBlock(packets, {});
  }
  // The offsets are fixed-size fields: the body keeps its length when they are filled in.
  size_t offset = (writeSetFile(desc).size() + 31) & ~size_t(31);
  // A body of 1000 bytes is rounded up to 1024, so blocks of 96 and 64 bytes start at 1024 and
  // 1120. Later blocks stay aligned because writeRoomStreamBlock fills each to a multiple of 32.
  // Rooms without a block keep the offset and size they came with.
  for (size_t r = 0; r < desc.rooms.size(); ++r) {
    if (blocks[r].empty()) continue;
    desc.rooms[r].streamDataOffset = static_cast<int32_t>(offset);
    desc.rooms[r].streamDataSize = static_cast<int32_t>(blocks[r].size());
    offset += blocks[r].size();
  }
  Bytes file = writeSetFile(desc);
  // This rounding must match the one that gave the first offset, or the stored offsets would miss
  // their blocks.
  file.resize((file.size() + 31) & ~size_t(31), 0);
  for (const Bytes& block : blocks) file.insert(file.end(), block.begin(), block.end());
  return file;
}
