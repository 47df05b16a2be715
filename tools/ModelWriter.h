// Writes model files (".smb", "_smf" and "ssmf" chunks): the header with its versions,
// counts, material references, collision meshes (with a one-leaf triangle tree), tag
// names, box, render parts with their mesh and packet headers, the part transforms, the
// padding, then every mesh's packet data and morph records.
#pragma once
#include "tools/MaterialWriter.h"

#include <array>
#include <string>
#include <vector>

struct SMorphWriterDesc {
  int16_t index = 0;
  int vertexChannel = 0;
  int vertexCount = 0;
  static constexpr int kUseVertexCount = -0x7FFFFFFF;
  int storedCount = kUseVertexCount;  // the count written in the header
};

struct SMeshWriterDesc {
  int meshVersion = 2;
  std::array<float, 6> box = {{-1, -1, -1, 1, 1, 1}};
  int packetVersion = 9;
  int vertexType = 6;
  int vertexCount = 3;
  int faceCount = 1;
  int dataLength = -1;  // -1: the length of the block written
  std::vector<SMorphWriterDesc> morphs;
};

struct SCollisionWriterDesc {
  std::string name;
  int version = 7;
  uint32_t word = 0;
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<uint16_t, 3>> triangles;
};

struct SModelMaterialRef {
  std::string name;           // a material loaded by name; empty: the body is embedded
  SMaterialWriterDesc body;
};

struct SRenderPartWriterDesc {
  std::string name;
  int materialIndex = 0;
  SMeshWriterDesc mesh;
};

struct SModelWriterDesc {
  std::array<int, 5> versions = {{19, 0x0006001A, 2, 9, 7}};
  std::vector<std::string> dependencies;
  std::vector<SModelMaterialRef> materials;
  std::vector<SCollisionWriterDesc> collisionParts;
  std::vector<std::string> tagParts;
  std::vector<SRenderPartWriterDesc> renderParts;
  int frameCount = 1;
  float frameRate = 30.0f;
  std::array<float, 6> box = {{-1, -1, -1, 1, 1, 1}};
  // Per frame, per part (render, collision, tag): w, x, y, z, then x, y, z. Missing
  // entries are written as the identity.
  std::vector<std::array<float, 7>> transforms;
  // Counts written in place of the real ones (render, collision, tag, materials).
  static constexpr int kRealCount = -0x7FFFFFFF;
  std::array<int, 4> countOverrides = {{kRealCount, kRealCount, kRealCount, kRealCount}};
};

// A mesh header (version, box, packet header, morph headers), as models and sets store it.
void writeMeshHeader(CBinaryWriter& out, const SMeshWriterDesc& mesh);
// A mesh's packet data block and its morph records, after its header.
void writeMeshData(CBinaryWriter& out, const SMeshWriterDesc& mesh);
// A material reference as models and sets store it: its name, or a zero word and the body.
void writeMaterialRef(CBinaryWriter& out, const SModelMaterialRef& material);
// A packet data block the render device accepts: header, a display list and vertices.
Bytes writePacketBlock(int vertexCount);
Bytes writeModel(const SModelWriterDesc& model);
// The header part alone (an "ssmf" chunk): everything up to and including the padding.
Bytes writeModelHeader(const SModelWriterDesc& model);
// A model of one render part of triangleCount triangles and one material of that name.
SModelWriterDesc describeTriangleModel(int triangleCount, const std::string& materialName);
