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

// One vertex of a drawn mesh: position, unit normal, colour (0xRRGGBBAA: the light baked
// into it, or white) and texture coordinates.
struct SMeshVertexDesc {
  std::array<float, 3> position = {{0, 0, 0}};
  std::array<float, 3> normal = {{0, 1, 0}};
  uint32_t colour = 0xFFFFFFFF;
  std::array<float, 2> uv = {{0, 0}};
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
  // Geometry to draw. Empty: the packet is a placeholder of vertexCount float positions;
  // otherwise the packet holds these vertices and triangles, and the counts written are
  // theirs.
  std::vector<SMeshVertexDesc> vertices;
  std::vector<std::array<uint16_t, 3>> triangles;
};

struct SCollisionWriterDesc {
  std::string name;
  int version = 7;
  uint32_t groundType = 0;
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
// The packet data block of a mesh: its geometry as an indexed triangle list of float
// positions, byte normals, colours and float texture coordinates (vertex format 7), each
// list padded to 32 bytes; the placeholder block of writePacketBlock without geometry.
Bytes writeMeshPacketBlock(const SMeshWriterDesc& mesh);
// The mesh's box from its vertices (unchanged without geometry), and its counts.
void fitMeshToGeometry(SMeshWriterDesc& mesh);
Bytes writeModel(const SModelWriterDesc& model);
// The header part alone (an "ssmf" chunk): everything up to and including the padding.
Bytes writeModelHeader(const SModelWriterDesc& model);
// A model of one render part of triangleCount triangles and one material of that name.
SModelWriterDesc describeTriangleModel(int triangleCount, const std::string& materialName);
// A box's faces as twelve triangles of its corners, corner k taking its x, y and z from the
// maximum where bits 0, 1 and 2 of k are set. Each turns so that (b - a) x (c - a) points
// outwards: rays are one-sided and meet only the faces turned toward them.
const std::array<std::array<uint16_t, 3>, 12>& boxFaceTriangles();
// A collision part that is the box from (min x, y, z) to (max x, y, z).
SCollisionWriterDesc describeCollisionBox(const std::string& name, const std::array<float, 6>& box);
