// Writes the records of geometry set files: texture slots, rooms with their render and
// collision parts, doorways, portal lights, lighting probes and the partition block, each
// little-endian in the order the set's readers take them. A whole-file writer strings
// these together with the other writers' records.
#pragma once
#include "tools/ModelWriter.h"
#include "tools/NavMeshWriter.h"
#include "tools/SkyWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

typedef std::array<float, 3> SetVec3;
typedef std::array<float, 6> SetBox;  // minimum x, y, z, maximum x, y, z
// A count written as the real number of entries; any other value is written instead.
const int kSetRealCount = -0x7FFFFFFF;

struct SSetTextureSlotDesc {
  std::string name;  // empty: no texture
  std::array<uint32_t, 2> runtimeWords = {{0, 0}};
  std::array<int32_t, 7> format = {{0, 0, 0, 0, 0, 0, 0}};
};

struct SSetRenderPartDesc {
  int16_t materialIndex = 0;
  std::string name;
  uint32_t flags = 0;
  int32_t type = 1;
  int32_t sortValue = 0;
  float depthBias = 0.0f;
  int32_t brushIndex = 0;  // written when flags hold 0x20000, else the mesh header
  SMeshWriterDesc mesh;
};

struct SSetCollisionPartDesc {
  std::string name;
  int32_t groundType = 0;
  uint32_t flags = 0;
  SetBox box = {{0, 0, 0, 1, 1, 1}};
};

struct SSetRoomDesc {
  std::string name;
  bool outdoor = false;
  bool simpleVisibility = false;
  bool showsSky = false;
  int32_t skyLayer = 0;
  SSetTextureSlotDesc lightmap;
  std::vector<SSetTextureSlotDesc> streamingTextures;
  std::vector<int32_t> probes;
  std::vector<SSetRenderPartDesc> renderParts;
  std::vector<SSetCollisionPartDesc> collisionParts;
  Bytes tree;  // the triangle tree record; empty: an empty tree
  std::vector<uint32_t> visibleSet;
  std::vector<int32_t> lights;
  std::vector<int32_t> adjacentRooms;
  int32_t streamDataOffset = 0;
  int32_t streamDataSize = 0;
  SetBox box = {{0, 0, 0, 10, 10, 10}};
  // Counts written in place of the real ones (streaming textures, render parts, collision
  // parts); the records written stay the real ones.
  std::array<int, 3> countOverrides = {{kSetRealCount, kSetRealCount, kSetRealCount}};
};

struct SSetDoorwayDesc {
  std::vector<int32_t> nodes;  // at most 30
  std::vector<SetVec3> vertices;  // at most 11 are written
  int32_t vertexCount = kSetRealCount;
  int32_t roomA = 0;
  int32_t roomB = 0;
  int32_t blockers = 0;
  int32_t closedBlockers = 0;
};

struct SSetLightDesc {
  std::string name;
  SetVec3 position = {{0, 0, 0}};
  SetVec3 orientation = {{0, 0, 0}};  // pitch, heading, bank
  float coneAngle = 28.0f;
  int32_t type = 1;
  uint32_t colour = 0xFFFFFF;
  float lightValue1 = 0.0f;
  float range = 32.0f;
  std::array<int32_t, 7> switches = {{1, 1, 1, 0, 0, 1, 1}};
  float lightValue2 = 1.0f;
  SetVec3 extent = {{32, 32, 32}};
  float intensity = 1.0f;
  std::vector<int32_t> rooms;
  int32_t roomCount = kSetRealCount;
  std::string falloffTexture, goboTexture, thirdTexture;
};

struct SSetProbeDesc {
  SetVec3 position = {{0, 0, 0}};
  SetVec3 orientation = {{0, 0, 0}};
  SetVec3 direction = {{0, -1, 0}};
  SSetTextureSlotDesc ambientCube;
  SSetTextureSlotDesc environmentCube;
};

struct SSetBspNodeDesc {
  SetVec3 normal = {{0, 0, 0}};
  float distance = 0.0f;
  int16_t room = -1;
  int16_t front = -1;
  int16_t back = -1;
  SetBox box = {{0, 0, 0, 0, 0, 0}};
};

struct SSetBspDesc {
  std::vector<SSetBspNodeDesc> nodes;
  int32_t root = 0;
  int32_t nodeCount = kSetRealCount;
};

struct SSetBreakerPieceDesc {
  int32_t type = 1;
  int32_t level = 0;
  SetVec3 orientation = {{0, 0, 0}};
  SetVec3 position = {{0, 0, 0}};
  SetVec3 size = {{1, 1, 1}};
};

struct SSetBreakerEntryDesc {
  int16_t piece = 0;
  int16_t room = 0;
  int16_t part = 0;  // with bit 15 set: a collision part
};

struct SSetBreakerDesc {
  int32_t version = 11;
  int32_t propertiesVersion = 3;
  int32_t eventVersion = 1;
  std::string name;
  float maxHitPoints = 100.0f;
  float damageThreshold = 0.0f;
  float weightInLbs = 50.0f;
  std::string onGetHurt, onBroken;  // the events' function texts
  std::string breakSound, effect, chipSound;
  SetVec3 orientation = {{0, 0, 0}};
  SetBox box = {{0, 0, 0, 1, 1, 1}};
  std::vector<SSetBreakerPieceDesc> pieces;
  std::vector<SSetBreakerEntryDesc> table;
  int32_t pieceCount = kSetRealCount;
  int32_t tableCount = kSetRealCount;
};

void writeSetTextureSlot(CBinaryWriter& out, const SSetTextureSlotDesc& slot);
void writeSetRenderPart(CBinaryWriter& out, const SSetRenderPartDesc& part);
void writeSetCollisionPart(CBinaryWriter& out, const SSetCollisionPartDesc& part);
void writeSetRoom(CBinaryWriter& out, const SSetRoomDesc& room);
void writeSetDoorway(CBinaryWriter& out, const SSetDoorwayDesc& doorway);
void writeSetLight(CBinaryWriter& out, const SSetLightDesc& light);
void writeSetProbe(CBinaryWriter& out, const SSetProbeDesc& probe);
// An event binding's stored form: its version, then its text padded to 4 bytes.
void writeSetEvent(CBinaryWriter& out, const std::string& text, int32_t version = 1);
void writeSetBreaker(CBinaryWriter& out, const SSetBreakerDesc& breaker);
void writeSetBsp(CBinaryWriter& out, const SSetBspDesc& bsp);
// An empty triangle tree record.
Bytes writeSetEmptyTree();
// The triangle tree record of the room's collision boxes: each box's six faces as twelve
// outward-facing triangles of its own part; an empty tree when the room has none.
Bytes writeSetCollisionBoxTree(const SSetRoomDesc& room);

struct SSetBrushInstanceDesc {
  int32_t mesh = 0;
  SetVec3 position = {{0, 0, 0}};
  std::array<float, 9> matrix = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
};

// A whole set file. The sections follow each other in the file's order; the water file
// the set names lies beside it and is written on its own (tools/WaterWriter).
struct SSetFileDesc {
  std::array<int32_t, 9> versions = {{133, 7, 0x0006001A, 2, 9, 11, 3, 1, 43}};
  std::vector<std::string> dependencies;
  std::array<int32_t, 2> heapSizes = {{0, 0}};
  bool outdoorShadowMaps = false;
  SetVec3 ambient = {{0.25f, 0.25f, 0.25f}};
  SetVec3 moonAmbient = {{0, 0, 0}};
  bool lightFlag = true;
  SSkyBlockDesc sky = SSkyBlockDesc();
  uint32_t moonOcclusion = 0;
  int32_t fogEnable = 1;
  std::array<int32_t, 3> fogColour = {{0, 0, 0}};
  SetVec3 fogRange = {{0, 255, 1}};  // begin, end, maximum
  std::array<int32_t, 2> volumeFog = {{0, 1000}};  // enabled, particles
  std::array<float, 5> volumeFogValues = {{40, 32, 0, 0, 0}};  // sprite size, opacity, drift
  int32_t farFogEnable = 0;
  SetVec3 farFog = {{2000, 10000, 0}};
  int32_t waterPresent = 0;
  float waterHeight = 0.0f;
  std::array<int32_t, 3> waterColour = {{2, 136, 130}};
  float waterOpacity = 0.75f;
  int32_t waterMaterialFlag = 0;
  std::string waterMaterial;
  int32_t largeAllOutdoorSet = 0;
  std::vector<SModelMaterialRef> materials;
  std::vector<uint16_t> streamedTextureMasks;  // one per material; missing ones are 0
  std::vector<SSetRoomDesc> rooms;
  std::vector<SSetLightDesc> lights;
  std::vector<SSetProbeDesc> probes;
  std::vector<SSetDoorwayDesc> doorways;
  std::vector<SSetBreakerDesc> breakers;
  std::vector<SMeshWriterDesc> brushMeshes;
  std::vector<SSetBrushInstanceDesc> brushInstances;
  std::vector<uint8_t> waterVisibility;  // one per room; missing ones are 1
  SSetBspDesc bsp = {{}, -1, kSetRealCount};
  SNavMeshWriterDesc nav = SNavMeshWriterDesc();
  // Counts written in place of the real ones: materials, rooms, lights, probes, doorways,
  // breakers, brush meshes, brush instances. The records written stay the real ones.
  std::array<int, 8> countOverrides = {{kSetRealCount, kSetRealCount, kSetRealCount, kSetRealCount, kSetRealCount,
                                        kSetRealCount, kSetRealCount, kSetRealCount}};
};

// Where each section of a written set file starts, for tests that cut or spoil it.
struct SSetFileLayout {
  std::vector<std::pair<std::string, size_t>> sections;
};

Bytes writeSetFile(const SSetFileDesc& desc, SSetFileLayout* layout = nullptr);
// The set file followed by the streamed block of every room whose render parts carry
// geometry (their packets, no textures), each from a multiple of 32 bytes; each such
// room's stream offset and size name its block.
Bytes writeSetFileWithRoomStreams(SSetFileDesc desc);
