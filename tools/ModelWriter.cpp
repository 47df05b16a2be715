/*
 * Turns model descriptions into bytes in two passes. The header pass writes counts, materials,
 * collision parts, tags and render part headers, then transforms and padding; the data pass
 * appends each render part's packet block and morph records in the same part order. A mesh header
 * stores the length of a block that comes later, so the block is built once to be measured and
 * again to be written. Packet blocks are filled big-endian by offset, while the rest goes through
 * CBinaryWriter.
 */
#include "tools/ModelWriter.h"

#include "platform/gx/GXRenderPacket.h"
#include "platform/gx/GXRenderStates.h"
#include "render/RenderPacket.h"

#include <cstring>

namespace {

void putBigEndian32(Bytes& block, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A packed face holds three vertex indices of 5 bits each, which is why only the first 32 vertices
// are kept. Triangles that use a later vertex are skipped, and collecting stops at 16 faces.
// Triangle 0, 4, 6 packs to 0 + (4 << 5) + (6 << 10) = 6272.
void writeCollisionTree(CBinaryWriter& out, const SCollisionWriterDesc& mesh) {
  size_t vertices = mesh.vertices.size() < 32 ? mesh.vertices.size() : 32;
  std::vector<uint32_t> faces;
  for (const auto& triangle : mesh.triangles) {
    if (faces.size() == 16) break;
    if (triangle[0] >= vertices || triangle[1] >= vertices || triangle[2] >= vertices) continue;
    faces.push_back(triangle[0] | triangle[1] << 5 | triangle[2] << 10);
  }
  out.put32(4);
  out.put32(static_cast<uint32_t>(36 + 20 + 12 * vertices + 4 * faces.size()));
  out.put32(1);
  // The box starts inside out, so the first vertex sets both ends on each axis. It covers the kept
  // vertices, including those that no kept face uses.
  float box[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (size_t v = 0; v < vertices; ++v)
    for (int a = 0; a < 3; ++a) {
      if (mesh.vertices[v][a] < box[a]) box[a] = mesh.vertices[v][a];
      if (mesh.vertices[v][a] > box[3 + a]) box[3 + a] = mesh.vertices[v][a];
    }
  for (float value : box) out.putFloat(value);
  out.put32(0);
  out.put16(static_cast<uint16_t>(vertices));
  out.put16(static_cast<uint16_t>(faces.size()));
  for (size_t v = 0; v < vertices; ++v)
    for (float value : mesh.vertices[v]) out.putFloat(value);
  for (uint32_t face : faces) out.put32(face);
}

void writeCollisionMesh(CBinaryWriter& out, const SCollisionWriterDesc& mesh) {
  out.putFixedText(mesh.name, 48);
  out.put32(static_cast<uint32_t>(mesh.version));
  out.put32(mesh.groundType);
  // These are the full counts. The limits of 32 and 16 apply to the tree alone, so a large mesh
  // still has its complete vertex and index lists here.
  out.put32(static_cast<uint32_t>(mesh.vertices.size()));
  out.put32(static_cast<uint32_t>(mesh.triangles.size()));
  for (const auto& vertex : mesh.vertices)
    for (float value : vertex) out.putFloat(value);
  for (const auto& triangle : mesh.triangles)
    for (uint16_t index : triangle) out.put16(index);
  // One byte per triangle, its index modulo 256: triangle 256 gets 0 again.
  for (size_t i = 0; i < mesh.triangles.size(); ++i) out.put8(static_cast<uint8_t>(i));
  // No flag word announces the tree; it is simply absent when either count above is zero.
  if (!mesh.vertices.empty() && !mesh.triangles.empty()) writeCollisionTree(out, mesh);
}

}  // namespace

void writeMeshHeader(CBinaryWriter& out, const SMeshWriterDesc& mesh) {
  out.put32(static_cast<uint32_t>(mesh.meshVersion));
  for (float value : mesh.box) out.putFloat(value);
  out.put32(static_cast<uint32_t>(mesh.packetVersion));
  // A length of zero or more is written as given, even if the block differs. Otherwise the block
  // is built just for its size, so writeMeshPacketBlock must give the same size again when
  // writeMeshData calls it.
  int length = mesh.dataLength >= 0 ? mesh.dataLength : static_cast<int>(writeMeshPacketBlock(mesh).size());
  out.put32(static_cast<uint32_t>(length));
  out.put32(static_cast<uint32_t>(mesh.vertexType));
  // Vertices alone decide this, as in writeMeshPacketBlock. Triangles without vertices are ignored
  // and the placeholder counts are used.
  const bool geometry = !mesh.vertices.empty();
  out.put32(static_cast<uint32_t>(geometry ? static_cast<int>(mesh.vertices.size()) : mesh.vertexCount));
  out.put32(static_cast<uint32_t>(geometry ? static_cast<int>(mesh.triangles.size()) : mesh.faceCount));
  out.put32(0);
  out.put32(static_cast<uint32_t>(mesh.morphs.size()));
  for (const SMorphWriterDesc& morph : mesh.morphs) {
    out.put16(static_cast<uint16_t>(morph.index));
    out.put32(static_cast<uint32_t>(morph.vertexChannel));
    // storedCount changes just this word. writeMeshData goes by vertexCount, so a header can
    // disagree with its records.
    out.put32(static_cast<uint32_t>(morph.storedCount != SMorphWriterDesc::kUseVertexCount ? morph.storedCount : morph.vertexCount));
  }
}

void writeMeshData(CBinaryWriter& out, const SMeshWriterDesc& mesh) {
  out.putBytes(writeMeshPacketBlock(mesh));
  // Each morph vertex takes 28 filler bytes that count up and wrap after 255. A count of 2 writes
  // 56 bytes, and a count of zero or less writes none.
  for (const SMorphWriterDesc& morph : mesh.morphs)
    for (int i = 0; i < morph.vertexCount * 28; ++i) out.put8(static_cast<uint8_t>(i));
}

void writeMaterialRef(CBinaryWriter& out, const SModelMaterialRef& material) {
  if (!material.name.empty()) {
    out.putString(material.name, 4);
  } else {
    out.put32(0);
    writeMaterialBody(out, material.body);
  }
}

namespace {

void writeModelHeaderTo(CBinaryWriter& out, const SModelWriterDesc& model) {
  for (int version : model.versions) out.put32(static_cast<uint32_t>(version));
  writeDependencyList(out, model.dependencies);
  // The order must match countOverrides, which is read with the same index.
  int counts[4] = {static_cast<int>(model.renderParts.size()), static_cast<int>(model.collisionParts.size()),
                   static_cast<int>(model.tagParts.size()), static_cast<int>(model.materials.size())};
  // An override replaces the count word alone; the loops below still write the real lists. The
  // sentinel is far from small negative numbers, so 0 and -1 can be written as overrides.
  for (int i = 0; i < 4; ++i) out.put32(static_cast<uint32_t>(model.countOverrides[i] != SModelWriterDesc::kRealCount ? model.countOverrides[i] : counts[i]));
  out.put32(static_cast<uint32_t>(model.frameCount));
  out.putFloat(model.frameRate);
  for (const SModelMaterialRef& material : model.materials) writeMaterialRef(out, material);
  for (const SCollisionWriterDesc& mesh : model.collisionParts) writeCollisionMesh(out, mesh);
  for (const std::string& tag : model.tagParts) out.putFixedText(tag, 48);
  for (float value : model.box) out.putFloat(value);
  for (const SRenderPartWriterDesc& part : model.renderParts) {
    out.putFixedText(part.name, 48);
    out.put32(static_cast<uint32_t>(part.materialIndex));
    writeMeshHeader(out, part.mesh);
  }
  // Materials take no part here: transforms belong to render, collision and tag parts, in that
  // order, by their real counts.
  size_t parts = counts[0] + counts[1] + counts[2];
  // A model of one frame without tags has no transform section at all. With three parts and two
  // frames the section is three 16-bit words, then six entries of seven floats.
  if (model.frameCount > 1 || counts[2] > 0) {
    for (size_t i = 0; i < parts; ++i) out.put16(0xFFFF);
    // Index i is frame * parts + part, so all parts of one frame lie together. A short transforms
    // list is filled up with entries whose w is 1 and whose other values are 0.
    for (size_t i = 0; i < parts * static_cast<size_t>(model.frameCount); ++i) {
      std::array<float, 7> identity = {{1, 0, 0, 0, 0, 0, 0}};
      const std::array<float, 7>& entry = i < model.transforms.size() ? model.transforms[i] : identity;
      for (float value : entry) out.putFloat(value);
    }
  }
  // The padding belongs to the header, so writeModelHeader and writeModel agree up to this point
  // and mesh data follows it.
  out.padTo(16);
}

}  // namespace

// The block is a 32-byte header, a display list of 32 zero bytes and tightly packed positions from
// 0x40 on. Three vertices give 32 + 32 + 36 = 100 bytes; a negative count gives the 64 bytes
// without positions.
Bytes writePacketBlock(int vertexCount) {
  const int listLength = 32;
  const int stride = 12;
  int arrayLength = stride * (vertexCount > 0 ? vertexCount : 0);
  Bytes block(0x20 + listLength + arrayLength, 0);
  putBigEndian32(block, 0x00, listLength);
  putBigEndian32(block, 0x04, 0x1);
  putBigEndian32(block, 0x08, static_cast<uint32_t>(arrayLength));
  block[0x0C] = stride;
  block[0x0D] = 255;  // float positions
  block[0x0F] = 0;    // direct vertices
  block[0x10] = 1;
  block[0x11] = kGCPacketVersion;
  // Sets the leading byte of each big-endian x, so neighbouring vertices differ; the value wraps
  // after 255.
  for (int v = 0; v < vertexCount; ++v) block[0x40 + stride * v] = static_cast<uint8_t>(v);
  return block;
}

namespace {

void putBigEndianFloat(Bytes& block, size_t at, float value) {
  uint32_t bits = 0;
  // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
  std::memcpy(&bits, &value, 4);
  putBigEndian32(block, at, bits);
}

// A unit component of 1 becomes 64 and 0.7 becomes 44.8, rounded to 45. Clamping comes before the
// cast because converting an out-of-range float to int8_t is undefined; the added half cannot pass
// the limits, as 127.5 and -128.5 truncate back to 127 and -128.
int8_t normalByte(float value) {
  float scaled = value * 64.0f;  // six fraction bits
  scaled = scaled > 127.0f ? 127.0f : (scaled < -128.0f ? -128.0f : scaled);
  return static_cast<int8_t>(scaled < 0.0f ? scaled - 0.5f : scaled + 0.5f);
}

// Works because 32 is a power of two: 0 stays 0, 27 becomes 32 and 33 becomes 64.
size_t roundUp32(size_t size) { return (size + 31) & ~size_t(31); }

}  // namespace

// One triangle on three vertices needs 3 + 3 * 4 * 2 = 27 list bytes and 27 * 3 = 81 array bytes,
// padded to 32 and 96. With the header the block is 160 bytes.
Bytes writeMeshPacketBlock(const SMeshWriterDesc& mesh) {
  if (mesh.vertices.empty()) return writePacketBlock(mesh.vertexCount);
  // Position, normal, colour and texture coordinate 0, each by its own 16-bit index.
  const int indicesPerVertex = 4;
  // 27 bytes leave the colour and texture floats unaligned, so they must be stored byte by byte as
  // putBigEndian32 does.
  const size_t stride = 12 + 3 + 4 + 8;
  const size_t corners = 3 * mesh.triangles.size();
  const size_t listLength = roundUp32(3 + corners * indicesPerVertex * 2);
  const size_t arrayLength = roundUp32(stride * mesh.vertices.size());
  Bytes block(0x20 + listLength + arrayLength, 0);
  putBigEndian32(block, 0x00, static_cast<uint32_t>(listLength));
  putBigEndian32(block, 0x04, kVertexPosition | kVertexNormal | kVertexTexCoord0 | kVertexColor | kVertexAlpha);
  putBigEndian32(block, 0x08, static_cast<uint32_t>(arrayLength));
  block[0x0C] = static_cast<uint8_t>(stride);
  block[0x0D] = 255;  // float positions
  block[0x0E] = 255;  // float texture coordinates
  block[0x0F] = 2;    // 16-bit indices
  block[0x10] = 7;    // the format the header describes
  block[0x11] = kGCPacketVersion;
  block[0x15] = indicesPerVertex;
  // The pointer stays valid because the block already has its final size and is not resized below.
  uint8_t* list = &block[0x20];
  list[0] = 0x90 | 7;  // triangles in format 7
  // The corner count is a big-endian 16-bit word, which holds up to 21845 triangles.
  list[1] = static_cast<uint8_t>(corners >> 8);
  list[2] = static_cast<uint8_t>(corners);
  size_t at = 3;
  // Corners go out as 0, 2, 1, which reverses the winding: triangle 0, 4, 6 is drawn as 0, 6, 4.
  // Changing this order turns the faces round.
  for (const auto& triangle : mesh.triangles)
    for (int corner : {0, 2, 1})
      for (int i = 0, index = triangle[corner]; i < indicesPerVertex; ++i) {
        // Each corner repeats its index four times because all four attributes sit in the same
        // vertex record. Index 300 is written as 01 2C, four times. Bytes left over up to
        // listLength stay zero, which GX takes as no-ops.
        list[at++] = static_cast<uint8_t>(index >> 8);
        list[at++] = static_cast<uint8_t>(index);
      }
  size_t vertexAt = 0x20 + listLength;
  // Within a record the position is at 0, the normal at 12, the colour at 15 and the texture
  // coordinates at 19 and 23. These offsets must add up to the stride.
  for (const SMeshVertexDesc& v : mesh.vertices) {
    for (int a = 0; a < 3; ++a) putBigEndianFloat(block, vertexAt + 4 * a, v.position[a]);
    for (int a = 0; a < 3; ++a) block[vertexAt + 12 + a] = static_cast<uint8_t>(normalByte(v.normal[a]));
    putBigEndian32(block, vertexAt + 15, v.colour);
    putBigEndianFloat(block, vertexAt + 19, v.uv[0]);
    putBigEndianFloat(block, vertexAt + 23, v.uv[1]);
    vertexAt += stride;
  }
  return block;
}

void fitMeshToGeometry(SMeshWriterDesc& mesh) {
  if (mesh.vertices.empty()) return;
  mesh.box = {{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f}};
  for (const SMeshVertexDesc& v : mesh.vertices)
    for (int a = 0; a < 3; ++a) {
      if (v.position[a] < mesh.box[a]) mesh.box[a] = v.position[a];
      if (v.position[a] > mesh.box[3 + a]) mesh.box[3 + a] = v.position[a];
    }
  // A flat mesh still gets a box with some depth: culling treats an empty box as nothing.
  for (int a = 0; a < 3; ++a)
    if (mesh.box[3 + a] - mesh.box[a] < 0.01f) {
      // Each thin axis is widened on its own: a mesh flat at y = 0 gets -0.005 to 0.005 in y and
      // keeps its x and z.
      mesh.box[a] -= 0.005f;
      mesh.box[3 + a] += 0.005f;
    }
  // writeMeshHeader takes its counts from the geometry anyway; setting them here keeps the
  // description itself consistent.
  mesh.vertexCount = static_cast<int>(mesh.vertices.size());
  mesh.faceCount = static_cast<int>(mesh.triangles.size());
}

Bytes writeModelHeader(const SModelWriterDesc& model) {
  CBinaryWriter out;
  writeModelHeaderTo(out, model);
  return out.bytes();
}

Bytes writeModel(const SModelWriterDesc& model) {
  CBinaryWriter out;
  writeModelHeaderTo(out, model);
  // Same order as the mesh headers, since nothing in the data marks where one part ends and the
  // next begins.
  for (const SRenderPartWriterDesc& part : model.renderParts) writeMeshData(out, part.mesh);
  return out.bytes();
}

// Two triangles per face, in the order -x, +x, -y, +y, -z, +z. For 0, 4, 6 the edges are (0, 0, 1)
// and (0, 1, 1), whose cross product (-1, 0, 0) points out of the -x face. The table is built
// once, so the returned reference stays valid.
const std::array<std::array<uint16_t, 3>, 12>& boxFaceTriangles() {
  static const std::array<std::array<uint16_t, 3>, 12> s_aTriangles = {
      {{{0, 4, 6}}, {{0, 6, 2}}, {{1, 3, 7}}, {{1, 7, 5}}, {{0, 1, 5}}, {{0, 5, 4}},
       {{2, 6, 7}}, {{2, 7, 3}}, {{0, 2, 3}}, {{0, 3, 1}}, {{4, 5, 7}}, {{4, 7, 6}}}};
  return s_aTriangles;
}

SCollisionWriterDesc describeCollisionBox(const std::string& name, const std::array<float, 6>& box) {
  SCollisionWriterDesc mesh;
  mesh.name = name;
  // Corner 5 is binary 101, so it takes the maximum x, minimum y and maximum z. The numbering must
  // stay that of boxFaceTriangles, and minima must not exceed maxima or faces may turn inwards.
  for (int k = 0; k < 8; ++k) mesh.vertices.push_back({{box[k & 1 ? 3 : 0], box[k & 2 ? 4 : 1], box[k & 4 ? 5 : 2]}});
  for (const auto& triangle : boxFaceTriangles()) mesh.triangles.push_back(triangle);
  return mesh;
}

// No vertices are set, so the mesh is written as a placeholder: two triangles give counts of 6 and
// 2. The part's default material index 0 refers to the one material added here.
SModelWriterDesc describeTriangleModel(int triangleCount, const std::string& materialName) {
  SModelWriterDesc model;
  SModelMaterialRef material;
  material.name = materialName;
  model.materials.push_back(material);
  SRenderPartWriterDesc part;
  part.name = "body";
  part.mesh.vertexCount = 3 * triangleCount;
  part.mesh.faceCount = triangleCount;
  model.renderParts.push_back(part);
  return model;
}
